# Pieces the network end-to-end scripts share (sourced after lib.bash and link.bash):
# stations are instances on the loopback segment, and their input scripts are built from
# parts. (Only *.sh files are run as tests, so this one is never run by itself.)

NET_NS=()
NET_IPX=()
# The interface of a station on this machine's loopback segment.
LOOPBACK_IPX=lan:127.0.0.1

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
net_good_ai() { printf 'mouse 160 174\nclick\nwait 10\n'; }

# Any key at the loading screen, a few times over (keys pressed while it still loads are
# thrown away; a Space in battle does nothing).
net_commence() {
    local i
    for i in $(seq 1 "${1:-12}"); do printf 'press SPACE\nwait 30\n'; done
}

# Leaves the network menu and the main menu once the battle's announcement is over.
net_leave() { printf 'wait %s\npress ESC\nwait 90\npress ESC\nwait 90\npress ESC\nwait 60\n' "${1:-400}"; }

# The shared hash each station printed at the end of its battles, one line per battle.
hashes() { grep -o 'shared hash [0-9a-f]*' "$1/err.txt" | awk '{print $3}'; }
announcements() { sed -n 's/^drellvane: network battle: //p' "$1/err.txt"; }

# A flight of a few seconds: ahead, firing, with a turn.
net_fly_and_fire() {
    printf 'down UP\ndown CTRL\nwait %s\ndown %s\nwait 40\nup %s\nwait 120\nup CTRL\nup UP\n' \
        "${1:-120}" "${2:-RIGHT}" "${2:-RIGHT}"
}

# Flights one after another for about $1 seconds, turning left and right by turns.
net_flights() {
    local left=$(($1 * 70)) k=0
    while [ "$left" -gt 0 ]; do
        if [ $((k % 2)) = 0 ]; then net_fly_and_fire 100 RIGHT; else net_fly_and_fire 60 LEFT; fi
        echo "wait 20"
        left=$((left - (k % 2 == 0 ? 280 : 240)))
        k=$((k + 1))
    done
}

# net_battle N SOCKET [player-1 options...]: N stations on one machine. Player 1 picks
# "EVIL AI" and gathers; the others join (N < 16: player 1 closes the roster with Space; 16:
# the sixteenth joiner closes it). Every other player flies and fires, player N leaves with
# Esc at once, the rest later, player 1 last, which ends the battle for everyone; the ones
# that left watch it to its end. NET_P1_STAYS: the retraces player 1 stays on after its
# flight (300). NET_AI: the computer ships player 1 picks, "evil" (the default), "good" or
# "none". NET_FLIGHTS: a long battle of about that many seconds of flights: player 1 flies
# them all before its stay, player k (2..N-1) the share (k - 1) / N of them before it leaves,
# so that the ring thins out over the battle and more and more stations watch.
# Leaves station folders p1..pN and checks nothing.
# Every station's keys after the join start once player 1 has had time to gather them all
# (the joiners run the same menus a second later).
net_battle() {
    local n=$1 socket=$2 k gather
    shift 2
    gather=$((300 + 40 * n))
    {
        net_menu "$socket"
        case ${NET_AI:-evil} in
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
            net_menu "$socket"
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
            # Watching to the end however long the battle takes: net_battle_wait stops it.
            net_leave $((6000 + 70 * ${NET_FLIGHTS:-0}))
        } > "p$k.txt"
    done
    # Station k runs in namespace NET_NS[k] on interface NET_IPX[k] where these are set.
    INSTANCE_NS=${NET_NS[1]:-} start_instance p1 p1.txt --ipx "${NET_IPX[1]:-$LOOPBACK_IPX}" "$@"
    sleep 1
    for k in $(seq 2 "$n"); do
        INSTANCE_NS=${NET_NS[$k]:-} start_instance "p$k" "p$k.txt" --ipx "${NET_IPX[$k]:-$LOOPBACK_IPX}"
    done
}

# Waits for player 1's station to end (at most NET_WAIT seconds, four minutes unless set),
# then for every other one to have ended its battle (at most a minute more), and stops them
# at their network menu.
net_battle_wait() {
    local n=$1 k i rc=0
    wait_instance p1 "${NET_WAIT:-240}" && [ "$(cat p1/rc)" = 0 ] || rc=1
    for i in $(seq 1 120); do
        for k in $(seq 2 "$n"); do grep -q '^drellvane: network battle:' "p$k/err.txt" || { sleep 0.5; continue 2; }; done
        break
    done
    sleep 1
    stop_instances
    return $rc
}

# Checks after net_battle N and net_battle_wait N: player 1 ended the program, and every
# station joined with its own number, fought one battle with the shared hash of all the
# others and the same shared trace, and was told it was defeated (the computer forces were never beaten); some player fired.
net_battle_check() {
    local n=$1 k ref
    ref=$(hashes p1) || true
    [ -n "$ref" ] && [ "$(hashes p1 | wc -l)" = 1 ] || { show_instance p1; echo "p1: not one battle"; return 1; }
    grep -q "You are player number 1" p1/out.txt || { show_instance p1; echo "p1 did not gather"; return 1; }
    grep -q "Number of players = $n\$" p1/out.txt || { show_instance p1; echo "p1: not $n players"; return 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." p1/out.txt || { show_instance p1; echo "p1 did not end"; return 1; }
    for k in $(seq 1 "$n"); do
        [ "$(hashes "p$k")" = "$ref" ] || { show_instance "p$k"; echo "p$k computed another battle"; return 1; }
        [ "$(announcements "p$k")" = "You were defeated!!!" ] || { show_instance "p$k"; echo "p$k: $(announcements "p$k")"; return 1; }
        cmp -s <(shared_trace p1/t.trace) <(shared_trace "p$k/t.trace") || { echo "p$k: the trace differs from p1's"; return 1; }
    done
    for k in $(seq 2 "$n"); do
        grep -q "Successful, You are player number" "p$k/out.txt" || { show_instance "p$k"; echo "p$k did not join"; return 1; }
    done
    # The numbers handed out are 2..N, each once.
    [ "$(cat p*/out.txt | grep -o 'Successful, You are player number [0-9]*' | awk '{print $NF}' | sort -n | uniq | wc -l)" = $((n - 1)) ] ||
        { echo "two joiners share a number"; return 1; }
    awk '$2 == 1 && NF > 17 { found = 1 } END { exit !found }' p1/t.trace || { echo "player 1 never fired"; return 1; }
}
