#!/usr/bin/env bash
# Installs the Debian packages the build needs, once. Quick when all are present.
# One line per step; what the package manager says goes to a log file
# (GLOWSHOT_SETUP_LOG, default build/setup.log), whose end is shown if it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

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
  # the collector's server (Boost.Beast on Asio, headers only) and its cluster's coordination
  libboost1.81-dev zookeeper
  # scripts/cluster and bench/cluster_ingest.sh: free ports, health checks, sums
  python3 curl bc
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages are installed"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages (${missing[*]}); run this as root or install them first" >&2
  exit 1
fi

log=${GLOWSHOT_SETUP_LOG:-build/setup.log}
mkdir -p "$(dirname "$log")"
: >"$log"
# Runs one step with its output in the log; on failure, says so and shows the log's end.
step() {
  local what=$1
  shift
  echo "setup: $what (log: $log)"
  local status=0
  { echo "== $what: $*"; "$@"; } >>"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "setup: $what failed with status $status; the end of $log:" >&2
    tail -n 15 "$log" >&2
    exit "$status"
  fi
}
export DEBIAN_FRONTEND=noninteractive
step "updating the package lists" apt-get update
step "installing ${#missing[@]} of ${#packages[@]} packages: ${missing[*]}" apt-get install -y "${missing[@]}"
echo "setup: done; all ${#packages[@]} packages are installed"
