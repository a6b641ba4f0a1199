#!/usr/bin/env bash
# Start-up of the program beside the content program (the same content as a plain SDL2 program,
# bench_content) and a bare GL window on the program's platform stack, measured side by side in
# one run: the time from exec to the first presented frame and the peak resident size (VmHWM)
# one second after that frame. Runs take the three in turn (ABCABC), after one uncounted
# warm-up of each, under an Xvfb of our own on a free display; ratios are of the medians.
#
#   bench/startup/startup.sh [RUNS] [BUILD] [WM]
#
# RUNS: runs of each (default 10). BUILD: the folder holding the program "tarvex" (default
# build/release, as scripts/run.sh makes it). The content program, the bare window and the
# preloaded clock are taken from BUILD when it has them (a build with benchmarks), else from
# build/startup. WM: a window manager to run on the Xvfb (openbox, say), as on a desktop, where
# the window is centred with its frame; none by default.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-10}
build=$(cd "$root" && realpath -m "${2:-build/release}")
wm=${3:-}

die() { echo "startup.sh: $*" >&2; exit 1; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive whole number, not '$runs'"
program=$build/tarvex
[ -x "$program" ] || die "no program at $program: build it (bash scripts/run.sh) or name a build folder"
bench=$build
[ -x "$bench/bench_startup_bare" ] || bench=$root/build/startup
bare=$bench/bench_startup_bare
content=$bench/bench_content
clock=$bench/bench_first_frame_clock.so
[ -x "$bare" ] && [ -x "$content" ] && [ -f "$clock" ] ||
  die "no content program, bare window or clock in $build or $root/build/startup: ninja -C build/startup bench_content bench_startup_bare bench_first_frame_clock"
for tool in Xvfb xdpyinfo xdotool; do command -v $tool >/dev/null || die "$tool is not installed"; done

work=$(mktemp -d)
# The soak's X server start and clean-up: the program (program_pid) and Xvfb end with the script.
source "$root/tests/soak/common.sh"

# run_once NAME BINARY: one start, first frame, peak size, Esc, exit. Appends
# "NAME since_exec_us since_load_us vmhwm_kB ended_by cpu_us" to $work/results.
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
  read -r since_exec since_load cpu <"$frame"
  echo "$name $since_exec $since_load $hwm $ended $cpu" >>"$work/results"
}

start_own_xvfb "$work/xvfb.log"
wm_pid=''
if [ -n "$wm" ]; then
  command -v "$wm" >/dev/null || die "$wm is not installed"
  "$wm" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  trap 'kill "$wm_pid" 2>/dev/null || true; cleanup' EXIT
  for _ in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
fi
echo "program: $program"
echo "content: $content"
echo "bare:    $bare"
echo "display: $DISPLAY${wm:+ with $wm}, $runs runs of each, in turn after one warm-up of each"
run_once tarvex "$program"
run_once content "$content"
run_once bare "$bare"
: >"$work/results"
for i in $(seq 1 "$runs"); do
  run_once tarvex "$program"
  run_once content "$content"
  run_once bare "$bare"
done

awk '
  function median(list, n,   i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  BEGIN { printf "\n%-4s %-8s %16s %16s %12s %12s %s\n", "run", "what", "first frame ms", "after load ms", "CPU ms", "VmHWM kB", "ended by" }
  {
    k = $1; n[k]++
    exec[k, n[k]] = $2 / 1000; load[k, n[k]] = $3 / 1000; hwm[k, n[k]] = $4; cpu[k, n[k]] = $6 / 1000
    printf "%-4d %-8s %16.1f %16.1f %12.1f %12d %s\n", n[k], k, $2 / 1000, $3 / 1000, $6 / 1000, $4, $5
  }
  END {
    split("tarvex content bare", names, " ")
    for (w = 1; w <= 3; w++) {
      k = names[w]
      for (i = 1; i <= n[k]; i++) { e[i] = exec[k, i]; l[i] = load[k, i]; h[i] = hwm[k, i]; c[i] = cpu[k, i] }
      me[k] = median(e, n[k]); ml[k] = median(l, n[k]); mh[k] = median(h, n[k]); mc[k] = median(c, n[k])
      # The program against the other in the same round: the ratio of each round, then its median and range.
      for (i = 1; i <= n[k]; i++) { r[i] = exec["tarvex", i] / exec[k, i]; rc[i] = cpu["tarvex", i] / cpu[k, i] }
      mr[k] = median(r, n[k]); mrc[k] = median(rc, n[k])
      lo[k] = hi[k] = r[1]; clo[k] = chi[k] = rc[1]
      for (i = 1; i <= n[k]; i++) { if (r[i] < lo[k]) lo[k] = r[i]; if (r[i] > hi[k]) hi[k] = r[i]; if (rc[i] < clo[k]) clo[k] = rc[i]; if (rc[i] > chi[k]) chi[k] = rc[i] }
    }
    printf "\nmedians of %d runs each    %16s %16s %12s %12s\n", n["tarvex"], "first frame ms", "after load ms", "CPU ms", "VmHWM kB"
    printf "tarvex                     %16.1f %16.1f %12.1f %12.0f\n", me["tarvex"], ml["tarvex"], mc["tarvex"], mh["tarvex"]
    printf "content program            %16.1f %16.1f %12.1f %12.0f\n", me["content"], ml["content"], mc["content"], mh["content"]
    printf "bare GL window             %16.1f %16.1f %12.1f %12.0f\n", me["bare"], ml["bare"], mc["bare"], mh["bare"]
    printf "ratio tarvex / content     %16.3f %16.3f %12.3f %12.3f\n", me["tarvex"] / me["content"], ml["tarvex"] / ml["content"], mc["tarvex"] / mc["content"], mh["tarvex"] / mh["content"]
    printf "ratio tarvex / bare        %16.3f %16.3f %12.3f %12.3f\n", me["tarvex"] / me["bare"], ml["tarvex"] / ml["bare"], mc["tarvex"] / mc["bare"], mh["tarvex"] / mh["bare"]
    printf "within each round, tarvex / content: first frame %.3f [%.3f-%.3f], CPU %.3f [%.3f-%.3f]\n", mr["content"], lo["content"], hi["content"], mrc["content"], clo["content"], chi["content"]
  }' "$work/results"
