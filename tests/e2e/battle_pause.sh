#!/usr/bin/env bash
# The pause of a one-player battle (--warp 1, with music and effects), headless. The same
# flight is flown once straight through and once with pauses in the middle: P ... P, the Pause
# key ... Esc, the window losing the focus ... P. While paused nothing moves (two screenshots
# far apart are the same picture, "PAUSED" on it) and the card plays silence; the paused run's
# trace and recording are the unpaused run's, byte for byte. With --no-focus-pause the focus
# lost pauses nothing. Two players on one keyboard pause the same way.
set -euo pipefail
cd "$WORK"
screen() { python3 "$DRELL_SOURCE/tests/e2e/screen.py" "$@"; }
# Speed FASTEST: a frame a retrace, so that a pause of any number of retraces shifts the
# script's later lines by whole frames (at two retraces a frame an odd pause would move them
# by half a frame against the battle).
sed -i '7s/^1/2/' config2.dat
[ "$(tr -d '\r' < config2.dat | sed -n 7p)" = 2 ]

# $1: what happens in the middle of the flight.
flight() {
    cat <<S
type Y
type Y
type Y
wait 50
wait 650
press SPACE
wait 20
down UP
down CTRL
wait 60
$1
up CTRL
wait 40
press SPACE
down RGHT
wait 30
up RGHT
$2
wait 60
up UP
press ESC
wait 400
S
}
# A script's key press takes a retrace before its next line; a pause ended by a press stands
# for that one retrace of the battle (the frame that the pause held runs in the retrace of the
# press that ends it).
flight $'press P\nwait 30\nshot p1.png\nwait 150\nshot p2.png\npress P' \
    $'press PAUSE\nwait 70\npress ESC' > paused.txt
flight "wait 1" "wait 1" > paused-ref.txt
flight $'focus lost\nwait 90\npress P' "" > focus.txt
flight "wait 1" "" > focus-ref.txt
flight "focus lost" "" > nofocus.txt
flight "" "" > nofocus-ref.txt

run() { # NAME SCRIPT [options]
    local name=$1 script=$2
    shift 2
    rm -f config.dat ss3.cfg # every run a first run, asked the same questions
    timeout 120 "$DRELLVANE" --headless --warp 1 --input "$script" --trace "$name.trace" --record "$name.demo" \
        --audio-out "$name.wav" "$@" > "$name.out" 2> "$name.err" || { echo "$name: exit code $?"; cat "$name.err"; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." "$name.out" || { echo "$name did not end"; exit 1; }
}
for r in paused focus nofocus; do
    run $r-ref $r-ref.txt
    run $r $r.txt $([ $r = nofocus ] && echo --no-focus-pause)
    [ -s $r-ref.trace ] || { echo "no battle was traced"; exit 1; }
    cmp $r-ref.trace $r.trace || { echo "$r: the trace differs from the unpaused battle's"; exit 1; }
    cmp $r-ref.demo $r.demo || { echo "$r: the recording differs from the unpaused battle's"; exit 1; }
done

# Paused, nothing moves and "PAUSED" is shown.
[ "$(screen diff p1.png p2.png 0 0 320 240)" = 0 ] || { echo "the picture moved while paused"; exit 1; }
[ "$(screen text p1.png 130 92 190 106)" -gt 20 ] || { echo "no PAUSED on the screen"; exit 1; }

# The sound: each pause adds its length of pure silence to the recording, in the middle of
# the music, and takes nothing away from the music: the paused run has the unpaused run's
# sound (the same count of sounding samples) and more silence.
python3 - nofocus-ref.wav paused.wav focus.wav nofocus.wav <<'PY'
import sys
def samples(path):
    data = open(path, "rb").read()
    at = data.index(b"data") + 8
    return data[at:]
def runs(s, least):
    out, start = [], None
    for i, b in enumerate(s + b"\x00"):
        if b == 0x80 and start is None: start = i
        elif b != 0x80 and start is not None:
            if i - start >= least: out.append((start, i - start))
            start = None
    return out
plain, paused, focus, nofocus = (samples(p) for p in sys.argv[1:])
rate = 22222
long = rate // 2  # the pauses last 180 + 70 and 90 retraces: well over half a second each
def sounding(s): return sum(1 for b in s if b != 0x80)
assert not runs(plain, long), "the unpaused battle has a long silence of its own"
assert len(runs(paused, long)) == 2, f"paused run: silences {runs(paused, long)}"
assert len(runs(focus, long)) == 1, f"focus run: silences {runs(focus, long)}"
assert not runs(nofocus, long), "--no-focus-pause paused the sound"
for name, s in (("paused", paused), ("focus", focus)):
    extra = len(s) - len(plain)
    held = sum(n for _, n in runs(s, long))
    assert abs(held - extra) < rate // 20, f"{name}: {extra} samples more, {held} of them held silence"
    # Every sounding sample is still there (up to the few a shifted mixing chunk moves).
    a, b = sounding(plain), sounding(s)
    assert abs(a - b) < a // 100, f"{name}: {b} sounding samples against {a}"
PY

# Two players on one keyboard: the pause holds the same way.
source "$DRELL_SOURCE/tests/e2e/lib.bash"
twoplayer() { # $1: the middle of the flight
    first_run_to_menu
    printf 'mouse 160 114\nclick\nwait 60\nmouse 160 224\nclick\nwait 1500\npress SPACE\n'
    printf 'down UP\ndown W\ndown CTRL\nwait 40\n%s\nup CTRL\ndown SHFT(L)\nwait 40\n' "$1"
    printf 'up SHFT(L)\nup UP\nup W\npress ESC\nwait 300\npress ESC\nwait 60\npress ESC\nwait 60\n'
}
twoplayer $'press P\nwait 120\nshot t1.png\nwait 5\nshot t2.png\npress P' > two.txt
twoplayer "wait 1" > two-ref.txt
for r in two-ref two; do
    rm -f config.dat ss3.cfg
    timeout 120 "$DRELLVANE" --headless --input $r.txt --trace $r.trace --record $r.demo > $r.out 2> $r.err ||
        { echo "$r failed"; cat $r.err; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." $r.out || { echo "$r did not end"; exit 1; }
done
[ -s two.trace ] || { echo "no two-player battle was traced"; exit 1; }
cmp two-ref.trace two.trace || { echo "two players: the trace differs from the unpaused battle's"; exit 1; }
cmp two-ref.demo two.demo || { echo "two players: the recording differs from the unpaused battle's"; exit 1; }
[ "$(screen diff t1.png t2.png 0 0 320 240)" = 0 ] || { echo "two players: the picture moved while paused"; exit 1; }
[ "$(screen text t1.png 130 92 190 106)" -gt 20 ] || { echo "two players: no PAUSED on the screen"; exit 1; }
echo ok
