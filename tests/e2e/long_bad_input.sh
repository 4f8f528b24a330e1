#!/usr/bin/env bash
# A bad word of outside input is quoted in its message cut to 60 characters, with its length
# said, however long it is: a 10 MB word in a script, a long unknown option, a long number.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
word=$(head -c 10485760 /dev/zero | tr '\0' 'x')
for verb in "press $word" "$word" "wait 1$word"; do
  printf 'wait 1\n%s\n' "$verb" > bad.txt
  "$DRELLVANE" --headless --input bad.txt > out.txt 2> err.txt; rc=$?
  [ $rc -eq 2 ] || fail "gave $rc"
  [ "$(wc -c < err.txt)" -lt 300 ] || fail "the message is $(wc -c < err.txt) bytes long"
  grep -q "bad.txt:2: .*'1\{0,1\}x\{59,60\}'\.\.\. (104857[0-9]* characters)" err.txt || fail "not quoted as it should be: $(cat err.txt)"
done
long=$(head -c 5000 /dev/zero | tr '\0' 'y')
out=$("$DRELLVANE" "--$long" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "long option gave $rc"
grep -q "'--y\{58\}'\.\.\. (5002 characters) (see --help)" <<<"$out" || fail "long option: ${out:0:300}"
out=$("$DRELLVANE" --scale "$long" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "long number gave $rc"
grep -q "not 'y\{60\}'\.\.\. (5000 characters)" <<<"$out" || fail "long number: ${out:0:300}"
# A short one is quoted whole, as before.
out=$("$DRELLVANE" --frobnicate 2>&1)
grep -qx "drellvane: unknown option '--frobnicate' (see --help)" <<<"$out" || fail "short option: $out"
echo ok
