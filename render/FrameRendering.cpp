#include "render/FrameRendering.h"

#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "render/AimProbe.h"
#include "render/RenderingContext.h"
#include "scene/Motion.h"
#include "scene/Scene.h"
#include "textures/TextureTable.h"

namespace {

// Light 0, fixed in world space because it is set after the camera transform.
constexpr GLfloat LightAmbient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr GLfloat LightDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat LightSpecular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr GLfloat LightPosition[4] = {-500.0f, 500.0f, 1000.0f, 1.0f};
constexpr GLfloat LightSpotDirection[3] = {0.0f, 0.0f, 0.0f};
constexpr GLfloat LightLinearAttenuation = 0.0f;
constexpr GLfloat LightSpotExponent = 1.0f;
constexpr GLfloat LightSpotCutoff = 180.0f;

void SendCorner(const TTexCoord& Tex, const TCoord3& Corner) {
  glTexCoord2f(static_cast<GLfloat>(Tex.X), static_cast<GLfloat>(Tex.Y));
  glVertex3f(Corner.X, Corner.Y, Corner.Z);
}

// The previous frame's inputs, with the captions its probe left; valid once a frame
// has been presented with its labels.
TFrameInputs PreviousInputs{};
bool PreviousFrameLabelled = false;
TLabelPath LabelPath = TLabelPath::None;

TFrameInputs CurrentFrameInputs() {
  const TForm* Window = Application->MainForm;
  return TFrameInputs{Scene.RotX,
                      Scene.RotY,
                      Scene.RotZ,
                      Scene.Shift,
                      Scene.FieldOfView,
                      Scene.ZNear,
                      Scene.ZFar,
                      Scene.MouseX,
                      Scene.MouseY,
                      Window->ClientWidth(),
                      Window->ClientHeight(),
                      GLContext,
                      LabelCaptionsSet()};
}

}  // namespace

TLabelPath LastLabelPath() { return LabelPath; }

void RenderFrame() {
  // No context (its set-up failed): there is nothing to draw into.
  if (GLContext == nullptr) return;

  MakeGLContextCurrent(MainWindowSurface(), GLContext);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyCamera();
  DrawWalls();

  // Labels drawn after the read make the GL rasterise a second batch before the swap; drawn
  // with the walls when nothing changed since the last frame, they save part of a frame at
  // rest under Mesa's llvmpipe (bench_frame; the README's report has the figure).
  const TFrameInputs Inputs = CurrentFrameInputs();
  const bool Early = PreviousFrameLabelled && Inputs == PreviousInputs &&
                     DrawFormLabels(MainWindowSurface());
  ProbeAim();
  LabelPath = Early ? TLabelPath::BeforeRead : TLabelPath::AtSwap;
  if (Early && LabelCaptionsSet() != Inputs.CaptionsSet) {
    // The labels drawn show captions the probe has just replaced: the same frame again,
    // the camera as it is (the keys have moved it once), with the new captions. Its depth
    // is the one just read, so there is nothing to probe again.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LoadCamera();
    DrawWalls();
    DrawFormLabels(MainWindowSurface());
    LabelPath = TLabelPath::Redrawn;
  }
  glFlush();
  PreviousFrameLabelled = SwapBuffers(MainWindowSurface());
  PreviousInputs = Inputs;
  PreviousInputs.CaptionsSet = LabelCaptionsSet();
  MakeGLContextCurrent(nullptr, nullptr);
}

void ApplyCamera() {
  ApplyHeldKeys();
  LoadCamera();
}

void LoadCamera() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(Scene.RotX, 1.0f, 0.0f, 0.0f);
  glRotatef(Scene.RotY, 0.0f, 1.0f, 0.0f);
  glRotatef(Scene.RotZ, 0.0f, 0.0f, 1.0f);
  glTranslatef(Scene.Shift.X, Scene.Shift.Y, Scene.Shift.Z);
  SetupLight();
}

void SetupLight() {
  // Shininess and emission are material properties, not light ones, and the default
  // material already has the values they would carry: they are not passed.
  glLightfv(GL_LIGHT0, GL_AMBIENT, LightAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, LightDiffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, LightSpecular);
  glLightfv(GL_LIGHT0, GL_POSITION, LightPosition);
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, LightSpotDirection);
  glLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &LightLinearAttenuation);
  glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &LightSpotExponent);
  glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &LightSpotCutoff);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
}

void DrawWalls() {
  glPushMatrix();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(TextureNames[1]));
  glEnable(GL_TEXTURE_2D);
  for (int Wall = 1; Wall <= 2; ++Wall) {
    glBegin(GL_TRIANGLES);
    SendCorner(Scene.TexA[Wall], Scene.WallA[Wall]);
    SendCorner(Scene.TexB[Wall], Scene.WallB[Wall]);
    SendCorner(Scene.TexC[Wall], Scene.WallC[Wall]);
    SendCorner(Scene.TexB[Wall], Scene.WallB[Wall]);
    SendCorner(Scene.TexC[Wall], Scene.WallC[Wall]);
    SendCorner(Scene.TexD[Wall], Scene.WallD[Wall]);
    glEnd();
  }
  glPopMatrix();
}
