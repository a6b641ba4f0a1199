// Who holds a switched CRTC in the program's mode: a property of the root window lists every
// instance that uses it, each as its guardian's words, so that the last one to go puts the
// desktop's mode back and the others leave it. Read and changed under a server grab.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "screenmode/ScreenMode.h"

// Holds the server while it lives: nobody else's change comes between a look and a change.
class TServerGrab {
 public:
  explicit TServerGrab(Display* X) : FDisplay(X) { XGrabServer(X); }
  ~TServerGrab() {
    XUngrabServer(FDisplay);
    XSync(FDisplay, False);
  }
  TServerGrab(const TServerGrab&) = delete;
  TServerGrab& operator=(const TServerGrab&) = delete;

 private:
  Display* FDisplay;
};

// The holders listed; lines that do not read are left out.
std::vector<TGuardedMode> ReadModeHolders(Display* X);
// Replaces the list (an empty one removes the property).
void WriteModeHolders(Display* X, const std::vector<TGuardedMode>& Holders);

// The holder's window is still there: its program still runs.
bool HolderLives(Display* X, Window Holder);
// A holder of the same CRTC in the same mode, in the list as Me is, whose program still runs
// (its window is still there).
bool SomeoneElseHolds(Display* X, const std::vector<TGuardedMode>& Holders, const TGuardedMode& Me);

// Adds Me, once.
void JoinModeHolders(Display* X, const TGuardedMode& Me);
// Takes Me out, and the others of its CRTC unless one of them still holds it; true when
// one does (the mode is then theirs to put back).
bool LeaveModeHolders(Display* X, const TGuardedMode& Me);
