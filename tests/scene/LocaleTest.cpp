// Run with LC_ALL=de_DE.UTF-8 in the environment: the labels take its comma.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "scene/AimText.h"

namespace {

TEST(EnvironmentLocale, GivesTheCommaToTheLabels) {
  ASSERT_STREQ(std::getenv("LC_ALL"), "de_DE.UTF-8");
  EXPECT_EQ(DecimalSeparator(), ",");
  EXPECT_EQ(FormatAimText("X: ", 4.47f), "X: 4,47");
  EXPECT_EQ(FormatAimText("Z: ", 24.9f), "Z: 24,9");
  EXPECT_EQ(FormatAimText("Y: ", -0.004f), "Y: 0");
  EXPECT_EQ(GeneralFloatText(0.00001), "1E-5");
  EXPECT_EQ(GeneralFloatText(1.5e-5), "1,5E-5");
}

TEST(EnvironmentLocale, ProcessLocaleStaysC) {
  DecimalSeparator();
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char Text[16];
  std::snprintf(Text, sizeof Text, "%.2f", 4.47);
  EXPECT_STREQ(Text, "4.47");
}

// Should anything switch the C locale over, the texts still come out right.
TEST(EnvironmentLocale, TextsDoNotDependOnTheCLocale) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  const std::string Text = GeneralFloatText(1.25, ".");
  const std::string Small = GeneralFloatText(1.25e-20, ".");
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(Text, "1.25");
  EXPECT_EQ(Small, "1.25E-20");
}

}  // namespace
