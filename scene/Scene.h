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

// The scene's state, all zero at program start; InitSceneState sets the start-up values.
struct TSceneState {
  // Arrays indexed 1 and 2 (wall 1, wall 2); element 0 is unused.
  TCoord3 WallA[3]{}, WallB[3]{}, WallC[3]{}, WallD[3]{};
  TTexCoord TexA[3]{}, TexB[3]{}, TexC[3]{}, TexD[3]{};

  std::int32_t MouseX = 0, MouseY = 0;
  TCoord3 AimPoint{};

  float FieldOfView = 0, ZNear = 0, ZFar = 0;

  float RotX = 0, RotY = 0, RotZ = 0;
  TCoord3 Shift{};

  bool UpHeld = false, DownHeld = false, RightHeld = false, LeftHeld = false;
  bool HomeHeld = false, EndHeld = false, PageUpHeld = false, PageDownHeld = false;
};

// The one scene of the process, read and written directly on the UI thread.
extern TSceneState Scene;

// Start-up values of the walls, texture coordinates, projection and Shift.Z.
// Leaves the zero-at-start variables and the held-key flags alone.
void InitSceneState();
