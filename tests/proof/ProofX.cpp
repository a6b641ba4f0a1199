#include "ProofX.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace Proof {

namespace {

std::string Joined(const std::vector<std::string>& Args) {
  std::string Text;
  for (const auto& Arg : Args) Text += (Text.empty() ? "" : " ") + Arg;
  return Text;
}

int Field(const std::string& Text, const std::string& Label) {
  std::smatch Match;
  if (!std::regex_search(Text, Match, std::regex(Label + R"(\s*(-?\d+))")))
    throw std::runtime_error("no \"" + Label + "\" in: " + Text);
  return std::stoi(Match[1]);
}

}  // namespace

TXvfb::TXvfb(int Width, int Height) {
  std::string Screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
  for (int Number = 190; Number <= 209; ++Number) {
    std::string Lock = "/tmp/.X" + std::to_string(Number) + "-lock";
    if (std::filesystem::exists(Lock) || std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(Number)))
      continue;
    Display_ = ":" + std::to_string(Number);
    Server_ = std::make_unique<Drive::TProcess>(
        std::vector<std::string>{"Xvfb", Display_, "-screen", "0", Screen, "-nolisten", "tcp", "-noreset"},
        Drive::TEnvironment{});
    for (int Try = 0; Try < 300 && Server_->Running(); ++Try) {
      // Ours only when the lock names our server: another may have taken the number first.
      std::ifstream LockFile(Lock);
      pid_t Owner = 0;
      LockFile >> Owner;
      if (Owner == Server_->Pid() && Drive::RunCommand({"xdpyinfo", "-display", Display_}, {}, 5).ExitCode == 0)
        return;
      Drive::Pause(0.1);
    }
    Server_.reset();
  }
  throw std::runtime_error("no Xvfb could be started on a display of 190-209");
}

TXvfb::~TXvfb() { Server_.reset(); }

Drive::TEnvironment OnServer(const TXvfb& Server) {
  return {"DISPLAY=" + Server.Display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY"};
}

Drive::TEnvironment SanitizerSettings() {
  return {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0",
          "LSAN_OPTIONS=suppressions=" TARVEX_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0",
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1", "LD_PRELOAD=" KEEP_MESA_DRIVER_MAPPED};
}

std::string SanitizerReports(const std::string& Stderr) {
  std::istringstream Lines(Stderr);
  std::string Reports;
  for (std::string Line; std::getline(Lines, Line);)
    if (Line.find("ERROR: AddressSanitizer") != std::string::npos ||
        Line.find("ERROR: LeakSanitizer") != std::string::npos ||
        Line.find("runtime error:") != std::string::npos)
      Reports += Line + "\n";
  return Reports;
}

std::string XClient(const TXvfb& Server, const std::vector<std::string>& Args) {
  auto Result = Drive::RunCommand(Args, OnServer(Server), 15);
  if (Result.ExitCode != 0)
    throw std::runtime_error(Joined(Args) + " failed (" +
                             (Result.TimedOut ? "timed out" : "exit " + std::to_string(Result.ExitCode)) +
                             "): " + Result.Err);
  return Result.Out;
}

std::unique_ptr<Drive::TProcess> StartProgram(const TXvfb& Server, const Drive::TEnvironment& Extra,
                                              const std::string& Binary) {
  if (!std::filesystem::exists(Binary)) throw std::runtime_error("the program is not built: " + Binary);
  Drive::TEnvironment Env = OnServer(Server);
  for (const auto& Setting : SanitizerSettings()) Env.push_back(Setting);
  Env.insert(Env.end(), Extra.begin(), Extra.end());
  return std::make_unique<Drive::TProcess>(std::vector<std::string>{Binary}, Env);
}

std::optional<Drive::TWindow> WaitForMainWindow(const TXvfb& Server, double TimeoutSeconds,
                                                Drive::TProcess& Program) {
  for (double Waited = 0; Waited < TimeoutSeconds; Waited += 0.1) {
    auto Found = Drive::RunCommand(
        {"xdotool", "search", "--onlyvisible", "--name", R"(^Tarvex \(glReadPixels\)$)"}, OnServer(Server), 10);
    if (Found.ExitCode == 0 && !Found.Out.empty()) return std::stoul(Found.Out);
    if (!Program.Running()) return std::nullopt;
    Drive::Pause(0.1);
  }
  return std::nullopt;
}

void MoveMouse(const TXvfb& Server, Drive::TWindow Window, int X, int Y) {
  XClient(Server, {"xdotool", "mousemove", "--window", std::to_string(Window), std::to_string(X), std::to_string(Y)});
}

void MoveMouseOnScreen(const TXvfb& Server, int X, int Y) {
  XClient(Server, {"xdotool", "mousemove", std::to_string(X), std::to_string(Y)});
}

void Key(const TXvfb& Server, const std::string& Action, const std::string& Name) {
  XClient(Server, {"xdotool", Action, Name});
}

void Resize(const TXvfb& Server, Drive::TWindow Window, int Width, int Height) {
  XClient(Server, {"xdotool", "windowsize", std::to_string(Window), std::to_string(Width), std::to_string(Height)});
}

Drive::TRect ClientArea(const TXvfb& Server, Drive::TWindow Window) {
  std::string Info = XClient(Server, {"xwininfo", "-id", std::to_string(Window)});
  return {Field(Info, "Absolute upper-left X:"), Field(Info, "Absolute upper-left Y:"), Field(Info, "Width:"),
          Field(Info, "Height:")};
}

std::vector<std::uint8_t> Grab(const TXvfb& Server, Drive::TWindow Window, const Drive::TRect& Area) {
  std::string Geometry = std::to_string(Area.Width) + "x" + std::to_string(Area.Height) + "+" +
                         std::to_string(Area.X) + "+" + std::to_string(Area.Y);
  std::string Bytes = XClient(Server, {"import", "-window", std::to_string(Window), "-crop", Geometry, "-depth",
                                       "8", "rgb:-"});
  if (Bytes.size() != std::size_t(Area.Width) * Area.Height * 3)
    throw std::runtime_error("import gave " + std::to_string(Bytes.size()) + " bytes for " + Geometry);
  return {Bytes.begin(), Bytes.end()};
}

}  // namespace Proof
