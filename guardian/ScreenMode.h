// One CRTC's screen mode as XRandR gives it, the guardian's command line that carries
// it, and putting it back. Xlib and XRandR only: the guardian links this, not SDL.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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

// A CRTC's mode with the size of the whole screen around it.
struct TScreenMode {
  TCrtcMode Crtc;
  int ScreenWidth = 0, ScreenHeight = 0, ScreenWidthMM = 0, ScreenHeightMM = 0;
  bool operator==(const TScreenMode&) const = default;
};

// The mode of the CRTC whose picture starts at Left, Top, read on a connection of its own
// so that the screen's size is the server's now. Nothing, with the reason in Why, when the
// display cannot be opened, has no RandR 1.2 or no CRTC starts at that corner.
std::optional<TScreenMode> RecordScreenMode(const std::string& DisplayName, int Left, int Top,
                                            std::string& Why);
// What Crtc shows now.
std::optional<TCrtcMode> ReadCrtcMode(Display* X, RRCrtc Crtc, std::string& Why);

// Gives the screen the recorded size and the CRTC its recorded mode, place, rotation and outputs.
bool PutBackScreenMode(Display* X, const TScreenMode& Recorded, std::string& Why);

// What the guardian is started with: the display, the desktop's mode to put back and the
// size of the program's mode, which the screen must still show for that.
struct TGuardedMode {
  std::string Display;
  TScreenMode Desktop;
  int ProgramWidth = 0, ProgramHeight = 0;
  bool operator==(const TGuardedMode&) const = default;
};

// One "name=value" word per field.
std::vector<std::string> GuardianArguments(const TGuardedMode& Guarded);
// Throws std::invalid_argument naming the word that is wrong, missing or unknown.
TGuardedMode ParseGuardianArguments(const std::vector<std::string>& Words);
