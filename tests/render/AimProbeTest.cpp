// The aim probe on real frames: 400 x 300 client area, frames through RenderFrame,
// the depth under the cursor read back by the probe itself before the swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "opengl/OpenGL.h"
#include "render/AimProbe.h"
#include "render/FrameRendering.h"
#include "render/RenderingContext.h"
#include "scene/Scene.h"
#include "tests/render/RenderingScene.h"
#include "tests/support/GLWindow.h"

namespace {

constexpr int Width = 400, Height = 300;

// Every glReadPixels of the probe, recorded on its way to the GL.
struct TRead {
  GLint X, Y;
  GLsizei W, H;
  GLenum Format, Type;
};
int ReadCount = 0;
TRead LastRead{};

void RecordingReadPixels(GLint X, GLint Y, GLsizei W, GLsizei H, GLenum Format, GLenum Type, GLvoid* Pixels) {
  ++ReadCount;
  LastRead = TRead{X, Y, W, H, Format, Type};
  RealReadPixels(X, Y, W, H, Format, Type, Pixels);
}

class AimProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneWindow = std::make_unique<TSceneWindow>(Width, Height);
    ASSERT_EQ(SceneWindow->Form().ClientWidth(), Width);
    ASSERT_EQ(SceneWindow->Form().ClientHeight(), Height);
    Recording = std::make_unique<TFrameRecording>(RecordingReadPixels);
  }
  void TearDown() override {
    Recording.reset();
    SceneWindow.reset();
  }
  // One real frame with the cursor at (X, Y); AimPoint is what its probe found.
  void FrameAt(int X, int Y) {
    Scene.MouseX = X;
    Scene.MouseY = Y;
    ReadCount = 0;
    RenderFrame();
  }
  std::unique_ptr<TSceneWindow> SceneWindow;
  std::unique_ptr<TFrameRecording> Recording;
};

struct TProbeCase {
  const char* Name;
  int MouseX, MouseY;
  float RotY;
  TCoord3 Shift;
  TCoord3 Expected;
  const char* Texts[3];
};

TEST_F(AimProbe, FindsThePointUnderTheCursorAndWritesTheLabels) {
  const TProbeCase Cases[] = {
      {"wall 1, start-up camera", 300, 50, 0, {0, 0, -25}, {4.4658f, 4.4658f, 0}, {"X: 4.47", "Y: 4.47", "Z: 0"}},
      {"wall 2, turned right", 200, 150, 90, {0, 0, -6}, {6, 0, 6}, {"X: 6", "Y: 0", "Z: 6"}},
      {"background", 30, 150, 0, {0, 0, -25}, {0, 0, 0}, {"X: 0", "Y: 0", "Z: 0"}},
      {"top-left pixel", 0, 0, 0, {0, 0, -25}, {0, 0, 0}, {"X: 0", "Y: 0", "Z: 0"}},
  };
  for (const TProbeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Scene.RotY = Case.RotY;
    Scene.Shift = Case.Shift;
    Scene.AimPoint = TCoord3{1, 2, 3};
    FrameAt(Case.MouseX, Case.MouseY);
    EXPECT_NEAR(Scene.AimPoint.X, Case.Expected.X, 2e-3);
    EXPECT_NEAR(Scene.AimPoint.Y, Case.Expected.Y, 2e-3);
    EXPECT_NEAR(Scene.AimPoint.Z, Case.Expected.Z, 2e-3);
    for (int I = 0; I < 3; ++I) EXPECT_EQ(SceneWindow->Label(I).Caption(), Case.Texts[I]);
    // One depth value of the pixel under the cursor, rows counted from the bottom.
    ASSERT_EQ(ReadCount, 1);
    EXPECT_EQ(LastRead.X, Case.MouseX);
    EXPECT_EQ(LastRead.Y, Height - 1 - Case.MouseY);
    EXPECT_EQ(LastRead.W, 1);
    EXPECT_EQ(LastRead.H, 1);
    EXPECT_EQ(LastRead.Format, static_cast<GLenum>(GL_DEPTH_COMPONENT));
    EXPECT_EQ(LastRead.Type, static_cast<GLenum>(GL_FLOAT));
  }
}

