// JPEG decoding through libjpeg: full size, 8 bits per channel, R, G, B top row first.
// Files and memory buffers go through the same decoder; only the data source differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Files.h"

// Grayscale comes out as equal R, G and B; CMYK and YCCK (Adobe's inverted CMYK) are
// converted to RGB. A width or height above MaxSide is refused once the header is read,
// before the pixels are allocated. Every failure, a truncated file included, throws
// EImageError naming the picture (Name for a buffer) and what is wrong.
TRgbImage DecodeJpegFile(const std::string& Path, int MaxSide);
TRgbImage DecodeJpegMemory(const std::uint8_t* Data, std::size_t Size, const std::string& Name,
                           int MaxSide);
