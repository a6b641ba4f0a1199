// The Debian package as a user gets it: unpacked into a scratch root of the test's own, its
// files and their modes, its control fields, the desktop's validators and lintian, and the
// installed program started as a terminal and as a desktop menu start it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/e2e/Drive.h"
#include "tests/support/CaseName.h"

using namespace Drive;
namespace fs = std::filesystem;

namespace {

const std::string AppId = TARVEX_APP_ID;

std::string Trimmed(std::string Text) {
  const auto First = Text.find_first_not_of(" \t\n");
  const auto Last = Text.find_last_not_of(" \t\n");
  return First == std::string::npos ? std::string() : Text.substr(First, Last - First + 1);
}

// Runs a tool that must succeed for the test to mean anything.
std::string Output(const std::vector<std::string>& Command, double TimeoutSeconds = 60) {
  auto Result = RunCommand(Command, {}, TimeoutSeconds);
  if (Result.ExitCode != 0) throw std::runtime_error(Command[0] + " failed: " + Result.Err + Result.Out);
  return Result.Out;
}

std::string FileText(const std::string& Path) {
  std::ifstream In(Path);
  if (!In) throw std::runtime_error("cannot read " + Path);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::string PackageFile() {
  return std::string(TARVEX_PACKAGE_FOLDER) + "/tarvex_" + TARVEX_VERSION + "_" +
         Trimmed(Output({"dpkg", "--print-architecture"})) + ".deb";
}

std::vector<int> IconSizes() {
  std::vector<int> Sizes;
  std::istringstream Words(TARVEX_ICON_SIZES);
  for (int Side; Words >> Side;) Sizes.push_back(Side);
  return Sizes;
}

std::string IconPath(int Side) {
  const std::string Size = std::to_string(Side) + "x" + std::to_string(Side);
  return "usr/share/icons/hicolor/" + Size + "/apps/" + AppId + ".png";
}

// The package's files as dpkg puts them, in a folder of the test's own.
class TUnpacked {
 public:
  TUnpacked() { Output({"dpkg-deb", "-x", PackageFile(), Dir_.Path()}); }
  const std::string& Root() const { return Dir_.Path(); }
  std::string Path(const std::string& Inside) const { return Dir_.Path() + "/" + Inside; }

 private:
  TTempFolder Dir_;
};

// The value of a key in a desktop entry's [Desktop Entry] group.
std::string DesktopKey(const std::string& File, const std::string& Key) {
  std::ifstream In(File);
  bool InGroup = false;
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line[0] == '[') InGroup = Line == "[Desktop Entry]";
    if (InGroup && Line.rfind(Key + "=", 0) == 0) return Line.substr(Key.size() + 1);
  }
  throw std::runtime_error(File + " has no " + Key);
}

// The Exec line's words as a launcher runs them, its field codes dropped (the program takes
// no files or URLs).
std::vector<std::string> ExecWords(const std::string& Exec) {
  if (Exec.find_first_of("\"'\\") != std::string::npos)
    throw std::runtime_error("quoted Exec lines are not read here: " + Exec);
  std::vector<std::string> Words;
  std::istringstream In(Exec);
  for (std::string Word; In >> Word;)
    if (!std::regex_match(Word, std::regex("%[fFuUick]"))) Words.push_back(Word);
  if (Words.empty()) throw std::runtime_error("empty Exec line");
  return Words;
}

struct TEntry {
  fs::file_type Type = fs::file_type::none;
  fs::perms Mode = fs::perms::none;
  std::string Target;  // of a link
  bool operator==(const TEntry&) const = default;
};
void PrintTo(const TEntry& E, std::ostream* Out) {
  *Out << (E.Type == fs::file_type::symlink ? "link to " + E.Target
                                              : (E.Type == fs::file_type::regular ? "file" : "other"));
  if (E.Type != fs::file_type::symlink) *Out << " mode " << std::oct << static_cast<unsigned>(E.Mode) << std::dec;
}

const TEntry Program{fs::file_type::regular, static_cast<fs::perms>(0755), ""};
const TEntry Data{fs::file_type::regular, static_cast<fs::perms>(0644), ""};

