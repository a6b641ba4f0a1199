#!/usr/bin/env bash
# Start-up of the program beside a bare GL window on the same platform stack, measured side by
# side in one run: the time from exec to the first presented frame and the peak resident size
# (VmHWM) one second after that frame. Runs alternate program and bare window (ABAB), after one
# uncounted warm-up of each, under an Xvfb of our own on a free display.
#
#   bench/startup/startup.sh [RUNS] [BUILD]
#
# RUNS: runs of each (default 10). BUILD: the folder holding the program "tarvex" (default
# build/release, as scripts/run.sh makes it). The bare window and the preloaded clock are taken
# from BUILD when it has them (a build with benchmarks), else from build/startup.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-10}
build=$(cd "$root" && realpath -m "${2:-build/release}")

die() { echo "startup.sh: $*" >&2; exit 1; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive whole number, not '$runs'"
program=$build/tarvex
[ -x "$program" ] || die "no program at $program: build it (bash scripts/run.sh) or name a build folder"
bench=$build
[ -x "$bench/bench_startup_bare" ] || bench=$root/build/startup
bare=$bench/bench_startup_bare
clock=$bench/bench_first_frame_clock.so
[ -x "$bare" ] && [ -f "$clock" ] ||
  die "no bare window or clock in $build or $root/build/startup: ninja -C build/startup bench_startup_bare bench_first_frame_clock"
for tool in Xvfb xdpyinfo xdotool; do command -v $tool >/dev/null || die "$tool is not installed"; done

work=$(mktemp -d)
# The soak's X server start and clean-up: the program (program_pid) and Xvfb end with the script.
source "$root/tests/soak/common.sh"

# run_once NAME BINARY: one start, first frame, peak size, Esc, exit. Appends
# "NAME since_exec_us since_load_us vmhwm_kB ended_by" to $work/results.
run_once() {
  local name=$1 binary=$2 frame=$work/frame hwm ended=Esc pid
  rm -f "$frame"
  # The exec time is read as the last thing before execve: the subshell becomes the program.
  (
    export LD_PRELOAD=$clock FIRST_FRAME_FILE=$frame
    cd "$(dirname "$binary")"
    FIRST_FRAME_EXEC_TIME=$EPOCHREALTIME exec "$binary"
  ) >"$work/$name.log" 2>&1 &
  pid=$! program_pid=$!
  for _ in $(seq 1 600); do
    [ -s "$frame" ] && break
    kill -0 "$pid" 2>/dev/null || die "$name ended before its first frame: $(cat "$work/$name.log")"
    sleep 0.05
  done
  [ -s "$frame" ] || die "$name presented no frame within 30 s"
  sleep 1
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  # With no window manager the window has the keyboard focus; XTEST's key reaches it.
  xdotool key Escape
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    ended=SIGTERM
    kill -TERM "$pid"
  fi
  local status=0
  wait "$pid" || status=$?
  program_pid=''
  [ "$status" -eq 0 ] || die "$name exited with $status: $(cat "$work/$name.log")"
  read -r since_exec since_load <"$frame"
  echo "$name $since_exec $since_load $hwm $ended" >>"$work/results"
}

start_own_xvfb "$work/xvfb.log"
echo "program: $program"
echo "bare:    $bare"
echo "display: $DISPLAY, $runs runs of each, ABAB after one warm-up of each"
run_once tarvex "$program"
run_once bare "$bare"
: >"$work/results"
for i in $(seq 1 "$runs"); do
  run_once tarvex "$program"
  run_once bare "$bare"
done

awk '
  function median(list, n,   i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  BEGIN { printf "\n%-4s %-7s %16s %16s %12s %s\n", "run", "what", "first frame ms", "after load ms", "VmHWM kB", "ended by" }
  {
    k = $1; n[k]++
    exec[k, n[k]] = $2 / 1000; load[k, n[k]] = $3 / 1000; hwm[k, n[k]] = $4
    printf "%-4d %-7s %16.1f %16.1f %12d %s\n", n[k], k, $2 / 1000, $3 / 1000, $4, $5
  }
  END {
    for (w = 0; w < 2; w++) {
      k = w ? "bare" : "tarvex"
      for (i = 1; i <= n[k]; i++) { e[i] = exec[k, i]; l[i] = load[k, i]; h[i] = hwm[k, i] }
      me[k] = median(e, n[k]); ml[k] = median(l, n[k]); mh[k] = median(h, n[k])
    }
    printf "\nmedians of %d runs each    %16s %16s %12s\n", n["tarvex"], "first frame ms", "after load ms", "VmHWM kB"
    printf "tarvex                     %16.1f %16.1f %12.0f\n", me["tarvex"], ml["tarvex"], mh["tarvex"]
    printf "bare GL window             %16.1f %16.1f %12.0f\n", me["bare"], ml["bare"], mh["bare"]
    printf "ratio tarvex / bare        %16.2f %16.2f %12.2f\n", me["tarvex"] / me["bare"], ml["tarvex"] / ml["bare"], mh["tarvex"] / mh["bare"]
  }' "$work/results"
