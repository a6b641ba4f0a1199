#!/usr/bin/env bash
# Runs frame benchmarks one after another, in turn, RUNS times each (A B C A B C ...), so that
# what the machine does meanwhile falls on all of them alike; then gives each figure of their
# summary lines as the median [range] over the runs. An arm is "NAME|[VAR=value ...] BENCH":
# the same benchmark source built from another commit, or run with another environment.
#
#   bash bench/frame/compare.sh RUNS ROUNDS FRAMES ARM...
#   bash bench/frame/compare.sh 7 4 300 "before|$before/build/bench_frame" \
#       "after|build/bench/bench_frame" "after, LP_NUM_THREADS=15|LP_NUM_THREADS=15 build/bench/bench_frame"
set -euo pipefail

[ $# -ge 4 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
runs=$1 rounds=$2 frames=$3
shift 3
arms=("$@")
work=$(mktemp -d -t tarvex-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT

for run in $(seq 1 "$runs"); do
  for i in "${!arms[@]}"; do
    name=${arms[$i]%%|*}
    read -r -a command <<<"${arms[$i]#*|}"
    echo "compare: run $run of $runs: $name" >&2
    env "${command[@]}" "$rounds" "$frames" >"$work/out" 2>>"$work/stderr" || {
      echo "compare: $name failed:" >&2
      tail -n 5 "$work/stderr" >&2
      exit 1
    }
    grep '^summary:' "$work/out" | sed 's/^summary://' | tr ' ' '\n' | grep = | sed "s/^/$i /" >>"$work/figures"
    [ "$run" -eq 1 ] && head -n 1 "$work/out" | sed "s/^/  $name: /" >>"$work/heads"
  done
done

echo "$runs runs of each, $rounds rounds of $frames frames a run; median [range] over the runs:"
cat "$work/heads"
names=()
for arm in "${arms[@]}"; do names+=("${arm%%|*}"); done
printf '%-22s' figure
for n in "${names[@]}"; do printf ' | %-24s' "$n"; done
printf '\n'
keys=$(awk '{ split($2, kv, "="); print kv[1] }' "$work/figures" | awk '!seen[$0]++')
for key in $keys; do
  [ "$key" = threads ] && continue
  printf '%-22s' "$key"
  for i in "${!arms[@]}"; do
    awk -v arm="$i" -v key="$key" '
      { split($2, kv, "=") }
      $1 == arm && kv[1] == key { v[n++] = kv[2] + 0 }
      END {
        if (n == 0) { printf " | %-24s", "-"; exit }
        for (a = 0; a < n; a++) for (b = a + 1; b < n; b++) if (v[b] < v[a]) { t = v[a]; v[a] = v[b]; v[b] = t }
        m = n % 2 ? v[int(n / 2)] : (v[n / 2 - 1] + v[n / 2]) / 2
        printf " | %-24s", sprintf("%.3g [%.3g-%.3g]", m, v[0], v[n - 1])
      }' "$work/figures"
  done
  printf '\n'
done
