#!/usr/bin/env bash
# End-to-end checks of the programs: help, the shipped table's reproducibility,
# the headless flow demo, and a clean non-zero exit on a bad level table.
set -u
glowshot=$1 levelgen=$2 assets=$3 demo=$4 balance=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in "$glowshot" "$levelgen" "$demo" "$balance"; do
  "$program" --help >"$work/help" 2>&1 || fail "$program --help exits $?"
  grep -q -- "--data-dir" "$work/help" || fail "$program --help does not list --data-dir"
  grep -q -- "--assets" "$work/help" || fail "$program --help does not list --assets"
done

# A bad option: one short line naming it and what it takes, and exit status 2.
while read -r name option value; do
  case $name in glowshot) program=$glowshot ;; levelgen) program=$levelgen ;; balance) program=$balance ;; *) program=$demo ;; esac
  [ "$value" = "''" ] && value=
  "$program" "$option" "$value" >/dev/null 2>"$work/option.err"
  code=$?
  [ "$code" -eq 2 ] || fail "$name $option '$value' exits $code"
  lines=$(wc -l <"$work/option.err")
  [ "$lines" -eq 1 ] || fail "$name $option '$value' gave $lines lines: $(head -c 300 "$work/option.err")"
  grep -q -- "$option" "$work/option.err" || fail "$name $option '$value' does not name the option"
  [ "$(wc -c <"$work/option.err")" -le 120 ] || fail "$name $option '$value' gave a long line: $(head -c 300 "$work/option.err")"
done <<'CASES'
glowshot --runs abc
glowshot --runs 0
glowshot --mistakes 2
glowshot --seed -1
glowshot --start-level 0
glowshot --game-seconds nan
glowshot --hit-interval 0
glowshot --data-dir ''
glowshot --player robot
glowshot --player person:pro
levelgen --level abc
levelgen --fair-window -1
levelgen --seed -1
levelgen --assets ''
demo --seconds nan
balance --runs abc
balance --mistakes 2
balance --levels 0
balance --player person:
demo --seconds abc
demo --data-dir ''
CASES

"$levelgen" --level 30 --seed 1 --fair-window 0.2 --out "$work/Levels.json" 2>/dev/null || fail "levelgen exits $?"
cmp -s "$work/Levels.json" "$assets/Levels.json" || fail "the shipped Levels.json is not what --level 30 --seed 1 --fair-window 0.2 makes"

"$glowshot" --headless --flow-demo --data-dir "$work/data" --assets "$assets" >"$work/demo.out" 2>"$work/demo.err"
code=$?
[ "$code" -eq 0 ] || fail "the headless demo exits $code: $(tail -n 3 "$work/demo.out")"
levelups=$(grep -c "state  level .* state LevelUp" "$work/demo.out")
[ "$levelups" -ge 2 ] || fail "the demo went through $levelups level-ups, not 2"
for ring in 0 1 2; do
  grep -q "ring   level 1 ring $ring state" "$work/demo.out" || fail "the demo never showed ring $ring of level 1"
done
grep -q "done   menu open" "$work/demo.out" || fail "the demo did not end in the menu"

for attempt in 1 2; do
  "$glowshot" --headless --runs 3 --seed 7 --mistakes 0.1 --data-dir "$work/play$attempt" --assets "$assets" \
    >"$work/play$attempt.out" 2>/dev/null || fail "autoplay exits $?"
done
[ "$(grep -c '^run ' "$work/play1.out")" -eq 3 ] || fail "autoplay did not report 3 runs: $(cat "$work/play1.out")"
grep -q '^summary: 3 runs' "$work/play1.out" || fail "autoplay printed no summary"
cmp -s "$work/play1.out" "$work/play2.out" || fail "the same seed played a different session"

# A person model plays headless, and the same seed plays the same session.
for attempt in 1 2; do
  "$glowshot" --headless --runs 2 --seed 7 --player person:novice --game-seconds 240 --data-dir "$work/person$attempt" \
    --assets "$assets" >"$work/person$attempt.out" 2>/dev/null || fail "a person's session exits $?"
done
grep -q '^summary: ' "$work/person1.out" || fail "the person's session printed no summary: $(cat "$work/person1.out")"
cmp -s "$work/person1.out" "$work/person2.out" || fail "the same seed played a person's session differently"

# A chosen level: the run starts there, and it is the saved level from then on.
"$glowshot" --headless --runs 1 --start-level 40 --mistakes 1 --data-dir "$work/level40" --assets "$assets" \
  >"$work/level40.out" 2>/dev/null || fail "--start-level exits $?"
