// The program on desktops of other kinds and under a still pointer: a window that moves or
// changes under the pointer, a window manager without EWMH, a Wayland compositor without an
// input seat, and an X11 desktop that states its scale in Xft.dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/e2e/Drive.h"
#include "tests/support/CaseName.h"

using namespace Drive;

namespace {

std::string Text(const TRect& R) {
  return std::to_string(R.Width) + "x" + std::to_string(R.Height) + "+" + std::to_string(R.X) + "+" +
         std::to_string(R.Y);
}

bool WaitFor(const std::function<bool()>& Done, double TimeoutSeconds) {
  for (int Try = 0; Try < TimeoutSeconds * 10; ++Try) {
    if (Done()) return true;
    Pause(0.1);
  }
  return Done();
}

TImage Labels(const TImage& Client) { return Client.Crop(LabelArea); }

// The labels once the pointer has really moved to the screen position it is at: away by a
// pixel and back, so that the program hears a motion to exactly there.
TImage LabelsAfterMotionTo(const TRunningTarvex& Run, int ScreenX, int ScreenY) {
  MoveMouseOnScreen(*Run.Server, ScreenX > 0 ? ScreenX - 1 : ScreenX + 1, ScreenY);
  Pause(0.2);
  MoveMouseOnScreen(*Run.Server, ScreenX, ScreenY);
  return Labels(SettledLook(Run));
}

// The middle of a black patch of the client area away from the labels: nothing under it.
TPoint OverNothing(const TImage& Client) {
  for (int Y = Client.Height - 10; Y > LabelArea.Y + LabelArea.Height + 5; Y -= 4)
    for (int X = 5; X + 5 < Client.Width; X += 4)
      if (CountPixels(Client.Crop({X - 3, Y - 3, 7, 7}), IsBlack) == 49) return {X, Y};
  throw std::runtime_error("no black patch in the window");
}

void MoveWindowTo(const TXServer& Server, TWindow Window, int X, int Y) {
  auto Moved = RunCommand({"xdotool", "windowmove", std::to_string(Window), std::to_string(X), std::to_string(Y)},
                          OnServer(Server));
  if (Moved.ExitCode != 0) throw std::runtime_error("xdotool windowmove: " + Moved.Err);
}

}  // namespace

// ---- a still pointer ----

struct TStillCase {
  const char* Name;
  // Changes the window under the pointer, which rests at Pointer on the screen; true once done.
  bool (*Change)(const TRunningTarvex& Run, TPoint Pointer);
  bool PointerLeftOutside;
};
void PrintTo(const TStillCase& C, std::ostream* Out) { *Out << C.Name; }

class StillPointer : public testing::TestWithParam<TStillCase> {};

