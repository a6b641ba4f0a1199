// Writes the program's glass.jpg: MakeGlass <output file> [side in pixels, default 256].
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/GlassImage.h"
#include "tools/ImageWriting.h"

// Returns 2 for bad arguments, 1 when an exception stops the work, and 0 on success.
int main(int ArgCount, char** Args) {
  if (ArgCount < 2 || ArgCount > 3) {
    std::fprintf(stderr, "usage: %s <output.jpg> [side]\n", Args[0]);
    return 2;
  }
  // atoi gives 0 for text without a leading number, which the range check then refuses.
  const int Side = ArgCount == 3 ? std::atoi(Args[2]) : 256;
  if (Side < 8 || Side > 8192) {
    // Args[2] exists here, since the default of 256 passes the check.
    std::fprintf(stderr, "%s: side %s is not in 8 to 8192\n", Args[0], Args[2]);
    return 2;
  }
  try {
    const auto Pixels = PaintGlass(Side);
    WriteBytesFile(Args[1], EncodeJpeg(Side, Side, 3, Pixels.data(), 92));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Args[0], E.what());
    return 1;
  }
  return 0;
}
