// The floating-point environment the module fixes before main, on the main
// thread and on a thread started afterwards.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <thread>

#include "opengl/OpenGL.h"

namespace {

struct FloatingPointState {
  double Infinity, NaN;
  long double ExtendedInfinity, ExtendedNaN;
  int Raised;  // the sticky flags: raised, and masked since we got here
  int Trapping;
  unsigned short X87ControlWord;
  unsigned int SSEControlStatus;
};

FloatingPointState Probe() {
  FloatingPointState State{};
  std::feclearexcept(FE_ALL_EXCEPT);
  // Volatile, so that the compiler cannot fold the divisions.
  volatile double One = 1.0, Zero = 0.0;
  volatile long double ExtendedOne = 1.0L, ExtendedZero = 0.0L;
  State.Infinity = One / Zero;
  State.NaN = Zero / Zero;
  State.ExtendedInfinity = ExtendedOne / ExtendedZero;
  State.ExtendedNaN = ExtendedZero / ExtendedZero;
  State.Raised = std::fetestexcept(FE_DIVBYZERO | FE_INVALID);
  State.Trapping = fegetexcept();
  asm volatile("fnstcw %0" : "=m"(State.X87ControlWord));
  asm volatile("stmxcsr %0" : "=m"(State.SSEControlStatus));
  return State;
}

void ExpectMaskedRoundToNearest(const FloatingPointState& State) {
  EXPECT_TRUE(std::isinf(State.Infinity) && State.Infinity > 0);
  EXPECT_TRUE(std::isnan(State.NaN));
  EXPECT_TRUE(std::isinf(State.ExtendedInfinity) && State.ExtendedInfinity > 0);
  EXPECT_TRUE(std::isnan(State.ExtendedNaN));
  EXPECT_EQ(State.Raised, FE_DIVBYZERO | FE_INVALID);
  EXPECT_EQ(State.Trapping, 0);
  // Masks, precision, rounding and infinity control; bit 6 is reserved.
  EXPECT_EQ(State.X87ControlWord & 0x1F3F, 0x133F);
  // Status flags aside: every mask set, round to nearest, no flush to zero.
  EXPECT_EQ(State.SSEControlStatus & ~0x3Fu, 0x1F80u);
}

TEST(OpenGLBindingFloatingPoint, MaskedOnTheMainThread) {
  // Linked in for its module initialisation.
  (void)&InitGLBinding;
  ExpectMaskedRoundToNearest(Probe());
}

TEST(OpenGLBindingFloatingPoint, InheritedByThreadsStartedLater) {
  FloatingPointState State{};
  std::thread([&] { State = Probe(); }).join();
  ExpectMaskedRoundToNearest(State);
}

}  // namespace
