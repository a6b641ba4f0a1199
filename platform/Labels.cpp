// Transparent text labels: the caption rasterised with SDL_ttf when it or the display's
// scale changes, kept as a GL texture and blended over the frame just before the swap.
#include "platform/Labels.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "platform/internal/Labels.h"

namespace {

// Bold, 8 pt at 96 dpi, in the bold sans-serif face the desktop gives.
constexpr const char* LabelFontName = "sans-serif:bold";
constexpr int LabelPoints = 8;
constexpr double LabelDpi = 96;
// The designed font's line at 8 pt and 96 dpi: a face of fixed sizes is chosen by it.
constexpr int LabelLineHeight = 13;
constexpr SDL_Color LabelColour{255, 255, 0, 255};  // yellow

// The face fontconfig gives for the labels' font, found once.
struct TLabelFace {
  std::string File;
  int Index = 0;
  bool Embolden = false;  // the face is not bold itself
  bool Scalable = true;
  int FixedSizes = 0;  // of a face without outlines
};
std::optional<TLabelFace> Face;
bool FaceSought = false;
// The face opened at the pixel scale the labels were last rasterised at (0: none yet);
// null when it could not be opened there.
TTF_Font* Font = nullptr;
double FontScale = 0;
int Rasterisations = 0;
std::uint64_t CaptionsSet = 0;
std::atomic<void* (*)()> CurrentContext{nullptr};

// The best match that has outlines, which draw at any scale; a face of fixed sizes only
// when there is none. fontconfig's best match weighs the family above outlines, so its
// sorted list is walked.
std::optional<TLabelFace> FindLabelFace() {
  FcPattern* Pattern = FcNameParse(reinterpret_cast<const FcChar8*>(LabelFontName));
  FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
  FcDefaultSubstitute(Pattern);
  FcResult Result = FcResultNoMatch;
  FcFontSet* Sorted = FcFontSort(nullptr, Pattern, FcFalse, nullptr, &Result);
  FcPattern* Chosen = nullptr;
  for (int I = 0; Sorted && I < Sorted->nfont; ++I) {
    FcBool Scalable = FcFalse;
    FcPatternGetBool(Sorted->fonts[I], FC_SCALABLE, 0, &Scalable);
    if (!Chosen || Scalable) Chosen = Sorted->fonts[I];
    if (Scalable) break;
  }
  std::optional<TLabelFace> Found;
  FcChar8* File = nullptr;
  if (Chosen && FcPatternGetString(Chosen, FC_FILE, 0, &File) == FcResultMatch) {
    Found.emplace();
    Found->File = reinterpret_cast<const char*>(File);
    FcPatternGetInteger(Chosen, FC_INDEX, 0, &Found->Index);
    int Weight = FC_WEIGHT_BOLD;
    FcPatternGetInteger(Chosen, FC_WEIGHT, 0, &Weight);
    Found->Embolden = Weight < FC_WEIGHT_BOLD;
    FcBool Scalable = FcTrue;
    FcPatternGetBool(Chosen, FC_SCALABLE, 0, &Scalable);
    Found->Scalable = Scalable;
    double Size = 0;
    while (FcPatternGetDouble(Chosen, FC_PIXEL_SIZE, Found->FixedSizes, &Size) == FcResultMatch)
      ++Found->FixedSizes;
  }
  if (Sorted) FcFontSetDestroy(Sorted);
  FcPatternDestroy(Pattern);
  return Found;
}

// The face at a pixel scale: 8 pt at 96 dpi times the scale, or the fixed size whose
// line is nearest the designed one times the scale (the smaller of two as near).
TTF_Font* OpenLabelFont(const TLabelFace& F, double Scale) {
  auto Dpi = static_cast<unsigned>(std::lround(LabelDpi * Scale));
  TTF_Font* Opened = TTF_OpenFontIndexDPI(F.File.c_str(), F.Scalable ? LabelPoints : 0, F.Index, Dpi, Dpi);
  if (Opened && !F.Scalable) {
    // SDL_ttf takes the point size of a face without outlines as the index of one of its
    // fixed sizes, so each is tried and its line measured.
    int Wanted = static_cast<int>(std::lround(LabelLineHeight * Scale));
    int Best = 0, BestHeight = 0;
    for (int Size = 0; Size < std::max(F.FixedSizes, 1); ++Size) {
      TTF_SetFontSize(Opened, Size);
      int Height = TTF_FontHeight(Opened);
      int Off = std::abs(Height - Wanted), BestOff = std::abs(BestHeight - Wanted);
      if (Size == 0 || Off < BestOff || (Off == BestOff && Height < BestHeight)) {
        Best = Size;
        BestHeight = Height;
      }
    }
    TTF_SetFontSize(Opened, Best);
  }
  if (Opened && F.Embolden) TTF_SetFontStyle(Opened, TTF_STYLE_BOLD);
  if (!Opened)
    ReportOnStderr("cannot open the labels' font " + F.File + " (" + TTF_GetError() + "); the labels are not drawn");
  return Opened;
}

TTF_Font* LabelFont(double Scale) {
  if (!TTF_WasInit()) return nullptr;
  if (!FaceSought) {
    FaceSought = true;
    Face = FindLabelFace();
    if (!Face)
      ReportOnStderr(std::string("no font for the labels (fontconfig found none for \"") + LabelFontName +
                     "\"); the labels are not drawn");
  }
  if (!Face || Scale == FontScale) return Font;
  if (Font) TTF_CloseFont(Font);
  Font = OpenLabelFont(*Face, Scale);
  FontScale = Scale;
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
  double Scale = 1;  // the form's pixel scale the glyphs are rasterised at
  GLuint Texture = 0;
  void* TextureContext = nullptr;  // whose texture name it is
  int TextureWidth = 0, TextureHeight = 0;  // powers of two, as GL 1.1 wants
  bool Uploaded = false;  // the texture holds the current glyphs

  void Rasterise(const std::string& Text, double AtScale) {
    SDL_FreeSurface(Glyphs);
    Glyphs = nullptr;
    Uploaded = false;
    Width = Height = 0;
    Scale = AtScale;
    TTF_Font* F = LabelFont(Scale);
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
  void Upload(void* Current) {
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
    // SDL_ttf's pixels are 32-bit words 0xAARRGGBB in the processor's byte order: read as
    // words, the same on big-endian processors as on little-endian ones.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Glyphs->w, Glyphs->h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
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
  FontScale = 0;
  Face.reset();
  FaceSought = false;
}

void AskCurrentContextWith(void* (*Current)()) { CurrentContext = Current; }

void ForgetLabelTextures(TForm& Form, void* Context) {
  for (TLabel* Label : Form.Labels()) {
    TLabel::TImpl& L = *Label->FImpl;
    if (L.TextureContext != Context) continue;
    L.Texture = 0;
    L.TextureContext = nullptr;
    L.Uploaded = false;
  }
}

TLabel::TLabel(TForm& Owner, int Left, int Top, std::string_view Caption)
    : FImpl(std::make_unique<TImpl>()), FOwner(Owner), FLeft(Left), FTop(Top), FCaption(Caption) {
  FImpl->Rasterise(FCaption, FOwner.PixelScale());
  ++CaptionsSet;
  FOwner.FLabels.push_back(this);
}

TLabel::~TLabel() {
  std::erase(FOwner.FLabels, this);
  // Deleted now if its context is current; otherwise it ends with the context.
  void* (*Current)() = CurrentContext;
  if (FImpl->Texture && Current && FImpl->TextureContext == Current() && glDeleteTextures)
    glDeleteTextures(1, &FImpl->Texture);
  SDL_FreeSurface(FImpl->Glyphs);
}

void TLabel::SetCaption(std::string_view Text) {
  if (Text == FCaption) return;
  FCaption = Text;
  FImpl->Rasterise(FCaption, FOwner.PixelScale());
  ++CaptionsSet;
}

TPixelRect TLabel::Bounds() const { return BoundsAt(FOwner.PixelScale()); }

TPixelRect TLabel::BoundsAt(double PixelScale) const {
  // The window went to an output of another scale.
  if (PixelScale != FImpl->Scale) FImpl->Rasterise(FCaption, PixelScale);
  return {static_cast<int>(std::lround(FLeft * PixelScale)),
          static_cast<int>(std::lround(FTop * PixelScale)), FImpl->Width, FImpl->Height};
}

void DrawLabelsOf(TForm& Form, void* Current) {
  if (!glPushAttrib) return;  // GL not bound
  bool Any = false, Upload = false;
  double Scale = Form.PixelScale();
  for (const TLabel* Label : Form.Labels()) {
    Label->BoundsAt(Scale);  // the glyphs at the scale drawn now
    const TLabel::TImpl& L = *Label->FImpl;
    if (!L.Glyphs) continue;
    Any = true;
    Upload |= !L.Uploaded || L.TextureContext != Current;
  }
  if (!Any || !Current) return;
  int Width = Form.ClientWidth(), Height = Form.ClientHeight();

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

  for (TLabel* Label : Form.Labels()) {
    TLabel::TImpl& L = *Label->FImpl;
    if (!L.Glyphs) continue;
    if (!L.Uploaded || L.TextureContext != Current)
      L.Upload(Current);
    else
      glBindTexture(GL_TEXTURE_2D, L.Texture);
    GLfloat S = static_cast<GLfloat>(L.Width) / L.TextureWidth;
    GLfloat T = static_cast<GLfloat>(L.Height) / L.TextureHeight;
    TPixelRect At = Label->BoundsAt(Scale);
    GLfloat X0 = static_cast<GLfloat>(At.Left), Y0 = static_cast<GLfloat>(At.Top);
    GLfloat X1 = X0 + At.Width, Y1 = Y0 + At.Height;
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
