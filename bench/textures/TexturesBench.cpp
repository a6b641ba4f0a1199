// Start-up texture work against its baseline, side by side in one run: the whole path
// of LoadTexture (decode, convert, upload) against libjpeg's bare decode of the same
// file, for the program's glass.jpg and for a 2048 x 2048 picture made here.
// Needs an X server (DISPLAY) for the GL context. Goal: whole path <= 1.5 x bare decode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/textures/BareDecode.h"
#include "opengl/OpenGL.h"
#include "platform/Files.h"
#include "tests/support/GLWindow.h"
#include "tests/support/TempFolder.h"
#include "textures/ImageLoading.h"
#include "textures/JpegDecoder.h"
#include "tools/GlassImage.h"
#include "tools/ImageWriting.h"

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration Span) {
  return std::chrono::duration<double, std::milli>(Span).count();
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

void BareDecodeFile(const std::string& Path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> File(std::fopen(Path.c_str(), "rb"), &std::fclose);
  BareDecode([&](j_decompress_ptr Info) { jpeg_stdio_src(Info, File.get()); });
}

struct TStep {
  const char* Name;
  std::function<void()> Run;
  std::vector<double> Times;
};

void Measure(const std::string& Label, const std::string& Path, int Rounds) {
  TStep Steps[] = {
      {"bare libjpeg decode", [&] { BareDecodeFile(Path); }, {}},
      {"LoadTexture (whole path)", [&] { LoadTexture(1, Path, GL_RGB8); glFinish(); }, {}},
      {"  DecodeJpegFile", [&] { SharedPicture = DecodeJpegFile(Path, LargestTextureSide()); }, {}},
      {"  ConvertTexels", [&] { ConvertTexels(1, SharedPicture); }, {}},
      {"  UploadTexture", [&] { UploadTexture(1, GL_RGB8); glFinish(); }, {}},
  };
  for (TStep& Step : Steps) Step.Run();  // warm the caches and the allocator
  // Interleaved rounds, so a busy moment of the machine hits every step alike.
  for (int Round = 0; Round < Rounds; ++Round)
    for (TStep& Step : Steps) {
      const auto Start = TClock::now();
      Step.Run();
      Step.Times.push_back(Milliseconds(TClock::now() - Start));
    }

  const double Bare = Median(Steps[0].Times);
  std::printf("%s (%d x %d, %ju bytes), median of %d rounds:\n", Label.c_str(), Textures[1].Width,
              Textures[1].Height, static_cast<std::uintmax_t>(std::filesystem::file_size(Path)), Rounds);
  for (const TStep& Step : Steps)
    std::printf("  %-28s %9.3f ms  %5.2f x bare decode\n", Step.Name, Median(Step.Times),
                Median(Step.Times) / Bare);
  const double Ratio = Median(Steps[1].Times) / Bare;
  // The GL's own copy of the texels is the part the program cannot make cheaper.
  const double OwnWork = (Median(Steps[1].Times) - Median(Steps[4].Times)) / Bare;
  std::printf("  whole path / bare decode = %.2f (goal <= 1.5: %s); without the GL's upload %.2f\n\n",
              Ratio, Ratio <= 1.5 ? "met" : "NOT met", OwnWork);
}

}  // namespace

int main() {
  TGLWindow Window(64, 64);
  InitTextureTable();

  const std::string Program = ProgramFilePath();
  const std::string Glass = Program.substr(0, Program.rfind('/') + 1) + "glass.jpg";
  const TTempFolder Folder;  // of this run's own: two runs at once do not meet
  const std::string Large = Folder.Path() + "/glass-2048.jpg";
  const std::vector<std::uint8_t> Pixels = PaintGlass(2048);
  WriteBytesFile(Large, EncodeJpeg(2048, 2048, 3, Pixels.data(), 92));

  Measure("glass.jpg", Glass, 300);
  Measure("glass 2048", Large, 25);
  return 0;
}
