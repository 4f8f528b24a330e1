# Pieces that the linked-game end-to-end scripts share (sourced after lib.bash): headless
# instances in real time, each with its own data folder and scripted input, and the checks
# of games linked over a serial line or a network.

# Mouse clicks on the menus, as input script lines.
click_at() { printf 'mouse %s %s\nclick\nwait %s\n' "$1" "$2" "${3:-30}"; }
serial_row() { click_at 160 124 60; }
modem_row() { click_at 160 134 60; }
com1_button() { click_at 120 164 20; }
engage_button() { click_at 160 224 "${1:-30}"; }
# The two-player menu's CHANGE NAME with a name typed and Enter.
change_name() {
    click_at 110 124 40
    echo "type $1"
    echo "press RETURN"
    echo "wait 80"
}
# CHANGE SHIP: the next class, SELECT.
next_ship() {
    click_at 110 114 80
    click_at 290 214 40
    click_at 40 214 80
}
# Text typed in a battle: one key a few retraces apart, as a battle frame takes only one
# typed key.
battle_type() {
    local text=$1 i
    for ((i = 0; i < ${#text}; i++)); do
        echo "type ${text:i:1}"
        echo "wait 6"
    done
}

# Every linked-game instance runs headless in real time in a folder of its own, NAME/, holding
# the game's data files and, once it runs, its pid (pid), output (out.txt, err.txt), trace
# (t.trace) and recording (t.demo). Whatever is still running when the test ends, however it
# ends, is stopped.
INSTANCES=()
stop_instances() {
    local d
    for d in "${INSTANCES[@]}"; do kill "$(cat "$d/pid")" 2> /dev/null || true; done
    for d in "${INSTANCES[@]}"; do wait "$(cat "$d/pid")" 2> /dev/null || true; done
    INSTANCES=()
}
trap stop_instances EXIT

# start_instance NAME SCRIPT [options...]: starts one instance in the background in a fresh
# folder NAME/ with input script SCRIPT. INSTANCE_NS names a network namespace to run it in.
# The pid is the game's own, so that a test can kill the game itself.
start_instance() {
    local dir=$1 script=$2
    shift 2
    [[ $script = /* ]] || script=$PWD/$script
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -r "$DRELL_DATA"/. "$dir"/
    (cd "$dir" && exec ${INSTANCE_NS:+ip netns exec "$INSTANCE_NS"} "$DRELLVANE" --headless --realtime \
        --input "$script" --trace "$PWD/t.trace" --record "$PWD/t.demo" "$@" > out.txt 2> err.txt) &
    echo $! > "$dir/pid"
    INSTANCES+=("$dir")
}

# Waits for an instance to end, at most $2 seconds (then stops it); its exit code in $1/rc.
wait_instance() {
    local dir=$1 limit=$2 pid d left=()
    pid=$(cat "$dir/pid")
    for ((t = 0; t < limit * 10; t++)); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
        kill "$pid"
        echo "$dir did not end within $limit s"
        return 1
    fi
    wait "$pid"
    echo $? > "$dir/rc"
    # Ended and waited for: its pid may be another process's by the time the test ends.
    for d in "${INSTANCES[@]}"; do [ "$d" = "$dir" ] || left+=("$d"); done
    INSTANCES=("${left[@]}")
}

# Waits for every instance still running, all within $1 seconds; fails when one did not end
# in time or ended with an exit code other than 0.
wait_instances() {
    local d rc=0 end=$((SECONDS + $1)) all=("${INSTANCES[@]}")
    for d in "${all[@]}"; do
        wait_instance "$d" $((end > SECONDS ? end - SECONDS : 1)) || rc=1
        [ "$(cat "$d/rc" 2> /dev/null)" = 0 ] || rc=1
    done
    return $rc
}

# The last lines an instance wrote, for a failing test.
show_instance() {
    echo "== $1: out"; tail -n 30 "$1/out.txt"; echo "== $1: err"; tail -n 20 "$1/err.txt"
}

# A TCP port on loopback that nobody holds now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Each instance named ended of itself with exit code 0 and the farewell, its link never lost.
ended_well() {
    local d
    for d in "$@"; do
        [ "$(cat $d/rc)" = 0 ] || { echo "$d ended with $(cat $d/rc)"; return 1; }
        grep -q "THANKYOU FOR PLAYING DRELLVANE...\$" $d/out.txt || { echo "$d: no farewell"; return 1; }
        if grep -q "link lost" $d/err.txt; then echo "$d lost the link"; return 1; fi
    done
}
# Both machines played the same battles, frame for frame.
same_battles() {
    [ -s $1/t.trace ] || { echo "no battle was played"; return 1; }
    cmp -s <(shared_trace $1/t.trace) <(shared_trace $2/t.trace) ||
        { echo "the traces differ: $(diff <(shared_trace $1/t.trace) <(shared_trace $2/t.trace) | head -4)"; return 1; }
}

screen() { python3 "$DRELL_SOURCE/tests/e2e/screen.py" "$@"; }
