/*
 * Turns SDL's key symbols, modifier bits and mouse button mask into the program's key codes and
 * shift state. Neither function keeps state, so calls may come in any order. KeyCodeOf computes
 * letters, digits and function keys from ranges, then searches the two constant tables.
 */
#include "platform/KeyMap.h"

namespace {

struct TKeyPair {
  SDL_Keycode Key;
  TKeyCode Code;
};

// Keys may share a code, as both Shift keys do. The search takes the first match, so a second row
// for the same SDL key would have no effect.
constexpr TKeyPair KeyTable[] = {
    {SDLK_BACKSPACE, KeyBackspace},      {SDLK_TAB, KeyTab},
    {SDLK_RETURN, KeyEnter},       {SDLK_KP_ENTER, KeyEnter},
    {SDLK_ESCAPE, KeyEscape},       {SDLK_SPACE, KeySpace},
    {SDLK_PAGEUP, KeyPageUp},        {SDLK_PAGEDOWN, KeyPageDown},
    {SDLK_END, KeyEnd},             {SDLK_HOME, KeyHome},
    {SDLK_LEFT, KeyLeftArrow},           {SDLK_UP, KeyUpArrow},
    {SDLK_RIGHT, KeyRightArrow},         {SDLK_DOWN, KeyDownArrow},
    {SDLK_INSERT, KeyInsert},       {SDLK_DELETE, KeyDelete},
    {SDLK_PRINTSCREEN, KeyPrintScreen}, {SDLK_PAUSE, KeyPause},
    {SDLK_CAPSLOCK, KeyCapsLock},    {SDLK_NUMLOCKCLEAR, KeyNumLock},
    {SDLK_SCROLLLOCK, KeyScrollLock},   {SDLK_LSHIFT, KeyShift},
    {SDLK_RSHIFT, KeyShift},        {SDLK_LCTRL, KeyControl},
    {SDLK_RCTRL, KeyControl},       {SDLK_LALT, KeyAlt},
    {SDLK_RALT, KeyAlt},           {SDLK_LGUI, KeyLeftSuper},
    {SDLK_RGUI, KeyRightSuper},           {SDLK_APPLICATION, KeyContextMenu},
    {SDLK_KP_MULTIPLY, KeyPadMultiply}, {SDLK_KP_PLUS, KeyPadAdd},
    {SDLK_KP_MINUS, KeyPadSubtract},   {SDLK_KP_DIVIDE, KeyPadDivide},
    {SDLK_SEMICOLON, 0xBA},         {SDLK_EQUALS, 0xBB},
    {SDLK_COMMA, 0xBC},             {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE},            {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},         {SDLK_LEFTBRACKET, 0xDB},
    {SDLK_BACKSLASH, 0xDC},         {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
};

// The keypad's 0-9 and decimal point: with Num Lock on and with it off.
struct TKeypadKey {
  SDL_Keycode Key;
  TKeyCode NumLockOn, NumLockOff;
};

constexpr TKeypadKey KeypadTable[] = {
    {SDLK_KP_0, KeyPad0 + 0, KeyInsert}, {SDLK_KP_1, KeyPad0 + 1, KeyEnd},
    {SDLK_KP_2, KeyPad0 + 2, KeyDownArrow},   {SDLK_KP_3, KeyPad0 + 3, KeyPageDown},
    {SDLK_KP_4, KeyPad0 + 4, KeyLeftArrow},   {SDLK_KP_5, KeyPad0 + 5, KeyClear},
    {SDLK_KP_6, KeyPad0 + 6, KeyRightArrow},  {SDLK_KP_7, KeyPad0 + 7, KeyHome},
    {SDLK_KP_8, KeyPad0 + 8, KeyUpArrow},     {SDLK_KP_9, KeyPad0 + 9, KeyPageUp},
    {SDLK_KP_PERIOD, KeyPadDecimal, KeyDelete},
};

}  // namespace

TKeyCode KeyCodeOf(SDL_Keycode Key, Uint16 Mod) {
  // SDL's letter keys have lower-case ASCII values: SDLK_c gives 'A' + 2, which is 'C', with or
  // without Shift.
  if (Key >= SDLK_a && Key <= SDLK_z) return static_cast<TKeyCode>('A' + (Key - SDLK_a));
  if (Key >= SDLK_0 && Key <= SDLK_9) return static_cast<TKeyCode>('0' + (Key - SDLK_0));
  if (Key >= SDLK_F1 && Key <= SDLK_F12) return static_cast<TKeyCode>(KeyF1 + (Key - SDLK_F1));
  // SDL's F13 does not directly follow its F12, hence a second range: F14 gives KeyF1 + 12 + 1.
  if (Key >= SDLK_F13 && Key <= SDLK_F24)
    return static_cast<TKeyCode>(KeyF1 + 12 + (Key - SDLK_F13));
  // SDL reports the same symbol in either Num Lock state, so Mod decides: SDLK_KP_7 gives KeyPad0
  // + 7 or KeyHome.
  for (const TKeypadKey& K : KeypadTable)
    if (K.Key == Key) return (Mod & KMOD_NUM) ? K.NumLockOn : K.NumLockOff;
  for (const TKeyPair& K : KeyTable)
    if (K.Key == Key) return K.Code;
  return 0;
}

TShiftState ShiftStateOf(Uint16 Mod, Uint32 Buttons) {
  TShiftState State = 0;
  // Each modifier mask covers the left and right keys, so either sets the flag. Flags combine:
  // right Ctrl with the left button held gives ssCtrl | ssLeft.
  if (Mod & KMOD_SHIFT) State |= ssShift;
  if (Mod & KMOD_ALT) State |= ssAlt;
  if (Mod & KMOD_CTRL) State |= ssCtrl;
  if (Buttons & SDL_BUTTON_LMASK) State |= ssLeft;
  if (Buttons & SDL_BUTTON_RMASK) State |= ssRight;
  if (Buttons & SDL_BUTTON_MMASK) State |= ssMiddle;
  return State;
}
