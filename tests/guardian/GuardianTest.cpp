// The guardian alone, started as the program starts it, with a pipe of the test's own. On
// Xorg with the dummy driver, where modes really change, xrandr stands in for the program's
// switch to 640x480.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "screenmode/ModeHolders.h"
#include "screenmode/ScreenMode.h"
#include "tests/e2e/Drive.h"
#include "tests/support/CaseName.h"

using namespace Drive;

namespace {

// The mode of the CRTC that shows the screen from its corner.
TScreenMode ModeOf(const TXServer& Server) {
  std::string Why;
  auto Layout = ReadScreenLayout(Server.Display(), Why);
  if (!Layout) throw std::runtime_error("cannot record the screen's mode: " + Why);
  auto Crtc = CrtcUnder(*Layout, 0, 0, 1, 1);
  if (!Crtc) throw std::runtime_error("no CRTC shows the screen's corner");
  return *Layout->ModeOf(Crtc->Crtc);
}

// The guardian of a program that switched to ProgramMode; its window is the root, which
// never goes.
std::unique_ptr<TProcess> StartGuardian(const std::string& Display, const TScreenMode& Desktop,
                                        RRMode ProgramMode, const TEnvironment& Env) {
  std::vector<std::string> Args{GuardianBinary()};
  for (const std::string& Word : GuardianArguments({Display, Desktop, ProgramMode, 1})) Args.push_back(Word);
  return std::make_unique<TProcess>(Args, Env, true);
}

void SetScreen(const TXServer& Server, const std::string& Size, int Width, int Height) {
  auto Set = RunCommand({"xrandr", "-s", Size}, OnServer(Server));
  if (Set.ExitCode != 0 || !WaitForScreen(Server, Width, Height, 10))
    throw std::runtime_error("xrandr -s " + Size + " failed: " + Set.Err);
}

// Blocked in poll(), on the pipe and its X connection: it has started and connected.
bool WaitUntilWaiting(const TProcess& Guardian) {
  for (int Try = 0; Try < 200; ++Try) {
    std::ifstream Channel("/proc/" + std::to_string(Guardian.Pid()) + "/wchan");
    std::string Where;
    Channel >> Where;
    if (Where.find("poll") != std::string::npos) return true;
    Pause(0.05);
  }
  return false;
}

}  // namespace

struct TPipeCase {
  const char* Name;
  const char* Said;  // what the program wrote before the pipe ended
  bool PutBack;      // else the screen stays in 640x480
};
void PrintTo(const TPipeCase& C, std::ostream* Out) { *Out << C.Name; }

class GuardianOnXorg : public testing::TestWithParam<TPipeCase> {};

