// What SDL leaves to a window manager on X11, done by the platform where it must be: the
// frame's extents before the window is first mapped, and a maximise nobody serves.
// Private to platform/.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include <optional>

// The X window under an SDL window, with SDL's connection to the server.
struct TXWindow {
  Display* X;
  Window Id;
};
// None on another video driver (Wayland).
std::optional<TXWindow> XWindowOf(SDL_Window* Window);

// False only on X11 with no window manager: EWMH's _NET_SUPPORTING_WM_CHECK on the root
// must name a window that names itself (a window manager that ended leaves the property).
bool WindowManagerRuns(SDL_Window* Window);

// Asks the window to be placed so that its frame will be centred on its display, the
// frame's extents asked of the window manager before mapping. False when the window
// manager has not told them, or speaks no EWMH: CentreOnceMapped then mends the place.
bool CentreBeforeMapping(SDL_Window* Window);
// Once the window is mapped and the window manager has told its frame (or, without EWMH,
// the frame it reparented the window into is measured), moves the frame to the centre;
// nothing happens if there is none to be known.
void CentreOnceMapped(SDL_Window* Window);
// Once mapped after CentreBeforeMapping was told a frame: moves the frame to the centre if the
// frame put around the window is another than the one told.
void CentreAgainIfFramedOtherwise(SDL_Window* Window);

// Moves and sizes the window itself, with no EWMH window manager to ask (X11 only): the
// client area covers Area, a frame that a manager without EWMH added lying outside it.
void CoverArea(SDL_Window* Window, const SDL_Rect& Area);
// Once the window manager has served a fullscreen request, whether the client area is exactly
// Area: false when the manager has given the fullscreen window a place or size of its own, or
// none within a second.
bool FullscreenCovers(SDL_Window* Window, const SDL_Rect& Area);
// A maximise that the platform does: the window covers its display's usable area.
void CoverUsableArea(SDL_Window* Window);

// The scale an X11 desktop states for its programs the way GTK and Qt read it: the Xft.dpi
// resource (on the root window when the window's connection was opened) over 96, in
// hundredths; 1 when it states none, or a scale below 1 or past 8; 0 for a window not on X11.
double DesktopFontScale(SDL_Window* Window);
// The same from the text of the resources (null: none).
double FontScaleOfResources(const char* Resources);
