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
#include <sstream>

#include "screenmode/ScreenMode.h"
#include "tests/e2e/Drive.h"
#include "tests/support/CaseName.h"

using namespace Drive;

namespace {

using Clock = std::chrono::steady_clock;

// Size before position, as in an X geometry string. A screen at the origin reads 1024x768+0+0, and
// some tests compare that text directly, so a change of format changes what they expect.
std::string Text(const TRect& R) {
  return std::to_string(R.Width) + "x" + std::to_string(R.Height) + "+" + std::to_string(R.X) + "+" +
         std::to_string(R.Y);
}

// Looks about ten times a second: a timeout of 20 gives 200 tries, plus the time the looks
// themselves take. Good is a plain function pointer, so a lambda passed here cannot capture, which
// is why callers write their numbers out in full.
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
  // A single black pixel in the middle 40x40 square fails this. At 640x480 the square starts at
  // (300, 220).
  EXPECT_EQ(CountPixels(Picture.Crop({Picture.Width / 2 - 20, Picture.Height / 2 - 20, 40, 40}), IsBlack), 0)
      << "the walls are not in the middle of a window of " << Picture.Width << "x" << Picture.Height;
  TRect Area = WindowArea(*Run.Server, Run.Window);
  // The two looks are a tenth of the width to each side of the middle: x 256 and 384 in a window
  // 640 wide. Both are cropped to the label area, so a difference elsewhere in the picture cannot
  // pass for labels that follow the mouse.
  TImage Left = LookWithMouseAt(Run, Area.Width / 2 - Area.Width / 10, Area.Height / 2).Crop(LabelArea);
  TImage Right = LookWithMouseAt(Run, Area.Width / 2 + Area.Width / 10, Area.Height / 2).Crop(LabelArea);
  EXPECT_NE(Left, Right) << "the labels do not follow the mouse in a window of " << Text(Area);
  // Unequal crops alone would not prove that there are labels; the yellow pixels show that text is
  // drawn there.
  EXPECT_GT(CountPixels(Left, IsYellow), 20) << "no yellow labels";
}

constexpr const char* GuardianName = "tarvex-guardian";

// A guardian is listed here while the program is its parent. Once the program dies the kernel
// gives the guardian another parent, so tests take its pid before they kill the program.
std::vector<pid_t> GuardiansOf(const TProcess& Program) { return ChildProcesses(Program.Pid(), GuardianName); }

// No process, not even a zombie that nobody has reaped.
bool Gone(pid_t Pid, double TimeoutSeconds) {
  // Signal 0 delivers nothing and just asks whether the pid exists. A zombie still answers, so
  // this turns true after somebody has reaped it; an error other than ESRCH does not count as
  // gone.
  for (auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds); Clock::now() < Until; Pause(0.05))
    if (kill(Pid, 0) != 0 && errno == ESRCH) return true;
  return false;
}

// A guardian whose program has died comes to this process instead of init, so that its end
// can be waited for and its exit code read.
template <class TBase>
class TAdoptingOrphans : public TBase {
 protected:
  // The kernel hands orphaned descendants to the nearest subreaper above them. The setting belongs
  // to the whole test process and outlasts the test. A fatal failure in SetUp keeps the test body
  // from running.
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};

// The outcome comes back as text, so that a failed comparison with "exit code 0" shows what
// happened instead. Call it after the program has died: until then the guardian is a grandchild,
// and waitpid refuses it. The call that reports an end also reaps the process, so a second call
// for the same pid finds no child.
std::string WaitForOrphan(pid_t Pid, double TimeoutSeconds) {
  for (auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds); Clock::now() < Until; Pause(0.01)) {
    int State = 0;
    // With WNOHANG the result is 0 while the guardian still runs, the pid once it has ended, and
    // negative when it is not this process's child.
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
  // These checks are EXPECT and not ASSERT because gtest's fatal assertions cannot be used in a
  // function that returns a value. The test goes on after a failure, and callers that need the pid
  // check it themselves.
  EXPECT_TRUE(WaitForScreen(*Run.Server, 640, 480, 20))
      << "the screen is " << Text(ScreenArea(*Run.Server)) << "; " << Run.Why();
  const auto Guardians = GuardiansOf(*Run.Program);
  EXPECT_EQ(Guardians.size(), 1u) << Run.Why();
  // 0 stands for no guardian. It must not reach kill as a pid, where 0 means the caller's own
  // process group.
  return Guardians.empty() ? 0 : Guardians.front();
}

// As the OOM killer or a kill of its pid does: the program alone; or its whole process group.
void KillTheProgram(const TRunningTarvex& Run, int Signal = SIGKILL, bool WholeGroup = false) {
  // A negative pid addresses a process group. This works when the program leads a group of its
  // own, whose id is then its pid. A failed ASSERT here leaves this function, not the test that
  // called it.
  ASSERT_EQ(kill(WholeGroup ? -Run.Program->Pid() : Run.Program->Pid(), Signal), 0);
  // Waiting for the end matters to the callers: when it returns, the guardian has already passed
  // to its new parent and WaitForOrphan can find it.
  Run.Program->WaitExit(30);
}

