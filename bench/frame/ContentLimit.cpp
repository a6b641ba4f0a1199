/*
 * Draws the walls with three yellow caption labels that show the scene point under the cursor,
 * using plain GL. StartContentLimit opens the font and makes one texture per label; ContentFrame
 * then reads the depth under the cursor, turns it into a point and its texts, and SetCaption
 * re-renders a texture only when its text differs. DrawLabels lays the textures over the picture.
 * The labels, the font and the last cursor position are shared by these steps, so all calls need
 * the same GL context current.
 */
#include "bench/frame/ContentLimit.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <string>

#include "opengl/OpenGL.h"
#include "render/FrameRendering.h"
#include "scene/AimMath.h"
#include "scene/AimText.h"
#include "scene/Scene.h"

namespace {

// Room for any caption of 8-point text.
constexpr int TextureWidth = 256, TextureHeight = 32;

struct TCachedLabel {
  GLuint Texture = 0;
  std::string Caption;
  int Width = 0, Height = 0;
};

TTF_Font* Font = nullptr;
TCachedLabel Labels[3];
std::int32_t LastMouseX = -1, LastMouseY = -1;

// The face the program's labels use: bold, 8 pt at 96 dpi.
TTF_Font* OpenLabelFont() {
  FcPattern* Pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:bold"));
  FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
  FcDefaultSubstitute(Pattern);
  FcResult Result = FcResultNoMatch;
  FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
  FcChar8* File = nullptr;
  int Index = 0;
  TTF_Font* Opened = nullptr;
  if (Match && FcPatternGetString(Match, FC_FILE, 0, &File) == FcResultMatch) {
    FcPatternGetInteger(Match, FC_INDEX, 0, &Index);
    Opened = TTF_OpenFontIndexDPI(reinterpret_cast<const char*>(File), 8, Index, 96, 96);
  }
  // The file name belongs to Match, so the font has to be opened before this.
  if (Match) FcPatternDestroy(Match);
  FcPatternDestroy(Pattern);
  return Opened;
}

void SetCaption(TCachedLabel& Label, const std::string& Text) {
  if (Text == Label.Caption) return;
  Label.Caption = Text;
  SDL_Surface* Glyphs = Font ? TTF_RenderUTF8_Blended(Font, Text.c_str(), SDL_Color{255, 255, 0, 255}) : nullptr;
  // Without a font the label keeps its zero size and its quad covers no pixels, so frames go on
  // without labels.
  if (!Glyphs) return;
  Label.Width = Glyphs->w < TextureWidth ? Glyphs->w : TextureWidth;
  Label.Height = Glyphs->h < TextureHeight ? Glyphs->h : TextureHeight;
  glBindTexture(GL_TEXTURE_2D, Label.Texture);
  // SDL may pad its rows, so GL is told the real row length in pixels: a pitch of 256 bytes is 64
  // pixels of 4 bytes.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, Glyphs->pitch / 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Label.Width, Label.Height, GL_BGRA, GL_UNSIGNED_BYTE, Glyphs->pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  SDL_FreeSurface(Glyphs);
}

// The three labels over the frame, in pixels from the top left; only what they change is
// put back.
void DrawLabels(int Width, int Height) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Bottom is Height and top is 0, so Y grows downward as window coordinates do.
  glOrtho(0, Width, Height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // With the depth test off GL writes no depth either, so labels drawn before the read leave the
  // walls' depth under the cursor as it was.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (int I = 0; I < 3; ++I) {
    const TCachedLabel& L = Labels[I];
    // Only the part last uploaded is shown: a 64 x 16 caption gives S = 0.25 and T = 0.5, which
    // hides remains of a longer one.
    const GLfloat S = static_cast<GLfloat>(L.Width) / TextureWidth, T = static_cast<GLfloat>(L.Height) / TextureHeight;
    const GLfloat X0 = 9, Y0 = static_cast<GLfloat>(6 + 16 * I), X1 = X0 + L.Width, Y1 = Y0 + L.Height;
    glBindTexture(GL_TEXTURE_2D, L.Texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(X0, Y0);
    glTexCoord2f(S, 0);
    glVertex2f(X1, Y0);
    glTexCoord2f(S, T);
    glVertex2f(X1, Y1);
    glTexCoord2f(0, T);
    glVertex2f(X0, Y1);
    glEnd();
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

void StartContentLimit() {
  Font = OpenLabelFont();
  if (!Font) std::fprintf(stderr, "bench_frame: no font for the content limit's labels\n");
  for (TCachedLabel& L : Labels) {
    // Forgetting the old caption makes the next SetCaption fill the new texture even when the text
    // is the same.
    L = TCachedLabel{};
    glGenTextures(1, &L.Texture);
    glBindTexture(GL_TEXTURE_2D, L.Texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TextureWidth, TextureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  }
  // No position inside the window equals -1, so the first frame draws its labels after the
  // captions are made.
  LastMouseX = LastMouseY = -1;
}

void ContentFrame(int Width, int Height) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyCamera();
  DrawWalls();
  // A cursor where it was shows the captions the labels have: they go with the walls.
  const bool Rests = Scene.MouseX == LastMouseX && Scene.MouseY == LastMouseY;
  if (Rests) DrawLabels(Width, Height);
  GLfloat Depth = 1;
  // GL counts rows from the bottom: at height 353, mouse row 100 is GL row 252.
  glReadPixels(Scene.MouseX, Height - 1 - Scene.MouseY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &Depth);
  const TCoord3 Aim = ReconstructAimPoint(Depth, Scene.MouseX, Scene.MouseY, Width, Height);
  static std::string Texts[3];
  FormatAimText(Texts[0], "X: ", Aim.X);
  FormatAimText(Texts[1], "Y: ", Aim.Y);
  FormatAimText(Texts[2], "Z: ", Aim.Z);
  for (int I = 0; I < 3; ++I) SetCaption(Labels[I], Texts[I]);
  if (!Rests) DrawLabels(Width, Height);
  LastMouseX = Scene.MouseX;
  LastMouseY = Scene.MouseY;
}

void StopContentLimit() {
  for (TCachedLabel& L : Labels) glDeleteTextures(1, &L.Texture);
  if (Font) TTF_CloseFont(Font);
  Font = nullptr;
}
