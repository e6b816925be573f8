#!/usr/bin/env bash
# Builds the Debian package: a release build configured for /usr, packed by
# CPack. Usage: packaging/build-deb.sh [BUILD_DIR]   (default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
export CCACHE_BASEDIR=$PWD
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTASTRA_BUILD_TESTS=OFF -DTASTRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/tastra_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tastra_*.deb
