// The Debian package as a user gets it: unpacked into a scratch root of the test's own, its
// files and their modes, its control fields, the desktop's validators and lintian, and the
// installed program started as a terminal and as a desktop menu start it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Drive.h"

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

}  // namespace

TEST(Package, HoldsExactlyItsFilesInTheirPlacesWithTheirModes) {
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

TEST(Package, IconsAreAsLargeAsTheirFoldersSay) {
  TUnpacked Package;
  for (int Side : IconSizes()) {
    const std::string Size = std::to_string(Side);
    EXPECT_EQ(Output({"identify", "-format", "%m %w %h %[channels]", Package.Path(IconPath(Side))}),
              "PNG " + Size + " " + Size + " srgba");
  }
}

TEST(Package, DesktopEntryAndMetainfoPassTheirValidators) {
  TUnpacked Package;
  auto Desktop = RunCommand({"desktop-file-validate", Package.Path("usr/share/applications/" + AppId + ".desktop")});
  EXPECT_EQ(Desktop.ExitCode, 0);
  EXPECT_EQ(Desktop.Out + Desktop.Err, "");

  // The whole installed tree: the metainfo, and the desktop entry it launches.
  auto Metainfo = RunCommand({"appstreamcli", "validate-tree", "--no-net", "--strict", Package.Path("usr")}, {}, 60);
  EXPECT_EQ(Metainfo.ExitCode, 0) << Metainfo.Out << Metainfo.Err;
  EXPECT_EQ(DesktopKey(Package.Path("usr/share/applications/" + AppId + ".desktop"), "Icon"), AppId);
}

TEST(Package, ManualPageFormatsWithoutWarnings) {
  TUnpacked Package;
  auto Page = RunCommand({"man", "--warnings", "-l", Package.Path("usr/share/man/man1/tarvex.1.gz")}, {"MANWIDTH=80"});
  EXPECT_EQ(Page.ExitCode, 0);
  EXPECT_EQ(Page.Err, "");
  for (const char* Section : {"NAME", "KEYS", "EXIT STATUS", "FILES"})
    EXPECT_NE(Page.Out.find(Section), std::string::npos) << Section;
}

TEST(Package, LintianFindsNoErrors) {
  auto Lint = RunCommand({"lintian", "--fail-on", "error", PackageFile()}, {}, 240);
  EXPECT_EQ(Lint.ExitCode, 0) << Lint.Out << Lint.Err;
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
                         [](const auto& Info) { return std::string(Info.param.Name); });