std::map<std::string, TEntry> ExpectedFiles() {
  std::map<std::string, TEntry> Files = {
      {"usr/bin/tarvex", {fs::file_type::symlink, fs::perms::none, "../lib/tarvex/tarvex"}},
      {"usr/lib/tarvex/tarvex", Program},
      {"usr/lib/tarvex/glass.jpg", Data},
      {"usr/share/applications/" + AppId + ".desktop", Data},
      {"usr/share/metainfo/" + AppId + ".metainfo.xml", Data},
      {"usr/share/man/man1/tarvex.1.gz", Data},
      {"usr/share/doc/tarvex/copyright", Data},
      {"usr/share/doc/tarvex/changelog.gz", Data},
  };
  // What the program starts lives beside it too, when the build makes it.
  if (TARVEX_HAS_GUARDIAN) Files["usr/lib/tarvex/tarvex-guardian"] = Program;
  for (int Side : IconSizes()) Files[IconPath(Side)] = Data;
  return Files;
}

// The issues appstreamcli reports, as "tag detail" (both releases print "S: id:line: tag detail"),
// leaving out the ones accepted here, each for its reason.
std::vector<std::string> AppstreamIssuesBeyondTheAccepted(const std::string& Report) {
  static const std::set<std::string> Accepted = {
      // The project has no web page.
      "url-homepage-missing",
      // AppStream before 1.0 (Debian 12's 0.16) knows no <developer>, only the <developer_name>
      // that 1.0 deprecates; it ignores the element.
      "unknown-tag developer",
  };
  std::vector<std::string> Issues;
  std::istringstream Lines(Report);
  const std::regex Issue(R"(^\s*[EWI]: [^ ]+:[^ ]*: (\S+)(?: (.*))?$)");
  for (std::string Line; std::getline(Lines, Line);) {
    std::smatch Match;
    if (!std::regex_match(Line, Match, Issue)) continue;
    const std::string Tag = Match[1], Detail = Trimmed(Match[2]);
    if (!Accepted.count(Tag) && !Accepted.count(Tag + " " + Detail)) Issues.push_back(Tag + " " + Detail);
  }
  return Issues;
}

// appstreamcli's strict check of the installed tree: the metainfo and the desktop entry it
// launches.
struct TAppstreamCheck {
  int ExitCode;
  std::string Report;
  std::vector<std::string> Issues;  // beyond the accepted ones
};
TAppstreamCheck CheckAppstream(const std::string& Usr) {
  auto Run = RunCommand({"appstreamcli", "validate-tree", "--no-net", "--strict", Usr}, {}, 60);
  return {Run.ExitCode, Run.Out + Run.Err, AppstreamIssuesBeyondTheAccepted(Run.Out + Run.Err)};
}

// A PNG's header: width, height, bit depth and colour type (6: RGB with alpha).
struct TPngHeader {
  uint32_t Width = 0, Height = 0;
  int BitDepth = 0, ColourType = -1;
};
TPngHeader ReadPngHeader(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  unsigned char Bytes[26] = {};
  In.read(reinterpret_cast<char*>(Bytes), sizeof Bytes);
  static const unsigned char Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!In || !std::equal(std::begin(Signature), std::end(Signature), Bytes) ||
      std::string(reinterpret_cast<char*>(Bytes) + 12, 4) != "IHDR")
    throw std::runtime_error(File + " does not begin as a PNG file does");
  auto Word = [&](int At) { return uint32_t(Bytes[At]) << 24 | Bytes[At + 1] << 16 | Bytes[At + 2] << 8 | Bytes[At + 3]; };
  return {Word(16), Word(20), Bytes[24], Bytes[25]};
}

}  // namespace

