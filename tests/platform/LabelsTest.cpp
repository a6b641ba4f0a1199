// Transparent labels: their size, when they are rasterised, how they are drawn.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "opengl/OpenGL.h"
#include "platform/internal/TestAccess.h"
#include "tests/support/GLWindow.h"

namespace {

TEST(Label, IsSizedToItsTextAndKeepsItsPlace) {
  ASSERT_TRUE(StartGLTesting());
  TForm Form("labels", 200, 100);
  TLabel Label(Form, 9, 6, "Label1");
  std::printf("\"Label1\" is %d x %d\n", Label.Width(), Label.Height());
  EXPECT_NEAR(Label.Width(), 41, 3);
  EXPECT_EQ(Label.Height(), 13);
  int Narrow = Label.Width();
  Label.SetCaption("X: -12345.67");
  EXPECT_GT(Label.Width(), Narrow);
  EXPECT_EQ(Label.Height(), 13);
  EXPECT_EQ(Label.Left(), 9);
  EXPECT_EQ(Label.Top(), 6);
  EXPECT_EQ(Label.Caption(), "X: -12345.67");
  Label.SetCaption("");
  EXPECT_EQ(Label.Width(), 0);
}

TEST(Label, RasterisesOnlyWhenTheTextChanges) {
  ASSERT_TRUE(StartGLTesting());
  TForm Form("labels", 200, 100);
  TLabel Label(Form, 9, 6, "Label1");
  int Start = LabelRasterisations();
  Label.SetCaption("Label1");
  EXPECT_EQ(LabelRasterisations(), Start);
  Label.SetCaption("X: 1,5");
  EXPECT_EQ(LabelRasterisations(), Start + 1);
  Label.SetCaption("X: 1,5");
  Label.SetCaption(std::string("X: 1,5"));
  EXPECT_EQ(LabelRasterisations(), Start + 1);
}

// On a display of pixel scale 2 (Wayland) the label is rasterised at twice the dpi and
// placed at twice its place; back at scale 1 it is as before.
TEST(Label, FollowsThePixelScale) {
  ASSERT_TRUE(StartGLTesting());
  TForm Form("labels", 200, 100);
  TLabel Label(Form, 9, 6, "Label1");
  TPixelRect AtOne = Label.BoundsAt(1);
  int Start = LabelRasterisations();
  TPixelRect AtTwo = Label.BoundsAt(2);
  std::printf("\"Label1\" at scale 2 is %d x %d at (%d, %d)\n", AtTwo.Width, AtTwo.Height,
              AtTwo.Left, AtTwo.Top);
  EXPECT_EQ(AtTwo.Left, 18);
  EXPECT_EQ(AtTwo.Top, 12);
  // FreeType rounds each size's line up on its own: 12.4 pixels at 96 dpi, 24.8 at 192.
  EXPECT_NEAR(AtTwo.Height, 2 * AtOne.Height, 1);
  EXPECT_NEAR(AtTwo.Width, 2 * AtOne.Width, 6);
  EXPECT_EQ(Label.BoundsAt(2).Height, AtTwo.Height);
  EXPECT_EQ(LabelRasterisations(), Start + 1);  // once per change of scale
  TPixelRect Back = Label.BoundsAt(1);
  EXPECT_EQ(Back.Left, 9);
  EXPECT_EQ(Back.Height, AtOne.Height);
  EXPECT_EQ(Back.Width, AtOne.Width);
}

class LabelDrawing : public GLWindowTest {
 protected:
  LabelDrawing() : GLWindowTest(200, 100) {}
  int Height() { return Window().Form().ClientHeight(); }
  // The colour buffer's pixel at (X, Y) from the top left.
  std::vector<GLubyte> Pixels(GLenum Buffer) {
    std::vector<GLubyte> P(200 * 100 * 4);
    glReadBuffer(Buffer);
    glReadPixels(0, 0, 200, 100, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
    glReadBuffer(GL_BACK);
    return P;
  }
  static bool Yellow(const std::vector<GLubyte>& P, int X, int Y) {
    const GLubyte* Px = &P[((99 - Y) * 200 + X) * 4];
    return Px[0] > 200 && Px[1] > 200 && Px[2] < 60;
  }
  static bool Black(const std::vector<GLubyte>& P, int X, int Y) {
    const GLubyte* Px = &P[((99 - Y) * 200 + X) * 4];
    return Px[0] == 0 && Px[1] == 0 && Px[2] == 0;
  }
  // Yellow pixels inside the rectangle, and any pixel outside it that is not black.
  void Count(const std::vector<GLubyte>& P, const TLabel& L, int& Inside, int& StrayOutside) {
    Inside = StrayOutside = 0;
    for (int Y = 0; Y < 100; ++Y)
      for (int X = 0; X < 200; ++X) {
        bool In = X >= L.Left() && X < L.Left() + L.Width() && Y >= L.Top() &&
                  Y < L.Top() + L.Height();
        if (In && Yellow(P, X, Y)) ++Inside;
        if (!In && !Black(P, X, Y)) ++StrayOutside;
      }
  }
};

TEST_F(LabelDrawing, GlyphsAppearYellowAtTheLabelOnly) {
  TLabel Label(Window().Form(), 9, 6, "Label1");
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  TFormTestAccess::DrawLabels(Window().Form());
  std::vector<GLubyte> Back = Pixels(GL_BACK);
  int Inside = 0, Stray = 0;
  Count(Back, Label, Inside, Stray);
  EXPECT_GT(Inside, 40);  // the strokes of six bold letters
  EXPECT_EQ(Stray, 0);
  EXPECT_LT(Inside, Label.Width() * Label.Height());  // transparent between the glyphs

}

TEST_F(LabelDrawing, ACaptionChangedBetweenFramesIsDrawnAnew) {
  TLabel Label(Window().Form(), 9, 6, "X: 1");
  glClear(GL_COLOR_BUFFER_BIT);
  SwapBuffers(&Window().Form());
  Label.SetCaption("X: 1234567");
  glClear(GL_COLOR_BUFFER_BIT);
  TFormTestAccess::DrawLabels(Window().Form());
  int Inside = 0, Stray = 0;
  Count(Pixels(GL_BACK), Label, Inside, Stray);
  EXPECT_EQ(Stray, 0);
  // The last digits lie beyond the first caption's width.
  bool FarRight = false;
  std::vector<GLubyte> P = Pixels(GL_BACK);
  for (int Y = Label.Top(); Y < Label.Top() + Label.Height(); ++Y)
    for (int X = Label.Left() + Label.Width() - 6; X < Label.Left() + Label.Width(); ++X)
      FarRight |= Yellow(P, X, Y);
  EXPECT_TRUE(FarRight);
}

TEST_F(LabelDrawing, LabelsAreDrawnAgainInANewContext) {
  TLabel Label(Window().Form(), 9, 6, "Label1");
  glClear(GL_COLOR_BUFFER_BIT);
  TFormTestAccess::DrawLabels(Window().Form());
  Window().RecreateContext();  // the first context and its textures are gone
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  TFormTestAccess::DrawLabels(Window().Form());
  int Inside = 0, Stray = 0;
  Count(Pixels(GL_BACK), Label, Inside, Stray);
  EXPECT_GT(Inside, 40);
}

// Everything the labels touch, read back from the GL.
std::map<std::string, std::vector<double>> ReadState() {
  std::map<std::string, std::vector<double>> S;
  auto Ints = [&](const char* Name, GLenum Pname, int N) {
    GLint V[16] = {};
    glGetIntegerv(Pname, V);
    S[Name].assign(V, V + N);
  };
  auto Floats = [&](const char* Name, GLenum Pname, int N) {
    GLfloat V[16] = {};
    glGetFloatv(Pname, V);
    S[Name].assign(V, V + N);
  };
  Ints("matrix mode", GL_MATRIX_MODE, 1);
  Ints("bound texture", GL_TEXTURE_BINDING_2D, 1);
  Ints("viewport", GL_VIEWPORT, 4);
  Ints("blend src", GL_BLEND_SRC, 1);
  Ints("blend dst", GL_BLEND_DST, 1);
  Ints("unpack row length", GL_UNPACK_ROW_LENGTH, 1);
  Ints("unpack alignment", GL_UNPACK_ALIGNMENT, 1);
  Ints("modelview depth", GL_MODELVIEW_STACK_DEPTH, 1);
  Ints("projection depth", GL_PROJECTION_STACK_DEPTH, 1);
  Ints("attrib depth", GL_ATTRIB_STACK_DEPTH, 1);
  Ints("client attrib depth", GL_CLIENT_ATTRIB_STACK_DEPTH, 1);
  Floats("projection", GL_PROJECTION_MATRIX, 16);
  Floats("modelview", GL_MODELVIEW_MATRIX, 16);
  Floats("colour", GL_CURRENT_COLOR, 4);
  Floats("texcoord", GL_CURRENT_TEXTURE_COORDS, 4);
  GLint Env = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &Env);
  S["env mode"] = {double(Env)};
  for (GLenum Cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_TEXTURE_2D, GL_BLEND, GL_CULL_FACE,
                     GL_ALPHA_TEST, GL_FOG})
    S["enabled " + std::to_string(Cap)] = {double(glIsEnabled(Cap))};
  S["error"] = {double(glGetError())};
  return S;
}

