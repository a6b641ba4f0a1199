#include "JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

namespace {

// What libjpeg's hooks see of one decoding: they reach it through the error manager.
struct TJpegWatch {
  jpeg_error_mgr Error;  // first, so libjpeg's pointer to it is a pointer to the whole
  jpeg_progress_mgr Progress;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];  // why the decoding stopped
  bool HeaderRead;
  bool FileEnded;  // libjpeg met the file's end and went on as if an end marker were there
};

TJpegWatch& WatchOf(j_common_ptr Info) { return *reinterpret_cast<TJpegWatch*>(Info->err); }

// libjpeg must never end the process: its errors jump back to RunDecoder. After the file
// ended, that end is the reason given, whatever libjpeg met next.
[[noreturn]] void JumpOut(j_common_ptr Info) {
  TJpegWatch& Watch = WatchOf(Info);
  if (!Watch.FileEnded) Info->err->format_message(Info, Watch.Message);
  std::longjmp(Watch.Jump, 1);
}

bool IsRestartMarker(int Marker) { return Marker >= JPEG_RST0 && Marker <= JPEG_RST0 + 7; }

// libjpeg's corrupt-data warnings. Those after which the rest of a scan would be made up
// (gray for Huffman data cut short, nothing at all once the arithmetic decoder is lost, the
// scan ended by a marker where a restart was due) stop the decoding: a broken picture is no
// texture. libjpeg recovers from the others with the picture whole, and so do we, silently.
void OnMessage(j_common_ptr Info, int Level) {
  if (Level >= 0) return;  // trace messages
  TJpegWatch& Watch = WatchOf(Info);
  switch (Info->err->msg_code) {
    case JWRN_JPEG_EOF:
      // The file ended. When only the final end marker is missing every row is still
      // there, which the end of the decoding tells; inside the header nothing is.
      if (Watch.FileEnded) return;
      Info->err->format_message(Info, Watch.Message);
      Watch.FileEnded = true;
      if (!Watch.HeaderRead) JumpOut(Info);
      return;
    case JWRN_HIT_MARKER:
    case JWRN_ARITH_BAD_CODE:
      JumpOut(Info);
    case JWRN_MUST_RESYNC: {
      const int Marker = Info->err->msg_parm.i[0];
      if (Marker >= 0xC0 && !IsRestartMarker(Marker)) JumpOut(Info);  // below 0xC0: junk it skips
      return;
    }
    default:
      return;
  }
}

// Called between pieces of input, once per row of blocks or scan.
void OnProgress(j_common_ptr Info) {
  if (reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number <= MaxJpegScans) return;
  TJpegWatch& Watch = WatchOf(Info);
  std::snprintf(Watch.Message, sizeof Watch.Message, "it has more than %d scans, far more than a picture needs",
                MaxJpegScans);
  std::longjmp(Watch.Jump, 1);
}

// Whether every scan the picture needs came in. A single scan holds the whole picture; a
// progressive one is whole when every coefficient of every component is refined to its
// last bit. Components in sequential scans of their own leave no record of which came.
bool AllScansIn(j_decompress_ptr Info) {
  if (!jpeg_has_multiple_scans(Info)) return true;
  if (!Info->progressive_mode) return false;
  for (int Component = 0; Component < Info->num_components; ++Component)
    for (int Coefficient = 0; Coefficient < DCTSIZE2; ++Coefficient)
      if (Info->coef_bits[Component][Coefficient] != 0) return false;
  return true;
}

struct TJpegSource {
  std::FILE* File = nullptr;  // or else the buffer
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
};

struct TJpegJob {
  jpeg_decompress_struct Info{};
  TJpegWatch Watch{};
  int MaxSide = 0;
  bool TooLarge = false;
  TRgbImage Image;
  std::vector<std::uint8_t> CmykRows;

  TJpegJob() {
    Info.err = jpeg_std_error(&Watch.Error);
    Watch.Error.error_exit = JumpOut;
    Watch.Error.emit_message = OnMessage;
    Watch.Progress.progress_monitor = OnProgress;
  }
  ~TJpegJob() { jpeg_destroy_decompress(&Info); }  // safe also when creation failed
  TJpegJob(const TJpegJob&) = delete;
  TJpegJob& operator=(const TJpegJob&) = delete;
};

