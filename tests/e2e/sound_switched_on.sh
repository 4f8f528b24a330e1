#!/usr/bin/env bash
# Sound switched on in the menu is heard at once: after "no sound card" at the first run (so
# no "ss3.cfg" is written), switching effects or music on in the main menu opens the card,
# and the clicks of the menu, or the music, come out of it in the same run.
set -euo pipefail
# what | the menu point to click
for c in "SFX|212 184" "MUSIC|212 194"; do
  IFS='|' read -r what point <<<"$c"
  rm -f config.dat ss3.cfg out.wav
  # Past the intro; the switch; then the same point clicked over and over (it stays on, and
  # every pick in the menu plays its click) while the run is heard.
  {
    printf 'type n\nwait 100\npress SPACE\nwait 100\npress SPACE\nwait 150\nmouse %s\nclick\nwait 60\n' "$point"
    for _ in $(seq 10); do printf 'mouse %s\nclick\nwait 30\n' "$point"; done
    printf 'wait 120\nquit\n'
  } > s.txt
  timeout 60 "$DRELLVANE" --headless --input s.txt --audio-out out.wav > out.txt 2> err.txt ||
    { echo "$what: exit code $?: $(cat err.txt)"; exit 1; }
  [ ! -e ss3.cfg ] || { echo "$what: ss3.cfg was written: the first run did not say no"; exit 1; }
  python3 - out.wav "$what" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pcm = data[44:] if data[:4] == b"RIFF" else b""
loud = sum(1 for b in pcm if abs(b - 128) > 4)
print(f"{sys.argv[2]} switched on: {len(pcm)} samples played, {loud} of them audible")
assert loud > 500, f"{sys.argv[2]} switched on in the menu is not heard"
PY
done
echo ok
