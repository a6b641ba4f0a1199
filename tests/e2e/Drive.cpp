#include "tests/e2e/Drive.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/FreeDisplay.h"

extern char** environ;

namespace Drive {

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty string, not an error. OwnsDisplay and ChildProcesses
// count on that, since a lock file or a /proc entry can vanish just before it is read.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

// Walks back until it has passed Lines + 1 newlines, because the one that ends the text counts
// too. With Lines = 2, "a\nb\nc\n" gives "\nb\nc\n": the newline before the kept lines stays in. A
// shorter text comes back whole.
std::string Tail(const std::string& Text, std::size_t Lines) {
  std::size_t At = Text.size();
  for (std::size_t Seen = 0; At > 0 && Seen <= Lines;) {
    --At;
    if (Text[At] == '\n') ++Seen;
  }
  return Text.substr(At);
}

// The child's environment: ours with Env applied.
std::vector<std::string> ChildEnvironment(const TEnvironment& Env) {
  // The map holds each name once, so a change replaces an inherited variable instead of adding a
  // second entry of the same name.
  std::map<std::string, std::string> Vars;
  for (char** Entry = environ; *Entry; ++Entry) {
    std::string Text = *Entry;
    auto Eq = Text.find('=');
    if (Eq != std::string::npos) Vars[Text.substr(0, Eq)] = Text.substr(Eq + 1);
  }
  // "NAME=value" sets a variable and a bare "NAME" removes it. Changes apply in order, so the
  // later of two for one name wins. The split is at the first '=', so a value may hold more of
  // them.
  for (const auto& Change : Env) {
    auto Eq = Change.find('=');
    if (Eq == std::string::npos)
      Vars.erase(Change);
    else
      Vars[Change.substr(0, Eq)] = Change.substr(Eq + 1);
  }
  std::vector<std::string> Result;
  for (const auto& [Name, Value] : Vars) Result.push_back(Name + "=" + Value);
  return Result;
}

bool Exists(const std::string& Path) { return std::filesystem::exists(Path); }

std::string Command(const std::vector<std::string>& Args) {
  std::string Text;
  for (const auto& Arg : Args) Text += (Text.empty() ? "" : " ") + Arg;
  return Text;
}

// Runs an X client; a failure is a fault of the plumbing, not of the program.
std::string XClient(const TXServer& Server, std::vector<std::string> Args, double Timeout = 10) {
  // Any result but exit code 0 throws, and a time-out or death by signal arrives here as -1.
  // Callers for whom a failing tool is an ordinary answer, such as a window that is not there, use
  // RunCommand instead.
  auto Result = RunCommand(Args, OnServer(Server), Timeout);
  if (Result.ExitCode != 0)
    throw std::runtime_error(Command(Args) + " failed (" +
                             (Result.TimedOut ? "timed out" : "exit " + std::to_string(Result.ExitCode)) +
                             "): " + Result.Err);
  return Result.Out;
}

// Starts a server on a display number that is free, waiting until it answers. Args gets the
// display, e.g. ":153", in place of "{display}"; the server's output goes to Log, and More tells
// what else there is to read when it does not start.
void StartServer(const std::vector<std::string>& Args, const std::string& Log, const std::function<std::string()>& More,
                 std::unique_ptr<TProcess>& Server, std::string& Display, pid_t& Pid) {
  Server = std::make_unique<TProcess>(OnAFreeDisplay(Log, Args), TEnvironment{});
  TStartedServer Started;
  for (auto GiveUp = Clock::now() + std::chrono::seconds(180); Clock::now() < GiveUp; Pause(0.05)) {
    Started = ParseStartedServer(Server->Stdout());
    if (Started.Number >= 0 || !Server->Running()) break;
  }
  if (Started.Number < 0) {
    Server->Kill();
    throw std::runtime_error(Command(Args) + ": no display could be started (" + Server->Ending() +
                             "): " + Server->Stderr() + Tail(More(), 15));
  }
  Display = ":" + std::to_string(Started.Number);
  Pid = Started.Pid;
}

// Asks Find again and again until it gives something, the time is up or Program has ended.
template <class T>
std::optional<T> Poll(double TimeoutSeconds, TProcess* Program, const std::function<std::optional<T>()>& Find) {
  // Find runs at least once, even with a time-out of zero. An empty result stands for both a
  // time-out and an ended Program, so callers that care ask the process. Program may be null, and
  // then only the time counts.
  auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds);
  do {
    if (auto Found = Find()) return Found;
    if (Program && !Program->Running()) return std::nullopt;
    Pause(0.1);
  } while (Clock::now() < Until);
  return std::nullopt;
}

// Regular-expression text that matches Text literally.
std::string Literal(const std::string& Text) {
  // Puts a backslash before everything but letters, digits and spaces: "Save (1)" becomes "Save
  // \(1\)". Callers add ^ and $ around it to match a whole caption.
  std::string Result;
  for (char C : Text) {
    if (!std::isalnum(static_cast<unsigned char>(C)) && C != ' ') Result += '\\';
    Result += C;
  }
  return Result;
}

int Field(const std::string& Text, const std::string& Label) {
  // Label goes into the expression unescaped, so it must not hold characters that are special
  // there. The first match counts. The minus sign is allowed because a window's corner may lie
  // left of or above the screen.
  std::smatch Match;
  if (!std::regex_search(Text, Match, std::regex(Label + R"(\s*(-?\d+))")))
    throw std::runtime_error("no \"" + Label + "\" in: " + Text);
  return std::stoi(Match[1]);
}

