#!/usr/bin/env bash
# The window closed while player 2's key screen waits for its second key: the settings are
# saved with player 2's old keys, not with the half-made new ones.
set -euo pipefail
source "$DRELL_SOURCE/tests/e2e/lib.bash"
{
  first_run_to_menu
  echo "mouse 160 114"   # two players on one keyboard
  echo "click"
  echo "wait 60"
  echo "mouse 110 154"   # player 2: SET KEYS
  echo "click"
  echo "wait 30"
  echo "press SPACE"     # anticlockwise; the screen now waits for clockwise
  echo "wait 30"
  echo "quit"
} > s.txt
timeout 60 "$DRELLVANE" --headless --input s.txt > out.txt 2> err.txt || { echo "exit code $?"; cat err.txt; exit 1; }
grep -q THANKYOU out.txt || { echo "no normal end"; cat out.txt; exit 1; }
want=$(sed -n '14,19p' config2.dat | tr -d '\r' | tr '\n' ' ')
got=$(sed -n '14,19p' config.dat | tr -d '\r' | tr '\n' ' ')
[ "$got" = "$want" ] || { echo "player 2's keys saved as '$got', not the old '$want'"; exit 1; }
echo ok
