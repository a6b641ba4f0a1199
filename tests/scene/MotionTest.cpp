#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/Extended.h"
#include "scene/Motion.h"
#include "tests/scene/SceneFixture.h"

namespace {

struct TMotionKey {
  std::uint16_t Key;
  bool* Flag;
};

// The pointers stay good across resets, since ZeroSceneState assigns to Scene in place.
const TMotionKey MotionKeys[] = {
    {KeyUpArrow, &Scene.UpHeld},     {KeyDownArrow, &Scene.DownHeld},
    {KeyRightArrow, &Scene.RightHeld}, {KeyLeftArrow, &Scene.LeftHeld},
    {KeyHome, &Scene.HomeHeld},       {KeyEnd, &Scene.EndHeld},
    {KeyPageUp, &Scene.PageUpHeld},   {KeyPageDown, &Scene.PageDownHeld},
};

int HeldCount() {
  int Count = 0;
  for (const TMotionKey& M : MotionKeys) Count += *M.Flag ? 1 : 0;
  return Count;
}

void Frames(int Count) {
  for (int I = 0; I < Count; ++I) ApplyHeldKeys();
}

TEST(MotionKeyCodes, AreTheProgramsKeyCodes) {
  EXPECT_EQ(KeyUpArrow, 38);
  EXPECT_EQ(KeyDownArrow, 40);
  EXPECT_EQ(KeyRightArrow, 39);
  EXPECT_EQ(KeyLeftArrow, 37);
  EXPECT_EQ(KeyHome, 36);
  EXPECT_EQ(KeyEnd, 35);
  EXPECT_EQ(KeyPageUp, 33);
  EXPECT_EQ(KeyPageDown, 34);
  EXPECT_EQ(static_cast<double>(MoveStep), 0.100000001490116119384765625);
}

TEST_F(SceneTest, EachKeySetsAndClearsOnlyItsOwnFlag) {
  for (const TMotionKey& M : MotionKeys) {
    SCOPED_TRACE(M.Key);
    HandleMotionKeyDown(M.Key);
    EXPECT_TRUE(*M.Flag);
    EXPECT_EQ(HeldCount(), 1);
    HandleMotionKeyDown(M.Key);  // auto-repeat: still just held
    EXPECT_TRUE(*M.Flag);
    HandleMotionKeyUp(M.Key);
    EXPECT_FALSE(*M.Flag);
    HandleMotionKeyUp(M.Key);  // already released
    EXPECT_EQ(HeldCount(), 0);
  }
}

TEST_F(SceneTest, OtherCodesChangeNoFlag) {
  // The eight motion keys fill 33 to 40, so 32 and 41 test both edges of that range.
  const std::uint16_t Others[] = {0, KeyEnter, KeyEscape, 16, 17, 18, 32, 41, 65, 104, 0xFFFF};
  for (std::uint16_t Key : Others) {
    HandleMotionKeyDown(Key);
    EXPECT_EQ(HeldCount(), 0) << Key;
  }
  // With all eight held, a stray release shows as a count below 8, which the first loop could not
  // reveal.
  for (const TMotionKey& M : MotionKeys) HandleMotionKeyDown(M.Key);
  for (std::uint16_t Key : Others) {
    HandleMotionKeyUp(Key);
    EXPECT_EQ(HeldCount(), 8) << Key;
  }
}

TEST_F(SceneTest, KeyEventsAloneDoNotMoveTheCamera) {
  for (const TMotionKey& M : MotionKeys) HandleMotionKeyDown(M.Key);
  EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.0f, 0.0f, -25.0f}));
  EXPECT_EQ(Scene.RotX, 0.0f);
  EXPECT_EQ(Scene.RotY, 0.0f);
}

TEST_F(SceneTest, NoKeyHeldChangesNothing) {
  Frames(5);
  EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.0f, 0.0f, -25.0f}));
  EXPECT_EQ(Scene.RotX, 0.0f);
  EXPECT_EQ(Scene.RotY, 0.0f);
}

TEST_F(SceneTest, OneUpFrameMovesToTheNearestSingleOfMinus24Point9) {
  Scene.UpHeld = true;
  Frames(1);
  EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.0f, 0.0f, -24.9f}));
}

