// Writes the fuzz targets' seed corpora: small pictures of each kind the decoders take.
// MakeFuzzSeeds <folder>: makes <folder>/jpeg, <folder>/bmp and <folder>/texels.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/GlassImage.h"
#include "tools/ImageWriting.h"

namespace {

// The top-left Width x Height corner of a glass picture.
std::vector<std::uint8_t> Glass(int Width, int Height) {
  // The picture is painted as a square as large as the longer side, but never smaller than 8, and
  // then cut down. Glass(5, 3) paints 8 x 8 pixels and keeps 5 pixels of the first 3 rows.
  const int Side = Width > Height ? Width : Height;
  const std::vector<std::uint8_t> Square = PaintGlass(Side < 8 ? 8 : Side);
  const int SquareSide = Side < 8 ? 8 : Side;
  std::vector<std::uint8_t> Pixels;
  // Offsets step by the square's row, not by Width, or the rows would slant. For Glass(5, 3), row
  // 1 copies bytes 24 up to, not including, 39.
  for (int Row = 0; Row < Height; ++Row)
    Pixels.insert(Pixels.end(), Square.begin() + Row * SquareSide * 3,
                  Square.begin() + (Row * SquareSide + Width) * 3);
  return Pixels;
}

// One sample a pixel, the green byte as it is. The size of Rgb must be a multiple of 3, or the
// last step reads past its end.
std::vector<std::uint8_t> Gray(const std::vector<std::uint8_t>& Rgb) {
  std::vector<std::uint8_t> Pixels;
  for (std::size_t I = 0; I < Rgb.size(); I += 3) Pixels.push_back(Rgb[I + 1]);
  return Pixels;
}

// Four samples a pixel: the three colour bytes unconverted and a constant fourth. The result has
// the layout of a CMYK picture, not the colours of the RGB one.
std::vector<std::uint8_t> Cmyk(const std::vector<std::uint8_t>& Rgb) {
  std::vector<std::uint8_t> Pixels;
  for (std::size_t I = 0; I < Rgb.size(); I += 3)
    Pixels.insert(Pixels.end(), {Rgb[I], Rgb[I + 1], Rgb[I + 2], 200});
  return Pixels;
}

}  // namespace

int main(int ArgCount, char** Args) {
  if (ArgCount != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", Args[0]);
    return 2;
  }
  try {
    const std::filesystem::path Folder = Args[1];
    for (const char* Kind : {"jpeg", "bmp", "texels"}) std::filesystem::create_directories(Folder / Kind);
    auto Write = [&](const char* Name, const std::vector<std::uint8_t>& Bytes) {
      WriteBytesFile((Folder / Name).string(), Bytes);
    };

    const auto Small = Glass(16, 16), Odd = Glass(5, 3), Wide = Glass(24, 8);
    Write("jpeg/baseline.jpg", EncodeJpeg(16, 16, 3, Small.data(), 90));
    Write("jpeg/progressive.jpg", EncodeJpeg(16, 16, 3, Small.data(), 75, true));
    Write("jpeg/gray.jpg", EncodeJpeg(16, 16, 1, Gray(Small).data(), 90));
    Write("jpeg/cmyk.jpg", EncodeJpeg(16, 16, 4, Cmyk(Small).data(), 90));
    Write("jpeg/five-by-three.jpg", EncodeJpeg(5, 3, 3, Odd.data(), 90));
    Write("jpeg/wide.jpg", EncodeJpeg(24, 8, 3, Wide.data(), 50, true));
    Write("jpeg/arithmetic.jpg", EncodeJpeg(16, 16, 3, Small.data(), 90, false, true));
    Write("jpeg/restarts.jpg", EncodeJpeg(16, 16, 3, Small.data(), 90, true, false, 1));
    // Scans of every kind for the pass over the markers: bands and bits of its own choice,
    // components in scans of their own, a progression coded arithmetically.
    Write("jpeg/scan-script.jpg", EncodeJpegScans(16, 16, 3, Small.data(),
                                                  {{{0, 1, 2}, 0, 0, 0, 1}, {{0}, 1, 9, 0, 0}, {{0}, 10, 63, 0, 0},
                                                   {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}, {{0, 1, 2}, 0, 0, 1, 0}}));
    Write("jpeg/component-scans.jpg",
          EncodeJpegScans(16, 16, 3, Small.data(), {{{0}, 0, 63, 0, 0}, {{1}, 0, 63, 0, 0}, {{2}, 0, 63, 0, 0}}));
    Write("jpeg/progressive-arithmetic.jpg", EncodeJpeg(16, 16, 3, Small.data(), 90, true, true));
    // For the decode of each scan's data in the pass: successive approximation, restarts in a
    // progression, every component at full size.
    Write("jpeg/successive.jpg", EncodeJpegScans(16, 16, 3, Small.data(),
                                                 {{{0, 1, 2}, 0, 0, 0, 2}, {{0}, 1, 63, 0, 2}, {{1}, 1, 63, 0, 1},
                                                  {{2}, 1, 63, 0, 1}, {{0, 1, 2}, 0, 0, 2, 1}, {{0}, 1, 63, 2, 1},
                                                  {{0, 1, 2}, 0, 0, 1, 0}, {{0}, 1, 63, 1, 0}, {{1}, 1, 63, 1, 0},
                                                  {{2}, 1, 63, 1, 0}}));
    Write("jpeg/progressive-restarts.jpg", EncodeJpeg(24, 8, 3, Wide.data(), 90, true, false, 1, true));

    Write("bmp/four.bmp", EncodeBmp24(4, 4, Glass(4, 4).data()));
    Write("bmp/five-by-three.bmp", EncodeBmp24(5, 3, Odd.data()));
    Write("bmp/wide.bmp", EncodeBmp24(24, 8, Wide.data()));
    std::vector<std::uint8_t> TopDown = EncodeBmp24(5, 3, Odd.data());
    TopDown[22] = 0xFD, TopDown[23] = TopDown[24] = TopDown[25] = 0xFF;  // height -3
    Write("bmp/top-down.bmp", TopDown);

    // Width, height, format, slot, then pixel bytes.
    Write("texels/rgb-4x4", {4, 4, 0, 0, 10, 20, 30, 0, 0, 0});
    Write("texels/rgba-8x4", {8, 4, 1, 5, 0, 0, 0, 0, 0, 1, 255, 255, 255});
    Write("texels/rgba-5x3", {5, 3, 1, 255, 1, 0, 0});
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Args[0], E.what());
    return 1;
  }
  return 0;
}
