# A segment of machines for the network scripts (sourced after netgame.bash): a network
# namespace per station, each joined by a veth pair to a hub namespace, and datagrams of the
# game's port dropped at random in every station, both ways (nftables), or doubled and held
# back by a forwarder of the test's own standing in for the hub's bridge. Names carry the
# script's process id; everything made is taken down at exit. (Only *.sh files are run as
# tests, so this one is never run by itself.)

LOSS_TAG=dl$$
LOSS_HUB=${LOSS_TAG}h
LOSS_STATIONS=()
LOSS_FORWARDER=

loss_cleanup() {
    stop_instances
    [ -n "$LOSS_FORWARDER" ] && kill "$LOSS_FORWARDER" 2>/dev/null
    local ns
    for ns in "${LOSS_STATIONS[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    ip netns del "$LOSS_HUB" 2>/dev/null || true
}

# loss_segment N [forwarder]: N stations on one segment, NET_NS and NET_IPX set for net_battle.
# With "forwarder" the hub has no bridge: the forwarder passes frames between its ports.
# Says SKIP and ends the script where namespaces cannot be made.
loss_segment() {
    local n=$1 how=${2:-bridge} k ns
    trap loss_cleanup EXIT
    if ! ip netns add "$LOSS_HUB" 2>/dev/null; then
        echo "SKIP: this machine does not let the test make network namespaces (needs root and ip netns)"
        exit 0
    fi
    if [ "$how" = bridge ]; then
        # No snooping: every station hears the group from the start.
        ip -n "$LOSS_HUB" link add br0 type bridge mcast_snooping 0
        ip -n "$LOSS_HUB" link set br0 up
    fi
    NET_NS=("")
    NET_IPX=("")
    for k in $(seq 1 "$n"); do
        ns=${LOSS_TAG}s$k
        ip netns add "$ns"
        LOSS_STATIONS+=("$ns")
        ip -n "$LOSS_HUB" link add "p$k" type veth peer name "e$k" netns "$ns"
        [ "$how" = bridge ] && ip -n "$LOSS_HUB" link set "p$k" master br0
        ip -n "$LOSS_HUB" link set "p$k" up
        ip -n "$ns" addr add "10.213.0.$k/24" dev "e$k"
        ip -n "$ns" link set lo up
        ip -n "$ns" link set "e$k" up
        NET_NS+=("$ns")
        NET_IPX+=("lan:10.213.0.$k")
    done
    # The game takes an interface once it has a carrier.
    for k in $(seq 1 100); do
        ip -n "${LOSS_STATIONS[-1]}" link show "e$n" | grep -q LOWER_UP && break
        sleep 0.05
    done
    if [ "$how" = forwarder ]; then
        ip netns exec "$LOSS_HUB" python3 "$DRELL_SOURCE/tests/e2e/forwarder.py" "$n" > forwarder.txt 2>&1 &
        LOSS_FORWARDER=$!
        sleep 0.5
    fi
}

# loss_drop PERCENT PORT: every station drops PERCENT % of the datagrams to PORT that it sends
# and of those it receives. SKIP when there is no nftables.
loss_drop() {
    local ns rule="udp dport $2 numgen random mod 100 < $1 counter drop"
    command -v nft > /dev/null || { echo "SKIP: nftables (nft) is not installed (tools/deps.sh)"; exit 0; }
    for ns in "${LOSS_STATIONS[@]}"; do
        ip netns exec "$ns" nft -f - <<N
table inet drloss {
    chain in { type filter hook input priority 0; $rule; }
    chain out { type filter hook output priority 0; $rule; }
}
N
    done
}

# Counts of the nftables drops in every station, to show that loss happened at all.
loss_dropped() {
    local ns total=0 c
    for ns in "${LOSS_STATIONS[@]}"; do
        for c in $(ip netns exec "$ns" nft list table inet drloss | grep -o 'packets [0-9]*' | awk '{print $2}'); do
            total=$((total + c))
        done
    done
    echo "$total"
}

# Stops station $1 for half a second 15, 30 and 45 s from now, a line in stalls.txt for each
# stop; ends early when the station has ended before.
loss_stall() {
    local pid k
    pid=$(cat "$1/pid")
    for k in 1 2 3; do
        sleep 15
        kill -STOP "$pid" || return 1
        sleep 0.5
        kill -CONT "$pid"
        echo "stopped $k" >> stalls.txt
    done
}

