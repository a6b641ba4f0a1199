// Writes the hostile pictures, each as the glass.jpg of a folder of its own, for the start-up
// benchmark over them (bench/startup/hostile.sh).
// MakeHostilePictures <folder>: makes <folder>/<case>/glass.jpg for every case.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/textures/HostilePictures.h"
#include "tools/ImageWriting.h"

int main(int ArgCount, char** Args) {
  if (ArgCount != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", Args[0]);
    return 2;
  }
  try {
    const std::filesystem::path Folder = Args[1];
    auto Glass = [&](const char* Case) {
      std::filesystem::create_directories(Folder / Case);
      return (Folder / Case / "glass.jpg").string();
    };
    const TBytes Normal = EncodeJpeg(256, 256, 3, FlatGrayPixels(256, 256).data(), 90);
    WriteBytesFile(Glass("normal"), Normal);
    MakeFifo(Glass("fifo"));
    MakeSocket(Glass("socket"));
    MakeSymlink("/dev/zero", Glass("device"));
    std::filesystem::create_directory(Glass("directory"));
    MakeSymlink("nowhere.jpg", Glass("dangling-link"));
    MakeSymlink("glass.jpg", Glass("link-loop"));
    WriteBytesFile(Glass("lying-header"), LyingBaselineJpeg());
    WriteBytesFile(Glass("scan-flood"), ScanFlood(2048, 20000));
    WriteBytesFile(Glass("scan-flood-base"), ScanFlood(2048, 0));
    WriteBytesFile(Glass("no-end-marker"), WithoutEndMarker(Normal));
    WriteBytesFile(Glass("truncated"), TBytes(Normal.begin(), Normal.begin() + Normal.size() / 2));
    WriteBytesFile(Glass("too-wide"), EncodeJpeg(16385, 1, 3, FlatGrayPixels(16385, 1).data(), 90));

    // Progressions and lengths that cannot be a whole picture, at the largest texture side.
    WriteBytesFile(Glass("ac-without-dc"), WithFrameSize(WithScans(FlatProgressive(64, 1), {2}), 16384, 16384));
    WriteBytesFile(Glass("lying-progressive"), WithFrameSize(FlatProgressive(64, 3), 16384, 16384));
    WriteBytesFile(Glass("lying-cmyk"), WithFrameSize(FlatProgressive(64, 4), 16384, 16384));
    // Arithmetic coding has no least length: this one the pass cannot tell.
    WriteBytesFile(Glass("lying-arithmetic"),
                   WithFrameSize(EncodeJpeg(64, 64, 3, FlatGrayPixels(64, 64).data(), 75, true, true), 16384, 16384));
    {
      const TBytes Gray = FlatProgressive(16384, 1);  // scan 2 codes AC first, scan 6 refines AC
      WriteBytesFile(Glass("ac-scan-only"), WithScans(Gray, {2}));
      WriteBytesFile(Glass("refinement-flood"), WithScanRepeated(Gray, 6, 5000));
      WriteBytesFile(Glass("ac-first-flood"), WithScanRepeated(Gray, 2, 290));
      WriteBytesFile(Glass("ac-first-flood-5000"), WithScanRepeated(Gray, 2, 5000));
    }
    // Noise for AC data: libjpeg would show gray where it cannot decode, and warn.
    WriteBytesFile(Glass("noise-ac-data"), WithScanData(FlatProgressive(16384, 3), 2, NoiseData(1 << 20, 1)));
    WriteBytesFile(Glass("colour-dc-flood"), WithScanRepeated(FlatProgressive(8192, 3), 1, 300));
    WriteBytesFile(Glass("done-band-flood"), WithScanRepeated(DeepProgression(2048), 2, 5000));
    // Well-formed scripts far from libjpeg's own: these load.
    WriteBytesFile(Glass("deep-progression"), DeepProgression(16384));
    WriteBytesFile(Glass("one-coefficient-1024"), OneLumaCoefficientPerScan(1024));
    WriteBytesFile(Glass("one-coefficient-8192"), OneLumaCoefficientPerScan(8192));
    WriteBytesFile(Glass("successive-11-2048"), SuccessiveApproximation(2048, 11));
    WriteBytesFile(Glass("every-bit-2048"), EveryBitItsOwnScan(2048));
    WriteWithZeroRun(Glass("junk-2GB"), FlatProgressive(256, 3), 2, std::uint64_t(2) << 30);
    WriteWithZeroRun(Glass("junk-8GB"), FlatProgressive(256, 3), 2, std::uint64_t(8) << 30);

    // Files the decoder refuses by itself, for what the user reads.
    WriteBytesFile(Glass("lossless"), WithFrameMarker(Normal, 0xC3));
    WriteBytesFile(Glass("fractional-sampling"), EncodeFlatJpegSampled(256, 256, {{4, 4}, {3, 3}, {1, 1}}));
    WriteBytesFile(Glass("zero-width"), WithFrameSize(Normal, 0, 256));
    WriteBytesFile(Glass("bitmap"), EncodeBmp24(256, 256, FlatGrayPixels(256, 256).data()));
    WriteBytesFile(Glass("two-components"), EncodeJpeg(64, 64, 2, std::vector<std::uint8_t>(64 * 64 * 2, 9).data()));
    WriteBytesFile(Glass("garbled"), WithGarbledData(Normal));
    MakeSymlink("/proc/self/mem", Glass("process-memory"));

    // Sound markers over data that ends early or is not there, at the largest side.
    {
      const std::vector<std::uint8_t> Flat(std::size_t(16384) * 16384 * 4, 128);
      WriteBytesFile(Glass("empty-ac-444"), WithEmptyAcScans(EncodeJpeg(16384, 16384, 3, Flat.data(), 75, true, false, 0, true)));
      WriteBytesFile(Glass("empty-ac-cmyk"), WithEmptyAcScans(EncodeJpeg(16384, 16384, 4, Flat.data(), 75, true)));
      WriteBytesFile(Glass("empty-ac-420"), WithEmptyAcScans(EncodeJpeg(16384, 16384, 3, Flat.data(), 75, true)));
    }

    // A real picture of the largest side still loads; without the last of its data it does not.
    const TBytes Real = EncodeJpeg(16384, 16384, 3, FlatGrayPixels(16384, 16384).data(), 75);
    WriteBytesFile(Glass("real-16384"), Real);
    WriteBytesFile(Glass("real-16384-cut"), CutByEndMarker(Real, 0.97));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Args[0], E.what());
    return 1;
  }
  return 0;
}
