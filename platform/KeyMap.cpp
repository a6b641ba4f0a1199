#include "KeyMap.h"

namespace {

struct TKeyPair {
  SDL_Keycode Key;
  TVirtualKey Code;
};

constexpr TKeyPair KeyTable[] = {
    {SDLK_BACKSPACE, VK_BACK},      {SDLK_TAB, VK_TAB},
    {SDLK_RETURN, VK_RETURN},       {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_ESCAPE, VK_ESCAPE},       {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},        {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},             {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},           {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},         {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},       {SDLK_DELETE, VK_DELETE},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},   {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},        {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},       {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},           {SDLK_LGUI, VK_LWIN},
    {SDLK_RGUI, VK_RWIN},           {SDLK_APPLICATION, VK_APPS},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},   {SDLK_KP_DIVIDE, VK_DIVIDE},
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
  TVirtualKey NumLockOn, NumLockOff;
};

constexpr TKeypadKey KeypadTable[] = {
    {SDLK_KP_0, VK_NUMPAD0 + 0, VK_INSERT}, {SDLK_KP_1, VK_NUMPAD0 + 1, VK_END},
    {SDLK_KP_2, VK_NUMPAD0 + 2, VK_DOWN},   {SDLK_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
    {SDLK_KP_4, VK_NUMPAD0 + 4, VK_LEFT},   {SDLK_KP_5, VK_NUMPAD0 + 5, VK_CLEAR},
    {SDLK_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},  {SDLK_KP_7, VK_NUMPAD0 + 7, VK_HOME},
    {SDLK_KP_8, VK_NUMPAD0 + 8, VK_UP},     {SDLK_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
    {SDLK_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

}  // namespace

TVirtualKey VirtualKeyOf(SDL_Keycode Key, Uint16 Mod) {
  if (Key >= SDLK_a && Key <= SDLK_z) return static_cast<TVirtualKey>('A' + (Key - SDLK_a));
  if (Key >= SDLK_0 && Key <= SDLK_9) return static_cast<TVirtualKey>('0' + (Key - SDLK_0));
  if (Key >= SDLK_F1 && Key <= SDLK_F12) return static_cast<TVirtualKey>(VK_F1 + (Key - SDLK_F1));
  if (Key >= SDLK_F13 && Key <= SDLK_F24)
    return static_cast<TVirtualKey>(VK_F1 + 12 + (Key - SDLK_F13));
  for (const TKeypadKey& K : KeypadTable)
    if (K.Key == Key) return (Mod & KMOD_NUM) ? K.NumLockOn : K.NumLockOff;
  for (const TKeyPair& K : KeyTable)
    if (K.Key == Key) return K.Code;
  return 0;
}

TShiftState ShiftStateOf(Uint16 Mod, Uint32 Buttons) {
  TShiftState State = 0;
  if (Mod & KMOD_SHIFT) State |= ssShift;
  if (Mod & KMOD_ALT) State |= ssAlt;
  if (Mod & KMOD_CTRL) State |= ssCtrl;
  if (Buttons & SDL_BUTTON_LMASK) State |= ssLeft;
  if (Buttons & SDL_BUTTON_RMASK) State |= ssRight;
  if (Buttons & SDL_BUTTON_MMASK) State |= ssMiddle;
  return State;
}
