// The command line's answers: --help and --version on stdout with 0, anything else named on
// stderr with the usage and 2, nothing at all to start the program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"

namespace {

const std::string Usage = "usage: tarvex [--help | --version]";

struct TWrongCase {
  std::vector<std::string_view> Words;
  std::string Named;  // the word the line names
};

TEST(CommandLine, NoWordsStartTheProgram) { EXPECT_FALSE(AnswerCommandLine({})); }

TEST(CommandLine, VersionIsThePackagesOnStdout) {
  auto Answer = AnswerCommandLine({"--version"});
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->ExitCode, 0);
  EXPECT_EQ(Answer->Out, "tarvex " TARVEX_VERSION "\n");
  EXPECT_EQ(Answer->Err, "");
}

TEST(CommandLine, HelpSaysWhatItIsTheKeysAndWhereTheManualIs) {
  auto Answer = AnswerCommandLine({"--help"});
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->ExitCode, 0);
  EXPECT_EQ(Answer->Err, "");
  for (const char* Said : {"Tarvex " TARVEX_VERSION ": ", "usage: tarvex [--help | --version]\n", "Up/Down walk",
                           "Right/Left turn", "Home/End tilt", "Page Up/Page Down rise and sink", "Enter switches",
                           "Esc restores", "man tarvex"})
    EXPECT_NE(Answer->Out.find(Said), std::string::npos) << "no \"" << Said << "\" in:\n" << Answer->Out;
  EXPECT_EQ(Answer->Out.back(), '\n');
}

TEST(CommandLine, AnythingElseIsNamedWithTheUsageAndExitCode2) {
  const std::vector<TWrongCase> Cases = {
      {{"--bogus"}, "--bogus"},
      {{"-h"}, "-h"},
      {{"--HELP"}, "--HELP"},
      {{"--help="}, "--help="},
      {{""}, ""},
      {{"glass.jpg"}, "glass.jpg"},
      {{"--help", "--version"}, "--version"},
      {{"--version", "extra"}, "extra"},
      {{"--bogus", "--help"}, "--bogus"},
  };
  for (const auto& Case : Cases) {
    auto Answer = AnswerCommandLine(Case.Words);
    ASSERT_TRUE(Answer) << Case.Named;
    EXPECT_EQ(Answer->ExitCode, 2) << Case.Named;
    EXPECT_EQ(Answer->Out, "") << Case.Named;
    EXPECT_EQ(Answer->Err, "unknown argument \"" + Case.Named + "\"; " + Usage);
  }
}

}  // namespace