// PPM (P6) as ImageMagick writes it; 16-bit samples keep their high byte.
TImage ParsePpm(const std::string& Data) {
  std::size_t At = 0;
  // Gives the next header word, skipping white space and comments from '#' to the end of the line.
  // It stops on the white space after the word without consuming it, and at the end of the data it
  // gives an empty string.
  auto Token = [&]() {
    for (;;) {
      while (At < Data.size() && std::isspace(static_cast<unsigned char>(Data[At]))) ++At;
      if (At < Data.size() && Data[At] == '#') {
        while (At < Data.size() && Data[At] != '\n') ++At;
        continue;
      }
      break;
    }
    std::size_t Start = At;
    while (At < Data.size() && !std::isspace(static_cast<unsigned char>(Data[At]))) ++At;
    return Data.substr(Start, At - Start);
  };
  if (Token() != "P6") throw std::runtime_error("screenshot is not a PPM (P6)");
  TImage Image;
  Image.Width = std::stoi(Token());
  Image.Height = std::stoi(Token());
  int MaxValue = std::stoi(Token());
  // Exactly one step: the samples are binary, and skipping white space in a loop would swallow a
  // first sample that happens to equal a blank or a newline.
  ++At;  // the one white-space character before the samples
  std::size_t SampleBytes = MaxValue > 255 ? 2 : 1;
  // Widened before multiplying, so that the product is not computed in int. A 1024x768 picture has
  // 2359296 samples, taking twice as many bytes when MaxValue is above 255.
  std::size_t Samples = std::size_t(Image.Width) * Image.Height * 3;
  if (Data.size() < At + Samples * SampleBytes) throw std::runtime_error("screenshot is truncated");
  Image.Rgb.resize(Samples);
  // Two-byte samples have their high byte first. Each value is scaled from 0..MaxValue to 0..255:
  // with a maximum of 65535, the sample 0x8080 (32896) becomes 32896 * 255 / 65535 = 128.
  for (std::size_t I = 0; I < Samples; ++I) {
    int Value = SampleBytes == 2 ? (static_cast<unsigned char>(Data[At + 2 * I]) << 8) |
                                       static_cast<unsigned char>(Data[At + 2 * I + 1])
                                 : static_cast<unsigned char>(Data[At + I]);
    Image.Rgb[I] = static_cast<std::uint8_t>(Value * 255 / MaxValue);
  }
  return Image;
}

}  // namespace

void Pause(double Seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(Seconds)); }

// ---- processes ----

