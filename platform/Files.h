// Files of the platform: the running program's path and Windows bitmap files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Full path of the running program file.
std::string ProgramFilePath();

// A decoded image, rows from the top down, 3 bytes R, G, B per pixel, no padding.
struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;
};

// Reads a Windows bitmap file of any depth SDL reads. MaxSide bounds width and
// height before the pixels are converted. Throws std::runtime_error with SDL's
// message and the file name.
TRgbImage ReadBitmapFile(const std::string& Path, int MaxSide);
TRgbImage ReadBitmapMemory(const std::uint8_t* Data, std::size_t Size, int MaxSide);
