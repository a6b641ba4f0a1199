#!/usr/bin/env bash
# Installs what building and checking the package needs and builds the Debian package from a
# Release build:
#   scripts/package.sh [build folder, default build/package]
# The package lands in the build folder as tarvex_<version>_<architecture>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build package run

# Every time stamp in the package is the last commit's, so that two builds of one commit are
# the same bytes; the CPack configuration falls back on the changelog outside a git checkout.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi

build=${1:-build/package}
echo "package: building (Release) in $build"
# The default prefix, as a plain build has it: the package installs under /usr all the same.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build"

echo "package: making the Debian package"
rm -f "$build"/tarvex_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tarvex_*.deb