// The labels show the point under the pointer where it rests now, as if it had just moved
// there; outside the client area they show nothing under it.
TEST_P(StillPointer, TheLabelsShowThePointUnderItAfterTheWindowChanged) {
  auto Run = RunTarvex({.WindowManager = true, .Manager = TWindowManagerKind::OpenboxDecorated});
  TImage Scene = WaitForScene(Run);
  const TPoint Nothing = OverNothing(Scene);
  const TImage LabelsOverNothing = Labels(LookWithMouseAt(Run, Nothing.X, Nothing.Y));
  // A wall point off the middle: what lies under it changes when the window does.
  const TPoint OnTheWall = PointsOnTheWalls(Scene).first;
  const TRect Before = WindowArea(*Run.Server, Run.Window);
  const TPoint Pointer{Before.X + OnTheWall.X, Before.Y + OnTheWall.Y};
  MoveMouseOnScreen(*Run.Server, Pointer.X, Pointer.Y);
  const TImage LabelsBefore = Labels(SettledLook(Run));
  ASSERT_NE(LabelsBefore, LabelsOverNothing) << "the labels show nothing over the wall";

  ASSERT_TRUE(GetParam().Change(Run, Pointer)) << "the window is " << Text(WindowArea(*Run.Server, Run.Window))
                                               << "; " << Run.Why();
  const TImage LabelsAfter = Labels(SettledLook(Run));
  if (GetParam().PointerLeftOutside) {
    EXPECT_EQ(LabelsAfter, LabelsOverNothing) << "the pointer is outside, the labels show a point";
    return;
  }
  const TImage Expected = LabelsAfterMotionTo(Run, Pointer.X, Pointer.Y);
  ASSERT_NE(Expected, LabelsBefore) << "the change left the same point under the pointer: nothing is shown";
  EXPECT_EQ(LabelsAfter, Expected) << "the labels show the point under the last motion, not under the pointer";
  EXPECT_TRUE(Run.Program->Running()) << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StillPointer,
    testing::Values(
        TStillCase{"Enter",
                   [](const TRunningTarvex& Run, TPoint) {
                     PressKey(*Run.Server, "Return");
                     return WaitFor([&] { return WindowArea(*Run.Server, Run.Window).Width >= 1000; }, 20);
                   },
                   false},
        TStillCase{"MovedByTheWindowManager",
                   [](const TRunningTarvex& Run, TPoint) {
                     const TRect Was = WindowArea(*Run.Server, Run.Window);
                     MoveWindowTo(*Run.Server, Run.Window, Was.X - 90, Was.Y - 60);
                     return WaitFor([&] { return WindowArea(*Run.Server, Run.Window).X != Was.X; }, 10);
                   },
                   false},
        // As a person drags the top-left corner: the client area's corner moves with its size.
        TStillCase{"ResizedByTheTopLeftCorner",
                   [](const TRunningTarvex& Run, TPoint) {
                     const TRect Was = WindowArea(*Run.Server, Run.Window);
                     ResizeWindow(*Run.Server, Run.Window, Was.Width + 120, Was.Height + 80);
                     MoveWindowTo(*Run.Server, Run.Window, Was.X - 120, Was.Y - 80);
                     return WaitFor(
                         [&] {
                           const TRect Now = WindowArea(*Run.Server, Run.Window);
                           return Now.Width == Was.Width + 120 && Now.X != Was.X;
                         },
                         10);
                   },
                   false},
        TStillCase{"MovedFromUnderIt",
                   [](const TRunningTarvex& Run, TPoint Pointer) {
                     const TRect Was = WindowArea(*Run.Server, Run.Window);
                     MoveWindowTo(*Run.Server, Run.Window, Pointer.X + 40, Was.Y);
                     return WaitFor([&] { return WindowArea(*Run.Server, Run.Window).X > Pointer.X; }, 10);
                   },
                   true}),
    CaseName);

// Where the pointer is on the screen now.
TPoint PointerOnScreen(const TXServer& Server) {
  const std::string Out = RunCommand({"xdotool", "getmouselocation"}, OnServer(Server)).Out;
  const auto X = Out.find("x:"), Y = Out.find("y:");
  if (X == std::string::npos || Y == std::string::npos) throw std::runtime_error("xdotool getmouselocation: " + Out);
  return {std::stoi(Out.substr(X + 2)), std::stoi(Out.substr(Y + 2))};
}

// Xorg's dummy driver switches to 640x480 for real, and the pointer is kept on the smaller
// screen: the labels show the point where it is then.
class StillPointerOnXorg : public testing::TestWithParam<bool> {};

