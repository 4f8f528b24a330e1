#!/usr/bin/env bash
# Full screen on a bare X server (no window manager): the window really covers the screen,
# so the picture SDL draws for a screen-sized window is not cropped to the old window, and
# after Alt+Enter it is the old window again, showing what the frame store holds.
set -euo pipefail
source "$DRELL_SOURCE/tests/e2e/lib.bash"
cd "$WORK"
need xdotool
game=
start_xvfb
trap 'kill $game $xvfb 2> /dev/null || true' EXIT
printf 'type n\nwait 150\npress SPACE\nwait 200\npress SPACE\nwait 300\nshot full.png\nwait 400\nshot back.png\nwait 60\nquit\n' > s.txt
LSAN_OPTIONS=detect_leaks=0 DRELLVANE_SHOT_REFERENCE=1 SDL_AUDIODRIVER=dummy \
  "$DRELLVANE" --input s.txt --fullscreen --scale 2 > out.txt 2> err.txt &
game=$!
window=$(timeout 30 xdotool search --sync --name '^Drellvane$' | head -1)
[ -n "$window" ] || { echo "no window"; exit 1; }
geometry() { xdotool getwindowgeometry "$window" | awk '/Position/ { p = $2 } /Geometry/ { g = $2 } END { print p " " g }'; }
sleep 3
[ "$(geometry)" = "0,0 1024x768" ] || { echo "full screen is $(geometry), not the whole 1024x768 screen"; exit 1; }
sleep 9 # the menu is up and shot
xdotool mousemove --window "$window" 100 100 key --window "$window" alt+Return
sleep 2
[ "$(geometry)" = "192,144 640x480" ] || { echo "back from full screen the window is $(geometry)"; exit 1; }
timeout 60 tail --pid=$game -f /dev/null || { echo "the game did not end"; exit 1; }
wait $game || { echo "exit code $?"; cat err.txt; exit 1; }
game=
for f in full back; do
  [ -s $f.png ] || { echo "no $f shot"; cat err.txt; exit 1; }
  cmp $f.png $f.png.store.png || { echo "the window's picture ($f) differs from the frame store's"; exit 1; }
done
echo ok