TProcess::TProcess(const std::vector<std::string>& Args, const TEnvironment& Env, bool Input) {
  // Argv and Envp hold bare pointers into Args and EnvText, so both must stay alive and unchanged
  // until the child has called exec. The const_casts only satisfy the signature of execvp, which
  // does not write to the strings.
  std::vector<std::string> EnvText = ChildEnvironment(Env);
  std::vector<char*> Argv, Envp;
  for (const auto& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  for (const auto& Var : EnvText) Envp.push_back(const_cast<char*>(Var.c_str()));
  Envp.push_back(nullptr);
  // Output goes to files rather than pipes, so a talkative child never blocks on a full pipe, and
  // Stdout and Stderr can be read both while it runs and after it has ended.
  std::string Out = Dir_.Path() + "/stdout", Err = Dir_.Path() + "/stderr";
  // Close-on-exec, so that no other child holds the write end and keeps the pipe open.
  int Ends[2] = {-1, -1};
  if (Input && pipe2(Ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  Pid_ = fork();
  if (Pid_ < 0) throw std::runtime_error("fork failed");
  if (Pid_ == 0) {
    setpgid(0, 0);  // its own group, so a kill reaches its children too
    // An ignored signal stays ignored across exec, and the parent branch below ignores SIGPIPE for
    // the whole test process. Without this line, later children would inherit that.
    signal(SIGPIPE, SIG_DFL);
    int In = Input ? Ends[0] : open("/dev/null", O_RDONLY);
    int O = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int E = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // dup2 clears close-on-exec on the copy, so the read end of the pipe survives as standard
    // input while the original descriptors of the pipe close at exec.
    dup2(In, 0);
    dup2(O, 1);
    dup2(E, 2);
    // A bare name is looked up on the child's own PATH, as a shell with that environment would.
    environ = Envp.data();
    execvp(Argv[0], Argv.data());
    // Reached only when exec failed. The message lands in the child's stderr file and the parent
    // sees exit code 127, as from a shell. _exit keeps the forked copy from running the parent's
    // exit handlers.
    dprintf(2, "cannot run %s: %s\n", Argv[0], std::strerror(errno));
    _exit(127);
  }
  // Done in the parent as well as in the child: whichever runs first creates the group, so a kill
  // of -Pid_ right after the constructor already finds it.
  setpgid(Pid_, Pid_);
  if (Input) {
    // With the parent's copy of the read end closed, a write after the child has gone fails with
    // EPIPE instead of filling a pipe that nobody reads.
    close(Ends[0]);
    Input_ = Ends[1];
    signal(SIGPIPE, SIG_IGN);  // Write to a reader that has gone
  }
}

void TProcess::Write(const std::string& Text) {
  // Does nothing when the child was started without Input or after CloseInput. EPIPE is no error
  // here: that the child has ended shows in Running and WaitExit.
  if (Input_ >= 0 && write(Input_, Text.data(), Text.size()) < 0 && errno != EPIPE)
    throw std::runtime_error(std::string("cannot write to the child: ") + std::strerror(errno));
}

void TProcess::CloseInput() {
  if (Input_ >= 0) close(Input_);
  // The child now reads end of file. Setting -1 makes a second call harmless, which matters
  // because the destructor calls this again.
  Input_ = -1;
}

TProcess::~TProcess() {
  CloseInput();
  if (!Ended_) {
    kill(-Pid_, SIGTERM);  // servers remove their lock files on SIGTERM
    // WaitExit gives nothing in two cases: it had to kill the child itself, or SIGTERM ended the
    // child. Ended_ is set in both, so Kill then returns at once.
    if (!WaitExit(3)) Kill();
  }
}

// Called once wait4 has collected the child. From here on, Ended_ keeps the other methods from
// waiting for or signalling a pid that the system may give to another process.
void TProcess::Reap(int State, long PeakResidentKb) {
  Ended_ = true;
  State_ = State;
  PeakResidentKb_ = PeakResidentKb;
  kill(-Pid_, SIGKILL);  // whatever it left behind in its group
}

// More than a query: the call that first notices the end also collects the child and stores its
// status and peak memory. Ending reports "still running" until this, WaitExit or Kill has done so.
bool TProcess::Running() {
  if (Ended_) return false;
  int State = 0;
  rusage Usage{};
  if (wait4(Pid_, &State, WNOHANG, &Usage) == Pid_) Reap(State, Usage.ru_maxrss);
  return !Ended_;
}

// Gives the exit code only after a normal exit. Past the time-out it kills the whole group, so the
// child has ended whenever this returns. Ending tells a time-out from a death by signal.
std::optional<int> TProcess::WaitExit(double TimeoutSeconds) {
  auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds);
  while (Running() && Clock::now() < Until) Pause(0.01);
  if (!Ended_) {
    Kill();
    return std::nullopt;
  }
  if (!WIFEXITED(State_)) return std::nullopt;
  return WEXITSTATUS(State_);
}

void TProcess::Kill() {
  if (Ended_) return;
  kill(-Pid_, SIGKILL);
  int State = 0;
  rusage Usage{};
  // Blocks without a time limit, as SIGKILL cannot be caught or ignored. It also collects the
  // child, so no zombie is left.
  wait4(Pid_, &State, 0, &Usage);
  Reap(State, Usage.ru_maxrss);
  // Must follow Reap, which stores the real wait status. Ending, and through it RunCommand,
  // recognises a time-out by this value.
  State_ = -1;  // marks "killed by the harness"
}

void TProcess::Signal(int Number) {
  if (!Ended_) kill(-Pid_, Number);
}

std::string TProcess::Stdout() const { return ReadFile(Dir_.Path() + "/stdout"); }
std::string TProcess::Stderr() const { return ReadFile(Dir_.Path() + "/stderr"); }

std::string TProcess::Ending() const {
  if (!Ended_) return "still running";
  // Tested before the wait macros, since -1 is a mark set by Kill and not a status they can take
  // apart. RunCommand compares with this exact text, so the two must change together.
  if (State_ == -1) return "killed by the test after its time-out";
  if (WIFEXITED(State_)) return "exit code " + std::to_string(WEXITSTATUS(State_));
  if (WIFSIGNALED(State_)) return "signal " + std::to_string(WTERMSIG(State_));
  return "status " + std::to_string(State_);
}

TCommandResult RunCommand(const std::vector<std::string>& Args, const TEnvironment& Env,
                          double TimeoutSeconds) {
  TProcess Process(Args, Env);
  TCommandResult Result;
  // ExitCode becomes -1 for a time-out and for a death by signal alike; TimedOut tells them apart.
  // The output is copied into the result while Process still exists.
  auto Code = Process.WaitExit(TimeoutSeconds);
  Result.TimedOut = Process.Ending() == "killed by the test after its time-out";
  Result.ExitCode = Code.value_or(-1);
  Result.Out = Process.Stdout();
  Result.Err = Process.Stderr();
  return Result;
}

// ---- X servers ----

TXServer::~TXServer() { Server_.reset(); }

std::string TXServer::LogTail() const {
  return Tail(LogFile_.empty() ? Server_->Stderr() : ReadFile(LogFile_), 30);
}

void TXServer::Kill() { End(SIGKILL); }

void TXServer::End(int Signal) {
  Server_->Signal(Signal);
  if (!Server_->WaitExit(10)) Server_->Kill();
  ReleaseDisplay(std::stoi(Display_.substr(1)), ServerPid_);
}

std::unique_ptr<TXServer> StartXvfb(int Width, int Height, int Depth) {
  std::unique_ptr<TXServer> Server(new TXServer);
  Server->Dir_ = std::make_unique<TTempDir>();
  Server->LogFile_ = Server->Dir_->Path() + "/xvfb.log";
  std::string Screen = std::to_string(Width) + "x" + std::to_string(Height) + "x" + std::to_string(Depth);
  StartServer({"Xvfb", "{display}", "-screen", "0", Screen, "-nolisten", "tcp", "-noreset"}, Server->LogFile_,
              [] { return std::string(); }, Server->Server_, Server->Display_, Server->ServerPid_);
  return Server;
}

std::unique_ptr<TXServer> StartXorgDummy() {
  std::unique_ptr<TXServer> Server(new TXServer);
  Server->Dir_ = std::make_unique<TTempDir>();
  const std::string& Dir = Server->Dir_->Path();
  // Wide sync ranges so that the server keeps every mode line; no input devices, no VT.
  WriteFile(Dir + "/xorg.conf", R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
  Modeline "640x480" 25.175 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 16
  SubSection "Display"
    Depth 16
    Modes "1024x768" "800x600" "640x480"
    Virtual 1024 768
  EndSubSection
EndSection
)");
  std::filesystem::create_directory(Dir + "/conf.d");
  Server->LogFile_ = Dir + "/xorg.log";
  // The server itself, not the set-uid wrapper that some systems put in front of it (which
  // refuses a user outside the console): with the dummy driver, no input devices and no VT it
  // needs no privileges. -keeptty keeps it in the group that ends it.
  const char* Binary = "/usr/lib/xorg/Xorg";
  StartServer({Exists(Binary) ? Binary : "Xorg", "{display}", "-config", Dir + "/xorg.conf", "-configdir",
               Dir + "/conf.d", "-noreset", "-nolisten", "tcp", "-logfile", Server->LogFile_, "-sharevts",
               "-novtswitch", "-keeptty"},
              Dir + "/stderr.log", [&] { return ReadFile(Server->LogFile_); }, Server->Server_, Server->Display_,
              Server->ServerPid_);
  return Server;
}

namespace {

// A window manager holds the root's substructure redirect, which only one client can: twm
// announces itself in no other way.
bool RedirectHeld(const TXServer& Server) {
  Display* X = XOpenDisplay(Server.Display().c_str());
  if (!X) return false;
  // Read from the union of every client's masks: asking for the redirect to see whether it is
  // refused would take it for a moment, and a window manager that starts then gives up.
  XWindowAttributes Root{};
  const bool Held = XGetWindowAttributes(X, DefaultRootWindow(X), &Root) && (Root.all_event_masks & SubstructureRedirectMask);
  XCloseDisplay(X);
  return Held;
}

}  // namespace

// Writes the configuration, starts the manager and returns only once it manages the screen, so
// that windows opened afterwards are handled by it. Throws when the manager ends early or is not
// ready within 20 seconds.
TWindowManager::TWindowManager(const TXServer& Server, TWindowManagerKind Kind) {
  // Undecorated: every window without a frame.
  std::string Undecorated = R"(
  <applications>
    <application class="*"><decor>no</decor></application>
  </applications>)";
  WriteFile(Dir_.Path() + "/rc.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>)" +
                                         (Kind == TWindowManagerKind::OpenboxUndecorated ? Undecorated : "") +
                                         "\n</openbox_config>\n");
  TEnvironment Env = OnServer(Server);
  std::vector<std::string> Command{"openbox", "--sm-disable", "--config-file", Dir_.Path() + "/rc.xml"};
  if (Kind == TWindowManagerKind::Fluxbox) {
    Env.push_back("HOME=" + Dir_.Path());  // fluxbox writes its default configuration there
    Command = {"fluxbox", "-log", Dir_.Path() + "/fluxbox.log"};
  }
  if (Kind == TWindowManagerKind::Twm) {
    // As Debian's own configuration frames windows (SDL's is a transient of a window of its
    // own), but windows go where they ask to be, not where a person places them with the
    // mouse, and its fonts are the server's own: a server without font packages has no other.
    WriteFile(Dir_.Path() + "/twmrc",
              "NoGrabServer\nDecorateTransients\nUsePPosition \"on\"\nRandomPlacement\nTitleFont \"fixed\"\n"
              "ResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n");
    Command = {"twm", "-f", Dir_.Path() + "/twmrc"};
  }
  Manager_ = std::make_unique<TProcess>(Command, Env);
  for (auto Until = Clock::now() + std::chrono::seconds(20); Clock::now() < Until; Pause(0.1)) {
    if (!Manager_->Running())
      throw std::runtime_error(Command[0] + " ended (" + Manager_->Ending() + "): " + Manager_->Stderr());
    if (Kind == TWindowManagerKind::Twm) {
      if (RedirectHeld(Server)) return;
      continue;
    }
    // xprop prints "window id" only when the property is set, which managers following the EWMH
    // standard do once they run. A failed or timed-out xprop lacks the text too and simply leads
    // to another try.
    auto Check = RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, OnServer(Server), 5);
    if (Check.Out.find("window id") != std::string::npos) return;
  }
  throw std::runtime_error(Command[0] + " did not take the screen: " + Manager_->Stderr());
}

