#include "textures/ImageLoading.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "opengl/OpenGL.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/GLSurface.h"
#include "textures/JpegDecoder.h"

namespace {

std::string FileNamePart(const std::string& Path) { return Path.substr(Path.rfind('/') + 1); }

// From the last "." of the file-name part, the dot included; empty without one.
std::string Extension(const std::string& Path) {
  const std::string Name = FileNamePart(Path);
  const std::size_t Dot = Name.rfind('.');
  return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

}  // namespace

void LoadSceneTextures() {
  const std::string Program = ProgramFilePath();
  const std::string Folder = Program.substr(0, Program.rfind('/') + 1);
  InitTextureTable();
  LoadTexture(1, Folder + "glass.jpg", GL_RGB8);
}

std::uint32_t TexelFormat(std::uint16_t InternalFormat) {
  switch (InternalFormat) {
    case GL_RGBA2:
    case GL_RGBA4:
    case GL_RGBA8:
    case GL_RGBA16:
      return GL_RGBA;
    default:  // GL_RGB5_A1, GL_RGB10_A2, GL_RGBA12 and GL_RGBA itself included
      return GL_RGB;
  }
}

void LoadTexture(std::int32_t Slot, const std::string& Path, std::uint16_t InternalFormat) {
  Textures[Slot].Format = TexelFormat(InternalFormat);
  try {
    if (std::optional<TPicture> Loaded = LoadPictureFile(Path)) SharedPicture = std::move(*Loaded);
  } catch (const EPictureTooLarge& TooLarge) {
    // The GL could not take it: the slot stays without texels, and the start goes on.
    ReportOnStderr(std::string(TooLarge.what()) + ": the scene is drawn without it");
    SharedPicture = TPicture{};
  }
  Textures[Slot].Name = FileNamePart(Path);
  try {
    ConvertTexels(Slot, SharedPicture);
  } catch (const std::bad_alloc&) {
    throw NoMemoryForPicture(Path, SharedPicture.Width, SharedPicture.Height);
  }
  UploadTexture(Slot, InternalFormat);
}

std::string UpperCasePath(const std::string& Path) {
  std::string Upper = Path;
  for (char& C : Upper)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Upper;
}

std::optional<TPicture> LoadPictureFile(const std::string& Path) {
  // The path as given is checked, opened and named: on a case-sensitive file system the
  // upper-cased one would name another file. It serves the extension's test alone.
  // Like a search of the folder, the check finds the entry itself, not where a link leads.
  std::error_code Ignored;
  if (!std::filesystem::exists(std::filesystem::symlink_status(Path, Ignored))) {
    ShowErrorDialog("Picture " + Path + " not found !!!");
    HaltProgram(0);
  }

  const std::string E = Extension(UpperCasePath(Path));
  if (E == ".JPG") return DecodeJpegFile(Path, LargestTextureSide());
  if (E == ".BMP") return ReadBitmapFile(Path, LargestTextureSide());
  return std::nullopt;
}

void ConvertTexels(std::int32_t Slot, const TPicture& Picture) {
  TTexture& Texture = Textures[Slot];
  Texture.Width = static_cast<std::uint16_t>(Picture.Width);
  Texture.Height = static_cast<std::uint16_t>(Picture.Height);
  const std::size_t Count = static_cast<std::size_t>(Texture.Width) * Texture.Height;
  const std::uint8_t* Pixel = Picture.Pixels.data();

  // The picture is already R, G, B with the top row first: the texel layout itself, so the
  // slot shares its bytes instead of holding a copy beside it.
  if (Texture.Format == GL_RGB) {
    if (Picture.Pixels.size() == Count * 3 && Count > 0) {
      Texture.RGBData = Picture.Pixels.Share();
    } else {
      Texture.RGBData = std::make_unique<std::uint8_t[]>(Count * 3);  // zero-filled
      std::copy_n(Pixel, std::min(Count * 3, Picture.Pixels.size()), Texture.RGBData.get());
    }
  } else {
    Texture.RGBAData = std::make_unique<std::uint8_t[]>(Count * 4);
    std::uint8_t* Texel = Texture.RGBAData.get();
    for (std::size_t I = 0; I < Count; ++I, Pixel += 3, Texel += 4) {
      Texel[0] = Pixel[0];
      Texel[1] = Pixel[1];
      Texel[2] = Pixel[2];
      // Exactly pure black is transparent.
      Texel[3] = Pixel[0] + Pixel[1] + Pixel[2] != 0 ? 255 : 0;
    }
  }
}

void UploadTexture(std::int32_t Slot, std::uint16_t InternalFormat) {
  TTexture& Texture = Textures[Slot];
  Texture.UploadFlag = 0;
  glBindTexture(GL_TEXTURE_2D, TextureNames[Slot]);

  const bool Rgb = Texture.Format == GL_RGB;
  // The texel rows are packed; the GL's default alignment of 4 fits them only when
  // a row's bytes are a multiple of 4. Otherwise unpack byte-aligned for this call.
  const bool Packed = Rgb && Texture.Width % 4 != 0;
  GLint Alignment = 4;
  if (Packed) {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &Alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(InternalFormat), Texture.Width, Texture.Height,
               0, Rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE,
               Rgb ? Texture.RGBData.get() : Texture.RGBAData.get());
  if (Packed) glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
}

int LargestTextureSide() {
  constexpr int Unknown = 16384, Limit = 65535;  // Width and Height are 16-bit
  if (CurrentGLContext() == nullptr || glGetIntegerv == nullptr) return Unknown;
  GLint Largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &Largest);
  return Largest > 0 ? std::min<int>(Largest, Limit) : Unknown;
}
