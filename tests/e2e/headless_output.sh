#!/usr/bin/env bash
# What a headless session prints: one line a run and a summary on stdout and
# nothing on stderr; the game's info lines with --verbose; the analytics
# package's records too at --log-level DEBUG.
set -u
glowshot=$1 assets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {  # NAME [options]: a short session in a folder of its own
  local name=$1
  shift
  "$glowshot" --headless --runs 2 --mistakes 1 --seed 4 --data-dir "$work/$name" --assets "$assets" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || fail "$name: exits $?: $(tail -n 2 "$work/$name.err")"
}

run quiet
[ "$(grep -c '^run [0-9]*: level' "$work/quiet.out")" -eq 2 ] || fail "quiet: not one line a run: $(cat "$work/quiet.out")"
[ "$(grep -c '^summary: 2 runs' "$work/quiet.out")" -eq 1 ] || fail "quiet: no summary: $(cat "$work/quiet.out")"
[ "$(wc -l <"$work/quiet.out")" -eq 3 ] || fail "quiet: stdout has $(wc -l <"$work/quiet.out") lines, not 3"
[ -s "$work/quiet.err" ] && fail "quiet: stderr says $(wc -l <"$work/quiet.err") lines: $(head -n 3 "$work/quiet.err")"

run verbose --verbose
grep -q '^info: Game Start: 101$' "$work/verbose.err" || fail "--verbose: no info lines: $(head -n 3 "$work/verbose.err")"
grep -q '^info: {"type":' "$work/verbose.err" && fail "--verbose: the package's records are written at its WARNING level"
cmp -s "$work/quiet.out" "$work/verbose.out" || fail "--verbose changed what stdout says"

run debug --log-level debug
grep -q '^info: {"type":"level_start"' "$work/debug.err" || fail "--log-level DEBUG: no record lines"
grep -q '^info: Game Start: 101$' "$work/debug.err" || fail "--log-level DEBUG: no info lines of the game"

[ "$failures" -eq 0 ] && echo "headless output: quiet, --verbose and --log-level DEBUG as described"
[ "$failures" -eq 0 ]
