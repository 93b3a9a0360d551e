#!/usr/bin/env bash
# Configures and builds the whole tree into ${BUILD_DIR:-build}.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
launcher=()
# A compiler cache makes a second clone or work tree on the same machine build in
# minutes; paths are taken relative to the tree so that clones share it.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Warnings are errors here as on CI, so that the compiler cache a developer's
# build fills is the one CI's build finds (NORVANE_WERROR=OFF to look past them).
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DNORVANE_WERROR=${NORVANE_WERROR:-ON} "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
