#!/usr/bin/env bash
# Runs one end-to-end script in a fresh folder holding a copy of the game's data files.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$DRELL_DATA"/. "$work"/
cd "$work"
export WORK=$work
bash "$script"
