// The GL surface on a real window under the X server.
#include <gtest/gtest.h>

#include <cstring>

#include "opengl/OpenGL.h"
#include "render/RenderingContext.h"
#include "tests/support/GLWindow.h"

namespace {

// Checks a GL surface on a real window: the pixel format obtained, the legacy fixed-function
// context, and how a context becomes current and is let go. The fixture's tests start from a 466
// by 353 window whose context is already current, as they query GL with no set-up of their own.
// The remaining tests build a bare TForm after StartGLTesting and expect null, false or 0 where a
// GL context or format cannot be had.
class GLSurface : public GLWindowTest {
 protected:
  GLSurface() : GLWindowTest(466, 353) {}
};

TEST_F(GLSurface, WindowHasTheAskedClientSizeAndTheVisual) {
  EXPECT_GT(Window().Format(), 0);
  EXPECT_TRUE(SetGLFormat(&Window().Form(), Window().Format(), nullptr));
  EXPECT_EQ(Window().Form().ClientWidth(), 466);
  EXPECT_EQ(Window().Form().ClientHeight(), 353);
  // Either depth is accepted here, so GL's own count is compared with the reported one further
  // down instead of with a fixed number.
  int Depth = ObtainedDepthBits(&Window().Form());
  EXPECT_TRUE(Depth == 24 || Depth == 32) << Depth;
  GLint Bits[4] = {};
  glGetIntegerv(GL_RED_BITS, &Bits[0]);
  glGetIntegerv(GL_GREEN_BITS, &Bits[1]);
  glGetIntegerv(GL_BLUE_BITS, &Bits[2]);
  glGetIntegerv(GL_DEPTH_BITS, &Bits[3]);
  EXPECT_EQ(Bits[0], 8);
  EXPECT_EQ(Bits[1], 8);
  EXPECT_EQ(Bits[2], 8);
  EXPECT_EQ(Bits[3], Depth);
  // Both start at -1, so a query that wrote nothing could not pass for the expected 0.
  GLint Stencil = -1, Accum = -1;
  glGetIntegerv(GL_STENCIL_BITS, &Stencil);
  glGetIntegerv(GL_ACCUM_RED_BITS, &Accum);
  EXPECT_EQ(Stencil, 0);
  EXPECT_EQ(Accum, 0);
  GLboolean Double = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &Double);
  EXPECT_EQ(Double, GL_TRUE);
  int Interval = ObtainedSwapInterval();
  EXPECT_TRUE(Interval == 0 || Interval == 1) << Interval;
  RecordProperty("DepthBits", Depth);
  RecordProperty("SwapInterval", Interval);
  std::printf("Mesa gave depth %d bits, swap interval %d, GL %s\n", Depth, Interval,
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

TEST_F(GLSurface, ContextIsALegacyOneWithTheFixedFunctions) {
  // A core profile would refuse the matrix stack.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glPopMatrix();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLSurface, MakeCurrentAndReleaseSwitchTheContext) {
  // glGetString gives null while no context is current, which makes it the probe before, between
  // and after the switches.
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  EXPECT_TRUE(MakeGLContextCurrent(nullptr, nullptr));
  EXPECT_EQ(glGetString(GL_VERSION), nullptr);  // no context current
  EXPECT_TRUE(MakeGLContextCurrent(&Window().Form(), Window().Context()));
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

TEST_F(GLSurface, CreatingAContextLeavesNoneCurrent) {
  // With the window's own context released first, one found current afterwards could only have
  // been left so by CreateGLContext.
  Window().Release();
  TGLContext Second = CreateGLContext(&Window().Form());
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(glGetString(GL_VERSION), nullptr);
  EXPECT_TRUE(DeleteGLContext(Second));
}

TEST(GLSurfaceWithoutWindow, RefusesAFormWithoutAWindow) {
  ASSERT_TRUE(StartGLTesting());
  TForm Form("no window", 10, 10);
  EXPECT_EQ(CreateGLContext(&Form), nullptr);
  EXPECT_FALSE(SwapBuffers(&Form));
  EXPECT_EQ(ObtainedDepthBits(&Form), 0);
  EXPECT_EQ(ChooseGLFormat(nullptr, nullptr), 0);
}

TEST(GLSurfaceWithoutWindow, AFormShownWithoutAGLFormatGetsAPlainWindow) {
  ASSERT_TRUE(StartGLTesting());
  TForm Form("plain", 120, 90);
  Form.Show();
  EXPECT_TRUE(Form.HandleAllocated());
  EXPECT_EQ(Form.ClientWidth(), 120);
  EXPECT_EQ(Form.ClientHeight(), 90);
  TGLFormat GLFormat = WindowGLFormat();
  EXPECT_EQ(ChooseGLFormat(&Form, &GLFormat), 0);  // too late for a GL visual
  EXPECT_EQ(CreateGLContext(&Form), nullptr);
  Application->ProcessMessages();
}

}  // namespace
