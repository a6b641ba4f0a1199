// The software extended type against the x87's own arithmetic, bit for bit, over tables of
// operands: built on x86 only, where long double is the hardware format.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "scene/SoftExtended.h"

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "the x87 format");

TSoftExtended SoftOf(long double V) {
  std::uint64_t Significand;
  std::uint16_t SignExponent;
  std::memcpy(&Significand, &V, 8);
  std::memcpy(&SignExponent, reinterpret_cast<const char*>(&V) + 8, 2);
  return TSoftExtended::FromBits(SignExponent, Significand);
}

long double HardOf(TSoftExtended V) {
  long double R = 0;
  const std::uint64_t Significand = V.SignificandBits();
  const std::uint16_t SignExponent = V.SignExponentBits();
  std::memcpy(&R, &Significand, 8);
  std::memcpy(reinterpret_cast<char*>(&R) + 8, &SignExponent, 2);
  return R;
}

// Equal bits, or both NaN (which NaN an invalid operation gives is not the scene's concern).
::testing::AssertionResult SameExtended(long double Hard, TSoftExtended Soft) {
  const TSoftExtended Expected = SoftOf(Hard);
  if (std::isnan(Hard) && Soft.IsNaN()) return ::testing::AssertionSuccess();
  if (Expected.SignExponentBits() == Soft.SignExponentBits() &&
      Expected.SignificandBits() == Soft.SignificandBits())
    return ::testing::AssertionSuccess();
  char Text[160];
  std::snprintf(Text, sizeof Text, "x87 %04X %016llX (%La), software %04X %016llX (%La)",
                Expected.SignExponentBits(), static_cast<unsigned long long>(Expected.SignificandBits()),
                Hard, Soft.SignExponentBits(), static_cast<unsigned long long>(Soft.SignificandBits()),
                HardOf(Soft));
  return ::testing::AssertionFailure() << Text;
}

template <class T>
bool SameBits(T A, T B) {
  return std::memcmp(&A, &B, sizeof A) == 0 || (std::isnan(A) && std::isnan(B));
}

// Operands from every corner: ordinary magnitudes, near overflow and underflow, subnormals,
// zeros, infinities, NaNs, integers and halves, significands of all ones.
std::vector<long double> Operands(std::uint64_t Seed, std::size_t Count) {
  std::mt19937_64 Random(Seed);
  std::vector<long double> Values = {
      0.0L, -0.0L, 1.0L, -1.0L, 0.5L, 1.5L, 2.5L, -2.5L, 3.0L, 100.0L,
      std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
      std::numeric_limits<long double>::quiet_NaN(), std::numeric_limits<long double>::max(),
      std::numeric_limits<long double>::min(), std::numeric_limits<long double>::denorm_min(),
      -std::numeric_limits<long double>::denorm_min(), std::numeric_limits<long double>::epsilon()};
  while (Values.size() < Count) {
    const unsigned Kind = Random() % 8;
    const bool Negative = Random() % 2 != 0;
    std::uint64_t Significand = Random() | (std::uint64_t{1} << 63);
    int Biased;
    switch (Kind) {
      case 0: Biased = 16383 - 40 + static_cast<int>(Random() % 80); break;
      case 1: Biased = 1 + static_cast<int>(Random() % 32766); break;
      case 2: Biased = 32766 - static_cast<int>(Random() % 4); break;  // near overflow
      case 3:  // subnormal or the least normals
        Biased = static_cast<int>(Random() % 3);
        if (Biased == 0) Significand >>= 1 + Random() % 63;
        break;
      case 4:  // few significant bits: exact sums, ties
        Biased = 16383 - 8 + static_cast<int>(Random() % 40);
        Significand &= ~std::uint64_t{0} << (Random() % 64);
        Significand |= std::uint64_t{1} << 63;
        break;
      case 5:  // all ones below a point: carries on rounding
        Biased = 16383 - 20 + static_cast<int>(Random() % 40);
        Significand |= (std::uint64_t{1} << (Random() % 64)) - 1;
        break;
      case 6: Values.push_back(static_cast<long double>(static_cast<std::int64_t>(Random()) >>
                                                        (Random() % 64))); continue;
      default: Values.push_back(static_cast<long double>(static_cast<float>(
                   std::ldexp(static_cast<double>(Random() % 100000) - 50000, -static_cast<int>(Random() % 20)))));
               continue;
    }
    Values.push_back(HardOf(TSoftExtended::FromBits(
        static_cast<std::uint16_t>((Negative ? 0x8000 : 0) | Biased), Significand)));
  }
  return Values;
}

// Pairs of neighbours and of unrelated operands.
constexpr std::size_t OperandCount = 3000;

TEST(SoftExtended, ArithmeticMatchesTheX87BitForBit) {
  const std::vector<long double> A = Operands(1, OperandCount), B = Operands(2, OperandCount);
  for (std::size_t I = 0; I < A.size(); ++I)
    for (std::size_t J = I % 7; J < B.size(); J += 37) {
      const long double X = A[I], Y = B[J];
      const TSoftExtended SX = SoftOf(X), SY = SoftOf(Y);
      ASSERT_TRUE(SameExtended(X + Y, SX + SY)) << X << " + " << Y;
      ASSERT_TRUE(SameExtended(X - Y, SX - SY)) << X << " - " << Y;
      ASSERT_TRUE(SameExtended(X * Y, SX * SY)) << X << " * " << Y;
      ASSERT_TRUE(SameExtended(X / Y, SX / SY)) << X << " / " << Y;
      ASSERT_EQ(X == Y, SX == SY) << X << " == " << Y;
      ASSERT_EQ(X != Y, SX != SY) << X << " != " << Y;
      ASSERT_EQ(X < Y, SX < SY) << X << " < " << Y;
      ASSERT_EQ(X <= Y, SX <= SY) << X << " <= " << Y;
      ASSERT_EQ(X > Y, SX > SY) << X << " > " << Y;
      ASSERT_EQ(X >= Y, SX >= SY) << X << " >= " << Y;
    }
}

