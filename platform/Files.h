// Files of the platform: the running program's path, picture files opened for reading, and
// BMP files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Full path of the running program file.
std::string ProgramFilePath();

// Bytes that a vector makes without a value unless one is given: a decoder's rows are
// written right after they are made, and clearing them first would be a second pass over the
// picture.
template <class T>
struct TUnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUnfilledAllocator<U>;
  };
  TUnfilledAllocator() = default;
  template <class U>
  TUnfilledAllocator(const TUnfilledAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* At) noexcept {
    ::new (static_cast<void*>(At)) U;
  }
  template <class U, class... TArgs>
  void construct(U* At, TArgs&&... Args) {
    ::new (static_cast<void*>(At)) U(std::forward<TArgs>(Args)...);
  }
};

// A picture's bytes, as a vector of them, that a texture can share instead of copying them
// (Share). A change made while they are shared goes to a copy of its own, and a copy of the
// whole is a copy of the bytes: they behave as a value.
class TPixelBytes {
 public:
  using TVector = std::vector<std::uint8_t, TUnfilledAllocator<std::uint8_t>>;
  TPixelBytes() = default;
  TPixelBytes(const TPixelBytes& Other) : FBytes(Other.FBytes ? std::make_shared<TVector>(*Other.FBytes) : nullptr) {}
  TPixelBytes(TPixelBytes&&) noexcept = default;
  TPixelBytes& operator=(const TPixelBytes& Other) { return *this = TPixelBytes(Other); }
  TPixelBytes& operator=(TPixelBytes&&) noexcept = default;

  std::size_t size() const { return FBytes ? FBytes->size() : 0; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return FBytes ? FBytes->capacity() : 0; }
  const std::uint8_t* data() const { return FBytes ? FBytes->data() : nullptr; }
  std::uint8_t* data() { return Own().data(); }
  const std::uint8_t& operator[](std::size_t I) const { return (*FBytes)[I]; }
  std::uint8_t& operator[](std::size_t I) { return Own()[I]; }
  TVector::const_iterator begin() const { return Shared().begin(); }
  TVector::const_iterator end() const { return Shared().end(); }
  TVector::iterator begin() { return Own().begin(); }
  TVector::iterator end() { return Own().end(); }
  void resize(std::size_t Count) { Own().resize(Count, 0); }
  // Grown to Count bytes, those added left as they are, for the caller to write.
  void GrowUnfilled(std::size_t Count) { Own().resize(Count); }
  void reserve(std::size_t Count) { Own().reserve(Count); }
  void assign(std::size_t Count, std::uint8_t Value) { Own().assign(Count, Value); }
  void push_back(std::uint8_t Value) { Own().push_back(Value); }
  template <class... TArgs>
  void insert(TVector::const_iterator At, TArgs&&... Args) {
    TVector& Bytes = Own();
    Bytes.insert(At, std::forward<TArgs>(Args)...);
  }
  void insert(TVector::const_iterator At, std::initializer_list<std::uint8_t> Values) { Own().insert(At, Values); }

  // The bytes as they are now, kept alive by the pointer, unchanged by later changes here.
  std::shared_ptr<std::uint8_t[]> Share() const {
    return FBytes ? std::shared_ptr<std::uint8_t[]>(FBytes, FBytes->data()) : nullptr;
  }

 private:
  TVector& Own() {
    if (!FBytes)
      FBytes = std::make_shared<TVector>();
    else if (FBytes.use_count() > 1)
      FBytes = std::make_shared<TVector>(*FBytes);
    return *FBytes;
  }
  const TVector& Shared() const {
    static const TVector Nothing;
    return FBytes ? *FBytes : Nothing;
  }

  std::shared_ptr<TVector> FBytes;
};

// A decoded image, rows from the top down, 3 bytes R, G, B per pixel, no padding.
struct TRgbImage {
  int Width = 0;
  int Height = 0;
  TPixelBytes Pixels;
};

// A picture file that is there but cannot be read or decoded. The message names the
// file and what is wrong with it.
class EImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture wider or taller than the largest texture side: its header was read, its
// pixels were not.
class EPictureTooLarge : public EImageError {
 public:
  using EImageError::EImageError;
};

EPictureTooLarge PictureTooLarge(const std::string& Name, long Width, long Height, int MaxSide);
// What a decoder says when the memory for a picture's pixels cannot be had.
EImageError NoMemoryForPicture(const std::string& Name, long Width, long Height);

struct TFileClose {
  void operator()(std::FILE* File) const { std::fclose(File); }
};
using TPictureFile = std::unique_ptr<std::FILE, TFileClose>;

// Opens a picture file for reading. Anything but a regular file (a FIFO, a socket, a
// device, a directory) is refused without blocking; a link that leads nowhere says so.
// Throws EImageError "Cannot read the picture <Path>: <why>".
TPictureFile OpenPictureFile(const std::string& Path);

// Reads a BMP picture file of any depth SDL reads. MaxSide bounds width and height,
// and an uncompressed bitmap must hold every row its header declares, before SDL
// allocates the pixels. Throws EImageError with SDL's message and the file name.
TRgbImage ReadBitmapFile(const std::string& Path, int MaxSide);
TRgbImage ReadBitmapMemory(const std::uint8_t* Data, std::size_t Size, int MaxSide);
