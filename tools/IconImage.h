// The program's icon: its two glass walls meeting at a corner, seen in perspective, with
// the yellow aim mark and, where there is room, the three yellow label lines.
#pragma once

#include <cstdint>
#include <vector>

// Side x Side pixels of R, G, B, A (alpha not premultiplied), top row first; transparent
// around the walls. Deterministic for a given side.
std::vector<std::uint8_t> PaintIcon(int Side);
