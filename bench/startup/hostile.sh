#!/usr/bin/env bash
# Start-up over hostile glass.jpg files: for each case of MakeHostilePictures, the time from exec
# to the error box (answered at once by the preloaded clock) and to the first presented frame,
# and the peak resident size (VmHWM) one second after that frame, or when the time ran out.
# With a second program (an older build, say), each case runs with both, side by side.
#
#   bench/startup/hostile.sh [BUILD] [OTHER_PROGRAM] [LIMIT_SECONDS]
#
# BUILD: the folder with tarvex, MakeHostilePictures and bench_first_frame_clock.so (default
# build/release). LIMIT_SECONDS: how long one run may take before it counts as hung (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$root" && realpath -m "${1:-build/release}")
other=${2:+$(realpath "$2")}
limit=${3:-60}

die() { echo "hostile.sh: $*" >&2; exit 1; }
for file in tarvex MakeHostilePictures bench_first_frame_clock.so; do
  [ -e "$build/$file" ] || die "no $file in $build: build it there first"
done
for tool in Xvfb xdpyinfo xdotool; do command -v $tool >/dev/null || die "$tool is not installed"; done

work=$(mktemp -d)
source "$root/tests/soak/common.sh"
"$build/MakeHostilePictures" "$work/cases"

# run_once CASE LABEL PROGRAM: prints one line of results.
run_once() {
  local case=$1 label=$2 dir=$work/run pid box=- frame=- hwm status
  rm -rf "$dir" && cp -a "$work/cases/$1" "$dir" && cp "$3" "$dir/tarvex"
  (
    export LD_PRELOAD=$build/bench_first_frame_clock.so FIRST_FRAME_FILE=$dir/frame FIRST_BOX_FILE=$dir/box
    cd "$dir"
    FIRST_FRAME_EXEC_TIME=$EPOCHREALTIME exec ./tarvex
  ) >"$dir/log" 2>&1 &
  pid=$! program_pid=$!
  local ticks=$((limit * 20))
  for _ in $(seq 1 $ticks); do
    [ -s "$dir/frame" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$dir/frame" ] && sleep 1
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  xdotool key Escape 2>/dev/null || true
  for _ in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?
  program_pid=''
  [ -s "$dir/box" ] && box=$(awk '{printf "%.0f", $1 / 1000}' "$dir/box")
  [ -s "$dir/frame" ] && frame=$(awk '{printf "%.0f", $1 / 1000}' "$dir/frame")
  printf '%-16s %-6s %9s %11s %9.1f %5s  %s\n' "$case" "$label" "$box" "$frame" "$(echo "${hwm:-0}" | awk '{print $1 / 1024}')" \
    "$status" "$(head -c 150 "$dir/log" | head -n 1)"
}

start_own_xvfb "$work/xvfb.log"
echo "program: $build/tarvex${other:+, beside $other}; limit ${limit} s a run; display $DISPLAY"
printf '%-16s %-6s %9s %11s %9s %5s  %s\n' case run "box ms" "frame ms" "VmHWM MB" exit "first line on stderr"
for case in $(ls "$work/cases"); do
  run_once "$case" new "$build/tarvex"
  [ -n "$other" ] && run_once "$case" other "$other"
done
