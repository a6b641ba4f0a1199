#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# starts an Xvfb of its own, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
# LD_PRELOAD below splits at spaces and colons, with no way to quote one, and the sanitizers'
# options split there too: in such a path every program of the run would fail to start.
case $top in
  *[[:space:]:]*)
    echo "test: the checkout's path \"$top\" holds a space or a colon, which LD_PRELOAD and the sanitizers' options cannot carry; clone it to a path without one" >&2
    exit 2 ;;
esac

bash scripts/setup.sh

echo "test: building (clang, ASan + UBSan) in build/test"
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVEX_SANITIZE=ON -DTARVEX_FUZZ=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build/test

# clang 14's leak check guesses the size of a dynamic TLS block from a header that glibc no
# longer writes, and crashes on a block that happens to lie 16 bytes into a page (whether one
# does follows the heap's layout). Not tracking those blocks only takes roots away from the
# check, so it can report more, never less.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# An Xvfb of the run's own, also on a desktop: the tests' windows, pointer moves and keys stay
# off the person's screen, and another run's.
. scripts/xserver.sh
trap stop_xvfb EXIT
start_xvfb 1280x1024x24 "$top/build/test/xvfb.log"
echo "test: started Xvfb on $DISPLAY"

# Mesa's driver stays mapped to the end so that leak reports can name it.
export LD_PRELOAD=$top/build/test/tarvex_keep_mesa_driver_mapped.so
# One session bus of the run's own, also on a desktop: without one, each program on a test's
# server would start a bus through X11 autolaunch (where dbus-x11 is installed) and leave it
# running; with the desktop's, the tests would reach the person's session.
bus=()
if command -v dbus-run-session >/dev/null; then bus=(dbus-run-session --); fi
cd build/test
"${bus[@]}" ctest --output-on-failure -j "$(nproc)" --timeout 600
