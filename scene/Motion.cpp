#include "scene/Motion.h"

#include <cmath>

#include "scene/Extended.h"
#include "scene/Scene.h"

namespace {

// The flag a motion key sets and clears; nullptr for any other code.
bool* HeldFlagOf(TKeyCode Key) {
  switch (Key) {
    case KeyUpArrow: return &Scene.UpHeld;
    case KeyDownArrow: return &Scene.DownHeld;
    case KeyRightArrow: return &Scene.RightHeld;
    case KeyLeftArrow: return &Scene.LeftHeld;
    case KeyHome: return &Scene.HomeHeld;
    case KeyEnd: return &Scene.EndHeld;
    case KeyPageUp: return &Scene.PageUpHeld;
    case KeyPageDown: return &Scene.PageDownHeld;
    default: return nullptr;
  }
}

}  // namespace

void HandleMotionKeyDown(TKeyCode Key) {
  if (bool* Flag = HeldFlagOf(Key)) *Flag = true;
}

void HandleMotionKeyUp(TKeyCode Key) {
  if (bool* Flag = HeldFlagOf(Key)) *Flag = false;
}

void ApplyHeldKeys() {
  // Each right-hand side in extended precision, rounded to single when stored.
  // The moves read RotY before this frame's turn.
  const Extended Step = MoveStep;
  if (Scene.UpHeld || Scene.DownHeld) {
    // Neither move changes RotY, so both see the same two sines.
    const Extended SinBack = Sin((Extended{Scene.RotY} - 90) * PiOver180);
    const Extended SinAcross = Sin(Extended{Scene.RotY} * PiOver180);
    if (Scene.UpHeld) {
      Scene.Shift.Z = static_cast<float>(Scene.Shift.Z - SinBack * Step);
      Scene.Shift.X = static_cast<float>(Scene.Shift.X - SinAcross * Step);
    }
    if (Scene.DownHeld) {
      Scene.Shift.Z = static_cast<float>(Scene.Shift.Z + SinBack * Step);
      Scene.Shift.X = static_cast<float>(Scene.Shift.X + SinAcross * Step);
    }
  }
  if (Scene.RightHeld) Scene.RotY = static_cast<float>(Extended{Scene.RotY} + 1);
  if (Scene.LeftHeld) Scene.RotY = static_cast<float>(Extended{Scene.RotY} - 1);
  if (Scene.HomeHeld) Scene.RotX = static_cast<float>(Extended{Scene.RotX} - 1);
  if (Scene.EndHeld) Scene.RotX = static_cast<float>(Extended{Scene.RotX} + 1);
  if (Scene.PageUpHeld) Scene.Shift.Y = static_cast<float>(Scene.Shift.Y - Step);
  if (Scene.PageDownHeld) Scene.Shift.Y = static_cast<float>(Scene.Shift.Y + Step);
}