TWindowManager::~TWindowManager() { Manager_.reset(); }

TWeston::TWeston(const TXServer& Server, int Scale, int Width, int Height) {
  char Colour[16];
  std::snprintf(Colour, sizeof Colour, "0xff%02x%02x%02x", Background.R, Background.G, Background.B);
  // No panel, no screen lock and no animations: nothing but the background beside the
  // client's windows.
  WriteFile(Dir_.Path() + "/weston.ini", std::string("[shell]\nbackground-color=") + Colour +
                                             "\npanel-position=none\nlocking=false\nanimation=none\n"
                                             "startup-animation=none\nclose-animation=none\nfocus-animation=none\n");
  TEnvironment Env = OnServer(Server);
  Env.push_back("XDG_RUNTIME_DIR=" + Dir_.Path());
  Weston_ = std::make_unique<TProcess>(
      std::vector<std::string>{"weston", "--backend=x11-backend.so", "--scale=" + std::to_string(Scale),
                               "--width=" + std::to_string(Width), "--height=" + std::to_string(Height),
                               "--socket=wayland-tarvex", "--idle-time=0", "--config=" + Dir_.Path() + "/weston.ini"},
      Env);
  // Up once its output window is mapped and the shell has drawn the background into it.
  auto Ready = Poll<TRect>(60, Weston_.get(), [&]() -> std::optional<TRect> {
    if (!Exists(Socket())) return std::nullopt;
    for (const auto& Window : WindowTree(Server))
      if (Window.Name.rfind("Weston Compositor", 0) == 0 && Window.Area.Width == Width * Scale &&
          Window.Area.Height == Height * Scale) {
        TImage Screen = Screenshot(Server);
        if (Screen.At(Window.Area.X + Window.Area.Width / 2, Window.Area.Y + Window.Area.Height / 2) == Background)
          return Window.Area;
      }
    return std::nullopt;
  });
  if (!Ready)
    throw std::runtime_error("weston did not come up with a " + std::to_string(Width * Scale) + "x" +
                             std::to_string(Height * Scale) + " output (" + Weston_->Ending() + "): " + LogTail());
  Output_ = *Ready;
}

TWeston::~TWeston() { Weston_.reset(); }

TEnvironment TWeston::Clients() const {
  // The bare "DISPLAY" removes that variable, so a client cannot reach the X server behind the
  // compositor by way of it.
  return {"DISPLAY", "SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=wayland-tarvex", "XDG_RUNTIME_DIR=" + Dir_.Path()};
}

std::string TWeston::Socket() const { return Dir_.Path() + "/wayland-tarvex"; }

std::string TWeston::LogTail() const { return Tail(Weston_->Stderr() + Weston_->Stdout(), 30); }

// ---- the program ----

std::string TarvexBinary() { return TARVEX_BINARY; }

std::string BuiltGlassJpg() {
  return (std::filesystem::path(TarvexBinary()).parent_path() / "glass.jpg").string();
}

std::string GuardianBinary() {
  return (std::filesystem::path(TarvexBinary()).parent_path() / "tarvex-guardian").string();
}

std::string BitmapFontsConfiguration() { return TARVEX_BITMAP_FONTS_CONF; }

TEnvironment OnServer(const TXServer& Server) {
  // The three bare names are removed, so a client does not follow the tester's own Wayland
  // session, video driver choice or X authority file.
  return {"DISPLAY=" + Server.Display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY"};
}

std::unique_ptr<TProcess> StartTarvex(const TXServer& Server, const TEnvironment& Extra,
                                      const std::string& Binary) {
  // Checked here because TProcess would not throw for a missing binary: the child would merely
  // exit with 127, and the caller would learn of it later.
  if (!Exists(Binary)) throw std::runtime_error("the program is not built: " + Binary);
  return StartOnServer(Server, {Binary}, Extra);
}

std::unique_ptr<TProcess> StartOnServer(const TXServer& Server, const std::vector<std::string>& Command,
                                        const TEnvironment& Extra) {
  TEnvironment Env = OnServer(Server);
  // Extra comes after the server's entries, so it wins in ChildEnvironment: a bare "DISPLAY" in it
  // removes the one set by OnServer.
  Env.insert(Env.end(), Extra.begin(), Extra.end());
  return std::make_unique<TProcess>(Command, Env);
}

// ---- windows ----

bool WindowVisible(const TXServer& Server, const std::string& Caption) {
  // Looks once, without waiting. xdotool fails when nothing matches, so this is RunCommand and a
  // plain false rather than an exception from XClient.
  auto Result = RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + Literal(Caption) + "$"},
                           OnServer(Server), 10);
  return Result.ExitCode == 0 && !Result.Out.empty();
}

