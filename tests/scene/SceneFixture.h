// The scene is one value of the process: every test starts from the state of
// program start (all zero), optionally followed by InitSceneState.
#pragma once

#include <gtest/gtest.h>

#include "scene/Scene.h"

inline void ZeroSceneState() { Scene = TSceneState{}; }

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
