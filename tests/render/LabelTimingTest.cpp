// When the labels are drawn into a frame: with the walls before the depth read when
// the frame's inputs equal the previous frame's, at the swap otherwise, and always
// with the captions of the frame's own probe. Real frames in a real window; the
// order of the read and the label drawing is recorded on its way to the GL.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "platform/GLSurface.h"
#include "render/FrameRendering.h"
#include "scene/AimText.h"
#include "scene/Scene.h"
#include "tests/render/RenderingScene.h"
#include "textures/TextureTable.h"

namespace {

// ---- which inputs make two frames the same ----

TEST(FrameInputs, EveryInputCountsInTheirEquality) {
  const TFrameInputs Base{10, -35, 5, {1, -2, -20}, 30, 0.1f, 100000, 300, 100, 466, 353,
                          reinterpret_cast<TGLContext>(0x1000), 7};
  struct TCase {
    const char* Name;
    void (*Change)(TFrameInputs&);
  };
  const TCase Cases[] = {
      {"RotX", [](TFrameInputs& I) { I.RotX = 11; }},
      {"RotY", [](TFrameInputs& I) { I.RotY = -34; }},
      {"RotZ", [](TFrameInputs& I) { I.RotZ = 6; }},
      {"Shift.X", [](TFrameInputs& I) { I.Shift.X = 1.5f; }},
      {"Shift.Y", [](TFrameInputs& I) { I.Shift.Y = -2.5f; }},
      {"Shift.Z", [](TFrameInputs& I) { I.Shift.Z = -20.5f; }},
      {"FieldOfView", [](TFrameInputs& I) { I.FieldOfView = 31; }},
      {"ZNear", [](TFrameInputs& I) { I.ZNear = 0.2f; }},
      {"ZFar", [](TFrameInputs& I) { I.ZFar = 1000; }},
      {"MouseX", [](TFrameInputs& I) { I.MouseX = 301; }},
      {"MouseY", [](TFrameInputs& I) { I.MouseY = 99; }},
      {"ClientWidth", [](TFrameInputs& I) { I.ClientWidth = 467; }},
      {"ClientHeight", [](TFrameInputs& I) { I.ClientHeight = 352; }},
      {"Context", [](TFrameInputs& I) { I.Context = reinterpret_cast<TGLContext>(0x2000); }},
      {"captions set", [](TFrameInputs& I) { I.CaptionsSet = 8; }},
      // A camera that is not a number is never the same as itself: such frames take the
      // order that needs no prediction.
      {"RotY not a number", [](TFrameInputs& I) { I.RotY = std::numeric_limits<float>::quiet_NaN(); }},
  };
  EXPECT_TRUE(Base == Base);
  for (const TCase& Case : Cases) {
    TFrameInputs Changed = Base;
    Case.Change(Changed);
    EXPECT_FALSE(Base == Changed) << Case.Name;
    EXPECT_FALSE(Changed == Base) << Case.Name;
  }
}

// ---- what each frame drew, in order ----

struct TEvent {
  int Label;  // 0, 1, 2 for a label drawn; -1 for the depth read
  std::string Caption;
};
std::vector<TEvent> Events;
const TLabel* Labels[3];

void RecordingReadPixels(GLint X, GLint Y, GLsizei W, GLsizei H, GLenum Format, GLenum Type, GLvoid* Pixels) {
  Events.push_back({-1, {}});
  RealReadPixels(X, Y, W, H, Format, Type, Pixels);
}

void RecordLabel(const TLabel& Label) {
  for (int I = 0; I < 3; ++I)
    if (Labels[I] == &Label) Events.push_back({I, Label.Caption()});
}

// The events of each path: L for the three labels, R for the read.
const char* ExpectedOrder(TLabelPath Path) {
  switch (Path) {
    case TLabelPath::AtSwap: return "RL";
    case TLabelPath::BeforeRead: return "LR";
    case TLabelPath::Redrawn: return "LRL";
    case TLabelPath::None: break;
  }
  return "";
}

std::string Order(const std::vector<TEvent>& E) {
  std::string Text;
  for (std::size_t I = 0; I < E.size(); ++I) {
    if (E[I].Label < 0) {
      Text += 'R';
    } else if (E[I].Label == 0) {
      // The three labels in their order make one L.
      const bool Three = I + 2 < E.size() && E[I + 1].Label == 1 && E[I + 2].Label == 2;
      Text += Three ? "L" : "?";
      if (Three) I += 2;
    } else {
      Text += '?';
    }
  }
  return Text;
}

const char* PathName(TLabelPath Path) {
  switch (Path) {
    case TLabelPath::None: return "none";
    case TLabelPath::AtSwap: return "at the swap";
    case TLabelPath::BeforeRead: return "before the read";
    case TLabelPath::Redrawn: return "redrawn";
  }
  return "?";
}

class LabelTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneWindow = std::make_unique<TSceneWindow>(400, 300);
    for (int I = 0; I < 3; ++I) Labels[I] = &SceneWindow->Label(I);
    ASSERT_GT(SceneWindow->Label(0).Width(), 0) << "no font for the labels: nothing would be drawn";
    Recording = std::make_unique<TFrameRecording>(RecordingReadPixels, RecordLabel);
  }
  void TearDown() override {
    Recording.reset();
    SceneWindow.reset();
  }

  // One frame; checks what every frame must hold whichever way its labels went.
  void Frame(TLabelPath Path) {
    SCOPED_TRACE(std::string("expected ") + PathName(Path));
    Events.clear();
    RenderFrame();
    EXPECT_EQ(LastLabelPath(), Path) << "went " << PathName(LastLabelPath());
    // Off the client area there is no sample to read.
    std::string Expected = ExpectedOrder(LastLabelPath());
    if (Scene.MouseX < 0 || Scene.MouseX >= SceneWindow->Form().ClientWidth() || Scene.MouseY < 0 ||
        Scene.MouseY >= SceneWindow->Form().ClientHeight())
      std::erase(Expected, 'R');
    EXPECT_EQ(Order(Events), Expected);

    // The captions are those of this frame's probe...
    const std::string Probed[3] = {FormatAimText("X: ", Scene.AimPoint.X), FormatAimText("Y: ", Scene.AimPoint.Y),
                                   FormatAimText("Z: ", Scene.AimPoint.Z)};
    for (int I = 0; I < 3; ++I) EXPECT_EQ(SceneWindow->Label(I).Caption(), Probed[I]) << "label " << I + 1;
    // ...and what stays on the picture, the last drawing of each label, shows them.
    for (int I = 0; I < 3; ++I) {
      const TEvent* Last = nullptr;
      for (const TEvent& E : Events)
        if (E.Label == I) Last = &E;
      ASSERT_NE(Last, nullptr) << "label " << I + 1 << " not drawn";
      EXPECT_EQ(Last->Caption, Probed[I]) << "label " << I + 1;
    }
    ExpectTheSceneState();
  }

  // The GL state a frame leaves, whichever way it drew the labels.
  void ExpectTheSceneState() {
    EXPECT_EQ(CurrentGLContext(), nullptr);
    SceneWindow->MakeCurrent();
    GLint Mode = 0, Bound = 0, ModelviewDepth = 0, ProjectionDepth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &Mode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &Bound);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &ModelviewDepth);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &ProjectionDepth);
    EXPECT_EQ(Mode, GL_MODELVIEW);
    EXPECT_EQ(Bound, static_cast<GLint>(TextureNames[1]));
    EXPECT_EQ(ModelviewDepth, 1);
    EXPECT_EQ(ProjectionDepth, 1);
    for (GLenum Cap : {GL_LIGHTING, GL_LIGHT0, GL_DEPTH_TEST, GL_TEXTURE_2D})
      EXPECT_EQ(glIsEnabled(Cap), GL_TRUE) << "capability 0x" << std::hex << Cap;
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    SceneWindow->Release();
  }

  std::unique_ptr<TSceneWindow> SceneWindow;
  std::unique_ptr<TFrameRecording> Recording;
};

