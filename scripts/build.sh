#!/usr/bin/env bash
# Configures once and builds the given targets (all when none): scripts/build.sh [target…]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${GLOWSHOT_BUILD_DIR:-build}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${GLOWSHOT_CMAKE_ARGS:-}
fi
cmake --build "$build_dir" -j "$(nproc)" ${1:+--target "$@"}
