// Files of the platform: the running program's path, picture files opened for reading, and
// BMP files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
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

// A picture file that is there but cannot be read or decoded. The message names the
// file and what is wrong with it.
class EImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture wider or taller than the largest texture side: its header was read, its
// pixels were not.
class EPictureTooLarge : public EImageError {
 public:
  using EImageError::EImageError;
};

EPictureTooLarge PictureTooLarge(const std::string& Name, long Width, long Height, int MaxSide);
// What a decoder says when the memory for a picture's pixels cannot be had.
EImageError NoMemoryForPicture(const std::string& Name, long Width, long Height);

struct TFileClose {
  void operator()(std::FILE* File) const { std::fclose(File); }
};
using TPictureFile = std::unique_ptr<std::FILE, TFileClose>;

// Opens a picture file for reading. Anything but a regular file (a FIFO, a socket, a
// device, a directory) is refused without blocking; a link that leads nowhere says so.
// Throws EImageError "Cannot read the picture <Path>: <why>".
TPictureFile OpenPictureFile(const std::string& Path);

// Reads a BMP picture file of any depth SDL reads. MaxSide bounds width and height,
// and an uncompressed bitmap must hold every row its header declares, before SDL
// allocates the pixels. Throws EImageError with SDL's message and the file name.
TRgbImage ReadBitmapFile(const std::string& Path, int MaxSide);
TRgbImage ReadBitmapMemory(const std::uint8_t* Data, std::size_t Size, int MaxSide);
