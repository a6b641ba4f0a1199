// The guardian's command line: what the program writes is what the guardian reads, and a
// word that is wrong, missing or unknown is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "screenmode/ScreenMode.h"
#include "tests/support/CaseName.h"

namespace {

TGuardedMode Example() {
  TGuardedMode Guarded;
  Guarded.Display = "localhost:10.0";
  Guarded.Desktop.Crtc = {0x3e, 0x5e, 1280, 0, 1024, 768, RR_Rotate_90 | RR_Reflect_X, {0x4e, 0x4f}};
  Guarded.Desktop.ScreenWidth = 2304;
  Guarded.Desktop.ScreenHeight = 1024;
  Guarded.Desktop.ScreenWidthMM = 610;
  Guarded.Desktop.ScreenHeightMM = 0;
  Guarded.ProgramMode = 0x64;
  Guarded.Holder = 0x1a00005;
  return Guarded;
}

TEST(GuardianArguments, AreReadBackAsWritten) {
  const TGuardedMode Guarded = Example();
  EXPECT_EQ(ParseGuardianArguments(GuardianArguments(Guarded)), Guarded);
  // In any order.
  std::vector<std::string> Words = GuardianArguments(Guarded);
  std::reverse(Words.begin(), Words.end());
  EXPECT_EQ(ParseGuardianArguments(Words), Guarded);
}

TEST(GuardianArguments, ReadAsAPersonWouldWriteThem) {
  const TGuardedMode Read = ParseGuardianArguments({"display=:1", "crtc=62", "mode=0x5E", "area=1024x768+0+0",
                                                    "rotation=1", "outputs=0x4e", "screen=1024x768",
                                                    "screen-mm=270x203", "program-mode=0x64", "holder=0x200006"});
  EXPECT_EQ(Read.Desktop.Crtc.Crtc, 62u);
  EXPECT_EQ(Read.Desktop.Crtc.Mode, 0x5eu);
  EXPECT_EQ(Read.Desktop.Crtc.Outputs, std::vector<RROutput>{0x4e});
  EXPECT_EQ(Read.Desktop.ScreenWidthMM, 270);
}

enum class TChange { Replace, Add, Remove };

struct TBadWords {
  const char* Name;
  TChange Change;    // to the example's words
  std::string Word;  // put in place of the word of its name, added, or (a bare name) removed
  std::string Said;  // what the message must hold
};
void PrintTo(const TBadWords& C, std::ostream* Out) { *Out << C.Name; }

class BadGuardianArguments : public testing::TestWithParam<TBadWords> {};

TEST_P(BadGuardianArguments, AreNamed) {
  const TBadWords& Case = GetParam();
  const std::string Name = Case.Word.substr(0, Case.Word.find('='));
  std::vector<std::string> Words;
  for (const std::string& Word : GuardianArguments(Example())) {
    if (Word.substr(0, Word.find('=')) != Name || Case.Change == TChange::Add)
      Words.push_back(Word);
    else if (Case.Change == TChange::Replace)
      Words.push_back(Case.Word);
  }
  if (Case.Change == TChange::Add) Words.push_back(Case.Word);
  try {
    ParseGuardianArguments(Words);
    ADD_FAILURE() << "taken: " << Case.Word;
  } catch (const std::invalid_argument& E) {
    EXPECT_NE(std::string(E.what()).find(Case.Said), std::string::npos) << E.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, BadGuardianArguments,
    testing::Values(
        TBadWords{"EmptyDisplay", TChange::Replace, "display=", "bad argument \"display=\""},
        TBadWords{"IdNotANumber", TChange::Replace, "crtc=zz",
                  "bad argument \"crtc=zz\": crtc must be an X id"},
        TBadWords{"IdZero", TChange::Replace, "mode=0", "bad argument \"mode=0\""},
        TBadWords{"IdNegative", TChange::Replace, "mode=-5", "bad argument \"mode=-5\""},
        TBadWords{"IdTooLarge", TChange::Replace, "crtc=0x20000000", "bad argument \"crtc=0x20000000\""},
        TBadWords{"IdWithTrailingText", TChange::Replace, "crtc=0x3ez", "bad argument \"crtc=0x3ez\""},
        TBadWords{"AreaWithoutPlace", TChange::Replace, "area=1024x768", "area must be WIDTHxHEIGHT+X+Y"},
        TBadWords{"AreaOfNoSize", TChange::Replace, "area=0x768+0+0", "bad argument \"area=0x768+0+0\""},
        TBadWords{"RotationOfTwoTurns", TChange::Replace, "rotation=3", "rotation must be 1, 2, 4 or 8"},
        TBadWords{"RotationOnlyAReflection", TChange::Replace, "rotation=16", "bad argument \"rotation=16\""},
        TBadWords{"OutputsNone", TChange::Replace, "outputs=", "bad argument \"outputs=\""},
        TBadWords{"OutputsTrailingComma", TChange::Replace, "outputs=0x4e,",
                  "bad argument \"outputs=0x4e,\""},
        TBadWords{"ScreenWithoutHeight", TChange::Replace, "screen=1024x", "screen must be WIDTHxHEIGHT"},
        TBadWords{"ScreenHuge", TChange::Replace, "screen=99999x768", "bad argument \"screen=99999x768\""},
        TBadWords{"MillimetresNegative", TChange::Replace, "screen-mm=-1x10",
                  "bad argument \"screen-mm=-1x10\""},
        TBadWords{"ProgramModeWithSpace", TChange::Replace, "program-mode= 0x64", "bad argument"},
        TBadWords{"ProgramModeASize", TChange::Replace, "program-mode=640x480",
                  "program-mode must be an X id"},
        TBadWords{"Unknown", TChange::Add, "colour=red", "unknown argument \"colour=red\""},
        TBadWords{"NoEquals", TChange::Add, "crtc", "unknown argument \"crtc\""},
        TBadWords{"Twice", TChange::Add, "display=:1", "\"display=\" is given twice"},
        TBadWords{"Missing", TChange::Remove, "mode", "no \"mode=\" argument"}),
    CaseName);

}  // namespace
