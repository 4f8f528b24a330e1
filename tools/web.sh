#!/usr/bin/env bash
# The browser build: `tools/web.sh build` makes build/web (index.html, drellvane.js and .wasm,
# drellvane.data), `tools/web.sh serve [PORT]` serves it on http://localhost:PORT (8080).
# The data files are drawn by the native build's drell_data target, which runs first.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs} # emcc's optimiser needs Debian's acorn
jobs=${JOBS:-$(nproc)}
case "${1:-build}" in
build)
  [ -f build/default/CMakeCache.txt ] || cmake --preset default -DDRELL_TESTS=OFF -DDRELL_BENCH=OFF > /dev/null
  cmake --build --preset default -j "$jobs" --target drell_data
  cmake --preset web > /dev/null
  cmake --build --preset web -j "$jobs"
  ;;
serve)
  port=${2:-8080}
  echo "Drellvane in the browser: http://localhost:$port/"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
  ;;
*) echo "usage: tools/web.sh build | serve [PORT]" >&2; exit 2 ;;
esac
