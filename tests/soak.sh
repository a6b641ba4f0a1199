#!/usr/bin/env bash
# Soak test: the program on an Xvfb of its own for DURATION seconds of random held motion keys,
# mouse moves and resizes at a steady rate; its resident size sampled every 10 s; Esc at the end.
# Fails when the program dies, ends with an exit code other than 0, reports a sanitizer error, or
# (unless SOAK_RSS_RULE=off) grows by 1 MiB or more after its first minute.
#
# Usage: tests/soak.sh [DURATION_SECONDS (1800)] [BINARY]
#   BINARY, else $TARVEX_BINARY, else build/proof-release/tarvex (a Release build).
#   SOAK_SHIM: the frame counter (tarvex_swap_counter.so); by default the one beside BINARY,
#   else built here from tests/soak/SwapCounter.c. SOAK_LABELS: what tells how the frames drew
#   their labels (tarvex_label_paths.so, from tests/soak/LabelPaths.c), found or built alike.
#   SOAK_PRELOAD: more libraries to preload into the program (colon-separated).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
duration=${1:-1800}
binary=${2:-${TARVEX_BINARY:-$top/build/proof-release/tarvex}}
rss_rule=${SOAK_RSS_RULE:-on}
growth_limit_kib=1024
[ -x "$binary" ] || { echo "soak: no program at $binary" >&2; exit 2; }

work=$(mktemp -d -t tarvex-soak-XXXXXX)
. "$top/tests/soak/common.sh"

shim=${SOAK_SHIM:-$(dirname "$binary")/tarvex_swap_counter.so}
if [ ! -e "$shim" ]; then
  shim=$work/tarvex_swap_counter.so
  cc -shared -fPIC -O2 -o "$shim" "$top/tests/soak/SwapCounter.c" -ldl
fi
labels=${SOAK_LABELS:-$(dirname "$binary")/tarvex_label_paths.so}
if [ ! -e "$labels" ]; then
  labels=$work/tarvex_label_paths.so
  cc -shared -fPIC -O2 -o "$labels" "$top/tests/soak/LabelPaths.c" -ldl -Wl,--no-as-needed -l:libGL.so.1
fi

start_own_xvfb "$work/xvfb.log"

echo "soak: $binary on $DISPLAY for $duration s"
env LD_PRELOAD="$shim:$labels${SOAK_PRELOAD:+:$SOAK_PRELOAD}" SWAP_COUNT_FILE="$work/swaps" LABEL_PATH_FILE="$work/labels" \
  "$binary" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!
# Under an emulator (qemu-user through binfmt) the process is the emulator's, and its resident
# size holds the emulator's cache of translated code too, which grows as new paths of the
# program run: the size says nothing of the program's own memory there.
if [ "$rss_rule" != off ] && [[ $(readlink "/proc/$program_pid/exe" 2>/dev/null) == */qemu-* ]]; then
  echo "soak: the program runs under $(readlink "/proc/$program_pid/exe"), whose translated code is in its resident size: no rule on its growth"
  rss_rule=off
fi

alive() {
  local status
  status=$(cat /proc/$program_pid/status 2>/dev/null) || return 1
  ! grep -q '^State:[[:space:]]*Z' <<<"$status"
}
rss_kib() { awk '/^VmRSS:/ { print $2 }' /proc/$program_pid/status; }
frames() {
  kill -USR1 "$program_pid" 2>/dev/null || true
  sleep 0.2
  cat "$work/swaps" 2>/dev/null || echo 0
}
fail() {
  echo "soak: FAILED: $*" >&2
  echo "soak: the program's stderr:" >&2
  tail -n 40 "$work/stderr" >&2
  exit 1
}

window=''
for _ in $(seq 1 600); do
  window=$(xdotool search --onlyvisible --name '^Tarvex \(glReadPixels\)$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  alive || fail "the program ended before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "no window in 60 s"
# Mouse moves go to screen pixels (xdotool takes no negative offsets); without a window manager
# the window stays where it opened.
left=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ { print $4 }')
top_edge=$(xwininfo -id "$window" | awk '/Absolute upper-left Y:/ { print $4 }')

keys=(Up Down Left Right Home End Prior Next)
declare -A held=()
start=$SECONDS
next_sample=0 next_resize=5 resizes=0
rss_start='' rss_minute='' rss_end=''
while :; do
  elapsed=$((SECONDS - start))
  if [ "$elapsed" -ge "$next_sample" ]; then
    alive || fail "the program died after $elapsed s (crashes: 1)"
    # Sampled at the start size: the GL's buffers follow the window, a random size would be noise.
    xdotool windowsize "$window" 466 353 2>/dev/null || true
    sleep 1
    alive || fail "the program died after $elapsed s (crashes: 1)"
    rss_end=$(rss_kib)
    [ -n "$rss_start" ] || rss_start=$rss_end
    [ "$elapsed" -ge 60 ] && [ -z "$rss_minute" ] && rss_minute=$rss_end
    echo "soak: ${elapsed} s: RSS $rss_end KiB, frames $(frames)"
    next_sample=$((next_sample + 10))
  fi
  [ "$elapsed" -ge "$duration" ] && break

  if [ "$elapsed" -ge "$next_resize" ]; then
    # Every 5 s: a random size (X allows no zero side), every other time back to the start size.
    if ((resizes % 2 == 0)); then
      xdotool windowsize "$window" $((RANDOM % 800 + 1)) $((RANDOM % 600 + 1)) 2>/dev/null || true
    else
      xdotool windowsize "$window" 466 353 2>/dev/null || true
    fi
    resizes=$((resizes + 1))
    next_resize=$((next_resize + 5))
  fi
  # Ten inputs a second: a motion key pressed or released, or the mouse moved (at times off the
  # window). Never Esc or Enter.
  if ((RANDOM % 3 == 0)); then
    key=${keys[RANDOM % ${#keys[@]}]}
    if [ -n "${held[$key]:-}" ]; then
      xdotool keyup "$key" 2>/dev/null || true
      unset "held[$key]"
    else
      xdotool keydown "$key" 2>/dev/null || true
      held[$key]=1
    fi
  else
    xdotool mousemove $((left + RANDOM % 520 - 27)) $((top_edge + RANDOM % 400 - 23)) 2>/dev/null || true
  fi
  sleep 0.1
done

for key in "${!held[@]}"; do xdotool keyup "$key" 2>/dev/null || true; done
xdotool key Escape
for _ in $(seq 1 1200); do alive || break; sleep 0.1; done
alive && fail "the program did not end within 120 s of Esc"
set +e
wait "$program_pid"
code=$?
set -e
program_pid=''
total=$(cat "$work/swaps" 2>/dev/null || echo 0)

echo "soak: frames rendered $total ($((total / (duration > 0 ? duration : 1))) per second)"
echo "soak: labels drawn $(cat "$work/labels" 2>/dev/null || echo "(not counted)")"
echo "soak: crashes 0; exit code $code"
echo "soak: RSS start $rss_start KiB, after 1 min ${rss_minute:-n/a} KiB, end $rss_end KiB"
[ "$code" -eq 0 ] || fail "exit code $code"
if grep -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$work/stderr"; then
  fail "sanitizer reports"
fi
if [ "$rss_rule" != off ] && [ -n "$rss_minute" ]; then
  growth=$((rss_end - rss_minute))
  echo "soak: RSS growth after the first minute $growth KiB (limit under $growth_limit_kib KiB)"
  [ "$growth" -lt "$growth_limit_kib" ] || fail "RSS grew by $growth KiB after the first minute"
fi
echo "soak: passed"
