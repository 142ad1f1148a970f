#!/usr/bin/env bash
# A person's run through a real X window (Xvfb + xdotool), recorded as it
# plays in real time (measured frame times, a click on PLAY, a held button, a
# pointer moving while held, a second hold), replays headless to the same end:
# every state check matched and the same score. Exit 77 where Xvfb or xdotool
# is missing.
set -u
glowshot=$1
command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 ||
  { echo "SKIP: needs xvfb-run and xdotool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LP_NUM_THREADS=2 ALSOFT_DRIVERS=null ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

cat >"$work/play.sh" <<'SCRIPT'
set -u
glowshot=$1 work=$2
. "$3/window_person.sh"
"$glowshot" --seed 3 --data-dir "$work/data" --game-seconds 14 --record "$work/run.rec" \
  --screenshot "$work/shot.png" --at 0.5,4 >"$work/out" 2>"$work/err" &
pid=$!
wait_for "$work/shot-1.json" || fail "no menu screenshot: $(tail -3 "$work/err")"
win=$(xdotool search --sync --name Glowshot | head -1)
read -r x y <<<"$(centre_of "$work/shot-1.json" StartButton)"
[ -n "${x:-}" ] || fail "the menu shows no start button"
xdotool mousemove --window "$win" "$x" "$y" click 1
wait_for "$work/shot-2.json" || fail "the game stopped after the click"
xdotool mousemove --window "$win" 270 800 mousedown 1
for step in $(seq 20); do xdotool mousemove --window "$win" $((200 + step * 5)) $((780 + step)); sleep 0.05; done
xdotool mouseup 1
sleep 0.5
xdotool mousemove --window "$win" 270 820 mousedown 1
sleep 1.5
xdotool mouseup 1
wait "$pid" || fail "the program exits $?: $(tail -3 "$work/err")"
SCRIPT
xvfb-run -a -s "-screen 0 1024x1024x24" bash "$work/play.sh" "$glowshot" "$work" "$(cd "$(dirname "$0")" && pwd)" || exit 1

recorded=$(grep '^record:' "$work/out")
[ -n "$recorded" ] || { echo "FAIL: the window run printed no record line"; cat "$work/out"; exit 1; }
"$glowshot" --headless --replay "$work/run.rec" >"$work/replay.out" 2>"$work/replay.err"
code=$?
replayed=$(grep '^replay:' "$work/replay.out")
[ "$code" -eq 0 ] || { echo "FAIL: the replay exits $code: $replayed $(tail -3 "$work/replay.err")"; exit 1; }
case $replayed in *"state checks matched"*) ;; *) echo "FAIL: $replayed"; exit 1 ;; esac
[ "${recorded##*; }" = "${replayed##*; }" ] || { echo "FAIL: the window ended with ${recorded##*; }, the replay with ${replayed##*; }"; exit 1; }
case ${recorded##*; } in "score 0 "*) echo "FAIL: the person's run lit no lamp ($recorded)"; exit 1 ;; esac
echo "window replay: ${recorded#record: }; replayed headless: ${replayed#replay: }"
