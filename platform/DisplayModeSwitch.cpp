// The display-mode change: on X11 through XRandR on the monitor under the main window, which
// then covers it; elsewhere as SDL's exclusive fullscreen on the window's display.
#include "platform/DisplayModeSwitch.h"

#include <SDL.h>

#include "platform/ModeGuardian.h"
#include "platform/WindowManager.h"
#include "platform/internal/NativeWindow.h"

TSwitchDisplayMode SwitchDisplayMode = SDLSwitchDisplayMode;

namespace {

// The display's mode closest to Width x Height, a 16-bit format preferred.
bool ClosestMode(int Display, int Width, int Height, SDL_DisplayMode& Closest) {
  SDL_DisplayMode Desktop{};
  SDL_GetDesktopDisplayMode(Display, &Desktop);
  for (Uint32 Format : {Uint32(SDL_PIXELFORMAT_RGB565), Desktop.format}) {
    SDL_DisplayMode Wanted{Format, Width, Height, 0, nullptr};
    if (SDL_GetClosestDisplayMode(Display, &Wanted, &Closest) && Closest.w == Width &&
        Closest.h == Height)
      return true;
  }
  return false;
}

// A window manager puts a fullscreen window over the new screen; without one the
// window does it itself (SDL only asks the window manager).
void CoverDisplay(SDL_Window* Window, int Display) {
  SDL_Rect Screen{};
  if (SDL_GetDisplayBounds(Display, &Screen) == 0) CoverArea(Window, Screen);
}

}  // namespace

long SDLSwitchDisplayMode(const TDisplayMode* Mode, std::uint32_t Flags) {
  (void)Flags;  // every change lasts until it is undone or the program ends
  TForm* Form = Application ? Application->MainForm : nullptr;
  SDL_Window* Window = SDLWindowOf(Form);
  if (!Mode) {
    // The mode first, from the record made before it changed; then the window leaves
    // fullscreen. Its own place and size are put back too: without a window manager
    // nobody else would.
    RestoreMonitorMode();
    if (Window && (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN)) {
      SDL_SetWindowFullscreen(Window, 0);
      const TNativeWindow& W = *TFormWindow::Of(*Form);
      if (W.WindowedWidth > 0) {
        SDL_SetWindowSize(Window, W.WindowedWidth, W.WindowedHeight);
        SDL_SetWindowPosition(Window, W.WindowedLeft, W.WindowedTop);
      }
    }
    return ModeSwitched;
  }
  if (!Window) return ModeSwitchFailed;
  const int Width = static_cast<int>(Mode->Width), Height = static_cast<int>(Mode->Height);
  TNativeWindow& W = *TFormWindow::Of(*Form);
  const bool Fullscreen = SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN;
  if (!Fullscreen) {
    SDL_GetWindowSize(Window, &W.WindowedWidth, &W.WindowedHeight);
    SDL_GetWindowPosition(Window, &W.WindowedLeft, &W.WindowedTop);
  }
  // On X11 the program switches the monitor under the window itself: SDL's switch takes the
  // monitor the window was made on, and its restore fails on one right of another.
  SDL_Rect Monitor{};
  const auto X = XWindowOf(Window);
  const TModeSwitch Switch = X ? SwitchMonitorUnderWindow(*X, Width, Height, Monitor) : TModeSwitch::NoRandR;
  if (Switch == TModeSwitch::NotOffered) return ModeSwitchFailed;
  if (Switch == TModeSwitch::Switched) {
    // The window covers the monitor as a fullscreen window of the desktop's size would:
    // the window manager sees to it, or the window itself where there is none.
    if (!Fullscreen && SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      return ModeSwitchFailed;
    CoverArea(Window, Monitor);
    // Xwayland scales its emulated mode only for a window of the mode's size at the monitor's
    // corner: mutter makes the fullscreen window so, kwin and weston give it the output's size.
    // There the window covers the monitor at the desktop's size, as where there is no such mode.
    if (ModeEmulated() && !FullscreenCovers(Window, Monitor)) DropUnseenEmulatedMode();
    return ModeSwitched;
  }
  int Display = SDL_GetWindowDisplayIndex(Window);
  SDL_DisplayMode Closest{};
  if (Display < 0 || !ClosestMode(Display, Width, Height, Closest)) return ModeSwitchFailed;
  if (SDL_SetWindowDisplayMode(Window, &Closest) != 0 || SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN) != 0)
    return ModeSwitchFailed;
  CoverDisplay(Window, Display);
  return ModeSwitched;
}
