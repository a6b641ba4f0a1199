// The pump at an end of the process that the program did not choose: exit() called while
// the pump waits for a paint that will never be served.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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
