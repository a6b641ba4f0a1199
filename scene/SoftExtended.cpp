#include "scene/SoftExtended.h"

#include <cstring>

// stdint.h before mpfr.h declares MPFR's intmax_t functions.
#include <stdint.h>
#include <mpfr.h>

namespace {

constexpr int ExponentBias = 16383;
constexpr unsigned MaxBiased = 0x7FFF;
constexpr std::uint64_t Top = std::uint64_t{1} << 63;

// 128 bits from two halves: 32-bit processors have no wider integer.
struct TWide {
  std::uint64_t Hi = 0, Lo = 0;
};

TWide ShiftLeft(TWide V, int N) {
  if (N == 0) return V;
  if (N >= 128) return {};
  if (N >= 64) return {V.Lo << (N - 64), 0};
  return {(V.Hi << N) | (V.Lo >> (64 - N)), V.Lo << N};
}

// Shifted right, the bits shifted out folded into Sticky.
TWide ShiftRight(TWide V, int N, bool& Sticky) {
  if (N == 0) return V;
  if (N >= 128) {
    Sticky |= (V.Hi | V.Lo) != 0;
    return {};
  }
  if (N >= 64) {
    Sticky |= V.Lo != 0 || (N > 64 && (V.Hi << (128 - N)) != 0);
    return {0, V.Hi >> (N - 64)};
  }
  Sticky |= (V.Lo << (64 - N)) != 0;
  return {V.Hi >> N, (V.Lo >> N) | (V.Hi << (64 - N))};
}

TWide Plus(TWide A, TWide B) {
  const std::uint64_t Lo = A.Lo + B.Lo;
  return {A.Hi + B.Hi + (Lo < A.Lo ? 1 : 0), Lo};
}

TWide Minus(TWide A, TWide B) {
  return {A.Hi - B.Hi - (A.Lo < B.Lo ? 1 : 0), A.Lo - B.Lo};
}

bool Below(TWide A, TWide B) { return A.Hi != B.Hi ? A.Hi < B.Hi : A.Lo < B.Lo; }

// The full product of two 64-bit integers, from 32-bit halves.
TWide Product(std::uint64_t A, std::uint64_t B) {
  const std::uint64_t A0 = A & 0xFFFFFFFFu, A1 = A >> 32, B0 = B & 0xFFFFFFFFu, B1 = B >> 32;
  const std::uint64_t P00 = A0 * B0, P01 = A0 * B1, P10 = A1 * B0, P11 = A1 * B1;
  const std::uint64_t Middle = (P00 >> 32) + (P01 & 0xFFFFFFFFu) + (P10 & 0xFFFFFFFFu);
  return {P11 + (P01 >> 32) + (P10 >> 32) + (Middle >> 32), (Middle << 32) | (P00 & 0xFFFFFFFFu)};
}

int LeadingZeros(std::uint64_t V) { return V == 0 ? 64 : __builtin_clzll(V); }

int BitLength(TWide V) { return V.Hi != 0 ? 128 - LeadingZeros(V.Hi) : 64 - LeadingZeros(V.Lo); }

// A finite value: Significand x 2^Exponent; subnormals keep the least exponent and no top bit.
struct TParts {
  bool Negative;
  std::uint64_t Significand;
  int Exponent;
};

TParts PartsOf(std::uint16_t SignExponent, std::uint64_t Significand) {
  const int Biased = SignExponent & 0x7FFF;
  return {(SignExponent & 0x8000) != 0, Significand,
          (Biased == 0 ? 1 : Biased) - ExponentBias - 63};
}

std::uint16_t SignBit(bool Negative) { return Negative ? 0x8000 : 0; }

// Significand / 2^Shift (Shift at least 1) rounded to the nearest integer, ties to even.
std::uint64_t RoundedShift(std::uint64_t Significand, int Shift) {
  if (Shift > 64) return 0;
  const std::uint64_t M = Shift == 64 ? 0 : Significand >> Shift;
  const std::uint64_t Half = std::uint64_t{1} << (Shift - 1);
  const std::uint64_t Below = Significand & (Half | (Half - 1));
  return Below > Half || (Below == Half && (M & 1) != 0) ? M + 1 : M;
}

}  // namespace