grep -q '^run 1: level 40 to ' "$work/level40.out" || fail "--start-level 40 did not start at 40: $(cat "$work/level40.out")"
"$glowshot" --headless --runs 1 --mistakes 1 --data-dir "$work/level40" --assets "$assets" >"$work/level40b.out" 2>/dev/null
grep -q '^run 1: level 4[0-9] to ' "$work/level40b.out" || fail "the next launch forgot the level: $(cat "$work/level40b.out")"

mkdir -p "$work/bad"
printf '[{"difficulty":1,"turnSpeed":1,"animationCurveIndex":0,"enemyPartDegrees":[0,2]},{"difficulty":1}]' >"$work/bad/Levels.json"
"$glowshot" --headless --data-dir "$work/data2" --assets "$work/bad" >"$work/bad.out" 2>"$work/bad.err"
code=$?
[ "$code" -ne 0 ] && [ "$code" -lt 128 ] || fail "a bad level table exits $code, want a clean non-zero exit"
lines=$(grep -c "level table" "$work/bad.err")
[ "$lines" -eq 1 ] || fail "a bad level table gave $lines error lines: $(cat "$work/bad.err")"
grep -q "record 1: member \"turnSpeed\" is missing" "$work/bad.err" || fail "the error does not name the record: $(cat "$work/bad.err")"

cp "$assets/Levels.json" "$work/bad/Levels.json"
printf '{"collector": "http://insecure.example"}' >"$work/bad/settings.json"
"$glowshot" --headless --data-dir "$work/data4" --assets "$work/bad" >/dev/null 2>"$work/settings.err"
code=$?
[ "$code" -eq 2 ] || fail "bad settings exit $code"
grep -q 'field "collector" must be an https address' "$work/settings.err" || fail "no clear line for bad settings"
printf '{"colector": "https://collector.example"}' >"$work/bad/settings.json"
"$glowshot" --headless --data-dir "$work/data4" --assets "$work/bad" >/dev/null 2>"$work/settings.err"
code=$?
[ "$code" -eq 2 ] || fail "a misspelt settings field exits $code"
grep -q 'unknown field "colector"' "$work/settings.err" || fail "no line names the misspelt field: $(cat "$work/settings.err")"
rm "$work/bad/settings.json" && mkdir "$work/bad/settings.json"
"$glowshot" --headless --data-dir "$work/data4" --assets "$work/bad" >/dev/null 2>"$work/settings.err"
code=$?
[ "$code" -eq 2 ] && [ "$(wc -l <"$work/settings.err")" -eq 1 ] || fail "a folder for settings.json exits $code: $(cat "$work/settings.err")"
grep -q 'settings.json: not a file' "$work/settings.err" || fail "no clear line for a settings folder: $(cat "$work/settings.err")"
rmdir "$work/bad/settings.json"

"$glowshot" --headless --data-dir "$work/data3" --assets "$work/nowhere" >/dev/null 2>"$work/none.err"
code=$?
[ "$code" -ne 0 ] && [ "$code" -lt 128 ] || fail "a missing assets folder exits $code"

# The analytics demo: presses by label, and a collector that refuses keeps the events on disk.
"$demo" --headless --data-dir "$work/ad" --press "SetUserProperty" --press "AB Grubu" --seconds 2 \
  --collector https://127.0.0.1:1 >"$work/ad.out" 2>"$work/ad.err" || fail "the analytics demo exits $?"
grep -q '"button":"abtestbutton"' "$work/ad.err" || fail "the demo logged no button event"
[ -s "$work/ad/zt_an_el" ] || fail "the unsent events are not in the event-log file"
[ -s "$work/ad/zt_an_us" ] || fail "the user properties are not in their file"
"$demo" --headless --data-dir "$work/ad2" --press "No Such Button" --seconds 0 >/dev/null 2>"$work/ad2.err"
code=$?
[ "$code" -eq 2 ] || fail "pressing a missing button exits $code"
grep -q 'no button "No Such Button"' "$work/ad2.err" || fail "no clear line for a missing button"
"$demo" --headless --data-dir "$work/ad3" --collector http://example.com >/dev/null 2>&1
[ "$?" -eq 2 ] || fail "a non-https collector is not refused at set-up"

[ "$failures" -eq 0 ] && echo "programs: all checks passed"
exit "$failures"
