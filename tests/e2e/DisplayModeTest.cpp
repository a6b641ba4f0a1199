// Enter and Esc for real. Xvfb has only its own size, so there Enter can only maximise; Xorg
// with the dummy driver at depth 16 has 640x480 and switches to it.
#include <gtest/gtest.h>

#include "Drive.h"

using namespace Drive;

namespace {

std::string Text(const TRect& R) {
  return std::to_string(R.Width) + "x" + std::to_string(R.Height) + "+" + std::to_string(R.X) + "+" +
         std::to_string(R.Y);
}

// Waits until the screen has the size, as another program sees it.
bool WaitForScreen(const TXServer& Server, int Width, int Height, double TimeoutSeconds) {
  for (int Try = 0; Try < TimeoutSeconds * 10; ++Try) {
    TRect Screen = ScreenArea(Server);
    if (Screen.Width == Width && Screen.Height == Height) return true;
    Pause(0.1);
  }
  return false;
}

bool WaitForWindowArea(const TRunningTarvex& Run, bool (*Good)(const TRect&), double TimeoutSeconds) {
  for (int Try = 0; Try < TimeoutSeconds * 10; ++Try) {
    if (Good(WindowArea(*Run.Server, Run.Window))) return true;
    Pause(0.1);
  }
  return false;
}

// The walls are drawn for the window's new size, and the labels still follow the mouse.
void ExpectTheSceneAtTheNewSize(const TRunningTarvex& Run) {
  WaitForScene(Run);
  TImage Picture = SettledLook(Run);
  EXPECT_EQ(CountPixels(Picture.Crop({Picture.Width / 2 - 20, Picture.Height / 2 - 20, 40, 40}), IsBlack), 0)
      << "the walls are not in the middle of a window of " << Picture.Width << "x" << Picture.Height;
  TRect Area = WindowArea(*Run.Server, Run.Window);
  TImage Left = LookWithMouseAt(Run, Area.Width / 2 - Area.Width / 10, Area.Height / 2).Crop(LabelArea);
  TImage Right = LookWithMouseAt(Run, Area.Width / 2 + Area.Width / 10, Area.Height / 2).Crop(LabelArea);
  EXPECT_NE(Left, Right) << "the labels do not follow the mouse in a window of " << Text(Area);
  EXPECT_GT(CountPixels(Left, IsYellow), 20) << "no yellow labels";
}

}  // namespace

struct TManagerCase {
  const char* Name;
  bool WindowManager;
  bool ManagerEndsFirst;  // killed before Enter, leaving its announcement on the root window
};
void PrintTo(const TManagerCase& C, std::ostream* Out) { *Out << C.Name; }

class DisplayModeOnXvfb : public testing::TestWithParam<TManagerCase> {};

// Without a window manager nobody serves a maximise: the program covers the screen itself.
TEST_P(DisplayModeOnXvfb, EnterMaximisesAndLeavesTheResolution) {
  auto Run = RunTarvex({.WindowManager = GetParam().WindowManager});
  WaitForScene(Run);
  if (GetParam().ManagerEndsFirst) {
    Run.WindowManager->Kill();
    // Nobody gives the keyboard back to the window: a person would click it, so to say.
    FocusWindow(*Run.Server, Run.Window);
  }
  PressKey(*Run.Server, "Return");
  bool Maximised = WaitForWindowArea(
      Run, [](const TRect& A) { return A.Width >= 1000 && A.Height >= 740; }, 20);
  EXPECT_TRUE(Maximised) << "the window is " << Text(WindowArea(*Run.Server, Run.Window)) << "; " << Run.Why();
  TRect Screen = ScreenArea(*Run.Server);
  EXPECT_EQ(Screen.Width, 1024);
  EXPECT_EQ(Screen.Height, 768);
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  ExpectTheSceneAtTheNewSize(Run);
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  EXPECT_EQ(ScreenArea(*Run.Server).Width, 1024);
}

INSTANTIATE_TEST_SUITE_P(Managers, DisplayModeOnXvfb,
                         testing::Values(TManagerCase{"UnderAWindowManager", true, false},
                                         TManagerCase{"WithoutAWindowManager", false, false},
                                         TManagerCase{"AfterTheWindowManagerEnded", true, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TModeCase {
  const char* Name;
  bool WindowManager;
  int Enters;          // Enter key presses; the second asks for the same mode again
  bool ByCloseButton;  // else Esc
};
void PrintTo(const TModeCase& C, std::ostream* Out) { *Out << C.Name; }

class DisplayModeOnXorg : public testing::TestWithParam<TModeCase> {};

TEST_P(DisplayModeOnXorg, EnterSwitchesTo640x480AndTheEndBringsBack1024x768) {
  auto Run = RunTarvex({.XorgDummy = true, .WindowManager = GetParam().WindowManager});
  WaitForScene(Run);
  ASSERT_EQ(ScreenDepth(*Run.Server), 16);
  for (int Enter = 0; Enter < GetParam().Enters; ++Enter) {
    PressKey(*Run.Server, "Return");
    Pause(0.3);
  }
  EXPECT_TRUE(WaitForScreen(*Run.Server, 640, 480, 20))
      << "the screen is " << Text(ScreenArea(*Run.Server)) << "; " << Run.Why();
  bool Covers = WaitForWindowArea(
      Run, [](const TRect& A) { return A.X <= 1 && A.Y <= 1 && A.Width >= 638 && A.Height >= 478; }, 20);
  EXPECT_TRUE(Covers) << "the window is " << Text(WindowArea(*Run.Server, Run.Window));
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  ExpectTheSceneAtTheNewSize(Run);

  if (GetParam().ByCloseButton)
    CloseWindow(*Run.Server, Run.Window);
  else
    PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  EXPECT_TRUE(WaitForScreen(*Run.Server, 1024, 768, 10))
      << "the screen stayed " << Text(ScreenArea(*Run.Server)) << "; " << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayModeOnXorg,
                         testing::Values(TModeCase{"Esc", true, 1, false}, TModeCase{"CloseButton", true, 1, true},
                                         TModeCase{"EnterTwiceThenEsc", true, 2, false},
                                         TModeCase{"EscWithoutAWindowManager", false, 1, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DisplayModeOnXorgWithoutEnter, EscLeavesTheScreenAsItWas) {
  auto Run = RunTarvex({.XorgDummy = true});
  WaitForScene(Run);
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  TRect Screen = ScreenArea(*Run.Server);
  EXPECT_EQ(Screen.Width, 1024);
  EXPECT_EQ(Screen.Height, 768);
}