TEST_P(GuardianOnXorg, PutsTheDesktopsModeBackUnlessTheProgramSaysItHas) {
  auto Server = StartXorgDummy();
  const TScreenMode Desktop = ModeOf(*Server);
  ASSERT_EQ(Desktop.Crtc.Width, 1024);
  SetScreen(*Server, "640x480", 640, 480);
  auto Guardian = StartGuardian(Server->Display(), Desktop, ModeOf(*Server).Crtc.Mode, OnServer(*Server));
  ASSERT_TRUE(WaitUntilWaiting(*Guardian)) << Guardian->Ending() << ": " << Guardian->Stderr();
  Guardian->Write(GetParam().Said);
  const auto Ended = std::chrono::steady_clock::now();
  Guardian->CloseInput();
  if (GetParam().PutBack) {
    EXPECT_TRUE(WaitForScreen(*Server, 1024, 768, 10));
    std::printf("1024x768 back %.1f ms after the pipe's end\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Ended).count());
  }
  EXPECT_EQ(Guardian->WaitExit(10), 0) << Guardian->Ending() << ": " << Guardian->Stderr();
  EXPECT_EQ(Guardian->Stderr(), "");
  if (GetParam().PutBack)
    EXPECT_EQ(ModeOf(*Server), Desktop) << "the mode, its place, the screen's size in pixels and millimetres";
  else
    EXPECT_EQ(ScreenArea(*Server).Width, 640);
}

INSTANTIATE_TEST_SUITE_P(Endings, GuardianOnXorg,
                         testing::Values(TPipeCase{"Restored", "restored\n", false},
                                         TPipeCase{"NothingSaid", "", true},
                                         TPipeCase{"WordCutShort", "resto", true}),
                         CaseName);

// Another instance that uses the same mode is listed on the root window; its window is the
// root (it runs) or one that does not exist (it has died).
struct THolderCase {
  const char* Name;
  bool Listed, Lives;
};
void PrintTo(const THolderCase& C, std::ostream* Out) { *Out << C.Name; }

class GuardianBesideAnotherInstance : public testing::TestWithParam<THolderCase> {};

TEST_P(GuardianBesideAnotherInstance, LeavesTheModeToAnInstanceThatStillUsesIt) {
  auto Server = StartXorgDummy();
  const TScreenMode Desktop = ModeOf(*Server);
  SetScreen(*Server, "640x480", 640, 480);
  const RRMode Program = ModeOf(*Server).Crtc.Mode;
  TXDisplay X = OpenXDisplay(Server->Display());
  const TGuardedMode Mine{Server->Display(), Desktop, Program, 0x1ffffffe};
  TGuardedMode Other = Mine;
  Other.Holder = GetParam().Lives ? DefaultRootWindow(X.get()) : 0x1fffffff;
  WriteModeHolders(X.get(), GetParam().Listed ? std::vector{Mine, Other} : std::vector{Mine});
  XSync(X.get(), False);
  std::vector<std::string> Args{GuardianBinary()};
  for (const std::string& Word : GuardianArguments(Mine)) Args.push_back(Word);
  TProcess Guardian(Args, OnServer(*Server), true);
  ASSERT_TRUE(WaitUntilWaiting(Guardian)) << Guardian.Ending() << ": " << Guardian.Stderr();
  Guardian.CloseInput();
  EXPECT_EQ(Guardian.WaitExit(10), 0) << Guardian.Ending() << ": " << Guardian.Stderr();
  const bool Left = GetParam().Listed && GetParam().Lives;
  EXPECT_EQ(ScreenArea(*Server).Width, Left ? 640 : 1024);
  // Its own line goes; the living one stays.
  const auto Holders = ReadModeHolders(X.get());
  EXPECT_EQ(Holders, Left ? std::vector{Other} : std::vector<TGuardedMode>{});
}

INSTANTIATE_TEST_SUITE_P(Others, GuardianBesideAnotherInstance,
                         testing::Values(THolderCase{"None", false, false}, THolderCase{"OneThatRuns", true, true},
                                         THolderCase{"OneThatDied", true, false}),
                         CaseName);

TEST(Guardian, EndsWhenItsXServerGoes) {
  auto Server = StartXvfb();
  auto Guardian = StartGuardian(Server->Display(), ModeOf(*Server), 0x64, OnServer(*Server));
  ASSERT_TRUE(WaitUntilWaiting(*Guardian)) << Guardian->Ending() << ": " << Guardian->Stderr();
  Server.reset();
  EXPECT_EQ(Guardian->WaitExit(10), 0) << Guardian->Ending() << ": " << Guardian->Stderr();
}

TEST(Guardian, SaysWhenItCannotOpenItsDisplay) {
  TScreenMode Desktop;
  Desktop.Crtc = {0x3e, 0x5e, 0, 0, 1024, 768, RR_Rotate_0, {0x4e}};
  Desktop.ScreenWidth = 1024;
  Desktop.ScreenHeight = 768;
  auto Guardian = StartGuardian(":9999", Desktop, 0x64, {"XAUTHORITY=/nonexistent"});
  EXPECT_EQ(Guardian->WaitExit(10), 1) << Guardian->Ending();
  EXPECT_EQ(Guardian->Stderr(),
            "tarvex-guardian: cannot open the X display \":9999\": the screen's mode is not guarded\n");
}

TEST(Guardian, NamesABadArgumentAndShowsHowItIsStarted) {
  auto Result = RunCommand({GuardianBinary(), "display=:1", "crtc=zz"});
  EXPECT_EQ(Result.ExitCode, 2);
  EXPECT_NE(Result.Err.find("tarvex-guardian: bad argument \"crtc=zz\""), std::string::npos) << Result.Err;
  EXPECT_NE(Result.Err.find("usage: tarvex-guardian display=NAME"), std::string::npos) << Result.Err;
}
