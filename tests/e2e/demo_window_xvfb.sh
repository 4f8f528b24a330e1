#!/usr/bin/env bash
# The window under a virtual X server plays the committed melee exactly as a headless run
# does: a shot of the window at a fixed retrace is, byte for byte, the headless frame at the
# same retrace. The window keeps real time, so on a loaded machine it may have lost a few
# retraces by then; the shot must then still be one of the headless frames just before.
set -euo pipefail
source "$DRELL_SOURCE/tests/e2e/lib.bash"
start_xvfb 1280x1024
demo="$DRELL_SOURCE/tests/fixtures/melee.demo"
at=300
slack=20
printf 'type n\nwait %d\nshot window.png\nwait 5\nquit\n' $at > window.txt
{
  echo "type n"
  echo "wait $((at - slack))"
  for i in $(seq $((at - slack)) $at); do echo "shot headless$i.png"; echo "wait 1"; done
} > headless.txt
set +e
# The X and GL client libraries keep some memory to the end; that is theirs, not a leak of ours.
LSAN_OPTIONS=detect_leaks=0 DRELLVANE_SHOT_REFERENCE=1 timeout 120 \
  "$DRELLVANE" --input window.txt --scale 1 --playdemo "$demo" > out.txt 2> err.txt
rc=$?
set -e
[ $rc -eq 0 ] || { echo "window run: exit code $rc"; cat out.txt err.txt; exit 1; }
[ -s window.png ] || { echo "no window shot"; cat err.txt; exit 1; }
cmp window.png window.png.store.png || { echo "the window shows something else than the frame store"; exit 1; }
# A battle frame, not a black or text screen.
[ "$(od -An -tu1 -j16 -N8 window.png | tr -s ' ')" = " 0 0 1 64 0 0 0 240" ] || { echo "window shot is not 320 x 240"; exit 1; }
rm -f config.dat
"$DRELLVANE" --headless --input headless.txt --playdemo "$demo" > /dev/null 2> err.txt ||
  { echo "headless run failed"; cat err.txt; exit 1; }
[ -s headless$at.png ] || { echo "no headless shot"; exit 1; }
if cmp -s window.png headless$at.png; then echo "ok: the window's retrace $at is the headless one"; exit 0; fi
for i in $(seq $((at - 1)) -1 $((at - slack))); do
  if cmp -s window.png headless$i.png; then
    echo "ok: the window's shot is the headless frame of retrace $i (it fell $((at - i)) behind real time)"
    exit 0
  fi
done
echo "the window's frame at retrace $at is none of the headless frames $((at - slack))..$at"
exit 1
