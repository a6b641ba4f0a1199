# Sourced: starts Xvfb on a free display when there is none, and stops it on exit.
# Sets DISPLAY. Usage: . scripts/xserver.sh [screen geometry]
start_xvfb() {
  local geometry=${1:-1280x1024x24} n
  for n in $(seq 90 199); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -screen 0 "$geometry" -nolisten tcp >/tmp/tarvex-xvfb-$n.log 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
      if xdpyinfo -display :$n >/dev/null 2>&1; then
        export DISPLAY=:$n
        # The server's own exit status must not become the tests' (set -e applies in traps).
        trap 'kill $XVFB_PID 2>/dev/null; wait $XVFB_PID 2>/dev/null || true' EXIT
        return 0
      fi
      kill -0 $XVFB_PID 2>/dev/null || break
      sleep 0.1
    done
    kill $XVFB_PID 2>/dev/null || true
  done
  echo "could not start Xvfb (see /tmp/tarvex-xvfb-*.log)" >&2
  return 1
}
