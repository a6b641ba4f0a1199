#!/usr/bin/env bash
# The display-number allocator (scripts/xserver.sh) on real Xvfb servers: numbers of their own,
# none of a desktop's; a number another server took between the look and the start is given up
# for the next; a server that fails for another reason is reported at once, not tried again.
set -uo pipefail
. "$(dirname "$0")/../../scripts/xserver.sh"
work=$(mktemp -d -t tarvex-free-display-XXXXXX)
cleanup() {
  local n pid
  for got in "$work"/got*; do read -r n pid <"$got" && kill "$pid" 2>/dev/null; done
  wait
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
xvfb=(Xvfb {display} -screen 0 320x240x24 -nolisten tcp)

# Three at once.
for i in 1 2 3; do
  (start_x_server "$work/log$i" "${xvfb[@]}" && echo "${DISPLAY#:} $X_SERVER_PID" >"$work/got$i" && wait) &
done
for _ in $(seq 1 300); do
  [ -s "$work/got1" ] && [ -s "$work/got2" ] && [ -s "$work/got3" ] && break
  sleep 0.1
done
numbers=()
for i in 1 2 3; do
  read -r n pid <"$work/got$i" || { fail "server $i did not start: $(cat "$work/log$i")"; continue; }
  numbers+=("$n")
  [ "$n" -ge 10 ] || fail "server $i took :$n, a desktop's number"
  read -r holder <"/tmp/.X$n-lock"
  [ "$holder" = "$pid" ] || fail "the lock of :$n names $holder, not the server $pid"
  xdpyinfo -display ":$n" >/dev/null 2>&1 || fail ":$n does not answer"
done
[ "$(printf '%s\n' "${numbers[@]}" | sort -u | wc -l)" -eq "${#numbers[@]}" ] || fail "two servers on one number: ${numbers[*]}"

# A number that looked free but was taken: the server says so, and the number is given up.
taken=${numbers[0]}
(
  x_display_taken() { return 1; }
  x_display_first=$taken x_display_last=$taken
  if start_x_server "$work/lost" "${xvfb[@]}" 2>"$work/lost.err"; then
    stop_x_server
    echo "FAILED: a second server started on :$taken"
    exit 1
  fi
  grep -q 'already active' "$work/lost" || { echo "FAILED: the lost server's log: $(cat "$work/lost")"; exit 1; }
  grep -q "no display of $taken-$taken could be taken (1 tried)" "$work/lost.err" ||
    { echo "FAILED: the message: $(cat "$work/lost.err")"; exit 1; }
) || failed=1

# A number that is taken is not tried at all.
(
  x_display_first=$taken x_display_last=$taken
  start_x_server "$work/skipped" "${xvfb[@]}" 2>"$work/skipped.err" && { stop_x_server; exit 1; }
  grep -q "(0 tried)" "$work/skipped.err"
) || fail "a taken number was tried: $(cat "$work/skipped.err")"

# A server that fails for its own reason is named with its words, once.
(
  start_x_server "$work/bad" Xvfb {display} -screen 0 0x0x7 -nolisten tcp 2>"$work/bad.err" && { stop_x_server; exit 1; }
  grep -q "^Xvfb did not start on :" "$work/bad.err"
) || fail "a bad server command: $(cat "$work/bad.err")"

[ "$failed" -eq 0 ] && echo "passed"
exit "$failed"
