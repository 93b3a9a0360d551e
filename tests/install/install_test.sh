#!/usr/bin/env bash
# Installs the build into a temporary root, moves that root elsewhere, hides the
# source and build trees, and uses the installed programs as an office would:
# a demo installation, its statements to a PDF, a new empty installation, and
# the host's main window and a screen on a virtual display.
#
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/norvane-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# 1. Install with the package's prefix, stripped as the package is.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr --strip >"$work/install.log"
# 2. Moved whole: nothing may depend on where it was installed.
mv "$work/stage" "$work/root"
root="$work/root"

source "$here/layout_check.sh"
(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||') | check_layout "$here/expected_layout.txt"

# 3. No installed file names the source or build tree.
if grep -rlF -e "$src" -e "$build" "$root"; then
    echo "the files above name the source or build tree"
    exit 1
fi

# 4. Run the installed programs with both trees out of reach: in a mount
# namespace of its own, an empty folder is mounted over each, and the
# environment holds nothing of the build.
cp "$here/installed_run.sh" "$here/host_windows.sh" "$work/"
mkdir -p "$work/empty" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8)
if unshare --mount true 2>/dev/null; then
    unshare --mount bash -c '
        set -e
        empty=$1; shift
        mount --bind "$empty" "$1"; shift
        [ -d "$1" ] && [ -n "$(ls -A "$1" 2>/dev/null)" ] && mount --bind "$empty" "$1"
        shift
        cd /
        exec "$@"' hide "$work/empty" "$src" "$build" \
        "${clean_env[@]}" bash "$work/installed_run.sh" "$root" "$work" "$src" "$build"
else
    echo "NOTE: no mount namespace here; the trees stay in place, the environment is still clean"
    "${clean_env[@]}" bash "$work/installed_run.sh" "$root" "$work" "$src" "$build"
fi
