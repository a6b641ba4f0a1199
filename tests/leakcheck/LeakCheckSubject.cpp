// A GL program as small as the program's own start and end: the GL bound, a window with the
// program's GL format and a context, one frame swapped. Given "clean" it gives back all it
// made; given "form" it never destroys its form, a leak of ours that the leak check must report
// however much of Mesa's it keeps quiet.
#include <cstdio>
#include <string>

#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "platform/GLSurface.h"
#include "render/RenderingContext.h"

int main(int Count, char** Words) {
  const std::string Leave = Count > 1 ? Words[1] : "";
  if (Leave != "clean" && Leave != "form") {
    std::fprintf(stderr, "usage: %s clean|form\n", Words[0]);
    return 2;
  }
  if (!InitGLBinding()) {
    std::fprintf(stderr, "%s\n", GLBindingError().c_str());
    return 1;
  }
  Application->Initialize();
  TForm* Form = new TForm("leak check", 64, 48);
  ChooseWindowGLFormat(Form);
  TGLContext Context = CreateGLContext(Form);
  if (!Context) {
    std::fprintf(stderr, "no GL context\n");
    return 1;
  }
  Form->Show();
  MakeGLContextCurrent(Form, Context);
  glClear(GL_COLOR_BUFFER_BIT);
  SwapBuffers(Form);
  MakeGLContextCurrent(nullptr, nullptr);
  DeleteGLContext(Context);
  if (Leave == "clean") delete Form;
  Application->DestroyMainForm();
  std::puts("ended");
  std::fflush(stdout);  // the leak check ends the process before stdio would
  return 0;
}
