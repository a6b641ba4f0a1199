// Enter and Esc through the main window's key handler, with a recording stand-in
// for the display-settings operation (the real switch is tested end to end).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/MainWindow.h"
#include "opengl/OpenGL.h"
#include "platform/DisplayModeSwitch.h"
#include "platform/Forms.h"
#include "scene/Motion.h"
#include "scene/Scene.h"

namespace {

// One recorded call. Mode is a copy, so it can be checked after the caller's record is gone; it
// stays zero when a null pointer was passed, which HasMode tells apart from a zeroed record.
struct TRecordedCall {
  bool HasMode;
  TDisplayMode Mode;
  std::uint32_t Flags;
  bool TerminatedBefore;  // whether the terminate request was already made
};

std::vector<TRecordedCall> Calls;

// Reports success for every call. Terminated() is sampled here, during the call, because
// afterwards a test could no longer tell which of the two came first.
long RecordModeSwitch(const TDisplayMode* Mode, std::uint32_t Flags) {
  TRecordedCall Call{Mode != nullptr, {}, Flags, Application->Terminated()};
  if (Mode != nullptr) Call.Mode = *Mode;
  Calls.push_back(Call);
  return ModeSwitched;
}

// One window serves the whole suite, while the recorder is installed and removed around each test.
// Application is not reset between tests, so a terminate request made in one is still there in the
// next.
class DisplayModeKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitGLBinding()) << GLBindingError();
    Application->Initialize();
    MainWindow = new TMainWindow;  // no creation handler: no context and no pump are needed here
    Application->MainForm = MainWindow;
  }
  static void TearDownTestSuite() {
    delete MainWindow;
    MainWindow = nullptr;
    Application->MainForm = nullptr;
  }
  void SetUp() override {
    Calls.clear();
    Saved = SwitchDisplayMode;
    SwitchDisplayMode = RecordModeSwitch;
  }
  void TearDown() override { SwitchDisplayMode = Saved; }

  // Calls the handler directly, with a copy of the key so that a change made to the argument shows
  // up.
  void Press(TKeyCode Key, TShiftState Shift = 0) {
    TKeyCode Pressed = Key;
    MainWindow->FormKeyDown(Pressed, Shift);
    EXPECT_EQ(Pressed, Key) << "the handler leaves the key code unchanged";
  }

  TSwitchDisplayMode Saved = nullptr;
};

// A failed ASSERT here leaves only this helper, not the calling test; it keeps the checks below
// from reading a Mode that was never passed.
void ExpectModeRequest(const TRecordedCall& Call) {
  ASSERT_TRUE(Call.HasMode);
  EXPECT_EQ(Call.Flags, SwitchFullScreen);
  EXPECT_EQ(Call.Mode.Size, sizeof(TDisplayMode));
  EXPECT_EQ(Call.Mode.Fields, 0x1C0000u);
  EXPECT_EQ(Call.Mode.Width, 640u);
  EXPECT_EQ(Call.Mode.Height, 480u);
  EXPECT_EQ(Call.Mode.BitsPerPixel, 16u);
  // Every other byte of the record stays zero.
  TDisplayMode Expected{};
  Expected.Size = sizeof(TDisplayMode);
  Expected.Fields = 0x1C0000;
  Expected.Width = 640;
  Expected.Height = 480;
  Expected.BitsPerPixel = 16;
  EXPECT_EQ(std::memcmp(&Call.Mode, &Expected, sizeof(TDisplayMode)), 0);
}

// No release comes between the two presses, as when a key is held down and repeats.
TEST_F(DisplayModeKeys, EnterRequests640x480x16AndEveryRepeatAsksAgain) {
  Press(KeyEnter);
  Press(KeyEnter);
  ASSERT_EQ(Calls.size(), 2u);
  ExpectModeRequest(Calls[0]);
  ExpectModeRequest(Calls[1]);
}

TEST_F(DisplayModeKeys, ModifiersDoNotMatter) {
  for (TShiftState Shift : {ssShift, ssCtrl, ssAlt, TShiftState(ssShift | ssCtrl | ssAlt)}) {
    // Emptied on each pass, so a size of 1 means exactly one call for this modifier.
    Calls.clear();
    Press(KeyEnter, Shift);
    ASSERT_EQ(Calls.size(), 1u) << "shift state " << int(Shift);
    ExpectModeRequest(Calls[0]);
  }
}

TEST_F(DisplayModeKeys, OtherKeysChangeNoMode) {
  // 0x70 is 112, the code of KeyF1. Each key is also released, so the key-up handler is covered
  // too.
  for (TKeyCode Key : {KeyUpArrow, KeyDownArrow, KeyLeftArrow, KeyRightArrow, KeyHome, KeyEnd, KeyPageUp, KeyPageDown,
                          TKeyCode('A'), TKeyCode(0x70)}) {
    Press(Key);
    TKeyCode Released = Key;
    MainWindow->FormKeyUp(Released, 0);
  }
  EXPECT_TRUE(Calls.empty());
}

// Last: Esc makes the terminate request, which cannot be taken back.
TEST_F(DisplayModeKeys, ZEscTerminatesFirstThenRestoresOnce) {
  // Had an earlier test already asked to terminate, TerminatedBefore would be true whatever order
  // the handler uses.
  ASSERT_FALSE(Application->Terminated());
  Press(KeyEscape, ssShift);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_FALSE(Calls[0].HasMode);
  EXPECT_EQ(Calls[0].Flags, 0u);
  EXPECT_TRUE(Calls[0].TerminatedBefore) << "the terminate request comes before the restore";
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
