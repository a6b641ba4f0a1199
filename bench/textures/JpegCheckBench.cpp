// What the decode of each scan's data in the pass over the markers adds to a picture's
// decoding, side by side in one run: the pass alone and the program's whole decode
// (DecodeJpegMemory: the pass, then libjpeg) against libjpeg's bare decode of the same bytes.
// No display needed. Goal: the pass <= a third of the bare decode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/textures/BareDecode.h"
#include "textures/JpegDecoder.h"
#include "textures/JpegStructure.h"
#include "tools/GlassImage.h"
#include "tools/ImageWriting.h"

namespace {

using TClock = std::chrono::steady_clock;

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

void Pass(const std::vector<std::uint8_t>& Jpeg) {
  TJpegBytes Bytes{std::span<const std::uint8_t>(Jpeg)};
  const TJpegStructure Found = ReadJpegStructure(Bytes);
  if (!Found.HeaderProblem.empty() || !Found.ScanProblem.empty())
    std::fprintf(stderr, "the pass refused a real picture: %s%s\n", Found.HeaderProblem.c_str(), Found.ScanProblem.c_str());
}

void Measure(const char* Label, const std::vector<std::uint8_t>& Jpeg, int Rounds) {
  struct TStep {
    const char* Name;
    std::function<void()> Run;
    std::vector<double> Times;
  } Steps[] = {
      {"bare libjpeg decode",
       [&] { BareDecode([&](j_decompress_ptr Info) { jpeg_mem_src(Info, Jpeg.data(), static_cast<unsigned long>(Jpeg.size())); }); },
       {}},
      {"the pass over the markers", [&] { Pass(Jpeg); }, {}},
      {"DecodeJpegMemory", [&] { (void)DecodeJpegMemory(Jpeg.data(), Jpeg.size(), "bench", 16384); }, {}},
  };
  for (TStep& Step : Steps) Step.Run();  // warm the caches and the allocator
  // Interleaved rounds, so a busy moment of the machine hits every step alike.
  for (int Round = 0; Round < Rounds; ++Round)
    for (TStep& Step : Steps) {
      const auto Start = TClock::now();
      Step.Run();
      Step.Times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - Start).count());
    }
  const double Bare = Median(Steps[0].Times);
  std::printf("%s (%zu bytes), median of %d rounds:\n", Label, Jpeg.size(), Rounds);
  for (const TStep& Step : Steps)
    std::printf("  %-28s %9.3f ms  %5.2f x bare decode\n", Step.Name, Median(Step.Times), Median(Step.Times) / Bare);
  const double Ratio = Median(Steps[1].Times) / Bare;
  std::printf("  pass / bare decode = %.2f (goal <= 0.33: %s)\n\n", Ratio, Ratio <= 1.0 / 3 ? "met" : "NOT met");
}

}  // namespace

int main() {
  for (const int Side : {2048, 4096}) {
    const std::vector<std::uint8_t> Pixels = PaintGlass(Side);
    const std::string Size = std::to_string(Side) + " x " + std::to_string(Side);
    const int Rounds = Side == 2048 ? 15 : 7;
    Measure(("glass " + Size + ", baseline, quality 92").c_str(), EncodeJpeg(Side, Side, 3, Pixels.data(), 92), Rounds);
    Measure(("glass " + Size + ", progressive, quality 92").c_str(), EncodeJpeg(Side, Side, 3, Pixels.data(), 92, true),
            Rounds);
    Measure(("glass " + Size + ", baseline, quality 100, restarts each row").c_str(),
            EncodeJpeg(Side, Side, 3, Pixels.data(), 100, false, false, 1), Rounds);
    Measure(("glass " + Size + ", progressive, quality 100").c_str(), EncodeJpeg(Side, Side, 3, Pixels.data(), 100, true),
            Rounds);
  }
  return 0;
}
