// The X connection's loss: a logout, a dropped forwarded display, a server that dies.
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/internal/XConnection.h"
#include "report/Report.h"

namespace {

std::atomic_flag Said = ATOMIC_FLAG_INIT;

// The server has taken the window, the context and the screen's mode with it: nothing is
// left to put back or to save. Xlib's own handler calls exit(), whose static destructors
// then run beside the pump thread and the GL driver, so the process ends here at once.
int EndOnLostDisplay(Display* Lost) { EndOnLostDisplayNamed(DisplayString(Lost)); }

}  // namespace

void EndOnLostDisplayNamed(const char* Name) {
  // Another thread that noticed it too waits for the first one's end.
  if (Said.test_and_set())
    for (;;) pause();
  ReportOnStderr(std::string("lost the connection to the X display ") + Name);
  _exit(1);
}

// A thread that writes to the server's socket after the server went (the GL's swap, SDL's
// requests) would otherwise die of SIGPIPE before any read saw the connection's end. The
// disposition is the process's, so one call before any thread starts covers every thread.
void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void EndWhenTheDisplayIsLost() {
  // The name is read now: the handler may run while static objects are being destroyed.
  ReportName();
  XSetIOErrorHandler(EndOnLostDisplay);
}