TEST(SoftExtended, CancellationAndNearbyOperandsMatchTheX87) {
  // Neighbours: differences that cancel all but a few bits, sums that carry.
  for (const long double X : Operands(3, OperandCount)) {
    if (!std::isfinite(X)) continue;
    for (const long double Y : {std::nextafter(X, 0.0L), std::nextafter(X, 2 * X), X * 0.5L,
                                -std::nextafter(X, 0.0L), X * 3, -X}) {
      ASSERT_TRUE(SameExtended(X + Y, SoftOf(X) + SoftOf(Y))) << X << " + " << Y;
      ASSERT_TRUE(SameExtended(X - Y, SoftOf(X) - SoftOf(Y))) << X << " - " << Y;
    }
  }
}

TEST(SoftExtended, UnaryStepsMatchTheX87) {
  for (const long double X : Operands(4, 20000)) {
    const TSoftExtended S = SoftOf(X);
    ASSERT_TRUE(SameExtended(-X, -S)) << X;
    ASSERT_TRUE(SameExtended(fabsl(X), Abs(S))) << X;
    ASSERT_TRUE(SameExtended(rintl(X), Rint(S))) << X;
    ASSERT_TRUE(SameBits(static_cast<float>(X), static_cast<float>(S))) << X;
    ASSERT_TRUE(SameBits(static_cast<double>(X), static_cast<double>(S))) << X;
    if (std::isfinite(X) && fabsl(X) < 0x1p63L) {
      ASSERT_EQ(static_cast<std::int64_t>(X), static_cast<std::int64_t>(S)) << X;
    }
  }
}

TEST(SoftExtended, ConversionsIntoItMatchTheX87) {
  std::mt19937_64 Random(5);
  for (int I = 0; I < 200000; ++I) {
    const std::uint64_t Bits = Random();
    float F;
    double D;
    const std::uint32_t FloatBits = static_cast<std::uint32_t>(Bits);
    std::memcpy(&F, &FloatBits, 4);
    std::memcpy(&D, &Bits, 8);
    ASSERT_TRUE(SameExtended(F, TSoftExtended(F))) << F;
    ASSERT_TRUE(SameExtended(D, TSoftExtended(D))) << D;
    const std::int64_t N = static_cast<std::int64_t>(Bits) >> (Bits % 64);
    ASSERT_TRUE(SameExtended(static_cast<long double>(N), TSoftExtended(N))) << N;
    ASSERT_TRUE(SameExtended(static_cast<long double>(static_cast<std::int32_t>(Bits)),
                             TSoftExtended(static_cast<std::int32_t>(Bits))));
  }
  for (const float F : {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                        std::numeric_limits<float>::min(), std::numeric_limits<float>::max()})
    ASSERT_TRUE(SameExtended(F, TSoftExtended(F))) << F;
  ASSERT_TRUE(SameExtended(static_cast<long double>(INT64_MIN), TSoftExtended(INT64_MIN)));
}

// The scene's sines and cosines are taken of whole degrees in radians, held in extended or
// rounded to single: over those arguments the correctly rounded results round to the same
// singles as the x87 build's library does.
TEST(SoftExtended, TrigOfTheScenesArgumentsRoundsToTheX87BuildsSingles) {
  const long double PiOver180 = 0.0174532925199432957692369076848861271L;
  const long double Pi = 3.14159265358979323846264338327950288L;
  for (int Degrees = -40000; Degrees <= 40000; ++Degrees) {
    const long double Turn = static_cast<long double>(Degrees) * PiOver180;
    ASSERT_EQ(static_cast<float>(sinl(Turn)), static_cast<float>(Sin(SoftOf(Turn)))) << Degrees;
    const long double Single = static_cast<float>((Pi * Degrees) / 180);
    ASSERT_EQ(static_cast<float>(sinl(Single)), static_cast<float>(Sin(SoftOf(Single)))) << Degrees;
    ASSERT_EQ(static_cast<float>(cosl(Single)), static_cast<float>(Cos(SoftOf(Single)))) << Degrees;
  }
  const long double HalfFieldOfView = ((static_cast<long double>(30.0f) / 2) * Pi) / 180;
  ASSERT_TRUE(SameExtended(tanl(HalfFieldOfView), Tan(SoftOf(HalfFieldOfView))));
}

TEST(SoftExtended, TrigOfSpecialArguments) {
  for (const long double X : {0.0L, -0.0L, 0x1p-40L, -0x1p-40L, 0x1p-16400L}) {
    EXPECT_TRUE(SameExtended(X, Sin(SoftOf(X)))) << X;
    EXPECT_TRUE(SameExtended(X, Tan(SoftOf(X)))) << X;
    EXPECT_TRUE(SameExtended(1.0L, Cos(SoftOf(X)))) << X;
  }
  for (const long double X : {std::numeric_limits<long double>::infinity(),
                              std::numeric_limits<long double>::quiet_NaN()}) {
    EXPECT_TRUE(Sin(SoftOf(X)).IsNaN());
    EXPECT_TRUE(Cos(SoftOf(-X)).IsNaN());
    EXPECT_TRUE(Tan(SoftOf(X)).IsNaN());
  }
}

}  // namespace
