#include "textures/JpegDecoder.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <span>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

#include "textures/JpegStructure.h"

namespace {

// What libjpeg's hooks see of one decoding: they reach it through the error manager.
struct TJpegWatch {
  jpeg_error_mgr Error;  // first, so libjpeg's pointer to it is a pointer to the whole
  jpeg_progress_mgr Progress;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];  // why the decoding stopped
  int Code;                       // libjpeg's code for the message, -1 for one of ours
  bool HeaderRead;
  bool FileEnded;  // libjpeg met the file's end and went on as if an end marker were there
};

TJpegWatch& WatchOf(j_common_ptr Info) { return *reinterpret_cast<TJpegWatch*>(Info->err); }

// libjpeg must never end the process: its errors jump back to RunDecoder. After the file
// ended, that end is the reason given, whatever libjpeg met next.
[[noreturn]] void JumpOut(j_common_ptr Info) {
  TJpegWatch& Watch = WatchOf(Info);
  if (!Watch.FileEnded) {
    Info->err->format_message(Info, Watch.Message);
    Watch.Code = Info->err->msg_code;
  }
  std::longjmp(Watch.Jump, 1);
}

// libjpeg's warnings refuse the picture, as its strict mode has it: after each of them it
// goes on with a picture it made up in part (gray blocks for data it could not decode, a
// lost restart interval, a coefficient out of its order). Only those after which the
// picture is whole let it pass: stray bytes before a marker of the header, version numbers
// it does not know, and an end of the file where only the end marker is missing.
void OnMessage(j_common_ptr Info, int Level) {
  if (Level >= 0) return;  // trace messages
  TJpegWatch& Watch = WatchOf(Info);
  switch (Info->err->msg_code) {
    case JWRN_JPEG_EOF:
      // The file ended. When only the final end marker is missing every row is still
      // there, which the end of the decoding tells; inside the header nothing is.
      if (Watch.FileEnded) return;
      Info->err->format_message(Info, Watch.Message);
      Watch.Code = JWRN_JPEG_EOF;
      Watch.FileEnded = true;
      if (!Watch.HeaderRead) JumpOut(Info);
      return;
    case JWRN_EXTRANEOUS_DATA:
      // Between the scans these are the rest of a scan's data that its codes did not take.
      if (Watch.HeaderRead) JumpOut(Info);
      return;
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
      return;
    default:
      JumpOut(Info);
  }
}

