#!/usr/bin/env bash
# Two stations on one machine: player 1 gathers and closes the roster with Space, player 2
# flies another side's ship. Player 1 flies and fires, player 2 leaves with Esc mid-battle:
# the battle ends on both stations after the same frame, player 1 is victorious and player 2
# defeated, both compute the same battle (shared hash and trace), and both menus still work.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
socket=44010

{
    net_menu $socket
    net_engage
    echo "wait 600"
    echo "press SPACE" # the roster: the two of us
    net_commence
    printf 'down UP\ndown CTRL\nwait 120\ndown RIGHT\nwait 40\nup RIGHT\nwait 120\nup CTRL\nup UP\n'
    net_leave 600
} > one.txt
{
    net_menu $socket
    printf 'mouse 110 114\nclick\nwait 60\nmouse 290 214\nclick\nwait 60\nmouse 40 214\nclick\nwait 60\n'
    net_engage
    echo "wait 180"
    net_commence
    printf 'down LEFT\nwait 60\nup LEFT\nwait 60\npress ESC\n'
    net_leave 600
} > two.txt

start_instance one one.txt --ipx $LOOPBACK_IPX
sleep 1
start_instance two two.txt --ipx $LOOPBACK_IPX
wait_instances 240 || { show_instance one; show_instance two; exit 1; }

for s in one two; do
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." $s/out.txt || { show_instance $s; echo "$s did not end"; exit 1; }
    [ "$(hashes $s | wc -l)" = 1 ] || { show_instance $s; echo "$s: not one battle"; exit 1; }
done
grep -q "You are player number 1" one/out.txt || { echo "one did not gather"; exit 1; }
grep -q "Successful, You are player number 2" two/out.txt || { echo "two did not join"; exit 1; }
[ "$(hashes one)" = "$(hashes two)" ] || { echo "the stations computed different battles"; exit 1; }
cmp <(shared_trace one/t.trace) <(shared_trace two/t.trace) || { echo "the traces differ"; exit 1; }
[ "$(announcements one)" = "You were victorious" ] || { echo "one: $(announcements one)"; exit 1; }
[ "$(announcements two)" = "You were defeated!!!" ] || { echo "two: $(announcements two)"; exit 1; }
# Player 1 flew and fired: a projectile of slot 1 was in flight at some frame.
awk '$2 == 1 && NF > 17 { found = 1 } END { exit !found }' one/t.trace || { echo "player 1 never fired"; exit 1; }
echo ok
