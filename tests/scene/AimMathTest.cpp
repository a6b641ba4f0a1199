/*
 * Checks the arithmetic that turns a depth sample and a cursor pixel into a world point, and that
 * point into caption text. DepthForEyeDistance runs the depth formula backwards, so a test can
 * pick a distance, feed ReconstructAimPoint the matching sample and know the answer. The expected
 * points are worked by hand or come from ModelAimPoint, a separate camera model in double. Camera
 * and clipping planes are read from the global Scene, so a test sets its camera there before it
 * calls either.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include "scene/AimMath.h"
#include "scene/AimText.h"
#include "scene/Extended.h"
#include "tests/scene/SceneFixture.h"

namespace {

constexpr std::int32_t Width = 400;
constexpr std::int32_t Height = 300;

// The depth sample whose eye distance is D: DepthToEyeDistance solved for depth.
float DepthForEyeDistance(Extended D) {
  // D = Near gives 0 and D = Far gives 1. With planes at 0.1 and 100000, a distance of 25 gives
  // about 24.9 / 25 = 0.996.
  const Extended Near = Scene.ZNear, Far = Scene.ZFar;
  return static_cast<float>(Far * (D - Near) / (D * (Far - Near)));
}

// Test-side model of the camera, in double: world p maps to the eye point
// Rx(RotX) Ry(RotY) Rz(RotZ) (p + Shift), the eye looking down its -Z axis.
struct TMatrix {
  double M[3][3];
};

TMatrix Multiply(const TMatrix& A, const TMatrix& B) {
  TMatrix R{};
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      for (int K = 0; K < 3; ++K) R.M[I][J] += A.M[I][K] * B.M[K][J];
  return R;
}

// Axis 0 is x, 1 is y, anything else z. A turn of 90 about y takes (0, 0, 1) to (1, 0, 0).
TMatrix Rotation(int Axis, double Degrees) {
  const double R = Degrees * std::acos(-1.0) / 180, C = std::cos(R), S = std::sin(R);
  switch (Axis) {
    case 0: return {{{1, 0, 0}, {0, C, -S}, {0, S, C}}};
    case 1: return {{{C, 0, S}, {0, 1, 0}, {-S, 0, C}}};
    default: return {{{C, -S, 0}, {S, C, 0}, {0, 0, 1}}};
  }
}

// The world point seen at the cursor at eye distance D, by the model.
TCoord3 ModelAimPoint(std::int32_t X, std::int32_t Y, double D) {
  // The focal length in pixels: 150 / tan(15 degrees) = 559.8 for a 30 degree field of view.
  const double F = (Height / 2.0) / std::tan(Scene.FieldOfView / 2 * std::acos(-1.0) / 180);
  // Similar triangles turn pixels into eye units: cursor 300 at distance 25 gives (300 - 200) * 25
  // / 559.8 = 4.47. Rows count downwards, so y is the centre minus the row.
  const double Eye[3] = {(X - Width / 2) * D / F, (Height / 2 - Y) * D / F, -D};
  const TMatrix View =
      Multiply(Multiply(Rotation(0, Scene.RotX), Rotation(1, Scene.RotY)), Rotation(2, Scene.RotZ));
  double P[3];
  for (int I = 0; I < 3; ++I)  // the inverse of a rotation is its transpose
    P[I] = View.M[0][I] * Eye[0] + View.M[1][I] * Eye[1] + View.M[2][I] * Eye[2];
  return TCoord3{static_cast<float>(P[0] - Scene.Shift.X), static_cast<float>(P[1] - Scene.Shift.Y),
                 static_cast<float>(P[2] - Scene.Shift.Z)};
}

void ExpectNear(TCoord3 Actual, TCoord3 Expected, float Tolerance) {
  EXPECT_NEAR(Actual.X, Expected.X, Tolerance);
  EXPECT_NEAR(Actual.Y, Expected.Y, Tolerance);
  EXPECT_NEAR(Actual.Z, Expected.Z, Tolerance);
}

TEST(HasDefinedSample, OnlyInsideANonEmptyClientArea) {
  struct TCase {
    std::int32_t X, Y, W, H;
    bool Defined;
  };
  // The last pixel is 399, 299, so a coordinate equal to the size is already outside.
  const TCase Cases[] = {
      {0, 0, 400, 300, true},       {399, 299, 400, 300, true}, {200, 150, 400, 300, true},
      {400, 0, 400, 300, false},    {0, 300, 400, 300, false},  {-1, 0, 400, 300, false},
      {0, -1, 400, 300, false},     {0, 0, 0, 300, false},      {0, 0, 400, 0, false},
      {0, 0, 0, 0, false},          {0, 0, -5, 300, false},     {0, 0, 1, 1, true},
      {INT32_MIN, 0, 400, 300, false}, {0, INT32_MAX, 400, 300, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(HasDefinedSample(C.X, C.Y, C.W, C.H), C.Defined)
        << C.X << "," << C.Y << " in " << C.W << "x" << C.H;
}

TEST_F(SceneTest, DepthEndsGiveTheClippingPlanesExactly) {
  EXPECT_EQ(DepthToEyeDistance(0.0f), Scene.ZNear);
  EXPECT_EQ(DepthToEyeDistance(1.0f), Scene.ZFar);
  // Every sample below 1 lies in front of the far plane.
  EXPECT_LT(DepthToEyeDistance(std::nextafter(1.0f, 0.0f)), Scene.ZFar);
  EXPECT_NEAR(DepthToEyeDistance(DepthForEyeDistance(25)), 25.0f, 1e-4f);
  EXPECT_NEAR(DepthForEyeDistance(25), 0.996, 0.001);
  EXPECT_NEAR(DepthForEyeDistance(6), 0.983, 0.001);
}

TEST_F(SceneTest, FocalLengthUsesTheRealHalfHeight) {
  const double Tangent = std::tan(15 * std::acos(-1.0) / 180);
  EXPECT_NEAR(FocalLength(300), 150 / Tangent, 1e-3);
  // An integer half of 150 would give 559.8 again instead of 561.7, well beyond the tolerance.
  EXPECT_NEAR(FocalLength(301), 150.5 / Tangent, 1e-3);
  EXPECT_NEAR(FocalLength(300), 559.8, 0.1);
}

TEST_F(SceneTest, InverseCameraOfZeroAnglesIsTheIdentity) {
  const TCoord3 Points[] = {{1, 2, 3}, {-4.5f, 0.25f, 1e5f}, {0, 0, 0}, {1e-3f, -7, 12}};
  for (TCoord3 P : Points) {
    EXPECT_TRUE(SameCoord(RotateByInverseCamera(P, 0, 0, 0), P));
    EXPECT_TRUE(SameCoord(RotateByInverseCamera(P, -0.0f, -0.0f, -0.0f), P));
  }
}

TEST_F(SceneTest, RemoveCameraShiftNegatesTheSumInZ) {
  // X and Y subtract the shift, 1 - 10 = -9, but Z is -(3 + 30) = -33. That matches the model's -D
  // - Shift.Z when the third coordinate is the distance ahead.
  const TCoord3 P = RemoveCameraShift(TCoord3{1, 2, 3}, TCoord3{10, 20, 30});
  EXPECT_TRUE(SameCoord(P, TCoord3{-9, -18, -33}));
}

TEST_F(SceneTest, CursorOffCentreOnWallOne) {
  const float Depth = DepthForEyeDistance(25);
  // The cursor is 100 pixels right of the centre and 100 above it, so both offsets are 100 * 25 /
  // 559.8 = 4.47. In Z the distance cancels the start shift of -25.
  const TCoord3 P = ReconstructAimPoint(Depth, 300, 50, Width, Height);
  ExpectNear(P, TCoord3{4.47f, 4.47f, 0.0f}, 0.005f);
  EXPECT_EQ(FormatAimText("X: ", P.X), "X: 4" + DecimalSeparator() + "47");
  EXPECT_EQ(FormatAimText("Y: ", P.Y), "Y: 4" + DecimalSeparator() + "47");
  EXPECT_EQ(FormatAimText("Z: ", P.Z), "Z: 0");
}

TEST_F(SceneTest, CentreTurnedRightLooksAtWallTwo) {
  Scene.RotY = 90;
  Scene.Shift = TCoord3{0, 0, -6};
  // The centre ray turned by 90 runs along +X, so distance 6 gives (6, 0, 0); removing the shift
  // of -6 moves Z to 6.
  const TCoord3 P = ReconstructAimPoint(DepthForEyeDistance(6), 200, 150, Width, Height);
  ExpectNear(P, TCoord3{6, 0, 6}, 1e-4f);
  EXPECT_EQ(FormatAimText("X: ", P.X), "X: 6");
  EXPECT_EQ(FormatAimText("Y: ", P.Y), "Y: 0");
  EXPECT_EQ(FormatAimText("Z: ", P.Z), "Z: 6");
}

TEST_F(SceneTest, ClearedDepthHitsNothing) {
  struct TCase {
    std::int32_t X, Y;
    float RotX, RotY, RotZ;
    TCoord3 Shift;
  };
  const TCase Cases[] = {
      {0, 0, 0, 0, 0, {0, 0, -25}},
      {200, 150, 10, -70, 0, {3, -2, 5}},
      {399, 299, -45, 720, 30, {1e4f, 0, -1e4f}},
  };
  for (const TCase& C : Cases) {
    Scene.RotX = C.RotX;
    Scene.RotY = C.RotY;
    Scene.RotZ = C.RotZ;
    Scene.Shift = C.Shift;
    const TCoord3 P = ReconstructAimPoint(1.0f, C.X, C.Y, Width, Height);
    EXPECT_TRUE(SameCoord(P, TCoord3{0, 0, 0})) << C.X << "," << C.Y;
    // -0 compares equal to 0, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(P.X) || std::signbit(P.Y) || std::signbit(P.Z));
  }
}

TEST_F(SceneTest, NearPlaneAtTheCentre) {
  // Depth 0 is the near plane: distance 0.1 and shift -25 give Z = -(0.1 - 25) = 24.9.
  const TCoord3 P = ReconstructAimPoint(0.0f, 200, 150, Width, Height);
  EXPECT_TRUE(SameCoord(P, TCoord3{0.0f, 0.0f, 24.9f}));
  EXPECT_EQ(FormatAimText("Z: ", P.Z), "Z: 24" + DecimalSeparator() + "9");
}

TEST_F(SceneTest, OddHeightHalvesTheIntegerButNotTheFocalLength) {
  const float Depth = DepthForEyeDistance(25);
  // Row 150 of 301 is the integer centre: eye y is 0 exactly.
  EXPECT_EQ(ReconstructAimPoint(Depth, 200, 150, 400, 301).Y, 0.0f);
  // x offsets are divided by f of the real half height 150.5.
  const float X301 = ReconstructAimPoint(Depth, 300, 150, 400, 301).X;
  const float X300 = ReconstructAimPoint(Depth, 300, 150, 400, 300).X;
  // The focal length divides the offset, so the half heights appear here inverted.
  EXPECT_NEAR(X300 / X301, 150.5 / 150, 1e-6);
}

TEST_F(SceneTest, ScreenAxesGrowRightAndUp) {
  const float Depth = DepthForEyeDistance(25);
  const TCoord3 TopLeft = ReconstructAimPoint(Depth, 0, 0, Width, Height);
  const TCoord3 BottomRight = ReconstructAimPoint(Depth, 399, 299, Width, Height);
  EXPECT_LT(TopLeft.X, 0);
  EXPECT_GT(TopLeft.Y, 0);
  EXPECT_GT(BottomRight.X, 0);
  EXPECT_LT(BottomRight.Y, 0);
}

// Reconstruction against an independent model of the camera, over cameras
// that turn and tilt and move off the start. RotZ stays 0 in the program.
TEST_F(SceneTest, ReconstructionInvertsTheCamera) {
  struct TCase {
    float RotX, RotY, RotZ;
    TCoord3 Shift;
    std::int32_t X, Y;
    double Distance;
  };
  const TCase Cases[] = {
      {0, 0, 0, {0, 0, -25}, 300, 50, 25},
      {0, 90, 0, {0, 0, -6}, 200, 150, 6},
      {30, 0, 0, {0, 2, -20}, 120, 230, 18},
      {0, -45, 0, {5, 0, -5}, 390, 10, 9},
      {-20, 135, 0, {-3, 1, 8}, 17, 280, 40},
      {20, 35, 0, {1, -1, -12}, 250, 90, 14},
      {-60, 200, 0, {4, 4, 4}, 60, 140, 3},
      {-89, -30, 0, {0, -10, 0}, 200, 150, 10},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.RotX << "/" << C.RotY << "/" << C.RotZ);
    Scene.RotX = C.RotX;
    Scene.RotY = C.RotY;
    Scene.RotZ = C.RotZ;
    Scene.Shift = C.Shift;
    const TCoord3 P =
        ReconstructAimPoint(DepthForEyeDistance(C.Distance), C.X, C.Y, Width, Height);
    // Near 1 a float sample is rounded by up to 3e-8, which distance 40 magnifies by 40 * 40 / 0.1
    // to about 0.0005; the tolerance has to stay above that.
    ExpectNear(P, ModelAimPoint(C.X, C.Y, C.Distance), 2e-3f);
  }
}

// The third angle enters the matrix in the fixed form of its entries, which
// turns it the other way from a camera roll: (1, 0, 0) goes to (0, -1, 0).
TEST_F(SceneTest, ThirdAngleTakesTheFixedMatrixForm) {
  const TCoord3 R = RotateByInverseCamera(TCoord3{1, 0, 0}, 0, 0, 90);
  // The cosine of 90 degrees from a rounded pi need not be exactly 0, so X gets a tolerance; Y is
  // compared exactly because the sine rounds to 1.
  EXPECT_NEAR(R.X, 0.0f, 1e-7f);
  EXPECT_EQ(R.Y, -1.0f);
  EXPECT_EQ(R.Z, 0.0f);
}

// INT32_MIN minus the centre 1073741823 is -3221225471, which wraps to 1073741825. The test asks
// for finite coordinates, not for a meaningful point.
TEST_F(SceneTest, FarCursorPositionsStayFinite) {
  // Wrapping 32-bit differences, no undefined arithmetic.
  const TCoord3 P = ReconstructAimPoint(0.5f, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_TRUE(std::isfinite(P.X) && std::isfinite(P.Y) && std::isfinite(P.Z));
}

}  // namespace
