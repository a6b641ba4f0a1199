#include "Tarvex_f.h"

#include <malloc.h>

#include "AimProbe.h"
#include "DisplayMode.h"
#include "FrameRendering.h"
#include "GLSurface.h"
#include "Motion.h"
#include "RenderPump.h"
#include "RenderingContext.h"
#include "Scene.h"

TForm1* Form1 = nullptr;

// 466 x 353 is what the designed outer size of 474 x 380 leaves inside a standard frame.
TForm1::TForm1()
    : TForm("Tarvex (glReadPixels)", 466, 353),
      Label1(*this, 9, 6, "Label1"),
      Label2(*this, 9, 22, "Label2"),
      Label3(*this, 9, 38, "Label3") {
  AimLabels[0] = &Label1;
  AimLabels[1] = &Label2;
  AimLabels[2] = &Label3;
}

void TForm1::FormCreate() {
  InitSceneState();
  SetupRenderingContext();
  StartRenderPump();
}

void TForm1::FormDestroy() {
  if (GLContext != nullptr) wglDeleteContext(GLContext);
}

void TForm1::FormPaint() { RenderFrame(); }

void TForm1::FormResize() {
  // A resize before the context exists (or after its set-up failed) has nothing to draw into.
  if (GLContext == nullptr) return;
  wglMakeCurrent(MainWindowDC(), GLContext);
  SetProjection();
  RenderFrame();
  wglMakeCurrent(nullptr, nullptr);
  // The GL's buffers follow the window's size. With glibc's sliding mmap threshold, after the
  // first resize they come from the heap, whose holes then grow the process with every resize;
  // a fixed threshold keeps them mapped and gives them back when freed. It is fixed once the
  // first frame (the window's first size) is drawn: until then the sliding one lets the
  // start-up reuse its large blocks instead of mapping and faulting in fresh ones each time.
  static bool ThresholdFixed = false;
  if (!ThresholdFixed) ThresholdFixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
}

void TForm1::FormMouseMove(TShiftState, int X, int Y) {
  MouseX = X;
  MouseY = Y;
}

void TForm1::FormKeyDown(TVirtualKey& Key, TShiftState) {
  HandleMotionKeyDown(Key);
  if (Key == VK_ESCAPE) {
    Application->Terminate();
    RestoreDisplayMode();
  }
  if (Key == VK_RETURN) EnterFullScreenMode(640, 480, 16);
}

void TForm1::FormKeyUp(TVirtualKey& Key, TShiftState) { HandleMotionKeyUp(Key); }

// Closing the window ends the program like Esc, and gives the screen its mode back too.
void TForm1::FormClose() {
  Application->Terminate();
  RestoreDisplayMode();
}

// The background is never painted: between frames the last picture stays.
bool TForm1::ClearFace() { return true; }
