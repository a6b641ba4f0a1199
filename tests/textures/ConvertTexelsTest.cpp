// Texel conversion, the format choice and the path's upper case: no GL needed.
#include <gtest/gtest.h>

#include <cstring>

#include "opengl/OpenGL.h"
#include "tests/textures/TestPictures.h"
#include "textures/ImageLoading.h"

namespace {

// The ConvertTexels tests share this one entry of the global Textures, so each assigns a fresh
// TTexture and then sets Format before converting; without that, buffers from the test before
// would still be there.
constexpr int Slot = 7;

// The texel at (Column, Row), rows counted from the top, of a slot's buffer.
const std::uint8_t* TexelAt(const TTexture& Texture, int Column, int Row) {
  const int Bytes = Texture.Format == GL_RGB ? 3 : 4;
  const std::uint8_t* Buffer = Texture.Format == GL_RGB ? Texture.RGBData.get() : Texture.RGBAData.get();
  // The rows are packed, with no padding between them: in a 5 x 3 GL_RGB slot, column 2 of row 1
  // is at (1 * 5 + 2) * 3 = byte 21.
  return Buffer + (static_cast<std::size_t>(Row) * Texture.Width + Column) * Bytes;
}

TEST(ConvertTexels, FourByFourIsFortyEightBytesTopLeftFirstBottomRightLast) {
  const TPicture Picture = PatternPicture(4, 4);
  Textures[Slot] = TTexture{};
  Textures[Slot].Format = GL_RGB;
  ConvertTexels(Slot, Picture);

  const TTexture& Texture = Textures[Slot];
  EXPECT_EQ(Texture.Width, 4);
  EXPECT_EQ(Texture.Height, 4);
  ASSERT_NE(Texture.RGBData, nullptr);
  // Only the buffer that belongs to the format may be filled.
  EXPECT_EQ(Texture.RGBAData, nullptr);
  // 48 bytes: the buffer is the picture exactly, top-left first, bottom-right last.
  EXPECT_EQ(std::memcmp(Texture.RGBData.get(), Picture.Pixels.data(), 48), 0);
  EXPECT_EQ(std::memcmp(Texture.RGBData.get(), &Picture.Pixels[0], 3), 0);
  // The last texel is number 3 * 4 + 3 = 15, so it starts at byte 45.
  EXPECT_EQ(std::memcmp(Texture.RGBData.get() + 45, &Picture.Pixels[45], 3), 0);
}

// The GL_RGB texels are the picture's own bytes, not a copy beside them; a picture changed or
// dropped afterwards leaves them as they were, and a copy of a picture is a copy of its bytes.
TEST(ConvertTexels, RgbTexelsShareThePicturesBytes) {
  TPicture Picture = PatternPicture(4, 2);
  const TPicture Before = Picture;
  EXPECT_NE(Before.Pixels.data(), Picture.Pixels.data());
  Textures[Slot] = TTexture{};
  Textures[Slot].Format = GL_RGB;
  ConvertTexels(Slot, Picture);
  const std::uint8_t* Texels = Textures[Slot].RGBData.get();
  EXPECT_EQ(Texels, static_cast<const TPicture&>(Picture).Pixels.data());

  Picture.Pixels[0] = static_cast<std::uint8_t>(Picture.Pixels[0] + 1);
  Picture.Pixels.resize(3);
  Picture = TPicture{};
  EXPECT_EQ(Textures[Slot].RGBData.get(), Texels);
  EXPECT_EQ(std::memcmp(Texels, Before.Pixels.data(), 4 * 2 * 3), 0);
}

// Non-square pictures are converted whole, in both formats: no row is left out.
TEST(ConvertTexels, NonSquarePicturesAreConvertedWhole) {
  struct TCase {
    int Width, Height;
    std::uint32_t Format;
  };
  // The 8 x 4 and 4 x 8 pairs show a mix-up of width and height, and 5 x 3 gives rows of 15 bytes,
  // where padding to a multiple of four would show.
  constexpr TCase Cases[] = {
      {8, 4, GL_RGB}, {4, 8, GL_RGB}, {8, 4, GL_RGBA}, {4, 8, GL_RGBA}, {5, 3, GL_RGB}, {1, 1, GL_RGBA}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Width << " x " << Case.Height << " format 0x" << std::hex
                                    << Case.Format);
    const TPicture Picture = PatternPicture(Case.Width, Case.Height);
    Textures[Slot] = TTexture{};
    Textures[Slot].Format = Case.Format;
    ConvertTexels(Slot, Picture);

    const TTexture& Texture = Textures[Slot];
    // The size is asserted, not just expected, because the loops below index the buffer by it.
    ASSERT_EQ(Texture.Width, Case.Width);
    ASSERT_EQ(Texture.Height, Case.Height);
    for (int Row = 0; Row < Case.Height; ++Row)
      for (int Column = 0; Column < Case.Width; ++Column) {
        const std::uint8_t* Pixel = &Picture.Pixels[(static_cast<std::size_t>(Row) * Case.Width + Column) * 3];
        const std::uint8_t* Texel = TexelAt(Texture, Column, Row);
        ASSERT_EQ(std::memcmp(Texel, Pixel, 3), 0) << "column " << Column << ", row " << Row;
        if (Case.Format == GL_RGBA) {
          // This holds as long as the pattern has no pure black pixel, which would come out with
          // alpha 0.
          ASSERT_EQ(Texel[3], 255);
        }
      }
  }
}

