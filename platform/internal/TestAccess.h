// What tests reach inside a form: its SDL window, the size it asks for, its labels drawn now.
// For tests only; the program goes through platform/Forms.h and platform/GLSurface.h.
#pragma once

#include "platform/GLSurface.h"
#include "platform/internal/Labels.h"
#include "platform/internal/NativeWindow.h"

struct TFormTestAccess {
  // The size a form without a native window reports as its client area.
  static void SetRequestedSize(TForm& Form, int Width, int Height) {
    Form.FRequestedWidth = Width;
    Form.FRequestedHeight = Height;
  }
  // The labels drawn into the frame of the context current now, as a swap draws them.
  static void DrawLabels(TForm& Form) { DrawLabelsOf(Form, CurrentGLContext()); }
};
