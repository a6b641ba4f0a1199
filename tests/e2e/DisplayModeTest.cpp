// Enter and Esc for real. Xvfb has only its own size, so there Enter can only maximise; Xorg
// with the dummy driver at depth 16 has 640x480 and switches to it. There the program's
// guardian, a process of its own, puts the desktop's mode back when the program dies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Drive.h"

using namespace Drive;

namespace {

using Clock = std::chrono::steady_clock;

std::string Text(const TRect& R) {
  return std::to_string(R.Width) + "x" + std::to_string(R.Height) + "+" + std::to_string(R.X) + "+" +
         std::to_string(R.Y);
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

constexpr const char* GuardianName = "tarvex-guardian";

std::vector<pid_t> GuardiansOf(const TProcess& Program) { return ChildProcesses(Program.Pid(), GuardianName); }

// No process, not even a zombie that nobody has reaped.
bool Gone(pid_t Pid, double TimeoutSeconds) {
  for (auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds); Clock::now() < Until; Pause(0.05))
    if (kill(Pid, 0) != 0 && errno == ESRCH) return true;
  return false;
}

// A guardian whose program has died comes to this process instead of init, so that its end
// can be waited for and its exit code read.
void AdoptOrphans() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

std::string WaitForOrphan(pid_t Pid, double TimeoutSeconds) {
  for (auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds); Clock::now() < Until; Pause(0.01)) {
    int State = 0;
    const pid_t Ended = waitpid(Pid, &State, WNOHANG);
    if (Ended < 0) return "not a child of the test";
    if (Ended == Pid)
      return WIFEXITED(State) ? "exit code " + std::to_string(WEXITSTATUS(State))
                              : "signal " + std::to_string(WTERMSIG(State));
  }
  return "still running";
}

// Enter: the screen in 640x480 and the program's one guardian beside it, started before the switch.
pid_t EnterTheProgramsMode(const TRunningTarvex& Run) {
  PressKey(*Run.Server, "Return");
  EXPECT_TRUE(WaitForScreen(*Run.Server, 640, 480, 20))
      << "the screen is " << Text(ScreenArea(*Run.Server)) << "; " << Run.Why();
  const auto Guardians = GuardiansOf(*Run.Program);
  EXPECT_EQ(Guardians.size(), 1u) << Run.Why();
  return Guardians.empty() ? 0 : Guardians.front();
}

// As the OOM killer or a kill of its pid does: the program alone; or its whole process group.
void KillTheProgram(const TRunningTarvex& Run, int Signal = SIGKILL, bool WholeGroup = false) {
  ASSERT_EQ(kill(WholeGroup ? -Run.Program->Pid() : Run.Program->Pid(), Signal), 0);
  Run.Program->WaitExit(30);
}

double Milliseconds(Clock::duration Time) { return std::chrono::duration<double, std::milli>(Time).count(); }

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
  EXPECT_TRUE(GuardiansOf(*Run.Program).empty()) << "a guardian for a mode that never changed";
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
  const pid_t Guardian = EnterTheProgramsMode(Run);
  for (int Enter = 1; Enter < GetParam().Enters; ++Enter) {
    Pause(0.3);
    PressKey(*Run.Server, "Return");
  }
  Pause(0.3);
  EXPECT_EQ(GuardiansOf(*Run.Program), std::vector<pid_t>{Guardian}) << "one guardian, however often Enter is pressed";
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
  EXPECT_TRUE(Gone(Guardian, 5)) << "the guardian " << Guardian << " is left";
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

// ---- the guardian, when the program dies ----

struct TDeathCase {
  const char* Name;
  int Signal;
  bool WholeGroup;  // as a terminal's Ctrl-C or a kill of the process group reaches it
};
void PrintTo(const TDeathCase& C, std::ostream* Out) { *Out << C.Name; }

class ProgramDeathOnXorg : public testing::TestWithParam<TDeathCase> {
 protected:
  void SetUp() override { AdoptOrphans(); }
};

