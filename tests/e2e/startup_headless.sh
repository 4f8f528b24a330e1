#!/usr/bin/env bash
# Start-up to shutdown headless: the console lines in order, the farewell, exit code 0.
set -euo pipefail
cat > s.txt <<'S'
# first run: no sound card
type n
wait 10
# past the intro, then out of the main menu
press ESC
wait 30
press ESC
wait 30
press ESC
S
set +e
"$DRELLVANE" --headless --input s.txt --screenshot end.png > out.txt 2> err.txt
rc=$?
set -e
cat out.txt
[ "$rc" -eq 0 ] || { echo "exit code $rc"; cat err.txt; exit 1; }
expected=$'LOADING...\nInitializing Video Card...\nTHANKYOU FOR PLAYING DRELLVANE...'
# Our lines, in order (other steps print theirs in between).
got=$(grep -E '^(LOADING\.\.\.|Initializing Video Card\.\.\.|THANKYOU FOR PLAYING DRELLVANE\.\.\.)$' out.txt)
[ "$got" = "$expected" ] || { echo "start-up lines missing or out of order"; exit 1; }
[ "$(head -n 1 out.txt)" = "LOADING..." ] || { echo "LOADING... is not the first line"; exit 1; }
[ "$(tail -n 2 out.txt | head -n 1)" = "THANKYOU FOR PLAYING DRELLVANE..." ] || { echo "the farewell is not last"; exit 1; }
[ "$(tail -n 1 out.txt)" = "" ] || { echo "the farewell is not followed by an empty line"; exit 1; }
if grep -q '^ERROR' out.txt; then echo "a normal end printed an error report"; exit 1; fi
# The screenshot at exit is the text screen, 640 x 400.
[ "$(head -c 8 end.png | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || { echo "end.png is not a PNG"; exit 1; }
[ "$(od -An -tu1 -j16 -N8 end.png | tr -s ' ')" = " 0 0 2 128 0 0 1 144" ] || { echo "end.png is not 640 x 400"; exit 1; }
echo ok
