#include "tests/support/FreeDisplay.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::string LockFile(int Number) { return "/tmp/.X" + std::to_string(Number) + "-lock"; }

}  // namespace

std::vector<std::string> OnAFreeDisplay(const std::string& Log, const std::vector<std::string>& Server) {
  std::vector<std::string> Command{"bash", TARVEX_XSERVER_SCRIPT, Log};
  Command.insert(Command.end(), Server.begin(), Server.end());
  return Command;
}

TStartedServer ParseStartedServer(const std::string& Stdout) {
  TStartedServer Started;
  int Number = -1;
  long Pid = 0;
  char End = 0;
  if (std::sscanf(Stdout.c_str(), "%d %ld%c", &Number, &Pid, &End) == 3 && End == '\n' && Number >= 0 && Pid > 0) {
    Started.Number = Number;
    Started.Pid = static_cast<pid_t>(Pid);
  }
  return Started;
}

bool HoldsDisplay(int Number, pid_t Pid) {
  std::ifstream Lock(LockFile(Number));
  long Holder = 0;
  return Lock >> Holder && Holder == Pid;
}

void ReleaseDisplay(int Number, pid_t Pid) {
  if (!HoldsDisplay(Number, Pid)) return;  // ended in order, and the number may be another's already
  std::error_code Ignored;
  std::filesystem::remove(LockFile(Number), Ignored);
  std::filesystem::remove("/tmp/.X11-unix/X" + std::to_string(Number), Ignored);
}
