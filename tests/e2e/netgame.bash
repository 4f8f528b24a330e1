# Pieces the network end-to-end scripts share: stations started headless in real time on the
# loopback segment, each in a folder of its own, and their input scripts built from parts.
# (Only *.sh files are run as tests, so this one is never run by itself.)

STATIONS=()

# Every station still running is stopped when the test ends, however it ends.
stop_stations() {
    local p
    for p in "${STATIONS[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${STATIONS[@]}"; do wait "$p" 2>/dev/null; done
}
trap stop_stations EXIT

# Start-up without sound, the intro cut short, then the network menu on socket $1.
net_menu() {
    cat <<S
wait 5
type n
wait 100
press SPACE
wait 100
press SPACE
wait 150
mouse 160 144
click
wait 60
mouse 110 154
click
wait 30
type $1\r
wait 60
S
}

net_engage() { printf 'mouse 160 204\nclick\n'; }
net_evil_ai() { printf 'mouse 230 174\nclick\nwait 10\n'; }

# Any key at the loading screen, a few times over (keys pressed while it still loads are
# thrown away; a Space in battle does nothing).
net_commence() {
    local i
    for i in $(seq 1 "${1:-12}"); do printf 'press SPACE\nwait 30\n'; done
}

# Leaves the network menu and the main menu once the battle's announcement is over.
net_leave() { printf 'wait %s\npress ESC\nwait 90\npress ESC\nwait 90\npress ESC\nwait 60\n' "${1:-400}"; }

# station NAME SCRIPT [options...]: runs one headless station in folder NAME.
station() {
    local name=$1 script=$2
    shift 2
    mkdir -p "$name"
    cp -r "$DRELL_DATA"/. "$name"/
    (cd "$name" && exec timeout 240 "$DRELLVANE" --headless --realtime --ipx lan:127.0.0.1 \
        --input "$WORK/$script" --trace "$WORK/$name.trace" "$@" > "$WORK/$name.out" 2> "$WORK/$name.err") &
    STATIONS+=($!)
}

# Waits for every station to end (each has its own time limit).
wait_stations() {
    local p rc=0
    for p in "${STATIONS[@]}"; do wait "$p" || rc=1; done
    STATIONS=()
    return $rc
}

# The shared hash each station printed at the end of its battles, one line per battle.
hashes() { grep -o 'shared hash [0-9a-f]*' "$1.err" | awk '{print $3}'; }
announcements() { sed -n 's/^drellvane: network battle: //p' "$1.err"; }
# A trace without what each station holds for itself: field 4, the object's pilot kind
# relative to the station's own player.
shared_trace() { cut -d' ' -f1-3,5- "$1.trace"; }

show_station() {
    echo "== $1: out"; tail -n 30 "$1.out"; echo "== $1: err"; tail -n 20 "$1.err"
}
