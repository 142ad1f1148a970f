#!/usr/bin/env bash
# The core never includes a platform: SDL, GL, ImGui and OpenAL headers appear
# only inside their backends (some of them sit on the system's default include
# path, so the build alone would not notice).
set -u
src=$1
found=$(grep -rnE '^\s*#\s*include\s*[<"](SDL[^>"]*|GLES[23]?/[^>"]*|GL/[^>"]*|EGL/[^>"]*|KHR/[^>"]*|imgui[^>"]*|AL/[^>"]*|al\.h|alc\.h)[>"]' \
  "$src" --include='*.h' --include='*.cpp' |
  grep -vE "^$src/engine/backends/(sdl_gl|openal)/")
if [ -n "$found" ]; then
  echo "FAIL: platform headers outside the backends:"
  echo "$found"
  exit 1
fi
echo "layering: no platform header outside src/engine/backends/{sdl_gl,openal}"
