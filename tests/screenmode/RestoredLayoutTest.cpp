// Where the put-back leaves the monitors, for layouts as the user may have changed them while
// one monitor was in 640x480: never two monitors over each other, never a gap that was not there.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "screenmode/RestoredLayout.h"
#include "tests/support/CaseName.h"

namespace {

// Monitors by one letter each, S the switched one; a mode's id tells its size.
RRCrtc CrtcNamed(char Name) { return 0x40 + static_cast<RRCrtc>(Name); }

RRMode ModeOf(int Width, int Height) {
  static const std::map<std::pair<int, int>, RRMode> Modes = {
      {{1024, 768}, 0x100}, {{640, 480}, 0x200}, {{800, 600}, 0x300}, {{1280, 1024}, 0x400}, {{768, 1024}, 0x100}, {{480, 640}, 0x200}};
  return Modes.at({Width, Height});
}

// "NAME:WIDTHxHEIGHT+X+Y", rotated left when it ends in "/left", or "NAME:off".
TCrtcMode Monitor(const std::string& Word) {
  TCrtcMode C;
  C.Crtc = CrtcNamed(Word.at(0));
  C.Outputs = {C.Crtc + 0x20};
  if (Word.substr(2) == "off") {
    C.Outputs.clear();
    return C;
  }
  char Plus1 = 0, Plus2 = 0, By = 0;
  std::istringstream In(Word.substr(2));
  if (!(In >> C.Width >> By >> C.Height >> Plus1 >> C.X >> Plus2 >> C.Y) || By != 'x' || Plus1 != '+' || Plus2 != '+')
    throw std::invalid_argument("not a monitor: " + Word);
  if (Word.ends_with("/left")) C.Rotate = RR_Rotate_90;
  C.Mode = ModeOf(C.Width, C.Height);
  return C;
}

// Monitors separated by spaces; the screen just holds them (its millimetres are checked apart).
TScreenLayout Layout(const std::string& Text) {
  TScreenLayout L;
  std::istringstream In(Text);
  for (std::string Word; In >> Word;) {
    L.Crtcs.push_back(Monitor(Word));
    if (L.Crtcs.back().Mode != None) {
      L.ScreenWidth = std::max(L.ScreenWidth, L.Crtcs.back().X + L.Crtcs.back().Width);
      L.ScreenHeight = std::max(L.ScreenHeight, L.Crtcs.back().Y + L.Crtcs.back().Height);
    }
  }
  // 96 dpi, near enough.
  L.ScreenWidthMM = L.ScreenWidth * 254 / 960;
  L.ScreenHeightMM = L.ScreenHeight * 254 / 960;
  return L;
}

bool Overlap(const TCrtcMode& A, const TCrtcMode& B) {
  return A.Mode != None && B.Mode != None && A.X < B.X + B.Width && B.X < A.X + A.Width && A.Y < B.Y + B.Height &&
         B.Y < A.Y + A.Height;
}

std::string Text(const TScreenLayout& L) {
  std::string Out = "screen " + std::to_string(L.ScreenWidth) + "x" + std::to_string(L.ScreenHeight) + ":";
  for (const TCrtcMode& C : L.Crtcs)
    Out += " " + std::string(1, static_cast<char>(C.Crtc - 0x40)) + ":" +
           (C.Mode == None ? "off"
                           : std::to_string(C.Width) + "x" + std::to_string(C.Height) + "+" + std::to_string(C.X) +
                                 "+" + std::to_string(C.Y) + (C.Rotate == RR_Rotate_90 ? "/left" : ""));
  return Out;
}

struct TRestoreCase {
  const char* Name;
  const char* Recorded;  // the layout at Enter, S among its monitors
  const char* Now;       // at the put-back, S in 640x480 (480x640 turned) or a mode of the user's
  const char* Expected;
};
void PrintTo(const TRestoreCase& C, std::ostream* Out) { *Out << C.Name; }

class RestoredLayoutOf : public testing::TestWithParam<TRestoreCase> {};

TEST_P(RestoredLayoutOf, KeepsTheLayoutTheUserHasNow) {
  const TRestoreCase& Case = GetParam();
  const TScreenLayout Recorded = Layout(Case.Recorded);
  const TScreenLayout Expected = Layout(Case.Expected);
  const TScreenLayout Now = Layout(Case.Now);
  const TScreenLayout After = RestoredLayout(*Recorded.ModeOf(CrtcNamed('S')), Now);
  EXPECT_EQ(Text(After), Text(Expected));
  EXPECT_EQ(After.Crtcs, Expected.Crtcs) << "the modes, rotations or outputs differ";
  // Only monitors that show the same pixels now (mirrors) may do so after.
  for (std::size_t I = 0; I < After.Crtcs.size(); ++I)
    for (std::size_t J = I + 1; J < After.Crtcs.size(); ++J)
      EXPECT_FALSE(Overlap(After.Crtcs[I], After.Crtcs[J]) && !Overlap(Now.Crtcs[I], Now.Crtcs[J]))
          << Text(After) << ": monitors " << I << " and " << J << " overlap";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RestoredLayoutOf,
    testing::Values(
        // Nothing changed since Enter: the recorded layout.
        TRestoreCase{"SwitchedOnTheRightNothingChanged", "A:1024x768+0+0 S:1024x768+1024+0",
                     "A:1024x768+0+0 S:640x480+1024+0", "A:1024x768+0+0 S:1024x768+1024+0"},
        TRestoreCase{"SwitchedOnTheLeftNothingChanged", "S:1024x768+0+0 A:1024x768+1024+0",
                     "S:640x480+0+0 A:1024x768+1024+0", "S:1024x768+0+0 A:1024x768+1024+0"},
        TRestoreCase{"StackedNothingChanged", "A:1024x768+0+0 S:1024x768+0+768", "A:1024x768+0+0 S:640x480+0+768",
                     "A:1024x768+0+0 S:1024x768+0+768"},
        TRestoreCase{"ThreeNothingChanged", "A:1024x768+0+0 S:1024x768+1024+0 B:1024x768+2048+0",
                     "A:1024x768+0+0 S:640x480+1024+0 B:1024x768+2048+0",
                     "A:1024x768+0+0 S:1024x768+1024+0 B:1024x768+2048+0"},
        TRestoreCase{"MirroredNothingChanged", "A:1024x768+0+0 S:1024x768+0+0", "A:1024x768+0+0 S:640x480+0+0",
                     "A:1024x768+0+0 S:1024x768+0+0"},
        TRestoreCase{"OneOffNothingChanged", "A:off S:1024x768+0+0", "A:off S:640x480+0+0", "A:off S:1024x768+0+0"},
        TRestoreCase{"TurnedNothingChanged", "A:1024x768+0+0 S:768x1024+1024+0/left",
                     "A:1024x768+0+0 S:480x640+1024+0/left", "A:1024x768+0+0 S:768x1024+1024+0/left"},
        // xrandr --output A --right-of S: S at +0 now, A right of its 640 pixels.
        TRestoreCase{"OtherMovedRightOfTheSwitched", "A:1024x768+0+0 S:1024x768+1024+0",
                     "S:640x480+0+0 A:1024x768+640+0", "S:1024x768+0+0 A:1024x768+1024+0"},
        // xrandr --output A --left-of S, S on the left at Enter.
        TRestoreCase{"OtherMovedLeftOfTheSwitched", "S:1024x768+0+0 A:1024x768+1024+0",
                     "A:1024x768+0+0 S:640x480+1024+0", "A:1024x768+0+0 S:1024x768+1024+0"},
        // xrandr --output A --below S.
        TRestoreCase{"OtherMovedBelowTheSwitched", "A:1024x768+0+0 S:1024x768+0+768", "S:640x480+0+0 A:1024x768+0+480",
                     "S:1024x768+0+0 A:1024x768+0+768"},
        TRestoreCase{"OtherMovedBelowTheSwitchedSideBySide", "A:1024x768+0+0 S:1024x768+1024+0",
                     "S:640x480+0+0 A:1024x768+0+480", "S:1024x768+0+0 A:1024x768+0+768"},
        // xrandr --output S --left-of A: the switched monitor moved, the other as it was.
        TRestoreCase{"SwitchedMovedLeftOfTheOther", "A:1024x768+0+0 S:1024x768+1024+0",
                     "S:640x480+0+0 A:1024x768+640+0", "S:1024x768+0+0 A:1024x768+1024+0"},
        TRestoreCase{"SwitchedMovedBelowTheOther", "A:1024x768+0+0 S:1024x768+1024+0",
                     "A:1024x768+0+0 S:640x480+0+768", "A:1024x768+0+0 S:1024x768+0+768"},
        TRestoreCase{"TurnedWithTheOtherMovedRightOfIt", "A:1024x768+0+0 S:768x1024+1024+0/left",
                     "S:480x640+0+0/left A:1024x768+480+0", "S:768x1024+0+0/left A:1024x768+768+0"},
        // The other monitor's mode changed: it stays as the user set it, gap and all.
        TRestoreCase{"OtherModeChangedOnTheLeft", "A:1024x768+0+0 S:1024x768+1024+0",
                     "A:800x600+0+0 S:640x480+1024+0", "A:800x600+0+0 S:1024x768+1024+0"},
        TRestoreCase{"OtherModeChangedOnTheRight", "S:1024x768+0+0 A:1024x768+1024+0",
                     "S:640x480+0+0 A:800x600+1024+0", "S:1024x768+0+0 A:800x600+1024+0"},
        TRestoreCase{"OtherModeChangedAndMovedRightOfTheSwitched", "A:1024x768+0+0 S:1024x768+1024+0",
                     "S:640x480+0+0 A:800x600+640+0", "S:1024x768+0+0 A:800x600+1024+0"},
        // Three: xrandr --output A --right-of B, then the row closed up to the small monitor.
        TRestoreCase{"ThreeTheFirstMovedToTheEnd", "A:1024x768+0+0 S:1024x768+1024+0 B:1024x768+2048+0",
                     "S:640x480+0+0 B:1024x768+1024+0 A:1024x768+2048+0",
                     "S:1024x768+0+0 B:1024x768+1024+0 A:1024x768+2048+0"},
        TRestoreCase{"ThreeClosedUpToTheSwitched", "A:1024x768+0+0 S:1024x768+1024+0 B:1024x768+2048+0",
                     "A:1024x768+0+0 S:640x480+1024+0 B:1024x768+1664+0",
                     "A:1024x768+0+0 S:1024x768+1024+0 B:1024x768+2048+0"},
        TRestoreCase{"ThreeInARowRightOfTheSwitched", "A:1024x768+0+0 B:1024x768+1024+0 S:1024x768+2048+0",
                     "S:640x480+0+0 A:1024x768+640+0 B:1024x768+1664+0",
                     "S:1024x768+0+0 A:1024x768+1024+0 B:1024x768+2048+0"},
        // One right of the switched monitor below its 480 rows, which the restored one covers.
        TRestoreCase{"ThreeOneBesideTheSwitchedsLowerPart", "S:1024x768+0+0 A:1024x768+1024+0 B:1024x768+0+768",
                     "S:640x480+0+0 A:1024x768+640+0 B:1024x768+0+480",
                     "S:1024x768+0+0 A:1024x768+1024+0 B:1024x768+0+768"},
        // Esc after the user gave the switched monitor a larger mode: its neighbour comes along.
        TRestoreCase{"SwitchedGivenALargerModeSince", "S:1024x768+0+0 A:1024x768+1024+0",
                     "S:1280x1024+0+0 A:1024x768+1280+0", "S:1024x768+0+0 A:1024x768+1024+0"},
        TRestoreCase{"BesideOnlyTheRowsTheRestoredOneGains", "S:1024x768+0+0 A:1024x768+1024+0",
                     "S:640x480+0+0 A:1024x768+640+600", "S:1024x768+0+0 A:1024x768+1024+600"}),
    CaseName);

TEST(RestoredLayout, LeavesALayoutWithoutTheCrtcAsItIs) {
  const TScreenLayout Recorded = Layout("S:1024x768+0+0");
  const TScreenLayout Now = Layout("A:1024x768+0+0 B:640x480+1024+0");
  EXPECT_EQ(RestoredLayout(*Recorded.ModeOf(CrtcNamed('S')), Now), Now);
}

TEST(RestoredLayout, GivesTheScreenTheRecordedMillimetresInProportion) {
  TScreenLayout Recorded = Layout("A:1024x768+0+0 S:1024x768+1024+0");
  Recorded.ScreenWidthMM = 520;
  Recorded.ScreenHeightMM = 195;
  TScreenLayout Now = Layout("S:640x480+0+768 A:1024x768+0+0");
  Now.ScreenWidthMM = Now.ScreenHeightMM = 1;
  const TScreenLayout After = RestoredLayout(*Recorded.ModeOf(CrtcNamed('S')), Now);
  EXPECT_EQ(After.ScreenWidth, 1024);
  EXPECT_EQ(After.ScreenHeight, 1536);
  EXPECT_EQ(After.ScreenWidthMM, 260);
  EXPECT_EQ(After.ScreenHeightMM, 390);
}

}  // namespace
