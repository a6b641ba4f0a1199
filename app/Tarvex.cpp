// Program entry: answer --help and --version, bind the GL, bring up the application and its
// window, run the message loop, and end in order.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/CommandLine.h"
#include "app/DisplayMode.h"
#include "app/MainWindow.h"
#include "app/RenderPump.h"
#include "opengl/OpenGL.h"
#include "platform/Forms.h"

int main(int Count, char** Words) {
  if (auto Answer = AnswerCommandLine({Words + 1, Words + Count})) {
    if (!Answer->Err.empty()) ReportOnStderr(Answer->Err);
    if (std::fputs(Answer->Out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      ReportOnStderr(std::string("cannot write to stdout: ") + std::strerror(errno));
      return 1;
    }
    return Answer->ExitCode;
  }

  // Without the GL and GLU libraries, or with one that lacks a function the program calls,
  // nothing can be drawn: say what is missing and stop before any window opens.
  std::string Missing = InitGLBinding() ? MissingCalledEntryPoints() : GLBindingError();
  if (!Missing.empty()) {
    Application->ShowException(std::runtime_error(Missing));
    return 1;
  }

  int ExitCode = 0;
  try {
    Application->Initialize();
    Application->CreateForm(MainWindow);
    Application->Run();
  } catch (const EProgramHalt& Halt) {
    ExitCode = Halt.ExitCode;
  } catch (const std::exception& E) {
    ReportOnStderr(E.what());
    ExitCode = 1;
  }

  // The pump is stopped before the window goes; no path leaves the screen in 640 x 480.
  StopRenderPump();
  if (MainWindow != nullptr) RestoreDisplayMode();
  Application->DestroyMainForm();
  return ExitCode;
}