// The x87's default NaN, what an invalid operation gives.
static TSoftExtended DefaultNaN() { return TSoftExtended::FromBits(0xFFFF, Top | (Top >> 1)); }
static TSoftExtended Infinity(bool Negative) {
  return TSoftExtended::FromBits(static_cast<std::uint16_t>(SignBit(Negative) | MaxBiased), Top);
}
static TSoftExtended Zero(bool Negative) { return TSoftExtended::FromBits(SignBit(Negative), 0); }
static bool IsInfinite(TSoftExtended A) {
  return (A.SignExponentBits() & 0x7FFF) == MaxBiased && A.SignificandBits() == Top;
}
static bool IsZero(TSoftExtended A) {
  return (A.SignExponentBits() & 0x7FFF) == 0 && A.SignificandBits() == 0;
}

// Value x 2^Exponent, with Sticky saying that something non-zero lies below Value's last
// bit, rounded once to the format: nearest, ties to even, subnormals and overflow as the x87.
static TSoftExtended Rounded(bool Negative, TWide Value, int Exponent, bool Sticky) {
  if (Value.Hi == 0 && Value.Lo == 0) return Zero(Negative);
  const int Length = BitLength(Value);
  // The exponent of the top bit decides the biased exponent.
  int Biased = Exponent + Length - 1 + ExponentBias;
  Value = ShiftLeft(Value, 128 - Length);  // top bit at 127
  if (Biased < 1) {
    Value = ShiftRight(Value, 1 - Biased, Sticky);
    Biased = 0;
  }
  std::uint64_t Significand = Value.Hi;
  const bool Guard = (Value.Lo & Top) != 0;
  const bool Rest = (Value.Lo & ~Top) != 0 || Sticky;
  if (Guard && (Rest || (Significand & 1) != 0)) {
    ++Significand;
    if (Significand == 0) {  // carried out: one bit more of exponent
      Significand = Top;
      ++Biased;
    } else if (Biased == 0 && (Significand & Top) != 0) {
      Biased = 1;  // a subnormal rounded up to the least normal
    }
  }
  if (Biased >= static_cast<int>(MaxBiased)) return Infinity(Negative);
  return TSoftExtended::FromBits(static_cast<std::uint16_t>(SignBit(Negative) | Biased), Significand);
}

TSoftExtended TSoftExtended::FromInteger(bool Negative, std::uint64_t Magnitude) {
  return Rounded(Negative, TWide{0, Magnitude}, 0, false);
}

// float and double to the wider format: exact.
template <class F, class Bits, int Precision, int Bias>
static TSoftExtended FromBinary(F Value) {
  Bits Raw;
  std::memcpy(&Raw, &Value, sizeof Raw);
  constexpr int FractionBits = Precision - 1;
  constexpr int ExponentBits = static_cast<int>(sizeof(Bits)) * 8 - 1 - FractionBits;
  constexpr Bits FractionMask = (Bits{1} << FractionBits) - 1;
  constexpr int MaxField = (1 << ExponentBits) - 1;
  const bool Negative = (Raw >> (sizeof(Bits) * 8 - 1)) != 0;
  const int Field = static_cast<int>((Raw >> FractionBits) & static_cast<Bits>(MaxField));
  const std::uint64_t Fraction = Raw & FractionMask;
  if (Field == MaxField) {
    if (Fraction == 0) return Infinity(Negative);
    // A NaN keeps its payload at the top of the significand and becomes quiet.
    return TSoftExtended::FromBits(static_cast<std::uint16_t>(SignBit(Negative) | MaxBiased),
                                   Top | (Top >> 1) | (Fraction << (63 - FractionBits)));
  }
  if (Field == 0) return Rounded(Negative, TWide{0, Fraction}, 1 - Bias - FractionBits, false);
  return Rounded(Negative, TWide{0, Fraction | (std::uint64_t{1} << FractionBits)},
                 Field - Bias - FractionBits, false);
}