TEST_F(LabelTiming, TheCursorRestsMovesAndRestsAndAKeyIsHeld) {
  struct TStep {
    const char* Name;
    int MouseX, MouseY;
    bool Right, Left;
    TLabelPath Expected;
  };
  using enum TLabelPath;
  const TStep Steps[] = {
      {"first frame at the place", 300, 100, false, false, AtSwap},
      {"at rest", 300, 100, false, false, BeforeRead},
      {"still at rest", 300, 100, false, false, BeforeRead},
      {"moves", 310, 100, false, false, AtSwap},
      {"moves again", 320, 110, false, false, AtSwap},
      {"moves onto the background", 30, 150, false, false, AtSwap},
      {"rests on the background", 30, 150, false, false, BeforeRead},
      {"back on the wall", 320, 110, false, false, AtSwap},
      {"rests", 320, 110, false, false, BeforeRead},
      {"Right held: the camera turns", 320, 110, true, false, AtSwap},
      {"Right still held", 320, 110, true, false, AtSwap},
      // Right and Left together turn by +1 and -1: the camera stays, and so does the picture.
      {"Right and Left held", 320, 110, true, true, BeforeRead},
      {"Right and Left still held", 320, 110, true, true, BeforeRead},
      {"keys let go, camera where Right left it", 320, 110, false, false, BeforeRead},
      {"leaves the client area", 500, 110, false, false, AtSwap},
      {"rests outside", 500, 110, false, false, BeforeRead},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Scene.MouseX = Step.MouseX;
    Scene.MouseY = Step.MouseY;
    Scene.RightHeld = Step.Right;
    Scene.LeftHeld = Step.Left;
    const float TurnedFrom = Scene.RotY;
    Frame(Step.Expected);
    // The keys are applied once, however the frame drew its labels.
    if (Step.Right != Step.Left) {
      EXPECT_EQ(Scene.RotY, TurnedFrom + 1);
    }
  }
  Scene.RightHeld = Scene.LeftHeld = false;
}

