// Writes the program's icon as a PNG: MakeIcon <output file> <side in pixels>.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tools/IconImage.h"
#include "tools/ImageWriting.h"

int main(int ArgCount, char** Args) {
  if (ArgCount != 3) {
    std::fprintf(stderr, "usage: %s <output.png> <side>\n", Args[0]);
    return 2;
  }
  const int Side = std::atoi(Args[2]);
  if (Side < 16 || Side > 1024) {
    std::fprintf(stderr, "%s: side %s is not in 16 to 1024\n", Args[0], Args[2]);
    return 2;
  }
  try {
    WriteBytesFile(Args[1], EncodePng(Side, Side, PaintIcon(Side).data()));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Args[0], E.what());
    return 1;
  }
  return 0;
}
