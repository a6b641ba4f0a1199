#include "tests/support/PrivateXServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/FreeDisplay.h"

extern char** environ;

TPrivateXServer::TPrivateXServer(const std::vector<std::string>& Options) {
  std::vector<std::string> Server{"Xvfb", "{display}"};
  Server.insert(Server.end(), Options.begin(), Options.end());
  std::vector<std::string> Command = OnAFreeDisplay(FFolder.Path() + "/xvfb.log", Server);
  std::vector<char*> Argv;
  for (std::string& Word : Command) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  int Ready[2];
  if (pipe2(Ready, O_CLOEXEC) != 0) return;
  std::string Errors = FFolder.Path() + "/start.log";
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Ready[1], 1);
  posix_spawn_file_actions_addopen(&Actions, 2, Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int Failed = posix_spawnp(&FPid, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Ready[1]);
  if (Failed) {
    FPid = 0;
    close(Ready[0]);
    return;
  }
  // The script writes its line once the server is ready, or ends (and the pipe with it).
  std::string Line;
  char C = 0;
  while (read(Ready[0], &C, 1) == 1 && C != '\n') Line += C;
  close(Ready[0]);
  TStartedServer Started = ParseStartedServer(Line + "\n");
  if (Started.Number >= 0) FDisplay = ":" + std::to_string(Started.Number);
}

std::string TPrivateXServer::Why() const {
  std::ifstream Errors(FFolder.Path() + "/start.log");
  std::ostringstream Text;
  Text << Errors.rdbuf();
  return Text.str();
}

TPrivateXServer::~TPrivateXServer() {
  if (!FPid) return;
  kill(FPid, SIGTERM);
  waitpid(FPid, nullptr, 0);
}
