#!/usr/bin/env bash
# Files named on the command line, and the settings files, that are not what they should be:
# a folder, an empty file, an endless device, a pipe with nothing behind it, a file that
# cannot be read, one far too large. Options refuse them in one line with exit code 2 and
# never hang; the settings files read as empty and the game goes on, and a save that cannot
# replace "config.dat" leaves it alone and says so.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }

mkdir folder
: > empty
mkfifo fifo
truncate -s 65M huge
printf 'wait 1\n' > locked
chmod 000 locked
# Root reads through any permission: the unreadable case runs as nobody where that can be done.
as_nobody=()
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv > /dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups true 2> /dev/null; then
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chmod 755 "$WORK"
  else
    echo "skipped: the file without read permission (running as root and no setpriv to drop it)"
  fi
fi

# option, file, the words the one line must hold (empty: accepted), who runs it
cases=(
  "--input|folder|folder"
  "--input|empty|"
  "--input|/dev/zero|not a regular file"
  "--input|fifo|not a regular file"
  "--input|huge|larger than 64 MB"
  "--playdemo|folder|folder"
  "--playdemo|empty|not a Drellvane demo file"
  "--playdemo|/dev/zero|not a regular file"
  "--playdemo|fifo|not a regular file"
  "--playdemo|huge|larger than 64 MB"
  "--timedemo|folder|folder"
  "--timedemo|/dev/zero|not a regular file"
  "--timedemo|fifo|not a regular file"
)
if [ ${#as_nobody[@]} -gt 0 ] || [ "$(id -u)" -ne 0 ]; then
  cases+=("--input|locked|Permission denied" "--playdemo|locked|Permission denied")
fi
for c in "${cases[@]}"; do
  IFS='|' read -r option file words <<<"$c"
  run=("$DRELLVANE" --headless "$option" "$file")
  [ "$option" = --input ] || run+=(--input empty)
  [ "$file" = locked ] && run=("${as_nobody[@]}" "${run[@]}")
  timeout 20 "${run[@]}" > out.txt 2> err.txt; rc=$?
  [ $rc -ne 124 ] || fail "$option $file hangs"
  if [ -z "$words" ]; then
    [ $rc -eq 0 ] || fail "$option $file gave $rc: $(cat err.txt)"
    continue
  fi
  [ $rc -eq 2 ] || fail "$option $file gave $rc: $(head -c 300 err.txt)"
  [ "$(wc -l < err.txt)" -eq 1 ] || fail "$option $file: not one line: $(head -c 300 err.txt)"
  grep -q "$words" err.txt || fail "$option $file: '$(cat err.txt)' does not say '$words'"
  grep -q LOADING out.txt && fail "$option $file: the game started"
done

# Settings files: each odd one reads as empty (player 1 has no key, so config2.dat is read
# in its place) and the run ends normally.
printf 'type n\nwait 10\npress ESC\nwait 30\npress ESC\n' > esc.txt
for odd in folder fifo /dev/zero; do
  rm -rf config.dat
  if [ "$odd" = folder ]; then mkdir config.dat; elif [ "$odd" = fifo ]; then mkfifo config.dat; else ln -s /dev/zero config.dat; fi
  timeout 60 "$DRELLVANE" --headless --input esc.txt > out.txt 2> err.txt; rc=$?
  [ $rc -eq 0 ] || fail "config.dat as $odd gave $rc: $(cat out.txt err.txt)"
  grep -q "THANKYOU" out.txt || fail "config.dat as $odd: the game did not go on"
  grep -q "config.dat cannot be read" err.txt || fail "config.dat as $odd: nothing said: $(cat err.txt)"
  if [ "$odd" = folder ]; then
    [ -d config.dat ] || fail "the folder named config.dat was replaced"
    grep -q "config.dat cannot be replaced" err.txt || fail "a failed save was not reported: $(cat err.txt)"
    [ ! -e config.dat.tmp ] || fail "a failed save left its temporary file"
  else
    [ -f config.dat ] && [ ! -L config.dat ] || fail "config.dat as $odd: the settings were not saved"
  fi
done
rm -rf config.dat
mv config2.dat defaults.dat && mkdir config2.dat
timeout 60 "$DRELLVANE" --headless --input esc.txt > out.txt 2> err.txt; rc=$?
[ $rc -eq 0 ] || fail "config2.dat as a folder gave $rc"
grep -q "config2.dat cannot be read" err.txt || fail "config2.dat as a folder: nothing said"
rmdir config2.dat && mv defaults.dat config2.dat
if [ ${#as_nobody[@]} -gt 0 ]; then
  printf 'x\r\n' > config.dat && chmod 000 config.dat && chmod 777 "$WORK"
  timeout 60 "${as_nobody[@]}" "$DRELLVANE" --headless --input esc.txt > out.txt 2> err.txt; rc=$?
  [ $rc -eq 0 ] || fail "unreadable config.dat gave $rc: $(cat err.txt)"
  grep -q "config.dat cannot be read (Permission denied)" err.txt || fail "unreadable config.dat: $(cat err.txt)"
fi
echo ok
