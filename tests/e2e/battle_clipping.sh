#!/usr/bin/env bash
# A level-1 battle with effects and music at the default volume: the dormant ships' barrage
# is loud, yet the card clips (output at either rail) no more than a few samples a second.
set -euo pipefail
cat > s.txt <<'S'
# first run: a sound card, effects and music
type y
type y
type y
wait 700
press SPACE
wait 3600
S
timeout 120 "$DRELLVANE" --headless --warp 1 --input s.txt --audio-out battle.wav --trace battle.trace > out.txt 2> err.txt ||
  { echo "exit code $?: $(cat err.txt)"; exit 1; }
grep -qx "200" <(sed -n 6p config.dat | tr -d '\r') || { echo "not at the default volume: $(head -6 config.dat)"; exit 1; }
python3 - battle.wav battle.trace <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
channels, rate = struct.unpack("<HI", data[22:28])
pcm = data[44:]
# The battle's seconds: from the press that starts it (700 retraces at 60 Hz) to the end.
battle = pcm[12 * rate * channels:]
seconds = len(battle) / (rate * channels)
assert seconds > 50, f"only {seconds:.0f} s of battle recorded"
shots = 0
before, now = {}, {}
frame = None
for line in open(sys.argv[2]):
    f = line.split()
    if f[0] != frame:
        frame, before, now = f[0], now, {}
    # A projectile not in flight the frame before, or with more life left, is a shot fired.
    for g in f[17:]:
        number, fields = g.split(":")
        key = (f[1], number)
        now[key] = int(fields.split(",")[1])
        if key not in before or now[key] > before[key]:
            shots += 1
clipped = sum(1 for b in battle if b in (0, 255))
rms = math.sqrt(sum((b - 128) ** 2 for b in battle) / len(battle)) / 128
print(f"{seconds:.0f} s of battle, {shots / seconds:.1f} shots/s: {clipped / seconds:.1f} clipped samples/s, RMS {rms:.2f}")
assert shots / seconds > 3, "no barrage: the battle does not show what it should"
assert clipped / seconds <= 5, f"{clipped / seconds:.0f} clipped samples a second"
assert rms >= 0.2, f"too quiet: RMS {rms:.2f}"
PY
echo ok
