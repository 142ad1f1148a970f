#!/usr/bin/env bash
# Sets up the web build once: the packages (setup.sh), then Debian's own
# sources of Bullet, Dear ImGui, simdjson and SQLite, at the versions the
# desktop build links, built for WebAssembly into build-web/deps. Quick when
# done: a stamp names the versions and this script's hash.
#   scripts/setup-web.sh            (GLOWSHOT_WEB_BUILD_DIR, default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${GLOWSHOT_WEB_BUILD_DIR:-build-web}
deps=$out/deps
jobs=${GLOWSHOT_JOBS:-8}
export NODE_PATH=/usr/share/nodejs  # Emscripten's JS tools need Debian's node modules

scripts/setup.sh
# The web build's own tool: fonttools cuts the page's font down to the glyphs drawn.
if ! dpkg-query -W -f='${Status}' fonttools 2>/dev/null | grep -q "install ok installed"; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup-web: the fonttools package is missing; run this as root or install it" >&2
    exit 1
  fi
  echo "setup-web: installing fonttools"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq fonttools >/dev/null
fi

# source package | the desktop's package of the same source
packages=(bullet:libbullet-dev imgui:libimgui-dev simdjson:libsimdjson-dev sqlite3:libsqlite3-dev)
wanted=()
for entry in "${packages[@]}"; do
  version=$(dpkg-query -W -f='${source:Version}' "${entry#*:}")
  wanted+=("${entry%%:*}=$version")
done
stamp="$deps/.built-$(echo "${wanted[*]}" "$(sha256sum "$0" | cut -c1-16)" | sha256sum | cut -c1-16)"
[ -f "$stamp" ] && exit 0

log=$out/setup-web.log
mkdir -p "$deps/src" "$deps/include" "$deps/lib"
: >"$log"
step() { echo "setup-web: $*"; }
failed() { echo "setup-web: $1 failed; see $log" >&2; tail -5 "$log" >&2; exit 1; }

# apt-get source needs a deb-src twin of the deb entry.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup-web: apt has no deb-src entry; run this once as root, or add one and run apt-get update" >&2
    exit 1
  fi
  step "adding deb-src entries beside the deb ones"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -i -E 's/^Types: deb$/Types: deb deb-src/' "$f"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n -E 's/^deb (.*)$/deb-src \1/p' /etc/apt/sources.list >/etc/apt/sources.list.d/glowshot-deb-src.list
  fi
  apt-get update -qq >>"$log" 2>&1 || failed "apt-get update"
fi

step "fetching the sources of ${wanted[*]}"
(cd "$deps/src" && rm -rf ./* && apt-get source -qq "${wanted[@]}") >>"$log" 2>&1 || failed "apt-get source"
src_of() { find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }
bullet=$(src_of bullet) imgui=$(src_of imgui) simdjson=$(src_of simdjson) sqlite=$(src_of sqlite3)

# The same settings the desktop build compiles with: no fused multiply-add
# (seeded tables come out the same), single-precision Bullet.
flags=(-O2 -ffp-contract=off -fwasm-exceptions -w)
compile() {  # compile LIB FILE…: each file to an object, then one archive
  local lib=$1
  shift
  rm -rf "$deps/obj/$lib" && mkdir -p "$deps/obj/$lib"
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
    'o="$0/$(echo "$1" | md5sum | cut -c1-12).o"; '"$CXX_FOR"' "$1" -c -o "$o" || exit 255' \
    "$deps/obj/$lib" {} >>"$log" 2>&1 || failed "compiling $lib"
  rm -f "$deps/lib/lib$lib.a"
  emar rcs "$deps/lib/lib$lib.a" "$deps/obj/$lib"/*.o >>"$log" 2>&1 || failed "archiving $lib"
}

step "building Bullet's collision and math libraries"
CXX_FOR="em++ ${flags[*]} -I$bullet/src" compile bullet \
  $(find "$bullet/src/LinearMath" "$bullet/src/BulletCollision" -name '*.cpp')
ln -sfn "$(realpath "$bullet/src")" "$deps/include/bullet"

step "building Dear ImGui"
CXX_FOR="em++ ${flags[*]} -I$imgui" compile imgui \
  "$imgui/imgui.cpp" "$imgui/imgui_draw.cpp" "$imgui/imgui_tables.cpp" "$imgui/imgui_widgets.cpp"
ln -sfn "$(realpath "$imgui")" "$deps/include/imgui"

step "building simdjson"
CXX_FOR="em++ ${flags[*]} -std=c++17 -I$simdjson/singleheader" compile simdjson "$simdjson/singleheader/simdjson.cpp"
cp "$simdjson/singleheader/simdjson.h" "$deps/include/simdjson.h"

step "building SQLite (its amalgamation first)"
(cd "$sqlite" && { [ -f sqlite3.c ] || { ./configure --disable-tcl && make sqlite3.c; }; }) >>"$log" 2>&1 ||
  failed "making sqlite3.c"
# One thread, no extensions, no write-ahead log (it wants shared memory):
# the store falls back to its rollback journal.
CXX_FOR="emcc -O2 -w -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_WAL -x c" \
  compile sqlite3 "$sqlite/sqlite3.c"
cp "$sqlite/sqlite3.h" "$deps/include/sqlite3.h"

# The screen font with only the glyphs the game draws (Latin-1): 18 kB instead of 700.
step "cutting the screen font down to Latin-1"
mkdir -p "$deps/fonts"
pyftsubset /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf --unicodes="U+0020-007E,U+00A0-00FF" \
  --no-hinting --output-file="$deps/fonts/DejaVuSans-Bold.ttf" >>"$log" 2>&1 || failed "subsetting the font"

# Header-only libraries come from the installed Debian packages.
for header in glm nlohmann fmt fast_float stb CLI; do
  ln -sfn "/usr/include/$header" "$deps/include/$header"
done

rm -f "$deps"/.built-*
touch "$stamp"
step "done: $(du -sh "$deps/lib" | cut -f1) of WebAssembly libraries in $deps/lib"
