// A real window with a real GL context under the X server: the one fixture of
// every GL test. The X server is the one DISPLAY names (the test command starts one).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/Forms.h"
#include "platform/GLSurface.h"

// Binds GL and starts the application object, once per process; the video
// subsystem stays up until the process ends. False (with the reason reported as
// a test failure) when there is no display.
bool StartGLTesting();

// Keeps every library loaded now mapped to the end of the process (call it once a
// context has been made current, when Mesa's driver is in), so that a leak report
// at exit can name Mesa's libraries. StartGLTesting's exit handler calls it too.
void PinLoadedLibraries();

// The context the driver has bound to this thread, whatever the program was told: one
// released while the message loop runs stays bound until another thread or context needs it.
TGLContext BoundContext();

// What the X server shows at a client pixel of the form's window (a presented
// picture: the GL's front buffer under Mesa's software rasteriser does not read
// back what was swapped). Read with ImageMagick's import; false if that fails.
struct TScreenPixel {
  int R = -1, G = -1, B = -1;
};
bool ReadScreenPixel(TForm& Form, int X, int Y, TScreenPixel& Pixel);

// Another X client's hold on a form's window, as a user dragging its border or a window
// manager has it: its own connection to the server. Made on the user-interface thread once
// the window exists; used from any one thread after that.
class TOtherXClient {
 public:
  explicit TOtherXClient(TForm& Form);
  ~TOtherXClient();
  TOtherXClient(const TOtherXClient&) = delete;
  TOtherXClient& operator=(const TOtherXClient&) = delete;

  // The window's new client size goes to the server at once; the form hears of it through
  // its own event loop, as of any resize.
  void Resize(int ClientWidth, int ClientHeight);
  // While the server is grabbed it serves no other client: nothing that needs a round trip
  // through it gets anywhere.
  void GrabServer();
  void UngrabServer();

 private:
  struct _XDisplay* FDisplay = nullptr;
  unsigned long FWindow = 0;
};

// A form with the program's GL format and its own context, shown, with the
// context current on this thread. It is the application's main form while it
// lives, unless there is one already.
class TGLWindow {
 public:
  explicit TGLWindow(int ClientWidth = 466, int ClientHeight = 353);
  explicit TGLWindow(std::unique_ptr<TForm> Form);
  ~TGLWindow();
  TGLWindow(const TGLWindow&) = delete;
  TGLWindow& operator=(const TGLWindow&) = delete;

  TForm& Form() { return *FForm; }
  TGLContext Context() const { return FContext; }
  int Format() const { return FFormat; }
  void MakeCurrent();
  void Release();
  // Deletes the context and makes a new one, current.
  void RecreateContext();

 private:
  std::unique_ptr<TForm> FForm;
  TGLContext FContext = nullptr;
  int FFormat = 0;
};

// For tests that need nothing but the window: Window() is made in SetUp with the
// given client size and gone after TearDown.
class GLWindowTest : public ::testing::Test {
 protected:
  explicit GLWindowTest(int ClientWidth = 466, int ClientHeight = 353)
      : FClientWidth(ClientWidth), FClientHeight(ClientHeight) {}
  void SetUp() override;
  void TearDown() override { FWindow.reset(); }
  TGLWindow& Window() { return *FWindow; }

 private:
  int FClientWidth, FClientHeight;
  std::unique_ptr<TGLWindow> FWindow;
};
