#include "screenmode/XErrorTrap.h"

namespace {

Display* TrappedDisplay = nullptr;
int FirstErrorCode = 0;
int TrapsInForce = 0;
XErrorHandler PreviousHandler = nullptr;  // the one before the outermost trap

int NoteError(Display* X, XErrorEvent* Error) {
  if (X != TrappedDisplay) return PreviousHandler ? PreviousHandler(X, Error) : 0;
  if (FirstErrorCode == 0) FirstErrorCode = Error->error_code;
  return 0;
}

}  // namespace

TErrorTrap::TErrorTrap(Display* X) : FDisplay(X), FOuterDisplay(TrappedDisplay), FOuterErrorCode(0) {
  XSync(FDisplay, False);
  FOuterErrorCode = FirstErrorCode;
  TrappedDisplay = X;
  FirstErrorCode = 0;
  if (TrapsInForce++ == 0) PreviousHandler = XSetErrorHandler(NoteError);
}

TErrorTrap::~TErrorTrap() {
  XSync(FDisplay, False);
  TrappedDisplay = FOuterDisplay;
  FirstErrorCode = FOuterErrorCode;
  if (--TrapsInForce == 0) XSetErrorHandler(PreviousHandler);
}

std::string TErrorTrap::Error() {
  XSync(FDisplay, False);
  if (FirstErrorCode == 0) return {};
  char Text[256] = "";
  XGetErrorText(FDisplay, FirstErrorCode, Text, sizeof Text);
  return Text;
}
