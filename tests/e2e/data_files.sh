#!/usr/bin/env bash
# Started where its data is not, the game names the first file it cannot find and how to
# point it at the folder, and ends with exit code 2 before writing anything. A data file
# that is missing, cut short or damaged is named in one line on standard error, for every
# kind of data file, and the game goes on as it would.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
printf 'type n\nwait 10\npress ESC\nwait 30\npress ESC\n' > "$WORK/esc.txt"

mkdir elsewhere && cd elsewhere
# Every file the run would write is named: none of them may appear.
timeout 60 "$DRELLVANE" --headless --input "$WORK/esc.txt" --record r.demo --trace t.trace \
  --audio-out a.wav --screenshot s.png > out.txt 2> err.txt; rc=$?
[ $rc -eq 2 ] || fail "without data: exit code $rc"
[ "$(wc -l < err.txt)" -eq 1 ] || fail "without data: not one line: $(cat err.txt)"
grep -q "pal3.pal" err.txt && grep -q -- "--data DIR" err.txt || fail "without data: $(cat err.txt)"
grep -q LOADING out.txt && fail "without data: the game started"
[ -z "$(ls)" ] || [ "$(ls)" = "$(printf 'err.txt\nout.txt')" ] || fail "without data, files were left: $(ls)"
# Pointed at the data, the same run plays.
timeout 60 "$DRELLVANE" --headless --data "$WORK" --input "$WORK/esc.txt" > out.txt 2> err.txt; rc=$?
[ $rc -eq 0 ] && grep -q THANKYOU out.txt || fail "with --data: exit code $rc: $(cat err.txt)"
cd "$WORK"
rm -f config.dat
# The README's run line is one that works from the top of the tree: it names the data folder.
grep -Eq '^    \./build/default/drellvane --data build/default/data' "$DRELL_SOURCE/README.md" ||
  fail "the README's run line does not point the game at its data"

# Damage one file of every kind, then play the intro and menus with sound, and a battle.
# (A folder missing some of its files is still the data folder: the game goes on.)
head -c 1000 pal1.pal > cut && mv cut pal1.pal
rm pal3.pal
head -c 30000 qox.dat > cut && mv cut qox.dat
head -c 20000 music.dat > cut && mv cut music.dat
head -c 300 level.dat > cut && mv cut level.dat
rm FIRE.RAW
: > CLICK.RAW
rm ss3.cfg 2> /dev/null
printf 'wait 5\ntype Y\ntype Y\ntype Y\nwait 5\ntype x\nwait 100\npress SPACE\nwait 100\npress SPACE\nwait 150\npress ESC\nwait 60\n' > menu.txt
BLASTER=nonsense timeout 120 "$DRELLVANE" --headless --input menu.txt > out.txt 2> err1.txt < /dev/null; rc=$?
[ $rc -eq 0 ] || fail "intro and menus: exit code $rc: $(cat err1.txt)"
timeout 120 "$DRELLVANE" --headless --warp 1 --input esc.txt > out.txt 2> err2.txt; rc=$?
[ $rc -eq 0 ] || fail "warp: exit code $rc: $(cat err2.txt)"
cat err1.txt err2.txt > err.txt
for want in "pal1.pal is short" "pal3.pal cannot be read" "qox.dat is short" "music.dat is short" "level.dat is short" \
            "FIRE.RAW cannot be found" "CLICK.RAW is empty" "ss3.cfg cannot be found"; do
  grep -q "^drellvane: data file $want" err.txt || fail "no line says '$want': $(cat err.txt)"
done
# Each once, however often the file is loaded.
[ "$(grep -c 'pal1.pal' err2.txt)" -eq 1 ] || fail "pal1.pal named more than once: $(cat err2.txt)"
echo ok
