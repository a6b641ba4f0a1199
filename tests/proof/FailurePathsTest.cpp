// What a user meets when the desktop lacks something the program uses but can do without: a
// font for the labels, or the locale it names. The program says what is missing where it
// matters, keeps running, and ends with Esc and exit code 0. (Missing GL libraries, no display
// and a missing or undecodable glass.jpg are the end-to-end suite's.)
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/proof/ProofX.h"
#include "tests/support/CaseName.h"

namespace {

int YellowPixels(const std::vector<std::uint8_t>& Rgb) {
  int Count = 0;
  for (std::size_t I = 0; I + 2 < Rgb.size(); I += 3)
    Count += Rgb[I] > 150 && Rgb[I + 1] > 150 && Rgb[I + 2] < 110;
  return Count;
}

// A running program and its window, with the mouse resting on a wall off the corner (at the
// corner itself the aim point is 0, 0, 0, which shows no decimal separator).
struct TRun {
  std::unique_ptr<Drive::TXServer> Server = Drive::StartXvfb();
  std::unique_ptr<Drive::TProcess> Program;
  Drive::TWindow Window = 0;
  std::string Why() const { return Program->Ending() + "; stderr:\n" + Program->Stderr(); }

  explicit TRun(const Drive::TEnvironment& Env) : Program(Proof::StartProgram(*Server, Env)) {
    auto Found = Drive::WaitForWindow(*Server, Drive::MainCaption, 60, Program.get());
    if (!Found) throw std::runtime_error("no main window; " + Why());
    Window = *Found;
    Drive::MoveMouse(*Server, Window, 170, 200);
  }

  std::vector<std::uint8_t> Labels() const {
    return Drive::ScreenshotOf(*Server, Window).Crop(Drive::LabelArea).Rgb;
  }

  // The labels' corner once the frames have caught up with the mouse: twice the same.
  std::vector<std::uint8_t> LabelPixels() const {
    auto Last = Labels();
    for (int Try = 0; Try < 40; ++Try) {
      Drive::Pause(0.25);
      auto Now = Labels();
      if (Now == Last && YellowPixels(Now) > 0) return Now;
      Last = Now;
    }
    return Last;
  }

  std::optional<int> EndWithEsc() {
    Drive::PressKey(*Server, "Escape");
    return Program->WaitExit(120);
  }
};

}  // namespace

TEST(NoFont, TheProgramSaysSoOnStderrRunsWithoutLabelsAndEndsWithEsc) {
  Drive::TTempDir Dir;
  // A configuration of fontconfig's own syntax that names no font folder at all.
  std::ofstream(Dir.Path() + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                            << "<fontconfig><cachedir>" << Dir.Path() << "/cache</cachedir></fontconfig>\n";
  TRun Run({"FONTCONFIG_FILE=" + Dir.Path() + "/fonts.conf", "FONTCONFIG_PATH=" + Dir.Path()});
  Drive::Pause(1);
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  EXPECT_EQ(YellowPixels(Run.Labels()), 0) << "labels drawn without a font";
  EXPECT_NE(Run.Program->Stderr().find("no font for the labels"), std::string::npos) << Run.Why();
  EXPECT_EQ(Run.EndWithEsc(), 0) << Run.Why();
  EXPECT_EQ(Proof::SanitizerReports(Run.Program->Stderr()), "") << Run.Why();
}

struct TLocaleCase {
  const char* Name;
  const char* Locale;
  bool LikeC;  // the labels look as they do in the C locale, with "." as decimal separator
};

void PrintTo(const TLocaleCase& Case, std::ostream* Out) { *Out << Case.Locale; }

class Locale : public testing::TestWithParam<TLocaleCase> {};

// The same aim point under the C locale and under the case's: the pictures of the labels
// are the same exactly when the decimal separator is.
TEST_P(Locale, RunsAndShowsTheLocalesDecimalSeparator) {
  std::vector<std::uint8_t> InC;
  {
    TRun Run({"LC_ALL=C"});
    InC = Run.LabelPixels();
    ASSERT_GT(YellowPixels(InC), 0) << "no labels in the C locale; " << Run.Why();
    ASSERT_EQ(Run.EndWithEsc(), 0) << Run.Why();
  }
  TRun Run({std::string("LC_ALL=") + GetParam().Locale});
  auto Here = Run.LabelPixels();
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  EXPECT_GT(YellowPixels(Here), 0) << "no labels; " << Run.Why();
  if (GetParam().LikeC)
    EXPECT_EQ(Here, InC) << "the labels differ from the C locale's";
  else
    EXPECT_NE(Here, InC) << "the labels look as in the C locale";
  EXPECT_EQ(Run.EndWithEsc(), 0) << Run.Why();
  EXPECT_EQ(Proof::SanitizerReports(Run.Program->Stderr()), "") << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(Locales, Locale,
                         testing::Values(TLocaleCase{"Unknown", "xx_XX.UTF-8", true},
                                         TLocaleCase{"German", "de_DE.UTF-8", false},
                                         TLocaleCase{"CUtf8", "C.UTF-8", true}),
                         CaseName);
