#!/usr/bin/env bash
# The Debian package: built with CPack, its dependencies found from what the program links,
# its files where a distribution puts them. As root on a machine without the game, it is
# installed with apt-get, played from /usr/bin as a player would (empty home, unrelated
# folder), and purged again, leaving nothing behind. Otherwise the package is unpacked into a
# private root and that copy is played.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
mkdir io pkg
cpack -G DEB --config "$DRELL_BUILD/CPackConfig.cmake" -B "$WORK/pkg" > io/cpack.txt 2>&1 ||
    { cat io/cpack.txt; exit 1; }
deb=$(ls pkg/drellvane_*.deb)
dpkg-deb -f "$deb" Depends > io/depends.txt
grep -q 'libsdl2-2.0-0' io/depends.txt || { echo "no dependency on the SDL2 runtime: $(cat io/depends.txt)"; exit 1; }
grep -q 'libc6' io/depends.txt
dpkg-deb -c "$deb" | awk '{ print $6 }' > io/contents.txt
for f in ./usr/bin/drellvane ./usr/share/drellvane/config2.dat ./usr/share/drellvane/level.dat \
    ./usr/share/applications/drellvane.desktop ./usr/share/icons/hicolor/256x256/apps/drellvane.png \
    ./usr/share/man/man6/drellvane.6 ./usr/share/doc/drellvane/README.md; do
    grep -qx "$f" io/contents.txt || { echo "the package lacks $f"; exit 1; }
done

play() { # program: one first run from an unrelated folder with an empty home, speed FASTEST
    rm -rf home elsewhere && mkdir home elsewhere
    { first_run_to_menu; printf 'mouse 230 204\nclick\nwait 20\npress ESC\nwait 40\n'; } > io/run.txt
    (cd elsewhere && HOME=$WORK/home timeout 120 "$1" --headless --input "$WORK/io/run.txt" > "$WORK/io/run.out" 2>&1) ||
        { echo "$1 failed"; cat io/run.out; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." io/run.out
    [ "$(tr -d '\r' < home/.local/share/drellvane/config.dat | sed -n 7p)" = 2 ] ||
        { echo "the settings were not saved in the player's folder"; exit 1; }
    [ -z "$(ls -A elsewhere)" ] || { echo "the game wrote into the folder it ran in"; exit 1; }
}

# One package test at a time on this machine: another one's purge must not pull the game away.
exec 9> /tmp/drellvane-package-test.lock
flock -w 600 9 || { echo "another package test holds the lock"; exit 1; }
installed=$(dpkg-query -W -f='${Status}' drellvane 2>/dev/null || true)
if [ "$(id -u)" -ne 0 ] || [ -n "$installed" ]; then
    # Not ours to install (or the player's own copy is there): play an unpacked copy.
    dpkg-deb -x "$deb" root
    play "$WORK/root/usr/bin/drellvane"
    exit 0
fi
cleanup() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=120 drellvane > /dev/null 2>&1 || true; }
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 \
    "$WORK/$deb" > io/apt.txt 2>&1 || { cat io/apt.txt; exit 1; }
before=$(md5sum /usr/share/drellvane/* | sort)
play /usr/bin/drellvane
[ "$(md5sum /usr/share/drellvane/* | sort)" = "$before" ] || { echo "the game changed its installed data"; exit 1; }
cleanup
trap - EXIT
[ -z "$(dpkg-query -W -f='${Status}' drellvane 2>/dev/null | grep ' installed')" ] || { echo "not removed"; exit 1; }
for f in /usr/bin/drellvane /usr/share/drellvane /usr/share/doc/drellvane /usr/share/applications/drellvane.desktop \
    /usr/share/man/man6/drellvane.6; do
    [ ! -e "$f" ] || { echo "$f is left after purging the package"; exit 1; }
done
