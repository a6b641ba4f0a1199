// The main of test programs that own their X server: the pointer, the keyboard and
// the screen belong to the server, so no other test's window may come between.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Forms.h"
#include "tests/support/GLWindow.h"
#include "tests/support/PrivateXServer.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  TPrivateXServer Server({"-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  if (Server.Display().empty()) {
    std::fprintf(stderr, "Xvfb of the test's own did not start: %s\n", Server.Why().c_str());
    return 1;
  }
  setenv("DISPLAY", Server.Display().c_str(), 1);
  int Result = RUN_ALL_TESTS();
  PinLoadedLibraries();
  Application->DestroyMainForm();  // SDL lets go of the server before it stops
  return Result;
}
