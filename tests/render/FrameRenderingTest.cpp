// One frame through RenderFrame in a real window: what the GL holds afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "opengl/OpenGL.h"
#include "render/FrameRendering.h"
#include "render/RenderingContext.h"
#include "scene/Motion.h"
#include "scene/Scene.h"
#include "tests/render/RenderingScene.h"
#include "textures/TextureTable.h"

namespace {

// Angles are in degrees. A point is shifted first, then turned about Z, Y and X, because the
// matrix product applies its rightmost factor first.
struct TCamera {
  float RotX, RotY, RotZ;
  TCoord3 Shift;
};

// R_X(RotX) . R_Y(RotY) . R_Z(RotZ) . T(Shift), in double, column-major as the GL keeps it.
void CameraMatrix(const TCamera& C, double M[16]) {
  const double D = 3.14159265358979323846 / 180.0;
  const double Cx = std::cos(C.RotX * D), Sx = std::sin(C.RotX * D);
  const double Cy = std::cos(C.RotY * D), Sy = std::sin(C.RotY * D);
  const double Cz = std::cos(C.RotZ * D), Sz = std::sin(C.RotZ * D);
  const double Rx[3][3] = {{1, 0, 0}, {0, Cx, -Sx}, {0, Sx, Cx}};
  const double Ry[3][3] = {{Cy, 0, Sy}, {0, 1, 0}, {-Sy, 0, Cy}};
  const double Rz[3][3] = {{Cz, -Sz, 0}, {Sz, Cz, 0}, {0, 0, 1}};
  // Both products are summed up with +=, so they must start at zero.
  double Rxy[3][3] = {}, R[3][3] = {};
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      for (int K = 0; K < 3; ++K) Rxy[I][J] += Rx[I][K] * Ry[K][J];
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      for (int K = 0; K < 3; ++K) R[I][J] += Rxy[I][K] * Rz[K][J];
  const double T[3] = {C.Shift.X, C.Shift.Y, C.Shift.Z};
  for (int I = 0; I < 3; ++I) {
    // Row I, column J sits at J * 4 + I; swapping the two would give the transposed, that is the
    // opposite, rotation.
    for (int J = 0; J < 3; ++J) M[J * 4 + I] = R[I][J];
    // The shift happens before the rotation, so the last column is the rotated shift, not the
    // shift itself. With RotY = 90 and Shift (0, 0, -6), row 0 of R is (0, 0, 1) and the column
    // becomes (-6, 0, 0).
    M[12 + I] = R[I][0] * T[0] + R[I][1] * T[1] + R[I][2] * T[2];
    M[I * 4 + 3] = 0;
  }
  M[15] = 1;
}

// Needs the window's context current, since it asks the GL for the matrix. The tolerance grows
// with the entry, as float rounding does: 2e-5 for an expected 0, but 5.2e-4 for -25.
void ExpectModelview(const TCamera& C) {
  double Expected[16];
  CameraMatrix(C, Expected);
  GLfloat Matrix[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, Matrix);
  for (int I = 0; I < 16; ++I) EXPECT_NEAR(Matrix[I], Expected[I], 2e-5 * (1 + std::fabs(Expected[I]))) << "entry " << I;
}

// Each test gets a window of its own, while Scene is global and outlives it; a test that depends
// on the camera sets it itself.
class FrameRendering : public ::testing::Test {
 protected:
  void SetUp() override { SceneWindow = std::make_unique<TSceneWindow>(466, 353); }
  void TearDown() override { SceneWindow.reset(); }
  std::unique_ptr<TSceneWindow> SceneWindow;
};

TEST_F(FrameRendering, LeavesNoContextCurrentAndTheSceneStateEnabled) {
  RenderFrame();
  EXPECT_EQ(CurrentGLContext(), nullptr);
  // RenderFrame has let go of the context, and glGet calls need one, so each test takes it back
  // for its queries and releases it at the end.
  SceneWindow->MakeCurrent();
  GLint Mode = 0, Bound = 0;
  glGetIntegerv(GL_MATRIX_MODE, &Mode);
  EXPECT_EQ(Mode, GL_MODELVIEW);
  const GLenum Enabled[] = {GL_LIGHTING, GL_LIGHT0, GL_DEPTH_TEST, GL_TEXTURE_2D};
  for (GLenum Cap : Enabled) EXPECT_EQ(glIsEnabled(Cap), GL_TRUE) << "capability 0x" << std::hex << Cap;
  // The labels drawn before the swap must leave nothing of their own behind.
  const GLenum Disabled[] = {GL_BLEND, GL_CULL_FACE, GL_LIGHT1};
  for (GLenum Cap : Disabled) EXPECT_EQ(glIsEnabled(Cap), GL_FALSE) << "capability 0x" << std::hex << Cap;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &Bound);
  // The binding left over is that of the last texture the frame used, so this also fails if
  // drawing the labels changes it.
  EXPECT_EQ(Bound, static_cast<GLint>(TextureNames[1]));
  GLint Depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &Depth);
  // A depth of 1 is an empty stack: every glPushMatrix in the frame has had its glPopMatrix. One
  // left over per frame would overflow the stack after enough frames.
  EXPECT_EQ(Depth, 1);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &Depth);
  EXPECT_EQ(Depth, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  SceneWindow->Release();
}

