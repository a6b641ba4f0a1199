. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xserver.sh"

# Sourced by the soak, valgrind and start-up scripts, after "work" names their temporary folder: the
# program (program_pid) and the X server (xvfb_pid) are ended and the folder removed on exit.
xvfb_pid='' program_pid=''
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start_own_xvfb LOG starts Xvfb (1024x768x24) on a free display; sets xvfb_pid and DISPLAY.
start_own_xvfb() {
  start_xvfb 1024x768x24 "$1"
  xvfb_pid=$XVFB_PID
}