// Keeps fractions of a millisecond; a cast to a whole-number duration would cut them off.
double Milliseconds(Clock::duration Time) { return std::chrono::duration<double, std::milli>(Time).count(); }

}  // namespace

struct TManagerCase {
  const char* Name;
  bool WindowManager;
  // Needs WindowManager to be true as well, since the test kills the manager that Run holds.
  bool ManagerEndsFirst;  // killed before Enter, leaving its announcement on the root window
};
// gtest finds PrintTo through the namespace of the type, and without it would print the bytes of
// the struct in a failure message. The other case types below do the same.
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
  // The screen is 1024x768. The limits leave up to 24 columns and 28 rows for a window manager's
  // title bar and borders, yet are far above the 466 columns the window opens with.
  bool Maximised = WaitForWindowArea(
      Run, [](const TRect& A) { return A.Width >= 1000 && A.Height >= 740; }, 20);
  EXPECT_TRUE(Maximised) << "the window is " << Text(WindowArea(*Run.Server, Run.Window)) << "; " << Run.Why();
  // The window grew but the screen must not have: this is what tells a maximise from a mode
  // switch.
  TRect Screen = ScreenArea(*Run.Server);
  EXPECT_EQ(Screen.Width, 1024);
  EXPECT_EQ(Screen.Height, 768);
  EXPECT_TRUE(GuardiansOf(*Run.Program).empty()) << "a guardian for a mode that never changed";
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  ExpectTheSceneAtTheNewSize(Run);
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  // Looked at again after the end, since a restore of a mode that never changed could also disturb
  // the screen.
  EXPECT_EQ(ScreenArea(*Run.Server).Width, 1024);
}

INSTANTIATE_TEST_SUITE_P(Managers, DisplayModeOnXvfb,
                         testing::Values(TManagerCase{"UnderAWindowManager", true, false},
                                         TManagerCase{"WithoutAWindowManager", false, false},
                                         TManagerCase{"AfterTheWindowManagerEnded", true, true}),
                         CaseName);

struct TModeCase {
  const char* Name;
  bool WindowManager;
  // Counts the first press too, the one made by EnterTheProgramsMode.
  int Enters;          // Enter key presses; the second asks for the same mode again
  bool ByCloseButton;  // else Esc
};
void PrintTo(const TModeCase& C, std::ostream* Out) { *Out << C.Name; }

class DisplayModeOnXorg : public testing::TestWithParam<TModeCase> {};

TEST_P(DisplayModeOnXorg, EnterSwitchesTo640x480AndTheEndBringsBack1024x768) {
  auto Run = RunTarvex({.XorgDummy = true, .WindowManager = GetParam().WindowManager});
  WaitForScene(Run);
  // A precondition of the case and not a result: at another depth the switch would not be tested
  // under the conditions meant here.
  ASSERT_EQ(ScreenDepth(*Run.Server), 16);
  const pid_t Guardian = EnterTheProgramsMode(Run);
  // Starts at 1 because one Enter has been pressed already. With Enters at 2 the loop presses once
  // more, with 1 not at all.
  for (int Enter = 1; Enter < GetParam().Enters; ++Enter) {
    Pause(0.3);
    PressKey(*Run.Server, "Return");
  }
  // Gives a second guardian time to show up, if the repeated Enter started one.
  Pause(0.3);
  // Compares the pid and not just the count, so a guardian that was replaced by another fails as
  // well.
  EXPECT_EQ(GuardiansOf(*Run.Program), std::vector<pid_t>{Guardian}) << "one guardian, however often Enter is pressed";
  // Allows the position to be off by one pixel and the size to be short by two.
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
  // The program ended by itself here, so its guardian must end too and be reaped, though it has no
  // mode left to put back.
  EXPECT_TRUE(Gone(Guardian, 5)) << "the guardian " << Guardian << " is left";
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayModeOnXorg,
                         testing::Values(TModeCase{"Esc", true, 1, false}, TModeCase{"CloseButton", true, 1, true},
                                         TModeCase{"EnterTwiceThenEsc", true, 2, false},
                                         TModeCase{"EscWithoutAWindowManager", false, 1, false}),
                         CaseName);

// The control for the tests above: the screen is read once, straight after the exit and without
// waiting, because nothing should have touched it.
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
  // Each of the signals used ends the program without its usual way out through Esc or the close
  // button, so the restore is left to the guardian.
  int Signal;
  bool WholeGroup;  // as a terminal's Ctrl-C or a kill of the process group reaches it
};
void PrintTo(const TDeathCase& C, std::ostream* Out) { *Out << C.Name; }

class ProgramDeathOnXorg : public TAdoptingOrphans<testing::TestWithParam<TDeathCase>> {};

