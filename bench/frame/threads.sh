#!/usr/bin/env bash
# llvmpipe's rasteriser threads against the window's size: the content program (bench_content)
# at each size with each LP_NUM_THREADS, cursor at rest and moving, RUNS rounds that take every
# combination in turn (forward, then backward), under an Xvfb of our own as large as the
# largest size. Prints frames/s and CPU ms per frame as median [range] over the rounds, each
# count's frame rate against the best count of its size within each round, and for each count
# the worst of those over the sizes: the one count that serves every size best.
#
#   bash bench/frame/threads.sh [RUNS] [BUILD] [THREADS...]
#
# RUNS default 5; BUILD default build/bench; THREADS default 1 2 4 6 8 10 12 and the cores.
# SIZES="466x353 1920x1080" (the environment) measures only those of the sizes below.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
build=$(cd "$root" && realpath -m "${2:-build/bench}")
shift $(($# > 2 ? 2 : $#))
cores=$(nproc)
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 6 8 10 12 "$cores")
content=$build/bench_content
[ -x "$content" ] || { echo "threads.sh: no $content: cmake --build $build --target bench_content" >&2; exit 1; }
# size and frames a measurement: about the same time at each
sizes=()
for s in "466 353 400" "640 480 300" "1920 1080 100" "3840 2160 30"; do
  read -r w h _ <<<"$s"
  [ -z "${SIZES:-}" ] || [[ " $SIZES " == *" ${w}x$h "* ]] && sizes+=("$s")
done

work=$(mktemp -d)
source "$root/tests/soak/common.sh"
start_xvfb 3840x2160x24 "$work/xvfb.log"
xvfb_pid=$XVFB_PID

combos=()
for s in "${sizes[@]}"; do for t in "${threads[@]}"; do for m in rest moving; do combos+=("$s|$t|$m"); done; done; done
for run in $(seq 1 "$runs"); do
  order=("${combos[@]}")
  if [ $((run % 2)) -eq 0 ]; then order=(); for ((i = ${#combos[@]} - 1; i >= 0; i--)); do order+=("${combos[$i]}"); done; fi
  echo "threads.sh: round $run of $runs" >&2
  for c in "${order[@]}"; do
    IFS='|' read -r s t m <<<"$c"
    read -r w h frames <<<"$s"
    line=$(cd "$build" && LP_NUM_THREADS=$t "$content" "$w" "$h" "$frames" "$m")
    fps=$(sed 's/.*frames_per_s=\([0-9.]*\).*/\1/' <<<"$line")
    cpu=$(sed 's/.*cpu_ms_per_frame=\([0-9.]*\).*/\1/' <<<"$line")
    echo "$run ${w}x$h $t $m $fps $cpu" >>"$work/results"
  done
done

awk -v runs="$runs" '
  function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
  function med(a, n) { sort(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  { fps[$2, $3, $4, $1] = $5; cpu[$2, $3, $4, $1] = $6
    if (!($2 in seen)) { seen[$2] = 1; size[++ns] = $2 }
    if (!($3 in seent)) { seent[$3] = 1; th[++nt] = $3 } }
  END {
    printf "content program, %d rounds; frames/s and CPU ms/frame, median [range]; \"of best\": this count'"'"'s rate over the best count'"'"'s of its size and round\n", runs
    for (m = 0; m < 2; m++) {
      mode = m ? "moving" : "rest"
      printf "\ncursor %s\n%-10s %8s %24s %22s %22s\n", mode, "size", "threads", "frames/s", "CPU ms/frame", "of best"
      for (i = 1; i <= ns; i++) {
        for (r = 1; r <= runs; r++) { best[r] = 0; for (j = 1; j <= nt; j++) if (fps[size[i], th[j], mode, r] > best[r]) best[r] = fps[size[i], th[j], mode, r] }
        for (j = 1; j <= nt; j++) {
          for (r = 1; r <= runs; r++) { f[r] = fps[size[i], th[j], mode, r]; c[r] = cpu[size[i], th[j], mode, r]; o[r] = f[r] / best[r] }
          mf = med(f, runs); mc = med(c, runs); mo = med(o, runs)
          printf "%-10s %8s %8.1f [%6.1f-%6.1f] %7.2f [%5.2f-%5.2f] %6.3f [%5.3f-%5.3f]\n", size[i], th[j], mf, f[1], f[runs], mc, c[1], c[runs], mo, o[1], o[runs]
          ofbest[th[j], size[i], mode] = mo
        }
      }
    }
    printf "\nworst \"of best\" over the sizes and both cursors, by thread count:\n"
    for (j = 1; j <= nt; j++) {
      worst = 9; at = ""
      for (i = 1; i <= ns; i++) for (m = 0; m < 2; m++) { v = ofbest[th[j], size[i], m ? "moving" : "rest"]; if (v < worst) { worst = v; at = size[i] (m ? " moving" : " rest") } }
      printf "  %3s threads: %.3f (at %s)\n", th[j], worst, at
    }
  }' "$work/results"
