#!/usr/bin/env bash
# Every reader of outside files against files that are not what they should be: a folder, an
# empty file, an endless device (/dev/zero), a pipe with nothing behind it, a file that
# cannot be read, one far too large. Nothing hangs, crashes or runs out of memory. A file
# named by an option is refused in one line with exit code 2; the settings files read as
# empty and the game goes on; a data file of the game is named in one line on standard error
# and the game goes on as it would without it. A save that cannot replace "config.dat" or
# "ss3.cfg" leaves it alone and says so.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }

# Root reads through any permission: the unreadable cases run as nobody where that can be done.
as_nobody=()
locked=1
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv > /dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups true 2> /dev/null; then
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chmod 777 "$WORK"
    # The build may lie in a folder only its owner can enter: then nobody plays a copy.
    if ! "${as_nobody[@]}" test -x "$DRELLVANE_PROGRAM"; then
      install -m 755 "$DRELLVANE_PROGRAM" "$WORK/.e2e/drellvane"
      printf '#!/bin/sh\nexec "%s" --data "$PWD" "$@"\n' "$WORK/.e2e/drellvane" > "$DRELLVANE"
    fi
  else
    locked=0
    echo "skipped: the files without read permission (running as root and no setpriv to drop it)"
  fi
fi

# A played run with sound: the intro, the menus and out; and a level-1 battle and out.
printf 'wait 5\ntype Y\ntype Y\ntype Y\nwait 5\ntype x\nwait 100\npress SPACE\nwait 100\npress SPACE\nwait 150\npress ESC\nwait 60\n' > menus.txt
printf 'type y\ntype y\ntype y\nwait 700\npress SPACE\nwait 200\npress ESC\nwait 60\npress ESC\n' > battle.txt
: > nothing.txt
# Settings with effects and music on, made by a first run; every case starts from them.
timeout 60 "$DRELLVANE" --headless --input menus.txt > /dev/null 2>&1 || fail "the first run failed"
grep -q TRUE config.dat || fail "the first run did not switch sound on"
mkdir originals && cp -p config.dat config2.dat ss3.cfg pal1.pal qox.dat level.dat music.dat FIRE.RAW originals/

# Makes `$1` the odd kind of file `$2`.
make_odd() {
  rm -rf "$1"
  case $2 in
    folder) mkdir "$1" ;;
    empty) : > "$1" ;;
    zero) ln -s /dev/zero "$1" ;;
    fifo) mkfifo "$1" ;;
    locked) cp "originals/$(basename "$1")" "$1" 2> /dev/null || printf 'wait 1\n' > "$1"; chmod 000 "$1" ;;
    huge) truncate -s 65M "$1" ;;
  esac
}

