// Out of memory while a picture loads: the error names the file and the picture's size.
// Under AddressSanitizer a failed operator new ends the process instead of throwing, so this
// program puts in its own operator new and SDL allocator, which refuse what is above a limit
// the test sets: the one fake layer, for what cannot happen here for real.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <new>

#include "opengl/OpenGL.h"
#include "tests/textures/HostilePictures.h"
#include "tests/textures/TestPictures.h"
#include "textures/ImageLoading.h"
#include "tools/ImageWriting.h"

namespace {

std::size_t NewLimit = static_cast<std::size_t>(-1), SdlLimit = static_cast<std::size_t>(-1);

void* Allocate(std::size_t Size) {
  if (Size > NewLimit) throw std::bad_alloc();
  if (void* Memory = std::malloc(Size == 0 ? 1 : Size)) return Memory;
  throw std::bad_alloc();
}

void* SdlMalloc(std::size_t Size) { return Size > SdlLimit ? nullptr : std::malloc(Size); }
void* SdlCalloc(std::size_t Count, std::size_t Size) { return Count * Size > SdlLimit ? nullptr : std::calloc(Count, Size); }
void* SdlRealloc(void* Memory, std::size_t Size) { return Size > SdlLimit ? nullptr : std::realloc(Memory, Size); }

// Set before SDL allocates anything, as SDL asks.
const bool SdlAllocator = SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, std::free) == 0;

struct TLimits {
  std::size_t New, Sdl;
};

}  // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return Size > NewLimit ? nullptr : std::malloc(Size ? Size : 1); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return Size > NewLimit ? nullptr : std::malloc(Size ? Size : 1); }
void operator delete(void* Memory) noexcept { std::free(Memory); }
void operator delete[](void* Memory) noexcept { std::free(Memory); }
void operator delete(void* Memory, std::size_t) noexcept { std::free(Memory); }
void operator delete[](void* Memory, std::size_t) noexcept { std::free(Memory); }

TEST(OutOfMemory, NamesThePictureAndItsSize) {
  ASSERT_TRUE(SdlAllocator) << SDL_GetError();
  TScratchFolder Folder;
  constexpr std::size_t MB = 1024 * 1024;
  struct TCase {
    const char* Name;
    TBytes Bytes;
    TLimits Limits;
    const char* Size;
  };
  const TCase Cases[] = {
      // The decoder's rows, growing past the limit.
      {"big.jpg", EncodeJpeg(4096, 4096, 3, FlatGrayPixels(4096, 4096).data(), 75), {16 * MB, SIZE_MAX}, "4096 x 4096"},
      // SDL's surface, then the packed copy of it.
      {"surface.bmp", BmpOf(PatternPicture(1024, 1024)), {SIZE_MAX, 1 * MB}, "1024 x 1024"},
      {"copy.bmp", BmpOf(PatternPicture(1024, 1024)), {2 * MB, SIZE_MAX}, "1024 x 1024"},
      // Decoded, but no room for the texels beside it (R, G, B, A: a third more).
      {"texels.bmp", BmpOf(PatternPicture(1024, 1024)), {3 * MB + MB / 2, SIZE_MAX}, "1024 x 1024"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Folder.Write(Case.Name, Case.Bytes);
    std::string Message = "no error";
    NewLimit = Case.Limits.New, SdlLimit = Case.Limits.Sdl;
    try {
      LoadTexture(1, Path, GL_RGBA8);  // the slot is not uploaded: the failure comes first
    } catch (const EImageError& Error) {
      Message = Error.what();
    }
    NewLimit = SdlLimit = SIZE_MAX;
    EXPECT_EQ(Message, "Cannot load the picture " + Path + ": not enough memory for a picture of " + Case.Size);
  }
}
