// The toolkit's rules: the error box's full stop, the halt, and the main window's reference.
#include <gtest/gtest.h>

#include "platform/Forms.h"

namespace {

TEST(ExceptionBoxText, AppendsFullStopOnlyAfterCharactersSortingAfterIt) {
  struct TCase {
    const char* Message;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"Chyba při nastavení PFD.", "Chyba při nastavení PFD."},
      {"abc", "abc."},
      {"x!", "x!"},  // '!' sorts before '.'
      {"a-", "a-"},  // so does '-'
      {"a/", "a/."},  // '/' sorts right after it
      {"Picture C:\\glass.jpg not found !!!", "Picture C:\\glass.jpg not found !!!"},
      {"line (f.cpp, line 12)", "line (f.cpp, line 12)"},  // ')' < '.'
      {"ends in 7", "ends in 7."},
      {"čeština ž", "čeština ž."},  // a UTF-8 continuation byte sorts after '.'
      {"", ""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(ExceptionBoxText(C.Message), C.Expected) << C.Message;
}

TEST(HaltProgram, ThrowsTheHaltWithItsExitCode) {
  try {
    HaltProgram(7);
    FAIL() << "HaltProgram returned";
  } catch (const EProgramHalt& Halt) {
    EXPECT_EQ(Halt.ExitCode, 7);
  }
}

struct TPlainForm : TForm {
  TPlainForm() : TForm("Tarvex forms test", 120, 80) {}
};

// The program's pointer to its main window does not outlive the window.
TEST(MainForm, DestroyingItNullsTheReferenceThatCreateFormSet) {
  Application->Initialize();
  if (Application->MainForm) GTEST_SKIP() << "another test's window is the main one";
  TPlainForm* Made = nullptr;
  Application->CreateForm(Made);
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Application->MainForm, Made);
  Application->DestroyMainForm();
  EXPECT_EQ(Made, nullptr);
  EXPECT_EQ(Application->MainForm, nullptr);
}

}  // namespace
