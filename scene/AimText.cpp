#include "scene/AimText.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include "scene/Extended.h"

namespace {

constexpr int SignificantDigits = 15;

// The decimal digits of a finite, non-zero magnitude rounded to 15 significant
// digits, a sixteenth digit of 5 or more rounding up, trailing zeros dropped.
struct TDecimal {
  char Digits[SignificantDigits];
  int Count;
  int Exponent;  // Magnitude = 0.d1d2d3... x 10^Exponent
};

TDecimal DecimalOf(double Magnitude) {
  // Sixteen digits cut off from the exact binary value: printf rounds in the
  // current mode, and toward zero that is truncation.
  char Text[48];
  const int SavedRounding = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  std::snprintf(Text, sizeof Text, "%.*e", SignificantDigits, Magnitude);
  std::fesetround(SavedRounding);

  // "d<radix>ddd...e<sign>dd"; the radix is skipped whatever the C locale makes it.
  char Digits[SignificantDigits + 1] = {};
  int Count = 0;
  const char* Cursor = Text;
  for (; *Cursor != 'e' && *Cursor != '\0'; ++Cursor)
    if (*Cursor >= '0' && *Cursor <= '9' && Count <= SignificantDigits) Digits[Count++] = *Cursor;
  int Exponent = *Cursor == 'e' ? std::atoi(Cursor + 1) + 1 : 1;

  TDecimal Result{};
  for (int I = 0; I < SignificantDigits; ++I) Result.Digits[I] = Digits[I];
  if (Digits[SignificantDigits] >= '5') {
    int I = SignificantDigits - 1;
    for (; I >= 0 && Result.Digits[I] == '9'; --I) Result.Digits[I] = '0';
    if (I >= 0) {
      ++Result.Digits[I];
    } else {  // 999...9 carried into a new leading digit
      Result.Digits[0] = '1';
      ++Exponent;
    }
  }
  Result.Count = SignificantDigits;
  while (Result.Count > 1 && Result.Digits[Result.Count - 1] == '0') --Result.Count;
  Result.Exponent = Exponent;
  return Result;
}

void AppendGeneralFloatText(std::string& Out, double Value, std::string_view Separator) {
  if (Value == 0) {  // either sign
    Out += '0';
    return;
  }
  if (std::isnan(Value)) {
    Out += "NAN";
    return;
  }
  if (std::signbit(Value)) Out += '-';
  if (std::isinf(Value)) {
    Out += "INF";
    return;
  }

  const TDecimal D = DecimalOf(std::fabs(Value));
  const std::string_view Digits(D.Digits, static_cast<std::size_t>(D.Count));
  const int E = D.Exponent;
  if (E >= -3 && E <= SignificantDigits) {
    if (E <= 0) {
      Out += '0';
      Out += Separator;
      Out.append(static_cast<std::size_t>(-E), '0');
      Out += Digits;
    } else if (D.Count <= E) {
      Out += Digits;
      Out.append(static_cast<std::size_t>(E - D.Count), '0');
    } else {
      Out += Digits.substr(0, static_cast<std::size_t>(E));
      Out += Separator;
      Out += Digits.substr(static_cast<std::size_t>(E));
    }
    return;
  }
  Out += Digits[0];
  if (D.Count > 1) {
    Out += Separator;
    Out += Digits.substr(1);
  }
  Out += 'E';
  char Power[12];
  std::snprintf(Power, sizeof Power, "%d", E - 1);
  Out += Power;
}

// Value x 100 is exact in extended precision, so only true halves are ties,
// and rounding to nearest takes them to the even neighbour.
// The integer is held in extended: past 64-bit range a single is one already.
Extended HundredthsOf(float Value) { return Rint(Extended{Value} * 100); }

// Below 10^15 hundredths the double nearest K / 100 is within 2^-52 of it, far
// inside half a unit of the 15th digit: its general format is K / 100 exactly,
// in fixed notation. Written from the integer, without printf.
const Extended HundredthsFastLimit = 1'000'000'000'000'000;

void AppendHundredths(std::string& Out, std::int64_t K, std::string_view Separator) {
  if (K == 0) {
    Out += '0';
    return;
  }
  if (K < 0) Out += '-';
  std::uint64_t Magnitude = K < 0 ? 0 - static_cast<std::uint64_t>(K) : static_cast<std::uint64_t>(K);
  char Reversed[24];
  int Count = 0;
  for (; Magnitude != 0 || Count < 3; Magnitude /= 10)
    Reversed[Count++] = static_cast<char>('0' + Magnitude % 10);
  for (int I = Count - 1; I >= 2; --I) Out += Reversed[I];
  const int Last = Reversed[0] != '0' ? 0 : 1;  // the last fraction digit kept
  if (Reversed[Last] == '0') return;
  Out += Separator;
  for (int I = 1; I >= Last; --I) Out += Reversed[I];
}

}  // namespace

double RoundToHundredths(float Value) {
  const Extended K = HundredthsOf(Value);
  if (K == 0) return 0.0;  // never -0
  return static_cast<double>(K / 100);
}

std::string DecimalSeparatorOf(const char* LocaleName) {
  if (LocaleName == nullptr) return ".";
  const locale_t Locale = newlocale(LC_NUMERIC_MASK, LocaleName, static_cast<locale_t>(0));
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

std::string GeneralFloatText(double Value) { return GeneralFloatText(Value, DecimalSeparator()); }

std::string GeneralFloatText(double Value, std::string_view Separator) {
  std::string Text;
  AppendGeneralFloatText(Text, Value, Separator);
  return Text;
}

std::string FormatAimText(std::string_view Prefix, float Value) {
  std::string Text;
  FormatAimText(Text, Prefix, Value);
  return Text;
}

void FormatAimText(std::string& Text, std::string_view Prefix, float Value) {
  Text.assign(Prefix);
  const Extended K = HundredthsOf(Value);
  if (Abs(K) < HundredthsFastLimit)
    AppendHundredths(Text, static_cast<std::int64_t>(K), DecimalSeparator());
  else
    AppendGeneralFloatText(Text, RoundToHundredths(Value), DecimalSeparator());
}
