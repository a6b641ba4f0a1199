// Transparent text labels over a form's picture. Built on SDL_ttf and fontconfig, drawn with
// the GL; nothing outside platform/ sees either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TForm;

// A rectangle in a form's drawable pixels.
struct TPixelRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Contains(int X, int Y) const {
    return X >= Left && X < Left + Width && Y >= Top && Y < Top + Height;
  }
};

// A transparent text label: glyphs only, drawn once into each frame of its form: with the
// scene when the frame draws them (DrawFormLabels), else over the finished picture just
// before the buffer swap. Its caption is rasterised only when the text or the form's pixel
// scale changes.
class TLabel {
 public:
  TLabel(TForm& Owner, int Left, int Top, std::string_view Caption);
  ~TLabel();
  TLabel(const TLabel&) = delete;
  TLabel& operator=(const TLabel&) = delete;

  void SetCaption(std::string_view Text);  // the same text again changes nothing
  const std::string& Caption() const { return FCaption; }
  // The place as designed, in window units (pixels at 96 dpi).
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  // Where it is drawn now, in the form's drawable pixels: its place times the form's
  // pixel scale, sized to its text as rasterised at that scale. The form's mouse moves
  // inside it go to the label.
  TPixelRect Bounds() const;
  int Width() const { return Bounds().Width; }
  int Height() const { return Bounds().Height; }

  // Its bounds at a pixel scale, rasterised again if the scale is new.
  TPixelRect BoundsAt(double PixelScale) const;

 private:
  friend void DrawLabelsOf(TForm& Form, void* Current);
  friend void ForgetLabelTextures(TForm& Form, void* Context);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  TForm& FOwner;
  int FLeft, FTop;
  std::string FCaption;
};

// How many captions the labels have rasterised so far (to test that the same text
// is not rasterised again).
int LabelRasterisations();

// How many captions labels have taken so far: one at each label's making and one at
// each SetCaption that changed the text. Equal counts mean no caption changed between.
std::uint64_t LabelCaptionsSet();

// For tests: called with each label as it is drawn, caption as drawn.
extern void (*LabelDrawnHook)(const TLabel& Label);
