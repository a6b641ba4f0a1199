// X errors of one display noted while a trap lives, instead of ending the process (Xlib's
// default); other displays' errors go to the handler that was there before. Traps nest: an
// inner one keeps its errors from the outer one. One thread only.
#pragma once

#include <X11/Xlib.h>

#include <string>

class TErrorTrap {
 public:
  // Errors of requests made before it still reach the handler that was there.
  explicit TErrorTrap(Display* X);
  ~TErrorTrap();
  TErrorTrap(const TErrorTrap&) = delete;
  TErrorTrap& operator=(const TErrorTrap&) = delete;

  // Waits for the server's answers; the first error as the server names it, or "".
  std::string Error();

 private:
  Display* FDisplay;
  Display* FOuterDisplay;  // the trap around this one, to be given back its state
  int FOuterErrorCode;
};
