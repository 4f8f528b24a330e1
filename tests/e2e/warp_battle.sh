#!/usr/bin/env bash
# --warp 1: no intro and no menus; the level 1 briefing with its loading line, the call to
# combat, then a battle flown by the script and lost on purpose (Esc abandons the level),
# after which the campaign is over and the program returns to the shell by itself. The
# battle is traced and recorded, and the recording played back gives the same trace.
set -euo pipefail
cat > s.txt <<'S'
type n
wait 50
shot briefing.png
wait 650
shot loading.png
press SPACE
wait 20
down RGHT
wait 4
up RGHT
down UP
down CTRL
wait 200
shot battle.png
up UP
up CTRL
press ESC
wait 20000
shot never.png
S
set +e
timeout 120 "$DRELLVANE" --headless --warp 1 --input s.txt --trace play.trace --record play.demo > out.txt 2> err.txt
rc=$?
set -e
cat out.txt
[ $rc -eq 0 ] || { echo "exit code $rc"; cat err.txt; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." out.txt || { echo "no farewell"; exit 1; }
# No intro: its pictures would have taken far more than the script's first 50 retraces.
for f in briefing loading battle; do [ -s $f.png ] || { echo "no $f shot"; exit 1; }; done
# The lost level ended the campaign long before the script would have.
[ ! -e never.png ] || { echo "the battle did not end when the ship was lost"; exit 1; }
[ -s play.trace ] || { echo "no trace"; exit 1; }
# Every trace line starts with the frame and the slot; the player's ship (slot 1) flew and
# is gone in the last frame written.
last=$(tail -1 play.trace | cut -d' ' -f1)
awk '$2 == 1 && $5 != 7000 { moved = 1 } END { exit !moved }' play.trace || { echo "the ship never moved"; exit 1; }
tail -n 20 play.trace > end.trace
awk -v f="$last" '$1 == f && $2 == 1 { there = 1 } END { exit there }' end.trace ||
  { echo "slot 1 still in the last frame"; exit 1; }
# The recording holds the battle: played back (no script needed, the first run's settings are
# saved) it gives the very same trace.
"$DRELLVANE" --headless --playdemo "$PWD/play.demo" --trace "$PWD/replay.trace" > /dev/null 2>&1
cmp play.trace replay.trace || { echo "the recorded battle plays back differently"; exit 1; }
echo ok
