// The display-mode change as SDL's exclusive fullscreen on the main window's display.
#include "DisplaySettings.h"

#include "ModeGuardian.h"
#include "Native.h"
#include "WindowManager.h"

TChangeDisplaySettings ChangeDisplaySettingsA = SDLChangeDisplaySettings;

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

long SDLChangeDisplaySettings(const DEVMODEA* Mode, std::uint32_t Flags) {
  (void)Flags;  // every change lasts until it is undone or the program ends
  TForm* Form = Application ? Application->MainForm : nullptr;
  SDL_Window* Window = SDLWindowOf(Form);
  if (!Mode) {
    // Leaving fullscreen gives the normal mode back. The window's own place and
    // size are put back too: without a window manager nobody else would.
    if (Window && (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN)) {
      SDL_SetWindowFullscreen(Window, 0);
      const TNativeWindow& W = *Form->FWindow;
      if (W.WindowedWidth > 0) {
        SDL_SetWindowSize(Window, W.WindowedWidth, W.WindowedHeight);
        SDL_SetWindowPosition(Window, W.WindowedLeft, W.WindowedTop);
      }
    }
    DismissScreenModeGuardian();
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!Window) return DISP_CHANGE_FAILED;
  int Display = SDL_GetWindowDisplayIndex(Window);
  SDL_DisplayMode Closest{};
  if (Display < 0 || !ClosestMode(Display, static_cast<int>(Mode->dmPelsWidth),
                                  static_cast<int>(Mode->dmPelsHeight), Closest))
    return DISP_CHANGE_FAILED;
  TNativeWindow& W = *Form->FWindow;
  if (!(SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN)) {
    SDL_GetWindowSize(Window, &W.WindowedWidth, &W.WindowedHeight);
    SDL_GetWindowPosition(Window, &W.WindowedLeft, &W.WindowedTop);
  }
  // Recorded and guarded before it changes: a program that dies in its own mode cannot
  // put the desktop's back.
  GuardScreenMode(Window, Display, Closest.w, Closest.h);
  if (SDL_SetWindowDisplayMode(Window, &Closest) != 0 ||
      SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN) != 0)
    return DISP_CHANGE_FAILED;
  CoverDisplay(Window, Display);
  return DISP_CHANGE_SUCCESSFUL;
}
