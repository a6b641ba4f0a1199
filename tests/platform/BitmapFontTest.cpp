// The labels where fontconfig offers nothing but a face of fixed sizes: run with
// FONTCONFIG_FILE naming a configuration that holds Terminus alone, whose fixed sizes
// have lines of 12, 14, 16, 18, 20, 22, 24, 28 and 32 pixels.
#include <gtest/gtest.h>

#include <vector>

#include "opengl/OpenGL.h"
#include "platform/internal/TestAccess.h"
#include "tests/support/GLWindow.h"

namespace {

TEST(BitmapFont, TheFixedSizeNearestTheDesignedLineIsTaken) {
  ASSERT_TRUE(StartGLTesting());
  TForm Form("labels", 200, 100);
  TLabel Label(Form, 9, 6, "Label1");
  struct TCase {
    double Scale;
    int Height;  // the designed 13 pixels times the scale, to the nearest size
  };
  // 12 and 14 are as near 13, 24 and 28 as near 26: the smaller is taken.
  const TCase Cases[] = {{1, 12}, {1.5, 20}, {2, 24}, {3, 32}, {1, 12}};
  for (const TCase& C : Cases) EXPECT_EQ(Label.BoundsAt(C.Scale).Height, C.Height) << "at scale " << C.Scale;
}

class BitmapFontDrawing : public GLWindowTest {
 protected:
  BitmapFontDrawing() : GLWindowTest(200, 100) {}
};

TEST_F(BitmapFontDrawing, TheProgramsThreeLabelsStayApart) {
  TForm& Form = Window().Form();
  TLabel Labels[] = {{Form, 9, 6, "X: -12.34"}, {Form, 9, 22, "Y: 0.47"}, {Form, 9, 38, "Z: 24.9"}};
  std::vector<TPixelRect> Bounds;
  for (const TLabel& L : Labels) Bounds.push_back(L.Bounds());
  for (std::size_t I = 0; I + 1 < Bounds.size(); ++I)
    EXPECT_LE(Bounds[I].Top + Bounds[I].Height, Bounds[I + 1].Top) << "label " << I + 1 << " reaches the next";

  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  TFormTestAccess::DrawLabels(Form);
  std::vector<GLubyte> P(200 * 100 * 4);
  glReadPixels(0, 0, 200, 100, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
  std::vector<int> Yellow(Bounds.size());
  int Stray = 0;
  for (int Y = 0; Y < 100; ++Y)
    for (int X = 0; X < 200; ++X) {
      const GLubyte* Px = &P[((99 - Y) * 200 + X) * 4];
      if (Px[0] == 0 && Px[1] == 0 && Px[2] == 0) continue;
      bool Inside = false;
      for (std::size_t I = 0; I < Bounds.size(); ++I)
        if (Bounds[I].Contains(X, Y)) {
          Inside = true;
          Yellow[I] += Px[0] > 200 && Px[1] > 200 && Px[2] < 60;
        }
      Stray += !Inside;
    }
  EXPECT_EQ(Stray, 0) << "glyphs drawn outside their labels";
  for (std::size_t I = 0; I < Yellow.size(); ++I) EXPECT_GT(Yellow[I], 30) << "label " << I + 1;
}

}  // namespace
