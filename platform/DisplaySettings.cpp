// The display-mode change as SDL's exclusive fullscreen on the main window's display.
#include "DisplaySettings.h"

#include "Native.h"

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

}  // namespace

long SDLChangeDisplaySettings(const DEVMODEA* Mode, std::uint32_t Flags) {
  (void)Flags;  // every change lasts until it is undone or the program ends
  TForm* Form = Application ? Application->MainForm : nullptr;
  SDL_Window* Window = SDLWindowOf(Form);
  if (!Mode) {
    // Leaving fullscreen gives the normal mode back. The window's own size is put
    // back too: without a window manager nobody else would.
    if (Window && (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN)) {
      SDL_SetWindowFullscreen(Window, 0);
      if (Form->FWindow->WindowedWidth > 0)
        SDL_SetWindowSize(Window, Form->FWindow->WindowedWidth, Form->FWindow->WindowedHeight);
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!Window) return DISP_CHANGE_FAILED;
  int Display = SDL_GetWindowDisplayIndex(Window);
  SDL_DisplayMode Closest{};
  if (Display < 0 || !ClosestMode(Display, static_cast<int>(Mode->dmPelsWidth),
                                  static_cast<int>(Mode->dmPelsHeight), Closest))
    return DISP_CHANGE_FAILED;
  if (!(SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN))
    SDL_GetWindowSize(Window, &Form->FWindow->WindowedWidth, &Form->FWindow->WindowedHeight);
  if (SDL_SetWindowDisplayMode(Window, &Closest) != 0 ||
      SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN) != 0)
    return DISP_CHANGE_FAILED;
  return DISP_CHANGE_SUCCESSFUL;
}
