// Files of the platform: the running program's path (/proc/self/exe), picture files opened
// with POSIX calls, and BMP pictures through SDL's BMP reader, converted to packed 24-bit
// R, G, B.
#include "platform/Files.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

std::string ProgramFilePath() {
  std::error_code Error;
  const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Error);
  return Error ? std::string() : Exe.string();
}

EPictureTooLarge PictureTooLarge(const std::string& Name, long Width, long Height, int MaxSide) {
  return EPictureTooLarge("The picture " + Name + " is " + std::to_string(Width) + " x " +
                          std::to_string(Height) + " pixels, larger than the largest texture side of " +
                          std::to_string(MaxSide));
}

EImageError NoMemoryForPicture(const std::string& Name, long Width, long Height) {
  return EImageError("Cannot load the picture " + Name + ": not enough memory for a picture of " +
                     std::to_string(Width) + " x " + std::to_string(Height));
}

namespace {

[[noreturn]] void CannotRead(const std::string& Path, const std::string& Why) {
  throw EImageError("Cannot read the picture " + Path + ": " + Why);
}

std::string KindOfFile(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a directory";
  if (S_ISFIFO(Mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(Mode)) return "a socket";
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  return "a special file";
}

// Why the path cannot be opened, in words the user can act on.
std::string OpenFailure(const std::string& Path, int Error) {
  struct stat Entry {};
  // A socket cannot be opened at all (ENXIO): say what it is.
  if (stat(Path.c_str(), &Entry) == 0 && !S_ISREG(Entry.st_mode))
    return "it is " + KindOfFile(Entry.st_mode) + ", not a file";
  std::error_code NoLink;
  const std::filesystem::path Target = std::filesystem::read_symlink(Path, NoLink);
  if (Error == ENOENT && !NoLink) return "it is a symbolic link to " + Target.string() + ", which does not exist";
  return std::strerror(Error);
}

}  // namespace

TPictureFile OpenPictureFile(const std::string& Path) {
  // Non-blocking: a FIFO would otherwise wait in open for a writer, for ever.
  struct THeld {
    int Descriptor;
    ~THeld() {
      if (Descriptor >= 0) close(Descriptor);
    }
  } Held{open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (Held.Descriptor < 0) CannotRead(Path, OpenFailure(Path, errno));
  struct stat Opened {};
  if (fstat(Held.Descriptor, &Opened) != 0) CannotRead(Path, std::strerror(errno));
  if (!S_ISREG(Opened.st_mode)) CannotRead(Path, "it is " + KindOfFile(Opened.st_mode) + ", not a file");

  // A regular file: ordinary blocking reads from here on.
  fcntl(Held.Descriptor, F_SETFL, fcntl(Held.Descriptor, F_GETFL) & ~O_NONBLOCK);
  std::FILE* File = fdopen(Held.Descriptor, "rb");
  if (File == nullptr) CannotRead(Path, std::strerror(errno));
  Held.Descriptor = -1;  // the FILE owns it now
  return TPictureFile(File);
}

namespace {

struct TSurfaceFree {
  void operator()(SDL_Surface* Surface) const { SDL_FreeSurface(Surface); }
};
using TSurface = std::unique_ptr<SDL_Surface, TSurfaceFree>;

struct TRWClose {
  void operator()(SDL_RWops* Source) const { SDL_RWclose(Source); }
};
using TRWSource = std::unique_ptr<SDL_RWops, TRWClose>;

std::int64_t LittleEndian(const std::uint8_t* Bytes, int Count, bool Signed) {
  std::uint32_t Value = 0;
  for (int I = Count - 1; I >= 0; --I) Value = (Value << 8) | Bytes[I];
  if (!Signed) return Value;
  return Count == 2 ? static_cast<std::int16_t>(Value) : static_cast<std::int32_t>(Value);
}

[[noreturn]] void BitmapError(const std::string& Name, const std::string& What) {
  throw EImageError("Cannot read the bitmap " + Name + ": " + What);
}

struct TBitmapSize {
  std::int64_t Width = 0, Height = 0;  // Height as a number of rows; 0 x 0 when not a bitmap
};

// SDL allocates the whole surface from the header's size before it reads a pixel: check
// the header first, so that a lying one cannot become a huge allocation.
TBitmapSize CheckBitmapSize(SDL_RWops* Source, const std::string& Name, int MaxSide) {
  std::uint8_t Header[34];  // file header, then the info header up to its compression
  const std::size_t Got = SDL_RWread(Source, Header, 1, sizeof Header);
  SDL_RWseek(Source, 0, RW_SEEK_SET);
  constexpr std::size_t CoreEnd = 26;  // where an OS/2 header, the shortest, ends
  if (Got < CoreEnd)
    BitmapError(Name, "too short to be a Windows bitmap (" + std::to_string(Got) + " bytes)");
  if (Header[0] != 'B' || Header[1] != 'M') return {};  // SDL says what it is not

  const bool Core = LittleEndian(Header + 14, 4, false) == 12;  // OS/2: 16-bit sizes
  const std::int64_t Width = Core ? LittleEndian(Header + 18, 2, false) : LittleEndian(Header + 18, 4, true);
  const std::int64_t Height = Core ? LittleEndian(Header + 20, 2, false) : LittleEndian(Header + 22, 4, true);
  const std::int64_t Rows = Height < 0 ? -Height : Height;  // negative: stored top row first
  if (Width <= 0 || Rows == 0)
    BitmapError(Name, "its header gives no pixels (" + std::to_string(Width) + " x " +
                          std::to_string(Height) + ")");
  if (Width > MaxSide || Rows > MaxSide) throw PictureTooLarge(Name, Width, Rows, MaxSide);

  // Uncompressed rows (BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS) have a known size, and SDL
  // reads them from the data offset on. The last row's padding it does not need.
  if (!Core && Got < sizeof Header) return {Width, Rows};  // SDL finds the header cut short
  const std::int64_t Bits = LittleEndian(Header + (Core ? 24 : 28), 2, false);
  const std::int64_t Compression = Core ? 0 : LittleEndian(Header + 30, 4, false);
  if (Bits == 0 || (Compression != 0 && Compression != 3 && Compression != 6)) return {Width, Rows};
  const std::int64_t RowBytes = (Width * Bits + 31) / 32 * 4;
  const std::int64_t Needed = LittleEndian(Header + 10, 4, false) + RowBytes * (Rows - 1) + (Width * Bits + 7) / 8;
  const std::int64_t Size = SDL_RWsize(Source);
  if (Size >= 0 && Size < Needed)
    BitmapError(Name, "its header declares " + std::to_string(Width) + " x " + std::to_string(Rows) +
                          " pixels of " + std::to_string(Bits) + " bits, " + std::to_string(Needed) +
                          " bytes with the headers, but the file has " + std::to_string(Size));
  return {Width, Rows};
}

// SDL's words for a failure, or ours when it was out of memory.
[[noreturn]] void SdlFailure(const std::string& Name, const TBitmapSize& Size) {
  if (std::strcmp(SDL_GetError(), "Out of memory") == 0) throw NoMemoryForPicture(Name, Size.Width, Size.Height);
  BitmapError(Name, SDL_GetError());
}

TRgbImage ReadBitmap(TRWSource Source, const std::string& Name, int MaxSide) {
  if (!Source) BitmapError(Name, SDL_GetError());
  const TBitmapSize Size = CheckBitmapSize(Source.get(), Name, MaxSide);

  TSurface Loaded(SDL_LoadBMP_RW(Source.get(), 0));
  if (!Loaded) SdlFailure(Name, Size);
  TSurface Rgb(SDL_ConvertSurfaceFormat(Loaded.get(), SDL_PIXELFORMAT_RGB24, 0));
  if (!Rgb) SdlFailure(Name, Size);
  Loaded.reset();  // one copy of the pixels less at the peak

  TRgbImage Image;
  Image.Width = Rgb->w;
  Image.Height = Rgb->h;
  const std::size_t RowBytes = static_cast<std::size_t>(Rgb->w) * 3;
  try {
    Image.Pixels.resize(RowBytes * static_cast<std::size_t>(Rgb->h));
  } catch (const std::bad_alloc&) {
    throw NoMemoryForPicture(Name, Rgb->w, Rgb->h);
  }
  // SDL pads its rows to its pitch; the image's rows follow one another without gaps.
  const auto* Pixels = static_cast<const std::uint8_t*>(Rgb->pixels);
  for (int Row = 0; Row < Rgb->h; ++Row)
    std::memcpy(Image.Pixels.data() + Row * RowBytes, Pixels + static_cast<std::size_t>(Row) * Rgb->pitch,
                RowBytes);
  return Image;
}

}  // namespace

TRgbImage ReadBitmapFile(const std::string& Path, int MaxSide) {
  const TPictureFile File = OpenPictureFile(Path);
  return ReadBitmap(TRWSource(SDL_RWFromFP(File.get(), SDL_FALSE)), Path, MaxSide);
}

TRgbImage ReadBitmapMemory(const std::uint8_t* Data, std::size_t Size, int MaxSide) {
  if (Size > static_cast<std::size_t>(INT_MAX))
    BitmapError("in memory", "larger than 2 GiB");
  return ReadBitmap(TRWSource(SDL_RWFromConstMem(Data, static_cast<int>(Size))), "in memory",
                    MaxSide);
}
