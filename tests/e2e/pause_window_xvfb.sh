#!/usr/bin/env bash
# The window's Pause key: once the battle runs (its trace grows), xdotool presses Pause; the
# script's two screenshots a second apart are then the same picture with "PAUSED" on it, and
# the trace stops growing. Esc ends the pause, the second Esc gives the battle up. Then the
# same battle again, paused by the window losing the focus to another window (a second
# game's), and once more with --no-focus-pause, which flies on.
set -euo pipefail
source "$DRELL_SOURCE/tests/e2e/lib.bash"
cd "$WORK"
game= xvfb=
trap 'kill $game $xvfb 2> /dev/null || true' EXIT
start_xvfb
screen() { python3 "$DRELL_SOURCE/tests/e2e/screen.py" "$@"; }
printf 'type n\nwait 700\npress SPACE\nwait 450\nshot a.png\nwait 60\nshot b.png\npress ESC\nwait 30\npress ESC\nwait 300\nquit\n' > s.txt
LSAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy "$DRELLVANE" --warp 1 --input s.txt --scale 1 \
    --trace "$WORK/t.trace" > out.txt 2> err.txt &
game=$!
window=$(timeout 30 xdotool search --sync --name '^Drellvane$' | head -1)
[ -n "$window" ] || { echo "no window"; exit 1; }
for _ in $(seq 300); do [ -s t.trace ] && break; sleep 0.1; done
[ -s t.trace ] || { echo "the battle did not start"; exit 1; }
sleep 1
xdotool key --window "$window" Pause
sleep 1
lines=$(wc -l < t.trace)
sleep 2
[ "$(wc -l < t.trace)" = "$lines" ] || { echo "frames ran while paused"; exit 1; }
timeout 60 tail --pid=$game -f /dev/null || { echo "the game did not end"; exit 1; }
wait $game || { echo "exit code $?"; cat err.txt; exit 1; }
game=
[ "$(screen diff a.png b.png 0 0 320 240)" = 0 ] || { echo "the picture moved while paused"; exit 1; }
[ "$(screen text a.png 130 92 190 106)" -gt 20 ] || { echo "no PAUSED on the screen"; exit 1; }
[ "$(wc -l < t.trace)" -gt "$lines" ] || { echo "the battle did not go on after the pause"; exit 1; }

other=
trap 'kill $game $other $xvfb 2> /dev/null || true' EXIT
printf 'wait 3000\nquit\n' > other.txt
focus_run() { # $1: "holds" or "flies"; the rest: options
    local want=$1
    shift
    rm -f t.trace
    LSAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy "$DRELLVANE" --warp 1 --input s.txt --scale 1 \
        --trace "$WORK/t.trace" "$@" > out.txt 2> err.txt &
    game=$!
    for _ in $(seq 300); do [ -s t.trace ] && break; sleep 0.1; done
    [ -s t.trace ] || { echo "the battle did not start"; exit 1; }
    LSAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy "$DRELLVANE" --input other.txt --scale 1 > /dev/null 2>&1 &
    other=$!
    local second=
    for _ in $(seq 100); do
        second=$(xdotool search --pid $other 2> /dev/null | head -1) && [ -n "$second" ] && break
        sleep 0.1
    done
    [ -n "$second" ] || { echo "no second window"; exit 1; }
    xdotool windowfocus --sync "$second"
    sleep 1
    local n=$(wc -l < t.trace)
    sleep 2
    if [ $want = holds ]; then
        [ "$(wc -l < t.trace)" = "$n" ] || { echo "frames ran after the focus was lost"; exit 1; }
    else
        [ "$(wc -l < t.trace)" -gt "$n" ] || { echo "--no-focus-pause: the battle stopped"; exit 1; }
    fi
    kill $other; wait $other 2> /dev/null || true; other=
    timeout 60 tail --pid=$game -f /dev/null || { echo "the game did not end"; exit 1; }
    wait $game || { echo "exit code $?"; cat err.txt; exit 1; }
    game=
}
focus_run holds
[ "$(screen text a.png 130 92 190 106)" -gt 20 ] || { echo "no PAUSED after the focus was lost"; exit 1; }
focus_run flies --no-focus-pause
echo ok