TEST_F(FrameRendering, SetsTheLightsParameters) {
  RenderFrame();
  SceneWindow->MakeCurrent();
  struct TParameter {
    GLenum Name;
    int Count;
    GLfloat Value[4];
  };
  // Count is how many values the GL returns for that parameter; entries of Value past it are not
  // compared.
  const TParameter Parameters[] = {
      {GL_AMBIENT, 4, {0.1f, 0.1f, 0.1f, 1.0f}},  {GL_DIFFUSE, 4, {1, 1, 1, 1}},
      {GL_SPECULAR, 4, {0.5f, 0.5f, 0.5f, 1.0f}}, {GL_SPOT_DIRECTION, 3, {0, 0, 0}},
      {GL_LINEAR_ATTENUATION, 1, {0}},            {GL_CONSTANT_ATTENUATION, 1, {1}},
      {GL_QUADRATIC_ATTENUATION, 1, {0}},         {GL_SPOT_EXPONENT, 1, {1}},
      {GL_SPOT_CUTOFF, 1, {180}},
  };
  for (const TParameter& P : Parameters) {
    // -7 is none of the expected values, so a query that writes nothing fails instead of passing
    // on leftovers.
    GLfloat Got[4] = {-7, -7, -7, -7};
    glGetLightfv(GL_LIGHT0, P.Name, Got);
    for (int I = 0; I < P.Count; ++I) EXPECT_EQ(Got[I], P.Value[I]) << "parameter 0x" << std::hex << P.Name << " [" << I << "]";
  }
  SceneWindow->Release();
}

