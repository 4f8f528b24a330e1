#!/usr/bin/env bash
# Every benchmark in one run, the window ones under a virtual X server: the figures of
# README's performance table come from one such run (build/default, DRELL_BENCH on).
set -euo pipefail
b=build/default/bench
x() { if command -v xvfb-run >/dev/null; then xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; else "$@"; fi; }
quiet() { grep -v -E '^\*\*\*|^Run on|^CPU Caches|^  L[123] |^Load Average|^Running |^[0-9-]+T[0-9:+]+$'; }
date -u
# Five repetitions each; the budget and ratio lines give their medians.
reps=(--benchmark_repetitions="${REPS:-5}" --benchmark_report_aggregates_only=true)
for n in mixer battle_sim frame_show; do echo "== $n"; "$b/bench_$n" "${reps[@]}" 2>&1 | quiet; done
echo "== full_frame (in a window)"; x "$b/bench_full_frame" "${reps[@]}" 2>&1 | quiet
echo "== key_latency (in a window)"; x "$b/bench_key_latency" "${PRESSES:-40}" 2>&1
echo "== timedemo"; (cd build/default/data && ../drellvane --headless --timedemo ../../../tests/fixtures/fleet.demo)
