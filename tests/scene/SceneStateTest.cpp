/*
 * Fixes what InitSceneState sets and what it must leave as it was, then the geometry of the two
 * textured walls. SceneTest cases see the state after zeroing and InitSceneState; the
 * ZeroSceneTest case puts in its own values first and calls InitSceneState itself. The corner
 * arrays are indexed by wall, 1 or 2.
 */
#include <cmath>

#include "tests/scene/SceneFixture.h"

namespace {

TEST_F(SceneTest, StartUpValues) {
  EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.0f, 0.0f, -25.0f}));
  EXPECT_EQ(Scene.RotX, 0.0f);
  EXPECT_EQ(Scene.RotY, 0.0f);
  EXPECT_EQ(Scene.RotZ, 0.0f);
  EXPECT_EQ(Scene.FieldOfView, 30.0f);
  EXPECT_EQ(static_cast<double>(Scene.ZNear), 0.100000001490116119384765625);
  EXPECT_EQ(Scene.ZFar, 100000.0f);
  EXPECT_EQ(Scene.MouseX, 0);
  EXPECT_EQ(Scene.MouseY, 0);
  EXPECT_TRUE(SameCoord(Scene.AimPoint, TCoord3{0.0f, 0.0f, 0.0f}));
  for (bool Held : {Scene.UpHeld, Scene.DownHeld, Scene.RightHeld, Scene.LeftHeld, Scene.HomeHeld,
                    Scene.EndHeld, Scene.PageUpHeld, Scene.PageDownHeld})
    EXPECT_FALSE(Held);
}

TEST_F(ZeroSceneTest, InitLeavesZeroAtStartVariablesAndFlagsAlone) {
  Scene.MouseX = 7;
  Scene.MouseY = 9;
  Scene.AimPoint = TCoord3{1.0f, 2.0f, 3.0f};
  Scene.RotX = 4.0f;
  Scene.RotY = 5.0f;
  Scene.RotZ = 6.0f;
  // Values unlike the start-up ones, so an overwrite shows. Of Shift only Z is set by
  // InitSceneState: 99 becomes -25 while 0.5 and 0.25 stay.
  Scene.Shift = TCoord3{0.5f, 0.25f, 99.0f};
  Scene.UpHeld = Scene.PageDownHeld = true;

  InitSceneState();

  EXPECT_EQ(Scene.MouseX, 7);
  EXPECT_EQ(Scene.MouseY, 9);
  EXPECT_TRUE(SameCoord(Scene.AimPoint, TCoord3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(Scene.RotX, 4.0f);
  EXPECT_EQ(Scene.RotY, 5.0f);
  EXPECT_EQ(Scene.RotZ, 6.0f);
  EXPECT_TRUE(SameCoord(Scene.Shift, TCoord3{0.5f, 0.25f, -25.0f}));
  EXPECT_TRUE(Scene.UpHeld);
  EXPECT_TRUE(Scene.PageDownHeld);
  EXPECT_FALSE(Scene.DownHeld);
}

TEST_F(SceneTest, WallCornersAndTextureCoordinates) {
  struct TCorner {
    const char* Name;
    const TCoord3* Wall;
    const TTexCoord* Tex;
    TCoord3 Wall1, Wall2;
    TTexCoord St;
  };
  // Wall 1 lies in the plane z = 0, wall 2 in x = 6 from z = 0 to 12. The second texture
  // coordinate grows downward, from 0 at y = 6 to 1 at y = -6.
  const TCorner Corners[] = {
      {"A", Scene.WallA, Scene.TexA, {-6, 6, 0}, {6, 6, 0}, {0, 0}},
      {"B", Scene.WallB, Scene.TexB, {6, 6, 0}, {6, 6, 12}, {1, 0}},
      {"C", Scene.WallC, Scene.TexC, {-6, -6, 0}, {6, -6, 0}, {0, 1}},
      {"D", Scene.WallD, Scene.TexD, {6, -6, 0}, {6, -6, 12}, {1, 1}},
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
  EXPECT_TRUE(SameCoord(Scene.WallA[0], TCoord3{}));
  EXPECT_EQ(Scene.TexD[0].X, 0);
}

TEST_F(SceneTest, WallsShareTheCornerEdge) {
  // Wall 1 ends where wall 2 begins: B of the one and A of the other are both (6, 6, 0).
  EXPECT_TRUE(SameCoord(Scene.WallB[1], Scene.WallA[2]));
  EXPECT_TRUE(SameCoord(Scene.WallD[1], Scene.WallC[2]));
  EXPECT_TRUE(SameCoord(Scene.WallB[1], TCoord3{6, 6, 0}));
  EXPECT_TRUE(SameCoord(Scene.WallD[1], TCoord3{6, -6, 0}));
}

TEST_F(SceneTest, WallsAreTwelveUnitSquares) {
  for (int Wall = 1; Wall <= 2; ++Wall) {
    const auto Length = [](TCoord3 P, TCoord3 Q) {
      return std::hypot(P.X - Q.X, P.Y - Q.Y, P.Z - Q.Z);
    };
    // Each side runs along one axis, so the lengths are exact: on wall 2, A and B differ in z
    // alone, by 12.
    EXPECT_EQ(Length(Scene.WallA[Wall], Scene.WallB[Wall]), 12.0f);
    EXPECT_EQ(Length(Scene.WallA[Wall], Scene.WallC[Wall]), 12.0f);
    EXPECT_EQ(Length(Scene.WallB[Wall], Scene.WallD[Wall]), 12.0f);
    EXPECT_EQ(Length(Scene.WallC[Wall], Scene.WallD[Wall]), 12.0f);
  }
}

}  // namespace
