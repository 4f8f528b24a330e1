#!/usr/bin/env bash
# README's own commands, run as they stand there: the one-machine network recipe, each station
# in a folder of its own. Its lines are taken from README.md; the program they name is a
# stand-in that runs the real one headless with a script per station (the folder's name), so
# the two stations gather, fly a short battle and leave. Each must then have its own
# config.dat in its own folder, and nothing may be written to the player's folder.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/netgame.bash"
# The recipe's stations write beside their scripts, not in launcher folders.
recipe_hashes() { grep -o 'shared hash [0-9a-f]*' "$1.err" | awk '{print $3}'; }
show_station() { echo "== $1: out"; tail -n 30 "$1.out"; echo "== $1: err"; tail -n 20 "$1.err"; }
socket=44070

# The code lines that follow the recipe's sentence, up to the next paragraph.
awk '/^On one machine, start each station in a folder of its own/ { on = 1; next }
     on && /^    / { print substr($0, 5); seen = 1; next }
     on && seen && !/^$/ { exit }' "$DRELL_SOURCE/README.md" > recipe.sh
grep -q 'build/default/drellvane' recipe.sh || { echo "README has no one-machine network recipe:"; cat recipe.sh; exit 1; }

# The source tree as the recipe sees it: the build's data and the program.
mkdir -p top/build/default
ln -s "$DRELL_DATA" top/build/default/data
# The second station starts a moment after the first, as a player starts it, so that the
# first to engage is the one whose script gathers.
cat > top/build/default/drellvane <<S
#!/bin/sh
name=\$(basename "\$PWD")
[ "\$name" = one ] || sleep 1
exec timeout 240 "$DRELLVANE_PROGRAM" "\$@" --headless --realtime --input "$WORK/\$name.txt" \\
    --trace "$WORK/\$name.trace" > "$WORK/\$name.out" 2> "$WORK/\$name.err"
S
chmod +x top/build/default/drellvane

{
    net_menu $socket
    net_engage
    echo "wait 600"
    echo "press SPACE" # the roster: the two of us
    net_commence
    printf 'down UP\nwait 120\nup UP\n'
    net_leave 600
} > one.txt
{
    net_menu $socket
    # Another ship, on another side.
    printf 'mouse 110 114\nclick\nwait 60\nmouse 290 214\nclick\nwait 60\nmouse 40 214\nclick\nwait 60\n'
    net_engage
    echo "wait 180"
    net_commence
    printf 'down LEFT\nwait 60\nup LEFT\nwait 60\npress ESC\n'
    net_leave 600
} > two.txt

# The recipe starts the first station in the background and the second in the foreground; the
# shell that runs it then waits for the first one too.
echo wait >> recipe.sh
(cd top && bash -e ../recipe.sh) || { show_station one; show_station two; echo "the recipe failed"; exit 1; }
for s in one two; do
    grep -qx "THANKYOU FOR PLAYING DRELLVANE..." $s.out || { show_station $s; echo "$s did not end"; exit 1; }
    [ "$(recipe_hashes $s | wc -l)" = 1 ] || { show_station $s; echo "$s: not one battle"; exit 1; }
done
grep -q "You are player number 1" one.out || { echo "one did not gather"; exit 1; }
grep -q "Successful, You are player number 2" two.out || { echo "two did not join"; exit 1; }
[ "$(recipe_hashes one)" = "$(recipe_hashes two)" ] || { echo "the stations computed different battles"; exit 1; }

# Each station saved its settings in its own folder, and nothing went to the player's folder.
for s in one two; do
    test -s top/$s/config.dat || { echo "station $s has no config.dat of its own"; ls -la top/$s; exit 1; }
done
[ ! -e "$HOME/.local/share/drellvane" ] ||
    { echo "the stations wrote to the player's folder:"; ls -la "$HOME/.local/share/drellvane"; exit 1; }
echo ok
