// The pump at ends of the process: exit() called while the pump waits for a paint that will
// never be served, and a message loop that refuses the pump's requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <SDL.h>

#include "app/MainWindow.h"
#include "app/RenderPump.h"
#include "opengl/OpenGL.h"
#include "platform/Forms.h"

TEST(RenderPumpDeathTest, AnExitFromElsewhereEndsTheProcessAsAsked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!InitGLBinding()) std::exit(10);
        Application->Initialize();
        MainWindow = new TMainWindow;  // no creation handler: a plain window is enough for the pump
        Application->MainForm = MainWindow;
        MainWindow->Show();
        StartRenderPump();
        // The pump's request waits for this thread, which ends the process instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
}

// Without its requests the window would get no frame again, for good: the program says so and
// ends as it does for a lost display.
TEST(RenderPumpDeathTest, ARequestTheLoopRefusesEndsTheProgramSayingSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!InitGLBinding()) std::exit(10);
        Application->Initialize();
        MainWindow = new TMainWindow;
        Application->MainForm = MainWindow;
        SDL_SetEventFilter([](void*, SDL_Event* E) { return E->type >= SDL_USEREVENT ? 0 : 1; }, nullptr);
        StartRenderPump();
        Application->Run();  // the pump's first request, once the window shows, is refused
        std::exit(2);
      },
      testing::ExitedWithCode(1), "cannot ask the message loop for a repaint");
}