TSoftExtended::TSoftExtended(float Value)
    : TSoftExtended(FromBinary<float, std::uint32_t, 24, 127>(Value)) {}
TSoftExtended::TSoftExtended(double Value)
    : TSoftExtended(FromBinary<double, std::uint64_t, 53, 1023>(Value)) {}

// To float or double, rounded once, subnormals and overflow as that format has them.
template <class F, class Bits, int Precision, int Bias>
static F ToBinary(std::uint16_t SignExponent, std::uint64_t Significand) {
  constexpr int FractionBits = Precision - 1;
  constexpr int ExponentBits = static_cast<int>(sizeof(Bits)) * 8 - 1 - FractionBits;
  constexpr Bits MaxField = (Bits{1} << ExponentBits) - 1;
  constexpr int MinUnit = 1 - Bias - FractionBits;
  const bool Negative = (SignExponent & 0x8000) != 0;
  const Bits Sign = Negative ? Bits{1} << (sizeof(Bits) * 8 - 1) : 0;
  Bits Raw = Sign;
  if ((SignExponent & 0x7FFF) == MaxBiased) {
    Raw |= MaxField << FractionBits;
    if (Significand != Top)  // NaN: the payload's top bits, quiet
      Raw |= (Bits{1} << (FractionBits - 1)) |
             static_cast<Bits>((Significand & ~Top) >> (63 - FractionBits));
  } else if (Significand != 0) {
    const TParts P = PartsOf(SignExponent, Significand);
    const int TopExponent = P.Exponent + 63 - LeadingZeros(Significand);
    int Unit = TopExponent - FractionBits;
    if (Unit < MinUnit) Unit = MinUnit;
    // At least 11: a double has fewer bits.
    std::uint64_t M = RoundedShift(Significand, Unit - P.Exponent);
    if (M >> Precision != 0) {
      M >>= 1;
      ++Unit;
    }
    // A full significand sits on the exponent; fewer bits are a subnormal at field 0.
    const bool Normal = (M >> FractionBits) != 0;
    const Bits Field = Normal ? static_cast<Bits>(Unit - MinUnit + 1) : 0;
    if (Field >= MaxField)
      Raw |= MaxField << FractionBits;
    else
      Raw |= (Field << FractionBits) | (static_cast<Bits>(M) & ((Bits{1} << FractionBits) - 1));
  }
  F Value;
  std::memcpy(&Value, &Raw, sizeof Value);
  return Value;
}

TSoftExtended::operator float() const {
  return ToBinary<float, std::uint32_t, 24, 127>(SignExponent, Significand);
}
TSoftExtended::operator double() const {
  return ToBinary<double, std::uint64_t, 53, 1023>(SignExponent, Significand);
}

std::int64_t TSoftExtended::Truncated() const {
  constexpr std::int64_t Indefinite = INT64_MIN;
  if ((SignExponent & 0x7FFF) == MaxBiased) return Indefinite;
  const TParts P = PartsOf(SignExponent, Significand);
  std::uint64_t Magnitude;
  if (P.Exponent >= 0) {
    if (Significand == 0) return 0;
    if (P.Exponent > 0) return Indefinite;  // at least 2^64
    Magnitude = Significand;
  } else {
    Magnitude = P.Exponent <= -64 ? 0 : Significand >> -P.Exponent;
  }
  if (P.Negative) return Magnitude <= Top ? static_cast<std::int64_t>(0 - Magnitude) : Indefinite;
  return Magnitude < Top ? static_cast<std::int64_t>(Magnitude) : Indefinite;
}

