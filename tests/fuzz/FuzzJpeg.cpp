// libFuzzer: arbitrary bytes through the JPEG decoder the program's files go through.
#include <cstddef>
#include <cstdint>

#include "textures/ImageLoading.h"
#include "textures/JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    // A small largest side keeps every run quick and within the memory limit.
    const TRgbImage Image = DecodeJpegMemory(Data, Size, "fuzz input", 512);
    if (Image.Pixels.size() != static_cast<std::size_t>(Image.Width) * Image.Height * 3)
      __builtin_trap();
  } catch (const EImageError&) {
  }
  return 0;
}
