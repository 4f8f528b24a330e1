#!/usr/bin/env bash
# The installed game: `cmake --install` with DESTDIR into a private tree, then the installed
# program run headless from an unrelated folder with an empty home. Its data come from the
# installed share folder beside its bin folder; the settings it saves, the sound set-up and
# a screenshot given by bare name land in ~/.local/share/drellvane, and nowhere else. A second
# run reads the settings back; every file the two runs write is traced. The desktop entry, the
# icons and the manual page are checked as installed, and a plain --prefix install, moved
# elsewhere, still finds its data.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
mkdir io
DESTDIR=$WORK/stage cmake --install "$DRELL_BUILD" --prefix /usr/local > io/install.txt
prefix=$WORK/stage/usr/local
game=$prefix/bin/drellvane
test -x "$game"
for f in config2.dat level.dat pal1.pal pal3.pal music.dat FIRE.RAW qox.dat; do
    test -f "$prefix/share/drellvane/$f" || { echo "not installed: share/drellvane/$f"; exit 1; }
done
test ! -e "$prefix/share/drellvane/.mkdata-stamp"
test -f "$prefix/share/doc/drellvane/README.md"
test -f "$prefix/share/doc/drellvane/COMPATIBILITY.md"
# The Debian package's own layout is for the package alone.
for f in games share/games share/man/man6/drellvane.6.gz share/doc/drellvane/changelog.gz; do
    test ! -e "$prefix/$f" || { echo "a plain install has the package's $f"; exit 1; }
done

# Without DESTDIR the same tree lands in the prefix itself; moved elsewhere it still finds
# its data beside its bin folder.
cmake --install "$DRELL_BUILD" --prefix "$WORK/plain" > io/install-plain.txt
diff <(cd "$prefix" && find . -printf '%y %m %s %p\n' | sort) <(cd plain && find . -printf '%y %m %s %p\n' | sort) ||
    { echo "--prefix and DESTDIR install different trees"; exit 1; }
mv plain moved
HOME=$WORK/home moved/bin/drellvane --help > io/moved-help.txt
grep -qx "Here: data from $WORK/moved/share/drellvane, your files in $WORK/home/.local/share/drellvane." io/moved-help.txt ||
    { echo "the moved tree does not find its data:"; tail -1 io/moved-help.txt; exit 1; }

# The desktop entry and the icons, each the size its folder says.
desktop-file-validate "$prefix/share/applications/drellvane.desktop"
grep -qx 'Categories=Game;ArcadeGame;' "$prefix/share/applications/drellvane.desktop"
for n in 32 64 128 256; do
    icon=$prefix/share/icons/hicolor/${n}x$n/apps/drellvane.png
    size=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$size" = "${n}x$n" ] || { echo "icon ${n}x$n is $size"; exit 1; }
done

# The manual page renders without a warning and lists exactly the options --help lists.
page=$prefix/share/man/man6/drellvane.6
MANWIDTH=80 man --warnings -l "$page" > io/page.txt 2> io/page-warnings.txt
[ ! -s io/page-warnings.txt ] || { cat io/page-warnings.txt; exit 1; }
for s in NAME SYNOPSIS PLAYING KEYS OPTIONS 'LINK OPTIONS' FILES; do
    grep -qx "$s" io/page.txt || { echo "the manual page has no section $s"; exit 1; }
done
"$game" --help | grep -oE '^  --[a-z0-9-]+' | tr -d ' ' | sort > io/help-options.txt
grep -oE '^ {7}--[a-z0-9-]+' io/page.txt | tr -d ' ' | sort > io/page-options.txt
[ "$(wc -l < io/help-options.txt)" -ge 20 ] || { echo "too few options in --help"; exit 1; }
diff io/help-options.txt io/page-options.txt || { echo "--help and the manual page list different options"; exit 1; }
"$game" --help | grep -q '\.local/share/drellvane' || { echo "--help does not say where your files go"; exit 1; }

