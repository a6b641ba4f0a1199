// The built program's command line, with no display anywhere: --help and --version answer on
// stdout, anything else gets the usage on stderr, and a start without a display says so in the
// program's own single line, no library's before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/Drive.h"
#include "tests/support/CaseName.h"

using namespace Drive;

namespace {

// No X server, no compositor, nothing for libwayland to find.
const TEnvironment Nowhere{"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};

TEnvironment NowhereAnd(const TEnvironment& More) {
  TEnvironment Env = Nowhere;
  Env.insert(Env.end(), More.begin(), More.end());
  return Env;
}

const std::string NoDisplayLine = "tarvex: cannot open a display: no X server or Wayland compositor (DISPLAY is not set)\n";

}  // namespace

struct TAnswerCase {
  const char* Name;
  std::vector<std::string> Words;
  TEnvironment Env;
  int ExitCode;
  std::string OutStart;  // what stdout begins with
  std::string Err;       // all of stderr
};
void PrintTo(const TAnswerCase& C, std::ostream* Out) { *Out << C.Name; }

class CommandLine : public testing::TestWithParam<TAnswerCase> {};

TEST_P(CommandLine, AnswersWithoutADisplay) {
  const TAnswerCase& Case = GetParam();
  std::vector<std::string> Args{TarvexBinary()};
  Args.insert(Args.end(), Case.Words.begin(), Case.Words.end());
  auto Result = RunCommand(Args, Case.Env, 30);
  EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Result.Err;
  EXPECT_EQ(Result.Out.substr(0, Case.OutStart.size()), Case.OutStart) << Result.Out;
  if (Case.OutStart.empty()) {
    EXPECT_EQ(Result.Out, "");
  } else {
    EXPECT_EQ(Result.Out.back(), '\n');
  }
  EXPECT_EQ(Result.Err, Case.Err);
}

const std::string Usage = "usage: tarvex [--help | --version]";

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    testing::Values(
        TAnswerCase{"Help", {"--help"}, Nowhere, 0, "Tarvex " TARVEX_VERSION ": ", ""},
        TAnswerCase{"Version", {"--version"}, Nowhere, 0, "tarvex " TARVEX_VERSION "\n", ""},
        TAnswerCase{"VersionWithADisplayThatIsNotThere", {"--version"}, NowhereAnd({"DISPLAY=:9999"}), 0,
                    "tarvex " TARVEX_VERSION "\n", ""},
        TAnswerCase{"Bogus", {"--bogus"}, Nowhere, 2, "", "tarvex: unknown argument \"--bogus\"; " + Usage + "\n"},
        TAnswerCase{"HelpAndMore", {"--help", "more"}, Nowhere, 2, "",
                    "tarvex: unknown argument \"more\"; " + Usage + "\n"},
        TAnswerCase{"NoneWithoutDisplay", {}, Nowhere, 1, "", NoDisplayLine},
        TAnswerCase{"NoneWithARelativeRuntimeFolder", {}, NowhereAnd({"XDG_RUNTIME_DIR=run/user"}), 1, "",
                    NoDisplayLine},
        TAnswerCase{"NoneWithAWaylandNameButNoRuntimeFolder", {}, NowhereAnd({"WAYLAND_DISPLAY=wayland-0"}), 1, "",
                    NoDisplayLine},
        TAnswerCase{"NoneWithAnEmptyDisplay", {}, NowhereAnd({"DISPLAY="}), 1, "",
                    "tarvex: cannot open a display: no X server or Wayland compositor (DISPLAY is \"\")\n"}),
    CaseName);

// A runtime folder that is there but holds no compositor: libwayland is quiet, and the line is
// still the program's only one.
TEST(CommandLineStart, AnEmptyRuntimeFolderGivesTheProgramsLineAlone) {
  TTempDir RuntimeDir;
  auto Result = RunCommand({TarvexBinary()}, NowhereAnd({"XDG_RUNTIME_DIR=" + RuntimeDir.Path()}), 30);
  EXPECT_EQ(Result.ExitCode, 1);
  EXPECT_EQ(Result.Err, NoDisplayLine);
}

// An answer that cannot be written is an error, said on stderr.
TEST(CommandLineStart, AFullStdoutIsAnError) {
  auto Result = RunCommand({"bash", "-c", "exec \"$0\" --version >/dev/full", TarvexBinary()}, Nowhere, 30);
  EXPECT_EQ(Result.ExitCode, 1);
  EXPECT_EQ(Result.Err, "tarvex: cannot write to stdout: No space left on device\n");
}
