# Sourced. start_xvfb GEOMETRY LOG starts Xvfb on a display number that the server picks
# itself (-displayfd: it passes over every number whose socket is taken, also by a server
# whose lock file lies in another /tmp, as in a container that shares the network), waits
# until it answers, and sets XVFB_PID and DISPLAY. stop_xvfb ends it; neither fails a caller
# that runs under set -e once the server is gone.
start_xvfb() {
  local geometry=$1 log=$2 attempt
  # A number can still be lost in the moment between another server's lock and its sockets.
  for attempt in 1 2 3; do
    start_xvfb_once "$geometry" "$log" && return 0
  done
  echo "could not start Xvfb (see $log): $(tail -n 3 "$log" 2>/dev/null)" >&2
  return 1
}

start_xvfb_once() {
  local geometry=$1 log=$2 number_file n=''
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$number_file" >"$log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 200); do
    # The number is written, with its newline, once the server takes connections.
    if [ "$(wc -l <"$number_file")" -ge 1 ]; then
      n=$(head -n 1 "$number_file")
      break
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$number_file"
  if [ -n "$n" ] && kill -0 "$XVFB_PID" 2>/dev/null && xdpyinfo -display ":$n" >/dev/null 2>&1; then
    export DISPLAY=:$n
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
    return 0
  fi
  stop_xvfb
  return 1
}

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=''
}
