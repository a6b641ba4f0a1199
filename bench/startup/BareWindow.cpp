// The baseline for the start-up benchmark: the same platform stack as the program (GL binding,
// application, a form of the same client size, the same GL format, a context, the form
// shown) with nothing drawn but a cleared frame, until Esc or a terminate request.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "platform/GLSurface.h"
#include "render/RenderingContext.h"
#include "scene/Motion.h"

namespace {

class TBareForm : public TForm {
 public:
  TBareForm() : TForm("Tarvex bare GL window", 466, 353) {}
  void FormKeyDown(TKeyCode& Key, TShiftState) override {
    if (Key == KeyEscape) Application->Terminate();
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
  TGLContext Context = nullptr;
  try {
    Application->Initialize();
    Application->CreateForm(BareForm);
    ChooseWindowGLFormat(BareForm);
    Context = CreateGLContext(BareForm);
    if (Context == nullptr) throw std::runtime_error("cannot create the GL rendering context");
    MakeGLContextCurrent(BareForm, Context);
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
    MakeGLContextCurrent(nullptr, nullptr);
    DeleteGLContext(Context);
  }
  Application->DestroyMainForm();
  return ExitCode;
}
