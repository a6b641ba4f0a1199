/*
 * Prepares the main window for GL drawing: a pixel format is set on the window first, because the
 * context is created for that format, then the fixed state and textures go into the context.
 * Set-up ends with no context current, so RenderFrame and any caller of SetProjection must make
 * GLContext current themselves.
 */
#include "render/RenderingContext.h"

#include <stdexcept>
#include <string>

#include "opengl/OpenGL.h"
#include "platform/Assert.h"
#include "platform/Forms.h"
#include "scene/Scene.h"
#include "textures/ImageLoading.h"

TGLContext GLContext = nullptr;

TForm* MainWindowSurface() { return Application->MainForm; }

TGLFormat WindowGLFormat() {
  TGLFormat GLFormat{};
  GLFormat.DoubleBuffer = true;
  GLFormat.ColorBits = 24;
  GLFormat.DepthBits = 32;
  return GLFormat;
}

void ChooseWindowGLFormat(TForm* Surface) {
  TGLFormat GLFormat = WindowGLFormat();
  const int Format = ChooseGLFormat(Surface, &GLFormat);
  Assert(Format != 0, "Chyba při nastavení PFD.");
  SetGLFormat(Surface, Format, &GLFormat);
}

void SetupRenderingContext() {
  ChooseWindowGLFormat(MainWindowSurface());

  GLContext = CreateGLContext(MainWindowSurface());
  // Without a context every later GL call would silently do nothing: say so instead.
  if (GLContext == nullptr)
    throw std::runtime_error("cannot create the GL rendering context: " + LastPlatformError());
  MakeGLContextCurrent(MainWindowSurface(), GLContext);

  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glShadeModel(GL_SMOOTH);
  // Depth is written only while this test is enabled; without it ProbeAim would read the cleared
  // value everywhere and report nothing hit.
  glEnable(GL_DEPTH_TEST);

  LoadSceneTextures();

  MakeGLContextCurrent(nullptr, nullptr);
}

void SetProjection() {
  const TForm* Window = Application->MainForm;
  const int Width = Window->ClientWidth();
  const int Height = Window->ClientHeight();

  // gluPerspective multiplies the current matrix, so without the identity each resize would
  // compound the last projection. The mode stays GL_PROJECTION; LoadCamera selects GL_MODELVIEW
  // itself.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A zero height gives an infinite or NaN aspect: with exceptions masked it just passes.
  const double Aspect = static_cast<double>(Width) / static_cast<double>(Height);
  gluPerspective(static_cast<double>(Scene.FieldOfView), Aspect, static_cast<double>(Scene.ZNear),
                 static_cast<double>(Scene.ZFar));
  glViewport(0, 0, Width, Height);
}