// Under AddressSanitizer a SIGSEGV is the sanitizer's: it reports and exits. The pipe ends either way.
TEST_P(ProgramDeathOnXorg, TheGuardianPutsBack1024x768WithinTwoSeconds) {
  auto Run = RunTarvex({.XorgDummy = true});
  WaitForScene(Run);
  const pid_t Guardian = EnterTheProgramsMode(Run);
  ASSERT_NE(Guardian, 0);

  const auto Signalled = Clock::now();
  KillTheProgram(Run, GetParam().Signal, GetParam().WholeGroup);
  const auto Died = Clock::now();
  const bool Back = WaitForScreen(*Run.Server, 1024, 768, 10);
  const auto Restored = Clock::now();
  EXPECT_TRUE(Back) << "the screen stayed " << Text(ScreenArea(*Run.Server)) << "; " << Run.Why();
  if (Back) {
    EXPECT_LT(Milliseconds(Restored - Died), 2000) << Run.Why();
    std::printf("1024x768 back %.0f ms after the program's death (%.0f ms after the signal, %s)\n",
                Milliseconds(Restored - Died), Milliseconds(Restored - Signalled), Run.Program->Ending().c_str());
    RecordProperty("MillisecondsFromDeathToMode", static_cast<int>(Milliseconds(Restored - Died)));
  }
  EXPECT_EQ(WaitForOrphan(Guardian, 10), "exit code 0");
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramDeathOnXorg,
                         testing::Values(TDeathCase{"Kill", SIGKILL, false}, TDeathCase{"Segv", SIGSEGV, false},
                                         TDeathCase{"Abrt", SIGABRT, false},
                                         TDeathCase{"KillOfTheProcessGroup", SIGKILL, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class TheProgramsGuardianOnXorg : public testing::Test {
 protected:
  void SetUp() override { AdoptOrphans(); }
};

TEST_F(TheProgramsGuardianOnXorg, LeavesAModeTheUserChoseAfterEnter) {
  auto Run = RunTarvex({.XorgDummy = true});
  WaitForScene(Run);
  const pid_t Guardian = EnterTheProgramsMode(Run);
  ASSERT_NE(Guardian, 0);
  auto Chosen = RunCommand({"xrandr", "-s", "800x600"}, OnServer(*Run.Server));
  ASSERT_EQ(Chosen.ExitCode, 0) << Chosen.Err;
  ASSERT_TRUE(WaitForScreen(*Run.Server, 800, 600, 10)) << "the screen is " << Text(ScreenArea(*Run.Server));
  KillTheProgram(Run);
  // Its end says it has looked and decided.
  EXPECT_EQ(WaitForOrphan(Guardian, 10), "exit code 0");
  EXPECT_EQ(Text(ScreenArea(*Run.Server)), "800x600+0+0");
}

namespace {

// The program as installed: lib/tarvex holds the program, its glass.jpg and, when asked, a
// stand-in guardian that notes each start and runs the real one; bin/tarvex links to the program.
struct TInstalled {
  TTempDir Dir;
  std::string Program, Starts;
  explicit TInstalled(bool WithGuardian) {
    const std::filesystem::path Lib = Dir.Path() + "/lib/tarvex", Bin = Dir.Path() + "/bin";
    std::filesystem::create_directories(Lib);
    std::filesystem::create_directories(Bin);
    CopyOfTheProgram(Lib.string());
    std::filesystem::copy_file(BuiltGlassJpg(), Lib / "glass.jpg");
    Program = (Bin / "tarvex").string();
    std::filesystem::create_symlink("../lib/tarvex/tarvex", Program);
    Starts = Dir.Path() + "/guardian-starts";
    if (!WithGuardian) return;
    const std::filesystem::path StandIn = Lib / "tarvex-guardian";
    std::ofstream(StandIn) << "#!/bin/sh\necho started >> '" << Starts << "'\nexec '" << GuardianBinary()
                           << "' \"$@\"\n";
    std::filesystem::permissions(StandIn, std::filesystem::perms::owner_all);
  }
  bool GuardianStarted() const { return std::filesystem::exists(Starts); }
};

}  // namespace

TEST_F(TheProgramsGuardianOnXorg, IsNeverStartedWithoutEnter) {
  TInstalled Installed(true);
  auto Run = RunTarvex({.XorgDummy = true, .Binary = Installed.Program});
  WaitForScene(Run);
  KillTheProgram(Run);
  EXPECT_FALSE(Installed.GuardianStarted());
  EXPECT_TRUE(ChildProcesses(getpid(), GuardianName).empty());
  EXPECT_EQ(Text(ScreenArea(*Run.Server)), "1024x768+0+0");
}

TEST_F(TheProgramsGuardianOnXorg, IsFoundBesideTheProgramsFileThroughTheLink) {
  TInstalled Installed(true);
  auto Run = RunTarvex({.XorgDummy = true, .Binary = Installed.Program});
  WaitForScene(Run);
  const pid_t Guardian = EnterTheProgramsMode(Run);
  EXPECT_TRUE(Installed.GuardianStarted());
  KillTheProgram(Run);
  EXPECT_TRUE(WaitForScreen(*Run.Server, 1024, 768, 10)) << "the screen stayed " << Text(ScreenArea(*Run.Server));
  EXPECT_EQ(WaitForOrphan(Guardian, 10), "exit code 0");
}

TEST_F(TheProgramsGuardianOnXorg, WithoutItTheSwitchGoesOnAndSaysSo) {
  TInstalled Installed(false);
  auto Run = RunTarvex({.XorgDummy = true, .Binary = Installed.Program});
  WaitForScene(Run);
  PressKey(*Run.Server, "Return");
  EXPECT_TRUE(WaitForScreen(*Run.Server, 640, 480, 20)) << "the screen is " << Text(ScreenArea(*Run.Server));
  EXPECT_TRUE(GuardiansOf(*Run.Program).empty());
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  EXPECT_TRUE(WaitForScreen(*Run.Server, 1024, 768, 10)) << "the screen stayed " << Text(ScreenArea(*Run.Server));
  const std::string Lib = std::filesystem::canonical(Installed.Dir.Path() + "/lib/tarvex").string();
  EXPECT_NE(Run.Program->Stderr().find("tarvex: the screen's mode is not guarded: cannot start " + Lib +
                                       "/tarvex-guardian: No such file or directory\n"),
            std::string::npos)
      << Run.Program->Stderr();
}
