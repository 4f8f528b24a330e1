#!/usr/bin/env bash
# The join through a hosting station's hub: player 3 leaves it with Esc before the roster is
# closed. The join ends on the others with "Player 3 left the game", back at the menu, and
# every station ends normally.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
source "$DRELL_SOURCE/tests/e2e/hubgame.bash"
port=45080

{ net_menu 1; net_engage; echo "wait 900"; net_leave 10; } > p1.txt
{ net_menu 1; net_engage; echo "wait 800"; net_leave 10; } > p2.txt
{ net_menu 1; net_engage; echo "wait 200"; echo "press ESC"; echo "wait 100"; net_leave 10; } > p3.txt
start_instance p1 p1.txt --net host:$port
sleep 1
start_instance p2 p2.txt --net join:127.0.0.1:$port
sleep 0.5
start_instance p3 p3.txt --net join:127.0.0.1:$port
wait_instances 120 || { for k in 1 2 3; do show_instance p$k; done; exit 1; }
for k in 1 2; do
    grep -q "^Player 3 left the game$" p$k/out.txt || { show_instance p$k; echo "p$k: not told player 3 left"; exit 1; }
    ! grep -q "All players have joined" p$k/out.txt || { echo "p$k: a roster without player 3"; exit 1; }
done
grep -q "Successful, You are player number 3" p3/out.txt || { show_instance p3; echo "p3 did not join"; exit 1; }
for k in 1 2 3; do
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." p$k/out.txt || { show_instance p$k; echo "p$k did not end"; exit 1; }
done
echo ok
