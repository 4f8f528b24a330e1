#!/usr/bin/env bash
# The bottom of the volume track (30, shown as 11 %) is quiet, not silent: the music of the
# intro and the menu comes out of the card at a few steps either side of the middle. (The
# effects' level at load is the sound tests' to show.)
set -euo pipefail
printf 'type y\ntype y\ntype y\nwait 5\nquit\n' > first.txt
timeout 60 "$DRELLVANE" --headless --input first.txt > /dev/null 2>&1
# Music alone (effects are the fourth line, music the fifth) at the bottom (the sixth).
sed -i '4s/.*/FALSE\r/; 5s/.*/TRUE\r/; 6s/.*/30\r/' config.dat
printf 'wait 400\npress ESC\nwait 300\nquit\n' > s.txt
timeout 60 "$DRELLVANE" --headless --input s.txt --audio-out out.wav > out.txt 2> err.txt ||
  { echo "exit code $?: $(cat err.txt)"; exit 1; }
[ "$(sed -n 4,6p config.dat | tr -d '\r' | tr '\n' ' ')" = "FALSE TRUE 30 " ] || { echo "the settings did not stay"; exit 1; }
python3 - out.wav <<'PY'
import sys
pcm = open(sys.argv[1], "rb").read()[44:]
peak = max((abs(b - 128) for b in pcm), default=0)
share = 100 * sum(1 for b in pcm if abs(b - 128) >= 2) / max(1, len(pcm))
print(f"the music at the bottom of the track: peak {peak}, {share:.1f} % of the samples heard")
assert share >= 30, "silence at the bottom of the volume track"
assert 3 <= peak <= 24, f"peak {peak} is not a quiet level"
PY
echo ok
