#!/usr/bin/env bash
# Demos recorded by an earlier build play back in this one to the very same battles. The
# recordings in tests/fixtures/olddemos are one of every kind of game: one player (R, T, Esc),
# two players on one keyboard (ended with Esc), both machines of a null-modem game (chat, R,
# T, Esc; two battles) and all three stations of a network game (Esc of each). They were made
# by tests/fixtures/olddemos/record.bash with the build of commit 9a68986, which also wrote
# expected.txt: per demo the final state hash (--timedemo), the shared hash of each battle and
# the digest of the trace that playing it gave, equal to the trace of the run that recorded it.
set -euo pipefail
dir=$DRELL_SOURCE/tests/fixtures/olddemos
fail() { echo "FAIL: $*"; exit 1; }
# Playback needs the settings of a first run (the sound question answered); the demo brings
# everything else.
printf 'type n\nwait 5\n' > first.txt
while read -r name hash shared digest; do
    timeout 120 "$DRELLVANE" --headless --input first.txt --playdemo "$dir/$name.demo" --trace "$PWD/$name.trace" \
        > "$name.out" 2> "$name.err" || { cat "$name.err"; fail "$name: does not play"; }
    got=$(grep -o 'shared hash [0-9a-f]*' "$name.err" | awk '{ print $3 }' | paste -sd, -)
    [ "$got" = "$shared" ] || fail "$name: shared hashes $got, recorded $shared"
    got=$(sha256sum < "$name.trace" | cut -c1-64)
    [ "$got" = "$digest" ] || fail "$name: the trace differs from the recorded one"
    timeout 120 "$DRELLVANE" --timedemo "$dir/$name.demo" > "$name.time" 2>&1 || fail "$name: no time demo"
    grep -qx "hash: $hash" "$name.time" || fail "$name: final state $(sed -n 's/^hash: //p' "$name.time"), recorded $hash"
    echo "$name: same battles ($shared)"
done < "$dir/expected.txt"
for demo in "$dir"/*.demo; do
    grep -q "^$(basename "$demo" .demo) " "$dir/expected.txt" || fail "$demo has no expected result"
done
echo ok
