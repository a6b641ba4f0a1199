// The window manager's part on X11, through EWMH: is there one, what frame does it put
// around the window, and the placing that nobody does where there is none.
#include "platform/WindowManager.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "screenmode/XErrorTrap.h"

namespace {

// How long the window manager has to tell a frame: before mapping it answers a request,
// after mapping it sets the extents as it frames the window (a few milliseconds here).
constexpr auto RequestAnswerTime = std::chrono::milliseconds(250);
constexpr auto FramingTime = std::chrono::milliseconds(500);

// Up to Count 32-bit items of a property; none when it is not there.
std::vector<unsigned long> Property(Display* X, Window Of, const char* Name, Atom Type, long Count) {
  Atom ActualType = None;
  int Format = 0;
  unsigned long Items = 0, Left = 0;
  unsigned char* Data = nullptr;
  std::vector<unsigned long> Values;
  if (XGetWindowProperty(X, Of, XInternAtom(X, Name, False), 0, Count, False, Type, &ActualType, &Format,
                         &Items, &Left, &Data) == Success &&
      ActualType == Type && Format == 32 && Data)
    // Xlib hands 32-bit items over as longs.
    Values.assign(reinterpret_cast<unsigned long*>(Data), reinterpret_cast<unsigned long*>(Data) + Items);
  if (Data) XFree(Data);
  return Values;
}

bool EwmhWindowManagerRuns(Display* X) {
  auto Check = Property(X, DefaultRootWindow(X), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
  if (Check.size() != 1) return false;
  TErrorTrap WindowMayBeGone(X);  // the window it names may be gone
  auto Self = Property(X, Check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
  return Self.size() == 1 && Self[0] == Check[0];
}

bool Supports(Display* X, const char* Feature) {
  auto Supported = Property(X, DefaultRootWindow(X), "_NET_SUPPORTED", XA_ATOM, 4096);
  return std::find(Supported.begin(), Supported.end(), XInternAtom(X, Feature, False)) != Supported.end();
}

struct TFrame {
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
};

std::optional<TFrame> FrameExtentsWithin(const TXWindow& W, std::chrono::milliseconds Time) {
  for (auto Until = std::chrono::steady_clock::now() + Time;;) {
    auto Extents = Property(W.X, W.Id, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (Extents.size() == 4)
      return TFrame{static_cast<int>(Extents[0]), static_cast<int>(Extents[1]), static_cast<int>(Extents[2]),
                    static_cast<int>(Extents[3])};
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Until) return std::nullopt;
    // The window manager's change of the property comes as an event (SDL selects them on its
    // windows): woken by what the server sends, the extents are read as soon as they are set.
    pollfd Connection{ConnectionNumber(W.X), POLLIN, 0};
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - Now).count();
    poll(&Connection, 1, static_cast<int>(std::clamp<long long>(Left, 1, 5)));
  }
}

// Asks the window manager what frame it will put around the window once mapped.
std::optional<TFrame> RequestFrameExtents(const TXWindow& W) {
  XEvent Request{};
  Request.xclient.type = ClientMessage;
  Request.xclient.window = W.Id;
  Request.xclient.message_type = XInternAtom(W.X, "_NET_REQUEST_FRAME_EXTENTS", False);
  Request.xclient.format = 32;
  XSendEvent(W.X, DefaultRootWindow(W.X), False, SubstructureRedirectMask | SubstructureNotifyMask, &Request);
  XFlush(W.X);
  return FrameExtentsWithin(W, RequestAnswerTime);
}

// Where the frame's corner goes to centre it; a frame larger than the screen sits at its corner.
bool CentredCorner(SDL_Window* Window, const TFrame& Frame, SDL_Point& Corner) {
  SDL_Rect Screen{};
  if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(Window), 0), &Screen) != 0) return false;
  int Width = 0, Height = 0;
  SDL_GetWindowSize(Window, &Width, &Height);
  Corner.x = Screen.x + std::max((Screen.w - (Width + Frame.Left + Frame.Right)) / 2, 0);
  Corner.y = Screen.y + std::max((Screen.h - (Height + Frame.Top + Frame.Bottom)) / 2, 0);
  return true;
}

// SDL asks for no window gravity, and under the default one (north-west) a window manager
// puts the frame's corner where the window is asked to be; without one the window is there.
void MoveFrameCorner(const TXWindow& W, SDL_Point Corner) {
  XMoveWindow(W.X, W.Id, Corner.x, Corner.y);
  XFlush(W.X);
}

// Where the client area's corner is on the root window now.
SDL_Point ClientOnRoot(const TXWindow& W) {
  int X = 0, Y = 0;
  Window Child = None;
  XTranslateCoordinates(W.X, W.Id, DefaultRootWindow(W.X), 0, 0, &X, &Y, &Child);
  return {X, Y};
}

