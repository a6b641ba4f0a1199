// What the program does when what it needs is not there: the GL libraries, the display, its
// glass.jpg. The user is told, in a message box and on stderr, and the program ends or goes on
// as each case calls for.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/Drive.h"
#include "tests/support/CaseName.h"
#include "tests/textures/HostilePictures.h"
#include "tools/ImageWriting.h"

using namespace Drive;

namespace {

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
  return Text;
}

void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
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
                         CaseName);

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
    CaseName);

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
                         CaseName);

struct TLostDisplayCase {
  const char* Name;
  bool EnterFirst;  // the window maximised, and on a server with the mode, the mode switched
  bool PipeFirst;   // a SIGPIPE reaches it first, as a write to the dead socket raises one
  int Signal;       // how the server ends: SIGTERM closes every connection, SIGKILL drops them
  int Runs;
};
void PrintTo(const TLostDisplayCase& C, std::ostream* Out) { *Out << C.Name; }

class LostDisplay : public testing::TestWithParam<TLostDisplayCase> {};

// A logout or a dropped display: the program says which display it lost and ends by itself.
// Whether its next write to the dead connection or its next read comes first is a race of its
// threads against the server's end, so each case is run again and again.
TEST_P(LostDisplay, EndsTheProgramWithOneLineAndExitCode1) {
  const TLostDisplayCase& Case = GetParam();
  std::map<std::string, int> Endings;
  for (int Round = 1; Round <= Case.Runs; ++Round) {
    auto Run = RunTarvex();
    WaitForScene(Run);
    if (Case.EnterFirst) {
      PressKey(*Run.Server, "Return");
      Pause(1);
    }
    if (Case.PipeFirst) {
      Run.Program->Signal(SIGPIPE);
      Pause(0.5);
    }
    ASSERT_TRUE(Run.Program->Running()) << "run " << Round << ": " << Run.Why();
    std::string Display = Run.Server->Display();
    Run.Server->End(Case.Signal);
    // nullopt: it hung (and was killed) or a signal ended it
    std::optional<int> Code = Run.Program->WaitExit(10);
    ++Endings[Run.Program->Ending()];
    EXPECT_EQ(Code, 1) << "run " << Round << ": " << Run.Why();
    if (Code == 1) {
      EXPECT_EQ(Run.Program->Stderr(), "tarvex: lost the connection to the X display " + Display + "\n");
    }
  }
  std::string Tally;
  for (const auto& [Ending, Count] : Endings) Tally += " " + std::to_string(Count) + " x " + Ending + ";";
  EXPECT_EQ(Endings["exit code 1"], Case.Runs) << "of " << Case.Runs << " runs:" << Tally;
}

INSTANTIATE_TEST_SUITE_P(Moments, LostDisplay,
                         testing::Values(TLostDisplayCase{"AtRestKilled", false, false, SIGKILL, 10},
                                         TLostDisplayCase{"AtRestTerminated", false, false, SIGTERM, 10},
                                         TLostDisplayCase{"AfterEnterKilled", true, false, SIGKILL, 10},
                                         TLostDisplayCase{"AfterEnterTerminated", true, false, SIGTERM, 10},
                                         TLostDisplayCase{"AfterABrokenPipeKilled", false, true, SIGKILL, 1}),
                         CaseName);

TEST(MissingGlass, ShowsTheErrorBoxAndEndsWithExitCode0BeforeTheWindowOpens) {
  TTempDir Dir;
  std::string Binary = CopyOfTheProgram(Dir.Path());
  auto Server = StartXvfb();
  auto Program = StartTarvex(*Server, {}, Binary);
  auto Box = WaitForTreeWindow(*Server, "Error", 30, Program.get());
  ASSERT_TRUE(Box) << "no box captioned \"Error\"; " << Why(*Program);
  EXPECT_FALSE(WindowVisible(*Server, MainCaption)) << "the main window opened";
  EXPECT_TRUE(Program->Running()) << "ended before the box was answered";
  DismissBox(*Server, *Box);
  EXPECT_EQ(Program->WaitExit(20), 0) << Why(*Program);
  EXPECT_FALSE(WindowVisible(*Server, MainCaption)) << "the main window opened";
  // The path as it is: upper-cased it would name another file.
  std::string Expected = "Picture " + Dir.Path() + "/glass.jpg not found !!!";
  EXPECT_NE(Program->Stderr().find(Expected), std::string::npos)
      << "expected \"" << Expected << "\" on stderr:\n" << Program->Stderr();
}

// What a glass.jpg that is not a picture, or a hostile one, does to the program. After an
// error box the window opens but no frames follow (the start-up stops where the error arose);
// a picture the program can do without leaves it running.
struct THostileCase {
  const char* Name;
  void (*Make)(const std::string& Path);
  const char* Said;  // on stderr, with the path when there is a box
  bool Box;          // else no box at all
  bool Animates;     // frames follow the mouse afterwards
  bool (*Walls)(TRgb Mean) = nullptr;  // how the walls look, when that tells something
  double BoxWithinSeconds = 30;
  bool BoundPeakResident = false;  // within 100 MB of a normal start
};
void PrintTo(const THostileCase& C, std::ostream* Out) { *Out << C.Name; }

