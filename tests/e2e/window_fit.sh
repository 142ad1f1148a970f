#!/usr/bin/env bash
# The window where the display is not what was asked: a DISPLAY that names no
# X server gives our one line (no other library's), and a --size larger than
# the screen opens a window fitted to it, said in one line.
set -u
glowshot=$1
command -v xvfb-run >/dev/null 2>&1 || { echo "SKIP: needs xvfb-run"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A display number no server listens on.
n=900
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$n" \
  "$glowshot" --runs 1 --mistakes 1 --data-dir "$work/a" >/dev/null 2>"$work/nodisplay.err" ||
  fail "the run without an X server exits $?"
first=$(head -1 "$work/nodisplay.err")
case $first in
  "glowshot: no display (no X server answers on DISPLAY=\":$n\"); running headless") ;;
  *) fail "the first line without an X server is: $first" ;;
esac

xvfb-run -a -s "-screen 0 800x600x24" "$glowshot" --size 1080x1920 --autoplay --fixed-dt --game-seconds 0.5 \
  --data-dir "$work/b" --screenshot "$work/fit.png" --at 0.2 >/dev/null 2>"$work/fit.err" || fail "the fitted window exits $?"
lines=$(grep -c "does not fit the display" "$work/fit.err")
[ "$lines" -eq 1 ] || fail "the fit was said $lines times: $(cat "$work/fit.err")"
if [ -f "$work/fit.png" ]; then
  read -r w h < <(od -An -tu1 -j16 -N8 "$work/fit.png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$w" -le 800 ] && [ "$h" -le 600 ] || fail "the window is ${w}x${h} on an 800x600 screen"
  awk -v w="$w" -v h="$h" 'BEGIN { exit !(w / h > 0.55 && w / h < 0.575) }' || fail "the window's shape changed: ${w}x${h}"
else
  fail "no screenshot of the fitted window: $(tail -3 "$work/fit.err")"
fi
[ "$failures" -eq 0 ] && echo "window fit: one line without an X server; 1080x1920 fitted into 800x600"
exit $((failures > 0))
