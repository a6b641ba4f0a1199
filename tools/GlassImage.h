// The project's own glass texture: a cool blue-green pane with soft diagonal
// highlights and a faint bevelled frame. Deterministic for a given side.
#pragma once

#include <cstdint>
#include <vector>

// Side x Side pixels of R, G, B, top row first.
std::vector<std::uint8_t> PaintGlass(int Side);
