#include "Motion.h"

#include <cmath>

#include "Extended.h"
#include "Scene.h"

namespace {

// The flag a motion key sets and clears; nullptr for any other code.
bool* HeldFlagOf(std::uint16_t Key) {
  switch (Key) {
    case VK_UP: return &UpHeld;
    case VK_DOWN: return &DownHeld;
    case VK_RIGHT: return &RightHeld;
    case VK_LEFT: return &LeftHeld;
    case VK_HOME: return &HomeHeld;
    case VK_END: return &EndHeld;
    case VK_PRIOR: return &PageUpHeld;
    case VK_NEXT: return &PageDownHeld;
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
