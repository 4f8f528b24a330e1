#!/usr/bin/env bash
# A save killed in the middle leaves the old file or the new one, never a part of one: the
# game is run with every write to the file slowed (strace delays the system call) and killed
# at a random moment while it writes, many times over, for "ss3.cfg" (written at start-up
# from BLASTER) and "config.dat" (written at the end). And a finished save reaches the disk
# before its name does: the file is flushed, renamed over the old one, and its folder flushed.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
command -v strace > /dev/null || { echo "skipped: no strace to slow the writes"; exit 0; }
strace -o /dev/null true 2> /dev/null || { echo "skipped: strace may not trace here"; exit 0; }
# The leak checker cannot run under a tracer.
export LSAN_OPTIONS=detect_leaks=0

printf 'wait 5\nquit\n' > quit.txt
play() { BLASTER="$1" timeout 60 "$DRELLVANE" --headless --input quit.txt > /dev/null 2>&1; }
# The old and the new contents of both files: settings with sound on and two card settings.
printf 'type y\ntype y\ntype y\nwait 5\nquit\n' > first.txt
BLASTER="A220 I5 D1" timeout 60 "$DRELLVANE" --headless --input first.txt > /dev/null 2>&1 || fail "the first run failed"
# A line past the record is read over and not written back, so the old file differs.
printf 'a line past the record\r\n' >> config.dat
cp ss3.cfg old.ss3.cfg && cp config.dat old.config.dat
play "A240 I7 D3" || fail "the second run failed"
cp ss3.cfg new.ss3.cfg && cp config.dat new.config.dat
cmp -s old.ss3.cfg new.ss3.cfg && fail "the two card settings wrote the same ss3.cfg"
cmp -s old.config.dat new.config.dat && fail "config.dat was written back as it was read"

trials=20
for file in ss3.cfg config.dat; do
  cut=0
  for ((t = 0; t < trials; t++)); do
    cp old.ss3.cfg ss3.cfg && cp old.config.dat config.dat
    rm -f "$file".* log
    # Writes to the file, by any name the game gives it, take 0.3 s each.
    BLASTER="A240 I7 D3" strace -f -o log -e trace=openat,write,rename,fsync -e inject=write:delay_enter=300000 \
      -P "$file" -P "$file.tmp" -P "$WORK/$file" -P "$WORK/$file.tmp" \
      "$DRELLVANE" --headless --input quit.txt > /dev/null 2>&1 &
    tracer=$!
    for ((w = 0; w < 300; w++)); do grep -q "write(" log 2> /dev/null && break; sleep 0.02; done
    grep -q "write(" log || { kill "$tracer"; fail "$file: no write seen"; }
    pid=$(awk 'NR == 1 { print $1 }' log)
    sleep "0.$((RANDOM % 28 + 1))"
    kill -KILL "$pid" 2> /dev/null
    wait "$tracer" 2> /dev/null
    if ! cmp -s "$file" "old.$file" && ! cmp -s "$file" "new.$file"; then
      cut=$((cut + 1))
      size=$(stat -c %s "$file" 2> /dev/null || echo none)
    fi
  done
  [ $cut -eq 0 ] || fail "$file: $cut of $trials saves killed in the middle left neither the old nor the new file (the last $size bytes)"
  echo "$file: $trials saves killed while writing, each left the old or the new file whole"
done

# The order of a save: the new bytes flushed, the rename, then the folder flushed.
cp old.ss3.cfg ss3.cfg && cp old.config.dat config.dat
BLASTER="A240 I7 D3" strace -f -o log -e trace=openat,write,fsync,fdatasync,rename,renameat,renameat2 \
  "$DRELLVANE" --headless --input quit.txt > /dev/null 2>&1 || fail "the traced run failed"
for file in ss3.cfg config.dat; do
  python3 - log "$file" <<'PY' || fail "$file: not flushed as it should be"
import re, sys
lines = [l.split(None, 1)[1] for l in open(sys.argv[1]) if " " in l]
name = sys.argv[2]
# The file written under some other name, then renamed to its own.
ren = [i for i, l in enumerate(lines) if re.match(r'rename\w*\(.*"%s"\)' % re.escape(name), l)]
assert ren, f"{name} is not renamed into place"
i = ren[-1]
temp = re.search(r'"([^"]+)"', lines[i]).group(1)
opened = [j for j in range(i) if lines[j].startswith("openat(") and f'"{temp}"' in lines[j]]
assert opened, f"{temp} was not opened"
fd = lines[opened[-1]].rsplit("= ", 1)[1].strip()
assert any(re.match(r'f(data)?sync\(%s\)' % fd, l) for l in lines[opened[-1]:i]), f"{temp} not flushed before the rename"
folders = [l.rsplit("= ", 1)[1].strip() for l in lines[i + 1:] if l.startswith("openat(") and "O_DIRECTORY" in l]
assert any(re.match(r'f(data)?sync\(%s\)' % d, l) for d in folders for l in lines[i + 1:]), "the folder is not flushed after the rename"
PY
done
echo ok
