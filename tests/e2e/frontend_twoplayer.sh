#!/usr/bin/env bash
# Two players on one keyboard: a battle that player 1 wins by shooting player 2 down (a
# planned flight, tests/e2e/campaign/twoplayer.keys), announced and counted; then a battle
# left with Esc, which destroys both ships and counts no win; then a third battle, whose
# start shows the counts the first two left.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
keys=$DRELL_SOURCE/tests/e2e/campaign

engage() { # ENGAGE, the VERSUS screen, and the key that starts the battle
    echo "mouse 160 224"
    echo "click"
    echo "wait 1500"
    echo "press SPACE"
}
{
    first_run_to_menu
    echo "mouse 160 114"
    echo "click"
    echo "wait 60"
    engage
    cat "$keys/twoplayer.keys"
    echo "wait 60"
    echo "shot won.png"
    echo "wait 200"
    engage
    echo "wait 20"
    echo "press ESC"
    echo "wait 100"
    echo "shot both.png"
    echo "wait 200"
    engage
    echo "wait 20"
    echo "press ESC"
    echo "wait 300"
    echo "press ESC"
    echo "wait 60"
    echo "press ESC"
    echo "wait 60"
} > two.txt
"$DRELLVANE" --headless --input two.txt --trace "$PWD/two.trace" --record "$PWD/two.demo" > out.txt 2> err.txt ||
    { cat err.txt; exit 1; }
grep -qx "THANKYOU FOR PLAYING DRELLVANE..." out.txt || { echo "no farewell"; exit 1; }

# The trace, one line per object a frame (frame, slot, class, controller, ...), split into
# battles.
split_battles two.trace
test -f battle3.trace -a ! -f battle4.trace || { echo "not three battles"; exit 1; }
ships() { last_frame "$1" | awk '$2 <= 2 { printf "%s", $2 }'; }
[ "$(ships battle1.trace)" = 1 ] || { echo "player 1 did not win the first battle: $(ships battle1.trace)"; exit 1; }
[ "$(ships battle2.trace)" = "" ] || { echo "Esc left a ship standing: $(ships battle2.trace)"; exit 1; }

# The win counts (the Kills of slots 1 and 2) at the start of each battle: the shot-down
# ship counts a kill and the win a second point; the Esc battle adds nothing.
kills() { "$DRELL_BUILD/tests/drell_autopilot" kills two.demo "$1"; }
[ "$(kills 1)" = "0 0" ] || { echo "the counts did not start at 0: $(kills 1)"; exit 1; }
[ "$(kills 2)" = "2 0" ] || { echo "the win was not counted: $(kills 2)"; exit 1; }
[ "$(kills 3)" = "2 0" ] || { echo "the battle left with Esc counted: $(kills 3)"; exit 1; }

# The announcements: one white line centred at (160, 80) on a black screen, and not the
# same line after the won battle as after the Esc battle.
python3 - won.png both.png <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["DRELL_SOURCE"], "tests", "e2e"))
from screen import pixels
boxes = []
for path in sys.argv[1:]:
    w, h, bpp, rows = pixels(path)
    lit = [(x, y) for y in range(h) for x in range(w) if any(rows[y][x * bpp:x * bpp + 3])]
    if not lit:
        sys.exit(path + ": nothing shown")
    xs, ys = [p[0] for p in lit], [p[1] for p in lit]
    box = (min(xs), min(ys), max(xs), max(ys))
    if not (70 <= box[1] and box[3] <= 100):
        sys.exit("%s: more than one line of text near y 80: %s" % (path, box))
    if abs((box[0] + box[2]) / 2 - 160) > 3:
        sys.exit("%s: the line is not centred: %s" % (path, box))
    boxes.append(box)
if boxes[0] == boxes[1]:
    sys.exit("the victory and the Esc battle were announced alike")
PY
echo ok
