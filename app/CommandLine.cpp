#include "app/CommandLine.h"

namespace {

constexpr std::string_view Usage = "usage: tarvex [--help | --version]";

std::string Help() {
  return "Tarvex " TARVEX_VERSION
         ": two textured glass walls in a 3-D window; the world point under the mouse is shown\n"
         "in three yellow lines in the window's corner.\n" +
         std::string(Usage) +
         "\n"
         "Keys, held: Up/Down walk, Right/Left turn, Home/End tilt, Page Up/Page Down rise and sink.\n"
         "Enter switches the screen to 640x480; Esc restores it and ends the program.\n"
         "The manual page: man tarvex (with the package installed).\n";
}

}  // namespace

std::optional<TCommandLineAnswer> AnswerCommandLine(const std::vector<std::string_view>& Words) {
  if (Words.empty()) return std::nullopt;
  if (Words.size() == 1 && Words[0] == "--help") return TCommandLineAnswer{0, Help(), ""};
  if (Words.size() == 1 && Words[0] == "--version") return TCommandLineAnswer{0, "tarvex " TARVEX_VERSION "\n", ""};
  // The first word that is not understood is named; a known one followed by more is the more.
  const bool Known = Words[0] == "--help" || Words[0] == "--version";
  const std::string_view Wrong = Known ? Words[1] : Words[0];
  return TCommandLineAnswer{2, "", "unknown argument \"" + std::string(Wrong) + "\"; " + std::string(Usage)};
}
