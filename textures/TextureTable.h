// The texture table: 256 numbered slots, each a GL texture object and the record
// that describes its texels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Files.h"

struct TTexture {
  std::uint32_t Format = 0;  // GL_RGB or GL_RGBA: which buffer holds the texels
  std::string Name;          // the image file's name without its folder, as the caller spelt it
  // Width x Height x R, G, B, top row first: the picture's own bytes, shared with it, since
  // the picture already has the texels' layout.
  std::shared_ptr<std::uint8_t[]> RGBData;
  std::unique_ptr<std::uint8_t[]> RGBAData;  // Width x Height x R, G, B, A, top row first
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::uint8_t UploadFlag = 0;  // cleared by every upload
};

// Slots count from 1 to 256, as the rest of the program numbers them.
template <class T>
class TSlots {
 public:
  static constexpr int Count = 256;
  T& operator[](int Slot) { return FItems[Slot - 1]; }
  const T& operator[](int Slot) const { return FItems[Slot - 1]; }
  auto begin() { return FItems.begin(); }
  auto end() { return FItems.end(); }

 private:
  std::array<T, Count> FItems{};
};

// The last image loaded: width, height and R, G, B pixels, top row first.
using TPicture = TRgbImage;

extern TSlots<std::uint16_t> TextureNames;  // low 16 bits of each slot's texture name
extern TSlots<TTexture> Textures;
// Outside the table. The decoders already deliver R, G, B top row first, so the
// conversion needs no raster of its own and this record keeps its start values.
extern TTexture ScratchTexture;
extern TPicture SharedPicture;

// Empties SharedPicture, makes one texture object per slot with repeat wrapping and
// linear filters, sets the modulate environment; slot 256's object stays bound.
// Needs a current GL context and the bound GL.
void InitTextureTable();
