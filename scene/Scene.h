// The scene's variables: walls, camera, projection parameters, mouse, aim point,
// held keys. One set per process, read and written directly on the UI thread.
#pragma once

#include <cstdint>

struct TCoord3 {
  float X;
  float Y;
  float Z;
  bool operator==(const TCoord3&) const = default;
};

struct TTexCoord {
  std::int32_t X;  // s
  std::int32_t Y;  // t
};

// Arrays indexed 1 and 2 (wall 1, wall 2); element 0 is unused.
extern TCoord3 WallA[3];
extern TCoord3 WallB[3];
extern TCoord3 WallC[3];
extern TCoord3 WallD[3];
extern TTexCoord TexA[3];
extern TTexCoord TexB[3];
extern TTexCoord TexC[3];
extern TTexCoord TexD[3];

extern std::int32_t MouseX;
extern std::int32_t MouseY;
extern TCoord3 AimPoint;

extern float FieldOfView;
extern float ZNear;
extern float ZFar;

extern float RotX;
extern float RotY;
extern float RotZ;
extern TCoord3 Shift;

extern bool UpHeld;
extern bool DownHeld;
extern bool RightHeld;
extern bool LeftHeld;
extern bool HomeHeld;
extern bool EndHeld;
extern bool PageUpHeld;
extern bool PageDownHeld;

// Start-up values of the walls, texture coordinates, projection and Shift.Z.
// Leaves the zero-at-start variables and the held-key flags alone.
void InitSceneState();