// Called between pieces of input, once per row of blocks or scan.
void OnProgress(j_common_ptr Info) {
  if (reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number <= MaxJpegScans) return;
  TJpegWatch& Watch = WatchOf(Info);
  std::snprintf(Watch.Message, sizeof Watch.Message, "it has more than %d scans, far more than a picture needs",
                MaxJpegScans);
  Watch.Code = -1;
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

struct TJpegJob {
  jpeg_decompress_struct Info{};
  TJpegWatch Watch{};
  int MaxSide = 0;
  std::uint64_t MemoryBudget = 0;
  TJpegStructure Structure;
  bool TooLarge = false;
  std::uint64_t MemoryNeeded = 0;  // set when that was more than the budget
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

// What the decoding asks for once the header is read: the R, G, B rows and, for a picture of
// several scans, the coefficients of every block until the last scan.
std::uint64_t DecodingBytes(jpeg_decompress_struct& Info) {
  std::uint64_t Bytes = std::uint64_t(Info.image_width) * Info.image_height * 3;
  if (!jpeg_has_multiple_scans(&Info)) return Bytes;
  for (int I = 0; I < Info.num_components; ++I) {
    const jpeg_component_info& C = Info.comp_info[I];
    const auto Padded = [](std::uint64_t Blocks, int Factor) { return (Blocks + Factor - 1) / Factor * Factor; };
    Bytes += Padded(C.width_in_blocks, C.h_samp_factor) * Padded(C.height_in_blocks, C.v_samp_factor) *
             sizeof(JBLOCK);
  }
  return Bytes;
}

// Every libjpeg error jumps back to the setjmp here. Only libjpeg's own C frames lie
// between, so no destructor is skipped; the job, owned by the caller, cleans up.
bool RunDecoder(TJpegJob& Job, std::span<const std::uint8_t> Bytes) {
  jpeg_decompress_struct& Info = Job.Info;
  if (setjmp(Job.Watch.Jump) != 0) return false;

  jpeg_create_decompress(&Info);
  Info.progress = &Job.Watch.Progress;
  jpeg_mem_src(&Info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&Info, TRUE);
  Job.Watch.HeaderRead = true;

  // A picture the GL cannot take is not decoded at all.
  if (Info.image_width > static_cast<JDIMENSION>(Job.MaxSide) ||
      Info.image_height > static_cast<JDIMENSION>(Job.MaxSide)) {
    Job.TooLarge = true;
    return false;
  }
  if (!Job.Structure.ScanProblem.empty()) {
    std::snprintf(Job.Watch.Message, sizeof Job.Watch.Message, "%s", Job.Structure.ScanProblem.c_str());
    Job.Watch.Code = -1;
    return false;
  }
  if (const std::uint64_t Needed = DecodingBytes(Info); Needed > Job.MemoryBudget) {
    Job.MemoryNeeded = Needed;
    return false;
  }
  const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  Info.out_color_space = Cmyk ? JCS_CMYK : JCS_RGB;  // libjpeg expands grayscale to RGB
  jpeg_start_decompress(&Info);

  const std::size_t Width = Info.output_width, Height = Info.output_height, RowBytes = Width * 3;
  Job.Image.Width = static_cast<int>(Width);
  Job.Image.Height = static_cast<int>(Height);
  TPixelBytes& Pixels = Job.Image.Pixels;
  if (Cmyk) Job.CmykRows.resize(Width * 4 * RowBatch);

  // Room for the whole picture at once, its rows filled only as they are decoded: pages not
  // yet written take no memory, so a header that lies about the size costs only the rows
  // decoded, and no row is cleared or moved on the way.
  Pixels.reserve(RowBytes * Height);
  while (Info.output_scanline < Info.output_height) {
    const std::size_t First = Info.output_scanline;
    const std::size_t Count = std::min<std::size_t>(RowBatch, Height - First);
    Pixels.GrowUnfilled((First + Count) * RowBytes);
    JSAMPROW Rows[RowBatch];
    for (std::size_t I = 0; I < Count; ++I)
      Rows[I] = Cmyk ? Job.CmykRows.data() + I * Width * 4 : Pixels.data() + (First + I) * RowBytes;
    const std::size_t Got = jpeg_read_scanlines(&Info, Rows, static_cast<JDIMENSION>(Count));
    if (Got == 0) {  // only a suspending source does this; ours never should
      std::snprintf(Job.Watch.Message, sizeof Job.Watch.Message, "decoding stopped at row %zu", First);
      Job.Watch.Code = -1;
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

std::string Megabytes(std::uint64_t Bytes) { return std::to_string((Bytes + (1 << 20) - 1) >> 20) + " MB"; }

std::string PictureKind(int First, int Second) {
  if (First == 'B' && Second == 'M') return "a BMP picture";
  if (First == 0x89 && Second == 'P') return "a PNG picture";
  if (First == 'G' && Second == 'I') return "a GIF picture";
  if ((First == 'I' && Second == 'I') || (First == 'M' && Second == 'M')) return "a TIFF picture";
  return {};
}

// What libjpeg's refusal means, in a sentence for the user; its own words go after it.
std::string PlainWords(const TJpegJob& Job) {
  const jpeg_error_mgr& Error = Job.Watch.Error;
  const int First = Error.msg_parm.i[0];
  switch (Job.Watch.Code) {
    case -1:
      return Job.Watch.Message;  // our own words already
    case JERR_NO_SOI: {
      const std::string Kind = PictureKind(First, Error.msg_parm.i[1]);
      return Kind.empty() ? "it is not a JPEG picture" : "it is " + Kind + ", not a JPEG";
    }
    case JERR_INPUT_EMPTY:
      return "it is empty";
    case JWRN_JPEG_EOF:
      return "it is cut short: the file ends before the picture is whole";
    case JERR_SOF_UNSUPPORTED:
      if (First == 0xC3 || First == 0xCB) return "it is a lossless JPEG, which this program cannot show";
      if ((First >= 0xC5 && First <= 0xC7) || First >= 0xCD) return "it is a hierarchical JPEG, which this program cannot show";
      return "it is a kind of JPEG this program cannot show";
    case JERR_BAD_PRECISION:
      return "it has " + std::to_string(First) + "-bit samples, and this program shows only 8-bit JPEG pictures";
    case JERR_IMAGE_TOO_BIG:
      return "it is larger than any JPEG picture this program can show";
    case JERR_EMPTY_IMAGE:
      // A height of 0 is legal: the height then follows the data. A width of 0 is not.
      if (Job.Info.image_width == 0) return "it is damaged: its header gives it a width of 0 pixels";
      return "it gives its height only after its data, which this program cannot read";
    case JERR_FRACT_SAMPLE_NOTIMPL:
      return "its colour components are sampled in a way this program cannot show";
    case JERR_COMPONENT_COUNT:
    case JERR_CONVERSION_NOTIMPL:
      return "it has " + std::to_string(Job.Watch.Code == JERR_COMPONENT_COUNT ? First : Job.Info.num_components) +
             " colour components, and this program shows only pictures of 1 (gray), 3 (colour) or 4 (CMYK)";
    default:
      return "it is damaged";
  }
}

// libjpeg decodes the bytes the pass read. Where the pass stopped early, at a marker or
// frame the decoder refuses by itself, it gets a little more to say what it refuses.
}  // namespace

TRgbImage DecodeJpegBytes(TJpegBytes& Bytes, const std::string& Name, int MaxSide, std::uint64_t MemoryBudget) {
  TJpegJob Job;
  Job.MaxSide = MaxSide;
  Job.MemoryBudget = MemoryBudget;
  Job.Structure = ReadJpegStructure(Bytes);
  if (!Job.Structure.HeaderProblem.empty())
    throw EImageError("Cannot load the picture " + Name + ": " + Job.Structure.HeaderProblem);
  Bytes.ReadAhead(MaxJpegJunk);
  bool Decoded = false;
  try {
    Decoded = RunDecoder(Job, Bytes.Bytes());
  } catch (const std::bad_alloc&) {
    throw NoMemoryForPicture(Name, Job.Info.image_width, Job.Info.image_height);
  }
  if (Decoded) return std::move(Job.Image);
  if (Job.TooLarge) throw PictureTooLarge(Name, Job.Info.image_width, Job.Info.image_height, MaxSide);
  if (Job.MemoryNeeded > 0)
    throw EImageError("Cannot load the picture " + Name + ": it needs " + Megabytes(Job.MemoryNeeded) +
                      " of memory to decode, more than half of the " + Megabytes(2 * Job.MemoryBudget) +
                      " this machine has available");
  if (Job.Watch.Code == JERR_OUT_OF_MEMORY)
    throw NoMemoryForPicture(Name, Job.Info.image_width, Job.Info.image_height);
  const std::string Plain = PlainWords(Job);
  throw EImageError("Cannot load the picture " + Name + ": " + Plain +
                    (Job.Watch.Code == -1 ? std::string() : " (" + std::string(Job.Watch.Message) + ")"));
}

// One picture must not take the rest.
std::uint64_t JpegMemoryBudget() {
  std::ifstream MemoryInfo("/proc/meminfo");
  std::string Key;
  std::uint64_t Kilobytes = 0;
  while (MemoryInfo >> Key >> Kilobytes) {
    if (Key == "MemAvailable:") return Kilobytes * 1024 / 2;
    MemoryInfo.ignore(64, '\n');
  }
  const long Pages = sysconf(_SC_AVPHYS_PAGES), PageSize = sysconf(_SC_PAGESIZE);
  return Pages > 0 && PageSize > 0 ? std::uint64_t(Pages) * PageSize / 2 : UINT64_MAX;
}

TRgbImage DecodeJpegFile(const std::string& Path, int MaxSide, std::uint64_t MemoryBudget) {
  const TPictureFile File = OpenPictureFile(Path);
  struct stat Status {};
  const std::uint64_t Size = fstat(fileno(File.get()), &Status) == 0 ? static_cast<std::uint64_t>(Status.st_size) : 0;
  // The file is kept in memory while it is decoded: it may take no more than the budget.
  std::uint64_t Read = 0;
  TJpegBytes Bytes(
      [&](std::uint8_t* Buffer, std::size_t Count) {
        const std::size_t Got = std::fread(Buffer, 1, Count, File.get());
        if (Got == 0 && std::ferror(File.get()))
          throw EImageError("Cannot read the picture " + Path + ": " + std::strerror(errno));
        if ((Read += Got) > MemoryBudget)
          throw EImageError("Cannot load the picture " + Path + ": its file is larger than the memory one picture may take (more than " +
                            Megabytes(MemoryBudget) + " read, half of the " + Megabytes(2 * MemoryBudget) +
                            " this machine has available)");
        return Got;
      },
      Size);
  return DecodeJpegBytes(Bytes, Path, MaxSide, MemoryBudget);
}

TRgbImage DecodeJpegMemory(const std::uint8_t* Data, std::size_t Size, const std::string& Name, int MaxSide,
                           std::uint64_t MemoryBudget) {
  TJpegBytes Bytes({Data, Size});
  return DecodeJpegBytes(Bytes, Name, MaxSide, MemoryBudget);
}
