// The texture table and the uploads in a real GL context: what the GL holds afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "opengl/OpenGL.h"
#include "tests/support/GLWindow.h"
#include "tests/textures/TestPictures.h"
#include "textures/ImageLoading.h"
#include "tools/ImageWriting.h"

namespace {

// Drives InitTextureTable, LoadTexture and LoadSceneTextures against a live GL context, then
// compares the slot records in Textures with what the GL reports. The cases share the global
// Textures and TextureNames, which SetUp blanks before each one. The GL queries below look at
// whatever texture is bound, so a case relies on LoadTexture leaving its slot bound or binds the
// slot itself first.
class TextureGL : public GLWindowTest {
 protected:
  // The program sets the table up once per process; each case starts from that
  // start state again.
  void SetUp() override {
    GLWindowTest::SetUp();
    for (TTexture& Texture : Textures) Texture = TTexture{};
    for (std::uint16_t& Name : TextureNames) Name = 0;
  }
};

GLint BoundTexture() {
  GLint Name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &Name);
  return Name;
}

// Answers for the texture bound at the moment of the call. A width of 0 means that no image with
// texels has been given to that object.
GLint LevelZero(GLenum Parameter) {
  GLint Value = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, Parameter, &Value);
  return Value;
}

GLint Integer(GLenum Name) {
  GLint Value = 0;
  glGetIntegerv(Name, &Value);
  return Value;
}

// The bound texture's level-0 image, packed.
std::vector<std::uint8_t> ReadBackTexels(GLenum Format, int Width, int Height) {
  std::vector<std::uint8_t> Texels(static_cast<std::size_t>(Width) * Height * (Format == GL_RGB ? 3 : 4));
  // The vector has no room for row padding. A 5 x 3 RGB image takes 45 bytes, but at the default
  // alignment of 4 its rows would start 16 bytes apart and the last would end at byte 47.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, Format, GL_UNSIGNED_BYTE, Texels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return Texels;
}

TEST_F(TextureGL, EverySlotGetsItsObjectWithRepeatWrappingAndLinearFilters) {
  InitTextureTable();

  // A set drops duplicates, so a size of 256 proves that no two slots share an object.
  std::set<GLuint> Names;
  for (int Slot = 1; Slot <= 256; ++Slot) {
    SCOPED_TRACE(testing::Message() << "slot " << Slot);
    const TTexture& Texture = Textures[Slot];
    EXPECT_EQ(Texture.Format, GL_RGB);
    EXPECT_EQ(Texture.Name, "");
    EXPECT_EQ(Texture.RGBData, nullptr);
    EXPECT_EQ(Texture.RGBAData, nullptr);
    EXPECT_EQ(Texture.Width, 0);
    EXPECT_EQ(Texture.Height, 0);
    Names.insert(TextureNames[Slot]);
    // glIsTexture is true only once a name has been bound, so this fails for names that were
    // merely generated.
    EXPECT_EQ(glIsTexture(TextureNames[Slot]), GL_TRUE);
  }
  EXPECT_EQ(Names.size(), 256u);
  EXPECT_EQ(Names.count(0), 0u);
  // Set last, so slot 256's object is the bound one.
  EXPECT_EQ(BoundTexture(), TextureNames[256]);
  GLint Mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &Mode);
  EXPECT_EQ(Mode, GL_MODULATE);

  for (int Slot = 1; Slot <= 256; ++Slot) {
    // Changes the binding, so the check that slot 256 is bound has to come before this loop.
    glBindTexture(GL_TEXTURE_2D, TextureNames[Slot]);
    constexpr std::pair<GLenum, GLint> Parameters[] = {{GL_TEXTURE_WRAP_S, GL_REPEAT},
                                                       {GL_TEXTURE_WRAP_T, GL_REPEAT},
                                                       {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                                       {GL_TEXTURE_MIN_FILTER, GL_LINEAR}};
    for (const auto& [Parameter, Expected] : Parameters) {
      GLint Value = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, Parameter, &Value);
      ASSERT_EQ(Value, Expected) << "slot " << Slot << ", parameter 0x" << std::hex << Parameter;
    }
    ASSERT_EQ(LevelZero(GL_TEXTURE_WIDTH), 0) << "slot " << Slot;
  }
}

