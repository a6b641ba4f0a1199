// The guardian is a process of its own (tarvex-guardian) holding the read end of a pipe;
// the write end is the program's alone, so the pipe ends when the program does, however
// it ends.
#include "ModeGuardian.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "Forms.h"
#include "ScreenMode.h"
#include "WindowManager.h"

extern char** environ;

namespace {

pid_t Guardian = 0;
int GuardianPipe = -1;  // the write end, close-on-exec: no other child of ours holds it

void Say(const std::string& Text) {
  std::fprintf(stderr, "%s: %s\n", Application->Title.c_str(), Text.c_str());
}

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

// A guardian that has ended already must not take the program with it through SIGPIPE.
void Tell(int Pipe, const std::string& Word) {
  sigset_t PipeSignal, Before;
  sigemptyset(&PipeSignal);
  sigaddset(&PipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &PipeSignal, &Before);
  ssize_t Written = 0;
  do Written = write(Pipe, Word.data(), Word.size());
  while (Written < 0 && errno == EINTR);
  if (Written < 0 && errno == EPIPE) {
    const timespec Now{};
    sigtimedwait(&PipeSignal, nullptr, &Now);
  }
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
}

}  // namespace

void GuardScreenMode(SDL_Window* Window, int Display, int Width, int Height) {
  if (Guardian != 0) return;  // the desktop's mode is guarded already
  const auto X = XWindowOf(Window);
  SDL_Rect Bounds{};
  if (!X || SDL_GetDisplayBounds(Display, &Bounds) != 0) return;
  TGuardedMode Guarded{XDisplayString(X->X), {}, Width, Height};
  std::string Why;
  const auto Desktop = RecordScreenMode(Guarded.Display, Bounds.x, Bounds.y, Why);
  if (!Desktop) return Say("the screen's mode is not guarded: " + Why);
  if (Desktop->Crtc.Width == Width && Desktop->Crtc.Height == Height) return;  // no mode changes
  Guarded.Desktop = *Desktop;

  int Ends[2];
  if (pipe2(Ends, O_CLOEXEC) != 0)
    return Say(std::string("the screen's mode is not guarded: no pipe: ") + std::strerror(errno));
  const std::string Path =
      (std::filesystem::path(ProgramFilePath()).parent_path() / "tarvex-guardian").string();
  pid_t Pid = 0;
  const int Error = SpawnGuardian(Path, GuardianArguments(Guarded), Ends[0], Pid);
  close(Ends[0]);
  if (Error != 0) {
    close(Ends[1]);
    return Say("the screen's mode is not guarded: cannot start " + Path + ": " + std::strerror(Error));
  }
  Guardian = Pid;
  GuardianPipe = Ends[1];
}

void DismissScreenModeGuardian() {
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
