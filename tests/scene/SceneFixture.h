// Scene variables are process globals: every test starts from the state of
// program start (all zero), optionally followed by InitSceneState.
#pragma once

#include <gtest/gtest.h>

#include "scene/Scene.h"

inline void ZeroSceneState() {
  for (int I = 0; I < 3; ++I) {
    WallA[I] = WallB[I] = WallC[I] = WallD[I] = TCoord3{};
    TexA[I] = TexB[I] = TexC[I] = TexD[I] = TTexCoord{};
  }
  MouseX = MouseY = 0;
  AimPoint = TCoord3{};
  FieldOfView = ZNear = ZFar = 0.0f;
  RotX = RotY = RotZ = 0.0f;
  Shift = TCoord3{};
  UpHeld = DownHeld = RightHeld = LeftHeld = false;
  HomeHeld = EndHeld = PageUpHeld = PageDownHeld = false;
}

// Program start: every variable zero.
class ZeroSceneTest : public ::testing::Test {
 protected:
  void SetUp() override { ZeroSceneState(); }
};

// The main window created: the start-up values set.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZeroSceneState();
    InitSceneState();
  }
};

inline bool SameCoord(TCoord3 A, TCoord3 B) { return A == B; }
