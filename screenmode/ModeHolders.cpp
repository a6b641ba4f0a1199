#include "screenmode/ModeHolders.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "screenmode/XErrorTrap.h"

namespace {

constexpr const char* PropertyName = "_TARVEX_SCREEN_MODE_HOLDERS";

bool SameHolder(const TGuardedMode& A, const TGuardedMode& B) {
  return A.Holder == B.Holder && A.Desktop.Crtc.Crtc == B.Desktop.Crtc.Crtc;
}

bool SameMode(const TGuardedMode& A, const TGuardedMode& B) {
  return A.Desktop.Crtc.Crtc == B.Desktop.Crtc.Crtc && A.ProgramMode == B.ProgramMode;
}

}  // namespace

bool HolderLives(Display* X, Window Holder) {
  TErrorTrap MayBeGone(X);
  XWindowAttributes Attributes;
  return XGetWindowAttributes(X, Holder, &Attributes) != 0 && MayBeGone.Error().empty();
}

std::vector<TGuardedMode> ReadModeHolders(Display* X) {
  Atom Type = None;
  int Format = 0;
  unsigned long Items = 0, Left = 0;
  unsigned char* Data = nullptr;
  std::string Text;
  if (XGetWindowProperty(X, DefaultRootWindow(X), XInternAtom(X, PropertyName, False), 0, 1 << 16, False,
                         XA_STRING, &Type, &Format, &Items, &Left, &Data) == Success &&
      Type == XA_STRING && Format == 8 && Data)
    Text.assign(reinterpret_cast<char*>(Data), Items);
  if (Data) XFree(Data);
  std::vector<TGuardedMode> Holders;
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    std::istringstream Words(Line);
    std::vector<std::string> Each{std::istream_iterator<std::string>(Words), {}};
    try {
      Holders.push_back(ParseGuardianArguments(Each));
    } catch (const std::invalid_argument&) {
      // Another program's or a broken line: not a holder this program knows.
    }
  }
  return Holders;
}

void WriteModeHolders(Display* X, const std::vector<TGuardedMode>& Holders) {
  const Atom Property = XInternAtom(X, PropertyName, False);
  if (Holders.empty()) {
    XDeleteProperty(X, DefaultRootWindow(X), Property);
    return;
  }
  std::string Text;
  for (const TGuardedMode& Holder : Holders) {
    for (const std::string& Word : GuardianArguments(Holder)) Text += Word + " ";
    Text.back() = '\n';
  }
  XChangeProperty(X, DefaultRootWindow(X), Property, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Text.data()), static_cast<int>(Text.size()));
}

bool SomeoneElseHolds(Display* X, const std::vector<TGuardedMode>& Holders, const TGuardedMode& Me) {
  return std::any_of(Holders.begin(), Holders.end(), [&](const TGuardedMode& Other) {
    return SameMode(Other, Me) && Other.Holder != Me.Holder && HolderLives(X, Other.Holder);
  });
}

void JoinModeHolders(Display* X, const TGuardedMode& Me) {
  auto Holders = ReadModeHolders(X);
  if (std::none_of(Holders.begin(), Holders.end(), [&](const TGuardedMode& H) { return SameHolder(H, Me); }))
    Holders.push_back(Me);
  WriteModeHolders(X, Holders);
}

bool LeaveModeHolders(Display* X, const TGuardedMode& Me) {
  auto Holders = ReadModeHolders(X);
  const bool Held = SomeoneElseHolds(X, Holders, Me);
  // The last one takes the lines of holders that have died with it: the mode goes back now.
  std::erase_if(Holders, [&](const TGuardedMode& H) {
    return SameHolder(H, Me) || (!Held && H.Desktop.Crtc.Crtc == Me.Desktop.Crtc.Crtc);
  });
  WriteModeHolders(X, Holders);
  return Held;
}
