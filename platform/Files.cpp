// Files of the platform: the running program's path (/proc/self/exe) and Windows
// bitmaps through SDL's BMP reader, converted to packed 24-bit R, G, B.
#include "Files.h"

#include <SDL.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

std::string ProgramFilePath() {
  std::string Path(256, '\0');
  for (;;) {
    const ssize_t Length = readlink("/proc/self/exe", Path.data(), Path.size());
    if (Length < 0) return {};
    if (static_cast<std::size_t>(Length) < Path.size()) {
      Path.resize(static_cast<std::size_t>(Length));
      return Path;
    }
    Path.resize(Path.size() * 2);  // it may have been cut: try a larger buffer
  }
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
  throw std::runtime_error("Cannot read the bitmap " + Name + ": " + What);
}

// SDL allocates the whole surface from the header's size: check it first, so a
// lying header cannot become a huge allocation.
void CheckBitmapSize(SDL_RWops* Source, const std::string& Name, int MaxSide) {
  std::uint8_t Header[26];  // file header, then the info header's size, width, height
  const std::size_t Got = SDL_RWread(Source, Header, 1, sizeof Header);
  SDL_RWseek(Source, 0, RW_SEEK_SET);
  if (Got < sizeof Header)
    BitmapError(Name, "too short to be a Windows bitmap (" + std::to_string(Got) + " bytes)");
  if (Header[0] != 'B' || Header[1] != 'M') return;  // SDL says what it is not

  const bool Core = LittleEndian(Header + 14, 4, false) == 12;  // OS/2: 16-bit sizes
  const std::int64_t Width = Core ? LittleEndian(Header + 18, 2, false) : LittleEndian(Header + 18, 4, true);
  const std::int64_t Height = Core ? LittleEndian(Header + 20, 2, false) : LittleEndian(Header + 22, 4, true);
  const std::int64_t Rows = Height < 0 ? -Height : Height;  // negative: stored top row first
  if (Width <= 0 || Rows == 0)
    BitmapError(Name, "its header gives no pixels (" + std::to_string(Width) + " x " +
                          std::to_string(Height) + ")");
  if (Width > MaxSide || Rows > MaxSide)
    throw std::runtime_error("The picture " + Name + " is " + std::to_string(Width) + " x " +
                             std::to_string(Rows) +
                             " pixels, larger than the largest texture side of " +
                             std::to_string(MaxSide));
}

TRgbImage ReadBitmap(TRWSource Source, const std::string& Name, int MaxSide) {
  if (!Source) BitmapError(Name, SDL_GetError());
  CheckBitmapSize(Source.get(), Name, MaxSide);

  TSurface Loaded(SDL_LoadBMP_RW(Source.get(), 0));
  if (!Loaded) BitmapError(Name, SDL_GetError());
  TSurface Rgb(SDL_ConvertSurfaceFormat(Loaded.get(), SDL_PIXELFORMAT_RGB24, 0));
  if (!Rgb) BitmapError(Name, SDL_GetError());

  TRgbImage Image;
  Image.Width = Rgb->w;
  Image.Height = Rgb->h;
  const std::size_t RowBytes = static_cast<std::size_t>(Rgb->w) * 3;
  Image.Pixels.resize(RowBytes * static_cast<std::size_t>(Rgb->h));
  // SDL pads its rows to its pitch; the image's rows follow one another without gaps.
  const auto* Pixels = static_cast<const std::uint8_t*>(Rgb->pixels);
  for (int Row = 0; Row < Rgb->h; ++Row)
    std::memcpy(Image.Pixels.data() + Row * RowBytes, Pixels + static_cast<std::size_t>(Row) * Rgb->pitch,
                RowBytes);
  return Image;
}

}  // namespace

TRgbImage ReadBitmapFile(const std::string& Path, int MaxSide) {
  return ReadBitmap(TRWSource(SDL_RWFromFile(Path.c_str(), "rb")), Path, MaxSide);
}

TRgbImage ReadBitmapMemory(const std::uint8_t* Data, std::size_t Size, int MaxSide) {
  if (Size > static_cast<std::size_t>(INT_MAX))
    BitmapError("in memory", "larger than 2 GiB");
  return ReadBitmap(TRWSource(SDL_RWFromConstMem(Data, static_cast<int>(Size))), "in memory",
                    MaxSide);
}
