// The servers and the driving, checked with plain X clients, so that a fault of the plumbing is
// told apart from a fault of the program.
#include <gtest/gtest.h>

#include "tests/e2e/Drive.h"
#include "tests/support/CaseName.h"

using namespace Drive;

TEST(Servers, XvfbHasItsSizeAndDrivesAClient) {
  auto Server = StartXvfb(800, 600, 24);
  auto Other = StartXvfb(640, 480, 24);
  EXPECT_NE(Server->Display(), Other->Display());
  EXPECT_EQ(ScreenArea(*Server).Width, 800);
  EXPECT_EQ(ScreenArea(*Server).Height, 600);
  EXPECT_EQ(ScreenArea(*Other).Width, 640);

  TProcess Client({"xmessage", "-center", "-name", "probe", "-title", "probe", "hello"}, OnServer(*Server));
  auto Window = WaitForWindow(*Server, "probe", 20, &Client);
  ASSERT_TRUE(Window) << Client.Ending() << ": " << Client.Stderr();
  TRect Area = WindowArea(*Server, *Window);
  EXPECT_GT(Area.Width, 0);
  TImage Screen = Screenshot(*Server);
  EXPECT_EQ(Screen.Width, 800);
  EXPECT_EQ(Screen.Height, 600);
  EXPECT_EQ(ScreenshotOf(*Server, *Window).Width, Area.Width);

  bool Found = false;
  for (const auto& Tree : WindowTree(*Server)) Found |= Tree.Id == *Window;
  EXPECT_TRUE(Found);
}

TEST(Servers, XorgDummyRunsAtDepth16WithTheSmallModes) {
  auto Server = StartXorgDummy();
  EXPECT_EQ(ScreenDepth(*Server), 16);
  EXPECT_EQ(ScreenArea(*Server).Width, 1024);
  EXPECT_EQ(ScreenArea(*Server).Height, 768);
  auto Modes = RunCommand({"xrandr"}, OnServer(*Server));
  EXPECT_NE(Modes.Out.find("640x480"), std::string::npos) << Modes.Out;
  EXPECT_NE(Modes.Out.find("800x600"), std::string::npos) << Modes.Out;
  // The server switches for real: what the program's Enter relies on.
  ASSERT_EQ(RunCommand({"xrandr", "-s", "640x480"}, OnServer(*Server)).ExitCode, 0);
  EXPECT_EQ(ScreenArea(*Server).Width, 640);
  ASSERT_EQ(RunCommand({"xrandr", "-s", "1024x768"}, OnServer(*Server)).ExitCode, 0);
  EXPECT_EQ(ScreenArea(*Server).Width, 1024);
}

struct TManagerCase {
  const char* Name;
  TWindowManagerKind Kind;
  bool Framed;  // puts a frame around the client window
};
void PrintTo(const TManagerCase& C, std::ostream* Out) { *Out << C.Name; }

class WindowManagers : public testing::TestWithParam<TManagerCase> {};

TEST_P(WindowManagers, TakeTheScreenAndFrameAsConfigured) {
  auto Server = StartXvfb(1024, 768, 24);
  TWindowManager Manager(*Server, GetParam().Kind);
  TProcess Client({"xmessage", "-name", "probe", "-title", "probe", "hello"}, OnServer(*Server));
  auto Window = WaitForWindow(*Server, "probe", 20, &Client);
  ASSERT_TRUE(Window) << Client.Stderr();
  ASSERT_EQ(RunCommand({"xdotool", "windowactivate", "--sync", std::to_string(*Window)}, OnServer(*Server)).ExitCode, 0);
  TRect Area = WindowArea(*Server, *Window);
  EXPECT_GE(Area.X, 0);
  EXPECT_GE(Area.Y, 0);
  // A title bar is a good way above the client area; without a frame at most the client's
  // own border (xmessage has one pixel) lies around it.
  TRect Frame = FrameArea(*Server, *Window);
  if (GetParam().Framed)
    EXPECT_GT(Area.Y - Frame.Y, 10) << "no title bar";
  else
    EXPECT_LE(Area.Y - Frame.Y, 1) << "a frame around an undecorated window";
  EXPECT_GT(Frame.Width, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowManagers,
                         testing::Values(TManagerCase{"OpenboxUndecorated", TWindowManagerKind::OpenboxUndecorated, false},
                                         TManagerCase{"OpenboxDecorated", TWindowManagerKind::OpenboxDecorated, true},
                                         TManagerCase{"Fluxbox", TWindowManagerKind::Fluxbox, true}),
                         CaseName);