// The build runs a plain cpack -G DEB with CMake's default prefix, /usr/local, as a CMake user
// would; the package holds everything under /usr all the same.
TEST(Package, HoldsExactlyItsFilesInTheirPlacesWithTheirModes) {
  const std::string Cache = FileText(std::string(TARVEX_PACKAGE_FOLDER) + "/CMakeCache.txt");
  ASSERT_NE(Cache.find("\nCMAKE_INSTALL_PREFIX:PATH=/usr/local\n"), std::string::npos)
      << "the package was not built with the default prefix";

  TUnpacked Package;
  std::map<std::string, TEntry> Files;
  for (const auto& Item : fs::recursive_directory_iterator(Package.Root())) {
    const std::string Inside = Item.path().lexically_relative(Package.Root()).string();
    const fs::file_status Status = fs::symlink_status(Item.path());
    if (Status.type() == fs::file_type::directory) {
      EXPECT_EQ(Status.permissions(), static_cast<fs::perms>(0755)) << Inside;
    } else if (Status.type() == fs::file_type::symlink) {
      Files[Inside] = {Status.type(), fs::perms::none, fs::read_symlink(Item.path()).string()};
    } else {
      Files[Inside] = {Status.type(), Status.permissions(), ""};
    }
  }
  EXPECT_EQ(Files, ExpectedFiles());

  // The program finds its picture beside its real file, which the link leads to.
  EXPECT_TRUE(fs::equivalent(Package.Path("usr/bin/tarvex"), Package.Path("usr/lib/tarvex/tarvex")));
}

TEST(Package, EveryEntryBelongsToRoot) {
  std::istringstream Listing(Output({"dpkg-deb", "--contents", PackageFile()}));
  int Entries = 0;
  for (std::string Line; std::getline(Listing, Line); ++Entries) {
    std::istringstream Fields(Line);
    std::string Mode, Owner;
    Fields >> Mode >> Owner;
    EXPECT_EQ(Owner, "root/root") << Line;
  }
  EXPECT_GT(Entries, 0);
}

TEST(Package, FieldsNameItsVersionSectionAndDependencies) {
  const std::string Deb = PackageFile();
  auto Field = [&](const std::string& Name) { return Trimmed(Output({"dpkg-deb", "--field", Deb, Name})); };
  EXPECT_EQ(Field("Package"), "tarvex");
  EXPECT_EQ(Field("Version"), TARVEX_VERSION);
  EXPECT_EQ(Field("Section"), "graphics");
  EXPECT_EQ(Field("Architecture"), Trimmed(Output({"dpkg", "--print-architecture"})));
  EXPECT_TRUE(std::regex_match(Field("Maintainer"), std::regex(R"(.+ <[^@ ]+@[^@ ]+\.[^@ ]+>)")))
      << Field("Maintainer");
  EXPECT_FALSE(Field("Description").empty());

  std::set<std::string> Depends;
  std::istringstream Relations(Field("Depends"));
  for (std::string Relation; std::getline(Relations, Relation, ',');) {
    std::istringstream Words(Relation);
    std::string Name;
    Words >> Name;
    Depends.insert(Name);
  }
  // What the program opens by name at run time, and what dpkg-shlibdeps found it linked to.
  for (const char* Needed : {"libgl1", "libglu1-mesa", "fonts-dejavu-core", "fontconfig", "libc6",
                             "libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libjpeg62-turbo", "libfontconfig1"})
    EXPECT_TRUE(Depends.count(Needed)) << "Depends lacks " << Needed << ": " << Field("Depends");
  EXPECT_EQ(Field("Recommends"), "libdecor-0-plugin-1-cairo");

  // A new version needs its changelog entry.
  TUnpacked Package;
  const std::string Changelog = Output({"zcat", Package.Path("usr/share/doc/tarvex/changelog.gz")});
  EXPECT_EQ(Changelog.substr(0, Changelog.find('\n')).rfind(std::string("tarvex (") + TARVEX_VERSION + ") ", 0), 0u)
      << Changelog;
}

// What a program reads in a file, from its header; and ImageMagick decodes each as a PNG of that
// size (its format, width and height print alike in ImageMagick 6 and 7).
TEST(Package, IconsAreAsLargeAsTheirFoldersSayWithAlpha) {
  TUnpacked Package;
  for (int Side : IconSizes()) {
    const std::string File = Package.Path(IconPath(Side)), Size = std::to_string(Side);
    const TPngHeader Header = ReadPngHeader(File);
    EXPECT_EQ(Header.Width, uint32_t(Side)) << File;
    EXPECT_EQ(Header.Height, uint32_t(Side)) << File;
    EXPECT_EQ(Header.BitDepth, 8) << File;
    EXPECT_EQ(Header.ColourType, 6) << File;
    EXPECT_EQ(Output({"identify", "-format", "%m %w %h", File}), "PNG " + Size + " " + Size);
  }
}