TEST_P(StillPointerOnXorg, TheLabelsShowThePointUnderThePointerIn640x480) {
  auto Run = RunTarvex({.XorgDummy = true, .WindowManager = GetParam()});
  WaitForScene(Run);
  const TRect Before = WindowArea(*Run.Server, Run.Window);
  // Right of and below the 640x480 that the screen will keep.
  MoveMouseOnScreen(*Run.Server, std::max(Before.X + Before.Width - 40, 700), std::max(Before.Y + Before.Height - 40, 520));
  const TImage LabelsBefore = Labels(SettledLook(Run));
  PressKey(*Run.Server, "Return");
  ASSERT_TRUE(WaitForScreen(*Run.Server, 640, 480, 20)) << Run.Why();
  ASSERT_TRUE(WaitFor(
      [&] {
        const TRect A = WindowArea(*Run.Server, Run.Window);
        return A.X == 0 && A.Y == 0 && A.Width == 640 && A.Height == 480;
      },
      20))
      << "the window is " << Text(WindowArea(*Run.Server, Run.Window));
  const TImage LabelsAfter = Labels(SettledLook(Run));
  const TPoint Pointer = PointerOnScreen(*Run.Server);
  ASSERT_LT(Pointer.X, 640);
  ASSERT_LT(Pointer.Y, 480);
  const TImage Expected = LabelsAfterMotionTo(Run, Pointer.X, Pointer.Y);
  ASSERT_NE(Expected, LabelsBefore) << "the same point under the pointer before and after";
  EXPECT_EQ(LabelsAfter, Expected) << "the labels do not show the point at (" << Pointer.X << ", " << Pointer.Y << ")"; ; std::fprintf(stderr, "%s\n", Run.Why().c_str());
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(Managers, StillPointerOnXorg, testing::Bool(), [](const auto& Info) {
  return std::string(Info.param ? "UnderAWindowManager" : "WithoutAWindowManager");
});

// ---- a window manager without EWMH ----

// Nobody serves a maximise: the program covers the screen with its client area, twm's title bar
// and borders lying off the screen.
TEST(UnderTwm, EnterCoversTheScreenWithTheClientArea) {
  auto Run = RunTarvex({.WindowManager = true, .Manager = TWindowManagerKind::Twm});
  WaitForScene(Run);
  const TRect Frame = FrameArea(*Run.Server, Run.Window), Client = WindowArea(*Run.Server, Run.Window);
  ASSERT_GT(Client.Y - Frame.Y, 10) << "twm put no title bar above the window: " << Text(Client) << " in " << Text(Frame);
  PressKey(*Run.Server, "Return");
  const bool Covers = WaitFor(
      [&] {
        const TRect A = WindowArea(*Run.Server, Run.Window);
        return A.X == 0 && A.Y == 0 && A.Width == 1024 && A.Height == 768;
      },
      20);
  EXPECT_TRUE(Covers) << "the client area is " << Text(WindowArea(*Run.Server, Run.Window)) << ", its frame "
                      << Text(FrameArea(*Run.Server, Run.Window));
  TImage Picture = SettledLook(Run);
  EXPECT_EQ(CountPixels(Picture.Crop({Picture.Width / 2 - 20, Picture.Height / 2 - 20, 40, 40}), IsBlack), 0)
      << "the walls are not in the middle of the screen";
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
}

// ---- a Wayland compositor without an input seat ----

// weston's headless back end: a compositor with outputs but no keyboard and no pointer.
class SeatlessCompositor : public testing::Test {
 protected:
  void SetUp() override {
    Weston_ = std::make_unique<TProcess>(
        std::vector<std::string>{"weston", "--backend=headless-backend.so", "--socket=" + std::string(Socket),
                                 "--idle-time=0"},
        TEnvironment{"XDG_RUNTIME_DIR=" + Dir_.Path(), "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"});
    const bool Up = WaitFor([&] { return std::filesystem::exists(Dir_.Path() + "/" + Socket) || !Weston_->Running(); }, 30);
    ASSERT_TRUE(Up && Weston_->Running()) << "weston did not start: " << Weston_->Stderr();
  }
  TEnvironment Clients() const {
    return {"XDG_RUNTIME_DIR=" + Dir_.Path(), "WAYLAND_DISPLAY=" + std::string(Socket), "WAYLAND_SOCKET"};
  }
  static constexpr const char* Socket = "wayland-tarvex-headless";
  TTempDir Dir_;  // mkdtemp makes it 0700, as Wayland asks
  std::unique_ptr<TProcess> Weston_;
};

TEST_F(SeatlessCompositor, WithoutAnXDisplayTheProgramSaysSoAndEndsWithExitCode1) {
  TEnvironment Env = Clients();
  Env.insert(Env.end(), {"DISPLAY", "SDL_VIDEODRIVER"});
  TProcess Program({TarvexBinary()}, Env);
  EXPECT_EQ(Program.WaitExit(30), 1) << Why(Program);
  const std::string Err = Program.Stderr();
  EXPECT_NE(Err.find("no input seat"), std::string::npos) << Err;
  EXPECT_NE(Err.find(Socket), std::string::npos) << "the compositor is not named: " << Err;
  EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << "not one line: " << Err;
}

// Even asked for Wayland, the program runs on the X server beside the compositor.
TEST_F(SeatlessCompositor, WithAnXDisplayTheProgramRunsThere) {
  auto Server = StartXvfb();
  TEnvironment Env = Clients();
  Env.push_back("SDL_VIDEODRIVER=wayland");
  TRunningTarvex Run;
  Run.Server = std::move(Server);
  Run.Program = StartTarvex(*Run.Server, Env);
  auto Window = WaitForWindow(*Run.Server, MainCaption, 30, Run.Program.get());
  ASSERT_TRUE(Window) << Run.Why();
  Run.Window = *Window;
  WaitForScene(Run);
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
}

// ---- an X11 desktop scaled by Xft.dpi ----

struct TBox {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }
};

