// An X server (Xvfb) of a test's own, for tests that must not share the pointer,
// the keyboard or the GLX extension with other tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

class TPrivateXServer {
 public:
  // Starts Xvfb with the options on a display number that is free, and waits until it
  // takes connections. Why() tells what went wrong when none started.
  explicit TPrivateXServer(const std::vector<std::string>& Options);
  ~TPrivateXServer();
  TPrivateXServer(const TPrivateXServer&) = delete;
  TPrivateXServer& operator=(const TPrivateXServer&) = delete;

  const std::string& Display() const { return FDisplay; }  // ":N"; empty if none started
  std::string Why() const;

 private:
  TTempFolder FFolder;  // the server's log
  pid_t FPid = 0;       // the script that started it, and stays while it runs
  std::string FDisplay;
};
