// The guardian is a process of its own (tarvex-guardian) holding the read end of a pipe;
// the write end is the program's alone, so the pipe ends when the program does, however
// it ends.
#include "platform/ModeGuardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "screenmode/ModeHolders.h"
#include "screenmode/ScreenMode.h"
#include "screenmode/XErrorTrap.h"
#include "platform/Files.h"
#include "platform/Forms.h"

extern char** environ;

namespace {

std::optional<TGuardedMode> Held;  // what this program switched or joined, while it holds it
// On Xwayland: the CRTC as it was while Xwayland emulates the program's mode on it, and the
// connection the emulation belongs to (SDL's, which owns the window).
std::optional<TCrtcMode> Emulated;
Display* EmulatedFor = nullptr;
bool EmulationUnseen = false;  // the compositor showed none: a further Enter asks for none

std::mutex GuardianLock;  // the watcher may start a new guardian at any time
pid_t Guardian = 0;
int GuardianPipe = -1;  // the write end, close-on-exec: no other child of ours holds it
std::thread* Watcher = nullptr;  // never destroyed: an exit() while it runs must not end in std::terminate
int StopWatching = -1;


// posix_spawn, not fork: the program runs the GL's threads. A session of its own keeps a
// Ctrl-C or a hang-up of the program's terminal from ending the guardian with the program;
// of the program's files it gets the pipe's read end as its input, and stdout and stderr.
int SpawnGuardian(const std::string& Path, const std::vector<std::string>& Words, int ReadEnd, pid_t& Pid) {
  std::vector<char*> Argv{const_cast<char*>(Path.c_str())};
  for (const std::string& Word : Words) Argv.push_back(const_cast<char*>(Word.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Files;
  posix_spawn_file_actions_init(&Files);
  posix_spawn_file_actions_adddup2(&Files, ReadEnd, STDIN_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&Files, STDERR_FILENO + 1);
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  sigset_t NoSignals;
  sigemptyset(&NoSignals);
  posix_spawnattr_setsigmask(&Attributes, &NoSignals);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  const int Error = posix_spawn(&Pid, Path.c_str(), &Files, &Attributes, Argv.data(), environ);
  posix_spawnattr_destroy(&Attributes);
  posix_spawn_file_actions_destroy(&Files);
  return Error;
}

// A new guardian with its pipe; "" or what went wrong.
std::string StartGuardian(const TGuardedMode& Guarded) {
  int Ends[2];
  if (pipe2(Ends, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
  const std::string Path =
      (std::filesystem::path(ProgramFilePath()).parent_path() / "tarvex-guardian").string();
  pid_t Pid = 0;
  const int Error = SpawnGuardian(Path, GuardianArguments(Guarded), Ends[0], Pid);
  close(Ends[0]);
  if (Error != 0) {
    close(Ends[1]);
    return "cannot start " + Path + ": " + std::strerror(Error);
  }
  Guardian = Pid;
  GuardianPipe = Ends[1];
  return {};
}

std::string HowItEnded(int State) {
  if (!WIFSIGNALED(State)) return "exit code " + std::to_string(WEXITSTATUS(State));
  const char* Signal = sigabbrev_np(WTERMSIG(State));
  return Signal ? std::string("killed by SIG") + Signal : "killed by signal " + std::to_string(WTERMSIG(State));
}

// While the mode holds: a guardian that ends (killed, or it failed) is replaced at once, and
// said so once. Its end closes the pipe's read end, which the write end then reports: the
// watcher sleeps until that or its stop.
void Watch(TGuardedMode Guarded) {
  for (;;) {
    int Pipe = -1;
    {
      std::lock_guard<std::mutex> Hold(GuardianLock);
      Pipe = GuardianPipe;
    }
    pollfd Waits[2] = {{StopWatching, POLLIN, 0}, {Pipe, 0, 0}};
    if (poll(Waits, Pipe >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (Waits[0].revents) return;
    if (!(Waits[1].revents & (POLLERR | POLLHUP))) continue;
    std::lock_guard<std::mutex> Hold(GuardianLock);
    if (Guardian == 0 || GuardianPipe != Pipe) continue;
    // Nothing reads the pipe: the guardian has ended, or ends now.
    int State = 0;
    const bool Reaped = waitpid(Guardian, &State, 0) == Guardian;
    close(GuardianPipe);
    Guardian = 0;
    GuardianPipe = -1;
    const std::string Failed = StartGuardian(Guarded);
    ReportOnStderr("the screen mode's guardian has ended" + (Reaped ? " (" + HowItEnded(State) + ")" : std::string()) +
                   "; " + (Failed.empty() ? "a new one guards the mode" : "the mode is not guarded now: " + Failed));
  }
}

void StartWatching(const TGuardedMode& Guarded) {
  StopWatching = eventfd(0, EFD_CLOEXEC);
  if (StopWatching < 0) return ReportOnStderr(std::string("the screen mode's guardian is not watched: ") + std::strerror(errno));
  Watcher = new std::thread(Watch, Guarded);
}

void StopWatchingTheGuardian() {
  if (!Watcher) return;
  const std::uint64_t One = 1;
  while (write(StopWatching, &One, sizeof One) < 0 && errno == EINTR) {
  }
  Watcher->join();
  delete Watcher;
  Watcher = nullptr;
  close(StopWatching);
  StopWatching = -1;
}

// A guardian that has ended already only makes the write fail: the program ignores SIGPIPE
// from its start.
void Tell(int Pipe, const std::string& Word) {
  ssize_t Written = 0;
  do Written = write(Pipe, Word.data(), Word.size());
  while (Written < 0 && errno == EINTR);
}

void DismissGuardian() {
  StopWatchingTheGuardian();
  if (Guardian == 0) return;
  Tell(GuardianPipe, "restored\n");
  close(GuardianPipe);
  GuardianPipe = -1;
  // It ends as soon as it reads the word. One that does not is left to end by itself
  // rather than hold up the program.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    const pid_t Reaped = waitpid(Guardian, nullptr, WNOHANG);
    if (Reaped == Guardian || (Reaped < 0 && errno != EINTR) || std::chrono::steady_clock::now() > Until)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Guardian = 0;
}

// The window's client area in root coordinates, as the server has it now.
bool WindowArea(const TXWindow& W, SDL_Rect& Area) {
  TErrorTrap MayBeGone(W.X);
  XWindowAttributes Attributes;
  Window Child = 0;
  if (!XGetWindowAttributes(W.X, W.Id, &Attributes) ||
      !XTranslateCoordinates(W.X, W.Id, DefaultRootWindow(W.X), 0, 0, &Area.x, &Area.y, &Child))
    return false;
  Area.w = Attributes.width;
  Area.h = Attributes.height;
  return MayBeGone.Error().empty();
}

SDL_Rect PictureOf(const TCrtcMode& Crtc) { return {Crtc.X, Crtc.Y, Crtc.Width, Crtc.Height}; }

// Another instance's switch of this CRTC to the mode it shows now, still in use.
std::optional<TGuardedMode> LiveHolderOf(Display* X, const TCrtcMode& Crtc) {
  for (const TGuardedMode& Other : ReadModeHolders(X))
    if (Other.Desktop.Crtc.Crtc == Crtc.Crtc && Other.ProgramMode == Crtc.Mode && HolderLives(X, Other.Holder))
      return Other;
  return std::nullopt;
}

// Listed as a holder and guarded, under the caller's grab.
void Hold(Display* X, const TGuardedMode& Guarded) {
  JoinModeHolders(X, Guarded);
  std::lock_guard<std::mutex> Lock(GuardianLock);
  if (const std::string Failed = StartGuardian(Guarded); !Failed.empty())
    ReportOnStderr("the screen's mode is not guarded: " + Failed);
}

// Under the grab, from the window's client area in root coordinates. A switch the server
// refuses is undone here but for the guardian, which cannot hear the word before the grab ends.
TModeSwitch SwitchUnderGrab(Display* X, const std::string& DisplayName, Window Id, const SDL_Rect& Client,
                            int Width, int Height, SDL_Rect& Area, bool& Refused) {
  std::string Why;
  TServerGrab Grab(X);
  const auto Layout = ReadScreenLayout(X, Why);
  if (!Layout) return TModeSwitch::NoRandR;
  if (Held) {
    // Enter again: the monitor that was switched stays so, and no other is.
    if (auto Crtc = ReadCrtcMode(X, Held->Desktop.Crtc.Crtc, Why); Crtc && Crtc->Mode != None)
      Area = PictureOf(*Crtc);
    return TModeSwitch::Switched;
  }
  const auto Crtc = CrtcUnder(*Layout, Client.x, Client.y, Client.w, Client.h);
  if (!Crtc) return TModeSwitch::NotOffered;
  Area = PictureOf(*Crtc);
  if (Crtc->Width == Width && Crtc->Height == Height) {
    // Another instance's mode is this one's too, and goes back when the last of them ends;
    // a mode the monitor had of its own is nobody's to put back.
    auto Joined = LiveHolderOf(X, *Crtc);
    if (!Joined) return TModeSwitch::Switched;
    Joined->Display = DisplayName;
    Joined->Holder = Id;
    Hold(X, *Joined);
    Held = Joined;
  } else {
    const RRMode Mode = ModeOfSize(X, *Crtc, Width, Height);
    if (Mode == None) return TModeSwitch::NotOffered;
    const TGuardedMode Guarded{DisplayName, *Layout->ModeOf(Crtc->Crtc), Mode, Id};
    // Recorded and guarded before it changes: a program that dies in its own mode cannot
    // put the desktop's back.
    Hold(X, Guarded);
    if (!SwitchCrtc(X, *Layout, Crtc->Crtc, Mode, Why)) {
      LeaveModeHolders(X, Guarded);
      ReportOnStderr("the screen's mode does not change: " + Why);
      Refused = true;
      return TModeSwitch::NotOffered;
    }
    if (auto Now = ReadCrtcMode(X, Crtc->Crtc, Why)) Area = PictureOf(*Now);
    Held = Guarded;
  }
  return TModeSwitch::Switched;
}

SDL_Rect EmulatedPicture(const TCrtcMode& Crtc, int Width, int Height) {
  if (Crtc.Rotate & (RR_Rotate_90 | RR_Rotate_270)) std::swap(Width, Height);
  return {Crtc.X, Crtc.Y, Width, Height};
}

// Xwayland emulates a CRTC's mode for the client that changes it alone, and scales that
// client's window of the mode's size at the CRTC's corner over the output. The emulation is
// the window's connection's own and ends with it, however the program ends: there is nothing
// for a guardian to put back, nor for other instances to share.
TModeSwitch EmulateOnXwayland(const TXWindow& W, const SDL_Rect& Client, int Width, int Height, SDL_Rect& Area) {
  std::string Why;
  if (Emulated) {
    Area = EmulatedPicture(*Emulated, Width, Height);
    return TModeSwitch::Switched;
  }
  const auto Layout = ReadScreenLayout(W.X, Why);
  if (!Layout) return TModeSwitch::NoRandR;
  const auto Crtc = CrtcUnder(*Layout, Client.x, Client.y, Client.w, Client.h);
  if (!Crtc) return TModeSwitch::NotOffered;
  Area = PictureOf(*Crtc);
  if (EmulationUnseen || (Crtc->Width == Width && Crtc->Height == Height)) return TModeSwitch::Switched;
  const RRMode Mode = ModeOfSize(W.X, *Crtc, Width, Height);
  if (Mode == None) return TModeSwitch::NotOffered;
  if (!SwitchCrtcAlone(W.X, *Crtc, Mode, Why)) {
    ReportOnStderr("the screen's mode does not change: " + Why);
    return TModeSwitch::NotOffered;
  }
  Emulated = *Crtc;
  EmulatedFor = W.X;
  // Xwayland goes on telling the CRTC's own mode: the picture is the mode's at its corner.
  Area = EmulatedPicture(*Crtc, Width, Height);
  return TModeSwitch::Switched;
}

}  // namespace

TModeSwitch SwitchMonitorUnderWindow(const TXWindow& W, int Width, int Height, SDL_Rect& Area) {
  SDL_Rect Client{};
  if (!WindowArea(W, Client)) return TModeSwitch::NotOffered;
  if (Emulated || IsXwayland(W.X)) return EmulateOnXwayland(W, Client, Width, Height, Area);
  const std::string DisplayName = XDisplayString(W.X);
  TXDisplay X = OpenXDisplay(DisplayName);
  if (!X) return TModeSwitch::NoRandR;
  const bool WasHeld = Held.has_value();
  bool Refused = false;
  const TModeSwitch Switch = SwitchUnderGrab(X.get(), DisplayName, W.Id, Client, Width, Height, Area, Refused);
  if (Refused) DismissGuardian();  // all is as it was
  if (!WasHeld && Held && Guardian != 0) StartWatching(*Held);
  return Switch;
}

bool ModeEmulated() { return Emulated.has_value(); }

void DropUnseenEmulatedMode() {
  EmulationUnseen = true;
  RestoreMonitorMode();
}

void RestoreMonitorMode() {
  if (Emulated) {
    std::string Why;
    if (!SwitchCrtcAlone(EmulatedFor, *Emulated, Emulated->Mode, Why))
      ReportOnStderr("the screen's mode cannot be put back: " + Why);
    Emulated.reset();
    return;
  }
  if (!Held) return;
  const TGuardedMode Guarded = *Held;
  Held.reset();
  StopWatchingTheGuardian();
  if (TXDisplay X = OpenXDisplay(Guarded.Display)) {
    std::string Why;
    bool PutBack = true;
    {
      TServerGrab Grab(X.get());
      if (!LeaveModeHolders(X.get(), Guarded)) PutBack = PutBackScreenMode(X.get(), Guarded.Desktop, Why);
    }
    if (!PutBack) ReportOnStderr("the screen's mode cannot be put back: " + Why);
  }
  DismissGuardian();
}
