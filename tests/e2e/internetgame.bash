# Battles of the internet mode (--net, --serve) across the namespaces' internet of
# internet.bash (sourced after lib.bash, link.bash, netgame.bash and internet.bash). (Only
# *.sh files are run as tests, so this one is never run by itself.)

# Skips the script when the program has no internet mode.
inet_need_net() {
    "$DRELLVANE" --help 2>&1 | grep -q -- '^ *--net ' ||
        { echo "SKIP: this build has no internet mode (no --net in --help)"; exit 0; }
}

# The network menu as net_menu reaches it, with the main menu's FASTEST clicked on the way:
# a battle frame every retrace, 60 a second in the battle's screen mode, the game's full rate.
inet_menu() { net_menu "$1" | sed '0,/^wait 150$/s//wait 150\nmouse 230 204\nclick\nwait 30/'; }
INET_FULL_RATE=60

# inet_battle_scripts N: input scripts p1.txt .. pN.txt as net_battle writes them (player 1
# picks the computer ships NET_AI, "good" unless set, gathers, flies NET_FLIGHTS seconds of
# flights and stays NET_P1_STAYS retraces; the others fly their share and leave one by one
# to watch), at speed FASTEST.
inet_battle_scripts() {
    local n=$1 k gather
    gather=$((300 + 40 * n))
    {
        inet_menu 1
        case ${NET_AI:-good} in
            evil) net_evil_ai ;;
            good) net_good_ai ;;
        esac
        net_engage
        echo "wait $gather"
        [ "$n" -lt 16 ] && echo "press SPACE"
        net_commence 16
        net_fly_and_fire 100 RIGHT
        [ -n "${NET_FLIGHTS:-}" ] && net_flights "$NET_FLIGHTS"
        echo "wait ${NET_P1_STAYS:-300}"
        echo "press ESC"
        net_leave 400
    } > p1.txt
    for k in $(seq 2 "$n"); do
        {
            inet_menu 1
            net_engage
            echo "wait $gather"
            net_commence 16
            if [ "$k" = "$n" ]; then
                echo "wait 30"
            else
                [ $((k % 2)) = 0 ] && net_fly_and_fire $((40 + 5 * k)) LEFT
                [ -n "${NET_FLIGHTS:-}" ] && net_flights $((NET_FLIGHTS * (k - 1) / n))
                echo "wait $((60 + 5 * k))"
            fi
            echo "press ESC"
            net_leave $((6000 + 70 * ${NET_FLIGHTS:-0}))
        } > "p$k.txt"
    done
}

# The input delays a station wrote (a line each time it took one).
inet_delays() { sed -n 's/^drellvane: network: input delay \([0-9]*\) frames$/\1/p' "$1/err.txt"; }

# The frames of player 1's battle over the time its trace was written, after net_battle_wait
# (BEGAN: when the trace began): "FRAMES RATE SECONDS".
inet_rate() {
    local frames ended
    frames=$(awk '$1 != last { n++; last = $1 } END { print n + 0 }' p1/t.trace)
    ended=$(stat -c %Y p1/t.trace).$(stat -c %y p1/t.trace | sed 's/.*\.\([0-9]*\).*/\1/')
    echo "$frames $(echo "$frames / ($ended - $1)" | bc -l | cut -c1-5) $(echo "$ended - $1" | bc -l | cut -d. -f1)"
}

# inet_battle_checked N MIN_D MAX_D: after net_battle_wait N, the battle is one every station
# computed alike (net_battle_check), of at least INET_FRAMES frames (3000), at the game's full
# rate (at least 95 % of it over the whole battle), never "LINK LOST", and every station wrote
# the input delay it took, within MIN_D..MAX_D. BEGAN: when player 1's trace began.
inet_battle_checked() {
    local n=$1 lo=$2 hi=$3 k d frames rate seconds
    net_battle_check "$n" || return 1
    ! grep -l "LINK LOST" p*/out.txt p*/err.txt || { echo "LINK LOST"; return 1; }
    read -r frames rate seconds <<< "$(inet_rate "$BEGAN")"
    echo "$n stations: $frames frames at $rate a second in $seconds s; input delays: $(for k in $(seq 1 "$n"); do echo "p$k $(inet_delays "p$k" | paste -sd,)"; done | paste -sd' ')"
    for k in $(seq 1 "$n"); do
        d=$(inet_delays "p$k")
        [ -n "$d" ] || { show_instance "p$k"; echo "p$k wrote no input delay"; return 1; }
        for d in $d; do
            [ "$d" -ge "$lo" ] && [ "$d" -le "$hi" ] || { echo "p$k took input delay $d, not $lo..$hi frames"; return 1; }
        done
    done
    [ "$frames" -ge "${INET_FRAMES:-3000}" ] || { echo "the battle was too short"; return 1; }
    awk -v r="$rate" -v f="$INET_FULL_RATE" 'BEGIN { exit !(r >= 0.95 * f) }' ||
        { echo "the battle ran at $rate frames a second, not the full $INET_FULL_RATE"; return 1; }
}

# inet_hub_game N RTT JITTER LOSS: N stations, player 1 hosting (--net host) on a public
# address with a line of its own that adds nothing, every other player behind a home router
# (no port mapped: the joiners only call out) whose line has RTT, JITTER and LOSS, so that
# every player is that far from the hub. A battle of about NET_FLIGHTS seconds of flights
# (80 unless set) with the good computer ships; checked by inet_battle_checked with the delays
# MIN_D..MAX_D given as INET_D ("lo hi"). INET_HOST_OPTIONS: more options for player 1's
# station (for instance a fixed --net-delay), INET_JOIN_OPTIONS for every other one.
inet_hub_game() {
    local n=$1 rtt=$2 jitter=$3 loss=$4 k port=34471
    inet_need_net
    inet_world
    inet_player 1 public 0 0 0
    for k in $(seq 2 "$n"); do inet_player "$k" router "$rtt" "$jitter" "$loss"; done
    inet_wait_carrier
    NET_FLIGHTS=${NET_FLIGHTS:-80} inet_battle_scripts "$n"
    INSTANCE_NS=${INET_NS[1]} start_instance p1 p1.txt --net "host:$port" --no-port-mapping ${INET_HOST_OPTIONS:-}
    sleep 1
    for k in $(seq 2 "$n"); do
        # shellcheck disable=SC2086
        INSTANCE_NS=${INET_NS[$k]} start_instance "p$k" "p$k.txt" --net "join:${INET_PUBLIC[1]}:$port" ${INET_JOIN_OPTIONS:-}
        sleep 0.2
    done
    until [ -s p1/t.trace ] || [ -e p1/rc ] || ! kill -0 "$(cat p1/pid)" 2> /dev/null; do sleep 0.1; done
    BEGAN=$(date +%s.%N)
    NET_WAIT=$((${NET_FLIGHTS:-80} + 240)) net_battle_wait "$n" || { for k in $(seq 1 "$n"); do show_instance "p$k"; done; return 1; }
    # shellcheck disable=SC2086
    inet_battle_checked "$n" ${INET_D:-6 20} || return 1
    local dropped=0
    for k in $(seq 2 "$n"); do dropped=$((dropped + $(inet_dropped "${INET_ROUTER[$k]}"))); done
    echo "datagrams dropped by the lines: $dropped"
    [ "$loss" = 0 ] || [ "$dropped" -gt 0 ] || { echo "nothing was dropped"; return 1; }
}
