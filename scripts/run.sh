#!/usr/bin/env bash
# The main job: set-up, build, a demo installation, then the host program on it.
# Without a display the statements of the demo company are made headless instead,
# and the script says where they are.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
bin="$build/bin"
demo=${NORVANE_DEMO_DIR:-$here/out/demo}
if [ -x "$bin/norvane-admin" ]; then
  "$bin/norvane-admin" demo "$demo"
fi
export NORVANE_SETTINGS=${NORVANE_SETTINGS:-$demo/norvane.ini}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/norvane" --installation "$demo"
fi
out="$here/out/statements"
mkdir -p "$out"
if [ -x "$bin/norvane-statements" ]; then
  "$bin/norvane-statements" --installation "$demo" --company 1 --output "$out" --per-client
  echo "No display: the demo company's statements were written to $out"
else
  echo "No display and no batch statement program built yet; the build is in $build"
fi
