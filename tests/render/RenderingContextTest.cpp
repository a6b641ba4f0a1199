// The rendering context and the projection, read back from a real GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "opengl/OpenGL.h"
#include "platform/Assert.h"
#include "platform/internal/TestAccess.h"
#include "render/RenderingContext.h"
#include "scene/Scene.h"
#include "tests/render/RenderingScene.h"
#include "tests/support/GLWindow.h"
#include "textures/TextureTable.h"

namespace {

TEST(RenderingContext, SetUpLeavesTheFixedStateAndNoContextCurrent) {
  TSceneWindow SceneWindow(466, 353, TSceneWindow::TStage::ContextSetUp);
  ASSERT_NE(GLContext, nullptr);
  EXPECT_EQ(CurrentGLContext(), nullptr);

  SceneWindow.MakeCurrent();
  ASSERT_NE(CurrentGLContext(), nullptr);
  GLfloat Clear[4] = {-1, -1, -1, -1};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, Clear);
  for (GLfloat Channel : Clear) EXPECT_EQ(Channel, 0.0f);
  GLint ShadeModel = 0, DepthFunc = 0;
  glGetIntegerv(GL_SHADE_MODEL, &ShadeModel);
  glGetIntegerv(GL_DEPTH_FUNC, &DepthFunc);
  EXPECT_EQ(ShadeModel, GL_SMOOTH);
  EXPECT_EQ(DepthFunc, GL_LESS);
  GLfloat ClearDepth = 0;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &ClearDepth);
  EXPECT_EQ(ClearDepth, 1.0f);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);

  // The textures were loaded into this context while set-up had it current.
  ASSERT_NE(TextureNames[1], 0);
  EXPECT_EQ(glIsTexture(TextureNames[1]), GL_TRUE);
  glBindTexture(GL_TEXTURE_2D, TextureNames[1]);
  GLint Width = 0, Height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &Width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &Height);
  EXPECT_EQ(Width, Textures[1].Width);
  EXPECT_EQ(Height, Textures[1].Height);
  EXPECT_GT(Width, 0);

  GLint DepthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &DepthBits);
  EXPECT_GE(DepthBits, 24);
  GLboolean DoubleBuffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &DoubleBuffered);
  EXPECT_EQ(DoubleBuffered, GL_TRUE);
  RecordProperty("DepthBits", DepthBits);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  SceneWindow.Release();
}

TEST(RenderingContext, WindowWithoutAGLVisualFailsWithTheGLFormatAssertion) {
  ASSERT_TRUE(StartGLTesting());
  ResetSceneState();
  // A window already made plain has no GL format to offer.
  TForm Plain("Tarvex plain window", 200, 100);
  Plain.Show();
  Application->MainForm = &Plain;
  try {
    SetupRenderingContext();
    ADD_FAILURE() << "set-up went on without a pixel format";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Chyba při nastavení PFD. (", 0), 0u) << E.what();
  }
  EXPECT_EQ(GLContext, nullptr);
  EXPECT_EQ(CurrentGLContext(), nullptr);
}

// What gluPerspective(30, Width / Height, ZNear, ZFar) must leave, column by column.
void ExpectPerspective(int Width, int Height) {
  const double Aspect = static_cast<double>(Width) / static_cast<double>(Height);
  const double Near = 0.10000000149011612, Far = 100000.0;
  const double Cot = 1.0 / std::tan(15.0 * 3.14159265358979323846 / 180.0);
  const double Expected[16] = {Cot / Aspect, 0, 0, 0, 0, Cot, 0, 0, 0, 0, (Far + Near) / (Near - Far),
                               -1, 0, 0, 2 * Far * Near / (Near - Far), 0};
  GLfloat Matrix[16];
  glGetFloatv(GL_PROJECTION_MATRIX, Matrix);
  for (int I = 0; I < 16; ++I) {
    if (std::isnan(Expected[I]))
      EXPECT_TRUE(std::isnan(Matrix[I])) << "entry " << I << " is " << Matrix[I];
    else if (std::isnan(Aspect) && I < 4)
      // The GL multiplies the loaded identity by the matrix: 0 x NaN fills the column.
      EXPECT_TRUE(std::isnan(Matrix[I]) || Matrix[I] == 0.0f) << "entry " << I << " is " << Matrix[I];
    else
      EXPECT_NEAR(Matrix[I], Expected[I], 1e-6 * std::fabs(Expected[I])) << "entry " << I;
  }
  GLint Viewport[4] = {-1, -1, -1, -1};
  glGetIntegerv(GL_VIEWPORT, Viewport);
  EXPECT_EQ(Viewport[0], 0);
  EXPECT_EQ(Viewport[1], 0);
  EXPECT_EQ(Viewport[2], Width);
  EXPECT_EQ(Viewport[3], Height);
  GLint Mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &Mode);
  EXPECT_EQ(Mode, GL_PROJECTION);
}

TEST(Projection, FollowsTheClientSize) {
  TSceneWindow SceneWindow(800, 600);
  ASSERT_EQ(SceneWindow.Form().ClientWidth(), 800);
  ASSERT_EQ(SceneWindow.Form().ClientHeight(), 600);
  SceneWindow.MakeCurrent();
  SetProjection();
  ExpectPerspective(800, 600);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  SceneWindow.Release();
}

// X11 gives no window a zero-high client area, so these sizes come from a main form
// that has no native window yet (it reports the size it asks for) while the GL
// context of a real window is current.
TEST(Projection, EmptyClientAreasPassWithoutATrapAndTheNextSizeIsSoundAgain) {
  TGLWindow Window(640, 480);
  struct TCase {
    int Width, Height;
  };
  const TCase Cases[] = {{640, 0}, {640, 480}, {0, 0}, {1, 1}};
  TForm Sized("Tarvex unshown form", 0, 0);
  TForm* Before = Application->MainForm;
  Application->MainForm = &Sized;
  InitSceneState();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Width) + " x " + std::to_string(Case.Height));
    TFormTestAccess::SetRequestedSize(Sized, Case.Width, Case.Height);
    ASSERT_EQ(Sized.ClientHeight(), Case.Height);
    SetProjection();
    ExpectPerspective(Case.Width, Case.Height);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  Application->MainForm = Before;
}

}  // namespace
