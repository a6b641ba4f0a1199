// platform/internal/ holds what platform/'s own modules share: nothing outside platform/
// includes it, except the tests, and they only the header made for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Scans the source tree for includes of platform's private headers and fails with a list of those
// made from outside platform/. The scan walks the tree, reads each source file line by line and
// returns its findings as sorted text. One test runs it on the project itself; the parameterised
// one runs it on a temporary tree holding a single file, so that both a report and a pass are
// proved for known input.
constexpr const char* PrivateFolder = "platform/internal/";
constexpr const char* TestAccessHeader = "platform/internal/TestAccess.h";

// The comparison is exact, so a file ending in .hpp or .CPP is not scanned.
bool IsSource(const fs::path& File) {
  const std::string Extension = File.extension().string();
  return Extension == ".cpp" || Extension == ".h" || Extension == ".c" || Extension == ".inc";
}

// Each include of a private header that its file may not make, as "file:line: header", under
// Top; build folders and hidden ones are not the project's sources.
std::vector<std::string> PrivateIncludesOutsidePlatform(const fs::path& Top) {
  // The pattern is anchored at the line's start and allows blanks around the #, so an include
  // behind // does not match. Only the quoted form counts, not angle brackets.
  static const std::regex Include(R"(^\s*#\s*include\s*"([^"]*)\")");
  std::vector<std::string> Found;
  for (auto It = fs::recursive_directory_iterator(Top); It != fs::recursive_directory_iterator(); ++It) {
    const std::string Name = It->path().filename().string();
    // Depth 0 limits this to folders directly under Top: build/test is skipped with its parent,
    // but a folder tests/build would still be scanned.
    if (It->is_directory() && It.depth() == 0 && (Name.rfind("build", 0) == 0 || Name.rfind('.', 0) == 0)) {
      // Without this call, continue would pass over the folder's own entry and still descend into
      // it.
      It.disable_recursion_pending();
      continue;
    }
    if (!It->is_regular_file() || !IsSource(It->path())) continue;
    // The generic form has forward slashes on every system, which the prefix tests below rely on.
    const std::string Relative = fs::relative(It->path(), Top).generic_string();
    const bool InPlatform = Relative.rfind("platform/", 0) == 0;
    const bool InTests = Relative.rfind("tests/", 0) == 0;
    if (InPlatform) continue;
    std::ifstream In(It->path());
    std::string Line;
    for (int Number = 1; std::getline(In, Line); ++Number) {
      std::smatch Match;
      if (!std::regex_search(Line, Match, Include)) continue;
      const std::string Header = Match[1].str();
      // Searching anywhere in the path also catches a relative one such as
      // ../../platform/internal/Surface.h.
      if (Header.find(PrivateFolder) == std::string::npos) continue;
      // Only this exact spelling is allowed, so a test that reaches the same header through ../ is
      // reported.
      if (InTests && Header == TestAccessHeader) continue;
      Found.push_back(Relative + ":" + std::to_string(Number) + ": " + Header);
    }
  }
  // Directory iteration has no fixed order; sorting keeps the report the same from run to run.
  std::sort(Found.begin(), Found.end());
  return Found;
}

std::string Listed(const std::vector<std::string>& Lines) {
  std::ostringstream Text;
  for (const std::string& Line : Lines) Text << "\n  " << Line;
  return Text.str();
}

TEST(PrivateHeaders, NothingOutsidePlatformIncludesThemButTheTestsTheirOwnHeader) {
  const std::vector<std::string> Found = PrivateIncludesOutsidePlatform(TARVEX_SOURCE_DIR);
  EXPECT_TRUE(Found.empty()) << "include platform/'s private headers from outside it:" << Listed(Found);
}

// The scan itself, on a tree of one file: what it must report and what it must let pass.
struct TScanCase {
  const char* Name;
  // The path is relative to the temporary top, and its leading folder decides which rule applies.
  const char* File;
  const char* Line;
  const char* Reported;  // the header it reports, or null
};

class PrivateHeaderScan : public testing::TestWithParam<TScanCase> {};

TEST_P(PrivateHeaderScan, ReportsJustTheIncludesThatMayNotBeMade) {
  const TScanCase& Case = GetParam();
  TTempFolder Top;
  const fs::path File = fs::path(Top.Path()) / Case.File;
  fs::create_directories(File.parent_path());
  std::ofstream(File) << "// a source\n" << Case.Line << "\nint Zero = 0;\n";
  std::vector<std::string> Expected;
  if (Case.Reported) Expected.push_back(std::string(Case.File) + ":2: " + Case.Reported);
  EXPECT_EQ(PrivateIncludesOutsidePlatform(Top.Path()), Expected);
}

const TScanCase ScanCases[] = {
    {"ProgramCode", "app/Main.cpp", "#include \"platform/internal/NativeWindow.h\"", "platform/internal/NativeWindow.h"},
    {"AHeaderOutside", "render/Frame.h", "#include \"platform/internal/Labels.h\"", "platform/internal/Labels.h"},
    {"ASpacedInclude", "scene/Scene.cpp", "  #  include \"platform/internal/Surface.h\"", "platform/internal/Surface.h"},
    {"AWayRoundTheTop", "bench/frame/Bench.cpp", "#include \"../../platform/internal/Surface.h\"",
     "../../platform/internal/Surface.h"},
    {"ATestBeyondItsHeader", "tests/render/Test.cpp", "#include \"platform/internal/Surface.h\"",
     "platform/internal/Surface.h"},
    {"ATestWithItsHeader", "tests/render/Test.cpp", "#include \"platform/internal/TestAccess.h\"", nullptr},
    {"PlatformItself", "platform/Forms.cpp", "#include \"platform/internal/Surface.h\"", nullptr},
    {"APublicHeader", "app/Main.cpp", "#include \"platform/Forms.h\"", nullptr},
    {"AComment", "app/Main.cpp", "// platform/internal/Surface.h is platform's own", nullptr},
    {"ABuildFolder", "build/test/Generated.cpp", "#include \"platform/internal/Surface.h\"", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Cases, PrivateHeaderScan, testing::ValuesIn(ScanCases), CaseName);

}  // namespace