constexpr int RowBatch = 16;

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
  if (setjmp(Job.Watch.Jump) != 0) return false;

  jpeg_create_decompress(&Info);
  Info.progress = &Job.Watch.Progress;
  if (Source.File != nullptr)
    jpeg_stdio_src(&Info, Source.File);
  else
    jpeg_mem_src(&Info, Source.Data, static_cast<unsigned long>(Source.Size));
  jpeg_read_header(&Info, TRUE);
  Job.Watch.HeaderRead = true;

  // A picture the GL cannot take is not decoded at all.
  if (Info.image_width > static_cast<JDIMENSION>(Job.MaxSide) ||
      Info.image_height > static_cast<JDIMENSION>(Job.MaxSide)) {
    Job.TooLarge = true;
    return false;
  }
  const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  Info.out_color_space = Cmyk ? JCS_CMYK : JCS_RGB;  // libjpeg expands grayscale to RGB
  jpeg_start_decompress(&Info);

  const std::size_t Width = Info.output_width, Height = Info.output_height, RowBytes = Width * 3;
  Job.Image.Width = static_cast<int>(Width);
  Job.Image.Height = static_cast<int>(Height);
  std::vector<std::uint8_t>& Pixels = Job.Image.Pixels;
  if (Cmyk) Job.CmykRows.resize(Width * 4 * RowBatch);

  while (Info.output_scanline < Info.output_height) {
    const std::size_t First = Info.output_scanline;
    const std::size_t Count = std::min<std::size_t>(RowBatch, Height - First);
    // Grown as rows arrive, doubling up to the picture's size: memory only for the rows
    // decoded, so a header that lies about the size costs nothing once the data runs out.
    const std::size_t Needed = (First + Count) * RowBytes;
    if (Needed > Pixels.capacity()) Pixels.reserve(std::min(RowBytes * Height, std::max(Needed, 2 * Pixels.capacity())));
    Pixels.resize(Needed);
    JSAMPROW Rows[RowBatch];
    for (std::size_t I = 0; I < Count; ++I)
      Rows[I] = Cmyk ? Job.CmykRows.data() + I * Width * 4 : Pixels.data() + (First + I) * RowBytes;
    const std::size_t Got = jpeg_read_scanlines(&Info, Rows, static_cast<JDIMENSION>(Count));
    if (Got == 0) {  // only a suspending source does this; ours never should
      std::snprintf(Job.Watch.Message, sizeof Job.Watch.Message, "decoding stopped at row %zu", First);
      return false;
    }
    if (Cmyk) CmykToRgb(Job.CmykRows.data(), Pixels.data() + First * RowBytes, Got * Width);
  }
  // The record of the scans goes with the end of the decoding.
  const bool Whole = AllScansIn(&Info);
  jpeg_finish_decompress(&Info);
  // The file ended before its end marker. Huffman decoding says when a row needed data that
  // was not there (it stopped us then); arithmetic decoding goes on with zeros unsaid, so
  // there an early end of the file stays refused.
  return !Job.Watch.FileEnded || (Whole && !Info.arith_code);
}

TRgbImage Decode(const TJpegSource& Source, const std::string& Name, int MaxSide) {
  TJpegJob Job;
  Job.MaxSide = MaxSide;
  bool Decoded = false;
  try {
    Decoded = RunDecoder(Job, Source);
  } catch (const std::bad_alloc&) {
    throw NoMemoryForPicture(Name, Job.Info.image_width, Job.Info.image_height);
  }
  if (Decoded) return std::move(Job.Image);
  if (Job.TooLarge) throw PictureTooLarge(Name, Job.Info.image_width, Job.Info.image_height, MaxSide);
  if (Job.Watch.Error.msg_code == JERR_OUT_OF_MEMORY)
    throw NoMemoryForPicture(Name, Job.Info.image_width, Job.Info.image_height);
  throw EImageError("Cannot decode the JPEG picture " + Name + ": " + Job.Watch.Message);
}

}  // namespace

TRgbImage DecodeJpegFile(const std::string& Path, int MaxSide) {
  const TPictureFile File = OpenPictureFile(Path);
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
