#include "textures/TextureTable.h"

#include "opengl/OpenGL.h"

TSlots<std::uint16_t> TextureNames;
TSlots<TTexture> Textures;
TTexture ScratchTexture;
TPicture SharedPicture;

void InitTextureTable() {
  SharedPicture = TPicture{};

  // One name per call, in slot order; the table keeps the low 16 bits.
  for (int Slot = 1; Slot <= TSlots<std::uint16_t>::Count; ++Slot) {
    GLuint Name = 0;
    glGenTextures(1, &Name);
    TextureNames[Slot] = static_cast<std::uint16_t>(Name);
  }

  for (int Slot = 1; Slot <= TSlots<TTexture>::Count; ++Slot) {
    TTexture& Texture = Textures[Slot];
    Texture.RGBAData.reset();
    Texture.RGBData.reset();
    Texture.Format = GL_RGB;

    // The first bind creates the object. Linear minification samples level 0 alone,
    // so the single-level uploads make complete textures.
    glBindTexture(GL_TEXTURE_2D, TextureNames[Slot]);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_LINEAR));
    // Context state, not the object's: the texel colour multiplies the lit colour.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_MODULATE));
  }
}
