#!/usr/bin/env bash
# The Debian package: built with CPack, its dependencies found from what the program links,
# its files where Debian puts a game's (checked by lintian, which must find no error and no
# warning). As root, with apt-get, on a machine without the
# game, it is installed with apt-get, played from /usr/bin as a player would (empty home,
# unrelated folder, writing nothing but the player's folder), and removed with apt-get
# remove, leaving nothing behind. Where that cannot be done the package is unpacked into a
# private root and that copy is played, and the test says so.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
mkdir io pkg
cpack -G DEB --config "$DRELL_BUILD/CPackConfig.cmake" -B "$WORK/pkg" > io/cpack.txt 2>&1 ||
    { cat io/cpack.txt; exit 1; }
deb=$(ls pkg/drellvane_*.deb)
dpkg-deb -f "$deb" Package Section Architecture Depends > io/control.txt
grep -qx 'Package: drellvane' io/control.txt
grep -qx 'Section: games' io/control.txt
grep -qx "Architecture: $(dpkg --print-architecture)" io/control.txt
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u > io/depends.txt
grep -qx 'libsdl2-2.0-0' io/depends.txt || { echo "no dependency on the SDL2 runtime: $(cat io/depends.txt)"; exit 1; }
if grep -- '-dev$' io/depends.txt; then echo "the package depends on development packages"; exit 1; fi

# Every library the program links is brought by a package it depends on.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
readelf -d "$DRELL_BUILD/drellvane" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' > io/needed.txt
[ -s io/needed.txt ]
while read -r lib; do
    owner=$( (dpkg -S "/usr/lib/$multiarch/$lib" || dpkg -S "/lib/$multiarch/$lib") 2> /dev/null |
        head -1 | sed 's/[:,].*//')
    [ -n "$owner" ] || { echo "no package has $lib"; exit 1; }
    grep -qx "$owner" io/depends.txt || { echo "$lib comes from $owner, which the package does not depend on"; exit 1; }
done < io/needed.txt

dpkg-deb -c "$deb" | awk '{ print $6 }' > io/contents.txt
for f in ./usr/games/drellvane ./usr/share/games/drellvane/config2.dat ./usr/share/games/drellvane/level.dat \
    ./usr/share/applications/drellvane.desktop ./usr/share/icons/hicolor/256x256/apps/drellvane.png \
    ./usr/share/man/man6/drellvane.6.gz ./usr/share/doc/drellvane/README.md \
    ./usr/share/doc/drellvane/copyright ./usr/share/doc/drellvane/changelog.gz; do
    grep -qx "$f" io/contents.txt || { echo "the package lacks $f"; exit 1; }
done
if grep -v '^\./usr/' io/contents.txt | grep -vx '\./'; then echo "the package has files outside /usr"; exit 1; fi
if grep -E '^\./usr/(bin/|share/drellvane/)' io/contents.txt; then echo "the package has the plain install's layout"; exit 1; fi
# The changelog's version is the package's.
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/drellvane/changelog.gz | gzip -dc | head -1 |
    grep -q "^drellvane ($version) " || { echo "the changelog does not start with version $version"; exit 1; }

# Debian's checks for packages. What remains are notes (I:) that a maintainer accepts: the
# .comment section CPack's strip leaves, and hardening beyond what the compiler does by default
# (immediate binding, fortified string functions).
command -v lintian > /dev/null || { echo "lintian is missing (tools/deps.sh installs it)"; exit 1; }
lintian --fail-on error,warning --display-info "$deb" > io/lintian.txt 2>&1 ||
    { echo "lintian finds errors or warnings:"; cat io/lintian.txt; exit 1; }

