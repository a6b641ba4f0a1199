# Sourced by the soak and valgrind scripts, after "work" names their temporary folder: the
# program (program_pid) and the X server (xvfb_pid) are ended and the folder removed on exit.
xvfb_pid='' program_pid=''
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start_own_xvfb LOG [FIRST LAST] starts Xvfb (1024x768x24) on a free display of FIRST-LAST
# (190-209), ours once its lock file names our server; sets xvfb_pid and DISPLAY.
start_own_xvfb() {
  local log=$1 first=${2:-190} last=${3:-209} n
  for n in $(seq "$first" "$last"); do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp -noreset >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
      if [ "$(cat /tmp/.X$n-lock 2>/dev/null | tr -d ' ')" = "$xvfb_pid" ] && xdpyinfo -display :$n >/dev/null 2>&1; then
        export DISPLAY=:$n
        unset WAYLAND_DISPLAY SDL_VIDEODRIVER
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=''
  done
  echo "no Xvfb could be started on :$first-:$last" >&2
  return 1
}