TEST(Package, InstalledSizeCountsItsFilesAsDpkgDoes) {
  TUnpacked Package;
  // Each file's size in whole KiB, 1 KiB for every folder and link, the root folder included.
  uintmax_t KiB = 1;
  for (const auto& Item : fs::recursive_directory_iterator(Package.Root())) {
    const fs::file_status Status = fs::symlink_status(Item.path());
    KiB += Status.type() == fs::file_type::regular ? (fs::file_size(Item.path()) + 1023) / 1024 : 1;
  }
  EXPECT_EQ(Trimmed(Output({"dpkg-deb", "--field", PackageFile(), "Installed-Size"})), std::to_string(KiB));
}

// The MIT licence, in the machine-readable copyright file as in the source's LICENSE, and in the
// metainfo.
TEST(Package, NamesItsLicenceEverywhereWithOneText) {
  TUnpacked Package;
  std::ifstream CopyrightFile(Package.Path("usr/share/doc/tarvex/copyright"));
  std::vector<std::string> Copyright;
  for (std::string Line; std::getline(CopyrightFile, Line);) Copyright.push_back(Line);
  ASSERT_FALSE(Copyright.empty());
  EXPECT_EQ(Copyright[0], "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  for (const char* Field : {"Upstream-Name: Tarvex", "Files: *", "License: MIT"})
    EXPECT_NE(std::find(Copyright.begin(), Copyright.end(), Field), Copyright.end()) << Field;

  // The stand-alone licence paragraph's text, its continuation lines undone, is LICENSE's from
  // its permission notice on.
  std::string Text;
  const auto Paragraph = std::find(std::find(Copyright.begin(), Copyright.end(), "Files: *"), Copyright.end(), "");
  ASSERT_NE(Paragraph, Copyright.end());
  auto Line = std::find(Paragraph, Copyright.end(), "License: MIT");
  ASSERT_NE(Line, Copyright.end());
  for (++Line; Line != Copyright.end() && !Line->empty() && (*Line)[0] == ' '; ++Line)
    Text += (*Line == " ." ? "" : Line->substr(1)) + "\n";
  const std::string Full = FileText(TARVEX_SOURCE_DIR "/LICENSE");
  ASSERT_NE(Full.find("Permission is hereby granted"), std::string::npos);
  EXPECT_EQ(Text, Full.substr(Full.find("Permission is hereby granted")));
  EXPECT_NE(Full.find("Copyright (c) 2026 the Tarvex developers"), std::string::npos);

  const std::string Metainfo = FileText(Package.Path("usr/share/metainfo/" + AppId + ".metainfo.xml"));
  EXPECT_NE(Metainfo.find("<project_license>MIT</project_license>"), std::string::npos);
}

TEST(Package, DesktopEntryAndMetainfoPassTheirValidators) {
  TUnpacked Package;
  auto Desktop = RunCommand({"desktop-file-validate", Package.Path("usr/share/applications/" + AppId + ".desktop")});
  EXPECT_EQ(Desktop.ExitCode, 0);
  EXPECT_EQ(Desktop.Out + Desktop.Err, "");

  const TAppstreamCheck Appstream = CheckAppstream(Package.Path("usr"));
  EXPECT_EQ(Appstream.Issues, std::vector<std::string>()) << Appstream.Report;
  // Either it passes, or it failed for the accepted issues alone, which it named.
  EXPECT_TRUE(Appstream.ExitCode == 0 || Appstream.Report.find("url-homepage-missing") != std::string::npos ||
              Appstream.Report.find("unknown-tag developer") != std::string::npos)
      << Appstream.Report;
  EXPECT_EQ(DesktopKey(Package.Path("usr/share/applications/" + AppId + ".desktop"), "Icon"), AppId);
}

TEST(Package, ManualPageFormatsWithoutWarnings) {
  TUnpacked Package;
  auto Page = RunCommand({"man", "--warnings", "-l", Package.Path("usr/share/man/man1/tarvex.1.gz")}, {"MANWIDTH=80"});
  EXPECT_EQ(Page.ExitCode, 0);
  EXPECT_EQ(Page.Err, "");
  for (const char* Section : {"NAME", "KEYS", "EXIT STATUS", "FILES"})
    EXPECT_NE(Page.Out.find(Section), std::string::npos) << Section;
  // The files where the package puts them, whatever prefix the build had.
  EXPECT_NE(Page.Out.find("/usr/lib/tarvex/glass.jpg"), std::string::npos) << Page.Out;
  EXPECT_EQ(Page.Out.find("/usr/local"), std::string::npos) << Page.Out;
}

// No error and no warning, but lintian's report of appstreamcli's failure when appstreamcli
// fails for the accepted issues alone.
TEST(Package, LintianFindsNoErrorsOrWarnings) {
  auto Lint = RunCommand({"lintian", PackageFile()}, {}, 240);
  ASSERT_EQ(Lint.ExitCode, 0) << Lint.Out << Lint.Err;
  TUnpacked Package;
  const bool AppstreamAccepted = CheckAppstream(Package.Path("usr")).Issues.empty();
  std::istringstream Lines(Lint.Out);
  const std::regex Tag(R"(^([EW]): tarvex[^:]*: (\S+).*$)");
  for (std::string Line; std::getline(Lines, Line);) {
    std::smatch Match;
    if (!std::regex_match(Line, Match, Tag)) continue;
    if (AppstreamAccepted && Match[2] == "appstream-metadata-validation-failed") continue;
    ADD_FAILURE() << Line;
  }
}

struct TStartCase {
  const char* Name;
  bool FromDesktopEntry;  // else the link's path, as a terminal user types it
};
void PrintTo(const TStartCase& C, std::ostream* Out) { *Out << C.Name; }

class Installed : public testing::TestWithParam<TStartCase> {};

// The installed program, through its link or through the menu entry's Exec line on the PATH,
// finds its glass.jpg, opens its window and ends with 0 on Esc.
TEST_P(Installed, OpensItsWindowWearingItsGlassAndEndsWithZeroOnEsc) {
  TUnpacked Package;
  const std::string Entry = Package.Path("usr/share/applications/" + AppId + ".desktop");
  TRunOptions Options;
  Options.Env = {"LD_PRELOAD"};  // the package's program as it is, nothing loaded into it
  if (GetParam().FromDesktopEntry) {
    Options.Command = ExecWords(DesktopKey(Entry, "Exec"));
    Options.Env.push_back("PATH=" + Package.Path("usr/bin") + ":" + std::getenv("PATH"));
  } else {
    Options.Binary = Package.Path("usr/bin/tarvex");
  }
  auto Run = RunTarvex(Options);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(Run.Program->Pid()) + "/exe"),
            fs::path(Package.Path("usr/lib/tarvex/tarvex")));

  const TRgb Walls = MeanOfTheWalls(WaitForScene(Run));
  EXPECT_TRUE(IsGlassTint(Walls)) << "walls of mean colour " << Walls.R << ", " << Walls.G << ", " << Walls.B;

  // The desktop ties the window to its menu entry through the window's class.
  const std::string Class = RunCommand({"xprop", "-id", std::to_string(Run.Window), "WM_CLASS"}, OnServer(*Run.Server)).Out;
  EXPECT_NE(Class.find(", \"" + DesktopKey(Entry, "StartupWMClass") + "\""), std::string::npos) << Class;

  PressKey(*Run.Server, "Escape");
  EXPECT_EQ(Run.Program->WaitExit(20), std::optional<int>(0)) << Run.Why();
}

INSTANTIATE_TEST_SUITE_P(Starts, Installed,
                         testing::Values(TStartCase{"FromTheLink", false}, TStartCase{"FromTheMenuEntry", true}),
                         CaseName);