// Under AddressSanitizer a SIGSEGV is the sanitizer's: it reports and exits. The pipe ends either way.
TEST_P(ProgramDeathOnXorg, TheGuardianPutsBack1024x768WithinTwoSeconds) {
  auto Run = RunTarvex({.XorgDummy = true});
  WaitForScene(Run);
  const pid_t Guardian = EnterTheProgramsMode(Run);
  ASSERT_NE(Guardian, 0);

  // Three clock readings: before the signal, after the program's end has been seen, and after the
  // screen is back. The limit applies from the second, so a program that is slow to die, for
  // example while it writes a report, is not held against the guardian.
  const auto Signalled = Clock::now();
  KillTheProgram(Run, GetParam().Signal, GetParam().WholeGroup);
  const auto Died = Clock::now();
  // Waits up to 10 seconds although the limit is 2, so that a late restore is reported with its
  // time and can be told from one that never comes.
  const bool Back = WaitForScreen(*Run.Server, 1024, 768, 10);
  const auto Restored = Clock::now();
  EXPECT_TRUE(Back) << "the screen stayed " << Text(ScreenArea(*Run.Server)) << "; " << Run.Why();
  if (Back) {
    EXPECT_LT(Milliseconds(Restored - Died), 2000) << Run.Why();
    std::printf("1024x768 back %.0f ms after the program's death (%.0f ms after the signal, %s)\n",
                Milliseconds(Restored - Died), Milliseconds(Restored - Signalled), Run.Program->Ending().c_str());
    // Goes into gtest's XML or JSON report as a property of this test, so the time can be followed
    // from run to run.
    RecordProperty("MillisecondsFromDeathToMode", static_cast<int>(Milliseconds(Restored - Died)));
  }
  // In the process group case this also shows that the signal did not reach the guardian, which
  // therefore has to live outside the program's group. Had it been hit, the text would be "signal
  // 9".
  EXPECT_EQ(WaitForOrphan(Guardian, 10), "exit code 0");
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramDeathOnXorg,
                         testing::Values(TDeathCase{"Kill", SIGKILL, false}, TDeathCase{"Segv", SIGSEGV, false},
                                         TDeathCase{"Abrt", SIGABRT, false},
                                         TDeathCase{"KillOfTheProcessGroup", SIGKILL, true}),
                         CaseName);

class TheProgramsGuardianOnXorg : public TAdoptingOrphans<testing::Test> {};

namespace {

// The XRandR configuration as the program records it, read on a connection of its own.
TScreenLayout LayoutOf(const TXServer& Server) {
  std::string Why;
  // An empty result comes with its reason in Why. The exception carries it out of the test body,
  // where gtest reports it as a failure.
  auto Layout = ReadScreenLayout(Server.Display(), Why);
  if (!Layout) throw std::runtime_error("cannot read the screen's layout: " + Why);
  return *Layout;
}

std::string Text(const TScreenLayout& Layout) {
  std::ostringstream Out;
  Out << "screen " << Layout.ScreenWidth << "x" << Layout.ScreenHeight << " (" << Layout.ScreenWidthMM << "x"
      << Layout.ScreenHeightMM << " mm);";
  // CRTCs without a mode are off and are left out. std::hex stays in force on a stream until it is
  // changed, hence the std::dec before the sizes and positions.
  for (const TCrtcMode& C : Layout.Crtcs)
    if (C.Mode != None)
      Out << " CRTC 0x" << std::hex << C.Crtc << ": mode 0x" << C.Mode << std::dec << " " << C.Width << "x"
          << C.Height << "+" << C.X << "+" << C.Y << " rotation " << C.Rotate << " on " << C.Outputs.size()
          << " output(s);";
  return Out.str();
}

}  // namespace

// These two stand outside the unnamed namespaces so that gtest finds them beside the types they
// print. The mode id is in decimal here but in hexadecimal in Text: 80 here is 0x50 there.
void PrintTo(const TCrtcMode& C, std::ostream* Out) {
  *Out << "mode " << C.Mode << " " << C.Width << "x" << C.Height << "+" << C.X << "+" << C.Y;
}
void PrintTo(const TScreenLayout& Layout, std::ostream* Out) { *Out << Text(Layout); }

namespace {

// The CRTC whose picture starts at that corner.
TCrtcMode CrtcAt(const TScreenLayout& Layout, int X, int Y) {
  // A CRTC that is off is skipped, since it could carry the position 0, 0 and be taken for the
  // monitor at the corner. Of two that show the same corner the first is returned.
  for (const TCrtcMode& C : Layout.Crtcs)
    if (C.Mode != None && C.X == X && C.Y == Y) return C;
  throw std::runtime_error("no CRTC at +" + std::to_string(X) + "+" + std::to_string(Y) + ": " + Text(Layout));
}

// xrandr accepts a mode's id in this form in place of its name. 24 characters are enough: 0x,
// sixteen digits for 64 bits and the final zero make 19.
std::string Hex(unsigned long Id) {
  char Out[24];
  std::snprintf(Out, sizeof Out, "0x%lx", Id);
  return Out;
}

// A command that fails throws, so a test does not go on with a screen that was never set up as it
// asked.
void Xrandr(const TXServer& Server, const std::vector<std::string>& Words) {
  std::vector<std::string> Command{"xrandr"};
  Command.insert(Command.end(), Words.begin(), Words.end());
  auto Done = RunCommand(Command, OnServer(Server));
  if (Done.ExitCode != 0) throw std::runtime_error("xrandr failed: " + Done.Err);
}

// A 640x480 mode of another refresh rate (75 Hz) on DUMMY0; its id.
RRMode AddAnother640x480(const TXServer& Server) {
  // The rate follows from the pixel clock and the totals: 31,500,000 / (840 * 500) = 75 Hz.
  // --newmode makes the mode known to the server, and --addmode then allows it on the output; both
  // are needed before it can be chosen.
  Xrandr(Server, {"--newmode", "640x480_75", "31.50", "640", "656", "720", "840", "480", "481", "484", "500",
                  "-hsync", "-vsync"});
  Xrandr(Server, {"--addmode", "DUMMY0", "640x480_75"});
  TXDisplay X = OpenXDisplay(Server.Display());
  XRRScreenResources* Resources = XRRGetScreenResourcesCurrent(X.get(), DefaultRootWindow(X.get()));
  RRMode Id = None;
  // xrandr does not report the id it was given, so the mode is looked up by name. A null Resources
  // skips the loop and ends in the exception below.
  for (int I = 0; Resources && I < Resources->nmode; ++I)
    if (std::string(Resources->modes[I].name) == "640x480_75") Id = Resources->modes[I].id;
  if (Resources) XRRFreeScreenResources(Resources);
  if (Id == None) throw std::runtime_error("the 640x480_75 mode is not there");
  return Id;
}

}  // namespace

