#!/usr/bin/env bash
# --ipx is checked before anything starts: a bad value is named with exit code 2; the good
# ones let the game start and end as always.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }

for bad in bogus LAN 'lan:' 'lan:300.1.2.3' 'lan:localhost' 'lan:203.0.113.254' 'peers:' 'peers:10.0.0.1,' \
    'peers:10.0.0.1:0' 'peers:10.0.0.1:70000' 'peers::34460'; do
  out=$("$DRELLVANE" --headless --ipx "$bad" 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "--ipx '$bad' gave $rc"
  grep -q -- "--ipx" <<<"$out" || fail "--ipx '$bad' not named: $out"
  grep -q LOADING <<<"$out" && fail "the game started after --ipx '$bad'"
done
out=$("$DRELLVANE" --headless --ipx= 2>&1); rc=$?
[ $rc -eq 2 ] || fail "an empty --ipx gave $rc"

printf 'type n\nwait 10\npress ESC\nwait 30\npress ESC\n' > esc.txt
for good in lan off lan:127.0.0.1 peers:127.0.0.1 peers:127.0.0.1,192.0.2.1:5000; do
  out=$(timeout 60 "$DRELLVANE" --headless --ipx $good --input esc.txt 2>&1); rc=$?
  [ $rc -eq 0 ] || fail "--ipx $good gave $rc: $out"
  grep -q THANKYOU <<<"$out" || fail "--ipx $good did not run to the end: $out"
done
echo ok
