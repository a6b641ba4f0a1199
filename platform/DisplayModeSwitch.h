// The screen-mode switch: a temporary change of the screen mode and its restore.
#pragma once

#include <cstdint>

// A screen mode to switch to: which of its fields are set, and the size of the record itself.
struct TDisplayMode {
  std::uint32_t Size = 0;
  std::uint32_t Fields = 0;
  std::uint32_t BitsPerPixel = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  bool operator==(const TDisplayMode&) const = default;
};

inline constexpr std::uint32_t ModeBitsPerPixel = 0x00040000;
inline constexpr std::uint32_t ModeWidth = 0x00080000;
inline constexpr std::uint32_t ModeHeight = 0x00100000;
inline constexpr std::uint32_t SwitchFullScreen = 4;
inline constexpr long ModeSwitched = 0;
inline constexpr long ModeSwitchFailed = -1;

// With a mode and SwitchFullScreen: the main window enters the display's closest mode
// as exclusive fullscreen when that mode has the asked size; otherwise nothing
// changes. With no mode: leaves fullscreen, which gives the normal mode back. While
// the mode is changed, a guardian process puts the desktop's back if the program dies.
using TSwitchDisplayMode = long (*)(const TDisplayMode* Mode, std::uint32_t Flags);
extern TSwitchDisplayMode SwitchDisplayMode;  // tests may record through it
long SDLSwitchDisplayMode(const TDisplayMode* Mode, std::uint32_t Flags);
