#include "JpegDecoder.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

#include "ImageLoading.h"

namespace {

struct TJpegErrorManager {
  jpeg_error_mgr Pub;  // first, so libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// libjpeg must never end the process: its errors jump back to RunDecoder.
[[noreturn]] void JumpOut(j_common_ptr Info) {
  auto* Error = reinterpret_cast<TJpegErrorManager*>(Info->err);
  Error->Pub.format_message(Info, Error->Message);
  std::longjmp(Error->Jump, 1);
}

// A data stream that ends early (a truncated file, or an end marker inside the image
// data) would decode with its missing part filled gray: a broken picture, not a
// texture. libjpeg's other corrupt-data warnings it recovers from, and so do we,
// silently (nothing is logged).
void OnMessage(j_common_ptr Info, int Level) {
  const int Code = Info->err->msg_code;
  if (Level < 0 && (Code == JWRN_JPEG_EOF || Code == JWRN_HIT_MARKER)) JumpOut(Info);
}

struct TJpegSource {
  std::FILE* File = nullptr;  // or else the buffer
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
};

struct TJpegJob {
  jpeg_decompress_struct Info{};
  TJpegErrorManager Error{};
  int MaxSide = 0;
  bool TooLarge = false;
  TRgbImage Image;
  std::vector<std::uint8_t> CmykRows;

  TJpegJob() {
    Info.err = jpeg_std_error(&Error.Pub);
    Error.Pub.error_exit = JumpOut;
    Error.Pub.emit_message = OnMessage;
  }
  ~TJpegJob() { jpeg_destroy_decompress(&Info); }  // safe also when creation failed
  TJpegJob(const TJpegJob&) = delete;
  TJpegJob& operator=(const TJpegJob&) = delete;
};

constexpr int RowBatch = 16;

std::string TooLargeMessage(const std::string& Name, long Width, long Height, int MaxSide) {
  return "The picture " + Name + " is " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels, larger than the largest texture side of " + std::to_string(MaxSide);
}

// Adobe's CMYK is stored inverted (255 = no ink), so each channel is C * K / 255.
void CmykToRgb(const std::uint8_t* Cmyk, std::uint8_t* Rgb, std::size_t Pixels) {
  for (std::size_t I = 0; I < Pixels; ++I, Cmyk += 4, Rgb += 3) {
    const unsigned K = Cmyk[3];
    for (int C = 0; C < 3; ++C) Rgb[C] = static_cast<std::uint8_t>((Cmyk[C] * K + 127) / 255);
  }
}

// Every libjpeg error jumps back to the setjmp here. Only libjpeg's own C frames lie
// between, so no destructor is skipped; the job, owned by the caller, cleans up.
bool RunDecoder(TJpegJob& Job, const TJpegSource& Source) {
  jpeg_decompress_struct& Info = Job.Info;
  if (setjmp(Job.Error.Jump) != 0) return false;

  jpeg_create_decompress(&Info);
  if (Source.File != nullptr)
    jpeg_stdio_src(&Info, Source.File);
  else
    jpeg_mem_src(&Info, Source.Data, static_cast<unsigned long>(Source.Size));
  jpeg_read_header(&Info, TRUE);

  // A lying header must not become a huge allocation.
  if (Info.image_width > static_cast<JDIMENSION>(Job.MaxSide) ||
      Info.image_height > static_cast<JDIMENSION>(Job.MaxSide)) {
    Job.TooLarge = true;
    return false;
  }
  const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  Info.out_color_space = Cmyk ? JCS_CMYK : JCS_RGB;  // libjpeg expands grayscale to RGB
  jpeg_start_decompress(&Info);

  const std::size_t Width = Info.output_width, Height = Info.output_height;
  Job.Image.Width = static_cast<int>(Width);
  Job.Image.Height = static_cast<int>(Height);
  Job.Image.Pixels.resize(Width * Height * 3);
  if (Cmyk) Job.CmykRows.resize(Width * 4 * RowBatch);

  while (Info.output_scanline < Info.output_height) {
    const std::size_t First = Info.output_scanline;
    const std::size_t Count = std::min<std::size_t>(RowBatch, Height - First);
    JSAMPROW Rows[RowBatch];
    for (std::size_t I = 0; I < Count; ++I)
      Rows[I] = Cmyk ? Job.CmykRows.data() + I * Width * 4
                     : Job.Image.Pixels.data() + (First + I) * Width * 3;
    const std::size_t Got = jpeg_read_scanlines(&Info, Rows, static_cast<JDIMENSION>(Count));
    if (Got == 0) {  // only a suspending source does this; ours never should
      std::snprintf(Job.Error.Message, sizeof Job.Error.Message, "decoding stopped at row %zu",
                    First);
      return false;
    }
    if (Cmyk) CmykToRgb(Job.CmykRows.data(), Job.Image.Pixels.data() + First * Width * 3, Got * Width);
  }
  jpeg_finish_decompress(&Info);
  return true;
}

TRgbImage Decode(const TJpegSource& Source, const std::string& Name, int MaxSide) {
  TJpegJob Job;
  Job.MaxSide = MaxSide;
  if (!RunDecoder(Job, Source)) {
    if (Job.TooLarge)
      throw EImageError(TooLargeMessage(Name, Job.Info.image_width, Job.Info.image_height, MaxSide));
    throw EImageError("Cannot decode the JPEG picture " + Name + ": " + Job.Error.Message);
  }
  return std::move(Job.Image);
}

}  // namespace

TRgbImage DecodeJpegFile(const std::string& Path, int MaxSide) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> File(std::fopen(Path.c_str(), "rb"), &std::fclose);
  if (!File) throw EImageError("Cannot read the picture " + Path + ": " + std::strerror(errno));
  TJpegSource Source;
  Source.File = File.get();
  return Decode(Source, Path, MaxSide);
}

TRgbImage DecodeJpegMemory(const std::uint8_t* Data, std::size_t Size, const std::string& Name,
                           int MaxSide) {
  TJpegSource Source;
  Source.Data = Data;
  Source.Size = Size;
  return Decode(Source, Name, MaxSide);
}
