#!/usr/bin/env bash
# Installs what the build, the tests and the demo need, when it is missing.
set -euo pipefail
pkgs=(cmake g++ make qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libxkbcommon-dev
      libsqlite3-dev sqlite3 googletest libgtest-dev libgmock-dev libbenchmark-dev
      fonts-liberation2 fontconfig xvfb xauth poppler-utils python3-aiosmtpd imagemagick
      libxcb1-dev libx11-dev zlib1g-dev libdeflate-dev ccache
      clang clang-format libclang-rt-14-dev x11-utils lintian postgresql libpq-dev
      libreoffice-writer-nogui chromium qt6-translations-l10n)
# Paradox tables of the old system (norvane-admin import-paradox).
pkgs+=(pxlib-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$(id -u)" -eq 0 ]; then SUDO=; else SUDO=sudo; fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