# The run: a first start (questions, intro), the speed set to FASTEST, out with Esc.
mkdir -p home elsewhere
{
    first_run_to_menu
    cat <<'S'
mouse 230 204
click
wait 20
press ESC
wait 40
S
} > io/first.txt
# Everything in the work folder but io/ and the home folder: every file, folder and link with
# its mode, size, time and (for files) checksum. The installed tree, the folder the game runs
# in, the temporary folder it is given and the copy of the data all lie in it.
snapshot() {
    (cd "$WORK" && find . \( -path ./io -o -path ./home \) -prune -o -printf '%y %m %s %T@ %p\n' | sort &&
        find . \( -path ./io -o -path ./home \) -prune -o -type f -print0 | sort -z | xargs -0 md5sum)
}
mkdir tmp
export TMPDIR=$WORK/tmp
[ -z "$(ls -A home)" ] && [ -z "$(ls -A elsewhere)" ]
snapshot > io/before.txt
(cd elsewhere && HOME=$WORK/home traced "$WORK/io/first.trace" timeout 120 "$game" --headless \
    --input "$WORK/io/first.txt" --screenshot end.png > "$WORK/io/first.out" 2> "$WORK/io/first.err") ||
    { echo "the installed game failed"; cat io/first.err; exit 1; }
grep -q "Do you have a soundblaster compatible soundcard?(Y/N)?" io/first.out
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." io/first.out
player=$WORK/home/.local/share/drellvane
test -f "$player/config.dat" || { echo "config.dat is not in the player's folder"; ls -laR home; exit 1; }
mapfile -t line < <(tr -d '\r' < "$player/config.dat")
# The answers (a card, effects, no music) and the speed: 1 in the shipped config2.dat, 2 now.
[ "$(tr -d '\r' < "$prefix/share/drellvane/config2.dat" | sed -n 7p)" = 1 ]
[ "${#line[@]}" -eq 37 ] && [ "${line[3]}" = TRUE ] && [ "${line[4]}" = FALSE ] && [ "${line[6]}" = 2 ] ||
    { echo "config.dat does not hold the run's settings"; exit 1; }
grep -q 'SOUNDCARD BASE PORT = 220' "$player/ss3.cfg"
test -s "$player/end.png"
cp "$player/config.dat" io/first.dat

# The second run reads the saved settings: no questions, and they are saved back unchanged
# (read from config2.dat they would ask the questions and save speed 1).
cat > io/second.txt <<'S'
wait 60
press SPACE
wait 100
press SPACE
wait 150
press ESC
wait 30
S
(cd elsewhere && HOME=$WORK/home traced "$WORK/io/second.trace" timeout 120 "$game" --headless \
    --input "$WORK/io/second.txt" > "$WORK/io/second.out" 2>&1) ||
    { echo "the second run failed"; cat io/second.out; exit 1; }
if grep -q soundcard io/second.out; then echo "the second run did not read the saved settings"; exit 1; fi
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." io/second.out
cmp io/first.dat "$player/config.dat"

# Nothing was written anywhere but the player's folder: not in the installed tree, the folder
# the game ran in, the temporary folder or elsewhere in the home folder. Every call that
# wrote a file (when strace can trace here) and everything left behind say so.
for run in first second; do
    writes_outside "io/$run.trace" "$WORK/elsewhere" "$player" "$WORK/home" > "io/$run.outside"
    [ ! -s "io/$run.outside" ] || { echo "the $run run wrote outside the player's folder:"; cat "io/$run.outside"; exit 1; }
done
if [ -s io/first.trace ]; then
    # The trace did see the game's own writes, so an empty list above means something.
    written_paths io/first.trace "$WORK/elsewhere" | grep -qx "$player/config.dat"
fi
snapshot > io/after.txt
diff io/before.txt io/after.txt || { echo "the game wrote outside the player's folder"; exit 1; }
(cd "$WORK" && find home -mindepth 1 -printf '%y %p\n' | sort) > io/home.txt
printf '%s\n' "d home/.local" "d home/.local/share" "d home/.local/share/drellvane" \
    "f home/.local/share/drellvane/config.dat" "f home/.local/share/drellvane/end.png" \
    "f home/.local/share/drellvane/ss3.cfg" | diff - io/home.txt ||
    { echo "unexpected files in the home folder"; exit 1; }

