#!/usr/bin/env bash
# The program's frame against the content's limit at each window size a user meets: 466 x 353
# as it starts, 640 x 480 after Enter, the screen maximised at 1920 x 1080 and 3840 x 2160 (and
# the starting size on the larger screen). Each size runs bench_frame on an Xvfb of our own
# with the screen's size: once with the rasteriser threads llvmpipe starts by itself (the program)
# and once with each LP_NUM_THREADS in LIMIT_THREADS (the content limit: the count whose
# content frame is fastest by its median over the rounds), RUNS rounds that take the arms in
# turn (forward, then backward). Prints per size the frame rates and, within each round, limit /
# program frame time and program / limit CPU per frame, as median [range] over the rounds.
#
#   bash bench/frame/sizes.sh [RUNS] [BUILD] [LIMIT_THREADS...]
#
# RUNS default 5; BUILD default build/bench; LIMIT_THREADS default 8 and the cores. With
# KEEP_RESULTS=FILE the raw summary lines are kept there; with SUMMARY_OF=FILE nothing is
# measured and FILE's lines (kept so, their rounds numbered 1 to RUNS) are summarised: two builds
# measured a round at a time in turn, each round's lines renumbered, compare in the same hour.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
build=$(cd "$root" && realpath -m "${2:-build/bench}")
shift $(($# > 2 ? 2 : $#))
limits=("$@")
[ ${#limits[@]} -gt 0 ] || limits=(8 "$(nproc)")
bench=$build/bench_frame
[ -n "${SUMMARY_OF:-}" ] || [ -x "$bench" ] || { echo "sizes.sh: no $bench: cmake --build $build --target bench_frame" >&2; exit 1; }
# screen, size given to bench_frame, frames a measurement (about the same time at each)
cases=("1920x1080 466x353 300" "1920x1080 640x480 250" "1920x1080 max 80" "3840x2160 max 25" "3840x2160 466x353 300")

work=$(mktemp -d)
source "$root/tests/soak/common.sh"

[ -z "${SUMMARY_OF:-}" ] || { cp "$SUMMARY_OF" "$work/results"; cases=(); }
for c in "${cases[@]}"; do
  read -r screen size frames <<<"$c"
  start_xvfb "${screen}x24" "$work/xvfb.log"
  xvfb_pid=$XVFB_PID
  for run in $(seq 1 "$runs"); do
    echo "sizes.sh: $size on $screen, round $run of $runs" >&2
    arms=(program "${limits[@]}")
    if [ $((run % 2)) -eq 0 ]; then arms=(); for ((i = ${#limits[@]} - 1; i >= 0; i--)); do arms+=("${limits[$i]}"); done; arms+=(program); fi
    for arm in "${arms[@]}"; do
      if [ "$arm" = program ]; then
        out=$(cd "$build" && env -u LP_NUM_THREADS "$bench" 2 "$frames" "$size" 2>>"$work/stderr")
      else
        out=$(cd "$build" && LP_NUM_THREADS=$arm "$bench" 2 "$frames" "$size" 2>>"$work/stderr")
      fi
      client=$(head -n 1 <<<"$out" | sed 's/.*client \([0-9]*\) x \([0-9]*\).*/\1x\2/')
      grep '^summary:' <<<"$out" | sed "s/^summary:/$screen $client $run $arm/" >>"$work/results"
    done
  done
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=''
done

[ -z "${KEEP_RESULTS:-}" ] || cp "$work/results" "$KEEP_RESULTS"
awk -v runs="$runs" '
  function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
  function med(a, n) { sort(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  function spread(a, n,   m) { m = med(a, n); return sprintf("%.3f [%.3f-%.3f]", m, a[1], a[n]) }
  {
    k = $1 " " $2; if (!(k in seen)) { seen[k] = 1; order[++nk] = k }
    for (i = 5; i <= NF; i++) { split($i, kv, "="); v[k, $3, $4, kv[1]] = kv[2] }
    if ($4 != "program" && !((k, $4) in isarm)) { isarm[k, $4] = 1; arms[k] = arms[k] " " $4 }
  }
  END {
    printf "%-10s %-10s %7s | %-17s | %-17s | %-7s | %-21s %-21s | %-21s %-21s\n", "screen", "client", "threads", "program frames/s", "limit frames/s", "limit", "limit/program time,", "", "program/limit CPU,", ""
    printf "%-10s %-10s %7s | %-17s | %-17s | %-7s | %-21s %-21s | %-21s %-21s\n", "", "", "", "rest / moving", "rest / moving", "threads", "rest", "moving", "rest", "moving"
    for (o = 1; o <= nk; o++) {
      k = order[o]; split(k, sc, " "); na = split(arms[k], list, " ")
      for (m = 0; m < 2; m++) {
        mode = m ? "moving" : "rest"
        # The limit: the content at the thread count fastest by its median over the rounds.
        best = 0
        for (j = 1; j <= na; j++) {
          for (r = 1; r <= runs; r++) a[r] = v[k, r, list[j], "content_" mode "_us"]
          if (best == 0 || med(a, runs) < best) { best = med(a, runs); at[m] = list[j] }
        }
        for (r = 1; r <= runs; r++) {
          p = v[k, r, "program", "program_" mode "_us"]; l = v[k, r, at[m], "content_" mode "_us"]
          ratio[r] = l / p; cpu[r] = v[k, r, "program", "program_" mode "_cpu_ms"] / v[k, r, at[m], "content_" mode "_cpu_ms"]
          pf[r] = 1e6 / p; lf[r] = 1e6 / l
        }
        fr[m] = sprintf("%.0f", med(pf, runs)); lr[m] = sprintf("%.0f", med(lf, runs))
        rs[m] = spread(ratio, runs); cs[m] = spread(cpu, runs)
      }
      printf "%-10s %-10s %7s | %7s / %-7s | %7s / %-7s | %3s/%-3s | %-21s %-21s | %-21s %-21s\n", sc[1], sc[2], v[k, 1, "program", "threads"], fr[0], fr[1], lr[0], lr[1], at[0], at[1], rs[0], rs[1], cs[0], cs[1]
    }
    print "medians [ranges] over the rounds; the limit: the content at the LP_NUM_THREADS of those tried whose median frame was fastest"
  }' "$work/results"
