// Enter and Esc through the main window's key handler, with a recording stand-in
// for the display-settings operation (the real switch is tested end to end).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DisplaySettings.h"
#include "Forms.h"
#include "Motion.h"
#include "OpenGL.h"
#include "Scene.h"
#include "Tarvex_f.h"

namespace {

struct TRecordedCall {
  bool HasMode;
  DEVMODEA Mode;
  std::uint32_t Flags;
  bool TerminatedBefore;  // whether the terminate request was already made
};

std::vector<TRecordedCall> Calls;

long RecordDisplaySettings(const DEVMODEA* Mode, std::uint32_t Flags) {
  TRecordedCall Call{Mode != nullptr, {}, Flags, Application->Terminated()};
  if (Mode != nullptr) Call.Mode = *Mode;
  Calls.push_back(Call);
  return DISP_CHANGE_SUCCESSFUL;
}

class DisplayModeKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitGLBinding()) << GLBindingError();
    Application->Initialize();
    Form1 = new TForm1;  // no creation handler: no context and no pump are needed here
    Application->MainForm = Form1;
  }
  static void TearDownTestSuite() {
    delete Form1;
    Form1 = nullptr;
    Application->MainForm = nullptr;
  }
  void SetUp() override {
    Calls.clear();
    Saved = ChangeDisplaySettingsA;
    ChangeDisplaySettingsA = RecordDisplaySettings;
  }
  void TearDown() override { ChangeDisplaySettingsA = Saved; }

  void Press(TVirtualKey Key, TShiftState Shift = 0) {
    TVirtualKey Pressed = Key;
    Form1->FormKeyDown(Pressed, Shift);
    EXPECT_EQ(Pressed, Key) << "the handler leaves the key code unchanged";
  }

  TChangeDisplaySettings Saved = nullptr;
};

void ExpectModeRequest(const TRecordedCall& Call) {
  ASSERT_TRUE(Call.HasMode);
  EXPECT_EQ(Call.Flags, CDS_FULLSCREEN);
  EXPECT_EQ(Call.Mode.dmSize, 156);
  EXPECT_EQ(Call.Mode.dmFields, 0x1C0000u);
  EXPECT_EQ(Call.Mode.dmPelsWidth, 640u);
  EXPECT_EQ(Call.Mode.dmPelsHeight, 480u);
  EXPECT_EQ(Call.Mode.dmBitsPerPel, 16u);
  // Every other byte of the record stays zero.
  DEVMODEA Expected{};
  Expected.dmSize = 156;
  Expected.dmFields = 0x1C0000;
  Expected.dmPelsWidth = 640;
  Expected.dmPelsHeight = 480;
  Expected.dmBitsPerPel = 16;
  EXPECT_EQ(std::memcmp(&Call.Mode, &Expected, sizeof(DEVMODEA)), 0);
}

TEST_F(DisplayModeKeys, EnterRequests640x480x16AndEveryRepeatAsksAgain) {
  Press(VK_RETURN);
  Press(VK_RETURN);
  ASSERT_EQ(Calls.size(), 2u);
  ExpectModeRequest(Calls[0]);
  ExpectModeRequest(Calls[1]);
}

TEST_F(DisplayModeKeys, ModifiersDoNotMatter) {
  for (TShiftState Shift : {ssShift, ssCtrl, ssAlt, TShiftState(ssShift | ssCtrl | ssAlt)}) {
    Calls.clear();
    Press(VK_RETURN, Shift);
    ASSERT_EQ(Calls.size(), 1u) << "shift state " << int(Shift);
    ExpectModeRequest(Calls[0]);
  }
}

TEST_F(DisplayModeKeys, OtherKeysChangeNoMode) {
  for (TVirtualKey Key : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_PRIOR, VK_NEXT,
                          TVirtualKey('A'), TVirtualKey(0x70)}) {
    Press(Key);
    TVirtualKey Released = Key;
    Form1->FormKeyUp(Released, 0);
  }
  EXPECT_TRUE(Calls.empty());
}

// Last: Esc makes the terminate request, which cannot be taken back.
TEST_F(DisplayModeKeys, ZEscTerminatesFirstThenRestoresOnce) {
  ASSERT_FALSE(Application->Terminated());
  Press(VK_ESCAPE, ssShift);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_FALSE(Calls[0].HasMode);
  EXPECT_EQ(Calls[0].Flags, 0u);
  EXPECT_TRUE(Calls[0].TerminatedBefore) << "the terminate request comes before the restore";
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