TEST_F(LabelDrawing, LeaveTheSceneStateExactlyAsTheyFoundIt) {
  TLabel Label(Window().Form(), 9, 6, "Label1");
  // A scene's state, different from the labels' own in every item they touch.
  GLuint Texture = 0;
  glGenTextures(1, &Texture);
  glBindTexture(GL_TEXTURE_2D, Texture);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glViewport(3, 4, 150, 70);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -25);
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  glTexCoord2f(3, 4);
  glMatrixMode(GL_PROJECTION);  // as the projection set-up leaves it

  // Two frames: the first uploads the glyphs, the second draws what is uploaded.
  for (const char* Caption : {"Label1", "Label1", "X: 2"}) {
    Label.SetCaption(Caption);
    auto Before = ReadState();
    TFormTestAccess::DrawLabels(Window().Form());
    EXPECT_EQ(ReadState(), Before) << "caption " << Caption;
  }
  glDeleteTextures(1, &Texture);
}

TEST_F(LabelDrawing, AFormWithoutLabelsDrawsNothing) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  TFormTestAccess::DrawLabels(Window().Form());
  int Stray = 0;
  std::vector<GLubyte> P = Pixels(GL_BACK);
  for (int Y = 0; Y < 100; ++Y)
    for (int X = 0; X < 200; ++X) Stray += !Black(P, X, Y);
  EXPECT_EQ(Stray, 0);
}

}  // namespace