# A demo recorded by bare name goes to the player's folder and plays back from there.
printf 'wait 10\npress ESC\nwait 30\npress ESC\n' > io/esc.txt
(cd elsewhere && HOME=$WORK/home timeout 120 "$game" --headless --warp 1 --input "$WORK/io/esc.txt" \
    --record duel.demo > /dev/null 2>&1)
test -s "$player/duel.demo" || { echo "the demo is not in the player's folder"; exit 1; }
(cd elsewhere && HOME=$WORK/home timeout 120 "$game" --headless --playdemo duel.demo --input "$WORK/io/esc.txt" \
    > /dev/null 2> "$WORK/io/play.err") || { echo "the demo did not play from the player's folder"; cat io/play.err; exit 1; }
[ -z "$(ls -A elsewhere)" ] || { echo "files were written into the folder the game ran in: $(ls -A elsewhere)"; exit 1; }

# XDG_DATA_HOME moves the player's folder; a file named with a folder stays where it says.
mkdir xdg
(cd elsewhere && HOME=$WORK/home XDG_DATA_HOME=$WORK/xdg timeout 120 "$game" --headless \
    --input "$WORK/io/first.txt" --screenshot ./here.png > /dev/null 2>&1)
test -f xdg/drellvane/config.dat
test -f elsewhere/here.png
test ! -e xdg/drellvane/here.png

# Run from its build folder the program reads the build's data/, and keeps the player's files
# in the player's folder too.
mkdir home2 elsewhere2
(cd elsewhere2 && HOME=$WORK/home2 timeout 120 "$DRELLVANE_PROGRAM" --headless --input "$WORK/io/first.txt" \
    > "$WORK/io/build.out" 2>&1) || { echo "the build's program failed"; cat io/build.out; exit 1; }
grep -q "Do you have a soundblaster compatible soundcard?(Y/N)?" io/build.out
[ "$(tr -d '\r' < home2/.local/share/drellvane/config.dat | sed -n 7p)" = 2 ]
[ -z "$(ls -A elsewhere2)" ] || { echo "the build's program wrote into the folder it ran in"; exit 1; }

# An installed tree that lost its data files says which file and which folder, and writes
# nothing. (One lost file is named as it is loaded, and the game goes on.)
mv "$prefix/share/drellvane" "$prefix/share/drellvane.lost"
mkdir "$prefix/share/drellvane"
mkdir home3
rc=0
(cd elsewhere && HOME=$WORK/home3 timeout 60 "$game" --headless --input "$WORK/io/first.txt" > /dev/null \
    2> "$WORK/io/lost.err") || rc=$?
[ $rc -eq 2 ] || { echo "a missing data file: exit code $rc"; exit 1; }
grep -q "pal3.pal is not in $prefix/share/drellvane; .*--data DIR" io/lost.err || { cat io/lost.err; exit 1; }
[ -z "$(ls -A home3)" ] || { echo "files were written after a missing data file"; exit 1; }
rmdir "$prefix/share/drellvane" && mv "$prefix/share/drellvane.lost" "$prefix/share/drellvane"

# The machine options a player sets once are read from the player's folder.
mkdir -p home4/.local/share/drellvane
printf '# my machine\n--link-timeout 0\n' > home4/.local/share/drellvane/drellvane.cfg
rc=0
(cd elsewhere && HOME=$WORK/home4 timeout 60 "$game" --headless --input "$WORK/io/first.txt" > /dev/null \
    2> "$WORK/io/cfg.err") || rc=$?
[ $rc -eq 2 ] || { echo "a bad drellvane.cfg in the player's folder: exit code $rc"; exit 1; }
grep -q "home4/.local/share/drellvane/drellvane.cfg:2: --link-timeout must be at least 1" io/cfg.err ||
    { echo "drellvane.cfg was not read from the player's folder:"; cat io/cfg.err; exit 1; }
