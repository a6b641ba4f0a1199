// The window's GL surface: pixel format, rendering context, current context, swap.
// Stands in for ChoosePixelFormat / SetPixelFormat and WGL.
#pragma once

#include <cstdint>

class TForm;

// The device context: which window the call is about, fetched anew for each use.
using HDC = TForm*;
using HGLRC = void*;

struct PIXELFORMATDESCRIPTOR {
  std::uint16_t nSize;
  std::uint16_t nVersion;
  std::uint32_t dwFlags;
  std::uint8_t iPixelType;
  std::uint8_t cColorBits;
  std::uint8_t cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
  std::uint8_t cAlphaBits, cAlphaShift;
  std::uint8_t cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
  std::uint8_t cDepthBits;
  std::uint8_t cStencilBits;
  std::uint8_t cAuxBuffers;
  std::uint8_t iLayerType;
  std::uint8_t bReserved;
  std::uint32_t dwLayerMask;
  std::uint32_t dwVisibleMask;
  std::uint32_t dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

inline constexpr std::uint32_t PFD_DOUBLEBUFFER = 0x01;
inline constexpr std::uint32_t PFD_DRAW_TO_WINDOW = 0x04;
inline constexpr std::uint32_t PFD_SUPPORT_OPENGL = 0x20;
inline constexpr std::uint8_t PFD_TYPE_RGBA = 0;
inline constexpr std::uint8_t PFD_MAIN_PLANE = 0;

// Makes the native window (hidden) with the closest GL visual: colour as asked,
// no alpha, depth as asked or the next lower of 32, 24, 16, no stencil or
// accumulation, double buffered. Returns a format number > 0, or 0 for none.
int ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR* Pfd);
// X11 fixes the visual when the window is made, so this only confirms it.
bool SetPixelFormat(HDC Dc, int Format, const PIXELFORMATDESCRIPTOR* Pfd);

// A legacy (compatibility) context; asks for swap interval 1, going on without it.
HGLRC wglCreateContext(HDC Dc);
// Dc and Context null: no context current on this thread.
bool wglMakeCurrent(HDC Dc, HGLRC Context);
bool wglDeleteContext(HGLRC Context);
// Draws the form's labels over the frame, unless DrawFormLabels has drawn them since
// the last swap, then presents it.
bool SwapBuffers(HDC Dc);
// Draws the form's labels into the frame now, so that they go to the GL with what
// is drawn before them, and the next SwapBuffers does not draw them again. Needs the
// form's context current; false, drawing nothing, without it.
bool DrawFormLabels(HDC Dc);

// What the platform gave: depth bits of the window's visual and the swap interval.
int ObtainedDepthBits(HDC Dc);
int ObtainedSwapInterval();
// For benchmarks: 0 runs unpaced.
bool SetSwapInterval(int Interval);

// The context current on the calling thread, or null.
HGLRC wglGetCurrentContext();
