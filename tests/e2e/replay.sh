#!/usr/bin/env bash
# Recorded runs played again by the programs: the bot's run replays headless
# to the same run lines and summary with every state check matched; a
# recording cut short (a crash) replays to its last frame; a recording whose
# start was tampered with stops at the first differing check with status 3;
# one from another level table, or not a recording at all, is refused in one
# line with status 2; a replay writes nothing to a data folder; the balance
# tool keeps the recordings of the runs that died.
set -u
glowshot=$1 levelgen=$2 assets=$3 balance=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The bot's run, recorded and replayed.
"$glowshot" --headless --seed 3 --runs 2 --mistakes 0.2 --ads flaky,watch --data-dir "$work/bot" \
  --record "$work/bot.rec" >"$work/bot.out" 2>"$work/bot.err" || fail "the recorded run exits $?"
"$glowshot" --headless --replay "$work/bot.rec" >"$work/replay.out" 2>"$work/replay.err"
code=$?
[ "$code" -eq 0 ] || fail "the replay exits $code: $(grep replay: "$work/replay.out")"
diff <(grep -E '^(run|summary)' "$work/bot.out") <(grep -E '^(run|summary)' "$work/replay.out") >/dev/null ||
  fail "the replay's runs differ: $(diff <(grep -E '^(run|summary)' "$work/bot.out") <(grep -E '^(run|summary)' "$work/replay.out") | head -4)"
grep -q '^replay: .* played to the recording.s end, [1-9][0-9]* state checks matched' "$work/replay.out" ||
  fail "the replay says $(grep replay: "$work/replay.out")"
frames=$(sed -n 's/^record: \([0-9]*\) frames.*/\1/p' "$work/bot.out")
grep -q "^replay: $frames frames" "$work/replay.out" || fail "the recording had $frames frames: $(grep replay: "$work/replay.out")"

# Nothing of a player's folder is touched: the replay makes its own and leaves none behind.
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" HOME="$work/home" XDG_DATA_HOME="$work/xdg" "$glowshot" --headless --replay "$work/bot.rec" >/dev/null 2>&1 ||
  fail "the replay in a fresh home exits $?"
[ ! -e "$work/xdg" ] && [ ! -e "$work/home" ] || fail "the replay wrote to the player's data folder"
[ -z "$(ls -A "$work/tmp")" ] || fail "the replay left its temporary folder behind: $(ls "$work/tmp")"

# Cut short, as a crash leaves it: every whole frame before the cut replays.
size=$(stat -c %s "$work/bot.rec")
head -c $((size * 2 / 3)) "$work/bot.rec" >"$work/cut.rec"
"$glowshot" --headless --replay "$work/cut.rec" >"$work/cut.out" 2>"$work/cut.err"
code=$?
[ "$code" -eq 0 ] || fail "the cut recording's replay exits $code: $(tail -2 "$work/cut.out")"
grep -q '^replay: [0-9]* frames played to its last frame (the recording was cut short there)' "$work/cut.out" ||
  fail "the cut recording: $(grep replay: "$work/cut.out")"

# Tampered with: another seed in the header (same length) changes the enemies' turn.
python3 -c "
import sys
data = open(sys.argv[1], 'rb').read()
key = b'\x64seed\x61\x33'
assert data.count(key) == 1, 'no seed 3 in the header'
open(sys.argv[2], 'wb').write(data.replace(key, b'\x64seed\x61\x34'))
" "$work/bot.rec" "$work/tampered.rec" || fail "cannot tamper with the recording"
"$glowshot" --headless --replay "$work/tampered.rec" >"$work/tampered.out" 2>"$work/tampered.err"
code=$?
[ "$code" -eq 3 ] || fail "the tampered recording's replay exits $code"
grep -q '^replay: stopped at frame [0-9]*: the state differs from the recording.s in .*enemies' "$work/tampered.out" ||
  fail "the tampered recording: $(grep replay: "$work/tampered.out")"

# Another level table: refused in one line, before anything plays.
mkdir -p "$work/other"
cp "$assets/settings.json" "$work/other/"
"$levelgen" --level 30 --seed 2 --out "$work/other/Levels.json" >/dev/null 2>&1 || fail "levelgen exits $?"
"$glowshot" --headless --assets "$work/other" --replay "$work/bot.rec" >"$work/table.out" 2>"$work/table.err"
code=$?
[ "$code" -eq 2 ] || fail "a recording of another table: exit $code"
[ "$(wc -l <"$work/table.err")" -eq 1 ] && grep -q 'another level table' "$work/table.err" ||
  fail "a recording of another table: $(head -c 300 "$work/table.err")"
grep -q '^run' "$work/table.out" && fail "a recording of another table was played"

# A recording that cannot be written stops the start, in one line.
"$glowshot" --headless --data-dir "$work/nowhere-data" --record "$work/no/such/folder/run.glowrec" >/dev/null 2>"$work/record.err"
code=$?
[ "$code" -eq 2 ] && [ "$(wc -l <"$work/record.err")" -eq 1 ] && grep -q -- '--record: cannot write' "$work/record.err" ||
  fail "an unwritable recording: exit $code, $(head -c 300 "$work/record.err")"

# Not a recording, or none there: one line, status 2.
printf 'GLOWREC\001\377\377\377\377' >"$work/junk.rec"
for file in "$work/junk.rec" "$work/missing.rec" "$assets/Levels.json"; do
  "$glowshot" --headless --replay "$file" >/dev/null 2>"$work/junk.err"
  code=$?
  [ "$code" -eq 2 ] || fail "--replay $file exits $code"
  [ "$(wc -l <"$work/junk.err")" -eq 1 ] || fail "--replay $file: $(head -c 300 "$work/junk.err")"
done

# The balance tool keeps the runs that died, and each plays again to its end.
"$balance" --levels 20 --player person:novice,bot --mistakes 0.2 --runs 4 --first-runs 0 --stall-scan 0 --jobs 2 \
  --data-dir "$work/balance-data" --record-deaths "$work/deaths" >"$work/balance.out" 2>"$work/balance.err" ||
  fail "glowshot-balance exits $?: $(tail -2 "$work/balance.err")"
kept=$(ls "$work/deaths" 2>/dev/null | grep -c '\.glowrec$')
[ "$kept" -ge 1 ] || fail "the balance pass kept no recording of a death"
grep -q "^recordings of the runs that died: $kept in " "$work/balance.out" || fail "the balance pass does not say what it kept"
for file in "$work"/deaths/*.glowrec; do
  "$glowshot" --headless --replay "$file" >"$work/death.out" 2>"$work/death.err"
  code=$?
  [ "$code" -eq 0 ] || fail "$(basename "$file") replays with status $code: $(tail -1 "$work/death.err")"
  grep -q '^run 1: .*continues 0' "$work/death.out" || fail "$(basename "$file") did not play its run: $(head -2 "$work/death.out")"
done

[ "$failures" -eq 0 ] || exit 1
echo "replay: the bot's run ($frames frames) replayed, cut, tampered with and refused as it should be"
