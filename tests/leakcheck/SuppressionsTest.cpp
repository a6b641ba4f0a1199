// The leak suppressions name Mesa's libraries, whose own leaks no program can mend: they must
// keep those quiet and still let every leak of ours through. A small GL program, run with the
// test command's sanitizer settings, ends cleanly once and leaves its form once.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/proof/ProofX.h"

using namespace Drive;

namespace {

struct TEnd {
  std::string Stderr;
  std::optional<int> Code;
};

TEnd RunSubject(const std::string& Leave) {
  auto Server = StartXvfb();
  auto Subject = StartOnServer(*Server, {LEAK_CHECK_SUBJECT, Leave}, Proof::SanitizerSettings());
  TEnd End;
  End.Code = Subject->WaitExit(60);
  End.Stderr = Subject->Stderr();
  EXPECT_EQ(Subject->Stdout(), "ended\n") << Subject->Ending() << "; stderr:\n" << End.Stderr;
  return End;
}

// Mesa's libraries by the names the suppressions give them, or by none once unloaded.
bool ShowsMesa(const std::string& Report) {
  for (const char* Library : {"libGLX_mesa", "libgallium", "swrast_dri", "<unknown module>"})
    if (Report.find(Library) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(LeakSuppressions, KeepMesaQuietWhenTheProgramGivesBackAllItMade) {
  TEnd End = RunSubject("clean");
  EXPECT_EQ(End.Code, 0) << End.Stderr;
  EXPECT_EQ(Proof::SanitizerReports(End.Stderr), "") << End.Stderr;
}

TEST(LeakSuppressions, ReportAFormNeverDestroyedAsOurs) {
  TEnd End = RunSubject("form");
  EXPECT_NE(End.Code, 0) << End.Stderr;
  EXPECT_NE(Proof::SanitizerReports(End.Stderr).find("ERROR: LeakSanitizer"), std::string::npos) << End.Stderr;
  // The allocation is named where our code made it, and nothing of Mesa's comes with it.
  EXPECT_NE(End.Stderr.find("LeakCheckSubject.cpp"), std::string::npos) << End.Stderr;
  EXPECT_FALSE(ShowsMesa(End.Stderr)) << End.Stderr;
}
