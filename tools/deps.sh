#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, when they are missing.
# As root it runs apt-get itself; otherwise it prints the one line to run and fails.
set -euo pipefail
what=${1:-test}
# ENet carries the internet link, libsodium its password proof; miniupnpc and libnatpmp ask
# the home router for a port mapping (the game links them, so the run list names them as well).
pkgs=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libenet-dev libsodium-dev libminiupnpc-dev libnatpmp-dev)
# The browser build: Emscripten (its optimiser needs Debian's acorn); the page is served with
# Python's own server. The browser test drives Debian's chromium.
web=(emscripten node-acorn python3)
[ "$what" = web ] && pkgs+=("${web[@]}")
if [ "$what" = test ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev clang xvfb xauth xdotool libopenmpt-dev libxmp-dev)
  # The network tests: nftables drops multicast on the links between namespaces.
  pkgs+=(nftables)
  # The port mapping test: a router's UPnP IGD and NAT-PMP daemon (its nftables side), and the
  # UPnP client that lists what the router holds.
  pkgs+=(miniupnpd-nftables miniupnpc)
  # The fuzz targets: libFuzzer and the sanitizers' run time for Clang (Debian 12's clang is 14;
  # the package is only recommended, and recommendations are not installed here).
  pkgs+=(libclang-rt-14-dev)
  # The install tests: the desktop entry, the manual page, the Debian package (lintian checks
  # it), and strace to see every file the installed game writes.
  pkgs+=(desktop-file-utils man-db groff-base dpkg-dev file binutils strace lintian)
  # The mixer benchmark plays real modules from these games' data, where they install them.
  pkgs+=(circuslinux-data tecnoballz-data freedroid-data)
  pkgs+=("${web[@]}" chromium)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Some packages are missing. Please run:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
