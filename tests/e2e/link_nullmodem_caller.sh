#!/usr/bin/env bash
# A null-modem listener that strangers call first: one connection that stays silent and one
# that sends a byte every 5 s, neither telling its lines as a null-modem sender does on
# connecting. Each is dropped within a few seconds, and the real machine calling after them
# takes the line and plays. The listener is bound to 127.0.0.1 (bind:): a call to another
# loopback address is refused.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
fail() { echo "FAIL: $*"; for d in a b; do echo "--- $d"; tail -5 $d/err.txt 2>/dev/null; done; cat callers.txt 2>/dev/null; exit 1; }

{
    first_run_to_menu
    serial_row
    com1_button
    engage_button 1
    echo "wait 900"
    echo "press SPACE"
    echo "wait 300"
    echo "press ESC"
    echo "wait 600"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > waits.txt
{
    first_run_to_menu
    serial_row
    com1_button
    engage_button 1
    echo "wait 900"
    echo "press SPACE"
    echo "wait 1000"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > calls.txt

port=$(free_port)
start_instance a waits.txt --com1 "nullmodem port:$port bind:127.0.0.1"
for ((t = 0; t < 100; t++)); do
    [ -n "$(ss -Hltn "sport = :$port")" ] && break
    sleep 0.1
done
# The callers: each says how long the line kept it before hanging up on it.
python3 - "$port" > callers.txt 2>&1 <<'PY' &
import socket, sys, threading, time
port = int(sys.argv[1])
def call(name, every):
    s = socket.create_connection(("127.0.0.1", port))
    start = time.time()
    s.settimeout(0.2)
    last = start
    while time.time() - start < 40:
        if every and time.time() - last >= every:
            try:
                s.send(b"x")
            except OSError:
                break
            last = time.time()
        try:
            if s.recv(64) == b"":
                break
        except socket.timeout:
            continue
        except OSError:
            break
    print(name, "held", round(time.time() - start, 1), flush=True)
threads = [threading.Thread(target=call, args=("silent", 0)), threading.Thread(target=call, args=("slow", 5))]
for t in threads:
    t.start()
    time.sleep(0.2)
for t in threads:
    t.join()
PY
callers=$!
sleep 1
start_instance b calls.txt --com1 "nullmodem server:127.0.0.1 port:$port"
wait_instance a 90 || fail "the listener hung"
wait_instance b 60 || fail "the caller hung"
wait $callers || true
[ "$(cat a/rc)" = 0 ] || fail "the listener ended with $(cat a/rc)"
[ "$(cat b/rc)" = 0 ] || fail "the caller ended with $(cat b/rc)"
grep -q "link lost" a/err.txt b/err.txt && fail "the link was lost"
# Both played the same battle to its end.
grep "battle over" a/err.txt > a/over.txt || fail "the listener played no battle"
grep "battle over" b/err.txt > b/over.txt || fail "the caller played no battle"
cmp -s a/over.txt b/over.txt || fail "the battles differ: $(cat a/over.txt) / $(cat b/over.txt)"
for name in silent slow; do
    held=$(awk -v n=$name '$1 == n { print $3 }' callers.txt)
    [ -n "$held" ] || fail "the $name caller was never let go"
    python3 -c "import sys; sys.exit(0 if $held <= 6 else 1)" || fail "the $name caller held the line $held s"
done
# Bound to 127.0.0.1: the port is not open on another address of the machine.
python3 -c "
import socket, sys
try:
    socket.create_connection(('127.0.0.2', $port), 1)
except ConnectionRefusedError:
    sys.exit(0)
sys.exit(1)" || fail "the listener answered on 127.0.0.2"
echo ok
