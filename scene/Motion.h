// Held-key camera motion: key events set and clear flags, each frame applies them.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t VK_RETURN = 13;
inline constexpr std::uint16_t VK_ESCAPE = 27;
inline constexpr std::uint16_t VK_PRIOR = 33;
inline constexpr std::uint16_t VK_NEXT = 34;
inline constexpr std::uint16_t VK_END = 35;
inline constexpr std::uint16_t VK_HOME = 36;
inline constexpr std::uint16_t VK_LEFT = 37;
inline constexpr std::uint16_t VK_UP = 38;
inline constexpr std::uint16_t VK_RIGHT = 39;
inline constexpr std::uint16_t VK_DOWN = 40;

// World units moved per frame by Up, Down, Page Up and Page Down.
inline constexpr float MoveStep = 0.1f;

void HandleMotionKeyDown(std::uint16_t Key);
void HandleMotionKeyUp(std::uint16_t Key);

// Moves and turns the camera once for every held key; called once per frame.
void ApplyHeldKeys();
