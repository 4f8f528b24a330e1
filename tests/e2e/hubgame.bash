# Pieces the internet-mode end-to-end scripts share (sourced after lib.bash, link.bash and
# netgame.bash): stations on this machine's loopback that host or join a hub with --net, or
# join a headless hub of --serve. (Only *.sh files are run as tests.)

# hub_serve NAME PORT [options...]: a headless hub in folder NAME/ (pid, out.txt, err.txt).
hub_serve() {
    local dir=$1 port=$2
    shift 2
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -r "$DRELL_DATA"/. "$dir"/
    (cd "$dir" && exec "$DRELLVANE" --serve "$port" "$@" > out.txt 2> err.txt) &
    echo $! > "$dir/pid"
    INSTANCES+=("$dir")
    # Until it listens.
    for _ in $(seq 1 50); do
        grep -q "listening" "$dir/err.txt" 2> /dev/null && return 0
        kill -0 "$(cat "$dir/pid")" 2> /dev/null || break
        sleep 0.1
    done
    echo "the hub did not start"
    cat "$dir/err.txt"
    return 1
}

# hub_battle N NET1 NETK [player-1 options...]: N stations, as net_battle has them (player 1
# picks EVIL AI and gathers, every other player flies and fires, player N leaves with Esc at
# once, the rest later, player 1 last), player 1 with --net NET1, the others with --net NETK.
# HUB_STAY_K: the retraces a joiner stays in the battle before its Esc (60 + 5k). HUB_FLIGHTS:
# player 1 and the even joiners then fly turns for about that many seconds (keys that change
# often: what a predicting station cannot foresee).
hub_battle() {
    local n=$1 net1=$2 netk=$3 k gather
    shift 3
    gather=$((300 + 40 * n))
    {
        net_menu 1
        net_evil_ai
        net_engage
        echo "wait $gather"
        [ "$n" -lt 16 ] && echo "press SPACE"
        net_commence 16
        net_fly_and_fire 100 RIGHT
        [ -n "${HUB_FLIGHTS:-}" ] && net_flights "$HUB_FLIGHTS"
        echo "wait ${NET_P1_STAYS:-300}"
        echo "press ESC"
        net_leave 400
    } > p1.txt
    for k in $(seq 2 "$n"); do
        {
            net_menu 1
            net_engage
            echo "wait $gather"
            net_commence 16
            if [ "$k" = "$n" ]; then
                echo "wait 30"
            else
                [ $((k % 2)) = 0 ] && net_fly_and_fire $((40 + 5 * k)) LEFT
                [ $((k % 2)) = 0 ] && [ -n "${HUB_FLIGHTS:-}" ] && net_flights $((HUB_FLIGHTS * (k - 1) / n))
                echo "wait ${HUB_STAY_K:-$((60 + 5 * k))}"
            fi
            echo "press ESC"
            net_leave 6000
        } > "p$k.txt"
    done
    start_instance p1 p1.txt --net "$net1" "$@"
    sleep 1
    for k in $(seq 2 "$n"); do
        start_instance "p$k" "p$k.txt" --net "$netk" "$@"
        sleep 0.3
    done
}

# hub_battle_done N: after hub_battle N, the battle waited for (net_battle_wait) and checked
# (net_battle_check, with the screen of a headless hub in hub/ where one ran), and player 1
# ended well; the script ends with a failure otherwise.
hub_battle_done() {
    local n=$1 rc=0
    net_battle_wait "$n" || rc=1
    net_battle_check "$n" || { [ -d hub ] && show_instance hub; exit 1; }
    [ $rc = 0 ] || { show_instance p1; echo "p1 did not end well"; exit 1; }
}

# The input delay each station wrote (one line per change).
hub_delays() { sed -n 's/^drellvane: network: input delay \([0-9]*\) frames$/\1/p' "$1/err.txt"; }
# The local delay a predicting station wrote: after how many frames it shows its own input.
hub_own_delays() { sed -n "s/^drellvane: network: own input shown after \([0-9]*\) frames, the others' predicted$/\1/p" "$1/err.txt"; }
# Prediction: the frames each station's battles simulated again, and their key-to-own-ship
# latency (median frames).
hub_resimulated() { sed -n 's/^drellvane: network: prediction: \([0-9]*\) frames simulated again.*/\1/p' "$1/err.txt"; }
hub_key_latency() { sed -n 's/^drellvane: network: key to own ship: [0-9]* turns, median \([0-9]*\) frames.*/\1/p' "$1/err.txt"; }
# The frame rate of each station's battles.
hub_rates() { sed -n 's/^drellvane: network: [0-9]* frames played in .* s, \([0-9.]*\) frames a second$/\1/p' "$1/err.txt"; }
