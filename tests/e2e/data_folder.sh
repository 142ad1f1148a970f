#!/usr/bin/env bash
# The data folder as a player's machine has it: runs the bot plays keep out of
# the player's folder and start afresh, the analytics demo keeps to its own
# folder, a second program on one folder is refused, and a full
# or read-only disk keeps the player's progress (checked on a small tmpfs of
# this test's own, where a mount namespace can be had; said and left out
# otherwise).
set -u
glowshot=$1 assets=$2 demo=$3
work=$(mktemp -d)
trap 'kill "${holder:-}" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Without --data-dir, a run the bot plays starts from a fresh folder of its own, gone at exit:
# the player's folder is not touched, and the same seed plays the same session twice.
export XDG_DATA_HOME="$work/xdg" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
for how in "--headless" "no display" "again"; do
  if [ "$how" = "no display" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY "$glowshot" --runs 2 --seed 1 --mistakes 0.2 --assets "$assets" \
      >"$work/bot.out" 2>"$work/bot.err"
  else
    "$glowshot" --headless --runs 2 --seed 1 --mistakes 0.2 --assets "$assets" >"$work/bot.out" 2>"$work/bot.err"
  fi
  code=$?
  [ "$code" -eq 0 ] || fail "a bot run ($how) exits $code: $(tail -2 "$work/bot.err")"
  grep -q "^run 1:" "$work/bot.out" || fail "the bot run ($how) printed no run line: $(head -c 300 "$work/bot.out")"
  [ -e "$XDG_DATA_HOME/glowshot" ] && fail "the bot ($how) wrote into the player's folder: $(ls "$XDG_DATA_HOME/glowshot")"
  [ -e "$XDG_DATA_HOME/glowshot-autoplay" ] && fail "the bot ($how) kept its data for the next run"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "the bot's folder ($how) outlived the run: $(ls -A "$TMPDIR")"
  grep "^run " "$work/bot.out" >"$work/runs-$how.txt"
done
cmp -s "$work/runs---headless.txt" "$work/runs-again.txt" ||
  fail "the same seed played another session: $(head -2 "$work/runs---headless.txt") / $(head -2 "$work/runs-again.txt")"

# The analytics demo clears the preferences of its own folder, never the player's progress.
"$glowshot" --headless --verbose --runs 1 --start-level 52 --mistakes 1 --data-dir "$XDG_DATA_HOME/glowshot" --assets "$assets" \
  >/dev/null 2>&1 || fail "the player's run exits $?"
"$demo" --headless --seconds 0 >"$work/demo.out" 2>"$work/demo.err" || fail "the demo exits $?: $(tail -2 "$work/demo.err")"
[ -f "$XDG_DATA_HOME/glowshot-analytics-demo/prefs.sqlite" ] || fail "the demo kept no folder of its own"
"$glowshot" --headless --verbose --runs 1 --mistakes 1 --data-dir "$XDG_DATA_HOME/glowshot" --assets "$assets" \
  >/dev/null 2>"$work/after-demo.err"
grep -q "Game Start: 5201" "$work/after-demo.err" || fail "after the demo the player's level was not 52"
"$demo" --help | grep -q "clears the preference store" || fail "the demo's --help does not say what it clears"
unset XDG_DATA_HOME TMPDIR

# A second program on a folder another one holds: one line naming it, status 2, nothing touched.
"$glowshot" --headless --runs 1000000 --data-dir "$work/shared" --assets "$assets" >/dev/null 2>&1 &
holder=$!
for _ in $(seq 100); do [ -s "$work/shared/glowshot.lock" ] && break; sleep 0.05; done
[ -s "$work/shared/glowshot.lock" ] || fail "the first program did not take the data folder"
"$glowshot" --headless --runs 1 --mistakes 1 --game-seconds 30 --data-dir "$work/shared" --assets "$assets" \
  >"$work/second.out" 2>"$work/second.err"
code=$?
[ "$code" -eq 2 ] || fail "a second program on the same folder exits $code"
[ "$(wc -l <"$work/second.err")" -eq 1 ] || fail "the second program said: $(head -c 400 "$work/second.err")"
grep -q "$work/shared" "$work/second.err" || fail "the refusal does not name the folder: $(cat "$work/second.err")"
grep -q "process $holder" "$work/second.err" || fail "the refusal does not name the holder: $(cat "$work/second.err")"
kill "$holder"
wait "$holder" 2>/dev/null
"$glowshot" --headless --runs 1 --mistakes 1 --game-seconds 30 --data-dir "$work/shared" --assets "$assets" >/dev/null 2>&1 ||
  fail "the folder stays refused after its holder ended (exit $?)"

# A full and a read-only disk: the progress is read and kept, nothing is moved aside.
disk_checks() {
  set -u
  glowshot=$1 assets=$2 disk=$3
  fail() { echo "FAIL: $*"; exit 1; }
  mount -t tmpfs -o size=4m tmpfs "$disk" || { echo "SKIP: no tmpfs mount here"; exit 0; }
  "$glowshot" --headless --runs 1 --start-level 68 --mistakes 1 --data-dir "$disk/data" --assets "$assets" \
    >/dev/null 2>&1 || fail "the first run exits $?"
  for state in full read-only; do
    if [ "$state" = full ]; then
      dd if=/dev/zero of="$disk/filler" bs=64k >/dev/null 2>&1
    else
      rm -f "$disk/filler"
      mount -o remount,ro "$disk" || fail "cannot remount read-only"
    fi
    "$glowshot" --headless --verbose --runs 1 --mistakes 1 --data-dir "$disk/data" --assets "$assets" \
      >"$disk/../$state.out" 2>"$disk/../$state.err"
    grep -q "Game Start: 6801" "$disk/../$state.err" || fail "on a $state disk the run did not start at level 68: $(grep -m 3 -E 'error|Game Start' "$disk/../$state.err")"
    [ "$(grep -c '^error: preferences' "$disk/../$state.err")" -eq 1 ] ||
      fail "on a $state disk the preferences said: $(grep preferences "$disk/../$state.err")"
    grep '^error: preferences' "$disk/../$state.err" | grep -q "$disk/data" || fail "the $state line names no folder"
    want=$([ "$state" = full ] && echo "disk full" || echo "read-only")
    grep '^error: preferences' "$disk/../$state.err" | grep -q "($want)" ||
      fail "the $state line names no cause: $(grep preferences "$disk/../$state.err")"
    ls "$disk/data" | grep -q damaged && fail "on a $state disk the store was moved aside"
  done
  mount -o remount,rw "$disk"
  "$glowshot" --headless --verbose --runs 1 --mistakes 1 --data-dir "$disk/data" --assets "$assets" >/dev/null \
    2>"$disk/../after.err"
  grep -q "Game Start: 6801" "$disk/../after.err" || fail "after the disk was usable again the level was not 68"
  echo "disk: full and read-only disks keep level 68"
}
mkdir -p "$work/disk"
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  runner=(unshare -m)
elif unshare -rm true 2>/dev/null; then
  runner=(unshare -rm)
else
  runner=()
fi
if [ ${#runner[@]} -eq 0 ]; then
  echo "SKIP: no mount namespace here; the full and read-only disk checks are left out"
else
  out=$("${runner[@]}" bash -c "$(declare -f disk_checks); disk_checks \"\$@\"" _ "$glowshot" "$assets" "$work/disk" 2>&1)
  echo "$out"
  case $out in *FAIL:*) failures=$((failures + 1)) ;; esac
fi

[ "$failures" -eq 0 ] || exit 1
echo "data folder: bot runs start afresh in their own folder, the demo keeps to its own, a held folder is refused, a full or read-only disk keeps the progress"
