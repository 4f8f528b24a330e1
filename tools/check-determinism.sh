#!/usr/bin/env bash
# Builds the game with Clang as well and compares the state hashes of the committed demos
# between the GCC and Clang builds: a lockstep battle must come out the same in every build.
set -euo pipefail
demos=(tests/fixtures/*.demo)
[ -e "${demos[0]}" ] || { echo "determinism: no demos to compare yet"; exit 0; }
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$(nproc)" --target drellvane >/dev/null
for d in "${demos[@]}"; do
  a=$(cd build/default/data && ../drellvane --headless --timedemo "../../../$d" | grep -i hash)
  b=$(cd build/clang/data && ../drellvane --headless --timedemo "../../../$d" | grep -i hash)
  if [ "$a" != "$b" ]; then echo "determinism: $d differs between GCC ($a) and Clang ($b)"; exit 1; fi
  echo "determinism: $d $a (GCC = Clang)"
done
