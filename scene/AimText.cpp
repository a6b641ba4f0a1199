#include "AimText.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Extended.h"

namespace {

constexpr int SignificantDigits = 15;

// The significant digits of a non-zero |v| rounded to 15, trailing zeros dropped,
// and its exponent E with |v| = 0.d1d2... x 10^E.
struct TDecimal {
  char Digits[SignificantDigits + 1];
  int Count;
  int Exponent;
};

// Hundredths of the magnitude, when |v| is such a value: then its 15-digit rounding
// is that decimal exactly (a double is within 2^-53 of it, far inside half a unit of
// the 15th digit). This covers every value the labels show, without printf.
bool HundredthsOf(double Magnitude, std::uint64_t& Hundredths) {
  const Extended Scaled = Extended(Magnitude) * 100;
  if (!(Scaled < 1e15L)) return false;
  const std::uint64_t K = static_cast<std::uint64_t>(llrintl(Scaled));
  if (K == 0 || static_cast<double>(Extended(K) / 100) != Magnitude) return false;
  Hundredths = K;
  return true;
}

void DecimalOfHundredths(std::uint64_t K, TDecimal& D) {
  char Reversed[24];
  int Length = 0;
  for (; K != 0; K /= 10) Reversed[Length++] = static_cast<char>('0' + K % 10);
  D.Exponent = Length - 2;
  int First = 0;  // trailing zeros of the number are the first reversed digits
  while (Reversed[First] == '0') ++First;
  D.Count = 0;
  for (int I = Length - 1; I >= First; --I) D.Digits[D.Count++] = Reversed[I];
}

// Any other finite magnitude: the exact decimal digits decide, a 16th digit of 5 or
// more rounding up.
void DecimalOfAny(double Magnitude, TDecimal& D) {
  // 21 significant digits are enough unless digits 17..21 could hide a carry.
  char Short[40];
  std::snprintf(Short, sizeof Short, "%.20e", Magnitude);
  const char* Digits = Short;
  char Long[1100];
  const bool MaybeCarried = std::strncmp(Short + 17, "99999", 5) == 0 ||
                            (Short[16] == '5' && std::strncmp(Short + 17, "00000", 5) == 0);
  if (MaybeCarried) {
    // Every double's decimal expansion ends within 1000 significant digits.
    std::snprintf(Long, sizeof Long, "%.1000e", Magnitude);
    Digits = Long;
  }
  // Digits[0] is d1, Digits[1] the point, then d2, d3, ...
  char Kept[SignificantDigits + 1];
  Kept[0] = Digits[0];
  for (int I = 1; I < SignificantDigits; ++I) Kept[I] = Digits[I + 1];
  const char Sixteenth = Digits[SignificantDigits + 1];
  int Exponent = std::atoi(std::strchr(Digits, 'e') + 1) + 1;

  if (Sixteenth >= '5') {
    int I = SignificantDigits - 1;
    while (I >= 0 && Kept[I] == '9') Kept[I--] = '0';
    if (I >= 0) {
      ++Kept[I];
    } else {  // 999...9 rounds to 1000...0
      Kept[0] = '1';
      ++Exponent;
    }
  }
  int Count = SignificantDigits;
  while (Count > 1 && Kept[Count - 1] == '0') --Count;
  std::memcpy(D.Digits, Kept, static_cast<std::size_t>(Count));
  D.Count = Count;
  D.Exponent = Exponent;
}

// Writes the text of a finite v into Out (at least 64 bytes); returns its length.
std::size_t WriteGeneralFloat(double Value, std::string_view Separator, char* Out) {
  if (Value == 0) {
    Out[0] = '0';
    return 1;
  }
  const double Magnitude = std::fabs(Value);
  TDecimal D;
  if (std::uint64_t K; HundredthsOf(Magnitude, K))
    DecimalOfHundredths(K, D);
  else
    DecimalOfAny(Magnitude, D);

  std::size_t N = 0;
  auto Put = [&](char C) { Out[N++] = C; };
  auto PutSeparator = [&] {
    std::memcpy(Out + N, Separator.data(), Separator.size());
    N += Separator.size();
  };
  if (Value < 0) Put('-');
  const int E = D.Exponent;
  if (E >= -3 && E <= 15) {
    if (E <= 0) {
      Put('0');
      PutSeparator();
      for (int I = 0; I < -E; ++I) Put('0');
      for (int I = 0; I < D.Count; ++I) Put(D.Digits[I]);
    } else {
      for (int I = 0; I < E; ++I) Put(I < D.Count ? D.Digits[I] : '0');
      if (D.Count > E) {
        PutSeparator();
        for (int I = E; I < D.Count; ++I) Put(D.Digits[I]);
      }
    }
  } else {
    Put(D.Digits[0]);
    if (D.Count > 1) {
      PutSeparator();
      for (int I = 1; I < D.Count; ++I) Put(D.Digits[I]);
    }
    Put('E');
    int Power = E - 1;
    if (Power < 0) {
      Put('-');
      Power = -Power;
    }
    char Reversed[8];
    int Length = 0;
    for (; Power != 0 || Length == 0; Power /= 10) Reversed[Length++] = static_cast<char>('0' + Power % 10);
    while (Length > 0) Put(Reversed[--Length]);
  }
  return N;
}

// A separator longer than any locale's is cut, so the text always fits its buffer.
std::string_view Bounded(std::string_view Separator) { return Separator.substr(0, 8); }

}  // namespace

double RoundToHundredths(float Value) {
  // v x 100 is exact in extended precision, so only true halves are ties (to even).
  const std::int64_t K = llrintl(Extended(Value) * 100);
  const double Result = static_cast<double>(Extended(K) / 100);
  return Result == 0 ? 0.0 : Result;  // never -0
}

std::string DecimalSeparatorOf(const char* LocaleName) {
  locale_t Locale = newlocale(LC_NUMERIC_MASK, LocaleName, static_cast<locale_t>(0));
  if (Locale == static_cast<locale_t>(0)) return ".";
  const char* Radix = nl_langinfo_l(RADIXCHAR, Locale);
  std::string Separator = (Radix != nullptr && *Radix != '\0') ? Radix : ".";
  freelocale(Locale);
  return Separator;
}

const std::string& DecimalSeparator() {
  static const std::string Separator = DecimalSeparatorOf("");
  return Separator;
}

std::string GeneralFloatText(double Value, std::string_view Separator) {
  char Text[64];
  return std::string(Text, WriteGeneralFloat(Value, Bounded(Separator), Text));
}

std::string GeneralFloatText(double Value) { return GeneralFloatText(Value, DecimalSeparator()); }

void FormatAimText(std::string& Text, std::string_view Prefix, float Value) {
  char Number[64];
  const std::size_t Length =
      WriteGeneralFloat(RoundToHundredths(Value), Bounded(DecimalSeparator()), Number);
  Text.assign(Prefix);
  Text.append(Number, Length);
}

std::string FormatAimText(std::string_view Prefix, float Value) {
  std::string Text;
  FormatAimText(Text, Prefix, Value);
  return Text;
}