std::optional<TWindow> WaitForWindow(const TXServer& Server, const std::string& Caption,
                                     double TimeoutSeconds, TProcess* Program) {
  return Poll<TWindow>(TimeoutSeconds, Program, [&]() -> std::optional<TWindow> {
    auto Result = RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + Literal(Caption) + "$"},
                             OnServer(Server), 10);
    if (Result.ExitCode != 0) return std::nullopt;
    return InnermostOf(Result.Out, [&](const std::vector<std::string>& Command) {
      return RunCommand(Command, OnServer(Server), 10).Out;
    });
  });
}

std::optional<TWindow> InnermostOf(const std::string& Found,
                                   const std::function<std::string(const std::vector<std::string>&)>& Tree) {
  std::vector<TWindow> Matches;
  std::istringstream Lines(Found);
  for (std::string Line; std::getline(Lines, Line);)
    if (!Line.empty() && std::isdigit(static_cast<unsigned char>(Line[0]))) Matches.push_back(std::stoul(Line));
  for (TWindow Match : Matches) {
    // Its descendants, as xwininfo lists them in hexadecimal after its root and parent.
    const std::string Info = Tree({"xwininfo", "-tree", "-id", std::to_string(Match)});
    const std::string Descendants = Info.substr(std::min(Info.find(" child"), Info.size()));
    static const std::regex Id("0x[0-9a-f]+");
    bool Holds = false;
    for (auto It = std::sregex_iterator(Descendants.begin(), Descendants.end(), Id); It != std::sregex_iterator() && !Holds; ++It) {
      const TWindow Child = std::stoul(It->str(), nullptr, 16);
      Holds = Child != Match && std::find(Matches.begin(), Matches.end(), Child) != Matches.end();
    }
    if (!Holds) return Match;
  }
  return std::nullopt;
}

