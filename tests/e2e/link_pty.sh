#!/usr/bin/env bash
# Two machines, each with a pseudo-terminal behind COM1 (--com1 pty), joined by a few lines
# of copying in this test as a null-modem cable would join two serial ports. They play a
# serial game: handshake, VERSUS, a battle in which both fly and fire and Bob leaves, the
# announcement; both traces must be the same but for the controller column.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
fail() { echo "FAIL: $*"; for d in a b; do echo "--- $d"; tail -5 $d/err.txt 2>/dev/null; done; exit 1; }

{
    first_run_to_menu
    serial_row
    com1_button
    engage_button 1
    echo "wait 700"
    echo "press SPACE"
    echo "down UP"
    echo "down CTRL"
    echo "wait 100"
    echo "up UP"
    echo "up CTRL"
    echo "wait 500"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > alice.txt
{
    first_run_to_menu
    serial_row
    next_ship
    com1_button
    engage_button 1
    echo "wait 500"
    echo "press SPACE"
    echo "down LEFT"
    echo "down UP"
    echo "down CTRL"
    echo "wait 100"
    echo "up LEFT"
    echo "up UP"
    echo "up CTRL"
    echo "wait 100"
    echo "press ESC"
    echo "wait 300"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > bob.txt

DRELLVANE_PTY_DIR=$PWD/a start_instance a alice.txt --com1 pty
DRELLVANE_PTY_DIR=$PWD/b start_instance b bob.txt --com1 pty
for ((t = 0; t < 100; t++)); do
    [ -f a/com1 ] && [ -f b/com1 ] && break
    sleep 0.1
done
[ -f a/com1 ] && [ -f b/com1 ] || fail "the pseudo-terminals were not told"
grep -q "^drellvane: COM1 is $(cat a/com1)\$" a/err.txt || fail "the path is not on standard error"
# The cable: whatever one side writes, the other reads, until one of them goes away.
python3 - "$(cat a/com1)" "$(cat b/com1)" > cable.txt 2>&1 <<'PY' &
import os, select, sys, time, tty
ends = [os.open(p, os.O_RDWR | os.O_NOCTTY) for p in sys.argv[1:3]]
for fd in ends:
    tty.setraw(fd)
carried, stop = 0, time.time() + 120
while time.time() < stop:
    ready, _, _ = select.select(ends, [], [], 0.5)
    try:
        for fd in ready:
            data = os.read(fd, 4096)
            if not data:
                raise OSError
            os.write(ends[1] if fd == ends[0] else ends[0], data)
            carried += len(data)
    except OSError:
        break
print("carried", carried)
PY
cable=$!
wait_instance a 90 || fail "alice hung"
wait_instance b 30 || fail "bob hung"
wait $cable || true
r=$(ended_well a b) || fail "$r"
r=$(same_battles a b) || fail "$r"
first=$(head -2 a/t.trace | awk '{ print $2, $3 }' | tr '\n' ' ')
[ "$first" = "1 1 2 2 " ] || fail "slots and classes at the start: $first"
for s in 1 2; do
    [ "$(awk -v s=$s '$2 == s && NF > 17' a/t.trace | wc -l)" -gt 0 ] || fail "slot $s never fired"
done
[ "$(last_frame a/t.trace | awk '$2 <= 2 { printf "%s", $2 }')" = 1 ] || fail "Bob's leaving did not end the battle"
echo ok
