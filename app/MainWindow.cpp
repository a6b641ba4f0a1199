#include "app/MainWindow.h"

#include <malloc.h>

#include "app/DisplayMode.h"
#include "app/RenderPump.h"
#include "platform/GLSurface.h"
#include "render/AimProbe.h"
#include "render/FrameRendering.h"
#include "render/RenderingContext.h"
#include "scene/Motion.h"
#include "scene/Scene.h"

TMainWindow* MainWindow = nullptr;

// 466 x 353 is what the designed outer size of 474 x 380 leaves inside a standard frame.
TMainWindow::TMainWindow()
    : TForm("Tarvex (glReadPixels)", 466, 353),
      AimLabelX(*this, 9, 6, "Label1"),
      AimLabelY(*this, 9, 22, "Label2"),
      AimLabelZ(*this, 9, 38, "Label3") {
  AimLabels[0] = &AimLabelX;
  AimLabels[1] = &AimLabelY;
  AimLabels[2] = &AimLabelZ;
}

void TMainWindow::FormCreate() {
  InitSceneState();
  SetupRenderingContext();
  StartRenderPump();
}

void TMainWindow::FormDestroy() {
  if (GLContext != nullptr) DeleteGLContext(GLContext);
}

void TMainWindow::FormPaint() { RenderFrame(); }

void TMainWindow::FormResize() {
  // A resize before the context exists (or after its set-up failed) has nothing to draw into.
  if (GLContext == nullptr) return;
  MakeGLContextCurrent(MainWindowSurface(), GLContext);
  SetProjection();
  RenderFrame();
  MakeGLContextCurrent(nullptr, nullptr);
  // The GL's buffers follow the window's size. With glibc's sliding mmap threshold, after the
  // first resize they come from the heap, whose holes then grow the process with every resize;
  // a fixed threshold keeps them mapped and gives them back when freed. It is fixed once the
  // first frame (the window's first size) is drawn: until then the sliding one lets the
  // start-up reuse its large blocks instead of mapping and faulting in fresh ones each time.
  static bool ThresholdFixed = false;
  if (!ThresholdFixed) ThresholdFixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
}

void TMainWindow::FormMouseMove(TShiftState, int X, int Y) {
  Scene.MouseX = X;
  Scene.MouseY = Y;
}

void TMainWindow::FormKeyDown(TKeyCode& Key, TShiftState) {
  HandleMotionKeyDown(Key);
  if (Key == KeyEscape) {
    Application->Terminate();
    RestoreDisplayMode();
  }
  if (Key == KeyEnter) EnterFullScreenMode(640, 480, 16);
}

void TMainWindow::FormKeyUp(TKeyCode& Key, TShiftState) { HandleMotionKeyUp(Key); }

// Closing the window ends the program like Esc, and gives the screen its mode back too.
void TMainWindow::FormClose() {
  Application->Terminate();
  RestoreDisplayMode();
}

// The background is never painted: between frames the last picture stays.
bool TMainWindow::ClearFace() { return true; }
