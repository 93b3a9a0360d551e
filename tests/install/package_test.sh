#!/usr/bin/env bash
# Makes the Debian package from the build and checks it: its file name and
# version, the run-time packages it depends on and whether apt would install it,
# the files it holds against the installed layout, and lintian's verdict (no
# error; warnings are shown).
#
#   package_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$2" && pwd)
version=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/norvane-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log") ||
    { cat "$work/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb="$work/out/norvane_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no package named $(basename "$deb")"; }

[ "$(dpkg-deb -f "$deb" Package)" = norvane ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6network6 \
              libsqlite3-0 libpq5 libdeflate0 fonts-liberation2 qt6-translations-l10n adduser; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

grep -qE "(^|, )bash-completion( |,|$)" <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks bash-completion"
# Nothing runs ldconfig: the libraries are private, found by run path.
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$work" ./postinst ./postrm
if grep -l ldconfig "$work/postinst" "$work/postrm"; then fail "a maintainer script calls ldconfig"; fi
if command -v desktop-file-validate >/dev/null; then
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./usr/share/applications/norvane.desktop
    desktop-file-validate "$work/usr/share/applications/norvane.desktop" || fail "the desktop entry is refused"
fi

# Whether another apt or dpkg holds dpkg's lock now (asked without taking it).
dpkg_busy() {
    python3 - <<'PY'
import fcntl, struct, sys
for path in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"):
    try:
        with open(path) as f:
            got = fcntl.fcntl(f, fcntl.F_GETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, 0, 0, 0))
    except OSError:
        continue
    if struct.unpack("hhqqi4x", got)[0] != fcntl.F_UNLCK:
        sys.exit(0)
sys.exit(1)
PY
}

# apt accepts it: every dependency is installed here or to be had from the archive.
# apt reads dpkg's records, which another apt or dpkg at work on the machine may
# be halfway through: wait for it (five minutes at most) and ask again.
deadline=$((SECONDS + 300))
while :; do
    while dpkg_busy && [ $SECONDS -lt $deadline ]; do sleep 1; done
    if apt-get install -s "$deb" >"$work/apt.log" 2>&1 && grep -q '^Inst norvane ' "$work/apt.log"; then break; fi
    if [ $SECONDS -ge $deadline ] || ! grep -qiE 'lock|dpkg was interrupted' "$work/apt.log"; then
        cat "$work/apt.log"
        fail "apt-get cannot install the package"
    fi
    sleep 1
done

source "$here/layout_check.sh"
# dpkg-deb --contents: "perms owner size date time ./path[ -> target]"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' |
    check_layout "$here/expected_layout.txt"
# Files are root's, programs executable, nothing writable by others.
if dpkg-deb --contents "$deb" | awk '$2 != "root/root" || ($1 !~ /^l/ && $1 ~ /^.{8}w/)' | grep .; then
    fail "files above are not root's or are writable by all"
fi

if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    if grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi
    if grep -qE 'maintscript-calls-ldconfig|ldconfig-trigger' "$work/lintian.log"; then
        fail "lintian finds ldconfig run or triggered for private libraries"
    fi
else
    fail "lintian is not installed (scripts/setup.sh installs it)"
fi
echo "package $(basename "$deb"): all checks passed"
