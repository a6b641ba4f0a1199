// SDL keys to the key codes the key handlers test.
#include <gtest/gtest.h>

#include "platform/KeyMap.h"

namespace {

// Checks, through two tables of cases, how SDL keys become the toolkit's key codes and how
// modifier and button masks become a shift state. A key row pairs an SDL key and the modifiers
// held with the code expected from KeyCodeOf, and its name labels a failure. The modifiers are
// part of the input because Num Lock decides what a keypad key means.
struct TKeyCase {
  const char* Name;
  SDL_Keycode Key;
  Uint16 Mod;
  TKeyCode Expected;
};

// A letter gives its capital's code with or without Shift, and both Shift keys give 16. Keypad 8
// gives 38, the same as Up, unless KMOD_NUM is set, when it gives 104. A key that has no code
// gives 0.
const TKeyCase KeyCases[] = {
    {"Up", SDLK_UP, KMOD_NONE, 38},
    {"Down", SDLK_DOWN, KMOD_NONE, 40},
    {"Left", SDLK_LEFT, KMOD_NONE, 37},
    {"Right", SDLK_RIGHT, KMOD_NONE, 39},
    {"Home", SDLK_HOME, KMOD_NONE, 36},
    {"End", SDLK_END, KMOD_NONE, 35},
    {"Page Up", SDLK_PAGEUP, KMOD_NONE, 33},
    {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, 34},
    {"Return", SDLK_RETURN, KMOD_NONE, 13},
    {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, 13},
    {"Escape", SDLK_ESCAPE, KMOD_NONE, 27},
    {"Escape with Shift", SDLK_ESCAPE, KMOD_LSHIFT, 27},
    {"Return with Ctrl", SDLK_RETURN, KMOD_RCTRL, 13},
    {"a", SDLK_a, KMOD_NONE, 'A'},
    {"z with Shift", SDLK_z, KMOD_LSHIFT, 'Z'},
    {"0", SDLK_0, KMOD_NONE, '0'},
    {"9", SDLK_9, KMOD_NONE, '9'},
    {"F1", SDLK_F1, KMOD_NONE, 112},
    {"F12", SDLK_F12, KMOD_NONE, 123},
    {"F13", SDLK_F13, KMOD_NONE, 124},
    {"left Shift", SDLK_LSHIFT, KMOD_LSHIFT, 16},
    {"right Shift", SDLK_RSHIFT, KMOD_RSHIFT, 16},
    {"left Ctrl", SDLK_LCTRL, KMOD_LCTRL, 17},
    {"right Alt", SDLK_RALT, KMOD_RALT, 18},
    {"Space", SDLK_SPACE, KMOD_NONE, 32},
    // The keypad without Num Lock is the cursor block.
    {"keypad 8, Num Lock off", SDLK_KP_8, KMOD_NONE, 38},
    {"keypad 2, Num Lock off", SDLK_KP_2, KMOD_NONE, 40},
    {"keypad 4, Num Lock off", SDLK_KP_4, KMOD_NONE, 37},
    {"keypad 6, Num Lock off", SDLK_KP_6, KMOD_NONE, 39},
    {"keypad 7, Num Lock off", SDLK_KP_7, KMOD_NONE, 36},
    {"keypad 1, Num Lock off", SDLK_KP_1, KMOD_NONE, 35},
    {"keypad 9, Num Lock off", SDLK_KP_9, KMOD_NONE, 33},
    {"keypad 3, Num Lock off", SDLK_KP_3, KMOD_NONE, 34},
    {"keypad 8 with Shift, Num Lock off", SDLK_KP_8, KMOD_LSHIFT, 38},
    {"keypad 8, Num Lock on", SDLK_KP_8, KMOD_NUM, 104},
    {"keypad 3, Num Lock on", SDLK_KP_3, KMOD_NUM, 99},
    {"keypad period, Num Lock off", SDLK_KP_PERIOD, KMOD_NONE, 46},
    {"a key without a code", SDLK_AUDIOPLAY, KMOD_NONE, 0},
};

TEST(KeyMap, TranslatesSDLKeysToKeyCodes) {
  for (const TKeyCase& C : KeyCases)
    EXPECT_EQ(KeyCodeOf(C.Key, C.Mod), C.Expected) << C.Name;
}

// Buttons is a mask of SDL button bits, not a button number, so one row can hold two buttons down
// at once.
struct TShiftCase {
  Uint16 Mod;
  Uint32 Buttons;
  TShiftState Expected;
};

TEST(KeyMap, ShiftStateCarriesModifiersAndButtons) {
  // Left and right Shift give the same flag, while Num Lock and Caps Lock add nothing to the
  // state.
  const TShiftCase Cases[] = {
      {KMOD_NONE, 0, 0},
      {KMOD_LSHIFT, 0, ssShift},
      {KMOD_RCTRL | KMOD_LALT, 0, ssCtrl | ssAlt},
      {KMOD_NUM | KMOD_CAPS, 0, 0},
      {KMOD_NONE, SDL_BUTTON_LMASK, ssLeft},
      {KMOD_RSHIFT, SDL_BUTTON_RMASK | SDL_BUTTON_MMASK, ssShift | ssRight | ssMiddle},
  };
  for (const TShiftCase& C : Cases)
    EXPECT_EQ(ShiftStateOf(C.Mod, C.Buttons), C.Expected) << "mod " << C.Mod << " buttons " << C.Buttons;
}

}  // namespace