TEST_F(SceneTest, TenUpFramesAccumulateSingleRounding) {
  Scene.UpHeld = true;
  Frames(10);
  // Heading 0: each frame adds MoveStep, rounded to single.
  float Expected = -25.0f;
  // Between 16 and 32 singles lie 2^-19 apart, so a step of 0.1 becomes 52429 of these gaps, about
  // 0.10000038. Ten steps from -25 end near -23.9999962, hence the bounds of 1e-6 and 1e-5 below.
  for (int I = 0; I < 10; ++I) Expected = Expected + MoveStep;
  EXPECT_EQ(Scene.Shift.Z, Expected);
  EXPECT_NE(Scene.Shift.Z, -24.0f);
  EXPECT_GT(std::fabs(Scene.Shift.Z + 24.0f), 1e-6f);
  EXPECT_LT(std::fabs(Scene.Shift.Z + 24.0f), 1e-5f);
  EXPECT_EQ(Scene.Shift.X, 0.0f);
  EXPECT_EQ(Scene.Shift.Y, 0.0f);
}

TEST_F(SceneTest, UpAndDownTogetherCancel) {
  Scene.UpHeld = Scene.DownHeld = true;
  Frames(10);
  EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.0f, 0.0f, -25.0f}));
}

TEST_F(SceneTest, OppositeTurnsTogetherCancel) {
  Scene.RotX = 12.5f;
  Scene.RotY = -33.25f;
  Scene.HomeHeld = Scene.EndHeld = Scene.RightHeld = Scene.LeftHeld = true;
  Frames(7);
  EXPECT_EQ(Scene.RotX, 12.5f);
  EXPECT_EQ(Scene.RotY, -33.25f);
}

TEST_F(SceneTest, TurnsByOneDegreePerFrame) {
  struct TCase {
    bool* Flag;
    float* Angle;
    float PerFrame;
  };
  const TCase Cases[] = {
      {&Scene.RightHeld, &Scene.RotY, 1.0f}, {&Scene.LeftHeld, &Scene.RotY, -1.0f},
      {&Scene.HomeHeld, &Scene.RotX, -1.0f}, {&Scene.EndHeld, &Scene.RotX, 1.0f},
  };
  for (const TCase& Case : Cases) {
    // The cases share Scene: without the reset the earlier flag would still be held and its turn
    // mixed in.
    ZeroSceneState();
    InitSceneState();
    *Case.Flag = true;
    Frames(3);
    EXPECT_EQ(*Case.Angle, 3 * Case.PerFrame);
    EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.0f, 0.0f, -25.0f}));
  }
}

TEST_F(SceneTest, NinetyRightFramesThenUpMovesTowardPlusX) {
  Scene.RightHeld = true;
  Frames(90);
  EXPECT_EQ(Scene.RotY, 90.0f);
  Scene.RightHeld = false;
  Scene.UpHeld = true;
  Frames(1);
  // Shift is the negated camera position, so a falling X carries the camera toward plus X.
  EXPECT_EQ(Scene.Shift.X, -MoveStep);
  // In double the cosine of 90 degrees is about 6e-17, not 0, but that times the step vanishes in
  // the gap between singles near 25.
  EXPECT_EQ(Scene.Shift.Z, -25.0f);
  EXPECT_EQ(Scene.Shift.Y, 0.0f);
}

TEST_F(SceneTest, MoveUsesTheHeadingBeforeTheFramesTurn) {
  Scene.UpHeld = Scene.RightHeld = true;
  Frames(1);
  EXPECT_EQ(Scene.RotY, 1.0f);
  EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.0f, 0.0f, -24.9f}));

  // The second frame moves along 1 degree, the heading left by the first, although it ends at 2.
  Frames(1);
  EXPECT_EQ(Scene.RotY, 2.0f);
  const double OneDegree = std::acos(-1.0) / 180;
  // The sine may round differently here than in ApplyHeldKeys, so these two checks allow a few
  // units in the last place.
  EXPECT_FLOAT_EQ(Scene.Shift.X, static_cast<float>(-std::sin(OneDegree) * MoveStep));
  EXPECT_FLOAT_EQ(Scene.Shift.Z, static_cast<float>(-24.9f + std::cos(OneDegree) * MoveStep));
}

TEST_F(SceneTest, PitchDoesNotEnterTheMove) {
  Scene.RotX = 45.0f;
  Scene.RotY = 30.0f;
  Scene.UpHeld = true;
  Frames(4);
  const TCoord3 Pitched = Scene.Shift;
  ZeroSceneState();
  InitSceneState();
  Scene.RotY = 30.0f;
  Scene.UpHeld = true;
  Frames(4);
  EXPECT_TRUE(SameCoord(Scene.Shift, Pitched));
  EXPECT_EQ(Scene.Shift.Y, 0.0f);
}