namespace {

// xwininfo's lines of windows: id, "name" or (has no name), size, and the absolute corner.
std::vector<TTreeWindow> ParseWindowLines(const std::string& Text) {
  std::vector<TTreeWindow> TreeWindows;
  std::istringstream Lines(Text);
  // A line such as 0x1e00007 "Box": ("a" "b")  300x120+4+20  +362+324 gives that id, the name Box
  // and the area {362, 324, 300, 120}. The offset glued to the size is relative to the parent and
  // is skipped. Headings do not match, and a nameless window gets an empty name.
  static const std::regex Line(
      R"re(^\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \(.*\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)\s*$)re");
  for (std::string Entry; std::getline(Lines, Entry);) {
    std::smatch Match;
    if (!std::regex_match(Entry, Match, Line)) continue;
    TreeWindows.push_back({std::stoul(Match[1], nullptr, 16), Match[2],
                       {std::stoi(Match[5]), std::stoi(Match[6]), std::stoi(Match[3]), std::stoi(Match[4])}});
  }
  return TreeWindows;
}

// The window as it is now, when it is viewable. A listing of the tree is older than
// the map: a box listed just after its creation has neither its name nor its place yet.
std::optional<TTreeWindow> ViewableWindow(const TXServer& Server, TWindow Window) {
  // The window may disappear between the listing and this call. That is an ordinary outcome here
  // and gives an empty result, hence RunCommand instead of XClient.
  auto Info = RunCommand({"xwininfo", "-id", std::to_string(Window)}, OnServer(Server), 10);
  if (Info.ExitCode != 0 || Info.Out.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
  std::smatch Name;
  std::regex_search(Info.Out, Name, std::regex(R"re(Window id: 0x[0-9a-f]+ "(.*)")re"));
  return TTreeWindow{Window, Name.empty() ? std::string() : std::string(Name[1]),
                     {Field(Info.Out, "Absolute upper-left X:"), Field(Info.Out, "Absolute upper-left Y:"),
                      Field(Info.Out, "Width:"), Field(Info.Out, "Height:")}};
}

}  // namespace

std::vector<TTreeWindow> WindowTree(const TXServer& Server) {
  // xwininfo walks the tree a request at a time: a window that goes meanwhile fails the walk
  // with BadWindow or BadDrawable, and the next walk no longer meets it.
  for (int Walk = 1;; ++Walk) {
    try {
      return ParseWindowLines(XClient(Server, {"xwininfo", "-root", "-tree"}));
    } catch (const std::runtime_error& Failed) {
      const std::string What = Failed.what();
      if (Walk == 5 || (What.find("Bad Window") == std::string::npos && What.find("Bad Drawable") == std::string::npos))
        throw;
    }
  }
}

std::optional<TTreeWindow> WaitForTreeWindow(const TXServer& Server, const std::string& Name,
                                             double TimeoutSeconds, TProcess* Program) {
  // The name must match in the listing and again in the fresh query, which also supplies the
  // current area. WindowTree lists nested windows, so a window inside a manager's frame is found
  // too.
  return Poll<TTreeWindow>(TimeoutSeconds, Program, [&]() -> std::optional<TTreeWindow> {
    for (const auto& Listed : WindowTree(Server))
      if (Listed.Name == Name)
        if (auto Window = ViewableWindow(Server, Listed.Id); Window && Window->Name == Name) return Window;
    return std::nullopt;
  });
}

std::optional<TTreeWindow> WaitForBox(const TXServer& Server, double TimeoutSeconds, TProcess* Program) {
  return Poll<TTreeWindow>(TimeoutSeconds, Program, [&]() -> std::optional<TTreeWindow> {
    // Lists only direct children of the root. The first viewable one whose name differs from
    // MainCaption counts as the box, even one without a name, so a manager's own frame or helper
    // window would count as well.
    for (const auto& Listed : ParseWindowLines(XClient(Server, {"xwininfo", "-root", "-children"})))
      if (auto Window = ViewableWindow(Server, Listed.Id); Window && Window->Name != MainCaption) return Window;
    return std::nullopt;
  });
}

TRect WindowArea(const TXServer& Server, TWindow Window) {
  // The window's own area in screen coordinates, without any frame. Throws through XClient when
  // the window is gone; FrameArea gives the outer area.
  std::string Info = XClient(Server, {"xwininfo", "-id", std::to_string(Window)});
  return {Field(Info, "Absolute upper-left X:"), Field(Info, "Absolute upper-left Y:"), Field(Info, "Width:"),
          Field(Info, "Height:")};
}

TRect FrameArea(const TXServer& Server, TWindow Window) {
  Display* X = XOpenDisplay(Server.Display().c_str());
  if (!X) throw std::runtime_error("cannot open display " + Server.Display());
  ::Window Root = 0, Parent = 0, *Children = nullptr, TopLevel = Window;
  unsigned Count = 0;
  for (bool Found = false; !Found;) {
    if (!XQueryTree(X, TopLevel, &Root, &Parent, &Children, &Count)) {
      XCloseDisplay(X);
      throw std::runtime_error("no window " + std::to_string(Window));
    }
    if (Children) XFree(Children);
    Found = Parent == Root;
    if (!Found) TopLevel = Parent;
  }
  int Left = 0, Top = 0;
  unsigned Width = 0, Height = 0, Border = 0, Depth = 0;
  XGetGeometry(X, TopLevel, &Root, &Left, &Top, &Width, &Height, &Border, &Depth);
  TRect Frame{Left, Top, static_cast<int>(Width + 2 * Border), static_cast<int>(Height + 2 * Border)};
  // A frame drawn by GTK (mutter's) keeps a margin for its shadow around what is seen: left,
  // right, top, bottom.
  Atom Type = None;
  int Format = 0;
  unsigned long Items = 0, After = 0;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(X, TopLevel, XInternAtom(X, "_GTK_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &Type,
                         &Format, &Items, &After, &Data) == Success &&
      Type == XA_CARDINAL && Format == 32 && Items == 4) {
    const long* Margin = reinterpret_cast<const long*>(Data);  // Xlib hands 32-bit items over as longs
    Frame = {Frame.X + static_cast<int>(Margin[0]), Frame.Y + static_cast<int>(Margin[2]),
             Frame.Width - static_cast<int>(Margin[0] + Margin[1]), Frame.Height - static_cast<int>(Margin[2] + Margin[3])};
  }
  if (Data) XFree(Data);
  XCloseDisplay(X);
  return Frame;
}

TRect ScreenArea(const TXServer& Server) {
  std::string Info = XClient(Server, {"xdpyinfo"});
  std::smatch Match;
  if (!std::regex_search(Info, Match, std::regex(R"(dimensions:\s+(\d+)x(\d+) pixels)")))
    throw std::runtime_error("xdpyinfo shows no dimensions");
  return {0, 0, std::stoi(Match[1]), std::stoi(Match[2])};
}

int ScreenDepth(const TXServer& Server) { return Field(XClient(Server, {"xdpyinfo"}), "depth of root window:"); }

void MoveMouse(const TXServer& Server, TWindow Window, int X, int Y) {
  XClient(Server, {"xdotool", "mousemove", "--window", std::to_string(Window), std::to_string(X), std::to_string(Y)});
}

void MoveMouseOnScreen(const TXServer& Server, int X, int Y) {
  XClient(Server, {"xdotool", "mousemove", std::to_string(X), std::to_string(Y)});
}

void PressKey(const TXServer& Server, const std::string& Key) { XClient(Server, {"xdotool", "key", Key}); }
// The key stays down until KeyUp is called for it.
void KeyDown(const TXServer& Server, const std::string& Key) { XClient(Server, {"xdotool", "keydown", Key}); }
void KeyUp(const TXServer& Server, const std::string& Key) { XClient(Server, {"xdotool", "keyup", Key}); }

void ResizeWindow(const TXServer& Server, TWindow Window, int Width, int Height) {
  XClient(Server, {"xdotool", "windowsize", std::to_string(Window), std::to_string(Width), std::to_string(Height)});
}

void FocusWindow(const TXServer& Server, TWindow Window) {
  // With --sync, xdotool returns only when the focus has changed, so a key pressed next goes to
  // this window.
  XClient(Server, {"xdotool", "windowfocus", "--sync", std::to_string(Window)});
}

void CloseWindow(const TXServer& Server, TWindow Window) {
  Display* X = XOpenDisplay(Server.Display().c_str());
  if (!X) throw std::runtime_error("cannot open display " + Server.Display());
  // Sends the message a window manager sends for its close button. The program gets to handle it,
  // and no window manager has to be running.
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = Window;
  Event.xclient.message_type = XInternAtom(X, "WM_PROTOCOLS", False);
  Event.xclient.format = 32;
  Event.xclient.data.l[0] = static_cast<long>(XInternAtom(X, "WM_DELETE_WINDOW", False));
  Event.xclient.data.l[1] = CurrentTime;
  XSendEvent(X, Window, False, NoEventMask, &Event);
  // Makes sure the server has processed the event before the connection closes.
  XSync(X, False);
  XCloseDisplay(X);
}

void DismissBox(const TXServer& Server, const TTreeWindow& Box) {
  // A box mapped but not yet reading its keys (a loaded machine) misses a Return: as a
  // person would, press it again while the box is still there.
  for (int Try = 0; Try < 10; ++Try) {
    auto Now = ViewableWindow(Server, Box.Id);
    if (!Now) return;
    // Without a window manager the keyboard follows the pointer.
    MoveMouseOnScreen(Server, Now->Area.X + Now->Area.Width / 2, Now->Area.Y + Now->Area.Height / 2);
    Pause(0.2);
    PressKey(Server, "Return");
    Pause(1.0);
  }
}

// ---- pictures ----

TRgb TImage::At(int X, int Y) const {
  // Rows follow one another, three bytes a pixel: in a picture 100 wide, (2, 1) starts at (100 +
  // 2) * 3 = 306. X and Y must lie inside the picture; nothing checks them here.
  std::size_t I = (std::size_t(Y) * Width + X) * 3;
  return {Rgb[I], Rgb[I + 1], Rgb[I + 2]};
}

TImage TImage::Crop(const TRect& Area) const {
  // Clips the area to the picture, so the part can be smaller than asked for: {-10, 0, 50, 20} on
  // a 100x100 picture gives columns 0 to 39, a part of 40x20.
  int Left = std::max(Area.X, 0), Top = std::max(Area.Y, 0);
  int Right = std::min(Area.X + Area.Width, Width), Bottom = std::min(Area.Y + Area.Height, Height);
  TImage Part;
  Part.Width = std::max(Right - Left, 0);
  Part.Height = std::max(Bottom - Top, 0);
  for (int Y = Top; Y < Bottom; ++Y)
    Part.Rgb.insert(Part.Rgb.end(), Rgb.begin() + (std::size_t(Y) * Width + Left) * 3,
                    Rgb.begin() + (std::size_t(Y) * Width + Right) * 3);
  return Part;
}

TImage Screenshot(const TXServer& Server) {
  // import can hold a server grab on a window that is closing: the time-out bounds it.
  auto Result = RunCommand({"import", "-window", "root", "-depth", "8", "ppm:-"}, OnServer(Server), 10);
  if (Result.ExitCode != 0)
    throw std::runtime_error("import failed (" + std::string(Result.TimedOut ? "timed out" : "error") +
                             "): " + Result.Err);
  return ParsePpm(Result.Out);
}

TImage ImageOfPpm(const std::string& Data) { return ParsePpm(Data); }

TImage SettledScreenshot(const TXServer& Server, const TRect& Area) {
  TImage Last = Screenshot(Server).Crop(Area);
  for (int Try = 0; Try < 30; ++Try) {
    Pause(0.2);
    TImage Now = Screenshot(Server).Crop(Area);
    if (Now == Last) return Now;
    Last = Now;
  }
  return Last;
}

TImage ScreenshotOf(const TXServer& Server, TWindow Window) {
  // Cut out of the picture of the whole screen, so whatever covers the window shows up in it, and
  // parts beyond the screen's edge are missing.
  return Screenshot(Server).Crop(WindowArea(Server, Window));
}

// ---- the screen ----

bool WaitForScreen(const TXServer& Server, int Width, int Height, double TimeoutSeconds) {
  // One connection serves the whole wait and is closed on every way out. Asking over it starts no
  // process, so the short pause below can catch a size that lasts only briefly.
  std::unique_ptr<Display, int (*)(Display*)> X(XOpenDisplay(Server.Display().c_str()), XCloseDisplay);
  if (!X) throw std::runtime_error("cannot open display " + Server.Display());
  auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds);
  do {
    // The root window follows the screen's size; XGetGeometry asks the server each time.
    Window Root = 0;
    int Left = 0, Top = 0;
    unsigned W = 0, H = 0, Border = 0, Depth = 0;
    if (XGetGeometry(X.get(), DefaultRootWindow(X.get()), &Root, &Left, &Top, &W, &H, &Border, &Depth) &&
        int(W) == Width && int(H) == Height)
      return true;
    Pause(0.005);
  } while (Clock::now() < Until);
  return false;
}

