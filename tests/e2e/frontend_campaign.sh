#!/usr/bin/env bash
# The one-player campaign from the menus: all three levels flown and won by planned flights
# (tests/e2e/campaign/level*.keys), after which the one-player menu comes back with start
# level 3; ENGAGE then replays level 3, and Esc abandons it as lost. Then a run that types
# the level 2 password in lower case and starts at level 2.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
keys=$DRELL_SOURCE/tests/e2e/campaign

# The first-run questions, the intro cut short, ONE PLAYER GAME.
{
    first_run_to_menu
    echo "mouse 160 104"
    echo "click"
    echo "wait 60"
} > start.txt
# Into a battle from its briefing, Esc at once (the battle lost), then Esc out of the
# one-player menu and the main menu.
abandon_and_quit() {
    echo "press SPACE"
    echo "wait 20"
    echo "press ESC"
    echo "wait 600"
    echo "press ESC"
    echo "wait 60"
    echo "press ESC"
    echo "wait 60"
}
# Each battle starts at the key press at "Press any key to commence combat"; the flight's
# keys follow at once, as they were planned.
{
    cat start.txt
    echo "mouse 160 144"
    echo "click"
    for level in 1 2 3; do
        echo "wait 1500"
        echo "press SPACE"
        cat "$keys/level$level.keys"
    done
    echo "wait 600"
    echo "shot menu_after.png"
    # ENGAGE once more: the campaign starts again at level 3; Esc abandons it.
    echo "mouse 160 144"
    echo "click"
    echo "wait 1500"
    abandon_and_quit
} > campaign.txt
"$DRELLVANE" --headless --input campaign.txt --trace "$PWD/campaign.trace" > out.txt 2> err.txt ||
    { cat err.txt; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." out.txt || { echo "no farewell"; exit 1; }

# The trace, one line per object a frame (frame, slot, class, controller, X, Y, ...), split
# into battles.
split_battles campaign.trace
test -f battle4.trace || { echo "fewer than four battles were fought"; exit 1; }
test ! -f battle5.trace || { echo "more than four battles were fought"; exit 1; }
# Where the player's ship stands in a battle's first frame tells the level.
# (It has moved less than a unit by then; tens of units tell the levels apart.)
start_of() { awk '$2 == 1 { printf "%d %d\n", int($5 / 10 + 0.5) * 10, int($6 / 10 + 0.5) * 10; exit }' "$1"; }
level_at() {
    case "$(start_of "$1")" in
    "7000 3000") echo 1 ;; "7000 2750") echo 2 ;; "5600 3200") echo 3 ;; *) echo "?" ;;
    esac
}
for b in 1 2 3; do
    [ "$(level_at battle$b.trace)" = $b ] || { echo "battle $b was not level $b: $(start_of battle$b.trace)"; exit 1; }
    # Won: in the battle's last frame the player's ship is there and no hostile ship is.
    last_frame battle$b.trace | awk '$2 == 1 { me = 1 } $2 >= 2 && $2 <= 16 && $4 == 2 { foe = 1 }
        END { exit !(me && !foe) }' || { echo "level $b was not won"; exit 1; }
done
# After the campaign the start level is the last one played.
[ "$(level_at battle4.trace)" = 3 ] || { echo "ENGAGE after the campaign did not start level 3"; exit 1; }
# Esc abandoned it: the player's ship is gone in that battle's last frame.
last_frame battle4.trace | awk '$2 == 1 { there = 1 } END { exit there }' ||
    { echo "Esc did not end level 3 as lost"; exit 1; }
test -s menu_after.png

# The level 2 password typed in lower case: ENGAGE starts at level 2.
{
    cat start.txt
    echo "mouse 160 114"
    echo "click"
    echo "wait 30"
    echo 'type iron tide\r'
    echo "wait 60"
    echo "shot startlevel.png"
    echo "mouse 160 144"
    echo "click"
    echo "wait 1500"
    echo "shot briefing.png"
    abandon_and_quit
} > password.txt
rm -f config.dat
"$DRELLVANE" --headless --input password.txt --trace "$PWD/password.trace" > out2.txt 2> err2.txt ||
    { cat err2.txt; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." out2.txt || { echo "no farewell after the password run"; exit 1; }
[ "$(level_at password.trace)" = 2 ] || { echo "the password did not start level 2: $(start_of password.trace)"; exit 1; }
test -s startlevel.png
test -s briefing.png
echo ok
