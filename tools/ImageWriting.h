// Writes the project's own test, texture and icon images: JPEG through libjpeg's encoder,
// PNG through zlib's deflate, BMP pictures by hand. Pixels come top row first, no gap between rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Components: 1 gray, 3 R, G, B, or 4 C, M, Y, K (stored as given, Adobe-style inverted
// when the caller inverts them); any other count up to 10 is stored as it comes, with no
// colour space. Arithmetic: arithmetic coding in place of Huffman's.
// RestartRows: a restart marker after every so many rows of blocks (0: none). FullChroma:
// every component at full resolution, where libjpeg halves colour both ways by default.
// Deterministic: the same pixels give the same bytes.
std::vector<std::uint8_t> EncodeJpeg(int Width, int Height, int Components,
                                     const std::uint8_t* Pixels, int Quality = 90,
                                     bool Progressive = false, bool Arithmetic = false,
                                     int RestartRows = 0, bool FullChroma = false);

// One scan of a scan script: the components it codes (indexes into the picture's), the band
// of coefficients Ss to Se, and the bits Ah (0 for a first scan) and Al.
struct TJpegScan {
  std::vector<int> Components;
  int Ss, Se, Ah, Al;
};
// A JPEG coded in the given scans instead of libjpeg's own choice: progressive when any scan
// is, sequential in several scans when none is. libjpeg refuses a script that codes a band
// twice or skips one, as a decoder would.
std::vector<std::uint8_t> EncodeJpegScans(int Width, int Height, int Components, const std::uint8_t* Pixels,
                                          const std::vector<TJpegScan>& Scans, int Quality = 90);

// A flat mid-gray YCbCr picture with the given sampling factors (horizontal, vertical: 1 to 4)
// of its three components, in a scan for each: libjpeg takes the samples as they are, so any
// factors the format allows can be written, also those its own decoder cannot bring together.
struct TSampling {
  int H, V;
};
std::vector<std::uint8_t> EncodeFlatJpegSampled(int Width, int Height, const TSampling (&Factors)[3]);

// A 24-bit BI_RGB bitmap of R, G, B pixels: rows stored bottom-up, padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp24(int Width, int Height, const std::uint8_t* Pixels);

// A PNG of R, G, B, A pixels (alpha not premultiplied), 8 bits per channel.
std::vector<std::uint8_t> EncodePng(int Width, int Height, const std::uint8_t* Pixels);

// Throws std::runtime_error naming the file when it cannot be written whole.
void WriteBytesFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes);
