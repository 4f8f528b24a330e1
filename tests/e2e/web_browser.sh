#!/usr/bin/env bash
# The browser build (build/web, from `make web`) in headless Chromium, served as `make
# web-serve` serves it, beside this native build: the first run answered with keys, the menu,
# the settings kept over a reload, a battle, the demo hashes, sound and the frame time
# (tests/web/browser_e2e.py says what each check is).
set -euo pipefail
web=$DRELL_SOURCE/build/web
for tool in emcc chromium python3; do
  command -v $tool > /dev/null || { echo "SKIP: $tool is not installed (tools/deps.sh test installs it)"; exit 0; }
done
[ -f "$web/drellvane.js" ] || { echo "SKIP: the browser build is not made (make web)"; exit 0; }
# A port of our own, so that a page served by hand on 8080 is not in the way.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash "$DRELL_SOURCE/tools/web.sh" serve "$port" > serve.log 2>&1 &
server=$!
trap 'kill $server 2> /dev/null || true; wait $server 2> /dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2> /dev/null && break
  sleep 0.1
done
timeout 400 python3 "$DRELL_SOURCE/tests/web/browser_e2e.py" "http://127.0.0.1:$port/index.html" \
  "$DRELLVANE_PROGRAM" "$DRELL_DATA" "$DRELL_SOURCE/tests/fixtures" "$WORK/browser"
