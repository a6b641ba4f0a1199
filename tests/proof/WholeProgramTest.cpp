// The whole program under the sanitizers, driven through everything a person can do to it:
// the mouse over the walls, over a label and off the window, every motion key held, resizes
// down to the least X allows and back, Enter, then Esc. It must end with exit code 0 and
// without a single sanitizer report.
#include <gtest/gtest.h>

#include "ProofX.h"

using namespace Proof;

namespace {

bool Black(const std::vector<std::uint8_t>& Rgb, std::size_t Pixel) {
  return Rgb[Pixel * 3] + Rgb[Pixel * 3 + 1] + Rgb[Pixel * 3 + 2] < 24;
}

// Waits for the walls in the middle of the client area.
bool WaitForWalls(const TXvfb& Server, Drive::TWindow Window, Drive::TProcess& Program) {
  for (int Try = 0; Try < 150 && Program.Running(); ++Try) {
    auto Middle = Grab(Server, Window, {223, 166, 20, 20});
    if (!Black(Middle, 0) && !Black(Middle, 399)) return true;
    Drive::Pause(0.2);
  }
  return false;
}

// Points of the middle row that show a wall.
std::vector<int> WallColumns(const TXvfb& Server, Drive::TWindow Window) {
  Drive::TRect Area = ClientArea(Server, Window);
  auto Row = Grab(Server, Window, {0, Area.Height / 2, Area.Width, 1});
  std::vector<int> Columns;
  for (int X = 0; X < Area.Width; X += 37)
    if (!Black(Row, std::size_t(X))) Columns.push_back(X);
  return Columns;
}

}  // namespace

TEST(WholeProgram, TakesEveryKindOfInputWithoutASanitizerReportAndEndsWithExitCode0) {
  TXvfb Server;
  auto Program = StartProgram(Server);
  auto Why = [&] { return Program->Ending() + "; stderr:\n" + Program->Stderr(); };
  auto Window = WaitForMainWindow(Server, 60, *Program);
  ASSERT_TRUE(Window) << "no main window; " << Why();
  ASSERT_TRUE(WaitForWalls(Server, *Window, *Program)) << "no walls in the middle; " << Why();

  auto Columns = WallColumns(Server, *Window);
  ASSERT_GE(Columns.size(), 3u) << "too few wall pixels across the middle row";
  for (int X : Columns) {
    MoveMouse(Server, *Window, X, 176);
    Drive::Pause(0.1);
  }
  MoveMouse(Server, *Window, 15, 28);  // over Label2's glyphs
  Drive::Pause(0.3);
  MoveMouseOnScreen(Server, 2, 2);  // the window is centred: this is outside it
  Drive::Pause(0.3);
  MoveMouse(Server, *Window, 233, 176);
  ASSERT_TRUE(Program->Running()) << Why();

  for (const char* Name : {"Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next"}) {
    Key(Server, "keydown", Name);
    Drive::Pause(0.4);
    Key(Server, "keyup", Name);
    ASSERT_TRUE(Program->Running()) << "after holding " << Name << ": " << Why();
  }

  // X has no window of zero height: xdotool leaves a 0 as it is, one row is the least there is.
  struct TSize {
    int Width, Height;
  };
  for (TSize Size : {TSize{300, 200}, TSize{466, 0}, TSize{466, 1}, TSize{1, 1}, TSize{800, 600}, TSize{466, 353}}) {
    Resize(Server, *Window, Size.Width, Size.Height);
    Drive::Pause(0.5);
    ASSERT_TRUE(Program->Running()) << "after the resize to " << Size.Width << " x " << Size.Height << ": " << Why();
  }
  Drive::TRect Area = ClientArea(Server, *Window);
  EXPECT_EQ(Area.Width, 466);
  EXPECT_EQ(Area.Height, 353);

  Key(Server, "key", "Return");
  Drive::Pause(1);
  ASSERT_TRUE(Program->Running()) << "after Enter: " << Why();
  Key(Server, "key", "Escape");
  // A bound against a hang; the leak check at exit takes its time.
  EXPECT_EQ(Program->WaitExit(120), 0) << Why();
  EXPECT_EQ(SanitizerReports(Program->Stderr()), "") << "stderr:\n" << Program->Stderr();
}
