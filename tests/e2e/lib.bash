# Pieces that the front-end end-to-end scripts share; each script sources this file.
# (Only *.sh files are run as tests, so this one is never run by itself.)

# Input script lines for a first run: the three questions answered (a sound card, effects,
# no music), the intro cut short with two Space presses, and the main menu waiting.
first_run_to_menu() {
    cat <<'S'
wait 5
type Y
type Y
type N
wait 100
press SPACE
wait 100
press SPACE
wait 150
S
}

# Splits a trace (one line per object a frame: frame, slot, class, controller, X, Y, ...)
# into battle1.trace, battle2.trace, ... The frame count runs on modulo 360 through a
# battle, so a battle starts wherever it does not follow on.
split_battles() {
    awk 'NR == 1 || ($1 != last && $1 != (last + 1) % 360) { n++ } { last = $1; print > ("battle" n ".trace") }' "$1"
}

# The lines of a battle's last frame.
last_frame() { awk '$1 != f { f = $1; block = "" } { block = block $0 "\n" } END { printf "%s", block }' "$1"; }
