// The floating-point environment the module fixes before main, on the main
// thread and on a thread started afterwards.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "opengl/OpenGL.h"

namespace {

struct FloatingPointState {
  double Infinity, NaN;
  long double ExtendedInfinity, ExtendedNaN;
  int Raised;  // the sticky flags: raised, and masked since we got here
  int Trapping;
  int Rounding;
  float HalfLeastNormal;  // zero when subnormals are flushed
  unsigned short X87ControlWord;
  unsigned int SSEControlStatus;
  std::uint64_t Control;  // FPCR on arm64, FPSCR on armhf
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
  State.Rounding = std::fegetround();
  volatile float LeastNormal = std::numeric_limits<float>::min();
  State.HalfLeastNormal = LeastNormal / 2;
#if defined(__i386__) || defined(__x86_64__)
  asm volatile("fnstcw %0" : "=m"(State.X87ControlWord));
  asm volatile("stmxcsr %0" : "=m"(State.SSEControlStatus));
#elif defined(__aarch64__)
  asm volatile("mrs %0, fpcr" : "=r"(State.Control));
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
  std::uint32_t Control;
  asm volatile("vmrs %0, fpscr" : "=r"(Control));
  State.Control = Control;
#endif
  return State;
}

void ExpectMaskedRoundToNearest(const FloatingPointState& State) {
  EXPECT_TRUE(std::isinf(State.Infinity) && State.Infinity > 0);
  EXPECT_TRUE(std::isnan(State.NaN));
  EXPECT_TRUE(std::isinf(State.ExtendedInfinity) && State.ExtendedInfinity > 0);
  EXPECT_TRUE(std::isnan(State.ExtendedNaN));
  EXPECT_EQ(State.Raised, FE_DIVBYZERO | FE_INVALID);
  EXPECT_EQ(State.Trapping, 0);
  EXPECT_EQ(State.Rounding, FE_TONEAREST);
  EXPECT_EQ(State.HalfLeastNormal, std::numeric_limits<float>::min() / 2);
  EXPECT_NE(State.HalfLeastNormal, 0.0f);
#if defined(__i386__) || defined(__x86_64__)
  // Masks, precision, rounding and infinity control; bit 6 is reserved.
  EXPECT_EQ(State.X87ControlWord & 0x1F3F, 0x133F);
  // Status flags aside: every mask set, round to nearest, no flush to zero.
  EXPECT_EQ(State.SSEControlStatus & ~0x3Fu, 0x1F80u);
#elif defined(__aarch64__)
  // No flush to zero (FZ, FZ16), no alternate handling (AH, FIZ), no trap enables, nearest.
  EXPECT_EQ(State.Control & ((1u << 24) | (1u << 19) | (3u << 22) | 0x9F00u | 0x3u), 0u);
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
  EXPECT_EQ(State.Control & ((1u << 24) | (3u << 22) | 0x9F00u), 0u);
#endif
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
