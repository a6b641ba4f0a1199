// Transparent text labels: the caption rasterised with SDL_ttf when it changes,
// kept as a GL texture and blended over the frame just before the swap.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>

#include "GLSurface.h"
#include "Native.h"
#include "OpenGL.h"

namespace {

// Bold, 8 pt at 96 dpi, in the face a desktop gives for the designed font.
constexpr const char* LabelFontName = "MS Sans Serif:bold";
constexpr int LabelPoints = 8;
constexpr unsigned LabelDpi = 96;
constexpr SDL_Color LabelColour{255, 255, 0, 255};  // clYellow

TTF_Font* Font = nullptr;
bool FontSought = false;
int Rasterisations = 0;
std::uint64_t CaptionsSet = 0;

TTF_Font* LabelFont() {
  if (FontSought || !TTF_WasInit()) return Font;
  FontSought = true;
  FcPattern* Pattern = FcNameParse(reinterpret_cast<const FcChar8*>(LabelFontName));
  FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
  FcDefaultSubstitute(Pattern);
  FcResult Result = FcResultNoMatch;
  FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
  FcChar8* File = nullptr;
  int Index = 0, Weight = FC_WEIGHT_BOLD;
  if (Match && FcPatternGetString(Match, FC_FILE, 0, &File) == FcResultMatch) {
    FcPatternGetInteger(Match, FC_INDEX, 0, &Index);
    FcPatternGetInteger(Match, FC_WEIGHT, 0, &Weight);
    Font = TTF_OpenFontIndexDPI(reinterpret_cast<const char*>(File), LabelPoints, Index, LabelDpi,
                                LabelDpi);
    // A face that is not bold itself is emboldened.
    if (Font && Weight < FC_WEIGHT_BOLD) TTF_SetFontStyle(Font, TTF_STYLE_BOLD);
  }
  if (Match) FcPatternDestroy(Match);
  FcPatternDestroy(Pattern);
  if (!Font)
    std::fprintf(stderr,
                 "Tarvex: no font for the labels (fontconfig found none for \"%s\"); the labels "
                 "are not drawn\n",
                 LabelFontName);
  return Font;
}

int PowerOfTwoAtLeast(int N) {
  int P = 1;
  while (P < N) P *= 2;
  return P;
}

}  // namespace

struct TLabel::TImpl {
  SDL_Surface* Glyphs = nullptr;  // ARGB8888, kept to upload again into a new context
  int Width = 0, Height = 0;
  GLuint Texture = 0;
  SDL_GLContext TextureContext = nullptr;  // whose texture name it is
  int TextureWidth = 0, TextureHeight = 0;  // powers of two, as GL 1.1 wants
  bool Uploaded = false;  // the texture holds the current glyphs

  void Rasterise(const std::string& Text) {
    SDL_FreeSurface(Glyphs);
    Glyphs = nullptr;
    Uploaded = false;
    Width = Height = 0;
    TTF_Font* F = LabelFont();
    if (!F) return;
    Height = TTF_FontHeight(F);
    if (Text.empty()) return;
    ++Rasterisations;
    Glyphs = TTF_RenderUTF8_Blended(F, Text.c_str(), LabelColour);
    if (Glyphs) {
      Width = Glyphs->w;
      Height = Glyphs->h;
    }
  }

  // Puts the glyphs into the current context's texture; the caller has saved the
  // pixel-store state.
  void Upload(SDL_GLContext Current) {
    if (TextureContext != Current) {
      Texture = 0;  // a name of another context means nothing here
      TextureContext = Current;
    }
    if (!Texture || Glyphs->w > TextureWidth || Glyphs->h > TextureHeight) {
      if (!Texture) glGenTextures(1, &Texture);
      glBindTexture(GL_TEXTURE_2D, Texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      TextureWidth = PowerOfTwoAtLeast(Glyphs->w);
      TextureHeight = PowerOfTwoAtLeast(Glyphs->h);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TextureWidth, TextureHeight, 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, nullptr);
    } else {
      glBindTexture(GL_TEXTURE_2D, Texture);
    }
    // SDL_ttf's rows are padded: the pitch gives the row length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, Glyphs->pitch / 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Glyphs->w, Glyphs->h, GL_BGRA, GL_UNSIGNED_BYTE,
                    Glyphs->pixels);
    Uploaded = true;
  }
};

int LabelRasterisations() { return Rasterisations; }

std::uint64_t LabelCaptionsSet() { return CaptionsSet; }

void (*LabelDrawnHook)(const TLabel& Label) = nullptr;

void CloseLabelFont() {
  if (Font) TTF_CloseFont(Font);
  Font = nullptr;
  FontSought = false;
}

void ForgetLabelTextures(TForm& Form, SDL_GLContext Context) {
  for (TLabel* Label : Form.FLabels) {
    TLabel::TImpl& L = *Label->FImpl;
    if (L.TextureContext != Context) continue;
    L.Texture = 0;
    L.TextureContext = nullptr;
    L.Uploaded = false;
  }
}

TLabel::TLabel(TForm& Owner, int Left, int Top, std::string_view Caption)
    : FImpl(std::make_unique<TImpl>()), FOwner(Owner), FLeft(Left), FTop(Top), FCaption(Caption) {
  FImpl->Rasterise(FCaption);
  ++CaptionsSet;
  FOwner.FLabels.push_back(this);
}

TLabel::~TLabel() {
  std::erase(FOwner.FLabels, this);
  // Deleted now if its context is current; otherwise it ends with the context.
  if (FImpl->Texture && FImpl->TextureContext == wglGetCurrentContext() && glDeleteTextures)
    glDeleteTextures(1, &FImpl->Texture);
  SDL_FreeSurface(FImpl->Glyphs);
}

void TLabel::SetCaption(std::string_view Text) {
  if (Text == FCaption) return;
  FCaption = Text;
  FImpl->Rasterise(FCaption);
  ++CaptionsSet;
}

int TLabel::Width() const { return FImpl->Width; }
int TLabel::Height() const { return FImpl->Height; }

void TForm::DrawLabels() {
  if (!glPushAttrib) return;  // GL not bound
  bool Any = false, Upload = false;
  SDL_GLContext Current = wglGetCurrentContext();
  for (const TLabel* Label : FLabels) {
    const TLabel::TImpl& L = *Label->FImpl;
    if (!L.Glyphs) continue;
    Any = true;
    Upload |= !L.Uploaded || L.TextureContext != Current;
  }
  if (!Any || !Current) return;
  int Width = ClientWidth(), Height = ClientHeight();

  // Everything the labels change is pushed here and popped below, so the scene's
  // state after a frame is what it would be without them.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  if (Upload) glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, Width, Height, 0, -1, 1);  // pixels, origin at the top left
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, Width, Height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  for (TLabel* Label : FLabels) {
    TLabel::TImpl& L = *Label->FImpl;
    if (!L.Glyphs) continue;
    if (!L.Uploaded || L.TextureContext != Current)
      L.Upload(Current);
    else
      glBindTexture(GL_TEXTURE_2D, L.Texture);
    GLfloat S = static_cast<GLfloat>(L.Width) / L.TextureWidth;
    GLfloat T = static_cast<GLfloat>(L.Height) / L.TextureHeight;
    GLfloat X0 = static_cast<GLfloat>(Label->Left()), Y0 = static_cast<GLfloat>(Label->Top());
    GLfloat X1 = X0 + L.Width, Y1 = Y0 + L.Height;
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
    if (LabelDrawnHook) LabelDrawnHook(*Label);
  }

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  if (Upload) glPopClientAttrib();
  glPopAttrib();
}
