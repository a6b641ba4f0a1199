// What the program does when what it needs is not there: the GL libraries, the display, its
// glass.jpg. The user is told, in a message box and on stderr, and the program ends or goes on
// as each case calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Drive.h"

using namespace Drive;

namespace {

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
  return Text;
}

std::string Upper(std::string Text) {
  // Letters a to z only: the path's other characters stay as they are.
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
}

// A copy of the program in a folder of its own, where glass.jpg is whatever the test puts there.
std::string CopyOfTheProgram(const TTempDir& Dir) {
  std::string Binary = Dir.Path() + "/tarvex";
  std::filesystem::copy_file(TarvexBinary(), Binary);
  std::filesystem::permissions(Binary, std::filesystem::perms::owner_all);
  return Binary;
}

}  // namespace

struct TLibraryCase {
  const char* Name;
  const char* Library;   // the file name the stand-in takes
  const char* Content;   // what the stand-in holds: nothing a loader takes for a library
};
void PrintTo(const TLibraryCase& C, std::ostream* Out) { *Out << C.Name; }

// The program, with the libraries in StandIns found first, tells in a box and on stderr what
// it lacks, never opens its window, and ends with exit code 1 once the box is answered.
void ExpectRefusedBeforeTheWindow(const TTempDir& StandIns, const std::string& Said) {
  auto Server = StartXvfb();
  auto Program = StartTarvex(*Server, {"LD_LIBRARY_PATH=" + StandIns.Path()});
  auto Box = WaitForBox(*Server, 30, Program.get());
  EXPECT_TRUE(Box) << "no message box; " << Why(*Program);
  EXPECT_FALSE(WindowVisible(*Server, MainCaption)) << "the main window opened";
  if (Box) {
    EXPECT_EQ(Box->Name, "tarvex") << "the box is not captioned with the program's name";
    DismissBox(*Server, *Box);
  }
  EXPECT_EQ(Program->WaitExit(20), 1) << Why(*Program);
  EXPECT_NE(Program->Stderr().find(Said), std::string::npos) << "expected \"" << Said << "\" on stderr:\n"
                                                             << Program->Stderr();
}

class MissingLibrary : public testing::TestWithParam<TLibraryCase> {};

TEST_P(MissingLibrary, IsNamedInABoxAndOnStderrAndEndsWithExitCode1) {
  TTempDir StandIns;
  WriteFile(StandIns.Path() + "/" + GetParam().Library, GetParam().Content);
  ExpectRefusedBeforeTheWindow(StandIns, GetParam().Library);
}

