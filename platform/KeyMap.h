// SDL's keys as the Windows virtual-key codes that the key handlers test.
#pragma once

#include <SDL.h>

#include "Forms.h"

inline constexpr TVirtualKey VK_BACK = 8, VK_TAB = 9, VK_CLEAR = 12, VK_RETURN = 13,
                             VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18, VK_PAUSE = 19,
                             VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33,
                             VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38,
                             VK_RIGHT = 39, VK_DOWN = 40, VK_SNAPSHOT = 44, VK_INSERT = 45,
                             VK_DELETE = 46, VK_LWIN = 91, VK_RWIN = 92, VK_APPS = 93,
                             VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107,
                             VK_SUBTRACT = 109, VK_DECIMAL = 110, VK_DIVIDE = 111, VK_F1 = 112,
                             VK_NUMLOCK = 144, VK_SCROLL = 145;

// The virtual-key code of a key, 0 for a key that has none. Mod is the modifier
// state of the event: with Num Lock off the keypad's digits are the cursor keys.
TVirtualKey VirtualKeyOf(SDL_Keycode Key, Uint16 Mod);

// The modifier state (and held mouse buttons) as the toolkit's shift state.
TShiftState ShiftStateOf(Uint16 Mod, Uint32 Buttons);
