/*
 * Pins down how a single becomes label text: rounded to hundredths, written with at most 15
 * significant digits and joined to a prefix. Tables fix RoundToHundredths and GeneralFloatText on
 * their own. A sweep and random values then hold FormatAimText to the combination of the two.
 * Expected label texts contain no fixed separator, so they hold in any environment locale.
 */
#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "scene/AimText.h"

namespace {

TEST(RoundToHundredths, TiesGoToEvenAndZeroIsUnsigned) {
  struct TCase {
    float Value;
    double Rounded;
  };
  // A tie needs a half hundredth that binary holds exactly: 0.125 is 12.5 hundredths and goes to
  // 12, 0.375 is 37.5 and goes to 38. 0.005f and 12345.675f only look like ties: their nearest
  // singles are about 0.0049999999 and 12345.6748, so both go down.
  const TCase Cases[] = {
      {0.125f, 0.12},  {0.375f, 0.38},   {-0.125f, -0.12},  {-0.375f, -0.38},
      {2.675f, 2.67},  // the single nearest 2.675 lies just below it
      {4.4658f, 4.47}, {1.5f, 1.5},      {-0.29f, -0.29},   {0.01f, 0.01},
      {24.9f, 24.9},   {100000.0f, 100000.0}, {0.005f, 0.0}, {0.0051f, 0.01},
      {-6.0f, -6.0},   {12345.675f, 12345.67},
  };
  for (const TCase& C : Cases) EXPECT_EQ(RoundToHundredths(C.Value), C.Rounded) << C.Value;
}

TEST(RoundToHundredths, ValuesRoundingToZeroArePositiveZero) {
  for (float Value : {-0.004f, -0.0f, 0.0f, 0.004f, -0.00499f, -1e-30f}) {
    const double Rounded = RoundToHundredths(Value);
    EXPECT_EQ(Rounded, 0.0) << Value;
    // -0.0 equals 0.0, so the comparison above cannot see the sign.
    EXPECT_FALSE(std::signbit(Rounded)) << Value;
  }
  EXPECT_EQ(FormatAimText("Z: ", -0.004f), "Z: 0");
}

TEST(RoundToHundredths, HugeAndNonFiniteValuesPassThrough) {
  // Past 64-bit integer range a single is an integer already.
  EXPECT_EQ(RoundToHundredths(1e30f), static_cast<double>(1e30f));
  EXPECT_EQ(RoundToHundredths(-3e38f), static_cast<double>(-3e38f));
  EXPECT_EQ(RoundToHundredths(std::numeric_limits<float>::infinity()),
            std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(RoundToHundredths(std::numeric_limits<float>::quiet_NaN())));
}

TEST(GeneralFloatText, Table) {
  struct TCase {
    double Value;
    const char* Text;
  };
  // Rounding half up shows in 1234567890123.125: 15 digits end at .12 and the sixteenth is 5,
  // which gives .13 where ties to even would keep .12. A carry may add an integer digit:
  // 99999999999999.99 becomes 100000000000000, whose 15 digits still fit fixed notation.
  const TCase Cases[] = {
      // The label values: exact decimals in fixed notation.
      {1.5, "1.5"},
      {-0.29, "-0.29"},
      {0.0, "0"},
      {-0.0, "0"},
      {100000.0, "100000"},
      {0.01, "0.01"},
      {4.47, "4.47"},
      {-12345678.9, "-12345678.9"},
      {0.1, "0.1"},
      // Fixed down to 0.1 x 10^-3, scientific below.
      {0.001, "0.001"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {-0.000012345, "-1.2345E-5"},
      {2.5e-7, "2.5E-7"},
      {1e-300, "1E-300"},
      // Fixed up to 15 integer digits, scientific from 10^15.
      {999999999999999.0, "999999999999999"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e16, "1E16"},
      {-1e16, "-1E16"},
      {1.5e300, "1.5E300"},
      // Rounded to 15 significant digits.
      {1234567890123456.0, "1.23456789012346E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.9999999999999999, "1"},
      {99999999999999.99, "100000000000000"},
      {2.675, "2.675"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {5e-324, "4.94065645841247E-324"},
      // A sixteenth digit of exactly 5 rounds up, not to even.
      {1000000000000005.0, "1.00000000000001E15"},
      {100000000000000.5, "100000000000001"},
      {1234567890123.125, "1234567890123.13"},
      // A sixteenth digit below 5 never rounds up, however close.
      {0.12345678901234549, "0.123456789012345"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(GeneralFloatText(C.Value, "."), C.Text) << C.Text;
}

TEST(GeneralFloatText, UsesTheGivenSeparator) {
  EXPECT_EQ(GeneralFloatText(4.47, ","), "4,47");
  EXPECT_EQ(GeneralFloatText(-0.005, ","), "-0,005");
  EXPECT_EQ(GeneralFloatText(1.25e-9, ","), "1,25E-9");
  EXPECT_EQ(GeneralFloatText(12.0, ","), "12");
  // The separator is a string, not one char: U+066B takes two bytes in UTF-8.
  EXPECT_EQ(GeneralFloatText(0.5, "\u066B"), "0\u066B5");
}

TEST(GeneralFloatText, NonFiniteValuesGiveNames) {
  EXPECT_EQ(GeneralFloatText(std::numeric_limits<double>::quiet_NaN(), "."), "NAN");
  EXPECT_EQ(GeneralFloatText(std::numeric_limits<double>::infinity(), "."), "INF");
  EXPECT_EQ(GeneralFloatText(-std::numeric_limits<double>::infinity(), "."), "-INF");
}

TEST(DecimalSeparator, FromNamedLocales) {
  EXPECT_EQ(DecimalSeparatorOf("C"), ".");
  // Needs the de_DE.UTF-8 locale installed: an unknown name falls back to the point, as the next
  // line shows.
  EXPECT_EQ(DecimalSeparatorOf("de_DE.UTF-8"), ",");
  EXPECT_EQ(DecimalSeparatorOf("xx_XX.UTF-8"), ".");
  EXPECT_EQ(DecimalSeparatorOf(nullptr), ".");
  EXPECT_EQ(DecimalSeparator(), DecimalSeparatorOf(""));
}

TEST(DecimalSeparator, LeavesTheProcessLocaleAlone) {
  // A null locale only asks for the current one. The answer is copied because a later setlocale
  // call may overwrite it.
  const std::string Before = std::setlocale(LC_ALL, nullptr);
  DecimalSeparatorOf("de_DE.UTF-8");
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), Before);
}

TEST(FormatAimText, PrefixAndRoundedValue) {
  const std::string& Sep = DecimalSeparator();
  EXPECT_EQ(FormatAimText("X: ", 4.4658f), "X: 4" + Sep + "47");
  EXPECT_EQ(FormatAimText("Y: ", -0.29f), "Y: -0" + Sep + "29");
  EXPECT_EQ(FormatAimText("Z: ", 0.0f), "Z: 0");
  EXPECT_EQ(FormatAimText("Z: ", 24.9f), "Z: 24" + Sep + "9");
  EXPECT_EQ(FormatAimText("", 100000.0f), "100000");
}

// The labels' text comes straight from the integer hundredths; it must be the
// general format of the rounded value everywhere, up to where that takes over.
TEST(FormatAimText, IsTheGeneralFormatOfTheRoundedValue) {
  // An ASSERT returns from this lambda alone, so the loops below go on after a mismatch.
  const auto Check = [](float Value) {
    const std::string Expected = "X: " + GeneralFloatText(RoundToHundredths(Value));
    ASSERT_EQ(FormatAimText("X: ", Value), Expected) << std::hexfloat << Value;
  };
  // Every hundredth from -3000 to 3000, with the singles just below and above it. At K = 0 these
  // are the smallest subnormals, which must both read 0 without a sign.
  for (int K = -300000; K <= 300000; ++K) {
    const float Value = static_cast<float>(K) / 100;
    Check(Value);
    Check(std::nextafter(Value, -1e30f));
    Check(std::nextafter(Value, 1e30f));
  }
  std::mt19937 Random(7);
  std::uniform_real_distribution<float> Mantissa(-10.0f, 10.0f);
  std::uniform_int_distribution<int> Exponent(-12, 18);
  for (int I = 0; I < 200000; ++I)
    Check(Mantissa(Random) * std::pow(10.0f, static_cast<float>(Exponent(Random))));
  // Below 10^13 there are at most 13 integer digits, which with two decimals just fit the 15
  // significant ones; from there on a hundredth may no longer show.
  for (float Value : {9.99999e12f, 1e13f, 1.00001e13f, -1e13f, 3e38f, -3e38f,
                      std::numeric_limits<float>::infinity()})
    Check(Value);
}

TEST(FormatAimText, ReusesTheStringsStorage) {
  std::string Text;
  // Room for both texts, so neither call has cause to reallocate.
  Text.reserve(64);
  const char* Storage = Text.data();
  FormatAimText(Text, "X: ", -12345.678f);
  EXPECT_EQ(Text, "X: -12345" + DecimalSeparator() + "68");
  FormatAimText(Text, "Y: ", 0.5f);  // shorter: nothing of the old text remains
  EXPECT_EQ(Text, "Y: 0" + DecimalSeparator() + "5");
  EXPECT_EQ(Text.data(), Storage);
}

}  // namespace
