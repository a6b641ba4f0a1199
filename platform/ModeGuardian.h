// The program's screen mode on X11: the monitor under the main window switched through
// XRandR, recorded and guarded before it changes, and put back from the same record the
// guardian holds. Private to platform/.
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/WindowManager.h"

enum class TModeSwitch {
  Switched,     // the monitor shows the mode now (or showed it already): Area is its picture
  NotOffered,   // the monitor has no mode of that size, or the server refused it: nothing changed
  NoRandR,      // the X server cannot be asked through XRandR 1.2
};

// Switches the CRTC that shows most of the window, and no other, to a mode of Width x Height
// (one that it shows already is kept). Before the change the whole configuration is recorded,
// the program is listed as a holder of the mode on the root window, and the guardian is
// started; while the mode holds, a guardian that ends is said on stderr and started again.
// What goes wrong is said on stderr.
TModeSwitch SwitchMonitorUnderWindow(const TXWindow& Window, int Width, int Height, SDL_Rect& Area);

// On Xwayland, the window's connection's emulated mode is put back, for good: the compositor
// gives the fullscreen window the output's size, which shows none of it.
void DropUnseenEmulatedMode();
// True while Xwayland emulates the program's mode.
bool ModeEmulated();

// Puts back the recorded mode and screen size, unless another instance still uses the mode;
// then tells the guardian and reaps it. Nothing when the program holds no mode.
void RestoreMonitorMode();
