// Start-up without a usable display: no X server at all, and one without GLX.
// Each runs in a child process of its own, since SDL starts once per process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/GLSurface.h"
#include "render/RenderingContext.h"
#include "tests/support/GLWindow.h"
#include "tests/support/PrivateXServer.h"

namespace {

// In the child: exit code 1 with the message on stderr when Initialize throws.
[[noreturn]] void InitializeAndExit() {
  try {
    Application->Initialize();
  } catch (const std::runtime_error& E) {
    std::fprintf(stderr, "%s\n", E.what());
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(NoDisplayDeathTest, InitializeThrowsAClearMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        InitializeAndExit();
      },
      ::testing::ExitedWithCode(1),
      "cannot open a display: no X server or Wayland compositor \\(DISPLAY is not set\\)");
}

TEST(NoDisplayDeathTest, AnUnreachableDisplayIsNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":9999", 1);  // no server there
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        InitializeAndExit();
      },
      ::testing::ExitedWithCode(1), "cannot open a display: .*DISPLAY is \":9999\"");
}

TEST(NoGLXDeathTest, ChooseGLFormatFindsNoneAndNothingCrashes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child re-runs this test: it finds the server that its parent started.
  std::unique_ptr<TPrivateXServer> Server;
  if (!std::getenv("TARVEX_TEST_NOGLX_DISPLAY")) {
    Server = std::make_unique<TPrivateXServer>(
        std::vector<std::string>{"-extension", "GLX", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_FALSE(Server->Display().empty()) << "Xvfb -extension GLX did not start: " << Server->Why();
    setenv("TARVEX_TEST_NOGLX_DISPLAY", Server->Display().c_str(), 1);
  }
  EXPECT_EXIT(
      {
        setenv("DISPLAY", std::getenv("TARVEX_TEST_NOGLX_DISPLAY"), 1);
        // A server that has just said it is ready may still turn the first client away.
        for (int Attempt = 1;; ++Attempt) {
          try {
            Application->Initialize();
            break;
          } catch (const std::runtime_error&) {
            if (Attempt == 20) throw;
            usleep(100000);
          }
        }
        TForm Form("no GLX", 100, 100);
        TGLFormat GLFormat = WindowGLFormat();
        int Format = ChooseGLFormat(&Form, &GLFormat);
        std::fprintf(stderr, "format %d\n", Format);
        // The form still shows, without GL, and goes again.
        Form.Show();
        Application->ProcessMessages();
        std::_Exit(Format == 0 && Form.HandleAllocated() && !CreateGLContext(&Form) ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "format 0");
  if (Server) unsetenv("TARVEX_TEST_NOGLX_DISPLAY");
}

}  // namespace
