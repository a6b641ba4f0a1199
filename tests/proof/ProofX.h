// What the proof tests add to the end-to-end harness: an Xvfb on the displays kept for them
// (190-209), the program started there with the sanitizers' settings, and the few X clients
// they drive it with. Processes, temporary folders and commands are the harness's own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Drive.h"

namespace Proof {

class TXvfb {
 public:
  TXvfb(int Width = 1024, int Height = 768);
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  const std::string& Display() const { return Display_; }

 private:
  std::unique_ptr<Drive::TProcess> Server_;
  std::string Display_;
};

// The environment that runs a client on Server (X11 only, never Wayland).
Drive::TEnvironment OnServer(const TXvfb& Server);
// The settings the test command gives the sanitizers, so that a run by hand reports alike, and
// Mesa's driver kept mapped to the end so that the leak check can name what it holds.
Drive::TEnvironment SanitizerSettings();
// The lines of Stderr that are sanitizer reports; empty when there is none.
std::string SanitizerReports(const std::string& Stderr);

// Runs an X client on Server; its failure throws, since it is the test's plumbing that failed.
std::string XClient(const TXvfb& Server, const std::vector<std::string>& Args);

std::unique_ptr<Drive::TProcess> StartProgram(const TXvfb& Server, const Drive::TEnvironment& Extra = {},
                                              const std::string& Binary = Drive::TarvexBinary());
// The program's main window once mapped; nullopt on time-out or when the program ends first.
std::optional<Drive::TWindow> WaitForMainWindow(const TXvfb& Server, double TimeoutSeconds,
                                                Drive::TProcess& Program);

void MoveMouse(const TXvfb& Server, Drive::TWindow Window, int X, int Y);  // client pixels
void MoveMouseOnScreen(const TXvfb& Server, int X, int Y);
void Key(const TXvfb& Server, const std::string& Action, const std::string& Name);  // key, keydown, keyup
void Resize(const TXvfb& Server, Drive::TWindow Window, int Width, int Height);
Drive::TRect ClientArea(const TXvfb& Server, Drive::TWindow Window);

// R, G, B bytes of an area of the window's client area, rows top down.
std::vector<std::uint8_t> Grab(const TXvfb& Server, Drive::TWindow Window, const Drive::TRect& Area);

}  // namespace Proof