// The modelview is the camera transform, and the light's position (read back in eye
// coordinates) is the world point (-500, 500, 1000) carried by it.
TEST_F(FrameRendering, LoadsTheCameraAndPlacesTheLightInTheWorld) {
  // From a pure translation to a camera with all three angles set, where rotations multiplied in
  // the wrong order show up.
  const TCamera Cameras[] = {
      {0, 0, 0, {0, 0, -25}},
      {0, 90, 0, {0, 0, -6}},
      {10, -35, 0, {1, -2, -20}},
      {-20, 200, 15, {3, 0.5f, 7}},
  };
  for (const TCamera& C : Cameras) {
    SCOPED_TRACE("RotX " + std::to_string(C.RotX) + " RotY " + std::to_string(C.RotY) + " RotZ " +
                 std::to_string(C.RotZ));
    Scene.RotX = C.RotX, Scene.RotY = C.RotY, Scene.RotZ = C.RotZ, Scene.Shift = C.Shift;
    RenderFrame();
    SceneWindow->MakeCurrent();
    ExpectModelview(C);
    double M[16];
    CameraMatrix(C, M);
    // The fourth coordinate of 1 makes this a point, so the camera's translation moves it too;
    // with 0 it would be a direction and only turn.
    const double World[4] = {-500, 500, 1000, 1};
    GLfloat Eye[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, Eye);
    for (int I = 0; I < 4; ++I) {
      double Expected = 0;
      for (int K = 0; K < 4; ++K) Expected += M[K * 4 + I] * World[K];
      EXPECT_NEAR(Eye[I], Expected, 2e-3) << "coordinate " << I;
    }
    SceneWindow->Release();
  }
  // The start-up camera is a pure translation: the light is exactly there.
  Scene.RotX = Scene.RotY = Scene.RotZ = 0;
  // Without rotation the expected position is plain addition, 1000 - 25 = 975, which a float holds
  // exactly; hence the comparisons without tolerance.
  Scene.Shift = TCoord3{0, 0, -25};
  RenderFrame();
  SceneWindow->MakeCurrent();
  GLfloat Eye[4] = {};
  glGetLightfv(GL_LIGHT0, GL_POSITION, Eye);
  EXPECT_EQ(Eye[0], -500.0f);
  EXPECT_EQ(Eye[1], 500.0f);
  EXPECT_EQ(Eye[2], 975.0f);
  EXPECT_EQ(Eye[3], 1.0f);
  SceneWindow->Release();
}

// Each frame applies the held keys once, before the camera is loaded, so the frame
// already shows the moved camera.
TEST_F(FrameRendering, AppliesTheHeldKeysOncePerFrame) {
  struct TCase {
    const char* Name;
    // Points into the global Scene, so setting a flag acts like holding the key. A case with one
    // key fills the second place with nullptr, which the loops skip.
    bool* Flags[2];
    int Frames;
  };
  const TCase Cases[] = {
      {"Up and Right", {&Scene.UpHeld, &Scene.RightHeld}, 5},
      {"End and Page Down", {&Scene.EndHeld, &Scene.PageDownHeld}, 3},
      {"Left", {&Scene.LeftHeld, nullptr}, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Keeps the camera moved by the previous case out of this one's starting point.
    ResetSceneState();
    const TCamera Start{Scene.RotX, Scene.RotY, Scene.RotZ, Scene.Shift};
    for (bool* Flag : Case.Flags)
      if (Flag) *Flag = true;
    for (int I = 0; I < Case.Frames; ++I) RenderFrame();
    // Saved before the replay below, which overwrites Scene.
    const TCamera Rendered{Scene.RotX, Scene.RotY, Scene.RotZ, Scene.Shift};

    // Replays the motion from the same start without rendering. Both ways do the same float
    // operations in the same order, so the results must be equal to the bit; a frame that applied
    // the keys twice would make 10 steps in the first case against 5 here.
    Scene.RotX = Start.RotX, Scene.RotY = Start.RotY, Scene.RotZ = Start.RotZ, Scene.Shift = Start.Shift;
    for (int I = 0; I < Case.Frames; ++I) ApplyHeldKeys();
    EXPECT_EQ(Rendered.RotX, Scene.RotX);
    EXPECT_EQ(Rendered.RotY, Scene.RotY);
    EXPECT_EQ(Rendered.RotZ, Scene.RotZ);
    EXPECT_EQ(Rendered.Shift.X, Scene.Shift.X);
    EXPECT_EQ(Rendered.Shift.Y, Scene.Shift.Y);
    EXPECT_EQ(Rendered.Shift.Z, Scene.Shift.Z);

    SceneWindow->MakeCurrent();
    // The GL still holds the last frame's matrix. Had the camera been loaded before the keys were
    // applied, it would lag one step behind Rendered.
    ExpectModelview(Rendered);
    SceneWindow->Release();
    // Cleared only now because the replay needs the keys held as well.
    for (bool* Flag : Case.Flags)
      if (Flag) *Flag = false;
  }
}

}  // namespace