INSTANTIATE_TEST_SUITE_P(StandIns, MissingLibrary,
                         testing::Values(TLibraryCase{"EmptyGlu", "libGLU.so.1", ""},
                                         TLibraryCase{"TextGlu", "libGLU.so.1", "not a library\n"},
                                         TLibraryCase{"EmptyGl", "libGL.so.1", ""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TPartialLibraryCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Files;  // a built stand-in, and the name it takes
  const char* Kind;                                        // "GL" or "GLU"
  const char* Library;                                     // which of Files lacks something
  const char* Lacking;
};
void PrintTo(const TPartialLibraryCase& C, std::ostream* Out) { *Out << C.Name; }

class PartialLibrary : public testing::TestWithParam<TPartialLibraryCase> {};

// A library that loads but lacks a function the program calls would crash it at the first
// such call; the program names the library and what it lacks before its window opens.
TEST_P(PartialLibrary, IsNamedWithWhatItLacksBeforeTheWindowOpens) {
  TTempDir StandIns;
  for (const auto& [Built, Name] : GetParam().Files) std::filesystem::copy_file(Built, StandIns.Path() + "/" + Name);
  std::string Library = GetParam().Library;
  ExpectRefusedBeforeTheWindow(StandIns, "tarvex: the " + std::string(GetParam().Kind) + " library " + Library + " (" +
                                             StandIns.Path() + "/" + Library + ") lacks what the program calls: " +
                                             GetParam().Lacking + ".\n");
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, PartialLibrary,
    testing::Values(TPartialLibraryCase{"GluWithoutPerspective", {{PARTIAL_GLU_PATH, "libGLU.so.1"}}, "GLU",
                                        "libGLU.so.1", "gluPerspective"},
                    TPartialLibraryCase{"GlWithoutFlush",
                                        {{STAND_IN_GL_PATH, "libGL.so.1"}, {STAND_IN_GLU_PATH, "libGLU.so.1"}},
                                        "GL", "libGL.so.1", "glFlush"},
                    TPartialLibraryCase{"GlWithoutGlxMakeCurrent",
                                        {{STAND_IN_GL_WITHOUT_GLX_PATH, "libGL.so.1"}, {STAND_IN_GLU_PATH, "libGLU.so.1"}},
                                        "GL", "libGL.so.1", "glXMakeCurrent"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TDisplayCase {
  const char* Name;
  const char* Display;  // nullptr: not set at all
};
void PrintTo(const TDisplayCase& C, std::ostream* Out) { *Out << C.Name; }

class NoDisplay : public testing::TestWithParam<TDisplayCase> {};

TEST_P(NoDisplay, SaysSoAndEndsWithExitCode1) {
  TEnvironment Env{"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  Env.push_back(GetParam().Display ? std::string("DISPLAY=") + GetParam().Display : "DISPLAY");
  TProcess Program({TarvexBinary()}, Env);
  EXPECT_EQ(Program.WaitExit(30), 1) << Why(Program);
  EXPECT_NE(Lower(Program.Stderr()).find("display"), std::string::npos) << "stderr does not say what is missing:\n"
                                                                        << Program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         testing::Values(TDisplayCase{"Unset", nullptr}, TDisplayCase{"Empty", ""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TLostDisplayCase {
  const char* Name;
  bool EnterFirst;  // the window maximised, and on a server with the mode, the mode switched
};
void PrintTo(const TLostDisplayCase& C, std::ostream* Out) { *Out << C.Name; }

class LostDisplay : public testing::TestWithParam<TLostDisplayCase> {};

// A logout or a dropped display: the program says which display it lost and ends by itself.
TEST_P(LostDisplay, EndsTheProgramWithOneLineAndExitCode1) {
  auto Run = RunTarvex();
  WaitForScene(Run);
  if (GetParam().EnterFirst) {
    PressKey(*Run.Server, "Return");
    Pause(1);
  }
  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  std::string Display = Run.Server->Display();
  Run.Server->Kill();
  // nullopt: it hung (and was killed) or a signal ended it
  EXPECT_EQ(Run.Program->WaitExit(10), 1) << Run.Why();
  EXPECT_EQ(Run.Program->Stderr(), "tarvex: lost the connection to the X display " + Display + "\n");
}

INSTANTIATE_TEST_SUITE_P(Moments, LostDisplay,
                         testing::Values(TLostDisplayCase{"AtRest", false}, TLostDisplayCase{"AfterEnter", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(MissingGlass, ShowsTheErrorBoxAndEndsWithExitCode0BeforeTheWindowOpens) {
  TTempDir Dir;
  std::string Binary = CopyOfTheProgram(Dir);
  auto Server = StartXvfb();
  auto Program = StartTarvex(*Server, {}, Binary);
  auto Box = WaitForTreeWindow(*Server, "Error", 30, Program.get());
  ASSERT_TRUE(Box) << "no box captioned \"Error\"; " << Why(*Program);
  EXPECT_FALSE(WindowVisible(*Server, MainCaption)) << "the main window opened";
  EXPECT_TRUE(Program->Running()) << "ended before the box was answered";
  DismissBox(*Server, *Box);
  EXPECT_EQ(Program->WaitExit(20), 0) << Why(*Program);
  EXPECT_FALSE(WindowVisible(*Server, MainCaption)) << "the main window opened";
  std::string Expected = "Picture " + Upper(Dir.Path() + "/glass.jpg") + " not found !!!";
  EXPECT_NE(Program->Stderr().find(Expected), std::string::npos)
      << "expected \"" << Expected << "\" on stderr:\n" << Program->Stderr();
}

struct TBadGlassCase {
  const char* Name;
  void (*Make)(const std::string& Path);
};
void PrintTo(const TBadGlassCase& C, std::ostream* Out) { *Out << C.Name; }

class BadGlass : public testing::TestWithParam<TBadGlassCase> {};

// The box names the file; after it the window opens and runs until Esc.
TEST_P(BadGlass, IsReportedAndTheWindowStillOpens) {
  TTempDir Dir;
  std::string Binary = CopyOfTheProgram(Dir);
  std::string Glass = Dir.Path() + "/glass.jpg";
  GetParam().Make(Glass);
  auto Server = StartXvfb();
  auto Program = StartTarvex(*Server, {}, Binary);
  auto Box = WaitForBox(*Server, 30, Program.get());
  ASSERT_TRUE(Box) << "no message box; " << Why(*Program);
  EXPECT_EQ(Box->Name, "tarvex") << "the box is not captioned with the program's name";
  EXPECT_FALSE(WindowVisible(*Server, MainCaption)) << "the main window opened before the box was answered";
  EXPECT_NE(Lower(Program->Stderr()).find(Lower(Glass)), std::string::npos)
      << "stderr does not name " << Glass << ":\n" << Program->Stderr();
  DismissBox(*Server, *Box);
  auto Window = WaitForWindow(*Server, MainCaption, 30, Program.get());
  ASSERT_TRUE(Window) << "no main window after the box; " << Why(*Program);
  Pause(0.5);
  ASSERT_TRUE(Program->Running()) << Why(*Program);
  PressKey(*Server, "Escape");
  EXPECT_EQ(Program->WaitExit(20), 0) << Why(*Program);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadGlass,
    testing::Values(TBadGlassCase{"Directory", [](const std::string& P) { std::filesystem::create_directory(P); }},
                    TBadGlassCase{"Empty", [](const std::string& P) { WriteFile(P, ""); }},
                    TBadGlassCase{"NotAJpeg", [](const std::string& P) { WriteFile(P, "this is no picture\n"); }},
                    TBadGlassCase{"BrokenHeader",
                                  [](const std::string& P) { WriteFile(P, std::string("\xFF\xD8\xFF\xC0\x00\x02junk", 10)); }}),
    [](const auto& Info) { return std::string(Info.param.Name); });
