#!/usr/bin/env bash
# A station that joins where no hub listens: within the link time-out it says that the hub
# cannot be reached, goes back to the network menu, and the program ends normally from there.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
port=45060
timeout_s=3

{
    net_menu 1
    net_engage
    echo "wait $((70 * timeout_s + 300))"
    net_leave 10
} > p1.txt
start_instance p1 p1.txt --net join:127.0.0.1:$port --link-timeout $timeout_s
wait_instances 120 || { show_instance p1; exit 1; }
grep -q "^Establishing network link" p1/out.txt || { show_instance p1; echo "no join screen"; exit 1; }
grep -q "^Cannot reach the hub" p1/out.txt || { show_instance p1; echo "not told the hub cannot be reached"; exit 1; }
! grep -q "You are player number" p1/out.txt || { echo "joined nothing"; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." p1/out.txt || { show_instance p1; echo "did not end"; exit 1; }
echo ok