namespace {

void Write(const std::string& Path, const TBytes& Bytes) { WriteFile(Path, std::string(Bytes.begin(), Bytes.end())); }

TBytes RedJpeg() {
  std::vector<std::uint8_t> Pixels(64 * 64 * 3, 0);
  for (std::size_t I = 0; I < Pixels.size(); I += 3) Pixels[I] = 255;
  return EncodeJpeg(64, 64, 3, Pixels.data(), 90);
}

bool Red(TRgb C) { return C.R > 2 * C.G + 20 && C.R > 2 * C.B + 20; }
bool Untextured(TRgb C) { return std::abs(C.R - C.G) < 12 && std::abs(C.G - C.B) < 12; }

// The peak resident size of the program started with the built glass.jpg, run to its window.
long NormalStartPeakKb() {
  static const long Peak = [] {
    auto Run = RunTarvex();
    WaitForScene(Run);
    PressKey(*Run.Server, "Escape");
    if (Run.Program->WaitExit(20) != 0) throw std::runtime_error("a normal start did not end with Esc; " + Run.Why());
    return Run.Program->PeakResidentKb();
  }();
  return Peak;
}

}  // namespace

class HostileGlass : public testing::TestWithParam<THostileCase> {};

TEST_P(HostileGlass, GetsTheOutcomeOfItsRow) {
  const THostileCase& Case = GetParam();
  const long NormalPeak = Case.BoundPeakResident ? NormalStartPeakKb() : 0;
  TTempDir Dir;
  std::string Binary = CopyOfTheProgram(Dir.Path());
  std::string Glass = Dir.Path() + "/glass.jpg";
  Case.Make(Glass);
  TRunningTarvex Run;
  Run.Server = StartXvfb();
  Run.Program = StartTarvex(*Run.Server, {}, Binary);
  if (Case.Box) {
    auto Box = WaitForBox(*Run.Server, Case.BoxWithinSeconds, Run.Program.get());
    ASSERT_TRUE(Box) << "no message box within " << Case.BoxWithinSeconds << " s; " << Run.Why();
    EXPECT_EQ(Box->Name, "tarvex") << "the box is not captioned with the program's name";
    EXPECT_FALSE(WindowVisible(*Run.Server, MainCaption)) << "the main window opened before the box was answered";
    for (const std::string& Expected : {Glass, std::string(Case.Said)})
      EXPECT_NE(Lower(Run.Program->Stderr()).find(Lower(Expected)), std::string::npos)
          << "stderr does not say \"" << Expected << "\":\n" << Run.Program->Stderr();
    DismissBox(*Run.Server, *Box);
  }
  auto Window = WaitForWindow(*Run.Server, MainCaption, 30, Run.Program.get());
  ASSERT_TRUE(Window) << "no main window; " << Run.Why();
  Run.Window = *Window;
  const TImage First = WaitForScene(Run);
  if (!Case.Box) {
    EXPECT_FALSE(WaitForBox(*Run.Server, 0.5, Run.Program.get())) << "a box for a picture the program can do without";
    EXPECT_NE(Run.Program->Stderr().find(Case.Said), std::string::npos) << Run.Why();
  }
  if (Case.Walls) {
    EXPECT_TRUE(Case.Walls(MeanOfTheWalls(First))) << "walls of another look than expected";
  }

  const auto [A, B] = PointsOnTheWalls(First);
  const TImage AtA = LookWithMouseAt(Run, A.X, A.Y).Crop(LabelArea);
  const TImage AtB = LookWithMouseAt(Run, B.X, B.Y).Crop(LabelArea);
  EXPECT_EQ(AtA != AtB, Case.Animates) << (Case.Animates ? "the labels did not follow the mouse" : "frames after an error");

  ASSERT_TRUE(Run.Program->Running()) << Run.Why();
  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), 0) << Run.Why();
  if (Case.BoundPeakResident) {
    EXPECT_LT(Run.Program->PeakResidentKb(), NormalPeak + 100 * 1024)
        << "peak resident kB, beside " << NormalPeak << " for a normal start";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileGlass,
    testing::Values(
        THostileCase{"Directory", [](const std::string& P) { std::filesystem::create_directory(P); },
                     "it is a directory, not a file", true, false},
        THostileCase{"Empty", [](const std::string& P) { WriteFile(P, ""); }, "Empty input file", true, false},
        THostileCase{"NotAJpeg", [](const std::string& P) { WriteFile(P, "this is no picture\n"); }, "Not a JPEG file",
                     true, false},
        THostileCase{"BrokenHeader",
                     [](const std::string& P) { WriteFile(P, std::string("\xFF\xD8\xFF\xC0\x00\x02junk", 10)); },
                     "it is cut short: the file ends before the picture is whole (Premature end of JPEG file)", true, false},
        // Nobody writes into it: open must not wait for a writer.
        THostileCase{"Fifo", MakeFifo, "it is a FIFO (named pipe), not a file", true, false},
        THostileCase{"Socket", MakeSocket, "it is a socket, not a file", true, false},
        THostileCase{"EndlessDevice", [](const std::string& P) { MakeSymlink("/dev/zero", P); },
                     "it is a character device, not a file", true, false},
        THostileCase{"DanglingLink", [](const std::string& P) { MakeSymlink("nowhere.jpg", P); },
                     "it is a symbolic link to nowhere.jpg, which does not exist", true, false},
        THostileCase{"LinkLoop", [](const std::string& P) { MakeSymlink(P, P); }, "Too many levels of symbolic links",
                     true, false},
        THostileCase{"LyingHeader", [](const std::string& P) { Write(P, LyingBaselineJpeg()); },
                     "its data stops before the picture is whole (scan 1: a marker 0xD9 ends it at MCU 17 of 1048576)", true, false,
                     nullptr, 30, true},
        // Unrefused, this keeps the start busy for minutes.
        THostileCase{"ScanFlood", [](const std::string& P) { Write(P, ScanFlood(2048, 100000)); },
                     "it is damaged: its scans give a part of the picture twice (scan 3 codes coefficients 1 to 5 of colour component 1 a second time)",
                     true, false, nullptr, 30},
        // Files that cannot be a whole picture, refused before the picture's memory is taken.
        THostileCase{"AcWithoutDc",
                     [](const std::string& P) { Write(P, WithFrameSize(WithScans(FlatProgressive(64, 1), {2}), 16384, 16384)); },
                     "it is damaged: its scans come in an order no picture has (scan 1 codes coefficients 1 to 5 of colour component 1 before the component's DC scan)",
                     true, false,
                     nullptr, 10, true},
        THostileCase{"LyingProgressive", [](const std::string& P) { Write(P, WithFrameSize(FlatProgressive(64, 3), 16384, 16384)); },
                     "its data stops before the picture is whole (scan 1: a marker 0xC4 ends it at MCU 17 of 1048576)", true, false,
                     nullptr, 10, true},
        THostileCase{"RefinementFlood", [](const std::string& P) { Write(P, WithScanRepeated(FlatProgressive(2048, 1), 6, 5000)); },
                     "(scan 7 refines bit 0 of coefficients 1 to 63 of colour component 1, which is not their next bit)", true,
                     false, nullptr, 10, true},
        // Far more scans than libjpeg's own script, each bit of each coefficient coded once: it loads.
        THostileCase{"OneCoefficientPerScan", [](const std::string& P) { Write(P, OneLumaCoefficientPerScan(2048)); }, "",
                     false, true},
        // libjpeg would show gray where the noise gives no code, with a warning.
        THostileCase{"NoiseForData",
                     [](const std::string& P) { Write(P, WithScanData(FlatProgressive(1024, 1), 1, NoiseData(4000, 1))); },
                     "it is damaged: its data holds a code its tables do not give (scan 1, MCU 2 of 16384)", true, false},
        THostileCase{"Junk", [](const std::string& P) { WriteWithZeroRun(P, RedJpeg(), 2, std::uint64_t(2) << 30); },
                     "it is damaged: it holds a long run of bytes that belong to no part of a picture (more than 1 MB of stray bytes between two markers)",
                     true, false, nullptr, 10, true},
        // What libjpeg refuses, in plain words.
        THostileCase{"Lossless", [](const std::string& P) { Write(P, WithFrameMarker(RedJpeg(), 0xC3)); },
                     "it is a lossless JPEG, which this program cannot show (Unsupported JPEG process: SOF type 0xc3)", true, false},
        THostileCase{"Bitmap",
                     [](const std::string& P) { Write(P, EncodeBmp24(64, 64, std::vector<std::uint8_t>(64 * 64 * 3, 9).data())); },
                     "it is a BMP picture, not a JPEG (Not a JPEG file: starts with 0x42 0x4d)", true, false},
        THostileCase{"ProcessMemory", [](const std::string& P) { MakeSymlink("/proc/self/mem", P); }, ": Input/output error",
                     true, false},
        THostileCase{"NoEndMarker", [](const std::string& P) { Write(P, WithoutEndMarker(RedJpeg())); }, "", false, true,
                     Red},
        THostileCase{"WiderThanTheGL",
                     [](const std::string& P) { Write(P, EncodeJpeg(16385, 1, 3, FlatGrayPixels(16385, 1).data(), 90)); },
                     "is 16385 x 1 pixels, larger than the largest texture side", false, true, Untextured}),
    CaseName);
