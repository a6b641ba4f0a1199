// libFuzzer: arbitrary bytes through the platform's bitmap reader and its size check.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    const TRgbImage Image = ReadBitmapMemory(Data, Size, 512);
    if (Image.Width < 1 || Image.Width > 512 || Image.Height < 1 || Image.Height > 512 ||
        Image.Pixels.size() != static_cast<std::size_t>(Image.Width) * Image.Height * 3)
      __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
