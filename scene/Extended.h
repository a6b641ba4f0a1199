// Extended precision: scene arithmetic is evaluated in x87 80-bit long double
// (64-bit significand) and rounded to single precision where it is stored.
#pragma once

#include <limits>

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "scene arithmetic needs a 64-bit significand (x87 extended precision)");

// pi and pi/180 held once each, in extended precision.
inline constexpr Extended Pi = 3.14159265358979323846264338327950288L;
inline constexpr Extended PiOver180 = 0.0174532925199432957692369076848861271L;