// Bitmaps, being lossless, give known texels; the GL must hold exactly those.
TEST_F(TextureGL, UploadedTexelsReadBackAsConverted) {
  TScratchFolder Folder;
  TPicture WithBlack = PatternPicture(8, 4);
  // Pixel index 3 starts at byte 3 * 3 = 9. PatternPicture holds no black, so this is the one
  // pixel that ConvertTexels makes transparent.
  std::fill_n(WithBlack.Pixels.begin() + 9, 3, 0);  // the fourth pixel of the top row
  struct TCase {
    const char* Name;
    TPicture Picture;
    std::uint16_t InternalFormat;
    GLenum Format;
    int FourthAlpha;  // of the top row's fourth texel; -1 for no alpha
  };
  // RGB widths 5 and 7 give rows of 15 and 21 bytes, which make UploadTexture switch the unpack
  // alignment; widths 8 and 4 give 24 and 12 and leave it alone. The tall picture would expose
  // swapped sides.
  const TCase Cases[] = {
      {"p.bmp", PatternPicture(8, 4), GL_RGB8, GL_RGB, -1},
      {"tall.bmp", PatternPicture(4, 8), GL_RGB8, GL_RGB, -1},
      {"five.bmp", PatternPicture(5, 3), GL_RGB8, GL_RGB, -1},  // rows of 15 bytes
      {"seven.bmp", PatternPicture(7, 2), GL_RGB8, GL_RGB, -1},
      {"black.bmp", WithBlack, GL_RGBA8, GL_RGBA, 0},
      {"five-rgba.bmp", PatternPicture(5, 3), GL_RGBA8, GL_RGBA, 255},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    InitTextureTable();
    LoadTexture(1, Folder.Write(Case.Name, BmpOf(Case.Picture)), Case.InternalFormat);

    const TTexture& Texture = Textures[1];
    // Fatal, like the two size checks after it: the format picks the buffer and the sizes set how
    // many bytes the comparison below reads.
    ASSERT_EQ(Texture.Format, Case.Format);
    ASSERT_EQ(Texture.Width, Case.Picture.Width);
    ASSERT_EQ(Texture.Height, Case.Picture.Height);
    EXPECT_EQ(Texture.UploadFlag, 0);
    EXPECT_EQ(BoundTexture(), TextureNames[1]);
    EXPECT_EQ(LevelZero(GL_TEXTURE_WIDTH), Case.Picture.Width);
    EXPECT_EQ(LevelZero(GL_TEXTURE_HEIGHT), Case.Picture.Height);
    EXPECT_EQ(LevelZero(GL_TEXTURE_INTERNAL_FORMAT), Case.InternalFormat);
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);  // restored after a packed upload

    const std::vector<std::uint8_t> Texels = ReadBackTexels(Case.Format, Texture.Width, Texture.Height);
    // ConvertTexels fills only the buffer that matches the format.
    const std::uint8_t* Expected = Case.Format == GL_RGB ? Texture.RGBData.get() : Texture.RGBAData.get();
    EXPECT_EQ(std::memcmp(Texels.data(), Expected, Texels.size()), 0);
    // Top row first: the first texel is the picture's top-left pixel.
    EXPECT_EQ(std::memcmp(Texels.data(), Case.Picture.Pixels.data(), 3), 0);
    // In RGBA the fourth texel starts at byte 12, so its alpha is byte 15.
    if (Case.FourthAlpha >= 0) {
      EXPECT_EQ(Texels[15], Case.FourthAlpha);
    }
  }
}

// TexelFormat sends this format to its default branch, so the slot keeps three bytes per texel
// although the internal format has an alpha bit.
TEST_F(TextureGL, Rgb5A1IsUploadedAsRgbWithTheRequestedInternalFormat) {
  TScratchFolder Folder;
  InitTextureTable();
  LoadTexture(1, Folder.Write("glass.jpg", JpegOf(QuadrantPicture(16))), 0x8057);  // GL_RGB5_A1
  EXPECT_EQ(Textures[1].Format, GL_RGB);
  EXPECT_NE(Textures[1].RGBData, nullptr);
  EXPECT_EQ(Textures[1].RGBAData, nullptr);
  EXPECT_EQ(LevelZero(GL_TEXTURE_INTERNAL_FORMAT), 0x8057);
  EXPECT_EQ(LevelZero(GL_TEXTURE_WIDTH), 16);
}

// The upper-cased path serves only to recognise the extension; the name is cut from the path as
// passed in.
TEST_F(TextureGL, TheNameIsTheFileNameAsTheCallerSpeltIt) {
  TScratchFolder Folder;
  InitTextureTable();
  LoadTexture(3, Folder.Write("Glass.JPG", JpegOf(QuadrantPicture(8))), GL_RGB8);
  EXPECT_EQ(Textures[3].Name, "Glass.JPG");
  EXPECT_EQ(Textures[3].Width, 8);
}

