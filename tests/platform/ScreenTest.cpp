// What the X server shows after a swap: the presented frame with its labels.
#include <gtest/gtest.h>

#include <vector>

#include "opengl/OpenGL.h"
#include "platform/internal/TestAccess.h"
#include "tests/support/GLWindow.h"

namespace {

class Screen : public GLWindowTest {
 protected:
  Screen() : GLWindowTest(200, 100) {}
};

TEST_F(Screen, SwapPresentsTheBackBuffer) {
  glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(SwapBuffers(&Window().Form()));
  // Lets the GL finish the clear and the swap before the pixel is read from the screen, which is
  // outside the GL's own command order.
  glFinish();
  TScreenPixel Pixel;
  ASSERT_TRUE(ReadScreenPixel(Window().Form(), 150, 50, Pixel));
  EXPECT_EQ(Pixel.R, 0);
  EXPECT_EQ(Pixel.G, 0);
  EXPECT_EQ(Pixel.B, 255);
}

TEST_F(Screen, LabelsAreSwappedWithTheFrame) {
  TLabel Label(Window().Form(), 9, 6, "Label1");
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Nothing here draws the label by hand, so a glyph found on the screen later can only have come
  // with the swap.
  ASSERT_TRUE(SwapBuffers(&Window().Form()));
  glFinish();
  // The back buffer after a swap is undefined: draw the same again to find a glyph.
  glClear(GL_COLOR_BUFFER_BIT);
  TFormTestAccess::DrawLabels(Window().Form());
  std::vector<GLubyte> Back(200 * 100 * 4);
  glReadPixels(0, 0, 200, 100, GL_RGBA, GL_UNSIGNED_BYTE, Back.data());
  auto Yellow = [&](int X, int Y) {
    // glReadPixels delivers the bottom row first, while X and Y count from the top left: Y = 0 is
    // row 99 of Back, starting at byte 99 * 200 * 4 = 79200.
    const GLubyte* P = &Back[((99 - Y) * 200 + X) * 4];
    return P[0] > 200 && P[1] > 200 && P[2] < 60;
  };
  int GlyphX = -1, GlyphY = -1;
  // GlyphX doubles as the found flag: once it is no longer negative both loops stop, at the first
  // two yellow neighbours in reading order.
  for (int Y = 0; Y < 100 && GlyphX < 0; ++Y)
    for (int X = 0; X + 1 < 200 && GlyphX < 0; ++X)
      if (Yellow(X, Y) && Yellow(X + 1, Y)) GlyphX = X, GlyphY = Y;
  ASSERT_GE(GlyphX, 0);
  TScreenPixel Shown;
  ASSERT_TRUE(ReadScreenPixel(Window().Form(), GlyphX, GlyphY, Shown));
  EXPECT_GT(Shown.R, 200);
  EXPECT_GT(Shown.G, 200);
  EXPECT_LT(Shown.B, 60);
  ASSERT_TRUE(ReadScreenPixel(Window().Form(), 150, 80, Shown));
  EXPECT_EQ(Shown.R + Shown.G + Shown.B, 0);
}

}  // namespace
