// A 64-bit significand with the x87 exponent range, rounding to nearest even, computed
// on integers: for processors whose long double is something else. Held as the x87
// holds it (sign and 15-bit biased exponent, significand with its integer bit), so its
// bits compare directly with an x87 long double's.
#pragma once

#include <cstdint>
#include <type_traits>

class TSoftExtended {
 public:
  constexpr TSoftExtended() = default;  // +0
  TSoftExtended(float Value);
  TSoftExtended(double Value);
  template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
  TSoftExtended(I Value) {
    if constexpr (std::is_signed_v<I>)
      *this = FromInteger(Value < 0, Value < 0 ? 0 - static_cast<std::uint64_t>(Value)
                                               : static_cast<std::uint64_t>(Value));
    else
      *this = FromInteger(false, Value);
  }

  // The value with these fields, as an x87 register holds them.
  static constexpr TSoftExtended FromBits(std::uint16_t SignExponent, std::uint64_t Significand) {
    TSoftExtended Result;
    Result.SignExponent = SignExponent;
    Result.Significand = Significand;
    return Result;
  }
  std::uint16_t SignExponentBits() const { return SignExponent; }
  std::uint64_t SignificandBits() const { return Significand; }

  explicit operator float() const;
  explicit operator double() const;
  // Toward zero; out of range or NaN gives the smallest integer, as the x87 does.
  explicit operator std::int64_t() const { return Truncated(); }

  friend TSoftExtended operator+(TSoftExtended A, TSoftExtended B) { return Add(A, B, false); }
  friend TSoftExtended operator-(TSoftExtended A, TSoftExtended B) { return Add(A, B, true); }
  friend TSoftExtended operator*(TSoftExtended A, TSoftExtended B);
  friend TSoftExtended operator/(TSoftExtended A, TSoftExtended B);
  friend TSoftExtended operator-(TSoftExtended A) {
    return FromBits(static_cast<std::uint16_t>(A.SignExponent ^ 0x8000u), A.Significand);
  }
  TSoftExtended& operator+=(TSoftExtended B) { return *this = *this + B; }
  TSoftExtended& operator-=(TSoftExtended B) { return *this = *this - B; }
  TSoftExtended& operator*=(TSoftExtended B) { return *this = *this * B; }
  TSoftExtended& operator/=(TSoftExtended B) { return *this = *this / B; }

  friend bool operator==(TSoftExtended A, TSoftExtended B) { return Compare(A, B) == 0; }
  friend bool operator!=(TSoftExtended A, TSoftExtended B) { return Compare(A, B) != 0; }
  friend bool operator<(TSoftExtended A, TSoftExtended B) { return Compare(A, B) == -1; }
  friend bool operator>(TSoftExtended A, TSoftExtended B) { return Compare(A, B) == 1; }
  friend bool operator<=(TSoftExtended A, TSoftExtended B) {
    const int C = Compare(A, B);
    return C == -1 || C == 0;
  }
  friend bool operator>=(TSoftExtended A, TSoftExtended B) {
    const int C = Compare(A, B);
    return C == 1 || C == 0;
  }

  bool IsNaN() const { return (SignExponent & 0x7FFF) == 0x7FFF && Significand != TopBit; }
  bool IsNegative() const { return (SignExponent & 0x8000) != 0; }

  friend TSoftExtended Abs(TSoftExtended A) {
    return FromBits(static_cast<std::uint16_t>(A.SignExponent & 0x7FFF), A.Significand);
  }
  // The nearest integer, halves to even.
  friend TSoftExtended Rint(TSoftExtended A);
  // Correctly rounded.
  friend TSoftExtended Sin(TSoftExtended A);
  friend TSoftExtended Cos(TSoftExtended A);
  friend TSoftExtended Tan(TSoftExtended A);

 private:
  static constexpr std::uint64_t TopBit = std::uint64_t{1} << 63;
  static TSoftExtended FromInteger(bool Negative, std::uint64_t Magnitude);
  static TSoftExtended Add(TSoftExtended A, TSoftExtended B, bool Subtract);
  // -1, 0, 1, or 2 when unordered.
  static int Compare(TSoftExtended A, TSoftExtended B);
  std::int64_t Truncated() const;

  std::uint16_t SignExponent = 0;
  std::uint64_t Significand = 0;
};
