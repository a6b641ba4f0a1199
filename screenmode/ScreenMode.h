// The screen's XRandR configuration, switching one CRTC to a mode and putting it back, and
// the guardian's command line that carries the record. Xlib and XRandR only: the guardian
// links this, not SDL.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What one CRTC shows: its mode (0 when it is off), its picture on the screen, its outputs.
struct TCrtcMode {
  RRCrtc Crtc = 0;
  RRMode Mode = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  Rotation Rotate = RR_Rotate_0;
  std::vector<RROutput> Outputs;
  bool operator==(const TCrtcMode&) const = default;
};

// A CRTC's mode with the size of the whole screen around it: what a restore puts back.
struct TScreenMode {
  TCrtcMode Crtc;
  int ScreenWidth = 0, ScreenHeight = 0, ScreenWidthMM = 0, ScreenHeightMM = 0;
  bool operator==(const TScreenMode&) const = default;
};

// The whole configuration: every CRTC, on or off, and the screen's size.
struct TScreenLayout {
  std::vector<TCrtcMode> Crtcs;
  int ScreenWidth = 0, ScreenHeight = 0, ScreenWidthMM = 0, ScreenHeightMM = 0;
  // The CRTC's part of it, or nothing when the layout has no such CRTC.
  std::optional<TScreenMode> ModeOf(RRCrtc Crtc) const;
  bool operator==(const TScreenLayout&) const = default;
};

using TXDisplay = std::unique_ptr<Display, int (*)(Display*)>;
// A connection of its own, so that the screen's size it tells is the server's now; null when
// the display cannot be opened.
TXDisplay OpenXDisplay(const std::string& Name);

// The configuration now. Nothing, with the reason in Why, without RandR 1.2.
std::optional<TScreenLayout> ReadScreenLayout(Display* X, std::string& Why);
// The same on a connection of its own to the display, closed again.
std::optional<TScreenLayout> ReadScreenLayout(const std::string& DisplayName, std::string& Why);
// What Crtc shows now.
std::optional<TCrtcMode> ReadCrtcMode(Display* X, RRCrtc Crtc, std::string& Why);

// The CRTC that shows most of the area (root coordinates); none when no CRTC shows any of it.
std::optional<TCrtcMode> CrtcUnder(const TScreenLayout& Layout, int Left, int Top, int Width, int Height);
// A mode of exactly Width x Height that every output of the CRTC offers, the outputs' own
// order (preferred first) deciding; 0 when there is none.
RRMode ModeOfSize(Display* X, const TCrtcMode& Crtc, int Width, int Height);

// Gives the CRTC the mode at its place, and the screen the size that just holds every
// CRTC's picture (its millimetres in proportion). Errors are trapped, never fatal.
bool SwitchCrtc(Display* X, const TScreenLayout& Layout, RRCrtc Crtc, RRMode Mode, std::string& Why);
// Xwayland, as the server says of itself: its XWAYLAND extension (Xwayland 23 on), or its outputs'
// names (XWAYLAND0, ...). It refuses any change of the screen's size, and a CRTC's mode changed
// alone is one it emulates for the client that asked, dropped when that client goes.
bool IsXwayland(Display* X);
// Gives the CRTC the mode at its place, the screen's size kept: on Xwayland, that client's
// emulated mode (Mode the CRTC's own mode again ends it). Errors are trapped, never fatal.
bool SwitchCrtcAlone(Display* X, const TCrtcMode& Crtc, RRMode Mode, std::string& Why);
// Gives the CRTC its recorded mode, rotation and outputs, and every CRTC and the screen the
// places and the size that RestoredLayout tells for the layout now. Errors are trapped, never fatal.
bool PutBackScreenMode(Display* X, const TScreenMode& Recorded, std::string& Why);

// What the guardian is started with: the display, the mode to put back, the mode the program
// switched to (the CRTC must still show that very mode for a put-back) and the window that
// stands for the program on the server.
struct TGuardedMode {
  std::string Display;
  TScreenMode Desktop;
  RRMode ProgramMode = 0;
  Window Holder = 0;
  bool operator==(const TGuardedMode&) const = default;
};

// One "name=value" word per field.
std::vector<std::string> GuardianArguments(const TGuardedMode& Guarded);
// Throws std::invalid_argument naming the word that is wrong, missing or unknown.
TGuardedMode ParseGuardianArguments(const std::vector<std::string>& Words);