// The frame a window manager without EWMH put around the window, measured: the window's
// top-level ancestor (the frame it was reparented into) against the client area. None while
// the window is still a child of the root.
std::optional<TFrame> MeasuredFrame(const TXWindow& W) {
  const Window Root = DefaultRootWindow(W.X);
  Window Top = W.Id;
  for (;;) {
    Window RootOfTree = None, Parent = None, *Children = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(W.X, Top, &RootOfTree, &Parent, &Children, &Count)) return std::nullopt;
    if (Children) XFree(Children);
    if (Parent == Root || Parent == None) break;
    Top = Parent;
  }
  if (Top == W.Id) return std::nullopt;
  Window RootOfTree = None;
  int FrameX = 0, FrameY = 0, ClientX = 0, ClientY = 0;
  unsigned FrameW = 0, FrameH = 0, FrameBorder = 0, ClientW = 0, ClientH = 0, ClientBorder = 0, Depth = 0;
  if (!XGetGeometry(W.X, Top, &RootOfTree, &FrameX, &FrameY, &FrameW, &FrameH, &FrameBorder, &Depth) ||
      !XGetGeometry(W.X, W.Id, &RootOfTree, &ClientX, &ClientY, &ClientW, &ClientH, &ClientBorder, &Depth))
    return std::nullopt;
  const SDL_Point Client = ClientOnRoot(W);
  const int OuterW = static_cast<int>(FrameW + 2 * FrameBorder), OuterH = static_cast<int>(FrameH + 2 * FrameBorder);
  TFrame Frame;
  Frame.Left = Client.x - FrameX;
  Frame.Top = Client.y - FrameY;
  Frame.Right = FrameX + OuterW - (Client.x + static_cast<int>(ClientW));
  Frame.Bottom = FrameY + OuterH - (Client.y + static_cast<int>(ClientH));
  return Frame;
}

// A window manager may take the asked place as the frame's or the client's; the client area
// is watched until it gets there, and moved once more by what it missed.
void PlaceClientAt(const TXWindow& W, SDL_Point Asked, SDL_Point Wanted) {
  SDL_Point Got = ClientOnRoot(W);
  for (auto Until = std::chrono::steady_clock::now() + RequestAnswerTime;
       (Got.x != Wanted.x || Got.y != Wanted.y) && std::chrono::steady_clock::now() < Until;
       Got = ClientOnRoot(W))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (Got.x == Wanted.x && Got.y == Wanted.y) return;
  MoveFrameCorner(W, {Asked.x + Wanted.x - Got.x, Asked.y + Wanted.y - Got.y});
}

}  // namespace

std::optional<TXWindow> XWindowOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (!Window || !SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11)
    return std::nullopt;
  return TXWindow{Info.info.x11.display, Info.info.x11.window};
}

bool WindowManagerRuns(SDL_Window* Window) {
  auto W = XWindowOf(Window);
  return !W || EwmhWindowManagerRuns(W->X);
}

bool CentreBeforeMapping(SDL_Window* Window) {
  SDL_Point Corner{};
  auto W = XWindowOf(Window);
  if (!W) {
    // Elsewhere SDL places the client area, with what it knows of the frame now.
    TFrame Frame;
    if (SDL_GetWindowBordersSize(Window, &Frame.Top, &Frame.Left, &Frame.Bottom, &Frame.Right) != 0) Frame = {};
    if (CentredCorner(Window, Frame, Corner)) SDL_SetWindowPosition(Window, Corner.x + Frame.Left, Corner.y + Frame.Top);
    return true;
  }
  // Without EWMH a window manager may still frame the window: that is seen once it is mapped.
  TFrame Frame;
  bool Told = false;
  if (EwmhWindowManagerRuns(W->X)) {
    Told = true;
    if (Supports(W->X, "_NET_FRAME_EXTENTS")) {
      auto Answer = Supports(W->X, "_NET_REQUEST_FRAME_EXTENTS") ? RequestFrameExtents(*W) : std::nullopt;
      Told = Answer.has_value();
      if (Told) Frame = *Answer;
    }
  }
  if (CentredCorner(Window, Frame, Corner)) MoveFrameCorner(*W, Corner);
  return Told;
}

void CentreOnceMapped(SDL_Window* Window) {
  auto W = XWindowOf(Window);
  if (!W) return;
  SDL_Point Corner{};
  if (EwmhWindowManagerRuns(W->X)) {
    if (auto Frame = FrameExtentsWithin(*W, FramingTime); Frame && CentredCorner(Window, *Frame, Corner))
      MoveFrameCorner(*W, Corner);
    return;
  }
  XSync(W->X, False);
  auto Frame = MeasuredFrame(*W);
  if (!Frame || !CentredCorner(Window, *Frame, Corner)) return;
  MoveFrameCorner(*W, Corner);
  PlaceClientAt(*W, Corner, {Corner.x + Frame->Left, Corner.y + Frame->Top});
}