# reader | the run | odd kind | what the one line says ("" : accepted without a word)
# Options end with exit code 2 before the game starts; the rest end normally.
cases=(
  "--input|options|folder|is a folder"
  "--input|options|empty|"
  "--input|options|zero|is not a regular file"
  "--input|options|fifo|is not a regular file"
  "--input|options|locked|Permission denied"
  "--input|options|huge|is larger than 64 MB"
  "--playdemo|options|folder|is a folder"
  "--playdemo|options|empty|not a Drellvane demo file"
  "--playdemo|options|zero|is not a regular file"
  "--playdemo|options|fifo|is not a regular file"
  "--playdemo|options|locked|Permission denied"
  "--playdemo|options|huge|is larger than 64 MB"
  "--timedemo|options|folder|is a folder"
  "--timedemo|options|empty|not a Drellvane demo file"
  "--timedemo|options|zero|is not a regular file"
  "--timedemo|options|fifo|is not a regular file"
  "--timedemo|options|locked|Permission denied"
  "--timedemo|options|huge|is larger than 64 MB"
  "config.dat|menus|folder|config.dat cannot be read (is a folder"
  "config.dat|menus|empty|"
  "config.dat|menus|zero|config.dat cannot be read (is not a regular file"
  "config.dat|menus|fifo|config.dat cannot be read (is not a regular file"
  "config.dat|menus|locked|config.dat cannot be read (Permission denied"
  "config.dat|menus|huge|config.dat cannot be read (is larger than 1 MB"
  "config2.dat|fresh|folder|config2.dat cannot be read (is a folder"
  "config2.dat|fresh|empty|"
  "config2.dat|fresh|zero|config2.dat cannot be read (is not a regular file"
  "config2.dat|fresh|fifo|config2.dat cannot be read (is not a regular file"
  "config2.dat|fresh|locked|config2.dat cannot be read (Permission denied"
  "config2.dat|fresh|huge|config2.dat cannot be read (is larger than 1 MB"
  "ss3.cfg|menus|folder|ss3.cfg cannot be replaced"
  "ss3.cfg|menus|empty|"
  "ss3.cfg|menus|zero|"
  "ss3.cfg|menus|fifo|"
  "ss3.cfg|menus|locked|"
  "ss3.cfg|menus|huge|"
  "pal1.pal|battle|folder|data file pal1.pal cannot be read: is a folder"
  "pal1.pal|battle|empty|data file pal1.pal is short"
  "pal1.pal|battle|zero|data file pal1.pal cannot be read: is not a regular file"
  "pal1.pal|battle|fifo|data file pal1.pal cannot be read: is not a regular file"
  "pal1.pal|battle|locked|data file pal1.pal cannot be read: Permission denied"
  "pal1.pal|battle|huge|data file pal1.pal cannot be read: is larger than 16 MB"
  "level.dat|battle|folder|data file level.dat cannot be read: is a folder"
  "level.dat|battle|empty|data file level.dat is short"
  "level.dat|battle|zero|data file level.dat cannot be read: is not a regular file"
  "level.dat|battle|fifo|data file level.dat cannot be read: is not a regular file"
  "level.dat|battle|locked|data file level.dat cannot be read: Permission denied"
  "level.dat|battle|huge|data file level.dat cannot be read: is larger than 16 MB"
  "qox.dat|menus|folder|data file qox.dat cannot be read: is a folder"
  "qox.dat|menus|empty|data file qox.dat is short"
  "qox.dat|menus|zero|data file qox.dat cannot be read: is not a regular file"
  "qox.dat|menus|fifo|data file qox.dat cannot be read: is not a regular file"
  "qox.dat|menus|locked|data file qox.dat cannot be read: Permission denied"
  "qox.dat|menus|huge|data file qox.dat cannot be read: is larger than 16 MB"
  "music.dat|menus|folder|data file music.dat is a folder"
  "music.dat|menus|empty|data file music.dat"
  "music.dat|menus|zero|data file music.dat is not a regular file"
  "music.dat|menus|fifo|data file music.dat is not a regular file"
  "music.dat|menus|locked|data file music.dat Permission denied"
  "music.dat|menus|huge|data file music.dat is larger than 16 MB"
  "FIRE.RAW|menus|folder|data file FIRE.RAW is a folder"
  "FIRE.RAW|menus|empty|data file FIRE.RAW is empty"
  "FIRE.RAW|menus|zero|data file FIRE.RAW is not a regular file"
  "FIRE.RAW|menus|fifo|data file FIRE.RAW is not a regular file"
  "FIRE.RAW|menus|locked|data file FIRE.RAW Permission denied"
  "FIRE.RAW|menus|huge|data file FIRE.RAW is larger than 16 MB"
)
ran=0
failed=0
bad() { echo "FAIL: $*"; failed=$((failed + 1)); }
for c in "${cases[@]}"; do
  IFS='|' read -r reader run kind words <<<"$c"
  [ "$kind" = locked ] && [ $locked -eq 0 ] && continue
  ran=$((ran + 1))
  (cd originals && for f in *; do rm -rf "../$f"; done)
  rm -rf ./*.tmp odd
  cp -p originals/* .
  who=()
  [ "$kind" = locked ] && who=("${as_nobody[@]}")
  case $run in
    options)
      make_odd odd "$kind"
      command=("$DRELLVANE" --headless "$reader" odd)
      [ "$reader" = --input ] || command+=(--input nothing.txt)
      ;;
    fresh)
      # No settings of its own: the game falls back to "config2.dat".
      rm -f config.dat
      make_odd "$reader" "$kind"
      command=("$DRELLVANE" --headless --input menus.txt)
      ;;
    menus | battle)
      make_odd "$reader" "$kind"
      command=("$DRELLVANE" --headless --input "$run.txt")
      [ "$run" = battle ] && command+=(--warp 1)
      ;;
  esac
  timeout 60 "${who[@]}" "${command[@]}" > out.txt 2> err.txt < /dev/null; rc=$?
  what="$reader as $kind"
  [ $rc -ne 124 ] || { bad "$what: hangs"; continue; }
  if [ "$run" = options ]; then
    if [ -z "$words" ]; then
      [ $rc -eq 0 ] || { bad "$what gave $rc: $(head -c 300 err.txt)"; continue; }
      continue
    fi
    [ $rc -eq 2 ] || { bad "$what gave $rc: $(head -c 300 err.txt)"; continue; }
    [ "$(wc -l < err.txt)" -eq 1 ] || { bad "$what: not one line: $(head -c 300 err.txt)"; continue; }
    grep -q LOADING out.txt && { bad "$what: the game started"; continue; }
  else
    [ $rc -eq 0 ] || { bad "$what gave $rc: $(head -c 300 err.txt)"; continue; }
    grep -q "THANKYOU" out.txt || { bad "$what: the game did not go on to its end: $(tail -c 300 out.txt)"; continue; }
    grep -q '^ERROR' out.txt && { bad "$what: ended in an error report"; continue; }
    [ -n "$words" ] || [ ! -s err.txt ] || { bad "$what: said more than nothing: $(head -c 300 err.txt)"; continue; }
    [ -n "$words" ] || continue
    [ -z "$(sort err.txt | uniq -d)" ] || { bad "$what: said more than once: $(head -c 300 err.txt)"; continue; }
  fi
  grep -qF -- "$words" err.txt || { bad "$what: '$(head -c 300 err.txt)' does not say '$words'"; continue; }
done

echo "$ran cases"
[ $failed -eq 0 ] || fail "$failed of $ran cases"

# A settings file that is not a file is not replaced by the save, nor is a temporary left.
rm -rf config.dat && mkdir config.dat
timeout 60 "$DRELLVANE" --headless --input menus.txt > out.txt 2> err.txt
[ -d config.dat ] || fail "the folder named config.dat was replaced"
grep -q "config.dat cannot be replaced" err.txt || fail "a failed save was not reported: $(cat err.txt)"
[ ! -e config.dat.tmp ] || fail "a failed save left its temporary file"
echo ok
