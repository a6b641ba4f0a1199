#include "bench/textures/BareDecode.h"

#include <algorithm>
#include <cstdint>
#include <memory>

void BareDecode(const std::function<void(j_decompress_ptr)>& Source) {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Error{};
  Info.err = jpeg_std_error(&Error);
  jpeg_create_decompress(&Info);
  Source(&Info);
  jpeg_read_header(&Info, TRUE);
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  const std::size_t RowBytes = static_cast<std::size_t>(Info.output_width) * 3;
  std::unique_ptr<std::uint8_t[]> Pixels(new std::uint8_t[RowBytes * Info.output_height]);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Rows[16];
    const JDIMENSION Count = std::min<JDIMENSION>(16, Info.output_height - Info.output_scanline);
    for (JDIMENSION I = 0; I < Count; ++I) Rows[I] = Pixels.get() + (Info.output_scanline + I) * RowBytes;
    jpeg_read_scanlines(&Info, Rows, Count);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
}
