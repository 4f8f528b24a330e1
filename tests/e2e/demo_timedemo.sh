#!/usr/bin/env bash
# --timedemo on the committed fleet battle (twenty thousand frames of a 16-ship fight) gives
# the state hash it was recorded with (stored beside it), with its frame count and timing; demos that are damaged, of another version or not
# demos at all are refused with a clear message before anything runs.
set -euo pipefail
demo="$DRELL_SOURCE/tests/fixtures/fleet.demo"
want=$(cat "$DRELL_SOURCE/tests/fixtures/fleet.hash")
set +e
timeout 120 "$DRELLVANE" --timedemo "$demo" > out.txt 2> err.txt
rc=$?
set -e
cat out.txt
[ $rc -eq 0 ] || { echo "exit code $rc"; cat err.txt; exit 1; }
grep -qx "hash: $want" out.txt || { echo "hash is not the recorded $want"; exit 1; }
frames=$(sed -n 's/^frames: //p' out.txt)
[ "${frames:-0}" -eq 20000 ] || { echo "too few frames: '$frames'"; exit 1; }
grep -q '^seconds: [0-9.]*$' out.txt || { echo "no seconds line"; exit 1; }
grep -q '^frames per second: [0-9.]*$' out.txt || { echo "no frames per second line"; exit 1; }
# The set-up (the nine classes' turned frames) is printed apart and is not in the play's time.
grep -q '^set-up seconds: [0-9.]*$' out.txt || { echo "no set-up seconds line"; exit 1; }
# A measuring run reads and writes no settings.
[ ! -e config.dat ] || { echo "the time demo wrote config.dat"; exit 1; }
# The ship frames are drawn from the nine extended-memory blocks, so a measuring run needs
# them too: with too little memory it stops with the start-up message and measures nothing.
set +e
out=$(timeout 60 "$DRELLVANE" --xms-limit 2762 --timedemo "$demo" 2>&1)
rc=$?
set -e
[ $rc -eq 0 ] || { echo "too little memory: exit code $rc"; exit 1; }
[ "$out" = "Drellvane requires about 3 megabyte of extended (XMS) memory!" ] || { echo "too little memory: $out"; exit 1; }

size=$(stat -c %s "$demo")
head -c $((size / 2)) "$demo" > short.demo
cp "$demo" flipped.demo
printf '\x55' | dd of=flipped.demo bs=1 seek=$((size / 3)) conv=notrunc status=none
cmp -s flipped.demo "$demo" && printf '\xaa' | dd of=flipped.demo bs=1 seek=$((size / 3)) conv=notrunc status=none
{ printf 'DRELDEMO\x02\x00'; tail -c +11 "$demo"; } > version.demo
printf 'hello, this is not a demo\n' > text.demo
for bad in short flipped version text missing; do
  for opt in --timedemo --playdemo; do
    set +e
    timeout 60 "$DRELLVANE" --headless $opt $bad.demo > out.txt 2> err.txt
    rc=$?
    set -e
    [ $rc -eq 2 ] || { echo "$opt $bad.demo: exit code $rc, not 2"; cat out.txt err.txt; exit 1; }
    grep -q "^drellvane: .*$bad.demo" err.txt || { echo "$opt $bad.demo: no message naming the file"; cat err.txt; exit 1; }
    [ ! -s out.txt ] || { echo "$opt $bad.demo: something ran"; cat out.txt; exit 1; }
  done
  echo "$bad.demo refused: $(cat err.txt)"
done
grep -q "version 2" <("$DRELLVANE" --timedemo version.demo 2>&1 || true) || { echo "version not named"; exit 1; }
echo ok
