#!/usr/bin/env bash
# The game's sound heard headless: --audio-out writes exactly what the card played, the same
# bytes on every run of the same script, as long as the run's virtual time, and not silent
# (the opening jingle, the menu clicks and the music).
set -euo pipefail
cat > s.txt <<'S'
# first run: a sound card, effects and music
type y
type y
type y
wait 400
press ESC
wait 60
press ESC
wait 120
press ESC
S
for run in 1 2; do
  "$DRELLVANE" --headless --input s.txt --audio-out "run$run.wav" > "out$run.txt"
  rm -f config.dat
done
cmp run1.wav run2.wav || { echo "two runs of one script played different sound"; exit 1; }
python3 - run1.wav <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
channels, rate = struct.unpack("<HI", data[22:28])
bits = struct.unpack("<H", data[34:36])[0]
pcm = data[44:]
assert bits == 8 and rate == 22222, (bits, rate)
seconds = len(pcm) / (rate * channels)
# The script lets some 580 retraces pass (the intro's at 70 Hz, the menu's at 60 Hz).
assert seconds > 5, f"only {seconds:.1f} s recorded"
loud = sum(1 for b in pcm if abs(b - 128) > 8)
assert loud > len(pcm) // 100, f"nearly silent: {loud} of {len(pcm)} samples"
print(f"{seconds:.1f} s, {channels} channel(s), {100 * loud / len(pcm):.0f} % audible")
PY
