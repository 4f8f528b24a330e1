#!/usr/bin/env bash
# The re-simulation check (DRELLVANE_RESIMULATION_CHECK): over the committed fleet battle
# (twenty thousand frames of a 16-ship fight) every frame simulated again from its start comes
# out the same, and the battle's hash is the recorded one; a battle that depends on something
# the state walk does not hold (DRELLVANE_UNSAVED_STATE: a listener that changes the battle
# by a count of its own) is stopped at the first frame that differs, named with its field,
# and the run fails.
set -euo pipefail
demo="$DRELL_SOURCE/tests/fixtures/fleet.demo"
want=$(cat "$DRELL_SOURCE/tests/fixtures/fleet.hash")

set +e
DRELLVANE_RESIMULATION_CHECK=1 timeout 120 "$DRELLVANE" --timedemo "$demo" > out.txt 2> err.txt
rc=$?
set -e
cat out.txt err.txt
[ $rc -eq 0 ] || { echo "checked run: exit code $rc"; exit 1; }
grep -qx "hash: $want" out.txt || { echo "checked run: hash is not the recorded $want"; exit 1; }
grep -qx "drellvane: re-simulation check: 20000 frames simulated again, no difference" err.txt ||
  { echo "checked run: no word of 20000 frames checked"; exit 1; }

# A live battle from the keyboard (the one-player campaign's first level, turned, fired and
# abandoned with Esc): checked frame by frame, and played the same as without the check.
cat > s.txt <<'S'
type n
wait 700
press SPACE
wait 20
down RGHT
wait 4
up RGHT
down UP
down CTRL
wait 100
type r
wait 100
type t
wait 10
up UP
up CTRL
press ESC
wait 20000
S
for run in plain checked; do
  set +e
  if [ $run = checked ]; then
    DRELLVANE_RESIMULATION_CHECK=1 timeout 120 "$DRELLVANE" --headless --warp 1 --input s.txt --trace $run.trace > out.txt 2> err.txt
  else
    timeout 120 "$DRELLVANE" --headless --warp 1 --input s.txt --trace $run.trace > out.txt 2> err.txt
  fi
  rc=$?
  set -e
  [ $rc -eq 0 ] || { echo "warp battle ($run): exit code $rc"; cat err.txt; exit 1; }
done
cat err.txt
[ -s plain.trace ] || { echo "the warp battle was not fought"; exit 1; }
cmp -s plain.trace checked.trace || { echo "the check changed the battle's trace"; exit 1; }
grep -Eq '^drellvane: re-simulation check: [1-9][0-9]+ frames simulated again, no difference$' err.txt ||
  { echo "warp battle: no word of the frames checked"; exit 1; }

# Without the check the fault goes unnoticed (another hash, a clean exit) ...
set +e
DRELLVANE_UNSAVED_STATE=1 timeout 120 "$DRELLVANE" --timedemo "$demo" > out.txt 2> err.txt
rc=$?
set -e
[ $rc -eq 0 ] || { echo "faulty run: exit code $rc"; cat err.txt; exit 1; }
grep -q "^hash: " out.txt && ! grep -qx "hash: $want" out.txt || { echo "the fault changed nothing"; cat out.txt; exit 1; }
# ... and with it the battle stops at once, naming frame and field.
set +e
DRELLVANE_UNSAVED_STATE=1 DRELLVANE_RESIMULATION_CHECK=1 timeout 120 "$DRELLVANE" --timedemo "$demo" > out.txt 2> err.txt
rc=$?
set -e
cat err.txt
[ $rc -eq 1 ] || { echo "faulty checked run: exit code $rc, not 1"; exit 1; }
grep -Eq '^drellvane: re-simulation check: frame [0-9]+ came out different when simulated again: Object\[[0-9]+\]\.Energy was [0-9]+, then [0-9]+$' err.txt ||
  { echo "faulty checked run: no message naming the frame and the field"; exit 1; }
! grep -q "no difference" err.txt || { echo "faulty checked run: said no difference"; exit 1; }
echo ok