// ---- processes seen from outside ----

std::vector<pid_t> ChildProcesses(pid_t Parent, const std::string& Name) {
  std::vector<pid_t> Found;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc")) {
    const std::string Pid = Entry.path().filename();
    // Only entries made of digits alone are processes.
    if (Pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::string Stat = ReadFile(Entry.path() / "stat");
    // Takes the first opening and the last closing parenthesis: "42 (a) b) S 7" gives the name "a)
    // b", state S and parent 7. The kernel cuts program names here to 15 characters, so a longer
    // Name finds nothing.
    const auto Open = Stat.find('('), Close = Stat.rfind(')');
    if (Open == std::string::npos || Close == std::string::npos || Close < Open) continue;
    std::istringstream Rest(Stat.substr(Close + 1));
    char State = 0;
    pid_t Ppid = 0;
    if (Rest >> State >> Ppid && Ppid == Parent && Stat.substr(Open + 1, Close - Open - 1) == Name)
      Found.push_back(std::stoi(Pid));
  }
  return Found;
}

std::string CopyOfTheProgram(const std::string& Folder) {
  std::string Binary = Folder + "/tarvex";
  // Throws when the folder already holds a file of that name, since copy_file does not overwrite
  // by default.
  std::filesystem::copy_file(TarvexBinary(), Binary);
  std::filesystem::permissions(Binary, std::filesystem::perms::owner_all);
  return Binary;
}

// ---- this program ----

TRgb MeanOfTheWalls(const TImage& Client) {
  // Black pixels are left out of the mean, which excludes the blanked label as well. The channel
  // means are rounded down, and a picture without any other pixel gives a default TRgb.
  TImage Scene = SceneOnly(Client);
  long R = 0, G = 0, B = 0, N = 0;
  for (int Y = 0; Y < Scene.Height; ++Y)
    for (int X = 0; X < Scene.Width; ++X)
      if (TRgb C = Scene.At(X, Y); !IsBlack(C)) R += C.R, G += C.G, B += C.B, ++N;
  if (N == 0) return {};
  return {int(R / N), int(G / N), int(B / N)};
}

int CountPixels(const TImage& Image, bool (*Test)(TRgb)) {
  int Count = 0;
  for (int Y = 0; Y < Image.Height; ++Y)
    for (int X = 0; X < Image.Width; ++X) Count += Test(Image.At(X, Y));
  return Count;
}

TImage SceneOnly(const TImage& Client) {
  // Paints LabelArea black in a copy, so that tests with IsBlack pass over the label. The size
  // stays the same, so coordinates found in the result hold for Client too. The bounds below keep
  // small pictures from being overrun.
  TImage Scene = Client;
  for (int Y = LabelArea.Y; Y < std::min(LabelArea.Y + LabelArea.Height, Scene.Height); ++Y)
    for (int X = LabelArea.X; X < std::min(LabelArea.X + LabelArea.Width, Scene.Width); ++X)
      for (int C = 0; C < 3; ++C) Scene.Rgb[(std::size_t(Y) * Scene.Width + X) * 3 + C] = 0;
  return Scene;
}

