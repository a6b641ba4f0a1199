/*
 * Gives the tests real windows with GL contexts on an X server. StartGLTesting brings up the
 * platform once per process and arranges the shutdown at exit. Each TGLWindow then picks a format,
 * creates its context and shows its form, in that order. ReadScreenPixel and TOtherXClient reach
 * such a window from outside, one through a screen capture, the other through its own X
 * connection.
 */
#include "tests/support/GLWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "opengl/OpenGL.h"
#include "platform/internal/TestAccess.h"
#include "render/RenderingContext.h"

namespace {

bool Started = false;

// At exit, after every test: SDL_ttf and SDL shut down.
void StopGLTesting() {
  // Has to come first: the shutdown may unload libraries, and pinned ones stay mapped until the
  // process ends.
  PinLoadedLibraries();
  Application->DestroyMainForm();
}

}  // namespace

void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* Info, std::size_t, void*) {
        // RTLD_NOLOAD loads nothing new, and RTLD_NODELETE keeps the library mapped after its last
        // dlclose. Entries without a name are passed over.
        if (Info->dlpi_name && *Info->dlpi_name)
          dlopen(Info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

bool StartGLTesting() {
  if (Started) return true;
  InitGLBinding();
  try {
    Application->Initialize();
  } catch (const std::exception& E) {
    ADD_FAILURE() << "GL tests need an X server: " << E.what();
    return false;
  }
  std::atexit(StopGLTesting);
  // Set only on success, so after a failure the next call tries again, and StopGLTesting is
  // registered once.
  Started = true;
  return true;
}

TGLContext BoundContext() { return SDL_GL_GetCurrentContext(); }

bool ReadScreenPixel(TForm& Form, int X, int Y, TScreenPixel& Pixel) {
  SDL_Window* Window = SDLWindowOf(&Form);
  if (!Window) return false;
  SDL_PumpEvents();  // sends what Xlib still holds, the swapped picture among it
  int Left = 0, Top = 0;
  SDL_GetWindowPosition(Window, &Left, &Top);
  // A window just changed can hold a server grab: the read is bounded.
  std::string Command = "timeout 10 import -window root -crop 1x1+" + std::to_string(Left + X) +
                        "+" + std::to_string(Top + Y) + " -depth 8 txt:- 2>/dev/null";
  FILE* Out = popen(Command.c_str(), "r");
  if (!Out) return false;
  char Line[256];
  bool Found = false;
  // The header line starts with '#'; the pixel line has it further on, as in "0,0: (255,128,0)
  // #FF8000", which gives 255, 128 and 0.
  while (std::fgets(Line, sizeof Line, Out))
    if (std::string Text = Line; Text.find('#') != std::string::npos && Text[0] != '#')
      Found = std::sscanf(Text.c_str() + Text.find('#') + 1, "%2x%2x%2x", &Pixel.R, &Pixel.G,
                          &Pixel.B) == 3;
  return pclose(Out) == 0 && Found;
}

TOtherXClient::TOtherXClient(TForm& Form) {
  SDL_SysWMinfo Info;
  // SDL_GetWindowWMInfo checks this version, so it must be filled in before the call.
  SDL_VERSION(&Info.version);
  SDL_Window* Window = SDLWindowOf(&Form);
  if (!Window || !SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11)
    throw std::runtime_error("the form has no X window");
  FWindow = Info.info.x11.window;
  FDisplay = XOpenDisplay(DisplayString(Info.info.x11.display));
  if (!FDisplay) throw std::runtime_error("cannot open a second connection to the X server");
}

TOtherXClient::~TOtherXClient() {
  UngrabServer();
  XCloseDisplay(FDisplay);
}

void TOtherXClient::Resize(int ClientWidth, int ClientHeight) {
  XResizeWindow(FDisplay, FWindow, static_cast<unsigned>(ClientWidth), static_cast<unsigned>(ClientHeight));
  XSync(FDisplay, False);
}

void TOtherXClient::GrabServer() {
  XGrabServer(FDisplay);
  // Waits until the server has handled the grab. From then on it serves this connection alone, and
  // SDL's requests wait until UngrabServer.
  XSync(FDisplay, False);
}

void TOtherXClient::UngrabServer() {
  XUngrabServer(FDisplay);
  XSync(FDisplay, False);
}

TGLWindow::TGLWindow(int ClientWidth, int ClientHeight)
    : TGLWindow(std::make_unique<TForm>("Tarvex test window", ClientWidth, ClientHeight)) {}

TGLWindow::TGLWindow(std::unique_ptr<TForm> Form) : FForm(std::move(Form)) {
  if (!StartGLTesting()) throw std::runtime_error("no display for the GL window");
  TGLFormat GLFormat = WindowGLFormat();
  FFormat = ChooseGLFormat(FForm.get(), &GLFormat);
  if (FFormat == 0) throw std::runtime_error("no GL visual for the test window");
  SetGLFormat(FForm.get(), FFormat, &GLFormat);
  FContext = CreateGLContext(FForm.get());
  if (!FContext) throw std::runtime_error("no GL context for the test window");
  if (!Application->MainForm) Application->MainForm = FForm.get();
  FForm->Show();
  Application->ProcessMessages();
  MakeCurrent();
}

TGLWindow::~TGLWindow() {
  // Unbinds first, so that the context is not current when it is deleted.
  Release();
  DeleteGLContext(FContext);
  FForm.reset();  // no longer the main form
  Application->ProcessMessages();
}

void TGLWindow::MakeCurrent() { MakeGLContextCurrent(FForm.get(), FContext); }

void TGLWindow::Release() { MakeGLContextCurrent(nullptr, nullptr); }

void TGLWindow::RecreateContext() {
  Release();
  DeleteGLContext(FContext);
  FContext = CreateGLContext(FForm.get());
  if (!FContext) throw std::runtime_error("no second GL context for the test window");
  MakeCurrent();
}

void GLWindowTest::SetUp() {
  // Ends SetUp with a test failure when there is no display; otherwise the constructor's own
  // StartGLTesting call returns at once.
  ASSERT_TRUE(StartGLTesting());
  FWindow = std::make_unique<TGLWindow>(FClientWidth, FClientHeight);
}
