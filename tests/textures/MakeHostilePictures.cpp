// Writes the hostile pictures, each as the glass.jpg of a folder of its own, for the start-up
// benchmark over them (bench/startup/hostile.sh).
// MakeHostilePictures <folder>: makes <folder>/<case>/glass.jpg for every case.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "HostilePictures.h"
#include "ImageWriting.h"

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
    const TBytes Flat = EncodeJpeg(256, 256, 3, FlatGrayPixels(256, 256).data(), 90);
    WriteBytesFile(Glass("normal"), Flat);
    MakeFifo(Glass("fifo"));
    MakeSocket(Glass("socket"));
    MakeSymlink("/dev/zero", Glass("device"));
    std::filesystem::create_directory(Glass("directory"));
    MakeSymlink("nowhere.jpg", Glass("dangling-link"));
    MakeSymlink("glass.jpg", Glass("link-loop"));
    WriteBytesFile(Glass("lying-header"), LyingBaselineJpeg());
    WriteBytesFile(Glass("scan-flood"), ScanFlood(2048, 20000));
    WriteBytesFile(Glass("scan-flood-base"), ScanFlood(2048, 0));
    WriteBytesFile(Glass("no-end-marker"), WithoutEndMarker(Flat));
    WriteBytesFile(Glass("truncated"), TBytes(Flat.begin(), Flat.begin() + Flat.size() / 2));
    WriteBytesFile(Glass("too-wide"), EncodeJpeg(16385, 1, 3, FlatGrayPixels(16385, 1).data(), 90));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Args[0], E.what());
    return 1;
  }
  return 0;
}
