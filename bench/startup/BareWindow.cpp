// The baseline for the start-up benchmark: the same platform stack as the program (GL binding,
// application, a form of the same client size, the same pixel format, a context, the form
// shown) with nothing drawn but a cleared frame, until Esc or a terminate request.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "Forms.h"
#include "GLSurface.h"
#include "Motion.h"
#include "OpenGL.h"
#include "RenderingContext.h"

namespace {

class TBareForm : public TForm {
 public:
  TBareForm() : TForm("Tarvex bare GL window", 466, 353) {}
  void FormKeyDown(TVirtualKey& Key, TShiftState) override {
    if (Key == VK_ESCAPE) Application->Terminate();
  }
};

TBareForm* BareForm = nullptr;

}  // namespace

int main() {
  if (!InitGLBinding()) {
    std::fprintf(stderr, "bench_startup_bare: %s\n", GLBindingError().c_str());
    return 1;
  }
  int ExitCode = 0;
  HGLRC Context = nullptr;
  try {
    Application->Initialize();
    Application->CreateForm(BareForm);
    ChooseWindowPixelFormat(BareForm);
    Context = wglCreateContext(BareForm);
    if (Context == nullptr) throw std::runtime_error("cannot create the GL rendering context");
    wglMakeCurrent(BareForm, Context);
    BareForm->Show();
    while (Application->ProcessMessages()) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      SwapBuffers(BareForm);
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_startup_bare: %s\n", E.what());
    ExitCode = 1;
  }
  if (Context != nullptr) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(Context);
  }
  Application->DestroyMainForm();
  return ExitCode;
}