TEST_F(TextureGL, AnotherExtensionGivesAnEmptyImage) {
  TScratchFolder Folder;
  for (const char* Name : {"glass.jpeg", "glass.png", "glass"}) {
    SCOPED_TRACE(Name);
    InitTextureTable();
    // The file must exist, or LoadPictureFile would end the process. With no picture returned,
    // LoadTexture converts whatever SharedPicture already holds, so the zero sizes below rely on
    // it being empty here.
    LoadTexture(1, Folder.Write(Name, JpegOf(QuadrantPicture(8))), GL_RGB8);
    EXPECT_EQ(Textures[1].Name, Name);
    EXPECT_EQ(Textures[1].Width, 0);
    EXPECT_EQ(Textures[1].Height, 0);
    EXPECT_EQ(LevelZero(GL_TEXTURE_WIDTH), 0);
  }
}

TEST_F(TextureGL, AnUndecodableFileSetsTheFormatAndNothingElse) {
  TScratchFolder Folder;
  InitTextureTable();
  const std::string Path = Folder.Write("glass.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
  EXPECT_THROW(LoadTexture(1, Path, GL_RGBA8), EImageError);
  // LoadTexture sets the format before it decodes. GL_RGBA8 is asked for because the table starts
  // at GL_RGB, so the change is visible.
  EXPECT_EQ(Textures[1].Format, GL_RGBA);
  EXPECT_EQ(Textures[1].Name, "");
  EXPECT_EQ(Textures[1].Width, 0);
  // The exception came before UploadTexture, so slot 1 has not been bound yet.
  glBindTexture(GL_TEXTURE_2D, TextureNames[1]);
  EXPECT_EQ(LevelZero(GL_TEXTURE_WIDTH), 0);
}

// Too large for the GL: not decoded, the slot stays without texels, and a line says why.
TEST_F(TextureGL, APictureTooLargeForTheGLLeavesTheSlotWithoutTexels) {
  TScratchFolder Folder;
  const int Side = Integer(GL_MAX_TEXTURE_SIZE) + 1;
  // One side over the limit is enough, so a single row keeps the file small: a limit of 16384
  // gives 16385 x 1.
  const std::vector<std::uint8_t> Row(static_cast<std::size_t>(Side) * 3, 200);
  const std::string Path = Folder.Write("glass.jpg", EncodeJpeg(Side, 1, 3, Row.data(), 90));
  InitTextureTable();
  testing::internal::CaptureStderr();
  LoadTexture(1, Path, GL_RGB8);
  const std::string Said = testing::internal::GetCapturedStderr();
  EXPECT_NE(Said.find(Path + " is " + std::to_string(Side) + " x 1 pixels, larger than the largest texture side"),
            std::string::npos) << Said;
  EXPECT_EQ(Textures[1].Name, "glass.jpg");
  EXPECT_EQ(Textures[1].Width, 0);
  EXPECT_EQ(Textures[1].Height, 0);
  // Unlike after a decoding error, LoadTexture carries on with an empty picture, so the name is
  // set and the upload still binds the slot.
  EXPECT_EQ(BoundTexture(), TextureNames[1]);
  EXPECT_EQ(LevelZero(GL_TEXTURE_WIDTH), 0);
}

TEST_F(TextureGL, TheSceneTextureIsTheProgramsOwnGlass) {
  LoadSceneTextures();  // glass.jpg beside this test program, as beside the program
  const TTexture& Glass = Textures[1];
  EXPECT_EQ(Glass.Format, GL_RGB);
  EXPECT_EQ(Glass.Name, "glass.jpg");
  EXPECT_EQ(Glass.Width, 256);
  EXPECT_EQ(Glass.Height, 256);
  EXPECT_NE(Glass.RGBData, nullptr);
  EXPECT_EQ(Glass.RGBAData, nullptr);
  EXPECT_EQ(BoundTexture(), TextureNames[1]);
  EXPECT_EQ(LevelZero(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
  EXPECT_EQ(LevelZero(GL_TEXTURE_WIDTH), 256);
  // Runs last because it moves the binding away from slot 1, which the checks above read.
  for (int Slot = 2; Slot <= 256; ++Slot) {
    glBindTexture(GL_TEXTURE_2D, TextureNames[Slot]);
    ASSERT_EQ(LevelZero(GL_TEXTURE_WIDTH), 0) << "slot " << Slot;
  }
}

// The cap of 65535 is there because a slot stores its width and height in 16 bits.
TEST_F(TextureGL, TheLargestSideIsTheGLsMaximumTextureSize) {
  EXPECT_EQ(LargestTextureSide(), std::min(Integer(GL_MAX_TEXTURE_SIZE), 65535));
}

}  // namespace
