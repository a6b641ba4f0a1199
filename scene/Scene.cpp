#include "scene/Scene.h"

TSceneState Scene;

void InitSceneState() {
  // Wall 1 in the plane z = 0, wall 2 in the plane x = 6; they share the edge x = 6, z = 0.
  Scene.WallA[1] = {-6.0f, 6.0f, 0.0f};
  Scene.WallB[1] = {6.0f, 6.0f, 0.0f};
  Scene.WallC[1] = {-6.0f, -6.0f, 0.0f};
  Scene.WallD[1] = {6.0f, -6.0f, 0.0f};
  Scene.WallA[2] = {6.0f, 6.0f, 0.0f};
  Scene.WallB[2] = {6.0f, 6.0f, 12.0f};
  Scene.WallC[2] = {6.0f, -6.0f, 0.0f};
  Scene.WallD[2] = {6.0f, -6.0f, 12.0f};

  // One copy of the image per wall, s from A to B, t from A down to C.
  for (int Wall = 1; Wall <= 2; ++Wall) {
    Scene.TexA[Wall] = {0, 0};
    Scene.TexB[Wall] = {1, 0};
    Scene.TexC[Wall] = {0, 1};
    Scene.TexD[Wall] = {1, 1};
  }

  Scene.FieldOfView = 30.0f;
  Scene.ZNear = 0.1f;
  Scene.ZFar = 100000.0f;

  Scene.Shift.Z = -25.0f;
}
