// One quick pass over a JPEG file's markers before anything of the picture's size is
// allocated: it decodes each Huffman-coded scan's data without keeping its coefficients
// (textures/JpegEntropyCheck.h), skips arithmetic-coded data, and says what a decoder would
// be made to do.
// Pure: bytes in, findings out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Fills Buffer with up to Size bytes of the file, returns how many; 0 at its end. Throws
// what it likes on a read error: the pass lets it through.
using TJpegRead = std::function<std::size_t(std::uint8_t* Buffer, std::size_t Size)>;

// The bytes of a picture as far as they were read. The pass reads on as it goes and the
// decoder decodes what the pass read, so a file rewritten meanwhile cannot slip past the pass.
class TJpegBytes {
 public:
  // A buffer in memory: all of it is there from the start, nothing is copied.
  explicit TJpegBytes(std::span<const std::uint8_t> Buffer) : FView(Buffer) {}
  // A file read through Read, kept in memory; SizeHint (its size, if known) saves regrowing.
  TJpegBytes(TJpegRead Read, std::uint64_t SizeHint);

  std::span<const std::uint8_t> Bytes() const { return FView; }
  // Reads the next piece onto the end; false at the file's end.
  bool ReadMore();
  // Reads on until Count more bytes are there or the file ends.
  void ReadAhead(std::size_t Count);

 private:
  TJpegRead FRead;
  std::vector<std::uint8_t> FOwned;
  std::span<const std::uint8_t> FView;
};

struct TJpegStructure {
  bool Frame = false;  // a frame header of a process the pass knows was read
  int Width = 0, Height = 0, Components = 0;
  bool Progressive = false, Arithmetic = false;
  int Scans = 0;
  std::uint64_t Blocks = 0;  // 8 x 8 blocks of all components
  // What is wrong, in words for the user ("it is damaged: ..."), or empty. A header problem
  // was found before the first scan, a scan problem at or after it.
  std::string HeaderProblem, ScanProblem;
};

// Junk between markers beyond this is refused; the pass reads no further than that.
inline constexpr std::size_t MaxJpegJunk = 1 << 20;
// The pass refuses a scan script that codes a coefficient's bit twice, as a flood of
// repeated scans does, and needs no bound of its own on the decoder's work: a script that
// codes each bit of each coefficient once costs a fixed multiple of the picture's blocks.
// A coefficient has at most 14 bits (first coded at bit 13 at the most, then refined down to
// bit 0), so a scan script makes the decoder visit each coefficient of each block at most 14
// times, and walk the blocks of a component in at most 64 x 14 scans. The slowest such
// script, each bit of each coefficient in a scan of its own, decodes in about seven times
// the time of libjpeg's own progression of the same picture; a flood grows without bound.

// A file that does not start with a start-of-image marker, or whose frame is of a process
// (lossless, hierarchical, 12-bit) or form the decoder refuses by itself, gets no findings:
// the decoder's own refusal says more.
// Reads on in Bytes as far as the pass goes and no further.
TJpegStructure ReadJpegStructure(TJpegBytes& Bytes);

