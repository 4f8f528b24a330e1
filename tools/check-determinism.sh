#!/usr/bin/env bash
# A lockstep battle must come out the same in every build: builds the game with Clang as well
# and compares the state hashes of the scripted melee, of the fleet battle and of the committed
# demos (tests/fixtures/fleet.demo among them) between the GCC build (build/default) and the
# Clang build (build/clang). JOBS limits the build's parallel jobs.
set -euo pipefail
cmake --preset clang >/dev/null
cmake --build --preset clang -j "${JOBS:-$(nproc)}" --target drellvane bench_melee_hash >/dev/null

a=$(build/default/bench/bench_melee_hash | grep -i '^hash')
b=$(build/clang/bench/bench_melee_hash | grep -i '^hash')
if [ "$a" != "$b" ]; then echo "determinism: the melee or the fleet differs between GCC ($a) and Clang ($b)"; exit 1; fi
echo "determinism: melee and fleet $(echo $a) (GCC = Clang)"

shopt -s nullglob
for d in tests/fixtures/*.demo; do
  a=$(cd build/default/data && ../drellvane --headless --timedemo "$OLDPWD/$d" | grep -i '^hash')
  b=$(cd build/clang/data && ../drellvane --headless --timedemo "$OLDPWD/$d" | grep -i '^hash')
  if [ -z "$a" ] || [ "$a" != "$b" ]; then echo "determinism: $d differs between GCC ($a) and Clang ($b)"; exit 1; fi
  echo "determinism: $d $a (GCC = Clang)"
done
