# What a script playing the game's window as a person needs (sourced under
# xvfb-run, with $pid the game's process): a failure that stops the game,
# waiting for a file the game writes, and where a visible button is.
fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; exit 1; }
wait_for() { for _ in $(seq 600); do [ -f "$1" ] && return 0; kill -0 "$pid" 2>/dev/null || return 1; sleep 0.05; done; return 1; }
# Centre of the rectangle of a visible button, from a screenshot's JSON.
centre_of() {
  grep -o "\"object\":\"$2\",\"button\":true,\"rect\":\[[^]]*\]" "$1" | head -1 | sed 's/.*\[\(.*\)\]/\1/' |
    awk -F, 'NF == 4 { printf "%d %d", $1 + $3 / 2, $2 + $4 / 2 }'
}
