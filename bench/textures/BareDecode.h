// The benchmarks' baseline: libjpeg's bare decode of a picture to R, G, B into one buffer,
// nothing else, from whichever source Source gives the decoder (jpeg_mem_src, jpeg_stdio_src).
#pragma once

#include <cstdio>
#include <functional>

#include <jpeglib.h>

void BareDecode(const std::function<void(j_decompress_ptr)>& Source);
