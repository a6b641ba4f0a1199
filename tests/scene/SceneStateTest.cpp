#include <cmath>

#include "tests/scene/SceneFixture.h"

namespace {

TEST_F(SceneTest, StartUpValues) {
  EXPECT_TRUE(SameCoord(Shift, TCoord3{0.0f, 0.0f, -25.0f}));
  EXPECT_EQ(RotX, 0.0f);
  EXPECT_EQ(RotY, 0.0f);
  EXPECT_EQ(RotZ, 0.0f);
  EXPECT_EQ(FieldOfView, 30.0f);
  EXPECT_EQ(static_cast<double>(ZNear), 0.100000001490116119384765625);
  EXPECT_EQ(ZFar, 100000.0f);
  EXPECT_EQ(MouseX, 0);
  EXPECT_EQ(MouseY, 0);
  EXPECT_TRUE(SameCoord(AimPoint, TCoord3{0.0f, 0.0f, 0.0f}));
  for (bool Held : {UpHeld, DownHeld, RightHeld, LeftHeld, HomeHeld, EndHeld, PageUpHeld,
                    PageDownHeld})
    EXPECT_FALSE(Held);
}

TEST_F(ZeroSceneTest, InitLeavesZeroAtStartVariablesAndFlagsAlone) {
  MouseX = 7;
  MouseY = 9;
  AimPoint = TCoord3{1.0f, 2.0f, 3.0f};
  RotX = 4.0f;
  RotY = 5.0f;
  RotZ = 6.0f;
  Shift = TCoord3{0.5f, 0.25f, 99.0f};
  UpHeld = PageDownHeld = true;

  InitSceneState();

  EXPECT_EQ(MouseX, 7);
  EXPECT_EQ(MouseY, 9);
  EXPECT_TRUE(SameCoord(AimPoint, TCoord3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(RotX, 4.0f);
  EXPECT_EQ(RotY, 5.0f);
  EXPECT_EQ(RotZ, 6.0f);
  EXPECT_TRUE(SameCoord(Shift, TCoord3{0.5f, 0.25f, -25.0f}));
  EXPECT_TRUE(UpHeld);
  EXPECT_TRUE(PageDownHeld);
  EXPECT_FALSE(DownHeld);
}

TEST_F(SceneTest, WallCornersAndTextureCoordinates) {
  struct TCorner {
    const char* Name;
    const TCoord3* Wall;
    const TTexCoord* Tex;
    TCoord3 Wall1, Wall2;
    TTexCoord St;
  };
  const TCorner Corners[] = {
      {"A", WallA, TexA, {-6, 6, 0}, {6, 6, 0}, {0, 0}},
      {"B", WallB, TexB, {6, 6, 0}, {6, 6, 12}, {1, 0}},
      {"C", WallC, TexC, {-6, -6, 0}, {6, -6, 0}, {0, 1}},
      {"D", WallD, TexD, {6, -6, 0}, {6, -6, 12}, {1, 1}},
  };
  for (const TCorner& Corner : Corners) {
    SCOPED_TRACE(Corner.Name);
    EXPECT_TRUE(SameCoord(Corner.Wall[1], Corner.Wall1));
    EXPECT_TRUE(SameCoord(Corner.Wall[2], Corner.Wall2));
    for (int Wall = 1; Wall <= 2; ++Wall) {
      EXPECT_EQ(Corner.Tex[Wall].X, Corner.St.X);
      EXPECT_EQ(Corner.Tex[Wall].Y, Corner.St.Y);
    }
  }
  // Element 0 is not part of either wall.
  EXPECT_TRUE(SameCoord(WallA[0], TCoord3{}));
  EXPECT_EQ(TexD[0].X, 0);
}

TEST_F(SceneTest, WallsShareTheCornerEdge) {
  EXPECT_TRUE(SameCoord(WallB[1], WallA[2]));
  EXPECT_TRUE(SameCoord(WallD[1], WallC[2]));
  EXPECT_TRUE(SameCoord(WallB[1], TCoord3{6, 6, 0}));
  EXPECT_TRUE(SameCoord(WallD[1], TCoord3{6, -6, 0}));
}

TEST_F(SceneTest, WallsAreTwelveUnitSquares) {
  for (int Wall = 1; Wall <= 2; ++Wall) {
    const auto Length = [](TCoord3 P, TCoord3 Q) {
      return std::hypot(P.X - Q.X, P.Y - Q.Y, P.Z - Q.Z);
    };
    EXPECT_EQ(Length(WallA[Wall], WallB[Wall]), 12.0f);
    EXPECT_EQ(Length(WallA[Wall], WallC[Wall]), 12.0f);
    EXPECT_EQ(Length(WallB[Wall], WallD[Wall]), 12.0f);
    EXPECT_EQ(Length(WallC[Wall], WallD[Wall]), 12.0f);
  }
}

}  // namespace
