#!/usr/bin/env bash
# Two machines joined by a program of this test in the middle of a battle: one has a serial
# device behind COM1 (the far side of a pseudo-terminal this test holds, --com1 "direct
# realport:..."), the other a pseudo-terminal of its own (--com1 pty) that this test opens
# and copies to and from. The copier is killed: the device is gone for the one and the
# terminal let go for the other, and both show "LINK LOST" (standard error: "hung up")
# within a second, long before the link time-out.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
source "$DRELL_SOURCE/tests/e2e/link.bash"
fail() { echo "FAIL: $*"; for d in a b; do echo "--- $d"; tail -5 $d/err.txt 2>/dev/null; done; exit 1; }
timeout=10

{
    first_run_to_menu
    serial_row
    com1_button
    engage_button 1
    echo "wait 700"
    echo "press SPACE"
    echo "down UP"
    echo "wait 3000"
    echo "up UP"
    echo "press ESC"
    echo "wait 120"
    echo "press ESC"
    echo "wait 60"
} > play.txt

# The device: this test's pseudo-terminal, whose far side the first machine opens; its path
# comes on the first line of cable.txt.
python3 - > cable.txt 2>&1 <<'PY' &
import os, select, sys, time, tty
master, slave = os.openpty()
tty.setraw(master)
print(os.ttyname(slave), flush=True)
os.close(slave)
while not os.path.exists("b/com1"):
    time.sleep(0.05)
other = os.open(open("b/com1").read().strip(), os.O_RDWR | os.O_NOCTTY)
tty.setraw(other)
ends = [master, other]
while True:
    ready, _, _ = select.select(ends, [], [], 0.5)
    for fd in ready:
        try:
            data = os.read(fd, 4096)
        except OSError:
            time.sleep(0.01)  # the first machine has not opened its side yet
            continue
        if data:
            os.write(ends[1] if fd == ends[0] else ends[0], data)
PY
cable=$!
for ((t = 0; t < 100; t++)); do
    [ -s cable.txt ] && break
    sleep 0.05
done
device=$(head -1 cable.txt)
[ -c "$device" ] || fail "no device: $(cat cable.txt)"
start_instance a play.txt --com1 "direct realport:$device" --link-timeout $timeout
DRELLVANE_PTY_DIR=$PWD/b start_instance b play.txt --com1 pty --link-timeout $timeout
for ((t = 0; t < 600; t++)); do
    [ -f b/t.trace ] && [ "$(wc -l < b/t.trace)" -gt 300 ] && break
    sleep 0.1
done
[ -f b/t.trace ] && [ "$(wc -l < b/t.trace)" -gt 300 ] || fail "the battle did not start"
kill -9 $cable
killed=$(date +%s.%N)
for d in a b; do
    for ((t = 0; t < 1000; t++)); do
        grep -q "link lost" $d/err.txt && break
        sleep 0.01
    done
    heard=$(date +%s.%N)
    echo "$d: kill to link lost $(python3 -c "print(round($heard - $killed, 3))") s"
    grep -q "^drellvane: link lost: COM1 (.*) hung up\$" $d/err.txt || fail "$d: no hang-up: $(cat $d/err.txt)"
    python3 -c "import sys; sys.exit(0 if $heard - $killed <= 1 else 1)" || fail "$d: the loss came late"
done
echo ok
