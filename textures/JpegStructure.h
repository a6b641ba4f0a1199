// One quick pass over a JPEG file's markers before anything of the picture's size is
// allocated: it skips the entropy-coded data and says what a decoder would be made to do.
// Pure: bytes in, findings out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Fills Buffer with up to Size bytes of the file, returns how many; 0 at its end. Throws
// what it likes on a read error: the pass lets it through.
using TJpegRead = std::function<std::size_t(std::uint8_t* Buffer, std::size_t Size)>;

struct TJpegStructure {
  bool Frame = false;  // a frame header of a process the pass knows was read
  int Width = 0, Height = 0, Components = 0;
  bool Progressive = false, Arithmetic = false;
  int Scans = 0;
  std::uint64_t Blocks = 0;  // 8 x 8 blocks of all components
  std::uint64_t Work = 0;    // blocks walked, summed over the scans
  // What is wrong, in words for the user ("it is damaged: ..."), or empty. A header problem
  // was found before the first scan, a scan problem at or after it.
  std::string HeaderProblem, ScanProblem;
};

// Junk between markers beyond this is refused; the pass reads no further than that.
inline constexpr std::size_t MaxJpegJunk = 1 << 20;
// A normal progression walks every block a few times; far more than that is refused.
inline constexpr int MaxJpegWalksPerBlock = 20;

// A file that does not start with a start-of-image marker, or whose frame is of a process
// (lossless, hierarchical, 12-bit) or form the decoder refuses by itself, gets no findings:
// the decoder's own refusal says more.
TJpegStructure ReadJpegStructure(const TJpegRead& Read);

