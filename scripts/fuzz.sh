#!/usr/bin/env bash
# Builds the fuzz targets with clang + libFuzzer (ASan, UBSan) into ${FUZZ_BUILD_DIR:-build-fuzz}
# and runs each for SECONDS (default 30) on a scratch copy of its seed corpus, as
# many at once as there are processors.
# A crash, a sanitizer report or a time-out fails the script; the input that did it
# is kept under build-fuzz/crashes/NAME/ to be added to tests/fuzz/regressions/NAME/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# clang warns of other things than the ordinary build's compiler: not this
# build's business (NORVANE_WERROR=OFF).
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORVANE_FUZZ=ON -DNORVANE_WERROR=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target norvane_fuzzers

# The same leak suppressions as the sanitizer run: system libraries' own.
export LSAN_OPTIONS=suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target on a scratch copy of its seeds; its log in $build/crashes/NAME.log.
fuzz_one() {
  local name=$1 work
  work=$(mktemp -d)
  cp -r "$here/tests/fuzz/corpus/$name/." "$work/"
  mkdir -p "$build/crashes/$name"
  local status=0
  "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$build/crashes/$name/" -print_final_stats=1 \
    "$work" >"$build/crashes/$name.log" 2>&1 || status=$?
  rm -rf "$work"
  return $status
}

# As many targets at once as there are processors: each is one process.
jobs=$(nproc)
names=()
for src in "$here"/tests/fuzz/fuzz_*.cpp; do names+=("$(basename "$src" .cpp)"); done
declare -A pids=()
failed=()
reap() {
  local name=$1
  if wait "${pids[$name]}"; then
    echo "fuzz: $name ran ${seconds} s: $(grep -E "^stat::number_of_executed_units" "$build/crashes/$name.log" | awk "{print \$2}") inputs"
  else
    tail -40 "$build/crashes/$name.log"
    failed+=("$name")
  fi
  unset "pids[$name]"
}
for name in "${names[@]}"; do
  while [ ${#pids[@]} -ge "$jobs" ]; do
    # Wait for the oldest still running (targets all run the same time).
    for running in "${names[@]}"; do
      if [ -n "${pids[$running]:-}" ]; then reap "$running"; break; fi
    done
  done
  echo "fuzz: $name for ${seconds} s"
  fuzz_one "$name" &
  pids[$name]=$!
done
for name in "${names[@]}"; do
  if [ -n "${pids[$name]:-}" ]; then reap "$name"; fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]} (inputs in $build/crashes/)"
  exit 1
fi
echo "fuzz: every target ran ${seconds} s without a fault"
