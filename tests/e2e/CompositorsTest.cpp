// The program on the compositors of the desktops people run, on their Xwayland: mutter
// headless, kwin_wayland's virtual backend, and weston nested on Xvfb. Each compositor runs in a
// mount and network namespace of its own whose /tmp is a folder of the test's, so that its
// Xwayland takes a number there that meets no other test's server (the numbers of people's
// desktops, :0 to :9, are held there by lock files of the test's own, as a desktop's would be);
// every client of the test joins that namespace, and keys and pointer moves go through XTEST on
// Xwayland. What a person sees: the window shown with its scene and labels that follow the
// pointer, Enter at 640x480 fullscreen (mutter scales Xwayland's emulated mode over the output;
// kwin, weston and mutter with a frames client make a fullscreen window the output's size, which
// shows no emulation, and the window then covers the output at the desktop's size), Esc that ends with 0 and nothing said,
// and a SIGKILL after Enter that leaves the desktop as it was. The program natively on mutter,
// kwin_wayland and sway nested on Xvfb, where Enter is SDL's fullscreen at 640x480, scaled over
// the output. And mutter and kwin_x11 as X11 window managers on Xorg's dummy driver, where Enter
// switches the screen for real.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/Drive.h"

using namespace Drive;

namespace {

enum class TCompositor { MutterHeadless, KwinVirtual, WestonNested };

// The compositors' Xwayland takes the first number whose lock file names no live process.
constexpr int XwaylandNumber = 10;

// A compositor with Xwayland in namespaces of its own. Root is the namespace's /tmp; Own, a
// folder of the test's seen at the same path inside, holds its runtime folder, home and what
// it runs.
class TPrivateDesktop {
 public:
  TPrivateDesktop(TCompositor Kind, int Width, int Height) {
    // As /tmp is: anyone's, sticky. Wayland wants the runtime folder the user's alone.
    for (const std::string Folder : {"", "/.X11-unix"}) {
      mkdir((Root_.Path() + Folder).c_str(), 01777);
      chmod((Root_.Path() + Folder).c_str(), 01777);
    }
    for (int Number = 0; Number < XwaylandNumber; ++Number) {
      char Pid[16];
      std::snprintf(Pid, sizeof Pid, "%10d\n", static_cast<int>(getpid()));
      std::ofstream(Root_.Path() + "/.X" + std::to_string(Number) + "-lock") << Pid;
    }
    mkdir(RuntimeFolder().c_str(), 0700);
    mkdir(Home().c_str(), 0700);
    const std::string Size = std::to_string(Width) + "x" + std::to_string(Height);
    std::vector<std::string> Command;
    std::string OuterNumber;
    switch (Kind) {
      case TCompositor::MutterHeadless:
        Command = {"dbus-run-session", "--", "mutter", "--wayland", "--headless", "--virtual-monitor", Size,
                   "--wayland-display=wayland-tarvex"};
        break;
      case TCompositor::KwinVirtual:
        // The installed binary carries a file capability that a namespace may refuse to run.
        std::filesystem::copy_file("/usr/bin/kwin_wayland", Own_.Path() + "/kwin_wayland");
        Command = {"dbus-run-session", "--", Own_.Path() + "/kwin_wayland", "--virtual", "--xwayland",
                   "--width", std::to_string(Width), "--height", std::to_string(Height),
                   "--socket", "wayland-tarvex"};
        break;
      case TCompositor::WestonNested:
        // weston's headless backend has no seat, and its Xwayland crashes on the first input.
        Outer_ = StartXvfb(Width + 200, Height + 200, 24);
        OuterNumber = Outer_->Display().substr(1);
        Command = {"weston", "--backend=x11-backend.so", "--xwayland", "--width=" + std::to_string(Width),
                   "--height=" + std::to_string(Height), "--socket=wayland-tarvex", "--idle-time=0"};
        break;
    }
    // Nothing mounted here may reach the machine's own namespace. unshare would make every
    // mount private from /, which fails where / is no mount point (a chroot, as CI's fresh
    // roots are): there the /tmp mount that the binds go under is made private instead. The
    // outer X server's socket, and Own where /tmp holds it, are bound in before the folder
    // becomes /tmp.
    const char* Setup =
        "set -e; root=$1 own=$2 outer=$3; shift 3\n"
        "mount --make-rprivate / 2>/dev/null || mount --make-rprivate /tmp\n"
        "if [ -n \"$outer\" ]; then : > \"$root/.X11-unix/X$outer\";"
        " mount --bind \"/tmp/.X11-unix/X$outer\" \"$root/.X11-unix/X$outer\"; fi\n"
        "case $own in /tmp/*) mkdir -p \"$root/${own#/tmp/}\"; mount --bind \"$own\" \"$root/${own#/tmp/}\";; esac\n"
        "mount --rbind \"$root\" /tmp\n"
        "exec \"$@\"\n";
    std::vector<std::string> Line{"unshare"};
    // An ordinary user is root in a user namespace of its own, where mount(8) lets it bind.
    if (geteuid() != 0) Line.push_back("--map-root-user");
    Line.insert(Line.end(), {"--mount", "--propagation", "unchanged", "--net", "sh", "-c", Setup, "sh", Root_.Path(), Own_.Path(), OuterNumber});
    Line.insert(Line.end(), Command.begin(), Command.end());
    TEnvironment Env{"XDG_RUNTIME_DIR=" + RuntimeFolder(), "HOME=" + Home(), "WAYLAND_DISPLAY", "XAUTHORITY",
                     "DISPLAY" + (Outer_ ? "=:" + OuterNumber : std::string())};
    Compositor_ = std::make_unique<TProcess>(Line, Env);
    WaitForXwayland();
  }
  TPrivateDesktop(const TPrivateDesktop&) = delete;
  TPrivateDesktop& operator=(const TPrivateDesktop&) = delete;

