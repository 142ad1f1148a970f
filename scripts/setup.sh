#!/usr/bin/env bash
# Installs the Debian packages the build needs, once. Quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libsimdjson-dev nlohmann-json3-dev libsqlite3-dev libbullet-dev
  libfmt-dev libglm-dev libcli11-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev locales
  libsdl2-dev libgles-dev libegl-dev libgl-dev libgl1-mesa-dri libstb-dev
  libimgui-dev fonts-dejavu-core libopenal-dev xvfb xauth imagemagick xdotool
  clang libclang-rt-14-dev
  rapidjson-dev linux-perf hyperfine strace
  # the web build and its browser tests
  emscripten libfast-float-dev tcl chromium python3-websocket
  # the collector's scale-out store, started by its tests
  clickhouse-server clickhouse-client
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages (${missing[*]}); run this as root or install them first" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
