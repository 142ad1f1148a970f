#!/usr/bin/env bash
# The core never includes a platform. Each library's headers appear only in
# the backend made for it (some sit on the system's default include path, so
# the build alone would not notice), and nothing below the programs includes
# a backend: the engine holds the seams, the backends hold implementations.
set -u
src=$1
failures=0

# headers (an extended regular expression inside #include <…> or "…") | where they may appear, under src/
while IFS='|' read -r headers allowed; do
  found=$(grep -rnE "^\s*#\s*include\s*[<\"]($headers)[>\"]" "$src" --include='*.h' --include='*.cpp' |
    grep -vE "^$src/($allowed)")
  if [ -n "$found" ]; then
    echo "FAIL: headers outside ${allowed//|/ or }"
    echo "$found"
    failures=$((failures + 1))
  fi
done <<'RULES'
GLES[23]?/[^>"]*|GL/[^>"]*|EGL/[^>"]*|KHR/[^>"]*|imgui[^>"]*|engine/backends/gl/
SDL[^>"]*|engine/backends/sdl/
emscripten[^>"]*|engine/backends/web/
AL/[^>"]*|al\.h|alc\.h|engine/backends/openal/
curl/[^>"]*|engine/backends/curl/
RULES

# Only the programs (src/app) and the backends themselves reach into backends/.
found=$(grep -rnE '^\s*#\s*include\s*"engine/backends/' "$src" --include='*.h' --include='*.cpp' |
  grep -vE "^$src/(app|engine/backends)/")
if [ -n "$found" ]; then
  echo "FAIL: the core includes a backend:"
  echo "$found"
  failures=$((failures + 1))
fi
# A backend never includes another platform's backend (the renderer gl/ is shared).
found=$(grep -rnE '^\s*#\s*include\s*"engine/backends/' "$src/engine/backends" --include='*.h' --include='*.cpp' |
  sed -nE 's#^.*/engine/backends/([a-z_]+)/[^:]*:[0-9]+:.*"engine/backends/([a-z_]+)/.*$#\1 \2 &#p' |
  awk '$1 != $2 && $2 != "gl" { $1 = $2 = ""; print substr($0, 3) }')
if [ -n "$found" ]; then
  echo "FAIL: a backend includes another platform's:"
  echo "$found"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "layering: GL and ImGui only in backends/gl, SDL in sdl, Emscripten in web, libcurl in curl, OpenAL in openal; the core includes no backend"
