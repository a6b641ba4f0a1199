// Extended precision: scene arithmetic is evaluated with a 64-bit significand and the x87
// exponent range, rounding to nearest, and rounded to single precision where it is stored.
// x86 has that format in hardware as long double; elsewhere long double is binary128, a
// double or a double-double, so a software type computes it (TARVEX_SOFT_EXTENDED forces
// the software type on x86 too, to test it against the hardware).
#pragma once

#include <cmath>
#include <limits>

#if (defined(__i386__) || defined(__x86_64__)) && !defined(TARVEX_SOFT_EXTENDED)

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64 &&
                  std::numeric_limits<Extended>::max_exponent == 16384,
              "long double on x86 is the x87 extended format");

inline Extended Sin(Extended X) { return sinl(X); }
inline Extended Cos(Extended X) { return cosl(X); }
inline Extended Tan(Extended X) { return tanl(X); }
// rintl, not nearbyintl: the same rounding without saving and restoring the whole
// floating-point environment, far slower.
inline Extended Rint(Extended X) { return rintl(X); }
inline Extended Abs(Extended X) { return fabsl(X); }

// pi and pi/180 held once each, in extended precision.
inline constexpr Extended Pi = 3.14159265358979323846264338327950288L;
inline constexpr Extended PiOver180 = 0.0174532925199432957692369076848861271L;

#else

#include "scene/SoftExtended.h"

using Extended = TSoftExtended;

// pi and pi/180 rounded to 64 bits, as the x87 build's literals are.
inline constexpr Extended Pi = TSoftExtended::FromBits(0x4000, 0xC90FDAA22168C235);
inline constexpr Extended PiOver180 = TSoftExtended::FromBits(0x3FF9, 0x8EFA351294E9C8AE);

#endif
