#!/usr/bin/env bash
# A person's input through a real X window (Xvfb + xdotool): a click on PLAY
# starts a run, holding the button fires and lights lamps, Escape opens the
# quit pop-up, and its QUIT button ends the program with the analytics log
# saved. The game's own screenshots (JSON beside each PNG) say where the
# buttons are and when each step has been reached. Exit 77 where Xvfb or
# xdotool is missing.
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
"$glowshot" --fixed-dt --seed 3 --data-dir "$work/data" --game-seconds 60 \
  --screenshot "$work/shot.png" --at 0.5,4,6,7.5 >"$work/out" 2>"$work/err" &
pid=$!
wait_for "$work/shot-1.json" || fail "no menu screenshot: $(tail -3 "$work/err")"
win=$(xdotool search --sync --name Glowshot | head -1)
read -r x y <<<"$(centre_of "$work/shot-1.json" StartButton)"
[ -n "${x:-}" ] || fail "the menu shows no start button"
xdotool mousemove --window "$win" "$x" "$y" click 1

wait_for "$work/shot-2.json" || fail "the game stopped after the click"
grep -q '"text":"BONUS"' "$work/shot-2.json" || fail "a click on PLAY did not open the game panel"
xdotool mousedown 1  # hold to fire
wait_for "$work/shot-3.json" || fail "the game stopped while firing"
xdotool mouseup 1
grep -q '"lamps":\[{' "$work/shot-3.json" || fail "holding the button lit no lamp"

xdotool key --window "$win" Escape
wait_for "$work/shot-4.json" || fail "the game stopped after Escape"
grep -q 'QUIT' "$work/shot-4.json" || fail "Escape did not open the quit pop-up"
read -r x y <<<"$(centre_of "$work/shot-4.json" QuitButton)"
[ -n "${x:-}" ] || fail "the quit pop-up shows no quit button"
xdotool mousemove --window "$win" "$x" "$y" click 1
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && fail "QUIT did not end the program"
wait "$pid" || fail "the program exits $?"
[ -f "$work/data/zt_an_el" ] || fail "quitting did not save the analytics log"
echo "window input: click, hold to fire, Escape and QUIT all reached the game"
SCRIPT
xvfb-run -a -s "-screen 0 1024x1024x24" bash "$work/play.sh" "$glowshot" "$work" "$(cd "$(dirname "$0")" && pwd)"