# The frames of a battle in a trace: a line per object per frame, the frame's counter first.
loss_frames() { awk '$1 != last { n++; last = $1 } END { print n + 0 }' "$1"; }

# Waits for player 1's battle to begin (its trace written) within three minutes; a join that
# ended on some station ("Player K left the game") or a player 1 that ended first fails at once.
loss_battle_begins() {
    local n=$1 t k
    for ((t = 0; t < 1800; t++)); do
        [ -s p1/t.trace ] && return 0
        [ -e p1/rc ] && { show_instance p1; echo "p1 ended before its battle began"; return 1; }
        sleep 0.1
        ((t % 10 == 0)) || continue
        for k in $(seq 1 "$n"); do
            if grep -q "left the game" "p$k/out.txt" 2> /dev/null; then
                show_instance "p$k"
                echo "p$k: the join ended: $(grep -o "Player [0-9]* left the game" "p$k/out.txt" | head -1)"
                return 1
            fi
        done
    done
    show_instance p1
    echo "no battle began within three minutes"
    return 1
}

# loss_battles N PERCENT...: on a segment of N stations made by loss_segment, one battle for
# each PERCENT of datagrams dropped (net_battle, the players flying for LOSS_SECONDS seconds,
# 120 unless set, player 1 all of them and the others ever fewer, with the computer ships
# LOSS_AI, "good" unless set, so that nobody hostile shortens the battle): every station
# computes the same battle of at least LOSS_FRAMES frames (3000 unless set), nobody sees
# "LINK LOST", and datagrams were dropped indeed. Says the battle's frames, its frame rate
# (frames over the time player 1's trace was written) and how long it took. LOSS_STALLS=K:
# station K is stopped for half a second three times in the battle (15, 30 and 45 s in), as
# a busy machine would hold it up, and has to catch up.
loss_battles() {
    local n=$1 percent ns frames dropped began ended socket seconds=${LOSS_SECONDS:-120} staller=
    shift
    for percent in "$@"; do
        mkdir "loss$percent"
        cd "loss$percent"
        for ns in "${LOSS_STATIONS[@]}"; do ip netns exec "$ns" nft delete table inet drloss 2>/dev/null || true; done
        socket=$((44230 + 10 * n + percent))
        [ "$percent" = 0 ] || loss_drop "$percent" "$socket"
        NET_AI=${LOSS_AI:-good} NET_FLIGHTS=$seconds NET_P1_STAYS=300 net_battle "$n" "$socket"
        loss_battle_begins "$n" || return 1
        began=$(date +%s.%N)
        if [ -n "${LOSS_STALLS:-}" ]; then
            loss_stall "p$LOSS_STALLS" &
            staller=$!
        fi
        NET_WAIT=$((seconds + 240)) net_battle_wait "$n" || { for k in $(seq 1 "$n"); do show_instance "p$k"; done; return 1; }
        if [ -n "$staller" ]; then
            # Its stops written down, not its exit status: a busy machine may give its
            # number to another child of this shell before it is waited for.
            wait "$staller" 2> /dev/null || true
            staller=
            [ "$(grep -c . stalls.txt 2> /dev/null)" = 3 ] || { echo "p$LOSS_STALLS was not stopped three times"; return 1; }
        fi
        net_battle_check "$n" || return 1
        ! grep -l "LINK LOST" p*/out.txt p*/err.txt || { echo "$percent %: LINK LOST"; return 1; }
        ended=$(stat -c %Y p1/t.trace).$(stat -c %y p1/t.trace | sed 's/.*\.\([0-9]*\).*/\1/')
        frames=$(loss_frames p1/t.trace)
        dropped=$( [ "$percent" = 0 ] && echo 0 || loss_dropped)
        echo "$n stations, $percent %: $frames frames at $(echo "$frames / ($ended - $began)" | bc -l | cut -c1-5) a second" \
            "in $(echo "$ended - $began" | bc -l | cut -d. -f1) s, $dropped datagrams dropped"
        [ "$frames" -ge "${LOSS_FRAMES:-3000}" ] || { echo "$percent %: the battle was too short"; return 1; }
        [ "$percent" = 0 ] || [ "$dropped" -gt 0 ] || { echo "$percent %: nothing was dropped"; return 1; }
        cd ..
    done
}