void CentreAgainIfFramedOtherwise(SDL_Window* Window) {
  auto W = XWindowOf(Window);
  if (!W || !EwmhWindowManagerRuns(W->X)) return;
  // A window manager whose frames another client draws (mutter's since GNOME 44) answers the
  // request with no frame and frames the window as it maps it: SDL has waited for the mapping.
  const auto Frame = FrameExtentsWithin(*W, std::chrono::milliseconds(0));
  SDL_Point Corner{};
  if (!Frame || !CentredCorner(Window, *Frame, Corner)) return;
  const SDL_Point Client = ClientOnRoot(*W);
  if (Client.x - Frame->Left != Corner.x || Client.y - Frame->Top != Corner.y) MoveFrameCorner(*W, Corner);
}

void CoverArea(SDL_Window* Window, const SDL_Rect& Area) {
  auto W = XWindowOf(Window);
  if (!W) return;
  // A frame that a window manager without EWMH added lies off the area, around it.
  XSync(W->X, False);
  const TFrame Frame = MeasuredFrame(*W).value_or(TFrame{});
  const SDL_Point Asked{Area.x - Frame.Left, Area.y - Frame.Top};
  XMoveResizeWindow(W->X, W->Id, Asked.x, Asked.y, static_cast<unsigned>(Area.w), static_cast<unsigned>(Area.h));
  XFlush(W->X);
  if (Frame.Left || Frame.Top) PlaceClientAt(*W, Asked, {Area.x, Area.y});
}

bool FullscreenCovers(SDL_Window* Window, const SDL_Rect& Area) {
  auto W = XWindowOf(Window);
  if (!W) return false;
  const Atom Fullscreen = XInternAtom(W->X, "_NET_WM_STATE_FULLSCREEN", False);
  const auto ClientArea = [&] {
    XWindowAttributes Attributes{};
    XGetWindowAttributes(W->X, W->Id, &Attributes);
    const SDL_Point Corner = ClientOnRoot(*W);
    return SDL_Rect{Corner.x, Corner.y, Attributes.width, Attributes.height};
  };
  const auto Same = [](const SDL_Rect& A, const SDL_Rect& B) {
    return A.x == B.x && A.y == B.y && A.w == B.w && A.h == B.h;
  };
  // The manager sets the state as it gives the window its fullscreen place: a place other than
  // Area that still holds a little later is the manager's choice.
  SDL_Rect Other{};
  bool Seen = false;  // Other is a place the fullscreen window had
  for (auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(1); std::chrono::steady_clock::now() < Until;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    TErrorTrap MayBeGone(W->X);
    const SDL_Rect Now = ClientArea();
    if (Same(Now, Area)) return true;
    const auto State = Property(W->X, W->Id, "_NET_WM_STATE", XA_ATOM, 64);
    if (std::find(State.begin(), State.end(), Fullscreen) == State.end()) {
      Seen = false;
      continue;
    }
    if (Seen && Same(Other, Now)) return false;
    Other = Now;
    Seen = true;
  }
  return false;
}

void CoverUsableArea(SDL_Window* Window) {
  SDL_Rect Usable{};
  if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(Window), 0), &Usable) == 0)
    CoverArea(Window, Usable);
}

namespace {

// Past this a stated dpi is taken as a mistake: the labels would not fit any screen.
constexpr double LargestFontScale = 8;

}  // namespace

double FontScaleOfResources(const char* Resources) {
  if (!Resources) return 1;
  XrmInitialize();
  XrmDatabase Database = XrmGetStringDatabase(Resources);
  if (!Database) return 1;
  char* Type = nullptr;
  XrmValue Value{};
  double Scale = 1;
  if (XrmGetResource(Database, "Xft.dpi", "Xft.Dpi", &Type, &Value) && Value.addr) {
    char* End = nullptr;
    const double Dpi = std::strtod(Value.addr, &End);
    if (End != Value.addr && std::isfinite(Dpi)) Scale = std::round(Dpi / 96 * 100) / 100;
  }
  XrmDestroyDatabase(Database);
  return Scale >= 1 && Scale <= LargestFontScale ? Scale : 1;
}

double DesktopFontScale(SDL_Window* Window) {
  const auto W = XWindowOf(Window);
  // Xlib reads the resources once, when the connection is opened.
  return W ? FontScaleOfResources(XResourceManagerString(W->X)) : 0;
}
