#!/usr/bin/env bash
# Two stations over the internet mode on loopback: player 1 hosts (the hub runs in its own
# process beside it) and closes the roster with Space, player 2 joins and flies another side's
# ship, then leaves with Esc mid-battle. The battle ends on both after the same frame, player 1
# victorious and player 2 defeated, with the same shared hash and trace, the join's lines on
# both screens and the input delay on standard error. A third station that comes once the
# roster is closed is told the game has started and goes back to its menu.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45010

{
    net_menu 1
    net_engage
    echo "wait 500"
    echo "press SPACE" # the roster: the two of us
    net_commence
    printf 'down UP\ndown CTRL\nwait 120\ndown RIGHT\nwait 40\nup RIGHT\nwait 120\nup CTRL\nup UP\n'
    net_leave 600
} > one.txt
{
    net_menu 1
    printf 'mouse 110 114\nclick\nwait 60\nmouse 290 214\nclick\nwait 60\nmouse 40 214\nclick\nwait 60\n'
    net_engage
    echo "wait 180"
    net_commence
    printf 'down LEFT\nwait 60\nup LEFT\nwait 60\npress ESC\n'
    net_leave 600
} > two.txt

start_instance one one.txt --net host:$port
sleep 1
start_instance two two.txt --net join:127.0.0.1:$port
{ net_menu 1; net_engage; echo "wait 200"; net_leave 10; } > late.txt
# Its ENGAGE comes after player 1's Space, while the hub still runs.
sleep 8
start_instance late late.txt --net join:127.0.0.1:$port
wait_instances 240 || { show_instance one; show_instance two; show_instance late; exit 1; }
grep -q "^game already started$" late/out.txt || { show_instance late; echo "late: not told the game started"; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." late/out.txt || { show_instance late; echo "late did not end"; exit 1; }

for s in one two; do
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." $s/out.txt || { show_instance $s; echo "$s did not end"; exit 1; }
    [ "$(hashes $s | wc -l)" = 1 ] || { show_instance $s; echo "$s: not one battle"; exit 1; }
    grep -q "^Establishing network link" $s/out.txt || { show_instance $s; echo "$s: no join screen"; exit 1; }
    grep -q "^Number of players = 2$" $s/out.txt || { show_instance $s; echo "$s: not two players"; exit 1; }
    [ -n "$(hub_delays $s)" ] || { show_instance $s; echo "$s: no input delay written"; exit 1; }
done
grep -q "You are player number 1" one/out.txt || { echo "one did not gather"; exit 1; }
grep -q "Found Player number 2" one/out.txt || { show_instance one; echo "one did not see two join"; exit 1; }
grep -q "Successful, You are player number 2" two/out.txt || { echo "two did not join"; exit 1; }
[ "$(hashes one)" = "$(hashes two)" ] || { echo "the stations computed different battles"; exit 1; }
cmp <(shared_trace one/t.trace) <(shared_trace two/t.trace) || { echo "the traces differ"; exit 1; }
[ "$(announcements one)" = "You were victorious" ] || { echo "one: $(announcements one)"; exit 1; }
[ "$(announcements two)" = "You were defeated!!!" ] || { echo "two: $(announcements two)"; exit 1; }
awk '$2 == 1 && NF > 17 { found = 1 } END { exit !found }' one/t.trace || { echo "player 1 never fired"; exit 1; }
echo "rates: $(hub_rates one) $(hub_rates two); delays: $(hub_delays one | tr '\n' ' ')"
echo ok