// Where the yellow of the labels lies in the window's top-left corner.
TBox YellowBox(const TImage& Client) {
  TBox Box;
  for (int Y = 0; Y < std::min(Client.Height, 140); ++Y)
    for (int X = 0; X < std::min(Client.Width, 320); ++X)
      if (IsYellow(Client.At(X, Y))) {
        Box.Left = std::min(Box.Left, X);
        Box.Top = std::min(Box.Top, Y);
        Box.Right = std::max(Box.Right, X);
        Box.Bottom = std::max(Box.Bottom, Y);
      }
  return Box;
}

// A point on the third label at twice its size, below it at its designed size.
constexpr TPoint OnTheScaledThirdLabel{30, 88};

// The labels at the pointer on the wall, then with the pointer moved onto OnTheScaledThirdLabel.
std::pair<TImage, TImage> LabelsOnTheWallThenThere(const TRunningTarvex& Run, const TImage& Scene) {
  const TPoint OnTheWall = PointsOnTheWalls(Scene).second;
  TImage OnWall = Labels(LookWithMouseAt(Run, OnTheWall.X, OnTheWall.Y));
  TImage There = Labels(LookWithMouseAt(Run, OnTheScaledThirdLabel.X, OnTheScaledThirdLabel.Y));
  return {OnWall, There};
}

TEST(ScaledX11Desktop, LabelsAtXftDpi192AreTwiceAsBigAndTakeTheMovesOverThem) {
  auto Plain = RunTarvex();
  const TImage PlainScene = WaitForScene(Plain);
  const TBox AtOne = YellowBox(SettledLook(Plain));
  const auto [PlainOnWall, PlainThere] = LabelsOnTheWallThenThere(Plain, PlainScene);
  EXPECT_NE(PlainOnWall, PlainThere) << "the point is over a label at the designed size";

  // The resource as a desktop session sets it, before the program starts.
  auto Scaled = RunTarvex({.Command = {"sh", "-c", "printf 'Xft.dpi:\\t192\\n' | xrdb -nocpp -merge && exec \"$0\"",
                                       TarvexBinary()}});
  const TImage ScaledScene = WaitForScene(Scaled);
  const TBox AtTwo = YellowBox(SettledLook(Scaled));
  EXPECT_NEAR(AtTwo.Left, 2 * AtOne.Left, 3);
  EXPECT_NEAR(AtTwo.Top, 2 * AtOne.Top, 3);
  EXPECT_NEAR(AtTwo.Height(), 2 * AtOne.Height(), 4) << "from " << AtOne.Height() << " rows";
  EXPECT_NEAR(AtTwo.Width(), 2 * AtOne.Width(), 10) << "from " << AtOne.Width() << " columns";
  const auto [ScaledOnWall, ScaledThere] = LabelsOnTheWallThenThere(Scaled, ScaledScene);
  EXPECT_EQ(ScaledThere, ScaledOnWall) << "the scaled label passed the move over it to the window";
  EXPECT_TRUE(Scaled.Program->Running()) << Scaled.Why();
}
