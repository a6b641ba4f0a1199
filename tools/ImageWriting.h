// Writes the project's own test, texture and icon images: JPEG through libjpeg's encoder,
// PNG through zlib's deflate, Windows bitmaps by hand. Pixels come top row first, no gap between rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Components: 1 gray, 3 R, G, B, or 4 C, M, Y, K (stored as given, Adobe-style inverted
// when the caller inverts them). Arithmetic: arithmetic coding in place of Huffman's.
// RestartRows: a restart marker after every so many rows of blocks (0: none).
// Deterministic: the same pixels give the same bytes.
std::vector<std::uint8_t> EncodeJpeg(int Width, int Height, int Components,
                                     const std::uint8_t* Pixels, int Quality = 90,
                                     bool Progressive = false, bool Arithmetic = false,
                                     int RestartRows = 0);

// A 24-bit BI_RGB bitmap of R, G, B pixels: rows stored bottom-up, padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp24(int Width, int Height, const std::uint8_t* Pixels);

// A PNG of R, G, B, A pixels (alpha not premultiplied), 8 bits per channel.
std::vector<std::uint8_t> EncodePng(int Width, int Height, const std::uint8_t* Pixels);

// Throws std::runtime_error naming the file when it cannot be written whole.
void WriteBytesFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes);