struct TChosenCase {
  const char* Name;
  bool SameSize;  // another 640x480 mode, by its id; else 800x600
};
void PrintTo(const TChosenCase& C, std::ostream* Out) { *Out << C.Name; }

class UserChoiceOnXorg : public TAdoptingOrphans<testing::TestWithParam<TChosenCase>> {};

TEST_P(UserChoiceOnXorg, TheGuardianLeavesAModeTheUserChoseAfterEnter) {
  auto Run = RunTarvex({.XorgDummy = true});
  // Added before Enter, so the program has both 640x480 modes to choose from when it switches.
  const RRMode Another = AddAnother640x480(*Run.Server);
  WaitForScene(Run);
  const pid_t Guardian = EnterTheProgramsMode(Run);
  ASSERT_NE(Guardian, 0);
  // Were the program already in this mode, choosing it later would change nothing, and the case of
  // the same size would test nothing.
  ASSERT_NE(CrtcAt(LayoutOf(*Run.Server), 0, 0).Mode, Another) << "the program took the other 640x480 mode";
  if (GetParam().SameSize)
    Xrandr(*Run.Server, {"--output", "DUMMY0", "--mode", Hex(Another)});
  else
    Xrandr(*Run.Server, {"-s", "800x600"});
  // For the mode of the same size the screen is 640x480 already and the wait ends at once. There
  // the change rests on xrandr having succeeded, which Xrandr checks.
  ASSERT_TRUE(WaitForScreen(*Run.Server, GetParam().SameSize ? 640 : 800, GetParam().SameSize ? 480 : 600, 10));
  const TScreenLayout Chosen = LayoutOf(*Run.Server);
  KillTheProgram(Run);
  // Its end says it has looked and decided.
  EXPECT_EQ(WaitForOrphan(Guardian, 10), "exit code 0");
  // The whole layout is compared, mode ids included: the size alone could not tell the two 640x480
  // modes apart.
  EXPECT_EQ(LayoutOf(*Run.Server), Chosen) << "now " << Text(LayoutOf(*Run.Server)) << "; chosen " << Text(Chosen);
}

INSTANTIATE_TEST_SUITE_P(Choices, UserChoiceOnXorg,
                         testing::Values(TChosenCase{"AnotherSize", false},
                                         TChosenCase{"The640x480OfAnotherRefreshRate", true}),
                         CaseName);