TSoftExtended TSoftExtended::Add(TSoftExtended A, TSoftExtended B, bool Subtract) {
  if (A.IsNaN() || B.IsNaN()) return A.IsNaN() ? A : B;
  if (Subtract) B = -B;
  if (IsInfinite(A) || IsInfinite(B)) {
    if (IsInfinite(A) && IsInfinite(B) && A.IsNegative() != B.IsNegative()) return DefaultNaN();
    return IsInfinite(A) ? A : B;
  }
  if (IsZero(A) && IsZero(B)) return Zero(A.IsNegative() && B.IsNegative());
  if (IsZero(A)) return B;
  if (IsZero(B)) return A;
  TParts X = PartsOf(A.SignExponent, A.Significand), Y = PartsOf(B.SignExponent, B.Significand);
  if (X.Exponent < Y.Exponent || (X.Exponent == Y.Exponent && X.Significand < Y.Significand)) {
    const TParts T = X;
    X = Y;
    Y = T;
  }
  // The larger at bits 126..63, a carry's room above it; the smaller aligned below it.
  const TWide Larger = ShiftLeft(TWide{0, X.Significand}, 63);
  bool Sticky = false;
  const TWide Smaller = ShiftRight(ShiftLeft(TWide{0, Y.Significand}, 63),
                                   X.Exponent - Y.Exponent, Sticky);
  const int Exponent = X.Exponent - 63;
  if (X.Negative == Y.Negative) return Rounded(X.Negative, Plus(Larger, Smaller), Exponent, Sticky);
  // What was shifted out lies strictly between 0 and one unit: take one unit off and let
  // the sticky bit stand for the rest.
  TWide Difference = Minus(Larger, Smaller);
  if (Sticky) Difference = Minus(Difference, TWide{0, 1});
  if (Difference.Hi == 0 && Difference.Lo == 0 && !Sticky) return Zero(false);
  return Rounded(X.Negative, Difference, Exponent, Sticky);
}

TSoftExtended operator*(TSoftExtended A, TSoftExtended B) {
  const bool Negative = A.IsNegative() != B.IsNegative();
  if (A.IsNaN() || B.IsNaN()) return A.IsNaN() ? A : B;
  if (IsInfinite(A) || IsInfinite(B)) {
    if (IsZero(A) || IsZero(B)) return DefaultNaN();
    return Infinity(Negative);
  }
  if (IsZero(A) || IsZero(B)) return Zero(Negative);
  const TParts X = PartsOf(A.SignExponent, A.Significand), Y = PartsOf(B.SignExponent, B.Significand);
  return Rounded(Negative, Product(X.Significand, Y.Significand), X.Exponent + Y.Exponent, false);
}

TSoftExtended operator/(TSoftExtended A, TSoftExtended B) {
  const bool Negative = A.IsNegative() != B.IsNegative();
  if (A.IsNaN() || B.IsNaN()) return A.IsNaN() ? A : B;
  if (IsInfinite(A)) return IsInfinite(B) ? DefaultNaN() : Infinity(Negative);
  if (IsInfinite(B)) return Zero(Negative);
  if (IsZero(B)) return IsZero(A) ? DefaultNaN() : Infinity(Negative);
  if (IsZero(A)) return Zero(Negative);
  TParts X = PartsOf(A.SignExponent, A.Significand), Y = PartsOf(B.SignExponent, B.Significand);
  // Both with their top bit set, so the quotient has 65 or 66 bits.
  const int ShiftX = LeadingZeros(X.Significand), ShiftY = LeadingZeros(Y.Significand);
  X.Significand <<= ShiftX;
  X.Exponent -= ShiftX;
  Y.Significand <<= ShiftY;
  Y.Exponent -= ShiftY;
  // X x 2^65 / Y, a bit at a time; the remainder (below 2 x Y) carries in its top bit.
  TWide Quotient;
  std::uint64_t Remainder = X.Significand;
  bool Carry = false;
  for (int Bit = 0; Bit <= 65; ++Bit) {
    Quotient = ShiftLeft(Quotient, 1);
    if (Carry || Remainder >= Y.Significand) {
      Remainder -= Y.Significand;
      Quotient.Lo |= 1;
    }
    if (Bit < 65) {
      Carry = (Remainder & Top) != 0;
      Remainder <<= 1;
    }
  }
  return Rounded(Negative, Quotient, X.Exponent - Y.Exponent - 65, Remainder != 0);
}

