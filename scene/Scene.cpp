#include "scene/Scene.h"

// Zero-initialised at program start; InitSceneState sets the rest.
TCoord3 WallA[3];
TCoord3 WallB[3];
TCoord3 WallC[3];
TCoord3 WallD[3];
TTexCoord TexA[3];
TTexCoord TexB[3];
TTexCoord TexC[3];
TTexCoord TexD[3];

std::int32_t MouseX;
std::int32_t MouseY;
TCoord3 AimPoint;

float FieldOfView;
float ZNear;
float ZFar;

float RotX;
float RotY;
float RotZ;
TCoord3 Shift;

bool UpHeld;
bool DownHeld;
bool RightHeld;
bool LeftHeld;
bool HomeHeld;
bool EndHeld;
bool PageUpHeld;
bool PageDownHeld;

void InitSceneState() {
  // Wall 1 in the plane z = 0, wall 2 in the plane x = 6; they share the edge x = 6, z = 0.
  WallA[1] = {-6.0f, 6.0f, 0.0f};
  WallB[1] = {6.0f, 6.0f, 0.0f};
  WallC[1] = {-6.0f, -6.0f, 0.0f};
  WallD[1] = {6.0f, -6.0f, 0.0f};
  WallA[2] = {6.0f, 6.0f, 0.0f};
  WallB[2] = {6.0f, 6.0f, 12.0f};
  WallC[2] = {6.0f, -6.0f, 0.0f};
  WallD[2] = {6.0f, -6.0f, 12.0f};

  // One copy of the image per wall, s from A to B, t from A down to C.
  for (int Wall = 1; Wall <= 2; ++Wall) {
    TexA[Wall] = {0, 0};
    TexB[Wall] = {1, 0};
    TexC[Wall] = {0, 1};
    TexD[Wall] = {1, 1};
  }

  FieldOfView = 30.0f;
  ZNear = 0.1f;
  ZFar = 100000.0f;

  Shift.Z = -25.0f;
}
