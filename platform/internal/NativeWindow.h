// A form's native window, as the platform's modules share it. Private to platform/.
#pragma once

#include "platform/Forms.h"

struct SDL_Window;  // SDL's, which only platform/'s sources include

struct TNativeWindow {
  SDL_Window* Window = nullptr;
  bool OpenGL = false;  // made with a GL visual by ChooseGLFormat
  int DepthBits = 0;    // asked when made; what the GL reports once a context exists
  // On X11 the labels' scale, which the desktop states once for the connection; 0 elsewhere.
  double DesktopScale = 0;
  // The place and size before fullscreen, to go back to.
  int WindowedLeft = 0, WindowedTop = 0, WindowedWidth = 0, WindowedHeight = 0;
  bool LabelsDrawn = false;  // drawn into the frame since the last swap
};

// What the GL surface and the screen-mode switch reach of a form: the native window it owns
// and the client size it asks for, which the window is made with.
struct TFormWindow {
  static TNativeWindow* Of(const TForm& Form) { return Form.FWindow; }
  // The form owns it from now on and destroys it with itself.
  static void Adopt(TForm& Form, TNativeWindow* Window) { Form.FWindow = Window; }
  static int RequestedWidth(const TForm& Form) { return Form.FRequestedWidth; }
  static int RequestedHeight(const TForm& Form) { return Form.FRequestedHeight; }
};

// The native window's SDL window, or null.
inline SDL_Window* SDLWindowOf(const TForm* Form) {
  const TNativeWindow* Native = Form ? TFormWindow::Of(*Form) : nullptr;
  return Native ? Native->Window : nullptr;
}
