#!/usr/bin/env bash
# Runs one end-to-end script in a fresh folder holding a copy of the game's data files.
# The game keeps to the folder it runs in (--data "$PWD", the one-folder way of the DOS game),
# so tests never touch a player's own folders; DRELLVANE_PROGRAM is the program itself, for
# the tests of where files go without --data. HOME is a private folder all the same.
set -euo pipefail
script=$1
work=$(mktemp -d)
# DRELL_E2E_KEEP=DIR: a failing script's folder is kept there, named after the script.
keep() {
    local rc=$?
    if [ "$rc" != 0 ] && [ -n "${DRELL_E2E_KEEP:-}" ]; then
        mkdir -p "$DRELL_E2E_KEEP" && mv "$work" "$DRELL_E2E_KEEP/$(basename "$script" .sh).$$" && return
    fi
    rm -rf "$work"
}
trap keep EXIT
cp -r "$DRELL_DATA"/. "$work"/
mkdir -p "$work/.e2e/home" "$work/.e2e/bin"
export HOME=$work/.e2e/home
unset XDG_DATA_HOME
export DRELLVANE_PROGRAM=$DRELLVANE
printf '#!/bin/sh\nexec "%s" --data "$PWD" "$@"\n' "$DRELLVANE_PROGRAM" > "$work/.e2e/bin/drellvane"
chmod +x "$work/.e2e/bin/drellvane"
export DRELLVANE=$work/.e2e/bin/drellvane
cd "$work"
export WORK=$work
bash "$script"
