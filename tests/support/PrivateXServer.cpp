#include "tests/support/PrivateXServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {

bool Exists(const std::string& Path) { return access(Path.c_str(), F_OK) == 0; }

// The process that holds the display's lock file (the X server writes its pid there).
pid_t LockHolder(const std::string& LockFile) {
  FILE* Lock = std::fopen(LockFile.c_str(), "r");
  if (!Lock) return 0;
  long Pid = 0;
  if (std::fscanf(Lock, "%ld", &Pid) != 1) Pid = 0;
  std::fclose(Lock);
  return static_cast<pid_t>(Pid);
}

}  // namespace

TPrivateXServer::TPrivateXServer(int First, int Last, const std::vector<std::string>& Options) {
  // When more test programs run at once than the range has numbers, wait for one
  // to come free rather than fail.
  for (int Round = 0; Round < 180 && FDisplay.empty(); ++Round) {
    if (Round > 0) usleep(500000);
    if (!StartOn(First, Last, Options)) return;
  }
}

bool TPrivateXServer::StartOn(int First, int Last, const std::vector<std::string>& Options) {
  for (int Number = First; Number <= Last && FDisplay.empty(); ++Number) {
    std::string N = std::to_string(Number);
    if (Exists("/tmp/.X" + N + "-lock")) continue;
    std::string Name = ":" + N;
    std::vector<char*> Argv{const_cast<char*>("Xvfb"), Name.data()};
    for (const std::string& Option : Options) Argv.push_back(const_cast<char*>(Option.c_str()));
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    int Failed = posix_spawnp(&FPid, "Xvfb", &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Failed) return false;  // no Xvfb at all
    // Ready once it holds the lock and its socket is there; gone at once when
    // another server took the number first.
    for (int Wait = 0; Wait < 100; ++Wait) {
      if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
        FPid = 0;
        break;
      }
      if (LockHolder("/tmp/.X" + N + "-lock") == FPid && Exists("/tmp/.X11-unix/X" + N)) {
        FDisplay = Name;
        break;
      }
      usleep(100000);
    }
    if (FDisplay.empty() && FPid) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
      FPid = 0;
    }
  }
  return true;
}

TPrivateXServer::~TPrivateXServer() {
  if (!FPid) return;
  kill(FPid, SIGTERM);
  waitpid(FPid, nullptr, 0);
}
