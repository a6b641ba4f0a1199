// The program's own key codes, which the key handlers test; the platform layer translates its
// keys into them. Pure: the scene's motion reads them too.
#pragma once

#include <cstdint>

using TKeyCode = std::uint16_t;

inline constexpr TKeyCode KeyBackspace = 8, KeyTab = 9, KeyClear = 12, KeyEnter = 13,
                          KeyShift = 16, KeyControl = 17, KeyAlt = 18, KeyPause = 19, KeyCapsLock = 20,
                          KeyEscape = 27, KeySpace = 32, KeyPageUp = 33, KeyPageDown = 34,
                          KeyEnd = 35, KeyHome = 36, KeyLeftArrow = 37, KeyUpArrow = 38,
                          KeyRightArrow = 39, KeyDownArrow = 40, KeyPrintScreen = 44,
                          KeyInsert = 45, KeyDelete = 46, KeyLeftSuper = 91, KeyRightSuper = 92,
                          KeyContextMenu = 93, KeyPad0 = 96, KeyPadMultiply = 106,
                          KeyPadAdd = 107, KeyPadSubtract = 109, KeyPadDecimal = 110,
                          KeyPadDivide = 111, KeyF1 = 112, KeyNumLock = 144, KeyScrollLock = 145;
