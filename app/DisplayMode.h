// Enter asks for a small screen mode and maximises the window; Esc restores the mode.
#pragma once

#include <cstdint>

void EnterFullScreenMode(std::int32_t Width, std::int32_t Height, std::int32_t Depth);
void RestoreDisplayMode();
