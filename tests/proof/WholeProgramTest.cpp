// The whole program under the sanitizers, driven through everything a person can do to it:
// the mouse over the walls, over a label and off the window, every motion key held, resizes
// down to the least X allows and back, Enter, then Esc. It must end with exit code 0 and
// without a single sanitizer report.
#include <gtest/gtest.h>

#include <vector>

#include "tests/proof/ProofX.h"

using namespace Drive;

namespace {

// Waits for the walls in the middle of the client area.
bool WaitForWalls(const TXServer& Server, TWindow Window, TProcess& Program) {
  for (int Try = 0; Try < 150 && Program.Running(); ++Try) {
    TImage Middle = ScreenshotOf(Server, Window).Crop({223, 166, 20, 20});
    if (!IsBlack(Middle.At(0, 0)) && !IsBlack(Middle.At(19, 19))) return true;
    Pause(0.2);
  }
  return false;
}

// Points of the middle row that show a wall.
std::vector<int> WallColumns(const TXServer& Server, TWindow Window) {
  TImage Client = ScreenshotOf(Server, Window);
  std::vector<int> Columns;
  for (int X = 0; X < Client.Width; X += 37)
    if (!IsBlack(Client.At(X, Client.Height / 2))) Columns.push_back(X);
  return Columns;
}

}  // namespace

TEST(WholeProgram, TakesEveryKindOfInputWithoutASanitizerReportAndEndsWithExitCode0) {
  auto Server = StartXvfb();
  auto Program = Proof::StartProgram(*Server);
  auto Why = [&] { return Program->Ending() + "; stderr:\n" + Program->Stderr(); };
  auto Window = WaitForWindow(*Server, MainCaption, 60, Program.get());
  ASSERT_TRUE(Window) << "no main window; " << Why();
  ASSERT_TRUE(WaitForWalls(*Server, *Window, *Program)) << "no walls in the middle; " << Why();

  auto Columns = WallColumns(*Server, *Window);
  ASSERT_GE(Columns.size(), 3u) << "too few wall pixels across the middle row";
  for (int X : Columns) {
    MoveMouse(*Server, *Window, X, 176);
    Pause(0.1);
  }
  MoveMouse(*Server, *Window, 15, 28);  // over AimLabelY's glyphs
  Pause(0.3);
  MoveMouseOnScreen(*Server, 2, 2);  // the window is centred: this is outside it
  Pause(0.3);
  MoveMouse(*Server, *Window, 233, 176);
  ASSERT_TRUE(Program->Running()) << Why();

  for (const char* Name : {"Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next"}) {
    KeyDown(*Server, Name);
    Pause(0.4);
    KeyUp(*Server, Name);
    ASSERT_TRUE(Program->Running()) << "after holding " << Name << ": " << Why();
  }

  // X has no window of zero height: xdotool leaves a 0 as it is, one row is the least there is.
  struct TSize {
    int Width, Height;
  };
  for (TSize Size : {TSize{300, 200}, TSize{466, 0}, TSize{466, 1}, TSize{1, 1}, TSize{800, 600}, TSize{466, 353}}) {
    ResizeWindow(*Server, *Window, Size.Width, Size.Height);
    Pause(0.5);
    ASSERT_TRUE(Program->Running()) << "after the resize to " << Size.Width << " x " << Size.Height << ": " << Why();
  }
  TRect Area = WindowArea(*Server, *Window);
  EXPECT_EQ(Area.Width, 466);
  EXPECT_EQ(Area.Height, 353);

  PressKey(*Server, "Return");
  Pause(1);
  ASSERT_TRUE(Program->Running()) << "after Enter: " << Why();
  PressKey(*Server, "Escape");
  // A bound against a hang; the leak check at exit takes its time.
  EXPECT_EQ(Program->WaitExit(120), 0) << Why();
  EXPECT_EQ(Proof::SanitizerReports(Program->Stderr()), "") << "stderr:\n" << Program->Stderr();
}
