#!/usr/bin/env bash
# Builds the browser version for the browser tests (scripts/build-web.sh, once
# set up); skipped (77) where Emscripten is not installed.
set -u
root=$1
command -v em++ >/dev/null 2>&1 || { echo "SKIP: no Emscripten (Debian's emscripten package)"; exit 77; }
"$root/scripts/build-web.sh" >"${TMPDIR:-/tmp}/glowshot-web-build.log" 2>&1 ||
  { tail -30 "${TMPDIR:-/tmp}/glowshot-web-build.log"; echo "FAIL: the web build"; exit 1; }
echo "web build: $(du -cb "$root/${GLOWSHOT_WEB_BUILD_DIR:-build-web}"/page/* | tail -1 | cut -f1) bytes in the page"
