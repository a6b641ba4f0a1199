#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds Tarvex (Release) and
# starts it on the desktop the environment names (DISPLAY or WAYLAND_DISPLAY).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build run

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release
exec build/release/tarvex
