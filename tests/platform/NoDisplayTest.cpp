// Start-up without a usable display: no X server at all, and one without GLX.
// Each runs in a child process of its own, since SDL starts once per process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Forms.h"
#include "GLSurface.h"
#include "GLWindow.h"

extern char** environ;

namespace {

TEST(NoDisplayDeathTest, InitializeThrowsAClearMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        try {
          Application->Initialize();
        } catch (const std::runtime_error& E) {
          std::fprintf(stderr, "%s\n", E.what());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1),
      "cannot open a display: no X server or Wayland compositor \\(DISPLAY is not set\\)");
}

TEST(NoDisplayDeathTest, AnUnreachableDisplayIsNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":119", 1);  // no server there
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        try {
          Application->Initialize();
        } catch (const std::runtime_error& E) {
          std::fprintf(stderr, "%s\n", E.what());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "cannot open a display: .*DISPLAY is \":119\"");
}

// An Xvfb without the GLX extension, on a display number it picks itself.
class TXvfbWithoutGLX {
 public:
  TXvfbWithoutGLX() {
    int Fds[2];
    if (pipe(Fds) != 0) return;
    std::string Fd = std::to_string(Fds[1]);
    const char* Argv[] = {"Xvfb", "-displayfd", Fd.c_str(), "-extension", "GLX", "-nolisten",
                          "tcp", "-screen", "0", "640x480x24", nullptr};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addclose(&Actions, Fds[0]);
    int Null = open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&Actions, Null, 2);
    if (posix_spawnp(&Pid, "Xvfb", &Actions, nullptr, const_cast<char**>(Argv), environ) != 0)
      Pid = 0;
    posix_spawn_file_actions_destroy(&Actions);
    close(Null);
    close(Fds[1]);
    pollfd Ready{Fds[0], POLLIN, 0};
    char Number[16] = {};
    if (Pid && poll(&Ready, 1, 10000) == 1 && read(Fds[0], Number, sizeof Number - 1) > 0)
      Display = ":" + std::string(Number, std::strcspn(Number, "\n"));
    close(Fds[0]);
  }
  ~TXvfbWithoutGLX() {
    if (!Pid) return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
  pid_t Pid = 0;
  std::string Display;  // empty when it did not start
};

TEST(NoGLXDeathTest, ChoosePixelFormatFindsNoneAndNothingCrashes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child re-runs this test: it finds the server that its parent started.
  std::unique_ptr<TXvfbWithoutGLX> Server;
  if (!std::getenv("TARVEX_TEST_NOGLX_DISPLAY")) {
    Server = std::make_unique<TXvfbWithoutGLX>();
    ASSERT_FALSE(Server->Display.empty()) << "Xvfb -extension GLX did not start";
    setenv("TARVEX_TEST_NOGLX_DISPLAY", Server->Display.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        setenv("DISPLAY", std::getenv("TARVEX_TEST_NOGLX_DISPLAY"), 1);
        Application->Initialize();
        TForm Form("no GLX", 100, 100);
        PIXELFORMATDESCRIPTOR Pfd = ProgramPixelFormat();
        int Format = ChoosePixelFormat(&Form, &Pfd);
        std::fprintf(stderr, "format %d\n", Format);
        // The form still shows, without GL, and goes again.
        Form.Show();
        Application->ProcessMessages();
        std::_Exit(Format == 0 && Form.HandleAllocated() && !wglCreateContext(&Form) ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "format 0");
  if (Server) unsetenv("TARVEX_TEST_NOGLX_DISPLAY");
}

}  // namespace
