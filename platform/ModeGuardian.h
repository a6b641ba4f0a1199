// The guardian of the program's screen mode, as the program sees it: started before the
// screen leaves the desktop's mode, told when the program has put that mode back. Private
// to platform/.
#pragma once

#include <SDL.h>

// Records the mode of the display's CRTC and starts the guardian beside the program's
// file, unless one runs already, the display is not X11's (a Wayland client changes no
// modes) or it shows Width x Height already. What goes wrong is said on stderr; the
// switch goes on unguarded.
void GuardScreenMode(SDL_Window* Window, int Display, int Width, int Height);

// After the program's own restore: says so to the guardian and reaps it.
void DismissScreenModeGuardian();