  // Command run inside the compositor's namespaces. Entering a mount namespace puts the root
  // at its own; in a chroot (CI's fresh roots) the compositor's root and folder are taken.
  std::vector<std::string> Inside(const std::vector<std::string>& Command) const {
    // Entering a mount namespace leaves a chroot for the namespace's own root: the compositor's
    // root and folder are taken back, so that the command is found where the test runs.
    std::vector<std::string> Line{"nsenter", "-t", std::to_string(Compositor_->Pid()), "--root", "--wd"};
    if (geteuid() != 0) Line.insert(Line.end(), {"--user", "--preserve-credentials"});
    Line.insert(Line.end(), {"--root", "--wd", "--mount", "--net", "--"});
    Line.insert(Line.end(), Command.begin(), Command.end());
    return Line;
  }
  // What an X client of Xwayland needs, with no Wayland to take instead. An ordinary user is
  // root in the namespace, whose home Mesa would take for its cache.
  TEnvironment XClients() const {
    return {"DISPLAY=:" + std::to_string(XwaylandNumber), "XAUTHORITY=" + Authority_, "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + RuntimeFolder(),
            "XDG_CACHE_HOME=" + Home() + "/.cache"};
  }
  std::string X(const std::vector<std::string>& Command) const {
    auto Result = RunCommand(Inside(Command), XClients(), 10);
    if (Result.ExitCode != 0)
      throw std::runtime_error(Command.front() + " failed: " + Result.Err + "\ncompositor:\n" + LogTail());
    return Result.Out;
  }
  bool Running() { return Compositor_->Running(); }
  std::string LogTail() const {
    const std::string Log = Compositor_->Stderr() + Compositor_->Stdout();
    return Log.size() > 3000 ? Log.substr(Log.size() - 3000) : Log;
  }

 private:
  // The socket of its number and, for mutter, the authority it writes in the runtime folder.
  void WaitForXwayland() {
    for (auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < Until; Pause(0.2)) {
      if (!Compositor_->Running()) break;
      for (const auto& Entry : std::filesystem::directory_iterator(RuntimeFolder()))
        if (Entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0)
          Authority_ = Entry.path().string();
      if (std::filesystem::exists(Root_.Path() + "/.X11-unix/X" + std::to_string(XwaylandNumber)) &&
          RunCommand(Inside({"xdpyinfo"}), XClients(), 10).ExitCode == 0)
        return;
    }
    throw std::runtime_error("no Xwayland on the compositor (" + Compositor_->Ending() + "):\n" + LogTail());
  }

  std::string RuntimeFolder() const { return Own_.Path() + "/run"; }
  std::string Home() const { return Own_.Path() + "/home"; }