TEST(ConvertTexels, OnlyPureBlackBecomesTransparent) {
  struct TCase {
    std::uint8_t R, G, B, Alpha;
  };
  // Three of the cases miss black by a single step in one channel, so a test of fewer than three
  // channels, or one with a tolerance, fails here.
  constexpr TCase Cases[] = {
      {0, 0, 0, 0}, {0, 0, 1, 255}, {1, 0, 0, 255}, {0, 1, 0, 255}, {255, 255, 255, 255}, {255, 0, 1, 255}};
  TPicture Picture;
  Picture.Width = std::size(Cases);
  Picture.Height = 1;
  for (const TCase& Case : Cases) Picture.Pixels.insert(Picture.Pixels.end(), {Case.R, Case.G, Case.B});
  Textures[Slot] = TTexture{};
  Textures[Slot].Format = GL_RGBA;
  ConvertTexels(Slot, Picture);

  ASSERT_NE(Textures[Slot].RGBAData, nullptr);
  EXPECT_EQ(Textures[Slot].RGBData, nullptr);
  for (int I = 0; I < Picture.Width; ++I) {
    const std::uint8_t* Texel = TexelAt(Textures[Slot], I, 0);
    const TCase& Case = Cases[I];
    // Compared as ints so that a failure prints numbers, not characters.
    EXPECT_EQ((std::array<int, 4>{Texel[0], Texel[1], Texel[2], Texel[3]}),
              (std::array<int, 4>{Case.R, Case.G, Case.B, Case.Alpha}))
        << "pixel " << int(Case.R) << ", " << int(Case.G) << ", " << int(Case.B);
  }
}

TEST(ConvertTexels, AnEmptyPictureGivesAnEmptySlot) {
  Textures[Slot] = TTexture{};
  Textures[Slot].Format = GL_RGB;
  ConvertTexels(Slot, TPicture{});
  EXPECT_EQ(Textures[Slot].Width, 0);
  EXPECT_EQ(Textures[Slot].Height, 0);
}

TEST(TexelFormat, OnlyTheFourRgbaFormatsGiveRgbaTexels) {
  struct TCase {
    std::uint16_t InternalFormat;
    std::uint32_t Format;
  };
  // The name does not decide: GL_RGBA12, plain GL_RGBA and the two formats with A2 or A1 count as
  // GL_RGB, and so does an unknown value such as 0.
  constexpr TCase Cases[] = {
      {0x8055, GL_RGBA},  // GL_RGBA2
      {0x8056, GL_RGBA},  // GL_RGBA4
      {0x8058, GL_RGBA},  // GL_RGBA8
      {0x805B, GL_RGBA},  // GL_RGBA16
      {0x8057, GL_RGB},   // GL_RGB5_A1
      {0x8059, GL_RGB},   // GL_RGB10_A2
      {0x805A, GL_RGB},   // GL_RGBA12
      {0x1908, GL_RGB},   // GL_RGBA
      {0x1907, GL_RGB},   // GL_RGB
      {0x8051, GL_RGB},   // GL_RGB8
      {0x0000, GL_RGB},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TexelFormat(Case.InternalFormat), Case.Format) << std::hex << Case.InternalFormat;
}

TEST(UpperCasePath, OnlyTheLettersAToZChange) {
  EXPECT_EQ(UpperCasePath("/home/jan/glass.jpg"), "/HOME/JAN/GLASS.JPG");
  // Letters outside ASCII keep their bytes, in either case: only the l and u of the first word
  // change.
  EXPECT_EQ(UpperCasePath("/tmp/Žluť-ä_ß 1.Jpg"), "/TMP/ŽLUť-ä_ß 1.JPG");
  // The signs right beside the letter ranges, such as ` before a and { after z, catch a bound that
  // is off by one.
  EXPECT_EQ(UpperCasePath("AZaz09{}`@[]"), "AZAZ09{}`@[]");
}

}  // namespace
