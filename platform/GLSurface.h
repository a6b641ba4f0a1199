// The window's GL surface: GL format, rendering context, current context, swap.
#pragma once

#include <cstdint>

class TForm;

// A GL context, as the platform gives it.
using TGLContext = void*;

// The GL format the window asks for: colour and depth bits, and a second buffer to draw in.
struct TGLFormat {
  int ColorBits = 0;
  int DepthBits = 0;
  bool DoubleBuffer = false;
};


// Makes the native window (hidden) with the closest GL visual: colour as asked,
// no alpha, depth as asked or the next lower of 32, 24, 16, no stencil or
// accumulation, double buffered. Returns a format number > 0, or 0 for none.
int ChooseGLFormat(TForm* Surface, const TGLFormat* GLFormat);
// X11 fixes the visual when the window is made, so this only confirms it.
bool SetGLFormat(TForm* Surface, int Format, const TGLFormat* GLFormat);

// A legacy (compatibility) context; asks for swap interval 1, going on without it.
TGLContext CreateGLContext(TForm* Surface);
// Surface and Context null: no context current on this thread. False, making nothing current,
// for a context that the message loop's thread still holds: the GL is that thread's.
bool MakeGLContextCurrent(TForm* Surface, TGLContext Context);
// False for a context held by the message loop's thread when called on another.
bool DeleteGLContext(TGLContext Context);
// Draws the form's labels over the frame, unless DrawFormLabels has drawn them since
// the last swap, then presents it.
bool SwapBuffers(TForm* Surface);
// Draws the form's labels into the frame now, so that they go to the GL with what
// is drawn before them, and the next SwapBuffers does not draw them again. Needs the
// form's context current; false, drawing nothing, without it.
bool DrawFormLabels(TForm* Surface);

// What the platform gave: depth bits of the window's visual and the swap interval.
int ObtainedDepthBits(TForm* Surface);
int ObtainedSwapInterval();
// For benchmarks: 0 runs unpaced.
bool SetSwapInterval(int Interval);

// The context current on the calling thread, or null.
TGLContext CurrentGLContext();
