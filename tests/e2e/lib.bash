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

# A trace without what each machine of a linked game holds from its own point of view: field
# 4, the controller (who flies the slot, seen from this machine).
shared_trace() { cut -d' ' -f1-3,5- "$1"; }

# The lines of a battle's last frame.
last_frame() { awk '$1 != f { f = $1; block = "" } { block = block $0 "\n" } END { printf "%s", block }' "$1"; }

# Runs a command under strace, recording every system call that names a file into $1; without
# a working strace (none installed, or tracing not allowed here) it runs the command alone and
# leaves $1 empty, saying so once. Usage: traced TRACEFILE program args...
traced() {
    local out=$1
    shift
    : > "$out"
    if command -v strace > /dev/null && strace -qq -o /dev/null true 2> /dev/null; then
        # The leak checker of sanitizer builds cannot run under a tracer.
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -s 4096 -e trace=%file -o "$out" "$@"
    else
        echo "note: strace cannot trace here; only the files left behind are checked" >&2
        "$@"
    fi
}

# Every path a traced run created, changed, renamed or removed (one per line, made absolute
# against the folder the run started in, $2): files opened for writing, and each name given
# to mkdir, rename, unlink, link, truncate, chmod, chown, utimes and the like.
written_paths() {
    awk -v cwd="$2" '
    function abs(p) { return p ~ /^\// ? p : cwd "/" p }
    function names(s,   rest, q) {
        rest = s
        while (match(rest, /"([^"\\]|\\.)*"/)) {
            q = substr(rest, RSTART + 1, RLENGTH - 2)
            print abs(q)
            rest = substr(rest, RSTART + RLENGTH)
        }
    }
    {
        if (!match($0, /^[0-9]+ +[a-z0-9_]+\(/)) next
        call = $0; sub(/^[0-9]+ +/, "", call); sub(/\(.*/, "", call)
        args = $0; sub(/^[0-9]+ +[a-z0-9_]+\(/, "", args)
        if (call ~ /^(open|openat|openat2)$/) {
            if (args ~ /O_WRONLY|O_RDWR|O_CREAT|O_TRUNC/) { match(args, /"([^"\\]|\\.)*"/); print abs(substr(args, RSTART + 1, RLENGTH - 2)) }
        } else if (call ~ /^(creat|mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|truncate|chmod|fchmodat|chown|lchown|fchownat|utime|utimes|utimensat|futimesat|mknod|mknodat|setxattr|lsetxattr|removexattr|lremovexattr)$/) {
            names(args)
        }
    }' "$1" | sort -u
}

# The paths of a traced run (trace file $1, started in $2) written outside the folder $3,
# leaving out the parents of $3 inside the home folder $4 (made on the way to it).
writes_outside() {
    written_paths "$1" "$2" |
        awk -v f="$3" -v h="$4" '$0 == f || index($0, f "/") == 1 { next }
                                 index(f, $0 "/") == 1 && index($0, h "/") == 1 { next } { print }'
}

# Skips the script when one of the tools named is not installed.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
    done
}

# start_xvfb [WIDTHxHEIGHT]: a bare X server (no window manager; 1024x768 unless given) on a
# display of its own for a script that runs the game in a window: DISPLAY is set and $xvfb
# holds the server's process once it answers. Without Xvfb the script is skipped. The server
# picks a display nobody holds and names it once it takes clients. An EXIT trap stops it; a
# script that sets its own trap afterwards kills $xvfb there.
start_xvfb() {
    local size=${1:-1024x768}
    need Xvfb
    : > xvfb.display
    trap 'kill $xvfb 2> /dev/null || true' EXIT
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3> xvfb.display > xvfb.txt 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [ "$(wc -l < xvfb.display)" -ge 1 ] && break
        kill -0 $xvfb 2> /dev/null || break
        sleep 0.1
    done
    [ "$(wc -l < xvfb.display)" -ge 1 ] || { echo "the X server did not start"; cat xvfb.txt; exit 1; }
    export DISPLAY=:$(cat xvfb.display)
}