  TTempDir Root_;
  TTempDir Own_;
  std::unique_ptr<TXServer> Outer_;
  std::unique_ptr<TProcess> Compositor_;
  std::string Authority_;
};

// ---- what an X client sees ----

TRect Geometry(const TPrivateDesktop& Desktop, TWindow Window) {
  const std::string Info = Desktop.X({"xwininfo", "-id", std::to_string(Window)});
  auto Field = [&](const char* Label) {
    std::smatch Match;
    if (!std::regex_search(Info, Match, std::regex(std::string(Label) + R"(\s*(-?\d+))")))
      throw std::runtime_error("no \"" + std::string(Label) + "\" in: " + Info);
    return std::stoi(Match[1]);
  };
  return {Field("Absolute upper-left X:"), Field("Absolute upper-left Y:"), Field("Width:"), Field("Height:")};
}

std::string Text(const TRect& R) {
  return std::to_string(R.Width) + "x" + std::to_string(R.Height) + "+" + std::to_string(R.X) + "+" +
         std::to_string(R.Y);
}

// A property of the window as xprop prints it, "" when it has none.
std::string PropertyOf(const TPrivateDesktop& Desktop, TWindow Window, const std::string& Name) {
  const std::string Line = Desktop.X({"xprop", "-id", std::to_string(Window), Name});
  const auto Equals = Line.find(" = ");
  return Equals == std::string::npos ? "" : Line.substr(Equals + 3, Line.find_last_not_of('\n') - Equals - 2);
}

// The output's mode as any other client of Xwayland is told it: "1024x768". Xwayland names it
// XWAYLAND0, or from Xwayland 24 on as the compositor does (Virtual-0, screen0).
std::string ModeOthersSee(const TPrivateDesktop& Desktop) {
  std::smatch Match;
  const std::string Out = Desktop.X({"xrandr"});
  if (!std::regex_search(Out, Match, std::regex(R"(\S+ connected (primary )?(\d+x\d+)\+)")))
    throw std::runtime_error("no connected output in: " + Out);
  return Match[2];
}

// Whether the window's frame is a window of mutter's frames client.
bool FramedByAFramesClient(const TPrivateDesktop& Desktop, TWindow Window) {
  const std::string Tree = Desktop.X({"xwininfo", "-tree", "-id", std::to_string(Window)});
  std::smatch Match;
  if (!std::regex_search(Tree, Match, std::regex(R"(Parent window id: (0x[0-9a-f]+))"))) return false;
  return PropertyOf(Desktop, std::stoul(Match[1], nullptr, 16), "WM_CLASS").find("\"mutter-x11-frames\"") != std::string::npos;
}

TImage LookAt(const TPrivateDesktop& Desktop, TWindow Window) {
  return ImageOfPpm(Desktop.X({"import", "-window", std::to_string(Window), "-depth", "8", "ppm:-"}));
}

bool WaitUntil(const std::function<bool()>& Done, double Seconds) {
  for (auto Until = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
       std::chrono::steady_clock::now() < Until; Pause(0.1))
    if (Done()) return true;
  return Done();
}

// The program's main window once mapped; none when the program ends first.
std::optional<TWindow> ProgramWindow(const TPrivateDesktop& Desktop, TProcess& Program) {
  std::optional<TWindow> Window;
  WaitUntil(
      [&] {
        auto Found = RunCommand(Desktop.Inside({"xdotool", "search", "--onlyvisible", "--name",
                                                "^Tarvex \\(glReadPixels\\)$"}),
                                Desktop.XClients(), 10);
        if (Found.ExitCode == 0)
          Window = InnermostOf(Found.Out, [&](const std::vector<std::string>& Command) {
            return RunCommand(Desktop.Inside(Command), Desktop.XClients(), 10).Out;
          });
        return Window.has_value() || !Program.Running();
      },
      60);
  return Window;
}

// The keys: XTEST's reach the window that has Xwayland's focus.
void Press(const TPrivateDesktop& Desktop, const std::string& Key) { Desktop.X({"xdotool", "key", Key}); }

// Moves the pointer to a place on Xwayland's screen: XTEST's moves stay within Xwayland.
void MovePointer(const TPrivateDesktop& Desktop, int X, int Y) {
  Desktop.X({"xdotool", "mousemove", std::to_string(X), std::to_string(Y)});
}

// The labels once the pointer has moved to the client point (from a pixel off, so that a move
// is heard however the pointer came there) and the frames have caught up.
TImage LabelsWithPointerAt(const TPrivateDesktop& Desktop, TWindow Window, TPoint At) {
  const TRect Client = Geometry(Desktop, Window);
  MovePointer(Desktop, Client.X + At.X + 1, Client.Y + At.Y);
  Pause(0.2);
  MovePointer(Desktop, Client.X + At.X, Client.Y + At.Y);
  TImage Last = LookAt(Desktop, Window).Crop(LabelArea);
  for (int Try = 0; Try < 20; ++Try) {
    Pause(0.15);
    TImage Now = LookAt(Desktop, Window).Crop(LabelArea);
    if (Now == Last) break;
    Last = Now;
  }
  return Last;
}

// What the labels show with the pointer at each point of the walls, on Xvfb with no window manager.
struct TLabelsAt {
  TPoint At;
  TImage Labels;
};
std::vector<TLabelsAt> LabelsOnPlainX() {
  auto Run = RunTarvex();
  const auto [Left, Right] = PointsOnTheWalls(WaitForScene(Run));
  std::vector<TLabelsAt> Seen;
  for (TPoint At : {Left, Right, TPoint{Left.X, Left.Y + 40}})
    Seen.push_back({At, LookWithMouseAt(Run, At.X, At.Y).Crop(LabelArea)});
  return Seen;
}

// ---- the cases ----

enum class TEnterShows { EmulatedMode, OutputSize };
enum class TEnding { Esc, Kill };

struct TDesktopCase {
  const char* Name;
  TCompositor Kind;
  TEnterShows Enter;
  TEnding Ending;
};
void PrintTo(const TDesktopCase& C, std::ostream* Out) { *Out << C.Name; }

class OnXwayland : public testing::TestWithParam<TDesktopCase> {};

TEST_P(OnXwayland, TheWindowShowsEnterCoversTheOutputAndTheEndLeavesTheDesktopAsItWas) {
  const TDesktopCase& Case = GetParam();
  TPrivateDesktop Desktop(Case.Kind, 1024, 768);
  auto Program = std::make_unique<TProcess>(Desktop.Inside({TarvexBinary()}), Desktop.XClients());
  auto Why = [&] { return "; " + Drive::Why(*Program) + "\ncompositor:\n" + Desktop.LogTail(); };
  std::optional<TWindow> Window;
  ASSERT_TRUE(Window = ProgramWindow(Desktop, *Program)) << "no window" << Why();

  // Shown, its size asked, with the scene on it.
  TRect Shown = Geometry(Desktop, *Window);
  EXPECT_EQ(Shown.Width, 466) << Text(Shown);
  EXPECT_EQ(Shown.Height, 353) << Text(Shown);
  ASSERT_TRUE(WaitUntil([&] { return MeanOfTheWalls(LookAt(Desktop, *Window)).R > 0; }, 30))
      << "no scene in the window" << Why();
  EXPECT_GT(CountPixels(LookAt(Desktop, *Window).Crop(LabelArea), IsYellow), 50) << "no labels";
  // The labels tell the point under the pointer as they do on a plain X server.
  for (const TLabelsAt& Expected : LabelsOnPlainX())
    EXPECT_EQ(LabelsWithPointerAt(Desktop, *Window, Expected.At), Expected.Labels)
        << "with the pointer at " << Expected.At.X << ", " << Expected.At.Y << " of the window";

  Press(Desktop, "Return");
  const TRect Emulated{0, 0, 640, 480}, Output{0, 0, 1024, 768};
  // mutter's frames come from a client of their own from mutter 44 on, whose frame Xwayland
  // takes for the program's top-level window: it marks none of the program's with the emulated
  // mode, and mutter gives the fullscreen window the output's size.
  const TEnterShows Enter = FramedByAFramesClient(Desktop, *Window) ? TEnterShows::OutputSize : Case.Enter;
  const TRect Expected = Enter == TEnterShows::EmulatedMode ? Emulated : Output;
  TRect Entered;
  EXPECT_TRUE(WaitUntil(
      [&] {
        Entered = Geometry(Desktop, *Window);
        return Text(Entered) == Text(Expected);
      },
      20))
      << "after Enter the window is " << Text(Entered) << ", not " << Text(Expected) << Why();
  Pause(1.5);  // what the window manager does later, and a mode dropped, have been done
  EXPECT_EQ(Text(Geometry(Desktop, *Window)), Text(Expected)) << Why();
  EXPECT_NE(PropertyOf(Desktop, *Window, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
  // Xwayland tells the window manager the emulated monitor on the program's window.
  EXPECT_EQ(PropertyOf(Desktop, *Window, "_XWAYLAND_RANDR_EMU_MONITOR_RECTS"),
            Enter == TEnterShows::EmulatedMode ? "0, 0, 640, 480" : "")
      << Why();
  EXPECT_EQ(ModeOthersSee(Desktop), "1024x768") << "the mode changed for other clients too";
  // Enter again (as a held key repeats it) changes nothing.
  Press(Desktop, "Return");
  Pause(1.5);
  EXPECT_EQ(Text(Geometry(Desktop, *Window)), Text(Expected)) << "after a second Enter" << Why();
  EXPECT_EQ(PropertyOf(Desktop, *Window, "_XWAYLAND_RANDR_EMU_MONITOR_RECTS"),
            Enter == TEnterShows::EmulatedMode ? "0, 0, 640, 480" : "")
      << "after a second Enter" << Why();
  EXPECT_TRUE(ChildProcesses(Program->Pid(), "tarvex-guardia").empty())
      << "a guardian for a mode that Xwayland drops by itself";

  if (Case.Ending == TEnding::Esc) {
    Press(Desktop, "Escape");
    EXPECT_EQ(Program->WaitExit(30), 0) << Why();
    EXPECT_EQ(Program->Stderr(), "") << Why();
  } else {
    EXPECT_EQ(Program->Stderr(), "") << Why();
    Program->Kill();
  }
  EXPECT_EQ(ModeOthersSee(Desktop), "1024x768");
  EXPECT_TRUE(Desktop.Running()) << Desktop.LogTail();

  // The desktop as it was: a new program's window at the size it asks, its view not scaled.
  Program = std::make_unique<TProcess>(Desktop.Inside({TarvexBinary()}), Desktop.XClients());
  ASSERT_TRUE(Window = ProgramWindow(Desktop, *Program)) << "no window the second time" << Why();
  const TRect Again = Geometry(Desktop, *Window);
  EXPECT_EQ(Again.Width, 466) << Text(Again);
  EXPECT_EQ(PropertyOf(Desktop, *Window, "_XWAYLAND_RANDR_EMU_MONITOR_RECTS"), "");
  Press(Desktop, "Escape");
  EXPECT_EQ(Program->WaitExit(30), 0) << Why();
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, OnXwayland,
    testing::Values(
        TDesktopCase{"MutterEsc", TCompositor::MutterHeadless, TEnterShows::EmulatedMode, TEnding::Esc},
        TDesktopCase{"MutterKill", TCompositor::MutterHeadless, TEnterShows::EmulatedMode, TEnding::Kill},
        TDesktopCase{"KwinEsc", TCompositor::KwinVirtual, TEnterShows::OutputSize, TEnding::Esc},
        TDesktopCase{"KwinKill", TCompositor::KwinVirtual, TEnterShows::OutputSize, TEnding::Kill},
        TDesktopCase{"WestonEsc", TCompositor::WestonNested, TEnterShows::OutputSize, TEnding::Esc},
        TDesktopCase{"WestonKill", TCompositor::WestonNested, TEnterShows::OutputSize, TEnding::Kill}),
    [](const testing::TestParamInfo<TDesktopCase>& Info) { return std::string(Info.param.Name); });

// ---- GNOME's and Plasma's window managers on a real X server ----

struct TManagerCase {
  const char* Name;
  std::vector<std::string> Command;
  TEnding Ending;
};
void PrintTo(const TManagerCase& C, std::ostream* Out) { *Out << C.Name; }

class UnderTheDesktopsWindowManager : public testing::TestWithParam<TManagerCase> {};

TEST_P(UnderTheDesktopsWindowManager, EnterSwitchesTo640x480AndTheEndPutsBack1024x768) {
  const TManagerCase& Case = GetParam();
  auto Server = StartXorgDummy();
  TTempDir Home;
  std::vector<std::string> Command{"dbus-run-session", "--"};
  Command.insert(Command.end(), Case.Command.begin(), Case.Command.end());
  auto Manager = StartOnServer(*Server, Command, {"HOME=" + Home.Path(), "XDG_RUNTIME_DIR=" + Home.Path()});
  auto ManagerLog = [&] { return "\nwindow manager:\n" + Manager->Stderr().substr(0, 3000); };
  ASSERT_TRUE(WaitUntil(
      [&] {
        return RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, OnServer(*Server), 5).Out.find("window id") !=
                   std::string::npos ||
               !Manager->Running();
      },
      60) &&
              Manager->Running())
      << Case.Name << " did not take the screen" << ManagerLog();

  auto Program = StartTarvex(*Server);
  auto Why = [&] { return "; " + Drive::Why(*Program) + ManagerLog(); };
  auto Window = WaitForWindow(*Server, MainCaption, 60, Program.get());
  ASSERT_TRUE(Window) << "no window" << Why();
  const TRect Shown = WindowArea(*Server, *Window);
  EXPECT_EQ(Shown.Width, 466) << Text(Shown);
  EXPECT_EQ(Shown.Height, 353) << Text(Shown);
  // Centred once the window manager has framed and placed it.
  TRect Frame;
  EXPECT_TRUE(WaitUntil(
      [&] {
        Frame = FrameArea(*Server, *Window);
        return std::abs(Frame.X + Frame.Width / 2 - 512) <= 2 && std::abs(Frame.Y + Frame.Height / 2 - 384) <= 2;
      },
      10))
      << "the frame is " << Text(Frame);

  FocusWindow(*Server, *Window);
  PressKey(*Server, "Return");
  EXPECT_TRUE(WaitForScreen(*Server, 640, 480, 20)) << "the screen is " << Text(ScreenArea(*Server)) << Why();
  TRect Entered;
  EXPECT_TRUE(WaitUntil(
      [&] {
        Entered = WindowArea(*Server, *Window);
        return Text(Entered) == "640x480+0+0";
      },
      20))
      << "after Enter the window is " << Text(Entered) << Why();

  if (Case.Ending == TEnding::Esc) {
    PressKey(*Server, "Escape");
    EXPECT_EQ(Program->WaitExit(30), 0) << Why();
    EXPECT_EQ(Program->Stderr(), "") << Why();
  } else {
    Program->Kill();
  }
  EXPECT_TRUE(WaitForScreen(*Server, 1024, 768, 10)) << "the screen is " << Text(ScreenArea(*Server)) << Why();
  EXPECT_TRUE(Manager->Running()) << ManagerLog();
}

INSTANTIATE_TEST_SUITE_P(
    Managers, UnderTheDesktopsWindowManager,
    testing::Values(TManagerCase{"MutterEsc", {"mutter", "--x11", "--replace", "--sm-disable"}, TEnding::Esc},
                    TManagerCase{"MutterKill", {"mutter", "--x11", "--replace", "--sm-disable"}, TEnding::Kill},
                    TManagerCase{"KwinEsc", {"kwin_x11", "--replace"}, TEnding::Esc},
                    TManagerCase{"KwinKill", {"kwin_x11", "--replace"}, TEnding::Kill}),
    [](const testing::TestParamInfo<TManagerCase>& Info) { return std::string(Info.param.Name); });

// ---- natively on Wayland ----

enum class TNested { Mutter, Kwin, Sway };

// A compositor nested on an X server: one output in a window of it, Width x Height, with a seat
// that takes the outer server's pointer and keys. sway refuses root: run by root, it and its
// clients run as nobody.
class TNestedCompositor {
 public:
  TNestedCompositor(const TXServer& Outer, TNested Kind, int Width, int Height) {
    AsNobody_ = Kind == TNested::Sway && geteuid() == 0;
    Runtime_ = Dir_.Path() + "/run";
    mkdir(Runtime_.c_str(), 0700);
    std::vector<std::string> Command;
    TEnvironment Env = OnServer(Outer);
    Env.insert(Env.end(), {"XDG_RUNTIME_DIR=" + Runtime_, "HOME=" + Runtime_});
    switch (Kind) {
      case TNested::Mutter:
        Env.push_back("MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(Width) + "x" + std::to_string(Height));
        Command = {"dbus-run-session", "--", "mutter", "--wayland", "--nested", "--no-x11",
                   "--wayland-display=wayland-tarvex"};
        break;
      case TNested::Kwin:
        // A copy, without the file capability; kwin finds its platform plugin by its own name.
        std::filesystem::copy_file("/usr/bin/kwin_wayland", Dir_.Path() + "/kwin_wayland");
        Command = {"dbus-run-session", "--", Dir_.Path() + "/kwin_wayland", "--x11-display", Outer.Display(),
                   "--width", std::to_string(Width), "--height", std::to_string(Height), "--socket",
                   "wayland-tarvex"};
        break;
      case TNested::Sway:
        // Its Xwayland would take :0 of the machine's; this window is native.
        std::ofstream(Dir_.Path() + "/config") << "xwayland disable\noutput * bg #000000 solid_color\n";
        Env.insert(Env.end(), {"WLR_BACKENDS=x11", "WLR_RENDERER=pixman", "WLR_X11_OUTPUTS=1"});
        Command = {"sway", "-c", Dir_.Path() + "/config"};
        break;
    }
    if (AsNobody_) {
      // Its folders nobody's: the test's own folder open to it, the runtime folder its alone.
      chmod(Dir_.Path().c_str(), 0755);
      chmod((Dir_.Path() + "/config").c_str(), 0644);
      if (chown(Runtime_.c_str(), 65534, 65534) != 0) throw std::runtime_error("cannot give the runtime folder to nobody");
      Program_ = CopyOfTheProgram(Dir_.Path());
      std::filesystem::copy_file(BuiltGlassJpg(), Dir_.Path() + "/glass.jpg");
      chmod(Program_.c_str(), 0755);
      chmod((Dir_.Path() + "/glass.jpg").c_str(), 0644);
    }
    Compositor_ = std::make_unique<TProcess>(AsUser(Command), Env);
    const TRect Screen = ScreenArea(Outer);
    for (auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < Until && Compositor_->Running(); Pause(0.2)) {
      for (const char* Socket : {"wayland-tarvex", "wayland-1"})
        if (std::filesystem::exists(Runtime_ + "/" + Socket)) Socket_ = Socket;
      for (const TTreeWindow& Each : WindowTree(Outer))
        if (Each.Area.Width == Width && Each.Area.Height == Height && Each.Area.Width != Screen.Width)
          Output_ = Each.Area;
      if (!Socket_.empty() && Output_.Width > 0) return;
    }
    throw std::runtime_error("the compositor did not come up (" + Compositor_->Ending() + "):\n" + LogTail());
  }

  std::vector<std::string> AsUser(const std::vector<std::string>& Command) const {
    std::vector<std::string> Line;
    if (AsNobody_) Line = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    Line.insert(Line.end(), Command.begin(), Command.end());
    return Line;
  }
  // SDL's Wayland driver, with no X display to fall back to. The leaks that SDL 2.26's Wayland
  // driver and libdecor leave at exit are not the program's (the X11 tests keep the check).
  TEnvironment Clients() const {
    const char* Asan = std::getenv("ASAN_OPTIONS");
    return {"DISPLAY", "SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=" + Socket_, "XDG_RUNTIME_DIR=" + Runtime_,
            "HOME=" + Runtime_, "LD_PRELOAD",
            std::string("ASAN_OPTIONS=") + (Asan && *Asan ? std::string(Asan) + ":" : "") + "detect_leaks=0"};
  }
  std::unique_ptr<TProcess> StartProgram() const {
    return std::make_unique<TProcess>(AsUser({Program_}), Clients());
  }
  TRect Output() const { return Output_; }
  bool Running() { return Compositor_->Running(); }
  std::string LogTail() const {
    const std::string Log = Compositor_->Stderr() + Compositor_->Stdout();
    return Log.size() > 3000 ? Log.substr(Log.size() - 3000) : Log;
  }

 private:
  TTempDir Dir_;
  std::string Runtime_, Socket_;
  std::string Program_ = TarvexBinary();
  bool AsNobody_ = false;
  std::unique_ptr<TProcess> Compositor_;
  TRect Output_;
};

// The labels' ink, from the first label's top to the third's bottom.
struct TYellowBox {
  int Left = 1 << 20, Top = 1 << 20, Bottom = -1, Pixels = 0;
  int Height() const { return Bottom - Top + 1; }
};
TYellowBox YellowIn(const TImage& Picture) {
  TYellowBox Box;
  for (int Y = 0; Y < Picture.Height; ++Y)
    for (int X = 0; X < Picture.Width; ++X)
      if (IsYellow(Picture.At(X, Y))) {
        Box.Left = std::min(Box.Left, X);
        Box.Top = std::min(Box.Top, Y);
        Box.Bottom = std::max(Box.Bottom, Y);
        ++Box.Pixels;
      }
  return Box;
}

struct TNativeCase {
  const char* Name;
  TNested Kind;
  TEnding Ending;
};
void PrintTo(const TNativeCase& C, std::ostream* Out) { *Out << C.Name; }

class NativelyOnWayland : public testing::TestWithParam<TNativeCase> {};

TEST_P(NativelyOnWayland, EnterFillsTheOutputWith640x480ScaledAndTheEndLeavesTheCompositorAsItWas) {
  const TNativeCase& Case = GetParam();
  auto Outer = StartXvfb(1280, 1024, 24);
  TNestedCompositor Compositor(*Outer, Case.Kind, 1024, 768);
  const TRect Output = Compositor.Output();
  auto Program = Compositor.StartProgram();
  auto Why = [&] { return "; " + Drive::Why(*Program) + "\ncompositor:\n" + Compositor.LogTail(); };
  auto OutputNow = [&] { return Screenshot(*Outer).Crop(Output); };
  // Shown: the scene and its labels on the output, inside it and off its corner.
  ASSERT_TRUE(WaitUntil([&] { return YellowIn(OutputNow()).Pixels > 50 || !Program->Running(); }, 60) &&
              Program->Running())
      << "no labels on the output" << Why();
  const TYellowBox Shown = YellowIn(OutputNow());

  MoveMouseOnScreen(*Outer, Output.X + Output.Width / 2, Output.Y + Output.Height / 2);
  Pause(0.3);
  PressKey(*Outer, "Return");
  // The labels at the output's corner (left 9 and top 6, and their ink a pixel or two in),
  // scaled by 768/480 down.
  TYellowBox Entered;
  EXPECT_TRUE(WaitUntil(
      [&] {
        Entered = YellowIn(OutputNow());
        return Entered.Left <= 12 * 1024 / 640 && Entered.Top <= 10 * 768 / 480 &&
               std::abs(Entered.Height() - Shown.Height() * 768 / 480) <= 4;
      },
      20))
      << "after Enter the labels' corner is at " << Entered.Left << ", " << Entered.Top << ", " << Entered.Height()
      << " rows high, " << Shown.Height() << " before" << Why();
  // The pointer has not moved: the labels tell the point under it, or that it is over nothing
  // where the compositor has not told where it is; never the old point in the new frame.
  const TRect Corner{Output.X, Output.Y, 220, 90};
  const TImage Still = SettledScreenshot(*Outer, Corner);
  const TPoint Pointer{Output.X + Output.Width / 2, Output.Y + Output.Height / 2};
  MoveMouseOnScreen(*Outer, Pointer.X + 1, Pointer.Y);
  Pause(0.3);
  MoveMouseOnScreen(*Outer, Pointer.X, Pointer.Y);
  const TImage Moved = SettledScreenshot(*Outer, Corner);
  MoveMouseOnScreen(*Outer, Output.X + Output.Width - 8, Output.Y + Output.Height - 8);  // black: nothing
  const TImage Nothing = SettledScreenshot(*Outer, Corner);
  EXPECT_TRUE(Still == Moved || Still == Nothing) << "the labels under the still pointer show another point";
  MoveMouseOnScreen(*Outer, Pointer.X, Pointer.Y);

  if (Case.Ending == TEnding::Esc) {
    PressKey(*Outer, "Escape");
    EXPECT_EQ(Program->WaitExit(30), 0) << Why();
    EXPECT_EQ(Program->Stderr(), "") << Why();
  } else {
    Program->Kill();
  }
  EXPECT_TRUE(Compositor.Running()) << Compositor.LogTail();
  // The ended program's window is gone from the output first: mutter shows it a moment longer
  // as it closes, and after Esc (windowed again, its labels at their height) it would pass for
  // the new program's window, which would then be sent the Escape before it is even mapped.
  EXPECT_TRUE(WaitUntil([&] { return YellowIn(OutputNow()).Pixels == 0; }, 30))
      << "the ended program's labels stay on the output" << Why();
  // As it was: a new program's window is a window again, off the output's corner.
  Program = Compositor.StartProgram();
  int Again = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const TYellowBox Box = YellowIn(OutputNow());
        Again = Box.Height();
        return (Box.Pixels > 50 && std::abs(Again - Shown.Height()) <= 2) || !Program->Running();
      },
      60))
      << "the labels are " << Again << " rows high, " << Shown.Height() << " the first time" << Why();
  MoveMouseOnScreen(*Outer, Output.X + 5, Output.Y + Output.Height - 5);
  PressKey(*Outer, "Escape");
  EXPECT_EQ(Program->WaitExit(30), 0) << Why();
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, NativelyOnWayland,
    testing::Values(TNativeCase{"MutterEsc", TNested::Mutter, TEnding::Esc},
                    TNativeCase{"MutterKill", TNested::Mutter, TEnding::Kill},
                    TNativeCase{"KwinEsc", TNested::Kwin, TEnding::Esc},
                    TNativeCase{"KwinKill", TNested::Kwin, TEnding::Kill},
                    TNativeCase{"SwayEsc", TNested::Sway, TEnding::Esc},
                    TNativeCase{"SwayKill", TNested::Sway, TEnding::Kill}),
    [](const testing::TestParamInfo<TNativeCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