TEST_F(SceneTest, DownMovesAwayFromTheHeading) {
  Scene.RotY = 90.0f;
  Scene.DownHeld = true;
  Frames(1);
  EXPECT_EQ(Scene.Shift.X, MoveStep);
  EXPECT_EQ(Scene.Shift.Z, -25.0f);
}

TEST_F(SceneTest, TenPageFramesMissOneBySingleRounding) {
  // The next single above 1, where ten additions of MoveStep to 0 end when each sum is rounded to
  // single.
  const float JustAboveOne = 1.0f + std::ldexp(1.0f, -23);
  Scene.PageDownHeld = true;
  Frames(10);
  EXPECT_EQ(Scene.Shift.Y, JustAboveOne);  // camera lowered: its y, -Scene.Shift.Y, falls

  ZeroSceneState();
  InitSceneState();
  Scene.PageUpHeld = true;
  Frames(10);
  EXPECT_EQ(Scene.Shift.Y, -JustAboveOne);
  EXPECT_EQ(Scene.Shift.X, 0.0f);
  EXPECT_EQ(Scene.Shift.Z, -25.0f);
}

TEST_F(SceneTest, AnglesAreNeverWrapped) {
  Scene.RightHeld = true;
  Frames(360);
  EXPECT_EQ(Scene.RotY, 360.0f);
  Scene.RightHeld = false;
  Scene.HomeHeld = true;
  // Turns go on past a full circle, and whole degrees of this size are exact in a single, so no
  // tolerance is needed.
  Frames(400);
  EXPECT_EQ(Scene.RotX, -400.0f);
}

TEST_F(SceneTest, AllKeysHeldTogetherCancel) {
  for (const TMotionKey& M : MotionKeys) *M.Flag = true;
  // At 90 degrees the two moves act on X, so this shows the cancelling away from the start
  // heading.
  Scene.RotY = 90.0f;
  Frames(1);
  // Up and Down cancel exactly, the turns and the page keys too.
  EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.0f, 0.0f, -25.0f}));
  EXPECT_EQ(Scene.RotY, 90.0f);
  EXPECT_EQ(Scene.RotX, 0.0f);
}

// A fingerprint of every frame's stored values over long held-key runs: the turn reaches
// angles far from zero, so the sines see large arguments. The same bits on every processor.
std::uint64_t RunFingerprint(bool* const* Held, float StartRotY, int FrameCount) {
  ZeroSceneState();
  InitSceneState();
  Scene.RotY = StartRotY;
  for (bool* const* Flag = Held; *Flag != nullptr; ++Flag) **Flag = true;
  std::uint64_t Hash = 14695981039346656037u;  // FNV-1a
  for (int I = 0; I < FrameCount; ++I) {
    ApplyHeldKeys();
    for (const float V : {Scene.Shift.X, Scene.Shift.Y, Scene.Shift.Z, Scene.RotX, Scene.RotY}) {
      std::uint32_t Bits;
      std::memcpy(&Bits, &V, sizeof Bits);
      Hash = (Hash ^ Bits) * 1099511628211u;
    }
  }
  return Hash;
}

TEST(LongMotionRuns, GiveTheseBitsFrameByFrame) {
  bool* UpRight[] = {&Scene.UpHeld, &Scene.RightHeld, nullptr};
  bool* DownLeftEnd[] = {&Scene.DownHeld, &Scene.LeftHeld, &Scene.EndHeld, nullptr};
  bool* UpPageDown[] = {&Scene.UpHeld, &Scene.PageDownHeld, nullptr};
  bool* DownRight[] = {&Scene.DownHeld, &Scene.RightHeld, nullptr};
  const struct {
    bool* const* Held;
    float StartRotY;
    int FrameCount;
    std::uint64_t Fingerprint;
  } Runs[] = {
      {UpRight, 0.0f, 100000, 15180792562358450829u},
      {DownLeftEnd, 45.0f, 100000, 221653720178083325u},
      {UpPageDown, 1234567.0f, 20000, 9187481125174609186u},
      {DownRight, 16777000.0f, 20000, 5797313142919033723u},
  };
  for (const auto& R : Runs)
    EXPECT_EQ(RunFingerprint(R.Held, R.StartRotY, R.FrameCount), R.Fingerprint)
        << "from RotY " << R.StartRotY << " for " << R.FrameCount << " frames";
}

}  // namespace
