// The built program as a person meets it: its window, what it shows, the mouse and the keys,
// and how it ends. Each test runs the program on an X server of its own.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/e2e/Drive.h"
#include "tests/support/CaseName.h"

using namespace Drive;

namespace {

std::string Text(TRgb C) {
  return "(" + std::to_string(C.R) + ", " + std::to_string(C.G) + ", " + std::to_string(C.B) + ")";
}

}  // namespace

struct TScreenCase {
  int Width, Height;
};
void PrintTo(const TScreenCase& C, std::ostream* Out) { *Out << C.Width << "x" << C.Height; }

class Placement : public testing::TestWithParam<TScreenCase> {};

// Without a window manager there is no frame: the client area itself is centred.
TEST_P(Placement, WindowOpensCentredWithItsClientSize) {
  auto Run = RunTarvex({.ScreenWidth = GetParam().Width, .ScreenHeight = GetParam().Height});
  TRect Area = WindowArea(*Run.Server, Run.Window);
  EXPECT_EQ(Area.Width, 466);
  EXPECT_EQ(Area.Height, 353);
  EXPECT_EQ(Area.X, std::max((GetParam().Width - 466) / 2, 0));
  EXPECT_EQ(Area.Y, std::max((GetParam().Height - 353) / 2, 0));
  EXPECT_TRUE(Run.Program->Running()) << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(Screens, Placement,
                         testing::Values(TScreenCase{1024, 768}, TScreenCase{800, 600}, TScreenCase{1280, 1024},
                                         TScreenCase{400, 300}),
                         [](const auto& Info) {
                           return std::to_string(Info.param.Width) + "x" + std::to_string(Info.param.Height);
                         });

struct TManagedPlacementCase {
  const char* Name;
  TWindowManagerKind Manager;
};
void PrintTo(const TManagedPlacementCase& C, std::ostream* Out) { *Out << C.Name; }

class PlacementUnderAWindowManager : public testing::TestWithParam<TManagedPlacementCase> {};

// The frame, title bar and borders included, is what is centred; the client area keeps its size.
TEST_P(PlacementUnderAWindowManager, FrameOpensCentredAroundTheClientSize) {
  auto Run = RunTarvex({.WindowManager = true, .Manager = GetParam().Manager});
  WaitForScene(Run);
  TRect Screen = ScreenArea(*Run.Server);
  auto Centred = [&](const TRect& Frame) {
    return std::abs(Frame.X - (Screen.Width - Frame.Width) / 2) <= 1 &&
           std::abs(Frame.Y - (Screen.Height - Frame.Height) / 2) <= 1;
  };
  // A window manager that tells the frame only once the window is mapped sees it moved then.
  TRect Frame = FrameArea(*Run.Server, Run.Window);
  for (int Try = 0; Try < 50 && !Centred(Frame); ++Try) {
    Pause(0.1);
    Frame = FrameArea(*Run.Server, Run.Window);
  }
  TRect Area = WindowArea(*Run.Server, Run.Window);
  EXPECT_TRUE(Centred(Frame)) << "the frame is " << Frame.Width << "x" << Frame.Height << " at " << Frame.X << ","
                              << Frame.Y << " on a screen of " << Screen.Width << "x" << Screen.Height;
  EXPECT_EQ(Area.Width, 466);
  EXPECT_EQ(Area.Height, 353);
  EXPECT_TRUE(Run.Program->Running()) << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(
    Managers, PlacementUnderAWindowManager,
    testing::Values(TManagedPlacementCase{"OpenboxDecorated", TWindowManagerKind::OpenboxDecorated},
                    TManagedPlacementCase{"Fluxbox", TWindowManagerKind::Fluxbox},
                    TManagedPlacementCase{"Twm", TWindowManagerKind::Twm},
                    TManagedPlacementCase{"OpenboxUndecorated", TWindowManagerKind::OpenboxUndecorated}),
    CaseName);

TEST(Picture, ShowsLitTexturedWallsOnBlackAndYellowLabels) {
  auto Run = RunTarvex();
  TImage Client = WaitForScene(Run);
  ASSERT_EQ(Client.Width, 466);
  ASSERT_EQ(Client.Height, 353);

  TImage Middle = Client.Crop({466 / 2 - 40, 353 / 2 - 40, 80, 80});
  EXPECT_EQ(CountPixels(Middle, IsBlack), 0) << "the middle of the window is not all walls";
  TRgb Mean = MeanOfTheWalls(Client);
  EXPECT_GT(Mean.B, Mean.R) << "the walls are not the glass's blue-green: " << Text(Mean);
  EXPECT_GT(Mean.G, Mean.R) << "the walls are not the glass's blue-green: " << Text(Mean);
  std::set<int> Colours;
  for (int Y = 0; Y < Middle.Height; ++Y)
    for (int X = 0; X < Middle.Width; ++X) {
      TRgb C = Middle.At(X, Y);
      Colours.insert(C.R << 16 | C.G << 8 | C.B);
    }
  EXPECT_GT(Colours.size(), 64u) << "the walls look flat, not textured";

  // The walls stand in the middle and reach to the right edge; left and above them is black.
  for (TRect Corner : {TRect{0, 353 - 12, 12, 12}, TRect{0, 170, 12, 12}, TRect{200, 2, 12, 12}})
    EXPECT_EQ(CountPixels(Client.Crop(Corner), IsBlack), 144)
        << "background at " << Corner.X << "," << Corner.Y << " is not black";

  for (int Top : {6, 22, 38})
    EXPECT_GT(CountPixels(Client.Crop({LabelArea.X, Top, LabelArea.Width, 13}), IsYellow), 20)
        << "no yellow text in the label at top " << Top;
}

TEST(Labels, FollowTheMouseOverTheWallsButNotOverALabel) {
  auto Run = RunTarvex();
  auto [First, Second] = PointsOnTheWalls(WaitForScene(Run));
  TImage AtFirst = LookWithMouseAt(Run, First.X, First.Y).Crop(LabelArea);
  TImage AtSecond = LookWithMouseAt(Run, Second.X, Second.Y).Crop(LabelArea);
  EXPECT_NE(AtFirst, AtSecond) << "the labels did not change from (" << First.X << "," << First.Y << ") to ("
                               << Second.X << "," << Second.Y << ")";
  // Over the labels the window hears no moves: they keep showing the last point outside.
  for (TPoint OverALabel : {TPoint{15, 12}, TPoint{20, 28}, TPoint{14, 44}})
    EXPECT_EQ(LookWithMouseAt(Run, OverALabel.X, OverALabel.Y).Crop(LabelArea), AtSecond)
        << "the labels changed with the mouse over a label at (" << OverALabel.X << "," << OverALabel.Y << ")";
  EXPECT_EQ(LookWithMouseAt(Run, First.X, First.Y).Crop(LabelArea), AtFirst) << "back over the first point";
  EXPECT_TRUE(Run.Program->Running()) << Run.Why();
}

// With only a face of fixed sizes the labels keep to their lines: all their yellow lies in
// the rows of 13 pixels from their tops, and each shows its text.
TEST(Labels, KeepToTheirLinesWithOnlyAFaceOfFixedSizes) {
  auto Run = RunTarvex({.Env = {"FONTCONFIG_FILE=" + BitmapFontsConfiguration()}});
  TImage Corner = WaitForScene(Run).Crop({0, 0, 200, 80});
  const int Tops[] = {6, 22, 38};
  int InLine[3] = {}, Elsewhere = 0;
  for (int Y = 0; Y < Corner.Height; ++Y)
    for (int X = 0; X < Corner.Width; ++X) {
      if (!IsYellow(Corner.At(X, Y))) continue;
      int Line = -1;
      for (int I = 0; I < 3; ++I)
        if (Y >= Tops[I] && Y < Tops[I] + 13) Line = I;
      if (Line < 0)
        ++Elsewhere;
      else
        ++InLine[Line];
    }
  EXPECT_EQ(Elsewhere, 0) << "yellow outside the labels' lines";
  for (int I = 0; I < 3; ++I) EXPECT_GT(InLine[I], 20) << "no text in the label at top " << Tops[I];
  EXPECT_TRUE(Run.Program->Running()) << Run.Why();
}

class HeldKey : public testing::TestWithParam<const char*> {};

TEST_P(HeldKey, MovesTheCameraWhileHeldOnly) {
  auto Run = RunTarvex();
  auto [First, Second] = PointsOnTheWalls(WaitForScene(Run));
  TImage Before = SceneOnly(LookWithMouseAt(Run, First.X, First.Y));
  KeyDown(*Run.Server, GetParam());
  Pause(0.5);
  KeyUp(*Run.Server, GetParam());
  Pause(0.3);
  TImage After = SceneOnly(SettledLook(Run));
  EXPECT_NE(Before, After) << GetParam() << " held did not change the picture";
  Pause(0.3);
  EXPECT_EQ(SceneOnly(Run.Look()), After) << "the camera still moves after " << GetParam() << " was released";
  EXPECT_TRUE(Run.Program->Running()) << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldKey,
                         testing::Values("Up", "Down", "Right", "Left", "Home", "End", "Page_Up", "Page_Down"));

struct TEndCase {
  const char* Name;
  bool WindowManager;
  bool ByCloseButton;
  const char* HeldKey = nullptr;  // held down through the end
  int Signal = 0;                 // sent to the program in place of a key or the button
};
void PrintTo(const TEndCase& C, std::ostream* Out) { *Out << C.Name; }

class Ending : public testing::TestWithParam<TEndCase> {};

TEST_P(Ending, EndsWithExitCodeZero) {
  auto Run = RunTarvex({.WindowManager = GetParam().WindowManager});
  WaitForScene(Run);
  if (GetParam().HeldKey) {
    KeyDown(*Run.Server, GetParam().HeldKey);
    Pause(0.2);
  }
  if (GetParam().Signal) {
    ASSERT_EQ(kill(Run.Program->Pid(), GetParam().Signal), 0);
  } else if (GetParam().ByCloseButton) {
    CloseWindow(*Run.Server, Run.Window);
  } else {
    PressKey(*Run.Server, "Escape");
  }
  // A bound against a hang, not a measure of speed.
  auto Code = Run.Program->WaitExit(20);
  if (GetParam().HeldKey) KeyUp(*Run.Server, GetParam().HeldKey);
  EXPECT_EQ(Code, 0) << Run.Why();
  EXPECT_FALSE(WindowVisible(*Run.Server, MainCaption));
}

INSTANTIATE_TEST_SUITE_P(Ways, Ending,
                         testing::Values(TEndCase{"Esc", false, false}, TEndCase{"CloseButton", false, true},
                                         TEndCase{"EscUnderOpenbox", true, false},
                                         TEndCase{"CloseButtonUnderOpenbox", true, true},
                                         TEndCase{"EscWhileRightIsHeld", false, false, "Right"},
                                         TEndCase{"CloseButtonWhileUpIsHeld", false, true, "Up"},
                                         TEndCase{"Terminated", false, false, nullptr, SIGTERM},
                                         TEndCase{"Interrupted", false, false, nullptr, SIGINT}),
                         CaseName);

struct TSizeCase {
  int Width, Height;
};
void PrintTo(const TSizeCase& C, std::ostream* Out) { *Out << C.Width << "x" << C.Height; }

class Resize : public testing::TestWithParam<TSizeCase> {};

// X has no window of zero height (xdotool leaves a 0 unchanged): one row is the least there is.
TEST_P(Resize, KeepsRenderingAndComesBackToTheSamePicture) {
  auto Run = RunTarvex();
  auto [First, Second] = PointsOnTheWalls(WaitForScene(Run));
  TImage Before = LookWithMouseAt(Run, First.X, First.Y);

  ResizeWindow(*Run.Server, Run.Window, GetParam().Width, GetParam().Height);
  Pause(0.5);
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  TRect Area = WindowArea(*Run.Server, Run.Window);
  EXPECT_EQ(Area.Width, GetParam().Width);
  EXPECT_EQ(Area.Height, GetParam().Height);
  if (GetParam().Height >= 100) {
    TImage Resized = SettledLook(Run);
    TImage Middle = Resized.Crop({Resized.Width / 2 - 10, Resized.Height / 2 - 10, 20, 20});
    EXPECT_EQ(CountPixels(Middle, IsBlack), 0) << "the walls are not in the middle of the resized window";
  }

  ResizeWindow(*Run.Server, Run.Window, 466, 353);
  Pause(0.5);
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  EXPECT_EQ(LookWithMouseAt(Run, First.X, First.Y), Before) << "the picture differs after the resize back";
  EXPECT_NE(LookWithMouseAt(Run, Second.X, Second.Y).Crop(LabelArea), Before.Crop(LabelArea))
      << "the labels no longer follow the mouse";
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resize,
                         testing::Values(TSizeCase{466, 1}, TSizeCase{1, 353}, TSizeCase{800, 600},
                                         TSizeCase{240, 180}),
                         [](const auto& Info) {
                           return std::to_string(Info.param.Width) + "x" + std::to_string(Info.param.Height);
                         });

struct TTextureCase {
  const char* Name;
  const char* Colour;  // a solid JPEG made for the test, or nullptr for the built glass.jpg
  bool (*Tint)(TRgb);
};
void PrintTo(const TTextureCase& C, std::ostream* Out) { *Out << C.Name; }

class Texture : public testing::TestWithParam<TTextureCase> {};

// The walls wear glass.jpg from beside the program file, whatever the working folder is.
TEST_P(Texture, WallsWearTheImageBesideTheProgram) {
  TTempDir Dir;
  std::string Binary = Dir.Path() + "/tarvex";
  std::filesystem::copy_file(TarvexBinary(), Binary);
  std::filesystem::permissions(Binary, std::filesystem::perms::owner_all);
  if (GetParam().Colour) {
    auto Made = RunCommand({"/usr/bin/convert", "-size", "64x64", std::string("xc:") + GetParam().Colour,
                            Dir.Path() + "/glass.jpg"});
    ASSERT_EQ(Made.ExitCode, 0) << Made.Err;
  } else {
    std::filesystem::copy_file(BuiltGlassJpg(), Dir.Path() + "/glass.jpg");
  }
  auto Run = RunTarvex({.Binary = Binary});
  TRgb Mean = MeanOfTheWalls(WaitForScene(Run));
  EXPECT_TRUE(GetParam().Tint(Mean)) << "walls of mean colour " << Text(Mean);
}

INSTANTIATE_TEST_SUITE_P(
    Images, Texture,
    testing::Values(TTextureCase{"Glass", nullptr, IsGlassTint},
                    TTextureCase{"Red", "#ff0000", [](TRgb C) { return C.R > 2 * C.G + 20 && C.R > 2 * C.B + 20; }},
                    TTextureCase{"Green", "#00ff00", [](TRgb C) { return C.G > 2 * C.R + 20 && C.G > 2 * C.B + 20; }}),
    CaseName);

struct TThreadsCase {
  const char* Name;
  const char* Set;  // LP_NUM_THREADS as the user sets it, or nullptr for none
  unsigned Expected;  // 0: the driver's own count, a thread per core up to its limit
};
void PrintTo(const TThreadsCase& C, std::ostream* Out) { *Out << C.Name; }

class RasteriserThreads : public testing::TestWithParam<TThreadsCase> {};

// Mesa's llvmpipe (this machine's GL) names its rasteriser threads "llvmpipe-N".
unsigned RasteriserThreadsOf(const TProcess& Program) {
  unsigned Count = 0;
  for (const auto& Task : std::filesystem::directory_iterator("/proc/" + std::to_string(Program.Pid()) + "/task")) {
    std::ifstream Comm(Task.path() / "comm");
    std::string Name;
    if (std::getline(Comm, Name) && Name.rfind("llvmpipe-", 0) == 0) ++Count;
  }
  return Count;
}

// The count is the driver's or the user's: one thread per core serves every window size a
// user meets best on a quiet machine (bench/frame/threads.sh), where a count fitted to the
// starting window slowed every size, and the driver reads it only once.
TEST_P(RasteriserThreads, AreTheDriversUnlessTheUserSetsThem) {
  auto Run = RunTarvex({.Env = {GetParam().Set ? std::string("LP_NUM_THREADS=") + GetParam().Set : "LP_NUM_THREADS"}});
  WaitForScene(Run);
  // The cores the program may run on, as the driver counts them (not all the machine's).
  cpu_set_t Allowed;
  CPU_ZERO(&Allowed);
  ASSERT_EQ(sched_getaffinity(Run.Program->Pid(), sizeof Allowed, &Allowed), 0);
  const unsigned Count = RasteriserThreadsOf(*Run.Program), Cores = CPU_COUNT(&Allowed);
  if (GetParam().Expected != 0)
    EXPECT_EQ(Count, GetParam().Expected) << Run.Why();
  else if (Cores <= 16)  // under every llvmpipe's limit; with one core it draws on the caller's thread
    EXPECT_EQ(Count, Cores > 1 ? Cores : 0) << Run.Why();
  else
    EXPECT_TRUE(Count >= 16 && Count <= Cores) << Count << " threads on " << Cores << " cores" << Run.Why();
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(Choices, RasteriserThreads,
                         testing::Values(TThreadsCase{"Unset", nullptr, 0},
                                         TThreadsCase{"UserSetThree", "3", 3},
                                         TThreadsCase{"UserSetSixteen", "16", 16}),
                         CaseName);
