#!/usr/bin/env bash
# Each screen of the front end in the window under a virtual X server, shot at a moment when
# it stands still, is byte for byte what the frame store holds (the window shows what the
# game drew) and what a headless run of the same script shows at the same retrace. The
# window's clock is real time, so the start-up's loading takes retraces there that it does
# not take headless, and a slow virtual X server can fall behind it: every shot waits until
# both stand still on the screen (the splash's and the first logo's long pauses, a menu).
# Picks are made with Space, whose keystroke waits in the keyboard buffer: a click that a
# late frame never sees would be lost.
set -euo pipefail
source "$DRELL_SOURCE/tests/e2e/lib.bash"
start_xvfb 1280x1024
cd "$WORK"
screens="splash logo mainmenu oneplayer twoplayer ship editor"
cat > s.txt <<'S'
wait 5
type Y
type Y
type N
wait 150
shot splash.png
press SPACE
wait 200
shot logo.png
press SPACE
wait 300
mouse 160 104
wait 20
shot mainmenu.png
press SPACE
wait 200
shot oneplayer.png
press ESC
wait 200
mouse 160 114
wait 20
press SPACE
wait 200
shot twoplayer.png
press SPACE
wait 200
shot ship.png
mouse 30 214
wait 20
press SPACE
wait 200
press ESC
wait 200
mouse 160 164
wait 20
press SPACE
wait 200
shot editor.png
type q\r
wait 200
press ESC
wait 200
quit
S
set +e
# The X and GL client libraries keep some memory to the end; that is theirs, not a leak of ours.
LSAN_OPTIONS=detect_leaks=0 DRELLVANE_SHOT_REFERENCE=1 timeout 120 \
  "$DRELLVANE" --input s.txt --scale 2 > out.txt 2> err.txt
rc=$?
set -e
[ $rc -eq 0 ] || { echo "window run: exit code $rc"; cat out.txt err.txt; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." out.txt || { echo "no farewell in the window"; exit 1; }
mkdir headless
for f in $screens; do
  [ -s $f.png ] || { echo "no $f shot from the window"; cat err.txt; exit 1; }
  cmp $f.png $f.png.store.png || { echo "the window's $f screen differs from the frame store's"; exit 1; }
done
# The same script headless, from the same start (no settings yet).
rm -f config.dat ss3.cfg
(cd headless && cp -r "$DRELL_DATA"/. . && rm -f config.dat && "$DRELLVANE" --headless --input ../s.txt > out.txt 2> err.txt) ||
  { echo "headless run failed"; cat headless/err.txt; exit 1; }
# The first logo is only in its pause for 300 retraces, and a slow X server spends many of
# them on the fades; it is held to the frame store only.
for f in ${screens/logo /}; do
  cmp $f.png headless/$f.png || { echo "the $f screen differs between the window and headless"; exit 1; }
done
echo ok
