// Image files into GL textures: load the file, convert its pixels to texels, upload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "textures/TextureTable.h"

// Sets up the table and loads glass.jpg from the program's own folder into slot 1
// as GL_RGB8. Needs a current GL context.
void LoadSceneTextures();
// A picture larger than the GL's largest texture leaves the slot without texels (0 x 0),
// says so in a line on stderr and returns; every other failure of the file throws
// EImageError.
void LoadTexture(std::int32_t Slot, const std::string& Path, std::uint16_t InternalFormat);
// A missing file shows "Picture <path> not found !!!" and ends the program with exit
// code 0; any entry of that name counts as there, a link that leads nowhere too.
// ".JPG" and ".BMP" (any letter case) are decoded and returned; any other extension gives
// no picture, so the caller keeps the one it had. Throws EImageError (EPictureTooLarge for
// a picture larger than the GL's largest texture).
std::optional<TPicture> LoadPictureFile(const std::string& Path);
void ConvertTexels(std::int32_t Slot, const TPicture& Picture);
void UploadTexture(std::int32_t Slot, std::uint16_t InternalFormat);

// GL_RGBA for GL_RGBA2, GL_RGBA4, GL_RGBA8 and GL_RGBA16; GL_RGB for every other value.
std::uint32_t TexelFormat(std::uint16_t InternalFormat);
// The largest width or height a picture may have: the GL's maximum texture size when
// a context is current, 16384 otherwise, never above 65535.
int LargestTextureSide();
// Letters a to z turned into A to Z, every other character unchanged.
std::string UpperCasePath(const std::string& Path);