# One first run of program $1 from an unrelated folder with an empty home, speed FASTEST; the
# settings land in the player's folder, and nothing is written anywhere else.
play() {
    rm -rf home elsewhere && mkdir home elsewhere
    { first_run_to_menu; printf 'mouse 230 204\nclick\nwait 20\npress ESC\nwait 40\n'; } > io/run.txt
    (cd elsewhere && HOME=$WORK/home traced "$WORK/io/run.trace" timeout 120 "$1" --headless \
        --input "$WORK/io/run.txt" > "$WORK/io/run.out" 2>&1) || { echo "$1 failed"; cat io/run.out; exit 1; }
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." io/run.out
    local player=$WORK/home/.local/share/drellvane
    [ "$(tr -d '\r' < "$player/config.dat" | sed -n 7p)" = 2 ] ||
        { echo "the settings were not saved in the player's folder"; exit 1; }
    [ -z "$(ls -A elsewhere)" ] || { echo "the game wrote into the folder it ran in"; exit 1; }
    [ "$(cd home && find . -type f | sort | tr '\n' ' ')" = \
        "./.local/share/drellvane/config.dat ./.local/share/drellvane/ss3.cfg " ] ||
        { echo "unexpected files in the home folder:"; find home; exit 1; }
    writes_outside io/run.trace "$WORK/elsewhere" "$player" "$WORK/home" > io/outside.txt
    [ ! -s io/outside.txt ] || { echo "$1 wrote outside the player's folder:"; cat io/outside.txt; exit 1; }
}
unpacked() { # the way without apt-get: the package's own files, unpacked and played
    echo "SKIP installing with apt-get: $1; the unpacked package is played instead"
    dpkg-deb -x "$deb" root
    play "$WORK/root/usr/bin/drellvane"
}
present() { # the package is known to dpkg as more than removed or never installed
    case "$(dpkg-query -W -f='${db:Status-Abbrev}' drellvane 2> /dev/null || true)" in
        "" | ?n* | ?c*) return 1 ;;
        *) return 0 ;;
    esac
}

[ "$(id -u)" -eq 0 ] || { unpacked "not root"; exit 0; }
command -v apt-get > /dev/null || { unpacked "no apt-get on this machine"; exit 0; }
# One package test at a time on this machine: another one's removal must not pull the game
# away. A test that was killed while the game was installed leaves its mark; the next one
# removes what it left.
exec 9> /tmp/drellvane-package-test.lock
flock -w 300 9 || { echo "another package test has held the lock for five minutes"; exit 1; }
mark=/tmp/drellvane-package-test.installed
apt_get() { DEBIAN_FRONTEND=noninteractive timeout 300 apt-get -y -qq -o DPkg::Lock::Timeout=120 "$@"; }
if [ -e "$mark" ] && present; then
    echo "removing the package a killed test left installed"
    apt_get remove drellvane > io/apt-left.txt 2>&1 || { cat io/apt-left.txt; exit 1; }
fi
rm -f "$mark"
if present; then unpacked "drellvane is installed here already, and not by a test"; exit 0; fi

cleanup() { apt_get remove drellvane > /dev/null 2>&1 && rm -f "$mark" || true; }
trap cleanup EXIT
touch "$mark"
apt_get install --no-install-recommends "$WORK/$deb" > io/apt.txt 2>&1 || { cat io/apt.txt; exit 1; }
dpkg-query -W -f='${db:Status-Abbrev}' drellvane | grep -q '^ii' || { echo "apt-get did not install the package"; exit 1; }
dpkg -L drellvane | sort > io/listed.txt
game=/usr/games/drellvane
grep -qx "$game" io/listed.txt || { echo "the package puts no game in /usr/games"; exit 1; }
[ "$(PATH=/usr/games:/usr/bin command -v drellvane)" = "$game" ]
data=/usr/share/games/drellvane
HOME=$WORK/home "$game" --help | grep -q "^Here: data from $data, " || { echo "the installed game does not find $data"; exit 1; }
zcat /usr/share/man/man6/drellvane.6.gz | grep -q '^\.TH DRELLVANE 6' || { echo "the installed manual page is not the game's"; exit 1; }
before=$(find $data -printf '%y %m %s %T@ %p\n' | sort; md5sum $data/* | sort)
play "$game"
[ "$(find $data -printf '%y %m %s %T@ %p\n' | sort; md5sum $data/* | sort)" = "$before" ] ||
    { echo "the game changed its installed data"; exit 1; }

apt_get remove drellvane > io/remove.txt 2>&1 || { cat io/remove.txt; exit 1; }
trap - EXIT
rm -f "$mark"
if present; then echo "apt-get remove left the package $(dpkg-query -W -f='${db:Status-Abbrev}' drellvane)"; exit 1; fi
while read -r f; do
    # Folders the package shares with others (/usr/share/man) stay; its own files and
    # folders go.
    if [ -f "$f" ] || [ -L "$f" ]; then echo "$f is left after removing the package"; exit 1; fi
done < io/listed.txt
for d in /usr/share/games/drellvane /usr/share/doc/drellvane; do
    [ ! -e "$d" ] || { echo "$d is left after removing the package"; exit 1; }
done
