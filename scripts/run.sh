#!/usr/bin/env bash
# The main job: set-up, build, a demo installation, then the host program on it.
# Without a display the statements of the demo company are made headless instead,
# and the script says where they are. Running it again reuses the build and the demo.
#
#   BUILD_DIR          build folder (default: build)
#   NORVANE_DEMO_DIR   demo installation (default: out/demo)
#   NORVANE_OUT_DIR    where the headless statements go (default: out/statements)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Only what the programs need: the tests, benchmarks and their tools come with
# scripts/test.sh.
bash "$here/scripts/setup.sh" --programs
bash "$here/scripts/build.sh" --target programs
build=${BUILD_DIR:-$here/build}
bin="$build/bin"
demo=${NORVANE_DEMO_DIR:-$here/out/demo}
out=${NORVANE_OUT_DIR:-$here/out/statements}

for program in norvane-admin norvane norvane-statements; do
  if [ ! -x "$bin/$program" ]; then
    echo "run: $bin/$program was not built; see the build output above." >&2
    exit 1
  fi
done

# An earlier demo in the folder is kept as it is.
"$bin/norvane-admin" demo "$demo"
ini="$demo/norvane.ini"

# The host (X11 through Qt's xcb platform) when there is a display to show it on.
if [ -n "${DISPLAY:-}" ]; then
  exec "$bin/norvane" --installation "$demo"
fi

# The demo's transactions are dated up to the day its [Demo] section names; its
# statements are meant to be read on that day, so every aging bucket shows.
ini_value() {
  sed -n "/^\[$1\]/,/^\[/{s/^$2=//p}" "$ini" | head -n 1 | tr -d '\r'
}
date_args=()
day=$(ini_value Demo Today)
fmt=$(ini_value Settings DateFmt)
if [[ $day =~ ^([0-9]{4})-([0-9]{2})-([0-9]{2})$ ]] && [[ $fmt == *YYYY* && $fmt == *MM* && $fmt == *DD* ]]; then
  shown=${fmt/YYYY/${BASH_REMATCH[1]}}
  shown=${shown/MM/${BASH_REMATCH[2]}}
  shown=${shown/DD/${BASH_REMATCH[3]}}
  date_args=(--print-date "$shown")
fi

mkdir -p "$out"
"$bin/norvane-statements" --installation "$demo" --company 1 ${date_args[@]+"${date_args[@]}"} \
  --output "$out/statements.pdf"
echo "No display: the demo company's statements are in $out/statements.pdf" \
     "(open the host on a desktop with: $bin/norvane --installation $demo)"