int TSoftExtended::Compare(TSoftExtended A, TSoftExtended B) {
  if (A.IsNaN() || B.IsNaN()) return 2;
  if (IsZero(A) && IsZero(B)) return 0;
  // The fields order magnitudes: biased exponent first, then the significand.
  auto Magnitude = [](TSoftExtended V) { return TWide{V.SignExponent & 0x7FFFu, V.Significand}; };
  const int Sign = A.IsNegative() ? -1 : 1;
  if (A.IsNegative() != B.IsNegative()) return Sign;
  if (Below(Magnitude(A), Magnitude(B))) return -Sign;
  if (Below(Magnitude(B), Magnitude(A))) return Sign;
  return 0;
}

TSoftExtended Rint(TSoftExtended A) {
  if ((A.SignExponent & 0x7FFF) == MaxBiased || IsZero(A)) return A;
  const TParts P = PartsOf(A.SignExponent, A.Significand);
  if (P.Exponent >= 0) return A;
  return Rounded(P.Negative, TWide{0, RoundedShift(P.Significand, -P.Exponent)}, 0, false);
}

namespace {

// Working values for MPFR, one set per thread.
struct TTrigWork {
  mpfr_t Argument, Result;
  TTrigWork() {
    mpfr_init2(Argument, 64);
    mpfr_init2(Result, 64);
  }
  ~TTrigWork() {
    mpfr_clear(Argument);
    mpfr_clear(Result);
  }
};

// F of A correctly rounded to 64 bits. Below 2^-32 sin and tan round to A itself and cos to 1,
// which keeps MPFR away from the format's subnormals.
TSoftExtended Trig(int (*F)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), TSoftExtended A, bool IsCos) {
  if (A.IsNaN()) return A;
  if (IsInfinite(A)) return DefaultNaN();
  if (Abs(A) < TSoftExtended::FromBits(ExponentBias - 32, Top)) return IsCos ? TSoftExtended(1) : A;
  thread_local TTrigWork Work;
  const TParts P = PartsOf(A.SignExponentBits(), A.SignificandBits());
  mpfr_set_uj_2exp(Work.Argument, P.Significand, P.Exponent, MPFR_RNDN);  // exact
  if (P.Negative) mpfr_neg(Work.Argument, Work.Argument, MPFR_RNDN);
  F(Work.Result, Work.Argument, MPFR_RNDN);
  // Result = 0.1xxx... x 2^E: its 64 bits as an integer, exactly.
  const mpfr_exp_t E = mpfr_get_exp(Work.Result);
  const bool Negative = mpfr_sgn(Work.Result) < 0;
  mpfr_abs(Work.Result, Work.Result, MPFR_RNDN);
  mpfr_mul_2si(Work.Result, Work.Result, 64 - E, MPFR_RNDN);
  const std::uint64_t Significand = static_cast<std::uint64_t>(mpfr_get_uj(Work.Result, MPFR_RNDN));
  return Rounded(Negative, TWide{0, Significand}, static_cast<int>(E) - 64, false);
}

}  // namespace

TSoftExtended Sin(TSoftExtended A) { return Trig(mpfr_sin, A, false); }
TSoftExtended Cos(TSoftExtended A) { return Trig(mpfr_cos, A, true); }
TSoftExtended Tan(TSoftExtended A) { return Trig(mpfr_tan, A, false); }
