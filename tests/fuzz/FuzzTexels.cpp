// libFuzzer: texel conversion of small pictures of any size, format and pixels, checked
// against the layout pixel by pixel.
#include <cstddef>
#include <cstdint>

#include "opengl/OpenGL.h"
#include "textures/ImageLoading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 4) return 0;
  TPicture Picture;
  Picture.Width = Data[0] % 40;
  Picture.Height = Data[1] % 40;
  const std::uint32_t Format = (Data[2] & 1) ? GL_RGBA : GL_RGB;
  const int Slot = 1 + Data[3];
  // The rest of the input, repeated, gives the pixels; none at all gives black.
  Picture.Pixels.resize(static_cast<std::size_t>(Picture.Width) * Picture.Height * 3);
  for (std::size_t I = 0; I < Picture.Pixels.size(); ++I)
    Picture.Pixels[I] = Size > 4 ? Data[4 + I % (Size - 4)] : 0;

  Textures[Slot] = TTexture{};
  Textures[Slot].Format = Format;
  ConvertTexels(Slot, Picture);

  const TTexture& Texture = Textures[Slot];
  if (Texture.Width != Picture.Width || Texture.Height != Picture.Height) __builtin_trap();
  const std::size_t Count = static_cast<std::size_t>(Picture.Width) * Picture.Height;
  const int Bytes = Format == GL_RGB ? 3 : 4;
  const std::uint8_t* Texels = Format == GL_RGB ? Texture.RGBData.get() : Texture.RGBAData.get();
  for (std::size_t I = 0; I < Count; ++I) {
    const std::uint8_t* Pixel = &Picture.Pixels[I * 3];
    const std::uint8_t* Texel = Texels + I * Bytes;
    if (Texel[0] != Pixel[0] || Texel[1] != Pixel[1] || Texel[2] != Pixel[2]) __builtin_trap();
    if (Bytes == 4 && Texel[3] != ((Pixel[0] | Pixel[1] | Pixel[2]) != 0 ? 255 : 0)) __builtin_trap();
  }
  return 0;
}
