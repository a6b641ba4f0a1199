# The one place that gives X servers their display numbers: every server that the tests, the
# benchmarks and the scripts start comes through here, on a number of 100-999 that is free when
# it starts (never :0-:9, a person's desktop). Two runs at once on one machine do not meet.
#
# Sourced: start_x_server LOG COMMAND... starts COMMAND, with "{display}" in it replaced by the
# number (":417"), sets X_SERVER_PID and DISPLAY, and returns once the server takes connections;
# stop_x_server ends it. start_xvfb GEOMETRY LOG is Xvfb of that screen, with XVFB_PID and
# stop_xvfb. Neither fails a caller under set -e once the server is gone.
# Run: bash scripts/xserver.sh LOG COMMAND... starts the server the same way, writes "NUMBER PID"
# on stdout once it is ready and stays until the server ends, passing on the signals that end it;
# the C++ tests start their servers so.
#
# A number is tried when neither its lock file nor its socket (the file, or the abstract name a
# server in another /tmp holds) is there. The server itself takes the lock atomically; when
# another server took the number a moment before, this one stops at once and the next is tried.

x_display_first=100 x_display_last=999

x_display_taken() {
  [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] ||
    grep -q "[[:space:]]@/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}

# Lines of a server's log that say it lost its number to another.
x_display_lost='already (active|running)|Cannot establish any listening sockets|lock file'

# The server at pid $2 holds display $1: its lock file names it and its socket is there.
x_display_held() {
  local holder=''
  read -r holder 2>/dev/null <"/tmp/.X$1-lock" || return 1
  [ "$holder" = "$2" ] && [ -e "/tmp/.X11-unix/X$1" ] && kill -0 "$2" 2>/dev/null
}

start_x_server() {
  local log=$1 span=$((x_display_last - x_display_first + 1)) step n arg tries=0 waited
  shift
  local -a line
  # A server that starts with SIGUSR1 ignored sends it to its parent once it takes connections,
  # and again at each reset (as xinit knows it is up). Asking with a client instead would make
  # the server reset when that client leaves, and turn the next one away meanwhile. The handler
  # stays, so that a later reset does not end the caller.
  trap 'x_server_ready=1' USR1
  n=$((x_display_first + (RANDOM * 32768 + RANDOM) % span))
  for ((step = 0; step < span && tries < 50; step++, n = x_display_first + (n + 1 - x_display_first) % span)); do
    x_display_taken "$n" && continue
    tries=$((tries + 1))
    line=()
    for arg in "$@"; do line+=("${arg//\{display\}/:$n}"); done
    x_server_ready=''
    (
      trap '' USR1
      exec "${line[@]}"
    ) >"$log" 2>&1 </dev/null &
    X_SERVER_PID=$!
    for ((waited = 0; waited < 600; waited++)); do
      if [ -n "$x_server_ready" ] && x_display_held "$n" "$X_SERVER_PID"; then
        export DISPLAY=:$n
        unset WAYLAND_DISPLAY SDL_VIDEODRIVER
        return 0
      fi
      kill -0 "$X_SERVER_PID" 2>/dev/null || break
      sleep 0.1
    done
    stop_x_server
    if ! grep -qE "$x_display_lost" "$log"; then
      echo "$1 did not start on :$n$( ((waited >= 600)) && echo " within 60 s"): $(tail -n 5 "$log")" >&2
      return 1
    fi
  done
  echo "$1: no display of $x_display_first-$x_display_last could be taken ($tries tried): $(tail -n 3 "$log" 2>/dev/null)" >&2
  return 1
}

stop_x_server() {
  [ -n "${X_SERVER_PID:-}" ] || return 0
  kill "$X_SERVER_PID" 2>/dev/null || true
  wait "$X_SERVER_PID" 2>/dev/null || true
  X_SERVER_PID=''
}

start_xvfb() {
  start_x_server "$2" Xvfb {display} -screen 0 "$1" -nolisten tcp -noreset || return 1
  XVFB_PID=$X_SERVER_PID
}

stop_xvfb() {
  stop_x_server
  XVFB_PID=''
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  start_x_server "$@" || exit 1
  # Before the line: a caller that has read it may end this at once.
  trap 'kill -TERM "$X_SERVER_PID" 2>/dev/null' TERM INT HUP
  echo "${DISPLAY#:} $X_SERVER_PID"
  # wait returns early when a signal comes; the server's own end is what ends this.
  status=0
  while kill -0 "$X_SERVER_PID" 2>/dev/null; do
    wait "$X_SERVER_PID"
    status=$?
  done
  exit "$status"
fi
