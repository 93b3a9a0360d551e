#!/usr/bin/env bash
# The whole test suite against a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, in ${SANITIZE_BUILD_DIR:-build-asan}.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$here/build-asan}
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -O1 with line tables only: stack traces keep their file and line, and the build
# takes a good deal less time and disk than a full debug build.
# At -O1 the compiler warns of things the ordinary build does not: they are not
# this build's business (NORVANE_WERROR=OFF).
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVANE_SANITIZE=ON -DNORVANE_BENCH=OFF \
  -DNORVANE_WERROR=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
# Leaks inside the system's libraries (fontconfig, Qt's plugin cache) are theirs and
# happen once per process; ours are reported.
export LSAN_OPTIONS=suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
cd "$build"
# Left out: the tests that exercise other programs rather than ours (the Debian
# package's tools, LibreOffice opening a document, Chromium showing a page);
# the ordinary run has them.
ctest --output-on-failure -j"$(nproc)" --timeout 1200 \
  -E '^(debian_package|Statements\.EmailedDocumentReadsInLibreOffice.*|HtmlInABrowser\..*)$'