std::pair<TPoint, TPoint> PointsOnTheWalls(const TImage& Client) {
  TImage Scene = SceneOnly(Client);
  // Takes the outermost pixels of the middle row that are not black; black gaps between them do
  // not matter.
  int Row = Scene.Height / 2, Left = -1, Right = -1;
  for (int X = 0; X < Scene.Width; ++X)
    if (!IsBlack(Scene.At(X, Row))) {
      if (Left < 0) Left = X;
      Right = X;
    }
  if (Left < 0 || Right - Left < 20) throw std::runtime_error("no walls across the middle row");
  // The points lie one quarter in from either end: with Left = 100 and Right = 500 they are at 200
  // and 400.
  int Quarter = (Right - Left) / 4;
  return {{Left + Quarter, Row}, {Right - Quarter, Row}};
}

std::string Why(const TProcess& Program) {
  return "the program: " + Program.Ending() + "; its stderr:\n" + Program.Stderr();
}

// The qualification is needed because this member hides the free function of the same name.
std::string TRunningTarvex::Why() const { return Drive::Why(*Program); }

TRunningTarvex RunTarvex(const TRunOptions& Options) {
  TRunningTarvex Run;
  // The Xorg variant has a fixed configuration, so the screen size in Options has no effect there.
  Run.Server = Options.XorgDummy ? StartXorgDummy() : StartXvfb(Options.ScreenWidth, Options.ScreenHeight, 24);
  // Started before the program, so that the manager is already in place when the main window is
  // first mapped.
  if (Options.WindowManager) Run.WindowManager = std::make_unique<TWindowManager>(*Run.Server, Options.Manager);
  Run.Program = Options.Command.empty() ? StartTarvex(*Run.Server, Options.Env, Options.Binary)
                                        : StartOnServer(*Run.Server, Options.Command, Options.Env);
  // Passing the program ends the wait early if it crashes; Why then adds its ending and stderr to
  // the message.
  auto Window = WaitForWindow(*Run.Server, MainCaption, 30, Run.Program.get());
  if (!Window) throw std::runtime_error("no window \"" + std::string(MainCaption) + "\" appeared; " + Run.Why());
  Run.Window = *Window;
  return Run;
}

TImage WaitForScene(const TRunningTarvex& Run, double TimeoutSeconds) {
  auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds);
  TImage Picture;
  do {
    Picture = Run.Look();
    TImage Scene = SceneOnly(Picture);
    // More than 100 pixels outside the label must not be black. The picture returned is the
    // untouched one, with the label still in it.
    if (Scene.Width * Scene.Height - CountPixels(Scene, IsBlack) > 100) return Picture;
    // Checked after the look, so an ended program is reported at once instead of after the full
    // time-out.
    if (!Run.Program->Running()) break;
    Pause(0.2);
  } while (Clock::now() < Until);
  throw std::runtime_error("the window shows no scene; " + Run.Why());
}

TImage LookWithMouseAt(const TRunningTarvex& Run, int X, int Y) {
  // X and Y count from the window's corner, not the screen's.
  MoveMouse(*Run.Server, Run.Window, X, Y);
  return SettledLook(Run);
}

namespace {

bool XRequestFailed = false;
int NoteXError(Display*, XErrorEvent*) {
  XRequestFailed = true;
  return 0;
}

// Waits until the window has been drawn Count times from now (each draw after the last one
// seen), or the bound has passed. A frame that the program presents draws the whole window.
void WaitForDraws(const TXServer& Server, TWindow Window, int Count, double TimeoutSeconds) {
  std::unique_ptr<Display, int (*)(Display*)> X(XOpenDisplay(Server.Display().c_str()), XCloseDisplay);
  if (!X) throw std::runtime_error("cannot open display " + Server.Display());
  int DamageEvent = 0, DamageError = 0;
  if (!XDamageQueryExtension(X.get(), &DamageEvent, &DamageError))
    throw std::runtime_error("the X server " + Server.Display() + " has no DAMAGE extension");
  // A window that has gone is said as such, not by Xlib's handler, which would end the test.
  XRequestFailed = false;
  struct THandler {
    int (*Previous)(Display*, XErrorEvent*) = XSetErrorHandler(NoteXError);
    ~THandler() { XSetErrorHandler(Previous); }
  } Handler;
  const Damage Watch = XDamageCreate(X.get(), Window, XDamageReportNonEmpty);
  XSync(X.get(), False);
  if (XRequestFailed) throw std::runtime_error("no window " + std::to_string(Window) + " to watch the frames of");
  const auto Until = Clock::now() + std::chrono::duration<double>(TimeoutSeconds);
  for (int Seen = 0; Seen < Count && !XRequestFailed;) {
    while (XPending(X.get()) > 0) {
      XEvent Event;
      XNextEvent(X.get(), &Event);
      if (Event.type != DamageEvent + XDamageNotify) continue;
      // Emptied, so that the next draw is told again.
      XDamageSubtract(X.get(), Watch, None, None);
      XFlush(X.get());
      ++Seen;
    }
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - Clock::now()).count();
    if (Seen >= Count || Left <= 0) break;
    pollfd Connection{ConnectionNumber(X.get()), POLLIN, 0};
    poll(&Connection, 1, static_cast<int>(std::min<long long>(Left, 100)));
  }
  // The watch goes with the connection; a window gone meanwhile is for the next look to tell.
}

}  // namespace

TImage SettledLook(const TRunningTarvex& Run) {
  // Frames run back to back, and those at rest look alike: two pictures alike are caught up
  // only with frames drawn between them. What came before shows by the third frame drawn after
  // it (the one under way, one asked for ahead, then one that begins after it), however long a
  // frame takes; the bound is against a program that draws no more.
  TImage Last = Run.Look();
  for (int Try = 0; Try < 20; ++Try) {
    WaitForDraws(*Run.Server, Run.Window, 3, 10);
    TImage Now = Run.Look();
    if (Now == Last) return Now;
    Last = Now;
  }
  return Last;
}

}  // namespace Drive
