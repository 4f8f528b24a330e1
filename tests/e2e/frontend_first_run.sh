#!/usr/bin/env bash
# A first run: the three questions answered, the intro cut short, every row of the main menu
# changed, player 1's keys bound, ship 3 renamed, out with Esc. Then a second run that starts
# from the settings the first one saved.
set -euo pipefail
cd "$WORK"
source "$DRELL_SOURCE/tests/e2e/lib.bash"
rm -f config.dat
{
    first_run_to_menu
    cat <<'S'
shot menu_first.png
# Effects off and on, music on, each speed, the volume track at its middle.
mouse 100 184
click
wait 20
mouse 200 184
click
wait 20
mouse 200 194
click
wait 20
mouse 230 204
click
wait 10
mouse 90 204
click
wait 10
mouse 160 204
click
wait 10
mouse 160 224
click
wait 20
shot menu_changed.png
# Ship names: ship 3 renamed on the text screen, "10" and "257" change nothing.
mouse 160 164
click
wait 40
type 10\r
wait 10
type 257\r
wait 10
type 3\r
wait 10
type Starhammer of the Outer Reach\r
wait 10
shot editor.png
type q\r
wait 60
# Player 1's keys from the one-player menu; the first J twice is refused.
mouse 160 104
click
wait 60
mouse 160 104
click
wait 20
press J
wait 10
press J
wait 50
press L
wait 10
press I
wait 10
press K
wait 10
press SPACE
wait 10
shot keys.png
press M
wait 20
press ESC
wait 40
press ESC
wait 40
S
} > first.txt
"$DRELLVANE" --headless --input first.txt > first.out
grep -q "Do you have a soundblaster compatible soundcard?(Y/N)?" first.out
grep -q "Do you want digital music?(Y/N)?" first.out
grep -q "THANKYOU FOR PLAYING DRELLVANE..." first.out
grep -q "3) Starhammer of the Outer" first.out
test -f config.dat
mapfile -t line < <(tr -d '\r' < config.dat)
expect() { # line number, value
    if [ "${line[$(($1 - 1))]}" != "$2" ]; then
        echo "config.dat line $1 is '${line[$(($1 - 1))]}', expected '$2'" >&2
        exit 1
    fi
}
test "${#line[@]}" -eq 37
expect 4 TRUE            # effects back on
expect 5 TRUE            # music on
expect 6 127             # the middle of the volume track
expect 7 1               # AVERAGE, the last speed picked
expect 8 36              # J: anticlockwise
expect 9 38              # L: clockwise
expect 10 23             # I: forward
expect 11 57             # SPACE: fire
expect 12 37             # K: reverse
expect 13 50             # M: special
expect 22 "Starhammer of the Outer R"  # cut to 25 characters
expect 20 "$(sed -n 20p config2.dat | tr -d '\r')"
# CR LF after every line, the last one too.
test "$(tail -c 2 config.dat | od -An -c | tr -d ' ')" = '\r\n'
cp config.dat first.dat

# The second run asks nothing and starts with the saved settings.
cat > second.txt <<'S'
wait 60
press SPACE
wait 100
press SPACE
wait 150
shot menu_second.png
press ESC
wait 30
S
"$DRELLVANE" --headless --input second.txt > second.out
if grep -q "soundcard" second.out; then echo "second run asked the questions again" >&2; exit 1; fi
cmp first.dat config.dat
test -s menu_second.png
