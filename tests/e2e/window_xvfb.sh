#!/usr/bin/env bash
# The window under a virtual X server: start-up to shutdown with the same lines as headless,
# and shots of the graphics screen and of the text screen, read back from the window, that
# match the frame store's own picture at the same moment.
set -euo pipefail
source "$DRELL_SOURCE/tests/e2e/lib.bash"
start_xvfb 1280x1024
cat > s.txt <<'S'
type n
wait 10
press ESC
wait 60
shot graphics.png
press ESC
wait 30
press ESC
wait 30
quit
S
set +e
# The X and GL client libraries keep some memory to the end; that is theirs, not a leak of ours.
LSAN_OPTIONS=detect_leaks=0 DRELLVANE_SHOT_REFERENCE=1 timeout 120 \
  "$DRELLVANE" --input s.txt --scale 2 --screenshot text.png > out.txt 2> err.txt
rc=$?
set -e
cat out.txt
[ $rc -eq 0 ] || { echo "exit code $rc"; cat err.txt; exit 1; }
grep -qx "LOADING..." out.txt || { echo "no start-up lines"; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." out.txt || { echo "no farewell"; exit 1; }
for f in graphics text; do
  [ -s $f.png ] || { echo "no $f shot"; cat err.txt; exit 1; }
  cmp $f.png $f.png.store.png || { echo "the window's $f screen differs from the frame store's"; exit 1; }
done
case "$(od -An -tu1 -j16 -N8 graphics.png | tr -s " ")" in " 0 0 1 64 0 0 0 240"|" 0 0 1 64 0 0 0 200") ;; *) echo "graphics shot is not 320 wide"; exit 1 ;; esac
[ "$(od -An -tu1 -j16 -N8 text.png | tr -s ' ')" = " 0 0 2 128 0 0 1 144" ] || { echo "text shot is not 640 x 400"; exit 1; }
# A picture with something on it compresses to less than a black one would not: check it has colour.
[ "$(stat -c %s graphics.png)" -gt 1000 ] || { echo "graphics shot too small"; exit 1; }
echo ok
