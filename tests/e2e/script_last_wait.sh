#!/usr/bin/env bash
# A script's closing wait is played out: "press SPACE, wait 600" lets the battle run its 600
# retraces (about 300 battle frames) before the end of the script closes the window.
set -euo pipefail
printf 'type n\nwait 700\npress SPACE\nwait 600\n' > s.txt
timeout 120 "$DRELLVANE" --headless --warp 1 --input s.txt --trace play.trace > out.txt 2> err.txt ||
  { echo "exit code $?"; cat err.txt; exit 1; }
frames=$(awk '$2 == 1' play.trace | wc -l)
[ "$frames" -ge 250 ] || { echo "the closing wait was cut short: $frames battle frames"; exit 1; }
[ "$frames" -le 320 ] || { echo "the run outlasted its script: $frames battle frames"; exit 1; }
echo ok