namespace {

// The program as installed: lib/tarvex holds the program, its glass.jpg and, when asked, a
// stand-in guardian that notes each start and runs the real one; bin/tarvex links to the program.
struct TInstalled {
  // Owns the directory with all the files below, so a TInstalled has to live as long as the
  // program that runs from it.
  TTempDir Dir;
  std::string Program, Starts;
  explicit TInstalled(bool WithGuardian) {
    const std::filesystem::path Lib = Dir.Path() + "/lib/tarvex", Bin = Dir.Path() + "/bin";
    std::filesystem::create_directories(Lib);
    std::filesystem::create_directories(Bin);
    CopyOfTheProgram(Lib.string());
    std::filesystem::copy_file(BuiltGlassJpg(), Lib / "glass.jpg");
    Program = (Bin / "tarvex").string();
    // A relative link is resolved from the directory it lies in, here bin, so it leads to
    // lib/tarvex/tarvex in the same temporary directory.
    std::filesystem::create_symlink("../lib/tarvex/tarvex", Program);
    Starts = Dir.Path() + "/guardian-starts";
    if (!WithGuardian) return;
    const std::filesystem::path StandIn = Lib / "tarvex-guardian";
    // exec replaces the shell by the real guardian under the same pid, so the process the program
    // started is the one the tests find and wait for. "$@" hands on the arguments unchanged. The
    // stream is a temporary, closed at the end of the statement, so the script is complete before
    // it can be run.
    std::ofstream(StandIn) << "#!/bin/sh\necho started >> '" << Starts << "'\nexec '" << GuardianBinary()
                           << "' \"$@\"\n";
    // A newly written file has no execute permission, and without it the program could not start
    // the script.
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
  // The program is dead, so a guardian it had started would by now be a child of this test
  // process, thanks to the fixture's SetUp.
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
  // Not EnterTheProgramsMode, which expects one guardian; here there must be none.
  PressKey(*Run.Server, "Return");
  EXPECT_TRUE(WaitForScreen(*Run.Server, 640, 480, 20)) << "the screen is " << Text(ScreenArea(*Run.Server));
  EXPECT_TRUE(GuardiansOf(*Run.Program).empty());
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  EXPECT_TRUE(WaitForScreen(*Run.Server, 1024, 768, 10)) << "the screen stayed " << Text(ScreenArea(*Run.Server));
  // The expected message names the directory with links resolved. The path of the temporary
  // directory may itself contain links, so it is resolved here as well.
  const std::string Lib = std::filesystem::canonical(Installed.Dir.Path() + "/lib/tarvex").string();
  EXPECT_NE(Run.Program->Stderr().find("tarvex: the screen's mode is not guarded: cannot start " + Lib +
                                       "/tarvex-guardian: No such file or directory\n"),
            std::string::npos)
      << Run.Program->Stderr();
}

// ---- two monitors side by side ----

struct TMonitorsCase {
  const char* Name;
  bool PrimaryRight;
  // Relative to the primary monitor, so the side depends on both flags; see how the test works out
  // OnRight.
  bool MovedToOther;    // the window is put on the monitor that is not the primary one, else on the primary
  bool WindowManager;
  bool ByCloseButton;   // else Esc
};
void PrintTo(const TMonitorsCase& C, std::ostream* Out) { *Out << C.Name; }

class TwoMonitorsOnXorg : public testing::TestWithParam<TMonitorsCase> {};

// DUMMY0 at +0+0 and DUMMY1 at +1024+0, both 1024x768, set in one xrandr call.
TRunningTarvex RunOnTwoMonitors(bool PrimaryRight, bool WindowManager) {
  // Put together by hand and not with RunTarvex, because the second monitor must be set up before
  // the window manager and the program start.
  TRunningTarvex Run;
  Run.Server = StartXorgDummy();
  Xrandr(*Run.Server, {"--addmode", "DUMMY1", "1024x768"});
  // Without this mode on DUMMY1 the program would have no 640x480 to switch to when its window is
  // on the right.
  Xrandr(*Run.Server, {"--addmode", "DUMMY1", "640x480"});
  std::vector<std::string> Layout{"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0",
                                  "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"};
  // xrandr applies --primary to the output named last before it. The first six words belong to
  // DUMMY0, so position 6 makes that one primary, and the end of the list makes it DUMMY1.
  Layout.insert(PrimaryRight ? Layout.end() : Layout.begin() + 6, "--primary");
  Xrandr(*Run.Server, Layout);
  if (!WaitForScreen(*Run.Server, 2048, 768, 10)) throw std::runtime_error("the screen is not 2048x768");
  if (WindowManager) Run.WindowManager = std::make_unique<TWindowManager>(*Run.Server);
  Run.Program = StartTarvex(*Run.Server);
  auto Window = WaitForWindow(*Run.Server, MainCaption, 30, Run.Program.get());
  if (!Window) throw std::runtime_error("no window appeared; " + Run.Why());
  Run.Window = *Window;
  return Run;
}

// Edges may touch: with Left 1024 and Width 1024, a window 466 wide at x 1224 ends at 1690, inside
// 2048. The height of 768 is that of both monitors.
bool Within(const TRect& Inner, int Left, int Width) {
  return Inner.X >= Left && Inner.X + Inner.Width <= Left + Width && Inner.Y >= 0 && Inner.Y + Inner.Height <= 768;
}

TEST_P(TwoMonitorsOnXorg, EnterSwitchesTheMonitorUnderTheWindowAloneAndTheEndPutsBackTheLayout) {
  const TMonitorsCase& Case = GetParam();
  auto Run = RunOnTwoMonitors(Case.PrimaryRight, Case.WindowManager);
  WaitForScene(Run);
  // The window is on the right when exactly one of the two flags is set. PrimaryLeftMovedRight
  // gives false != true, so Left is 1024 and OtherLeft 0.
  const bool OnRight = Case.PrimaryRight != Case.MovedToOther;
  const int Left = OnRight ? 1024 : 0, OtherLeft = OnRight ? 0 : 1024;
  // Where a window opens on a server whose layout has just been set is SDL's choice; this
  // puts it where the case wants it.
  auto Moved = RunCommand({"xdotool", "windowmove", std::to_string(Run.Window), std::to_string(Left + 200), "150"},
                          OnServer(*Run.Server));
  ASSERT_EQ(Moved.ExitCode, 0) << Moved.Err;
  ASSERT_TRUE(WaitForWindowArea(Run, OnRight ? [](const TRect& A) { return Within(A, 1024, 1024); }
                                             : [](const TRect& A) { return Within(A, 0, 1024); }, 10))
      << "the window is " << Text(WindowArea(*Run.Server, Run.Window));
  // Read after the window has been moved and before Enter: this is the layout that must come back
  // at the end.
  const TScreenLayout Before = LayoutOf(*Run.Server);
  const TCrtcMode Other = CrtcAt(Before, OtherLeft, 0);

  PressKey(*Run.Server, "Return");
  TCrtcMode Switched;
  // Polls the one CRTC, for up to about 10 seconds, and not the size of the screen, which spans
  // both monitors and need not become 640x480.
  for (int Try = 0; Try < 100 && Switched.Width != 640; ++Try, Pause(0.1)) Switched = CrtcAt(LayoutOf(*Run.Server), Left, 0);
  const TScreenLayout During = LayoutOf(*Run.Server);
  EXPECT_EQ(Switched.Width, 640) << Text(During) << "; " << Run.Why();
  EXPECT_EQ(Switched.Height, 480) << Text(During);
  // Compares the mode, position and outputs of the other CRTC, not just its size.
  EXPECT_EQ(CrtcAt(During, OtherLeft, 0), Other) << "the other monitor changed: " << Text(During);
  EXPECT_EQ(GuardiansOf(*Run.Program).size(), 1u) << Run.Why();
  const bool Covers = Left == 0 ? WaitForWindowArea(
                                      Run, [](const TRect& A) { return A.X == 0 && A.Y == 0 && A.Width == 640 && A.Height == 480; }, 10)
                                : WaitForWindowArea(
                                      Run, [](const TRect& A) { return A.X == 1024 && A.Y == 0 && A.Width == 640 && A.Height == 480; }, 10);
  EXPECT_TRUE(Covers) << "the window is " << Text(WindowArea(*Run.Server, Run.Window)) << " on " << Text(During);
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();

  if (Case.ByCloseButton)
    CloseWindow(*Run.Server, Run.Window);
  else
    PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  // Read straight after the exit without waiting, so the program itself has to put the layout back
  // before it ends.
  EXPECT_EQ(LayoutOf(*Run.Server), Before) << "now " << Text(LayoutOf(*Run.Server)) << "; before " << Text(Before);
  // A refused restore or a missing guardian would be said on stderr, so silence is part of the
  // result.
  EXPECT_EQ(Run.Program->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TwoMonitorsOnXorg,
    testing::Values(TMonitorsCase{"PrimaryRight", true, false, false, false},
                    TMonitorsCase{"PrimaryRightUnderOpenbox", true, false, true, false},
                    TMonitorsCase{"PrimaryRightClosedUnderOpenbox", true, false, true, true},
                    TMonitorsCase{"PrimaryLeft", false, false, false, false},
                    TMonitorsCase{"PrimaryLeftMovedRight", false, true, false, false},
                    TMonitorsCase{"PrimaryLeftMovedRightUnderOpenbox", false, true, true, false},
                    TMonitorsCase{"PrimaryRightMovedLeftUnderOpenbox", true, true, true, false}),
    CaseName);

// ---- a monitor rearranged while the other is in 640x480 ----

namespace {

// An output's picture as xrandr tells it ("1024x768+0+0"), "" when it shows none.
std::string Geometry(const TXServer& Server, const std::string& Output) {
  auto Query = RunCommand({"xrandr", "--query"}, OnServer(Server));
  if (Query.ExitCode != 0) throw std::runtime_error("xrandr failed: " + Query.Err);
  std::istringstream Lines(Query.Out);
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line.rfind(Output + " connected", 0) != 0) continue;
    std::istringstream Words(Line);
    for (std::string Word; Words >> Word;)
      if (Word.find('x') != std::string::npos && Word.find('+') != std::string::npos) return Word;
    return "";
  }
  throw std::runtime_error("xrandr tells no output " + Output + ":\n" + Query.Out);
}

std::string Layout(const TXServer& Server) {
  return "DUMMY0 " + Geometry(Server, "DUMMY0") + ", DUMMY1 " + Geometry(Server, "DUMMY1") + ", screen " +
         Text(ScreenArea(Server));
}

bool WaitForGeometry(const TXServer& Server, const std::string& Output, const std::string& Wanted, double Seconds) {
  for (double Waited = 0; Waited < Seconds; Waited += 0.05, Pause(0.05))
    if (Geometry(Server, Output) == Wanted) return true;
  return false;
}

}  // namespace

struct TRearrangedCase {
  const char* Name;
  std::vector<std::string> Rearrange;  // xrandr's words, while DUMMY1 is in 640x480
  bool Killed;                         // the program killed, the guardian puts back; else Esc
  const char* Dummy0;                  // the pictures after, and the screen's size
  const char* Dummy1;
  const char* Screen;
};
void PrintTo(const TRearrangedCase& C, std::ostream* Out) { *Out << C.Name; }

class RearrangedWhileSwitchedOnXorg : public TAdoptingOrphans<testing::TestWithParam<TRearrangedCase>> {};

// The window on the primary monitor, DUMMY1, right of DUMMY0; Enter; the user moves a monitor;
// the end puts DUMMY1 back at 1024x768 where it stands now, the other beside it, none over another.
TEST_P(RearrangedWhileSwitchedOnXorg, TheEndKeepsTheLayoutWithoutOverlapOrGap) {
  const TRearrangedCase& Case = GetParam();
  auto Run = RunOnTwoMonitors(true, false);
  WaitForScene(Run);
  auto Moved = RunCommand({"xdotool", "windowmove", std::to_string(Run.Window), "1224", "150"}, OnServer(*Run.Server));
  ASSERT_EQ(Moved.ExitCode, 0) << Moved.Err;
  ASSERT_TRUE(WaitForWindowArea(Run, [](const TRect& A) { return Within(A, 1024, 1024); }, 10))
      << "the window is " << Text(WindowArea(*Run.Server, Run.Window));
  PressKey(*Run.Server, "Return");
  ASSERT_TRUE(WaitForGeometry(*Run.Server, "DUMMY1", "640x480+1024+0", 10)) << Layout(*Run.Server) << "; " << Run.Why();
  const auto Guardians = GuardiansOf(*Run.Program);
  ASSERT_EQ(Guardians.size(), 1u) << Run.Why();
  Xrandr(*Run.Server, Case.Rearrange);
  const std::string During = Layout(*Run.Server);

  if (Case.Killed) {
    KillTheProgram(Run);
    EXPECT_TRUE(WaitForGeometry(*Run.Server, "DUMMY1", Case.Dummy1, 10)) << Layout(*Run.Server);
    EXPECT_EQ(WaitForOrphan(Guardians.front(), 10), "exit code 0");
  } else {
    PressKey(*Run.Server, "Escape");
    EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
    EXPECT_EQ(Run.Program->Stderr(), "");
  }
  const std::string After = Layout(*Run.Server);
  std::printf("rearranged to %s; after %s: %s\n", During.c_str(), Case.Killed ? "the kill" : "Esc", After.c_str());
  EXPECT_EQ(After, "DUMMY0 " + std::string(Case.Dummy0) + ", DUMMY1 " + Case.Dummy1 + ", screen " + Case.Screen)
      << "rearranged to " << During;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RearrangedWhileSwitchedOnXorg,
    testing::Values(
        TRearrangedCase{"OtherRightOfItThenEsc", {"--output", "DUMMY0", "--right-of", "DUMMY1"}, false,
                        "1024x768+1024+0", "1024x768+0+0", "2048x768+0+0"},
        TRearrangedCase{"OtherRightOfItThenKilled", {"--output", "DUMMY0", "--right-of", "DUMMY1"}, true,
                        "1024x768+1024+0", "1024x768+0+0", "2048x768+0+0"},
        TRearrangedCase{"OtherBelowItThenEsc", {"--output", "DUMMY0", "--below", "DUMMY1"}, false,
                        "1024x768+0+768", "1024x768+0+0", "1024x1536+0+0"},
        TRearrangedCase{"OtherBelowItThenKilled", {"--output", "DUMMY0", "--below", "DUMMY1"}, true,
                        "1024x768+0+768", "1024x768+0+0", "1024x1536+0+0"},
        TRearrangedCase{"ItselfLeftOfTheOtherThenEsc", {"--output", "DUMMY1", "--left-of", "DUMMY0"}, false,
                        "1024x768+1024+0", "1024x768+0+0", "2048x768+0+0"}),
    CaseName);

// ---- two instances, and a guardian that ends ----

namespace {

// A second program on the same server, its window told apart from the first's.
TWindow WaitForAnotherWindow(const TXServer& Server, TWindow First, TProcess& Program) {
  // Tries for about 30 seconds, but gives up early when the second program ends. The first window
  // has the same caption and is ruled out by its id; the width of 466 passes over anything else
  // that bears the caption.
  for (int Try = 0; Try < 300 && Program.Running(); ++Try, Pause(0.1))
    for (const TTreeWindow& W : WindowTree(Server))
      if (W.Name == MainCaption && W.Id != First && W.Area.Width == 466) return W.Id;
  throw std::runtime_error("the second program's window did not appear; " + Why(Program));
}

// Two programs share one keyboard, and a key goes to the window that has the focus, so the focus
// is set before each press.
void Press(const TXServer& Server, TWindow Window, const std::string& Key) {
  FocusWindow(Server, Window);
  PressKey(Server, Key);
}

}  // namespace

struct TTwoCase {
  const char* Name;
  bool FirstKilled;   // else Esc
  bool SecondKilled;  // else Esc
};
void PrintTo(const TTwoCase& C, std::ostream* Out) { *Out << C.Name; }

class TwoInstancesOnXorg : public TAdoptingOrphans<testing::TestWithParam<TTwoCase>> {};

TEST_P(TwoInstancesOnXorg, TheDesktopsModeComesBackWhenTheLastOneEnds) {
  auto Run = RunTarvex({.XorgDummy = true});
  WaitForScene(Run);
  const TScreenLayout Before = LayoutOf(*Run.Server);
  auto Second = StartTarvex(*Run.Server);
  const TWindow SecondWindow = WaitForAnotherWindow(*Run.Server, Run.Window, *Second);
  Pause(1);
  Press(*Run.Server, Run.Window, "Return");
  ASSERT_TRUE(WaitForScreen(*Run.Server, 640, 480, 20)) << Run.Why();
  Press(*Run.Server, SecondWindow, "Return");
  // The screen is in 640x480 already and cannot show that the second Enter was served; the second
  // program's own guardian is the sign to wait for.
  for (int Try = 0; Try < 100 && ChildProcesses(Second->Pid(), GuardianName).empty(); ++Try) Pause(0.1);
  EXPECT_EQ(ChildProcesses(Second->Pid(), GuardianName).size(), 1u) << "the second program is not guarded";

  if (GetParam().FirstKilled)
    KillTheProgram(Run);
  else {
    Press(*Run.Server, Run.Window, "Escape");
    EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  }
  Pause(1);  // a guardian or a restore would have acted by now
  // The first program's end, by either way, must leave the mode alone while the second still uses
  // it.
  EXPECT_EQ(Text(ScreenArea(*Run.Server)), "640x480+0+0") << "the mode went back under the second program";
  ASSERT_TRUE(Second->Running()) << Why(*Second);

  if (GetParam().SecondKilled) {
    kill(Second->Pid(), SIGKILL);
    Second->WaitExit(30);
  } else {
    Press(*Run.Server, SecondWindow, "Escape");
    EXPECT_EQ(Second->WaitExit(20), 0) << Why(*Second);
  }
  EXPECT_TRUE(WaitForScreen(*Run.Server, 1024, 768, 10)) << "the screen stayed " << Text(ScreenArea(*Run.Server));
  // The second program pressed Enter when the screen was already in 640x480, yet what comes back
  // has to be the layout from before the first Enter.
  EXPECT_EQ(LayoutOf(*Run.Server), Before) << "now " << Text(LayoutOf(*Run.Server)) << "; before " << Text(Before);
}

INSTANTIATE_TEST_SUITE_P(Endings, TwoInstancesOnXorg,
                         testing::Values(TTwoCase{"BothEsc", false, false}, TTwoCase{"FirstKilled", true, false},
                                         TTwoCase{"SecondKilled", false, true}, TTwoCase{"BothKilled", true, true}),
                         CaseName);

TEST_F(TheProgramsGuardianOnXorg, OneThatEndsIsSaidOnceAndReplaced) {
  auto Run = RunTarvex({.XorgDummy = true});
  WaitForScene(Run);
  const pid_t First = EnterTheProgramsMode(Run);
  ASSERT_NE(First, 0);
  // The guardian is killed and the program lives on, the reverse of the tests above.
  ASSERT_EQ(kill(First, SIGKILL), 0);
  std::vector<pid_t> Now;
  // Up to about 5 seconds. On the way the list may be empty or still hold the old guardian, so the
  // loop ends on exactly one with a new pid.
  for (int Try = 0; Try < 50; ++Try, Pause(0.1)) {
    Now = GuardiansOf(*Run.Program);
    if (Now.size() == 1 && Now.front() != First) break;
  }
  ASSERT_EQ(Now.size(), 1u) << Run.Why();
  EXPECT_NE(Now.front(), First) << "no new guardian";
  // The whole of stderr is compared, so a message said twice fails as well.
  EXPECT_EQ(Run.Program->Stderr(),
            "tarvex: the screen mode's guardian has ended (killed by SIGKILL); a new one guards the mode\n");
  // The new one does what the first would have done.
  KillTheProgram(Run);
  EXPECT_TRUE(WaitForScreen(*Run.Server, 1024, 768, 10)) << "the screen stayed " << Text(ScreenArea(*Run.Server));
  EXPECT_EQ(WaitForOrphan(Now.front(), 10), "exit code 0");
}

// The desktop's mode is one the user added; after Enter it is taken off the output, so the
// server refuses it back with an X error.
TEST(DisplayModeOnXorgWithAnXError, ARefusedRestoreIsSaidAndTheProgramEndsAsUsual) {
  auto Run = RunTarvex({.XorgDummy = true});
  // 75,000,000 / (1328 * 806) is about 70 Hz. RunTarvex has already started the program, so the
  // test relies on the desktop's mode being recorded at Enter and not at the start.
  Xrandr(*Run.Server, {"--newmode", "1024x768_70", "75.00", "1024", "1048", "1184", "1328", "768", "771", "777",
                       "806", "-hsync", "-vsync"});
  Xrandr(*Run.Server, {"--addmode", "DUMMY0", "1024x768_70"});
  Xrandr(*Run.Server, {"--output", "DUMMY0", "--mode", "1024x768_70"});
  WaitForScene(Run);
  const pid_t Guardian = EnterTheProgramsMode(Run);
  // Comes after Enter, when the program has already recorded this mode as the one to put back.
  Xrandr(*Run.Server, {"--delmode", "DUMMY0", "1024x768_70"});
  PressKey(*Run.Server, "Escape");
  // A refused restore does not change the exit code; it shows just in the message on stderr.
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  EXPECT_EQ(Run.Program->Stderr(),
            "tarvex: the screen's mode cannot be put back: the CRTC refuses the mode: BadMatch (invalid parameter "
            "attributes)\n");
  EXPECT_TRUE(Gone(Guardian, 5)) << "the guardian " << Guardian << " is left";
}
