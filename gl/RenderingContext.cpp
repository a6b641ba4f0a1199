/*
 * Creates the main window's GL context and sets the projection from the window's client size.
 * SetupRenderingContext makes the context current only while it sets the fixed state and loads
 * textures, then releases it; GLContext keeps the handle, which must be made current again before
 * SetProjection.
 */
#include "RenderingContext.h"

#include <stdexcept>
#include <string>

#include "Assert.h"
#include "Forms.h"
#include "ImageLoading.h"
#include "OpenGL.h"
#include "Scene.h"

HGLRC GLContext = nullptr;

HDC MainWindowDC() { return Application->MainForm; }

PIXELFORMATDESCRIPTOR WindowPixelFormat() {
  PIXELFORMATDESCRIPTOR Pfd{};
  Pfd.nSize = sizeof(Pfd);
  Pfd.nVersion = 1;
  Pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  Pfd.iPixelType = PFD_TYPE_RGBA;
  Pfd.cColorBits = 24;
  Pfd.cDepthBits = 32;
  Pfd.iLayerType = PFD_MAIN_PLANE;
  return Pfd;
}

void ChooseWindowPixelFormat(HDC Dc) {
  PIXELFORMATDESCRIPTOR Pfd = WindowPixelFormat();
  const int Format = ChoosePixelFormat(Dc, &Pfd);
  Assert(Format != 0, "Chyba při nastavení PFD.");
  SetPixelFormat(Dc, Format, &Pfd);
}

void SetupRenderingContext() {
  // wglCreateContext needs a device context whose pixel format is already set, so this comes
  // first.
  ChooseWindowPixelFormat(MainWindowDC());

  GLContext = wglCreateContext(MainWindowDC());
  // Without a context every later GL call would silently do nothing: say so instead.
  if (GLContext == nullptr)
    throw std::runtime_error("cannot create the GL rendering context: " + LastPlatformError());
  wglMakeCurrent(MainWindowDC(), GLContext);

  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);

  LoadSceneTextures();

  wglMakeCurrent(nullptr, nullptr);
}

void SetProjection() {
  const TForm* Window = Application->MainForm;
  const int Width = Window->ClientWidth();
  const int Height = Window->ClientHeight();

  // The matrix mode is still GL_PROJECTION on return, so select GL_MODELVIEW before loading camera
  // transforms.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A zero height gives an infinite or NaN aspect: with exceptions masked it just passes.
  const double Aspect = static_cast<double>(Width) / static_cast<double>(Height);
  // A 400 x 300 client area gives an aspect of 1.333; dividing the integers without the casts
  // would give 1.
  gluPerspective(static_cast<double>(FieldOfView), Aspect, static_cast<double>(ZNear),
                 static_cast<double>(ZFar));
  glViewport(0, 0, Width, Height);
}
