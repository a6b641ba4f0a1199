// Program entry: bind the GL, bring up the application and its window, run the
// message loop, and end in order.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "DisplayMode.h"
#include "Forms.h"
#include "OpenGL.h"
#include "RenderPump.h"
#include "Tarvex_f.h"

int main() {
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
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const EProgramHalt& Halt) {
    ExitCode = Halt.ExitCode;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Application->Title.c_str(), E.what());
    ExitCode = 1;
  }

  // The pump is stopped before the window goes; no path leaves the screen in 640 x 480.
  StopRenderPump();
  if (Form1 != nullptr) RestoreDisplayMode();
  Application->DestroyMainForm();
  return ExitCode;
}
