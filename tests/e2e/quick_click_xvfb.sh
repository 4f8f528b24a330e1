#!/usr/bin/env bash
# Clicks shorter than a frame (xdotool's press and release come in one event batch, as a
# touchpad tap does) count as clicks in the window: four quick clicks on the main menu's
# sound buttons switch effects and music on, off and on again, and the settings say so.
set -euo pipefail
source "$DRELL_SOURCE/tests/e2e/lib.bash"
cd "$WORK"
need xdotool
game=
start_xvfb
trap 'kill $game $xvfb 2> /dev/null || true' EXIT
printf 'type n\nwait 150\npress SPACE\nwait 200\npress SPACE\nwait 1100\npress ESC\nwait 60\nquit\n' > s.txt
LSAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy "$DRELLVANE" --input s.txt --scale 2 > out.txt 2> err.txt &
game=$!
window=$(timeout 30 xdotool search --sync --name '^Drellvane$' | head -1)
[ -n "$window" ] || { echo "no window"; exit 1; }
sleep 14 # the menu is up well before this (the intro cut short after 6 seconds)
# At scale 2 a menu point (x, y) is window pixel (2x, 2y): SFX at (212, 184), MUSIC at
# (212, 194), NO SFX at (107, 184).
click() { xdotool mousemove --window "$window" $1 $2 click 1; sleep 0.5; }
click 424 368  # SFX
click 214 368  # NO SFX
click 424 368  # SFX
click 424 388  # MUSIC
timeout 60 tail --pid=$game -f /dev/null || { echo "the game did not end"; exit 1; }
wait $game || { echo "exit code $?"; cat err.txt; exit 1; }
game=
got=$(sed -n '4,5p' config.dat | tr -d '\r' | tr '\n' ' ')
[ "$got" = "TRUE TRUE " ] || { echo "after four quick clicks effects and music read '$got'"; cat err.txt; exit 1; }
echo ok
