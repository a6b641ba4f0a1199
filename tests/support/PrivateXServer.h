// An X server (Xvfb) of a test's own, for tests that must not share the pointer,
// the keyboard or the GLX extension with other tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class TPrivateXServer {
 public:
  // Starts Xvfb with the options on the first display number of First..Last that is
  // free, and waits until it takes connections; waits for a number to come free
  // when all are taken.
  TPrivateXServer(int First, int Last, const std::vector<std::string>& Options);
  ~TPrivateXServer();
  TPrivateXServer(const TPrivateXServer&) = delete;
  TPrivateXServer& operator=(const TPrivateXServer&) = delete;

  const std::string& Display() const { return FDisplay; }  // ":N"; empty if none started

 private:
  // One pass over the range; false when there is no Xvfb to start at all.
  bool StartOn(int First, int Last, const std::vector<std::string>& Options);
  pid_t FPid = 0;
  std::string FDisplay;
};
