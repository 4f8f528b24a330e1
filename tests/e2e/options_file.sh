#!/usr/bin/env bash
# Link options are checked before anything starts; drellvane.cfg in the data folder is read
# first, the command line overrides it, and a bad line in it is named by file and line.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }

out=$("$DRELLVANE" --headless --com1 "nullmodem port:70000" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "bad --com1 gave $rc"
grep -q -- "--com1" <<<"$out" || fail "bad --com1 not named: $out"
grep -q LOADING <<<"$out" && fail "the game started after a bad --com1"
out=$("$DRELLVANE" --headless --com3 "teletype" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "unknown kind of line gave $rc"
grep -q "nullmodem port:P" <<<"$out" || fail "the forms are not listed: $out"
out=$("$DRELLVANE" --headless --link-timeout 0 2>&1); rc=$?
[ $rc -eq 2 ] || fail "--link-timeout 0 gave $rc"

printf 'type n\nwait 10\npress ESC\nwait 30\npress ESC\n' > esc.txt
mkdir -p data
cp -r "$DRELL_DATA"/. data/
# Too little extended memory set in the file shows that the file is read...
printf '# machine set-up\n\n--xms-limit 0   # too little\n--input esc.txt\n' > data/drellvane.cfg
cp esc.txt data/
out=$("$DRELLVANE" --headless --data data 2>&1); rc=$?
[ $rc -eq 0 ] || fail "run with drellvane.cfg gave $rc"
grep -q "requires about 3 megabyte" <<<"$out" || fail "drellvane.cfg not read: $out"
# ...and the command line overrides it.
out=$("$DRELLVANE" --headless --data=data --xms-limit 16384 2>&1); rc=$?
grep -q THANKYOU <<<"$out" || fail "the command line did not override drellvane.cfg: $out"

printf -- '--headless\n--com2 "nullmodem server:somewhere"\n' > data/drellvane.cfg
out=$("$DRELLVANE" --data data --input esc.txt 2>&1); rc=$?
[ $rc -eq 2 ] || fail "bad drellvane.cfg line gave $rc"
grep -q "drellvane.cfg:2: --com2" <<<"$out" || fail "bad line not named: $out"
grep -q LOADING <<<"$out" && fail "the game started after a bad drellvane.cfg"
"$DRELLVANE" --data data --help | grep -q -- "--com1" || fail "--help refused over a bad drellvane.cfg"
echo ok
