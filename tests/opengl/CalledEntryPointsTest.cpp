// The entry points the program calls: the list is the program's calls, no more and no
// less, and the check names what a partial library lacks of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "opengl/OpenGL.h"
#include "tests/opengl/OpenGLBindingEntries.h"
#include "tests/support/CaseName.h"

namespace {

// The bound entry points that GLCalledEntryPoints.inc says the program calls.
std::set<std::string> ListedAsCalled() {
  // The table is included for its CALLED_GL lines alone, each of which becomes one insertion; the
  // set makes the order of the table irrelevant.
  std::set<std::string> Names;
#define CALLED_GL(name) Names.insert(#name);
#include "opengl/GLCalledEntryPoints.inc"
  return Names;
}

// The code with its comments, strings and characters blanked, so that only code is left.
std::string CodeOnly(const std::string& Source) {
  // Blanking works in place, so the result keeps the source's length and its line breaks.
  std::string Code = Source;
  for (std::size_t I = 0; I < Code.size(); ++I) {
    auto Blank = [&](std::size_t End) {
      for (; I < End && I < Code.size(); ++I)
        if (Code[I] != '\n') Code[I] = ' ';
      --I;
    };
    if (Code.compare(I, 2, "//") == 0) {
      Blank(Code.find('\n', I));
    } else if (Code.compare(I, 2, "/*") == 0) {
      // An unclosed comment blanks the rest of the file. npos is passed on as it is, since npos +
      // 2 would wrap round to 1.
      std::size_t End = Code.find("*/", I + 2);
      Blank(End == std::string::npos ? End : End + 2);
    } else if (Code[I] == '"' || Code[I] == '\'') {
      // A backslash skips the character after it, so an escaped quote does not end the literal. In
      // "a\"b", opening at 0, End goes 1, 2, 4, 5 and stops at the real closing quote.
      std::size_t End = I + 1;
      while (End < Code.size() && Code[End] != Code[I]) End += Code[End] == '\\' ? 2 : 1;
      Blank(End + 1);
    }
  }
  return Code;
}

// The cast matters because isalnum is undefined for negative values, which bytes beyond ASCII give
// where char is signed.
bool IsNamePart(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }

// Every bound name that the program's own code uses, with a file it is used in.
std::map<std::string, std::string> BoundNamesInTheCode() {
  std::set<std::string> Bound;
  for (const BoundEntry& Entry : BoundEntries()) Bound.insert(std::string(Entry.Name));
  std::map<std::string, std::string> Used;
  const std::filesystem::path Top = TARVEX_SOURCE_DIR;
  // The tests are not scanned, so an entry point that only a test calls does not count as used.
  for (const char* Folder : {"app", "opengl", "render", "platform", "scene", "textures"})
    for (const auto& File : std::filesystem::recursive_directory_iterator(Top / Folder)) {
      std::string Extension = File.path().extension().string();
      if (Extension != ".cpp" && Extension != ".h" && Extension != ".c") continue;  // not the tables
      std::ostringstream Text;
      Text << std::ifstream(File.path()).rdbuf();
      std::string Code = CodeOnly(Text.str());
      // Names are compared whole: glClearColor is one word and does not count as a use of glClear.
      for (std::size_t I = 0; I < Code.size();) {
        if (!IsNamePart(Code[I])) {
          ++I;
          continue;
        }
        std::size_t End = I;
        while (End < Code.size() && IsNamePart(Code[End])) ++End;
        std::string Name = Code.substr(I, End - I);
        // emplace keeps the first file found for a name, which is enough for the failure message.
        if (Bound.count(Name)) Used.emplace(Name, std::filesystem::relative(File.path(), Top).string());
        I = End;
      }
    }
  return Used;
}

TEST(CalledEntryPoints, AreExactlyTheBoundNamesThatTheProgramUses) {
  const std::set<std::string> Listed = ListedAsCalled();
  const std::map<std::string, std::string> Used = BoundNamesInTheCode();
  // Stops here if the scan went wrong, rather than reporting nearly every listed name as unused.
  ASSERT_GT(Used.size(), 10u) << "the scan found hardly any GL call in " << TARVEX_SOURCE_DIR;
  for (const auto& [Name, File] : Used)
    EXPECT_TRUE(Listed.count(Name)) << Name << " is used in " << File
                                    << " but not listed in opengl/GLCalledEntryPoints.inc";
  for (const std::string& Name : Listed)
    EXPECT_TRUE(Used.count(Name)) << Name << " is listed in opengl/GLCalledEntryPoints.inc but used nowhere";
}

TEST(CalledEntryPoints, NameTheLibraryTheyAreLookedUpIn) {
  // at() below throws for a listed name that is not in the bound table, which fails the test too.
  std::map<std::string, bool> InGLU;
  for (const BoundEntry& Entry : BoundEntries()) InGLU[std::string(Entry.Name)] = Entry.InGLU;
  std::set<std::string> ListedForGLU;
// This time CALLED_GL expands to nothing, so that only the names listed for GLU are gathered.
#define CALLED_GL(name)
#define CALLED_GLU(name) ListedForGLU.insert(#name);
#include "opengl/GLCalledEntryPoints.inc"
  for (const std::string& Name : ListedAsCalled())
    EXPECT_EQ(InGLU.at(Name), ListedForGLU.count(Name) == 1) << Name << " is listed for the other library";
}

struct TLackingCase {
  const char* Name;
  std::string GL, GLU;
  std::string Expected;  // the whole message
};
void PrintTo(const TLackingCase& C, std::ostream* Out) { *Out << C.Name; }

const std::string StandInGL = STAND_IN_GL_PATH;
const std::string StandInGLWithoutGLX = STAND_IN_GL_WITHOUT_GLX_PATH;
const std::string StandInGLU = STAND_IN_GLU_PATH;
const std::string PartialGLU = PARTIAL_GLU_PATH;

// The expected message for one library; when both lack something, two of these are joined by "; ",
// GL first.
std::string Lacks(const std::string& Kind, const std::string& Library, const std::string& Names) {
  return "the " + Kind + " library " + Library + " lacks what the program calls: " + Names;
}

class MissingCalledEntryPointsOf : public testing::TestWithParam<TLackingCase> {
 protected:
  // The binding is global to the process, so each case releases its libraries before the next one
  // starts.
  void TearDown() override { CloseGLBinding(); }
};

// A partial library still binds; the check then names it and every function it lacks.
TEST_P(MissingCalledEntryPointsOf, NameTheLibraryAndWhatItLacks) {
  ASSERT_TRUE(LoadGLBinding(GetParam().GL.c_str(), GetParam().GLU.c_str())) << GLBindingError();
  EXPECT_EQ(MissingCalledEntryPoints(), GetParam().Expected);
}

// PartialGLU exports only gluErrorString, so 50 of the 51 bound GLU names stay unset, yet
// gluPerspective alone is expected: names the program never calls are not reported.
INSTANTIATE_TEST_SUITE_P(
    Libraries, MissingCalledEntryPointsOf,
    testing::Values(TLackingCase{"Mesa", DefaultGLName, DefaultGLUName, ""},
                    TLackingCase{"GLLackingAFrameCall", StandInGL, StandInGLU, Lacks("GL", StandInGL, "glFlush")},
                    TLackingCase{"GLLackingAGLXFunction", StandInGLWithoutGLX, StandInGLU,
                                 Lacks("GL", StandInGLWithoutGLX, "glXMakeCurrent")},
                    TLackingCase{"GLUWithoutPerspective", DefaultGLName, PartialGLU,
                                 Lacks("GLU", PartialGLU, "gluPerspective")},
                    TLackingCase{"Both", StandInGL, PartialGLU,
                                 Lacks("GL", StandInGL, "glFlush") + "; " + Lacks("GLU", PartialGLU, "gluPerspective")}),
    CaseName);

TEST(MissingCalledEntryPoints, SaysSoWhenNothingIsBound) {
  // An earlier test may have left libraries bound. The message must not be empty here, since an
  // empty one means that nothing is lacking.
  CloseGLBinding();
  EXPECT_EQ(MissingCalledEntryPoints(), "the GL and GLU libraries are not loaded");
}

}  // namespace
