// Pictures and files the texture tests make for themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "textures/TextureTable.h"

// Every pixel differs from every other: R from the column, G from the row, B from both,
// none of them black.
TPicture PatternPicture(int Width, int Height);

// Four flat quadrants, top-left red, top-right green, bottom-left blue, bottom-right
// white: their places survive a lossy codec.
TPicture QuadrantPicture(int Side);
inline constexpr std::uint8_t QuadrantColours[4][3] = {
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Each pixel within Tolerance of Expected's, over the whole picture.
bool PicturesClose(const TPicture& Got, const TPicture& Expected, int Tolerance);
// The colour at the centre of each quadrant within Tolerance of QuadrantColours.
bool QuadrantsInPlace(const TPicture& Got, int Tolerance);

std::vector<std::uint8_t> JpegOf(const TPicture& Picture, int Quality = 95, bool Progressive = false);
std::vector<std::uint8_t> BmpOf(const TPicture& Picture);

// A fresh folder under the system's temporary folder, removed with all it holds.
class TScratchFolder {
 public:
  std::string Path(const std::string& Name) const { return FFolder.Path() + "/" + Name; }
  // Writes the bytes to Name in this folder and returns the file's path.
  std::string Write(const std::string& Name, const std::vector<std::uint8_t>& Bytes) const;

 private:
  TTempFolder FFolder;
};
