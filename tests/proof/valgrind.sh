#!/usr/bin/env bash
# The program once under valgrind's memcheck, on an Xvfb of its own: start-up, FRAMES frames
# (counted by the preloaded swap counter), then Esc. Prints the errors and the "definitely lost"
# leaks, all of them and those whose first frame outside valgrind's own allocator is in the
# program itself; fails when the program's own code has any, or when it does not end with 0.
# Slow (Mesa's llvmpipe under valgrind): minutes, so it is not part of the test command.
#
# Usage: tests/proof/valgrind.sh [BINARY (build/proof-release/tarvex)] [FRAMES (300)]
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
binary=$(realpath "${1:-$top/build/proof-release/tarvex}")
frames_wanted=${2:-300}
shim=${SOAK_SHIM:-$(dirname "$binary")/tarvex_swap_counter.so}
[ -x "$binary" ] || { echo "valgrind: no program at $binary" >&2; exit 2; }
[ -e "$shim" ] || { echo "valgrind: no frame counter at $shim (build tarvex_swap_counter)" >&2; exit 2; }

work=$(mktemp -d -t tarvex-valgrind-XXXXXX)
. "$top/tests/soak/common.sh"

start_own_xvfb "$work/xvfb.log"
export LIBGL_ALWAYS_SOFTWARE=1
unset LD_PRELOAD

echo "valgrind: $binary on $DISPLAY until $frames_wanted frames (this takes minutes)"
started=$SECONDS
# llvmpipe runs the code it generates: valgrind has to look for code written outside files. A
# library forks a short-lived child at start-up: its output would break the XML, so it is muted.
# Mesa's driver is unloaded when libGL is released: its names are kept for the leak report.
env LD_PRELOAD="$shim" SWAP_COUNT_FILE="$work/swaps" \
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --smc-check=all-non-file --keep-debuginfo=yes --num-callers=40 --child-silent-after-fork=yes --xml=yes --xml-file="$work/memcheck.xml" \
  --log-file="$work/memcheck.log" "$binary" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!

count() {
  kill -USR1 "$program_pid" 2>/dev/null || true
  sleep 1
  cat "$work/swaps" 2>/dev/null || echo 0
}
window=''
until [ -n "$window" ]; do
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/memcheck.log" >&2; echo "valgrind: the program ended before its window" >&2; exit 1; }
  ((SECONDS - started < 900)) || { echo "valgrind: no window in 15 minutes" >&2; exit 1; }
  window=$(xdotool search --onlyvisible --name '^Tarvex \(glReadPixels\)$' 2>/dev/null | head -n 1) || true
  sleep 2
done
echo "valgrind: window after $((SECONDS - started)) s"
xdotool mousemove --window "$window" 170 200
while :; do
  frames=$(count)
  ((frames >= frames_wanted)) && break
  ((SECONDS - started < 1800)) || { echo "valgrind: only $frames frames in 30 minutes" >&2; exit 1; }
  sleep 4
done
echo "valgrind: $frames frames after $((SECONDS - started)) s; Esc"
xdotool key Escape
set +e
wait "$program_pid"
code=$?
set -e
program_pid=''
echo "valgrind: exit code $code after $((SECONDS - started)) s"
# Errors and definite leaks by where they arise: the first frame that is neither valgrind's own
# replacement of malloc and its kin nor the C library's (strdup, for one).
python3 - "$work/memcheck.xml" "$binary" <<'EOF'
import sys
import xml.etree.ElementTree as ET

errors = ET.parse(sys.argv[1]).getroot().findall("error")
program = sys.argv[2]
own, other = [], []
for error in errors:
    frames = error.find("stack").findall("frame")
    first = next((f for f in frames if not any(skip in (f.findtext("obj") or "") for skip in ("vgpreload", "/libc.so"))), None)
    obj = first.findtext("obj") if first is not None else "?"
    where = (first.findtext("fn") or first.findtext("ip")) if first is not None else "?"
    leaked = int(error.findtext("xwhat/leakedbytes") or 0)
    record = (error.findtext("kind"), leaked, where, obj)
    (own if obj == program else other).append(record)

leaks = [r for r in own + other if r[0] == "Leak_DefinitelyLost"]
print(f"valgrind: all: {len(own) + len(other) - len(leaks)} errors, "
      f"{sum(r[1] for r in leaks)} bytes definitely lost in {len(leaks)} leak records")

def show(title, records):
    print(f"valgrind: {title}: {len(records)} ({sum(r[1] for r in records)} bytes definitely lost)")
    for kind, leaked, where, obj in records:
        print(f"valgrind:   {kind} {leaked or ''} at {where} in {obj}")

show("errors and definite leaks arising in the program's own code", own)
show("errors and definite leaks arising in system libraries", other)
sys.exit(1 if own else 0)
EOF
[ "$code" -eq 0 ] || { echo "valgrind: exit code $code" >&2; exit 1; }
echo "valgrind: passed"
