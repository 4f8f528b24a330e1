# Pieces that the linked-game end-to-end scripts share (sourced after lib.bash): two
# headless instances in real time, each with its own data folder and scripted input.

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

# A fresh data folder for one instance: NAME/ with the game's data files.
instance_folder() {
    rm -rf "$1"
    mkdir -p "$1"
    cp -r "$DRELL_DATA"/. "$1"/
}

# Starts one instance in the background in folder $1 with script $2 and further options;
# its pid lands in $1/pid, its output in $1/out.txt and $1/err.txt.
start_instance() {
    local dir=$1 script=$2
    shift 2
    (cd "$dir" && exec "$DRELLVANE" --headless --realtime --input "$script" --trace "$PWD/t.trace" \
        --record "$PWD/t.demo" "$@" > out.txt 2> err.txt) &
    echo $! > "$dir/pid"
}

# Waits for an instance to end, at most $2 seconds; its exit code in $1/rc.
wait_instance() {
    local dir=$1 limit=$2 pid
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
}

# A TCP port on loopback that nobody holds now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The trace without the fields that each machine holds from its own point of view: the
# controller (column 4: who flies the slot, seen from this machine).
shared_trace() { awk '{ $4 = ""; print }' "$1"; }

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
