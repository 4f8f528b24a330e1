#!/usr/bin/env bash
# Three stations; one of them is killed mid-battle (player 3, then, in a second game, player
# 1). The two left wait for it on the screen, then say it left the game at the same frame
# within three seconds of its last packet, play on, and end the battle with the same shared
# hash and trace; the screen shows "NAME left the game". The link time-out is long: none of
# this is its doing. In a third game a station is stopped for four seconds instead: given up
# all the same, it ends its battle with "LINK LOST" soon after it is continued.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
# Frames in a trace (its first field is the frame counter, which goes round at 360).
frames() { awk '$1 != f { f = $1; n++ } END { print n + 0 }' "$1"; }
screen() { python3 "$DRELL_SOURCE/tests/e2e/screen.py" "$@"; }

# one_game SOCKET VICTIM [stop]: a battle of three in which station VICTIM is killed (or
# stopped and continued).
one_game() {
    local socket=$1 victim=$2 how=${3:-kill} k gather=420 killed_at left_at f
    for k in 1 2 3; do
        {
            net_menu "$socket"
            [ "$k" = 1 ] && net_evil_ai
            net_engage
            echo "wait $gather"
            [ "$k" = 1 ] && echo "press SPACE"
            net_commence 16
            # Everybody flies about until long after the kill; a shot a quarter of a second.
            printf 'down UP\ndown CTRL\n'
            for i in $(seq 1 48); do printf 'wait 18\nshot s%02d.png\n' "$i"; done
            printf 'down RIGHT\nwait 200\nup RIGHT\nup CTRL\nup UP\n'
            # Then they leave, player 2 last, which ends the battle; the watchers see it end.
            [ "$k" = 2 ] && echo "wait 300"
            echo "press ESC"
            net_leave 2000
        } > "p$k.txt"
    done
    INSTANCES=()
    start_instance p1 p1.txt --ipx $LOOPBACK_IPX --link-timeout 30
    sleep 1
    start_instance p2 p2.txt --ipx $LOOPBACK_IPX --link-timeout 30
    start_instance p3 p3.txt --ipx $LOOPBACK_IPX --link-timeout 30
    # Until the battle has run for a few seconds on the victim's station.
    for i in $(seq 1 240); do
        [ -s "p$victim/t.trace" ] && [ "$(frames "p$victim/t.trace")" -gt 150 ] && break
        sleep 0.25
    done
    # Its player number: the number it kept (two joiners may take one offer, the other gives it up).
    local slot=1
    [ "$victim" = 1 ] || slot=$(grep -o 'Successful, You are player number [0-9]*' "p$victim/out.txt" | tail -1 | awk '{print $NF}')
    if [ "$how" = stop ]; then kill -STOP "$(cat "p$victim/pid")"; else kill -KILL "$(cat "p$victim/pid")"; fi
    killed_at=$(date +%s.%N)
    local others=() left=()
    for k in 1 2 3; do [ "$k" != "$victim" ] && others+=("$k"); done
    for i in $(seq 1 100); do
        left=()
        for k in "${others[@]}"; do
            f=$(sed -n "s/^drellvane: network: player $slot left the game at frame \([0-9]*\)$/\1/p" "p$k/err.txt")
            [ -n "$f" ] && left+=("$f")
        done
        [ "${#left[@]}" = 2 ] && break
        sleep 0.05
    done
    left_at=$(date +%s.%N)
    [ "${#left[@]}" = 2 ] || { show_instance "p${others[0]}"; show_instance "p${others[1]}"; echo "player $slot was never given up"; exit 1; }
    [ "${left[0]}" = "${left[1]}" ] || { echo "given up at frames ${left[0]} and ${left[1]}"; exit 1; }
    awk -v a="$killed_at" -v b="$left_at" 'BEGIN { exit !(b - a <= 3.0) }' ||
        { echo "player $slot given up $(awk -v a="$killed_at" -v b="$left_at" 'BEGIN { print b - a }') s after it was killed"; exit 1; }
    if [ "$how" = stop ]; then
        sleep 2
        kill -CONT "$(cat "p$victim/pid")"
        for i in $(seq 1 50); do
            grep -q "network battle: LINK LOST" "p$victim/err.txt" && break
            sleep 0.1
        done
        grep -q "network battle: LINK LOST" "p$victim/err.txt" || { show_instance "p$victim"; echo "the station given up plays on"; exit 1; }
    fi
    for k in "${others[@]}"; do wait_instance "p$k" 240 || true; done
    local a=p${others[0]} b=p${others[1]}
    for d in $a $b; do
        # It was waited for, with its name, before it was given up.
        grep -B50 "player $slot left the game" $d/err.txt | grep -q "battle wait: Waiting for Captain Quenmarl\.\.\. 2[89] s, Esc leaves" ||
            { show_instance $d; echo "$d: no waiting line before player $slot left"; exit 1; }
        grep -q "drellvane: network battle: You were" $d/err.txt || { show_instance $d; echo "$d: the battle did not end well"; exit 1; }
        ! grep -q "LINK LOST" $d/err.txt || { show_instance $d; echo "$d: LINK LOST"; exit 1; }
        [ "$(frames $d/t.trace)" -gt $((left[0] + 300)) ] || { echo "$d: the battle did not go on"; exit 1; }
    done
    [ "$(hashes $a)" = "$(hashes $b)" ] || { echo "the stations left computed other battles"; exit 1; }
    cmp -s <(shared_trace $a/t.trace) <(shared_trace $b/t.trace) || { echo "the traces differ"; exit 1; }
    # "NAME left the game" is on the screen of both, in white, just after.
    for d in $a $b; do
        local seen=0
        for s in $d/s*.png; do
            [ "$(screen text "$s" 60 26 260 40)" -gt 100 ] && seen=1
        done
        [ $seen = 1 ] || { echo "$d: no message on the screen"; exit 1; }
    done
    # The demo each recorded plays back to the same battle, the leaving included.
    for d in $a $b; do
        (cd $d && "$DRELLVANE" --headless --playdemo t.demo --trace replay.trace > /dev/null 2>&1) || true
        cmp -s <(shared_trace $d/t.trace) <(shared_trace $d/replay.trace) || { echo "$d: its demo plays another battle"; exit 1; }
    done
    stop_instances
    echo "player $slot (p$victim): given up at frame ${left[0]}, $(awk -v a="$killed_at" -v b="$left_at" 'BEGIN { print b - a }') s after it was killed"
}

one_game 44160 3
one_game 44162 1
one_game 44164 2 stop
echo ok
