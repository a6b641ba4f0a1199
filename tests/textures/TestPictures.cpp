/*
 * Draws RGB test pictures in memory, encodes them as JPEG or BMP, and compares decoded pixels with
 * expected ones. Pixels are three bytes each, row after row without padding, so a pixel starts at
 * (Row * Width + Column) * 3. QuadrantPicture and QuadrantsInPlace share QuadrantColours, so a
 * flipped or turned picture shows when those colours differ.
 */
#include "tests/textures/TestPictures.h"

#include <cstdlib>
#include <stdexcept>

#include "tools/ImageWriting.h"

TPicture PatternPicture(int Width, int Height) {
  TPicture Picture;
  Picture.Width = Width;
  Picture.Height = Height;
  Picture.Pixels.resize(static_cast<std::size_t>(Width) * Height * 3);
  for (int Row = 0; Row < Height; ++Row)
    for (int Column = 0; Column < Width; ++Column) {
      std::uint8_t* Pixel = &Picture.Pixels[(static_cast<std::size_t>(Row) * Width + Column) * 3];
      // Red and green stay within 1 to 255, never 0: column 254 gives 255, column 255 starts again
      // at 1.
      Pixel[0] = static_cast<std::uint8_t>(1 + Column % 255);
      Pixel[1] = static_cast<std::uint8_t>(1 + Row % 255);
      Pixel[2] = static_cast<std::uint8_t>((Column * 31 + Row * 17) % 256);
    }
  return Picture;
}

TPicture QuadrantPicture(int Side) {
  TPicture Picture;
  Picture.Width = Picture.Height = Side;
  Picture.Pixels.resize(static_cast<std::size_t>(Side) * Side * 3);
  for (int Row = 0; Row < Side; ++Row)
    for (int Column = 0; Column < Side; ++Column) {
      // The lower half adds 2, the right half 1: with Side 64, row 40 and column 10 give quadrant
      // 2. An odd side leaves the extra row and column to the later halves.
      const int Quadrant = (Row >= Side / 2) * 2 + (Column >= Side / 2);
      for (int C = 0; C < 3; ++C)
        Picture.Pixels[(static_cast<std::size_t>(Row) * Side + Column) * 3 + C] =
            QuadrantColours[Quadrant][C];
    }
  return Picture;
}

bool PicturesClose(const TPicture& Got, const TPicture& Expected, int Tolerance) {
  // Equal lengths are needed before the loop, which indexes both pictures by Got's length.
  if (Got.Width != Expected.Width || Got.Height != Expected.Height ||
      Got.Pixels.size() != Expected.Pixels.size())
    return false;
  for (std::size_t I = 0; I < Got.Pixels.size(); ++I)
    if (std::abs(Got.Pixels[I] - Expected.Pixels[I]) > Tolerance) return false;
  return true;
}

bool QuadrantsInPlace(const TPicture& Got, int Tolerance) {
  // One pixel amid each quadrant is read, away from the borders where lossy coding mixes colours:
  // width 64 gives rows and columns 16 and 48. Rows are derived from the width too, so the picture
  // must be square.
  const int Quarter = Got.Width / 4;
  for (int Quadrant = 0; Quadrant < 4; ++Quadrant) {
    const int Column = Quarter + (Quadrant % 2) * 2 * Quarter;
    const int Row = Quarter + (Quadrant / 2) * 2 * Quarter;
    for (int C = 0; C < 3; ++C) {
      const int Value = Got.Pixels[(static_cast<std::size_t>(Row) * Got.Width + Column) * 3 + C];
      if (std::abs(Value - QuadrantColours[Quadrant][C]) > Tolerance) return false;
    }
  }
  return true;
}

std::vector<std::uint8_t> JpegOf(const TPicture& Picture, int Quality, bool Progressive) {
  return EncodeJpeg(Picture.Width, Picture.Height, 3, Picture.Pixels.data(), Quality, Progressive);
}

std::vector<std::uint8_t> BmpOf(const TPicture& Picture) {
  return EncodeBmp24(Picture.Width, Picture.Height, Picture.Pixels.data());
}

// Hands back the path written, so a test can pass it straight to the loader.
std::string TScratchFolder::Write(const std::string& Name,
                                  const std::vector<std::uint8_t>& Bytes) const {
  WriteBytesFile(Path(Name), Bytes);
  return Path(Name);
}