// A caption set from outside between two frames is not what the labels would show
// if drawn before the read: that frame draws them at the swap.
TEST_F(LabelTiming, ACaptionSetFromOutsideForcesTheSwapOrder) {
  using enum TLabelPath;
  Scene.MouseX = 300;
  Scene.MouseY = 100;
  Frame(AtSwap);
  Frame(BeforeRead);
  SceneWindow->Label(1).SetCaption("Y: from outside");
  Frame(AtSwap);
  Frame(BeforeRead);
  // The same text again changes nothing, so the labels may go first.
  SceneWindow->Label(1).SetCaption(SceneWindow->Label(1).Caption());
  Frame(BeforeRead);
}

// The inputs say nothing of the walls, which never move in the program: if they did,
// the probe would change a caption after the labels went first, and the frame is drawn
// again with the new captions, the camera where the keys put it.
TEST_F(LabelTiming, ACaptionTheProbeChangesAfterAnEarlyDrawRedrawsTheFrame) {
  using enum TLabelPath;
  Scene.MouseX = 300;
  Scene.MouseY = 100;
  Frame(AtSwap);
  Frame(BeforeRead);
  const float Z[4] = {Scene.WallA[1].Z, Scene.WallB[1].Z, Scene.WallC[1].Z, Scene.WallD[1].Z};
  Scene.WallA[1].Z = Scene.WallB[1].Z = Scene.WallC[1].Z = Scene.WallD[1].Z = 2;
  const std::string Before = SceneWindow->Label(2).Caption();
  Frame(Redrawn);
  EXPECT_NE(SceneWindow->Label(2).Caption(), Before);
  EXPECT_EQ(SceneWindow->Label(2).Caption(), "Z: 2");
  Frame(BeforeRead);
  Scene.WallA[1].Z = Z[0], Scene.WallB[1].Z = Z[1], Scene.WallC[1].Z = Z[2], Scene.WallD[1].Z = Z[3];
  Frame(Redrawn);
  EXPECT_EQ(SceneWindow->Label(2).Caption(), Before);
}

// Labels drawn into the frame are not drawn again at its swap, but at the next one.
TEST_F(LabelTiming, SwapBuffersSkipsLabelsDrawnSinceTheLastSwap) {
  Events.clear();
  EXPECT_FALSE(DrawFormLabels(&SceneWindow->Form())) << "no context current";
  EXPECT_TRUE(Events.empty());

  SceneWindow->MakeCurrent();
  ASSERT_TRUE(DrawFormLabels(&SceneWindow->Form()));
  EXPECT_EQ(Order(Events), "L");
  ASSERT_TRUE(SwapBuffers(&SceneWindow->Form()));
  EXPECT_EQ(Order(Events), "L");
  ASSERT_TRUE(SwapBuffers(&SceneWindow->Form()));
  EXPECT_EQ(Order(Events), "LL");
  SceneWindow->Release();
}

}  // namespace
