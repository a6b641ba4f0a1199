#include "render/AimProbe.h"

#include <string>

#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "platform/GLSurface.h"
#include "scene/AimMath.h"
#include "scene/AimText.h"
#include "scene/Scene.h"

TLabel* AimLabels[3] = {nullptr, nullptr, nullptr};

float ReadProbeDepth(std::int32_t X, std::int32_t Y) {
  GLfloat Depth = 1.0f;
  glReadPixels(X, Y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &Depth);
  return Depth;
}

void ProbeAim() {
  const TForm* Window = Application->MainForm;
  const std::int32_t Width = Window->ClientWidth();
  const std::int32_t Height = Window->ClientHeight();

  // Outside the client area, or with no context, the GL defines no sample:
  // never compute with one, report the point of "nothing hit" instead.
  if (HasDefinedSample(Scene.MouseX, Scene.MouseY, Width, Height) && CurrentGLContext() != nullptr) {
    const float Depth = ReadProbeDepth(Scene.MouseX, Height - 1 - Scene.MouseY);
    Scene.AimPoint = ReconstructAimPoint(Depth, Scene.MouseX, Scene.MouseY, Width, Height);
  } else {
    Scene.AimPoint = TCoord3{0.0f, 0.0f, 0.0f};
  }

  // Kept between frames so that an unchanged text costs no allocation.
  static std::string Texts[3];
  FormatAimText(Texts[0], "X: ", Scene.AimPoint.X);
  FormatAimText(Texts[1], "Y: ", Scene.AimPoint.Y);
  FormatAimText(Texts[2], "Z: ", Scene.AimPoint.Z);
  for (int I = 0; I < 3; ++I)
    if (AimLabels[I] != nullptr) AimLabels[I]->SetCaption(Texts[I]);
}
