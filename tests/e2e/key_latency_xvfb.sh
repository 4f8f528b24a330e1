#!/usr/bin/env bash
# Key to screen in the window: the latency benchmark's presses (fire, at random moments) are
# shown within one game frame and a retrace at every game speed; and nine in ten within one
# game frame and 5 ms (the X server and the drawing), because a frame is shown as soon as it
# is flipped rather than at the retrace after (which made that a game frame and a retrace).
set -euo pipefail
bench="$DRELL_BUILD/bench/bench_key_latency"
if [ ! -x "$bench" ]; then echo "SKIP: the benchmarks are not built"; exit 0; fi
source "$DRELL_SOURCE/tests/e2e/lib.bash"
start_xvfb 1280x1024
set +e
timeout 300 "$bench" 20 > out.txt 2> err.txt
rc=$?
set -e
cat out.txt
[ $rc -eq 0 ] || { echo "exit code $rc"; cat err.txt; exit 1; }
for speed in FASTEST:1 AVERAGE:2 SLOW:3; do
  name=${speed%:*}
  retraces=${speed#*:}
  line=$(grep "^$name *shown after the flip:" out.txt) || { echo "no figures for $name"; exit 1; }
  read -r p90 worst <<<"$(echo "$line" | awk '{print $7, $8}')"
  awk -v p="$p90" -v w="$worst" -v r="$retraces" -v n="$name" 'BEGIN {
    frame = r * 1000 / 60; goal = frame + 1000 / 60
    if (w > goal) { printf "%s: worst %.1f ms over the goal of %.1f ms\n", n, w, goal; exit 1 }
    if (p > frame + 5) { printf "%s: 90th percentile %.1f ms over a game frame and 5 ms (%.1f)\n", n, p, frame + 5; exit 1 }
  }'
done
echo ok
