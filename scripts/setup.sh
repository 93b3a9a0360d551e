#!/usr/bin/env bash
# Installs what the build, the tests and the demo need, when it is missing.
#   setup.sh             everything: the programs, the tests and the checks
#   setup.sh --programs  only what building and running the programs needs
#                        (the main job, scripts/run.sh)
set -euo pipefail
# Building the programs (the build also configures the test folders, hence
# GoogleTest) and running them: fonts the statements are
# measured with, French Qt dialogs, the PostgreSQL client, Paradox import.
pkgs=(cmake g++ make qt6-base-dev qt6-base-dev-tools libxkbcommon-dev
      libsqlite3-dev googletest libgtest-dev libgmock-dev
      fonts-liberation2 fontconfig libxcb1-dev libx11-dev zlib1g-dev libdeflate-dev ccache
      libpq-dev qt6-translations-l10n pxlib-dev libidn2-dev pkg-config)
if [ "${1:-}" != --programs ]; then
  # The tests and checks: readers of our documents (poppler, LibreOffice,
  # Chromium), a mail server, a database server, a display, the sanitizers'
  # and fuzzers' compiler, the format and package checkers, an sshfs mount.
  pkgs+=(libbenchmark-dev libqt6sql6-sqlite sqlite3 xvfb xauth poppler-utils python3-aiosmtpd imagemagick
         clang clang-format libclang-rt-14-dev x11-utils lintian postgresql
         libreoffice-writer-nogui chromium desktop-file-utils sshfs openssh-server)
fi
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
