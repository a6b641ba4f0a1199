#!/usr/bin/env bash
# Installs what is needed, builds Tarvex (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_TESTS=OFF -DTARVEX_BENCH=OFF >/dev/null
cmake --build build/release

if [ ! -x build/release/tarvex ]; then
  echo "run: built the libraries; the program itself is not there yet"
  exit 0
fi
exec build/release/tarvex
