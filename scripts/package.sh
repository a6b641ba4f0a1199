#!/usr/bin/env bash
# Installs what is needed and builds the Debian package from a Release build:
#   scripts/package.sh [build folder, default build/package]
# The package lands in the build folder as tarvex_<version>_<architecture>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${1:-build/package}
echo "package: building (Release) in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTARVEX_TESTS=OFF -DTARVEX_BENCH=OFF >/dev/null
cmake --build "$build"

echo "package: making the Debian package"
rm -f "$build"/tarvex_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tarvex_*.deb
