#!/usr/bin/env bash
# Bad command lines and scripts are refused before anything starts; too little extended
# memory ends start-up with its message; a fault ends in the error report with exit code 0.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }

out=$("$DRELLVANE" --frobnicate 2>&1); rc=$?
[ $rc -eq 2 ] || fail "unknown option gave $rc"
grep -q -- "--frobnicate" <<<"$out" || fail "unknown option not named: $out"
grep -q LOADING <<<"$out" && fail "the game started after a bad option"
"$DRELLVANE" --scale 2>/dev/null; [ $? -eq 2 ] || fail "missing value accepted"
"$DRELLVANE" --scale x 2>/dev/null; [ $? -eq 2 ] || fail "bad number accepted"
"$DRELLVANE" --help | grep -q -- "--headless" || fail "--help does not list --headless"
"$DRELLVANE" --help | grep -q -- "--crash" && fail "--help lists the hidden option"

printf 'wait 3\npress NOSUCHKEY\n' > bad.txt
out=$("$DRELLVANE" --headless --input bad.txt 2>&1); rc=$?
[ $rc -eq 2 ] || fail "bad script gave $rc"
grep -q "bad.txt:2" <<<"$out" || fail "bad script line not named: $out"
grep -q LOADING <<<"$out" && fail "the game started after a bad script"
for bad in 'wait 5-3' 'wait -' 'wait 3x' 'mouse 1 2-'; do
  printf 'wait 1\n%s\n' "$bad" > bad.txt
  out=$("$DRELLVANE" --headless --input bad.txt 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "'$bad' gave $rc"
  grep -q "bad.txt:2" <<<"$out" || fail "'$bad' not named by its line: $out"
done
out=$("$DRELLVANE" --headless --input missing.txt 2>&1); rc=$?
[ $rc -eq 2 ] || fail "missing script gave $rc"

printf 'type n\nwait 10\npress ESC\nwait 30\npress ESC\n' > esc.txt
for limit in 0 2762; do
  out=$("$DRELLVANE" --headless --xms-limit $limit --input esc.txt 2>&1); rc=$?
  [ $rc -eq 0 ] || fail "too little memory gave $rc"
  [ "$out" = $'LOADING...\nDrellvane requires about 3 megabyte of extended (XMS) memory!' ] || fail "limit $limit: $out"
done
out=$("$DRELLVANE" --headless --xms-limit 2763 --input esc.txt 2>&1); rc=$?
grep -q "THANKYOU" <<<"$out" || fail "exactly enough memory did not start: $out"

sanitized=0
grep -q "DRELL_SANITIZE:BOOL=ON" "$DRELL_BUILD/CMakeCache.txt" 2>/dev/null && sanitized=1
kinds="segv range"
[ $sanitized -eq 0 ] && kinds="$kinds fpe alloc"
for kind in $kinds; do
  # Under the sanitizers our own fault handler must be let through.
  out=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:allow_user_segv_handler=1" \
        "$DRELLVANE" --headless --input esc.txt --crash $kind 2>/dev/null); rc=$?
  [ $rc -eq 0 ] || fail "$kind: exit code $rc"
  grep -Eq '^ERROR [0-9]+ at [0-9]+ : [0-9]+$' <<<"$out" || fail "$kind: no report: $out"
  grep -qx "Please write down both these numbers and report them to Quenmarl" <<<"$out" || fail "$kind: no plea"
  grep -q THANKYOU <<<"$out" && fail "$kind: went on to the normal end"
  case $kind in
    segv) grep -q '^ERROR 216 ' <<<"$out" || fail "segv: $out" ;;
    range) grep -q '^ERROR 201 ' <<<"$out" || fail "range: $out" ;;
    fpe) grep -q '^ERROR 200 ' <<<"$out" || fail "fpe: $out" ;;
    alloc) grep -q '^ERROR 203 ' <<<"$out" || fail "alloc: $out" ;;
  esac
done
echo ok
