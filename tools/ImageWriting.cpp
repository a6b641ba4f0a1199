#include "tools/ImageWriting.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <zlib.h>

namespace {

// One compression into memory, set up with libjpeg's defaults for the picture.
struct TCompression {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Error{};
  unsigned char* Output = nullptr;
  unsigned long OutputSize = 0;

  TCompression(int Width, int Height, int Components, J_COLOR_SPACE Space) {
    // The inputs are the program's own; libjpeg's default handler (message, exit) will do.
    Info.err = jpeg_std_error(&Error);
    jpeg_create_compress(&Info);
    jpeg_mem_dest(&Info, &Output, &OutputSize);
    Info.image_width = static_cast<JDIMENSION>(Width);
    Info.image_height = static_cast<JDIMENSION>(Height);
    Info.input_components = Components;
    Info.in_color_space = Space;
    jpeg_set_defaults(&Info);
  }
  TCompression(const TCompression&) = delete;
  TCompression& operator=(const TCompression&) = delete;

  std::vector<std::uint8_t> Finish() {
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::vector<std::uint8_t> Bytes(Output, Output + OutputSize);
    std::free(Output);
    return Bytes;
  }
};

struct TJpegOptions {
  int Quality;
  bool Progressive, Arithmetic;
  int RestartRows;
  const std::vector<TJpegScan>* Scans;  // or libjpeg's own
  bool FullChroma = false;
};

std::vector<std::uint8_t> Encode(int Width, int Height, int Components, const std::uint8_t* Pixels,
                                 const TJpegOptions& Options) {
  TCompression Job(Width, Height, Components,
                   Components == 1   ? JCS_GRAYSCALE
                   : Components == 3 ? JCS_RGB
                   : Components == 4 ? JCS_CMYK
                                     : JCS_UNKNOWN);
  jpeg_compress_struct& Info = Job.Info;
  jpeg_set_quality(&Info, Options.Quality, TRUE);
  if (Options.Progressive) jpeg_simple_progression(&Info);
  Info.arith_code = Options.Arithmetic ? TRUE : FALSE;
  Info.restart_in_rows = Options.RestartRows;
  if (Options.FullChroma)
    for (int I = 0; I < Info.num_components; ++I) Info.comp_info[I].h_samp_factor = Info.comp_info[I].v_samp_factor = 1;
  std::vector<jpeg_scan_info> Script;
  if (Options.Scans) {
    for (const TJpegScan& Scan : *Options.Scans) {
      jpeg_scan_info One{};
      One.comps_in_scan = static_cast<int>(Scan.Components.size());
      for (std::size_t I = 0; I < Scan.Components.size() && I < MAX_COMPS_IN_SCAN; ++I)
        One.component_index[I] = Scan.Components[I];
      One.Ss = Scan.Ss, One.Se = Scan.Se, One.Ah = Scan.Ah, One.Al = Scan.Al;
      Script.push_back(One);
    }
    Info.scan_info = Script.data();
    Info.num_scans = static_cast<int>(Script.size());
  }

  jpeg_start_compress(&Info, TRUE);
  const std::size_t RowBytes = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Components);
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = const_cast<JSAMPROW>(Pixels + Info.next_scanline * RowBytes);
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  return Job.Finish();
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(int Width, int Height, int Components, const std::uint8_t* Pixels, int Quality,
                                     bool Progressive, bool Arithmetic, int RestartRows, bool FullChroma) {
  return Encode(Width, Height, Components, Pixels, {Quality, Progressive, Arithmetic, RestartRows, nullptr, FullChroma});
}

std::vector<std::uint8_t> EncodeJpegScans(int Width, int Height, int Components, const std::uint8_t* Pixels,
                                          const std::vector<TJpegScan>& Scans, int Quality) {
  // Progressive stays false because libjpeg works out the mode from the script itself.
  return Encode(Width, Height, Components, Pixels, {Quality, false, false, 0, &Scans});
}

std::vector<std::uint8_t> EncodeFlatJpegSampled(int Width, int Height, const TSampling (&Factors)[3]) {
  TCompression Job(Width, Height, 3, JCS_YCbCr);
  jpeg_compress_struct& Info = Job.Info;
  Info.raw_data_in = TRUE;
  int VMax = 1;
  jpeg_scan_info Script[3]{};
  for (int C = 0; C < 3; ++C) {
    Info.comp_info[C].h_samp_factor = Factors[C].H;
    Info.comp_info[C].v_samp_factor = Factors[C].V;
    VMax = std::max(VMax, Factors[C].V);
    Script[C].comps_in_scan = 1;
    Script[C].component_index[0] = C;
    Script[C].Se = 63;
  }
  Info.scan_info = Script;
  Info.num_scans = 3;
  jpeg_start_compress(&Info, TRUE);
  // Each call takes VMax rows of blocks of the picture: per component its factor's rows of
  // samples, each as wide as its blocks.
  std::vector<std::vector<std::uint8_t>> Planes(3);
  std::vector<std::vector<JSAMPROW>> Rows(3);
  JSAMPARRAY Components[3];
  for (int C = 0; C < 3; ++C) {
    const std::size_t RowBytes = Info.comp_info[C].width_in_blocks * DCTSIZE + 64;
    const int Count = Factors[C].V * DCTSIZE;
    Planes[C].assign(RowBytes * Count, 128);
    for (int R = 0; R < Count; ++R) Rows[C].push_back(Planes[C].data() + R * RowBytes);
    Components[C] = Rows[C].data();
  }
  while (Info.next_scanline < Info.image_height)
    jpeg_write_raw_data(&Info, Components, static_cast<JDIMENSION>(VMax * DCTSIZE));
  return Job.Finish();
}

namespace {

// Stores the low Count bytes of Value, lowest first: 0x0102 with Count 2 becomes 02 01. Bytes must
// already reach At + Count.
void PutLittleEndian(std::vector<std::uint8_t>& Bytes, std::size_t At, std::uint32_t Value,
                     int Count) {
  for (int I = 0; I < Count; ++I) Bytes[At + I] = static_cast<std::uint8_t>(Value >> (8 * I));
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(int Width, int Height, const std::uint8_t* Pixels) {
  // Rounds up to a multiple of 4: Width 5 gives 15 bytes of pixels and a row of 16. The
  // zero-filled buffer supplies the padding and the header fields not set below.
  const std::size_t RowBytes = (static_cast<std::size_t>(Width) * 3 + 3) / 4 * 4;
  const std::size_t HeaderBytes = 14 + 40;
  std::vector<std::uint8_t> Bytes(HeaderBytes + RowBytes * static_cast<std::size_t>(Height), 0);

  Bytes[0] = 'B';
  Bytes[1] = 'M';
  PutLittleEndian(Bytes, 2, static_cast<std::uint32_t>(Bytes.size()), 4);
  PutLittleEndian(Bytes, 10, HeaderBytes, 4);
  PutLittleEndian(Bytes, 14, 40, 4);
  PutLittleEndian(Bytes, 18, static_cast<std::uint32_t>(Width), 4);
  // A positive height marks the rows as stored bottom-up, matching the copy loop.
  PutLittleEndian(Bytes, 22, static_cast<std::uint32_t>(Height), 4);
  PutLittleEndian(Bytes, 26, 1, 2);   // planes
  PutLittleEndian(Bytes, 28, 24, 2);  // bits per pixel; compression 0 = BI_RGB
  PutLittleEndian(Bytes, 34, static_cast<std::uint32_t>(RowBytes * Height), 4);

  for (int Row = 0; Row < Height; ++Row) {
    // The file's first row is the image's bottom row.
    const std::uint8_t* Source = Pixels + static_cast<std::size_t>(Height - 1 - Row) * Width * 3;
    std::uint8_t* Target = Bytes.data() + HeaderBytes + Row * RowBytes;
    for (int Column = 0; Column < Width; ++Column) {
      // BMP keeps blue first, so the red and blue bytes trade places.
      Target[Column * 3 + 0] = Source[Column * 3 + 2];
      Target[Column * 3 + 1] = Source[Column * 3 + 1];
      Target[Column * 3 + 2] = Source[Column * 3 + 0];
    }
  }
  return Bytes;
}

namespace {

void PutBigEndian(std::vector<std::uint8_t>& Bytes, std::uint32_t Value) {
  for (int Shift = 24; Shift >= 0; Shift -= 8) Bytes.push_back(static_cast<std::uint8_t>(Value >> Shift));
}

// A chunk: length, type, data, then the CRC of type and data.
void PutPngChunk(std::vector<std::uint8_t>& Png, const char (&Type)[5], const std::vector<std::uint8_t>& Data) {
  PutBigEndian(Png, static_cast<std::uint32_t>(Data.size()));
  // The CRC leaves out the length, so the start of the type is remembered after the length is
  // written.
  const std::size_t TypeAt = Png.size();
  // Type + 4 leaves out the string's terminating zero.
  Png.insert(Png.end(), Type, Type + 4);
  Png.insert(Png.end(), Data.begin(), Data.end());
  PutBigEndian(Png, static_cast<std::uint32_t>(crc32(0, Png.data() + TypeAt, static_cast<uInt>(Png.size() - TypeAt))));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int Width, int Height, const std::uint8_t* Pixels) {
  std::vector<std::uint8_t> Header;
  PutBigEndian(Header, static_cast<std::uint32_t>(Width));
  PutBigEndian(Header, static_cast<std::uint32_t>(Height));
  Header.insert(Header.end(), {8, 6, 0, 0, 0});  // 8 bits, R G B A, deflate, no filter set, no interlace

  // Every row starts with its filter type; 0 leaves the bytes as they are.
  const std::size_t RowBytes = static_cast<std::size_t>(Width) * 4;
  std::vector<std::uint8_t> Rows;
  Rows.reserve((RowBytes + 1) * static_cast<std::size_t>(Height));
  for (int Row = 0; Row < Height; ++Row) {
    Rows.push_back(0);
    Rows.insert(Rows.end(), Pixels + Row * RowBytes, Pixels + (Row + 1) * RowBytes);
  }
  // compressBound gives the worst-case size, so the buffer is large enough. compress2 takes
  // PackedSize as the capacity and returns the used size in it, to which Packed is then cut.
  uLongf PackedSize = compressBound(static_cast<uLong>(Rows.size()));
  std::vector<std::uint8_t> Packed(PackedSize);
  if (compress2(Packed.data(), &PackedSize, Rows.data(), static_cast<uLong>(Rows.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib could not compress a " + std::to_string(Width) + " x " +
                             std::to_string(Height) + " picture");
  Packed.resize(PackedSize);

  std::vector<std::uint8_t> Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutPngChunk(Png, "IHDR", Header);
  PutPngChunk(Png, "IDAT", Packed);
  PutPngChunk(Png, "IEND", {});
  return Png;
}

void WriteBytesFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> File(std::fopen(Path.c_str(), "wb"),
                                                       &std::fclose);
  if (!File) throw std::runtime_error("cannot create " + Path + ": " + std::strerror(errno));
  // Buffered data may reach the disk only at fclose, so its result counts too. release() gives up
  // ownership first, so the file is not closed twice; after a short fwrite the unique_ptr closes
  // it.
  if (std::fwrite(Bytes.data(), 1, Bytes.size(), File.get()) != Bytes.size() ||
      std::fclose(File.release()) != 0)
    throw std::runtime_error("cannot write " + Path + ": " + std::strerror(errno));
}
