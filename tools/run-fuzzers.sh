#!/usr/bin/env bash
# Builds every fuzz target (the fuzz preset, Clang) and runs each for a few seconds from its
# seed corpus in fuzz/corpus/<name>/: a target that no longer builds, or that crashes, leaks,
# hangs on an input or runs out of memory, fails the run. The inputs a failing target found
# are kept in build/fuzz/findings/<name>/; what a run learns otherwise is thrown away, so the
# committed seeds stay as they are. FUZZ_SECONDS is each target's time (5), JOBS the build's
# and the runs' parallel jobs.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
# The network targets open real sockets on loopback: where a private network namespace can be
# had (as root), they run in one, away from every other program's datagrams.
if [ -z "${DRELL_FUZZ_NETNS:-}" ] && command -v ip > /dev/null && unshare -n true 2> /dev/null; then
    DRELL_FUZZ_NETNS=1 exec unshare -n bash -c 'ip link set lo up && exec bash "$0"' "$self"
fi
each=${FUZZ_SECONDS:-5}
jobs=${JOBS:-$(nproc)}
top=$PWD

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$jobs" > build/fuzz-build.log 2>&1 ||
    { tail -n 40 build/fuzz-build.log; echo "fuzz: the targets do not build"; exit 1; }

findings=$top/build/fuzz/findings
rm -rf "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One target: its seeds are read first, then it fuzzes until its time is up. New corpus
# entries land in a scratch folder; crash, leak, timeout and out-of-memory inputs in its
# findings folder. libFuzzer's exit code is the verdict.
fuzz_one() {
    local name=$1
    mkdir -p "$scratch/$name" "$findings/$name"
    "$top/build/fuzz/fuzz/fuzz_$name" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/$name/" \
        "$scratch/$name" "$top/fuzz/corpus/$name" > "$findings/$name.log" 2>&1
}

targets=()
for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    [ -d "fuzz/corpus/$name" ] || { echo "fuzz: $name has no seed corpus in fuzz/corpus/$name"; exit 1; }
    targets+=("$name")
done

declare -A pid_of
failed=()
for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    fuzz_one "$name" &
    pid_of[$name]=$!
done
for name in "${targets[@]}"; do
    wait "${pid_of[$name]}" || failed+=("$name")
done

for name in "${failed[@]}"; do
    echo "== fuzz_$name failed; its inputs are in $findings/$name/"
    tail -n 30 "$findings/$name.log"
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}"; exit 1; }
runs=$(cat "$findings"/*.log | awk '/stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }')
echo "fuzz: ${#targets[@]} targets, $each s each from their seeds, $runs inputs run, none failed"
