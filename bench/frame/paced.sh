#!/usr/bin/env bash
# CPU at rest when a compositor paces the frames: weston nested on an Xvfb of our own, its
# output refreshing at 60 Hz, the program and the content program (bench_content) as Wayland
# clients with the swap interval 1, in turn, RUNS times each. Each run lets the client settle,
# then reads its CPU time (utime + stime, every thread) over SECONDS with the cursor outside
# the window, and prints the share of one core as median [range], and the program's over the
# content program's within each round.
#
#   bash bench/frame/paced.sh [RUNS] [BUILD] [SECONDS]
#
# RUNS default 5; BUILD default build/bench; SECONDS default 5.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
build=$(cd "$root" && realpath -m "${2:-build/bench}")
seconds=${3:-5}
for f in tarvex bench_content; do
  [ -x "$build/$f" ] || { echo "paced.sh: no $build/$f: build the benchmarks" >&2; exit 1; }
done
command -v weston >/dev/null || { echo "paced.sh: weston is not installed" >&2; exit 1; }

work=$(mktemp -d)
source "$root/tests/soak/common.sh"
start_xvfb 1280x1024x24 "$work/xvfb.log"
xvfb_pid=$XVFB_PID
mkdir -m 700 "$work/run"
printf '[shell]\npanel-position=none\nlocking=false\nanimation=none\nstartup-animation=none\n' >"$work/weston.ini"
XDG_RUNTIME_DIR=$work/run weston --backend=x11-backend.so --width=1024 --height=768 --socket=wayland-paced \
  --idle-time=0 --config="$work/weston.ini" >"$work/weston.log" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 1 100); do [ -S "$work/run/wayland-paced" ] && break; sleep 0.1; done
[ -S "$work/run/wayland-paced" ] || { echo "paced.sh: weston did not start: $(tail -n 5 "$work/weston.log")" >&2; exit 1; }
tick=$(getconf CLK_TCK)

# cpu_share NAME: one run; appends "NAME run share" to $work/results.
cpu_share() {
  local name=$1 run=$2 pid t0 t1
  (cd "$build" && exec env -u DISPLAY SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=wayland-paced XDG_RUNTIME_DIR="$work/run" \
    "./$name") >"$work/$name.log" 2>&1 &
  pid=$! program_pid=$!
  sleep 2
  kill -0 "$pid" 2>/dev/null || { echo "paced.sh: $name ended: $(tail -n 5 "$work/$name.log")" >&2; exit 1; }
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  program_pid=''
  echo "$name $run $(awk -v a="$t0" -v b="$t1" -v t="$tick" -v s="$seconds" 'BEGIN { print 100 * (b - a) / t / s }')" >>"$work/results"
}

for run in $(seq 1 "$runs"); do
  echo "paced.sh: round $run of $runs" >&2
  if [ $((run % 2)) -eq 1 ]; then cpu_share tarvex "$run"; cpu_share bench_content "$run"
  else cpu_share bench_content "$run"; cpu_share tarvex "$run"; fi
done

awk '
  function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
  function med(a, n) { sort(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  { v[$1, $2] = $3; if ($2 > n) n = $2 }
  END {
    for (r = 1; r <= n; r++) { p[r] = v["tarvex", r]; c[r] = v["bench_content", r]; q[r] = c[r] > 0 ? p[r] / c[r] : 0 }
    mp = med(p, n); mc = med(c, n); mq = med(q, n)
    printf "paced by weston, at rest, %% of one core over the runs: median [range]\n"
    printf "  program          %5.1f [%.1f-%.1f]\n", mp, p[1], p[n]
    printf "  content program  %5.1f [%.1f-%.1f]\n", mc, c[1], c[n]
    printf "  program / content within each round: %.2f [%.2f-%.2f]\n", mq, q[1], q[n]
  }' "$work/results"
