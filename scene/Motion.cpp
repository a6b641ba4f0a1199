#include "scene/Motion.h"

#include <cmath>

#include "scene/Extended.h"
#include "scene/Scene.h"

namespace {

// The flag a motion key sets and clears; nullptr for any other code.
bool* HeldFlagOf(std::uint16_t Key) {
  switch (Key) {
    case KeyUpArrow: return &UpHeld;
    case KeyDownArrow: return &DownHeld;
    case KeyRightArrow: return &RightHeld;
    case KeyLeftArrow: return &LeftHeld;
    case KeyHome: return &HomeHeld;
    case KeyEnd: return &EndHeld;
    case KeyPageUp: return &PageUpHeld;
    case KeyPageDown: return &PageDownHeld;
    default: return nullptr;
  }
}

}  // namespace

void HandleMotionKeyDown(std::uint16_t Key) {
  if (bool* Flag = HeldFlagOf(Key)) *Flag = true;
}

void HandleMotionKeyUp(std::uint16_t Key) {
  if (bool* Flag = HeldFlagOf(Key)) *Flag = false;
}

void ApplyHeldKeys() {
  // Each right-hand side in extended precision, rounded to single when stored.
  // The moves read RotY before this frame's turn.
  const Extended Step = MoveStep;
  if (UpHeld || DownHeld) {
    // Neither move changes RotY, so both see the same two sines.
    const Extended SinBack = sinl((Extended{RotY} - 90) * PiOver180);
    const Extended SinAcross = sinl(Extended{RotY} * PiOver180);
    if (UpHeld) {
      Shift.Z = static_cast<float>(Shift.Z - SinBack * Step);
      Shift.X = static_cast<float>(Shift.X - SinAcross * Step);
    }
    if (DownHeld) {
      Shift.Z = static_cast<float>(Shift.Z + SinBack * Step);
      Shift.X = static_cast<float>(Shift.X + SinAcross * Step);
    }
  }
  if (RightHeld) RotY = static_cast<float>(Extended{RotY} + 1);
  if (LeftHeld) RotY = static_cast<float>(Extended{RotY} - 1);
  if (HomeHeld) RotX = static_cast<float>(Extended{RotX} - 1);
  if (EndHeld) RotX = static_cast<float>(Extended{RotX} + 1);
  if (PageUpHeld) Shift.Y = static_cast<float>(Shift.Y - Step);
  if (PageDownHeld) Shift.Y = static_cast<float>(Shift.Y + Step);
}
