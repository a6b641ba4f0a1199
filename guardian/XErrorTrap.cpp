#include "XErrorTrap.h"

namespace {

Display* TrappedDisplay = nullptr;
int FirstErrorCode = 0;
XErrorHandler PreviousHandler = nullptr;

int NoteError(Display* X, XErrorEvent* Error) {
  if (X != TrappedDisplay) return PreviousHandler ? PreviousHandler(X, Error) : 0;
  if (FirstErrorCode == 0) FirstErrorCode = Error->error_code;
  return 0;
}

}  // namespace

TErrorTrap::TErrorTrap(Display* X) : FDisplay(X) {
  XSync(FDisplay, False);
  TrappedDisplay = X;
  FirstErrorCode = 0;
  PreviousHandler = XSetErrorHandler(NoteError);
}

TErrorTrap::~TErrorTrap() {
  XSync(FDisplay, False);
  XSetErrorHandler(PreviousHandler);
  TrappedDisplay = nullptr;
}

std::string TErrorTrap::Error() {
  XSync(FDisplay, False);
  if (FirstErrorCode == 0) return {};
  char Text[256] = "";
  XGetErrorText(FDisplay, FirstErrorCode, Text, sizeof Text);
  return Text;
}
