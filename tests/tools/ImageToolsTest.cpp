// The PNG writer and the icon, read back by ImageMagick's decoder: what a desktop's icon
// loader would make of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/e2e/Drive.h"
#include "tools/IconImage.h"
#include "tools/ImageWriting.h"

using namespace Drive;

namespace {

// The R, G, B, A bytes that ImageMagick decodes from a PNG file.
std::vector<std::uint8_t> DecodedRgba(const std::string& Png) {
  auto Decoded = RunCommand({"convert", "png:" + Png, "-depth", "8", "rgba:-"});
  if (Decoded.ExitCode != 0) throw std::runtime_error("convert could not read " + Png + ": " + Decoded.Err);
  return {Decoded.Out.begin(), Decoded.Out.end()};
}

std::vector<std::uint8_t> WrittenAndReadBack(int Width, int Height, const std::vector<std::uint8_t>& Pixels) {
  TTempFolder Dir;
  const std::string Png = Dir.Path() + "/picture.png";
  WriteBytesFile(Png, EncodePng(Width, Height, Pixels.data()));
  return DecodedRgba(Png);
}

// Where a pixel is wholly clear its colour is nobody's business.
void ExpectSameRgba(const std::vector<std::uint8_t>& Decoded, const std::vector<std::uint8_t>& Pixels) {
  ASSERT_EQ(Decoded.size(), Pixels.size());
  int Wrong = 0;
  for (std::size_t I = 0; I < Pixels.size() && Wrong < 10; I += 4) {
    const bool Same = Decoded[I + 3] == Pixels[I + 3] &&
                      (Pixels[I + 3] == 0 || std::equal(&Pixels[I], &Pixels[I + 3], &Decoded[I]));
    if (!Same) ++Wrong;
    EXPECT_TRUE(Same) << "pixel " << I / 4;
  }
}

}  // namespace

// Odd sizes, every alpha from clear to opaque, and rows that differ: a row or a byte out of
// place, a bad checksum or a broken stream would show.
TEST(Png, DecodesToTheSamePixels) {
  const int Width = 7, Height = 5;
  std::vector<std::uint8_t> Pixels;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Pixels.insert(Pixels.end(), {std::uint8_t(X * 36), std::uint8_t(Y * 60), std::uint8_t(255 - X * Y * 7),
                                   std::uint8_t(Y == 0 ? 255 : (X * 40 + Y * 13) % 256)});
  ExpectSameRgba(WrittenAndReadBack(Width, Height, Pixels), Pixels);
}

class Icon : public testing::TestWithParam<int> {};

// The walls stand on a clear ground: clear corners, glass in the middle of each wall, a
// yellow aim mark, and every pixel as the file says it.
TEST_P(Icon, ShowsGlassWallsWithTheYellowMarkOnClearGround) {
  const int Side = GetParam();
  const std::vector<std::uint8_t> Pixels = PaintIcon(Side);
  ASSERT_EQ(Pixels.size(), std::size_t(Side) * Side * 4);
  auto At = [&](int X, int Y) { return &Pixels[(std::size_t(Y) * Side + X) * 4]; };

  for (auto [X, Y] : {std::pair{0, 0}, {Side - 1, 0}, {0, Side - 1}, {Side - 1, Side - 1}})
    EXPECT_EQ(At(X, Y)[3], 0) << "corner " << X << ", " << Y;
  // Below the marks on each wall: opaque blue-green glass.
  for (int X : {Side / 4, 3 * Side / 4}) {
    const std::uint8_t* P = At(X, 3 * Side / 4);
    EXPECT_EQ(P[3], 255) << "x " << X;
    EXPECT_TRUE(IsGlassTint({P[0], P[1], P[2]})) << "x " << X << ": " << int(P[0]) << ", " << int(P[1]) << ", " << int(P[2]);
  }
  int Yellow = 0;
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X)
      if (IsYellow({At(X, Y)[0], At(X, Y)[1], At(X, Y)[2]}) && At(X, Y)[3] == 255) ++Yellow;
  EXPECT_GT(Yellow, 0);

  ExpectSameRgba(WrittenAndReadBack(Side, Side, Pixels), Pixels);
}

// The smallest size, the first with the ring, the largest.
INSTANTIATE_TEST_SUITE_P(Sizes, Icon, testing::Values(16, 32, 256));
