// Held-key camera motion: key events set and clear flags, each frame applies them.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t KeyEnter = 13;
inline constexpr std::uint16_t KeyEscape = 27;
inline constexpr std::uint16_t KeyPageUp = 33;
inline constexpr std::uint16_t KeyPageDown = 34;
inline constexpr std::uint16_t KeyEnd = 35;
inline constexpr std::uint16_t KeyHome = 36;
inline constexpr std::uint16_t KeyLeftArrow = 37;
inline constexpr std::uint16_t KeyUpArrow = 38;
inline constexpr std::uint16_t KeyRightArrow = 39;
inline constexpr std::uint16_t KeyDownArrow = 40;

// World units moved per frame by Up, Down, Page Up and Page Down.
inline constexpr float MoveStep = 0.1f;

void HandleMotionKeyDown(std::uint16_t Key);
void HandleMotionKeyUp(std::uint16_t Key);

// Moves and turns the camera once for every held key; called once per frame.
void ApplyHeldKeys();