TEST_F(AimProbe, CursorOnTheTopAndBottomRowsReadsTheLastAndFirstGLRows) {
  const int Rows[][2] = {{0, Height - 1}, {Height - 1, 0}};
  for (const auto& Row : Rows) {
    FrameAt(200, Row[0]);
    ASSERT_EQ(ReadCount, 1);
    EXPECT_EQ(LastRead.Y, Row[1]);
  }
}

// Outside the client area the GL has no defined sample: nothing is read and the
// probe reports the point of "nothing hit".
TEST_F(AimProbe, CursorOutsideTheClientAreaReadsNothing) {
  const int Positions[][2] = {{-1, 150}, {Width, 150}, {200, -1}, {200, Height},
                              {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {-5000, 40000}};
  for (const auto& P : Positions) {
    SCOPED_TRACE(std::to_string(P[0]) + ", " + std::to_string(P[1]));
    Scene.AimPoint = TCoord3{1, 2, 3};
    FrameAt(P[0], P[1]);
    EXPECT_EQ(ReadCount, 0);
    EXPECT_EQ(Scene.AimPoint.X, 0.0f);
    EXPECT_EQ(Scene.AimPoint.Y, 0.0f);
    EXPECT_EQ(Scene.AimPoint.Z, 0.0f);
    EXPECT_EQ(SceneWindow->Label(0).Caption(), "X: 0");
    EXPECT_EQ(SceneWindow->Label(1).Caption(), "Y: 0");
    EXPECT_EQ(SceneWindow->Label(2).Caption(), "Z: 0");
  }
}

TEST_F(AimProbe, WithoutACurrentContextReadsNothing) {
  Scene.MouseX = 300;
  Scene.MouseY = 50;
  Scene.AimPoint = TCoord3{1, 2, 3};
  ReadCount = 0;
  ASSERT_EQ(CurrentGLContext(), nullptr);
  ProbeAim();
  EXPECT_EQ(ReadCount, 0);
  EXPECT_EQ(Scene.AimPoint.X, 0.0f);
  EXPECT_EQ(Scene.AimPoint.Y, 0.0f);
  EXPECT_EQ(Scene.AimPoint.Z, 0.0f);
  EXPECT_EQ(SceneWindow->Label(0).Caption(), "X: 0");
}

// While the message loop runs, a released context stays bound to its thread: the probe still
// goes by what the program was told, and reads nothing.
class TProbeAfterFrameForm : public TSceneForm {
 public:
  TProbeAfterFrameForm() : TSceneForm(Width, Height) {}
  void FormPaint() override {
    RenderFrame();
    Bound = BoundContext();
    ReadCount = 0;
    Scene.AimPoint = TCoord3{1, 2, 3};
    ProbeAim();
    Reads = ReadCount;
    Aim = Scene.AimPoint;
  }
  TGLContext Bound = nullptr;
  int Reads = -1;
  TCoord3 Aim{1, 2, 3};
};

TEST(AimProbeInTheLoop, WithTheContextReleasedButStillBoundReadsNothing) {
  auto Owned = std::make_unique<TProbeAfterFrameForm>();
  TProbeAfterFrameForm& Form = *Owned;
  TSceneWindow SceneWindow(std::move(Owned));
  TFrameRecording Recording(RecordingReadPixels);
  Scene.MouseX = 300;
  Scene.MouseY = 50;
  std::thread Pump([&] {
    EXPECT_TRUE(Form.Repaint());
    Application->Terminate();
  });
  Application->Run();
  Pump.join();
  ASSERT_EQ(Form.Bound, GLContext) << "the frame's context was released for real: nothing to see";
  EXPECT_EQ(Form.Reads, 0);
  EXPECT_EQ(Form.Aim.X, 0.0f);
  EXPECT_EQ(Form.Aim.Y, 0.0f);
  EXPECT_EQ(Form.Aim.Z, 0.0f);
  EXPECT_EQ(SceneWindow.Label(0).Caption(), "X: 0");
}

// ---- the sweep ----

struct TVec {
  double X, Y, Z;
};
TVec operator+(TVec A, TVec B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TVec operator*(double S, TVec A) { return {S * A.X, S * A.Y, S * A.Z}; }

// The camera rotation R_X . R_Y . R_Z applied transposed: eye direction to world.
TVec EyeToWorld(TVec E) {
  const double D = 3.14159265358979323846 / 180.0;
  const double Cx = std::cos(Scene.RotX * D), Sx = std::sin(Scene.RotX * D);
  const double Cy = std::cos(Scene.RotY * D), Sy = std::sin(Scene.RotY * D);
  const double Cz = std::cos(Scene.RotZ * D), Sz = std::sin(Scene.RotZ * D);
  // Undo R_X, then R_Y, then R_Z.
  TVec A{E.X, Cx * E.Y + Sx * E.Z, -Sx * E.Y + Cx * E.Z};
  TVec B{Cy * A.X - Sy * A.Z, A.Y, Sy * A.X + Cy * A.Z};
  return {Cz * B.X + Sz * B.Y, -Sz * B.X + Cz * B.Y, B.Z};
}

// The eye direction (z = -1) through a point of the client area given in pixels
// from the top-left corner, for the projection of a 30 degree field of view.
TVec EyeDirection(double PixelX, double PixelY) {
  const double Tan = std::tan(15.0 * 3.14159265358979323846 / 180.0);
  return {(2 * PixelX / Width - 1) * Tan * Width / Height, (1 - 2 * PixelY / Height) * Tan, -1};
}

// Which wall (1, 2; 0 for none) the ray through a client point meets first, and
// the eye distance of the hit.
int WallHit(double PixelX, double PixelY, double& Distance) {
  const TVec Eye{-Scene.Shift.X, -Scene.Shift.Y, -Scene.Shift.Z};
  const TVec Dir = EyeToWorld(EyeDirection(PixelX, PixelY));
  int Wall = 0;
  Distance = INFINITY;
  auto Inside = [](double V, double Low, double High) { return V >= Low && V <= High; };
  if (Dir.Z != 0) {  // wall 1: z = 0, x and y in [-6, 6]
    const double S = -Eye.Z / Dir.Z;
    const TVec P = Eye + S * Dir;
    if (S > 0 && Inside(P.X, -6, 6) && Inside(P.Y, -6, 6)) Wall = 1, Distance = S;
  }
  if (Dir.X != 0) {  // wall 2: x = 6, y in [-6, 6], z in [0, 12]
    const double S = (6 - Eye.X) / Dir.X;
    const TVec P = Eye + S * Dir;
    if (S > 0 && S < Distance && Inside(P.Y, -6, 6) && Inside(P.Z, 0, 12)) Wall = 2, Distance = S;
  }
  return Wall;
}

// The pixel shows one wall for sure when the rays a pixel around its centre all meet
// that wall; background when they all miss; -1 near an edge.
int ShownWall(int X, int Y, double& Distance) {
  int Wall = WallHit(X + 0.5, Y + 0.5, Distance);
  for (int Dx = -1; Dx <= 1; ++Dx)
    for (int Dy = -1; Dy <= 1; ++Dy) {
      double Ignored;
      if (WallHit(X + 0.5 + Dx, Y + 0.5 + Dy, Ignored) != Wall) return -1;
    }
  return Wall;
}

struct TSweepCase {
  const char* Name;
  float RotX, RotY;
  TCoord3 Shift;
  int Step;
};

// Every sampled pixel that shows a wall gives a point of that wall, as exact as the
// depth buffer allows; every background pixel gives (0, 0, 0).
TEST_F(AimProbe, SweepOverTheClientAreaFindsPointsOnTheWalls) {
  SceneWindow->MakeCurrent();
  GLint DepthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &DepthBits);
  SceneWindow->Release();
  ASSERT_GE(DepthBits, 16);
  // A sample is never finer than the buffer's step nor than a float's step below 1;
  // the GL's own interpolation adds a few of them.
  const double DepthStep = std::max(std::ldexp(1.0, -DepthBits), std::ldexp(1.0, -24));
  const double StepsOfError = 4;

  const TSweepCase Cases[] = {
      {"start-up camera, facing wall 1", 0, 0, {0, 0, -25}, 7},
      {"facing wall 2", 0, 90, {0, 0, -6}, 11},
      {"oblique onto both walls", 5, 15, {1, -2, -20}, 11},
  };
  for (const TSweepCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ResetSceneState();
    Scene.RotX = Case.RotX, Scene.RotY = Case.RotY, Scene.Shift = Case.Shift;
    const double F = (Height / 2.0) / std::tan(15.0 * 3.14159265358979323846 / 180.0);
    int Shown[3] = {0, 0, 0}, Failures = 0;
    double WorstError = 0, WorstTolerance = 0;
    for (int Y = 0; Y < Height && Failures < 10; Y += Case.Step)
      for (int X = 0; X < Width && Failures < 10; X += Case.Step) {
        double Distance = 0;
        const int Wall = ShownWall(X, Y, Distance);
        if (Wall < 0) continue;
        ++Shown[Wall];
        FrameAt(X, Y);
        const TVec Got{Scene.AimPoint.X, Scene.AimPoint.Y, Scene.AimPoint.Z};
        if (Wall == 0) {
          if (Got.X != 0 || Got.Y != 0 || Got.Z != 0) {
            ++Failures;
            ADD_FAILURE() << "background pixel " << X << ", " << Y << " gave " << Got.X << ", " << Got.Y << ", " << Got.Z;
          }
          continue;
        }
        // The probe's ray runs through the pixel's corner (integer halving of the
        // size), at the eye distance the depth sample gives for the pixel's centre.
        const TVec ProbeDir{(X - Width / 2) / F, (Height / 2 - Y) / F, -1};
        const TVec Expected = TVec{-Scene.Shift.X, -Scene.Shift.Y, -Scene.Shift.Z} + Distance * EyeToWorld(ProbeDir);
        const double Tolerance = StepsOfError * Distance * Distance / Scene.ZNear * DepthStep + 1e-5 * (1 + Distance);
        const double Error = std::max({std::fabs(Got.X - Expected.X), std::fabs(Got.Y - Expected.Y),
                                       std::fabs(Got.Z - Expected.Z)});
        if (Error / Tolerance > WorstError / std::max(WorstTolerance, 1e-30))
          WorstError = Error, WorstTolerance = Tolerance;
        bool OnWall = Error <= Tolerance;
        if (Wall == 1) {
          OnWall = OnWall && std::fabs(Got.Z) <= std::fabs(Expected.Z) + Tolerance &&
                   std::fabs(Got.X) <= 6 && std::fabs(Got.Y) <= 6;
        } else {
          OnWall = OnWall && std::fabs(Got.X - 6) <= std::fabs(Expected.X - 6) + Tolerance &&
                   std::fabs(Got.Y) <= 6 && Got.Z >= 0 && Got.Z <= 12;
        }
        if (!OnWall) {
          ++Failures;
          ADD_FAILURE() << "pixel " << X << ", " << Y << " of wall " << Wall << " gave " << Got.X << ", "
                        << Got.Y << ", " << Got.Z << "; expected " << Expected.X << ", " << Expected.Y
                        << ", " << Expected.Z << " within " << Tolerance;
        }
      }
    std::printf("[ sweep    ] %s: %d pixels of wall 1, %d of wall 2, %d of background; worst error %.3g of a tolerance %.3g (depth %d bits)\n",
                Case.Name, Shown[1], Shown[2], Shown[0], WorstError, WorstTolerance, DepthBits);
    // The sweep must have looked at the walls it was aimed at.
    EXPECT_GT(Shown[1] + Shown[2], 100);
  }
}

}  // namespace
