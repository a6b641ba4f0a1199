// The display-mode change on the real X server (Xvfb offers only its own size).
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/DisplayModeSwitch.h"
#include "platform/internal/TestAccess.h"
#include "tests/support/GLWindow.h"

namespace {

using namespace std::chrono_literals;

// Size and Fields are filled in beside the three values: Fields flags which members carry a
// request, and the members it leaves out stay zero from the initialiser.
TDisplayMode ModeOf(int Width, int Height, int Bits) {
  TDisplayMode Mode{};
  Mode.Size = sizeof(Mode);
  Mode.Width = static_cast<std::uint32_t>(Width);
  Mode.Height = static_cast<std::uint32_t>(Height);
  Mode.BitsPerPixel = static_cast<std::uint32_t>(Bits);
  Mode.Fields = ModeWidth | ModeHeight | ModeBitsPerPixel;
  return Mode;
}

// Goes through the modes of display 0 and compares width and height only, so a match at some other
// depth or refresh rate counts too. If SDL reports an error as a negative count, the loop never
// starts and the answer is false.
bool DisplayOffers(int Width, int Height) {
  for (int I = 0; I < SDL_GetNumDisplayModes(0); ++I) {
    SDL_DisplayMode M{};
    if (SDL_GetDisplayMode(0, I, &M) == 0 && M.w == Width && M.h == Height) return true;
  }
  return false;
}

class DisplayModeSwitch : public GLWindowTest {
 protected:
  // The X server's answer to a mode change comes as events.
  void PumpUntilClientSize(int Width, int Height) {
    // Gives up after five seconds without failing the test, so callers check the size themselves
    // afterwards.
    for (auto Until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < Until;) {
      Application->ProcessMessages();
      if (Window().Form().ClientWidth() == Width && Window().Form().ClientHeight() == Height) return;
      std::this_thread::sleep_for(5ms);
    }
  }
  SDL_Window* Native() { return SDLWindowOf(&Window().Form()); }
  // SDL's desktop-fullscreen flag contains this bit as well, so both kinds of fullscreen answer
  // true.
  bool Fullscreen() { return SDL_GetWindowFlags(Native()) & SDL_WINDOW_FULLSCREEN; }
};

TEST_F(DisplayModeSwitch, TheProgramCallsSDLsUnlessATestRecordsIt) {
  EXPECT_EQ(SwitchDisplayMode, &SDLSwitchDisplayMode);
}

TEST_F(DisplayModeSwitch, AModeTheDisplayLacksChangesNothing) {
  if (DisplayOffers(640, 480)) GTEST_SKIP() << "this display offers 640 x 480";
  TDisplayMode Mode = ModeOf(640, 480, 16);
  EXPECT_EQ(SDLSwitchDisplayMode(&Mode, SwitchFullScreen), ModeSwitchFailed);
  // Serves the events already waiting, so that a resize started despite the failure could show in
  // the checks below.
  Application->ProcessMessages();
  EXPECT_FALSE(Fullscreen());
  EXPECT_EQ(Window().Form().ClientWidth(), 466);
  EXPECT_EQ(Window().Form().ClientHeight(), 353);
  // The window's size alone would not reveal a changed display, so the current mode is compared
  // with the desktop's.
  SDL_DisplayMode Desktop{}, Now{};
  SDL_GetDesktopDisplayMode(0, &Desktop);
  SDL_GetCurrentDisplayMode(0, &Now);
  EXPECT_EQ(Now.w, Desktop.w);
  EXPECT_EQ(Now.h, Desktop.h);
}

TEST_F(DisplayModeSwitch, TheDisplaysOwnSizeIsEnteredAsFullscreenAndLeftAgain) {
  SDL_DisplayMode Desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &Desktop), 0);
  // Kept from before the switch, since leaving fullscreen has to bring the window back to this
  // place.
  int Left = 0, Top = 0;
  SDL_GetWindowPosition(Native(), &Left, &Top);
  TDisplayMode Mode = ModeOf(Desktop.w, Desktop.h, 16);
  ASSERT_EQ(SDLSwitchDisplayMode(&Mode, SwitchFullScreen), ModeSwitched);
  PumpUntilClientSize(Desktop.w, Desktop.h);
  EXPECT_TRUE(Fullscreen());
  EXPECT_EQ(Window().Form().ClientWidth(), Desktop.w);
  EXPECT_EQ(Window().Form().ClientHeight(), Desktop.h);
  // Without a window manager the window covers the screen by itself.
  int X = -1, Y = -1;
  SDL_GetWindowPosition(Native(), &X, &Y);
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Y, 0);
  // Maximising a fullscreen window changes nothing.
  Window().Form().SetWindowState(TWindowState::wsMaximized);
  EXPECT_TRUE(Fullscreen());
  EXPECT_EQ(SDLSwitchDisplayMode(nullptr, 0), ModeSwitched);
  PumpUntilClientSize(466, 353);
  EXPECT_FALSE(Fullscreen());
  EXPECT_EQ(Window().Form().ClientWidth(), 466);
  EXPECT_EQ(Window().Form().ClientHeight(), 353);
  // The position may settle later than the size, so it gets up to 100 rounds of 5 ms, about half a
  // second. X and Y still hold the fullscreen position at first.
  for (int Wait = 0; Wait < 100 && (X != Left || Y != Top); ++Wait) {
    Application->ProcessMessages();
    SDL_GetWindowPosition(Native(), &X, &Y);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(X, Left);
  EXPECT_EQ(Y, Top);
}

TEST_F(DisplayModeSwitch, RestoringWithoutAChangeChangesNothing) {
  EXPECT_EQ(SDLSwitchDisplayMode(nullptr, 0), ModeSwitched);
  EXPECT_FALSE(Fullscreen());
  EXPECT_EQ(Window().Form().ClientWidth(), 466);
}

// A plain TEST without the window fixture, as the case needs Application->MainForm to be null.
// Asking for a mode then fails, while restoring with a null mode still reports success.
TEST(DisplayModeSwitchWithoutWindow, AModeWithoutAMainWindowFails) {
  ASSERT_TRUE(StartGLTesting());
  ASSERT_EQ(Application->MainForm, nullptr);
  TDisplayMode Mode = ModeOf(640, 480, 16);
  EXPECT_EQ(SDLSwitchDisplayMode(&Mode, SwitchFullScreen), ModeSwitchFailed);
  EXPECT_EQ(SDLSwitchDisplayMode(nullptr, 0), ModeSwitched);
}

}  // namespace
