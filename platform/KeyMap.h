// SDL's keys as the program's own key names, which the key handlers test.
#pragma once

#include <SDL.h>

#include "platform/Forms.h"
#include "scene/KeyCodes.h"

// The key code of a key, 0 for a key that has none. Mod is the modifier
// state of the event: with Num Lock off the keypad's digits are the cursor keys.
TKeyCode KeyCodeOf(SDL_Keycode Key, Uint16 Mod);

// The modifier state (and held mouse buttons) as the toolkit's shift state.
TShiftState ShiftStateOf(Uint16 Mod, Uint32 Buttons);
