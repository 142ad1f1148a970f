#!/usr/bin/env bash
# Builds the browser version into build-web/page (set-up included, once):
#   scripts/build-web.sh            (GLOWSHOT_WEB_BUILD_DIR, default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${GLOWSHOT_WEB_BUILD_DIR:-build-web}
scripts/setup-web.sh
export NODE_PATH=/usr/share/nodejs
if [ ! -f "$out/build.ninja" ]; then
  emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$out/configure.log" 2>&1 ||
    { tail -20 "$out/configure.log" >&2; echo "build-web: configuring failed; see $out/configure.log" >&2; exit 1; }
fi
cmake --build "$out" -j "${GLOWSHOT_JOBS:-8}"
