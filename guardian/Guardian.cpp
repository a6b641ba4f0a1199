// tarvex-guardian: tarvex starts it when it switches the screen to its own mode. Its standard
// input is a pipe that only the program writes to. The word "restored" means the program
// has put the desktop's mode back; the pipe's end without it means the program died, and
// the guardian puts the recorded mode back, unless the CRTC no longer shows the very mode
// the program switched to (then the user has chosen another since) or another instance
// still uses it (then that one puts it back). No GL, no SDL, no scene.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "report/Report.h"
#include "screenmode/ModeHolders.h"
#include "screenmode/ScreenMode.h"

namespace {

// The server has gone, and the mode with it: nothing is left to guard.
int ServerGone(Display*) { _exit(0); }

enum class TEnding { Restored, Died };

TEnding WaitForTheProgram(Display* X) {
  std::string Said;
  pollfd Watched[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(X), POLLIN, 0}};
  for (;;) {
    if (poll(Watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot wait for the program: ") + std::strerror(errno));
    }
    // No events are selected: what comes on the connection is mostly its end, which ServerGone takes.
    if (Watched[1].revents != 0)
      while (XPending(X) > 0) {
        XEvent Event;
        XNextEvent(X, &Event);
      }
    if (Watched[0].revents != 0) {
      char Buffer[64];
      const ssize_t Got = read(STDIN_FILENO, Buffer, sizeof Buffer);
      if (Got < 0 && errno == EINTR) continue;
      if (Got <= 0) return TEnding::Died;
      Said.append(Buffer, static_cast<std::size_t>(Got));
      if (Said.find("restored\n") != std::string::npos) return TEnding::Restored;
      if (Said.size() > 64) Said.erase(0, Said.size() - 16);
    }
  }
}

// The server is held while the guardian looks and changes, so that no other client's
// change falls between the two. Another instance that still uses the mode keeps it; a mode
// that the user has chosen since (another id, even of the same size) is left as it is.
int PutBackIfStillOurs(Display* X, const TGuardedMode& Guarded) {
  std::string Why;
  std::optional<TCrtcMode> Now;
  bool PutBack = true;
  {
    TServerGrab Grab(X);
    if (LeaveModeHolders(X, Guarded)) return 0;
    Now = ReadCrtcMode(X, Guarded.Desktop.Crtc.Crtc, Why);
    if (Now && Now->Mode == Guarded.ProgramMode) PutBack = PutBackScreenMode(X, Guarded.Desktop, Why);
  }
  if (!Now) {
    ReportOnStderr("cannot read the screen's mode: " + Why);
    return 1;
  }
  if (!PutBack) {
    ReportOnStderr("cannot put the screen back to " + std::to_string(Guarded.Desktop.Crtc.Width) + "x" +
                   std::to_string(Guarded.Desktop.Crtc.Height) + ": " + Why);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int Count, char** Words) {
  // A failure line on a pipe whose reader has gone must not end the guardian first.
  signal(SIGPIPE, SIG_IGN);
  TGuardedMode Guarded;
  try {
    Guarded = ParseGuardianArguments({Words + 1, Words + Count});
  } catch (const std::invalid_argument& E) {
    ReportOnStderr(E.what());
    std::fprintf(stderr,
                 "usage: %s display=NAME crtc=ID mode=ID area=WxH+X+Y rotation=N outputs=ID[,ID...] "
                 "screen=WxH screen-mm=WxH program-mode=ID holder=ID < pipe\n(tarvex starts it when it changes the "
                 "screen's mode)\n",
                 ReportName());
    return 2;
  }
  Display* X = XOpenDisplay(Guarded.Display.c_str());
  if (!X) {
    ReportOnStderr("cannot open the X display \"" + Guarded.Display + "\": the screen's mode is not guarded");
    return 1;
  }
  XSetIOErrorHandler(ServerGone);
  int ExitCode = 0;
  try {
    if (WaitForTheProgram(X) == TEnding::Died) ExitCode = PutBackIfStillOurs(X, Guarded);
  } catch (const std::exception& E) {
    ReportOnStderr(E.what());
    ExitCode = 1;
  }
  XCloseDisplay(X);
  return ExitCode;
}
