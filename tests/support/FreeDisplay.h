// X servers on display numbers that are free when they start. scripts/xserver.sh chooses the
// numbers for every server the tests, the benchmarks and the scripts start; the tests run it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The command that starts Server ("{display}" in it stands for the number, ":417") on a free
// display, the server's output in Log. Once the server takes connections it writes
// "NUMBER PID\n" on stdout; it ends with the server and passes on the signals that end it.
std::vector<std::string> OnAFreeDisplay(const std::string& Log, const std::vector<std::string>& Server);

struct TStartedServer {
  int Number = -1;  // -1 until the line is there
  pid_t Pid = 0;
};
TStartedServer ParseStartedServer(const std::string& Stdout);

// The server Pid holds display Number: its lock file names it.
bool HoldsDisplay(int Number, pid_t Pid);
// After a server was killed (it leaves its lock file and socket behind, and they would keep the
// number taken): removes them when they are still its own.
void ReleaseDisplay(int Number, pid_t Pid);
