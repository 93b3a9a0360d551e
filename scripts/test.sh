#!/usr/bin/env bash
# The test command: set-up, build, then every test under CTest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
# On CI every C++ file must be in the project's style and no test may lean on
# a Qt test macro. (A warning fails the build everywhere.)
if [ "${CI:-}" = true ]; then
  bash "$here/scripts/check_format.sh"
  bash "$here/scripts/check_test_macros.sh"
fi
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
# On CI each benchmark runs once on tiny inputs, so that none rots unseen.
if [ "${CI:-}" = true ]; then
  bash "$here/scripts/bench_smoke.sh" "$build"
fi
# Then, on CI (or with NORVANE_FULL_CHECK=1), the whole suite again under the
# sanitizers and each fuzz target for a bounded time; NORVANE_FULL_CHECK=0 leaves
# them out. Either one's fault fails the run.
full=${NORVANE_FULL_CHECK:-}
if [ -z "$full" ] && [ "${CI:-}" = true ]; then full=1; fi
if [ -n "$full" ] && [ "$full" != 0 ]; then
  bash "$here/scripts/sanitize.sh"
  bash "$here/scripts/fuzz.sh" "${NORVANE_FUZZ_SECONDS:-30}"
fi
