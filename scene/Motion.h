// Held-key camera motion: key events set and clear flags, each frame applies them.
#pragma once

#include "scene/KeyCodes.h"

// World units moved per frame by Up, Down, Page Up and Page Down.
inline constexpr float MoveStep = 0.1f;

void HandleMotionKeyDown(TKeyCode Key);
void HandleMotionKeyUp(TKeyCode Key);

// Moves and turns the camera once for every held key; called once per frame.
void ApplyHeldKeys();
