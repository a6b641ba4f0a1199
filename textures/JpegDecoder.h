// JPEG decoding through libjpeg: full size, 8 bits per channel, R, G, B top row first.
// Files and memory buffers go through the same decoder; only the data source differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Files.h"
#include "textures/JpegStructure.h"

// Half of the memory the machine has available now, the most one decoding may ask for.
std::uint64_t JpegMemoryBudget();

// Grayscale comes out as equal R, G and B; CMYK and YCCK (Adobe's inverted CMYK) are
// converted to RGB. A width or height above MaxSide throws EPictureTooLarge once the
// header is read, before any pixel is decoded; memory is taken only for the rows decoded
// so far. A file that lacks only its final end marker is decoded when every row came from
// its data. Every other failure, data that ends early, corrupt data libjpeg warns of and a
// flood of scans included, throws EImageError naming the picture (Name for a buffer) and what
// is wrong: a sentence for the user, the details after it in brackets.
//
// Before libjpeg decodes, one pass over the markers refuses a broken progression (a flood of
// scans codes bits again), Huffman-coded data that ends early, holds a bad code, a restart out
// of order or stray bytes (decoded without keeping coefficients), or junk; a picture that needs more
// than MemoryBudget bytes to decode is refused before its memory is taken.
//
// Bytes: the file as far as it was read; the pass reads on in it and libjpeg decodes those
// same bytes. DecodeJpegFile and DecodeJpegMemory come through here.
TRgbImage DecodeJpegBytes(TJpegBytes& Bytes, const std::string& Name, int MaxSide,
                          std::uint64_t MemoryBudget = JpegMemoryBudget());
TRgbImage DecodeJpegFile(const std::string& Path, int MaxSide, std::uint64_t MemoryBudget = JpegMemoryBudget());
TRgbImage DecodeJpegMemory(const std::uint8_t* Data, std::size_t Size, const std::string& Name, int MaxSide,
                           std::uint64_t MemoryBudget = JpegMemoryBudget());

// The most scans a scan script that codes each bit of each coefficient once can have: four
// components, each coefficient in a scan of its own for each of its 14 bits. The pass over
// the markers refuses every other script; this guards what libjpeg reads beyond it.
inline constexpr int MaxJpegScans = 4 * 64 * 14;
