// Frames served by the message loop, as the program's pump asks for them, while the window
// is resized from outside as a user drags its border: every presented frame is drawn,
// probed and labelled for one size, and a paint that sees a new size comes after the
// resize handler has set the projection for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "scene/AimText.h"
#include "scene/Scene.h"
#include "tests/render/RenderingScene.h"
#include "tests/support/GLWindow.h"

namespace {

using namespace std::chrono_literals;

struct TViewport {
  GLint X = -1, Y = -1, Width = -1, Height = -1;
  bool operator==(const TViewport&) const = default;
};

TViewport CurrentViewport() {
  GLint V[4] = {-1, -1, -1, -1};
  glGetIntegerv(GL_VIEWPORT, V);
  return {V[0], V[1], V[2], V[3]};
}

void PrintTo(const TViewport& V, std::ostream* Out) {
  *Out << V.Width << " x " << V.Height << " at " << V.X << ", " << V.Y;
}

// What one frame did, from the GL's side.
struct TFrame {
  bool ByResize = false;  // rendered by the resize handler, else by a paint
  int Reads = 0;
  TViewport ReadViewport;  // the scene's viewport when the probe read
  GLint ReadX = -1, ReadY = -1;
  bool ReadOutside = false;  // the row lies outside the GL's drawable
  int LabelsDrawn = 0;
  TViewport LabelViewport[3];  // at each label's last drawing
  std::string Caption[3];      // as drawn last
  TCoord3 Aim{};
  bool ContextCurrentAfter = true;
};

std::vector<TFrame> Frames;
TFrame Frame;
const TLabel* Labels[3];
std::atomic<int> LastWidth{0}, LastHeight{0};  // of the last frame, for the resizing thread

void RecordingReadPixels(GLint X, GLint Y, GLsizei W, GLsizei H, GLenum Format, GLenum Type, GLvoid* Pixels) {
  ++Frame.Reads;
  Frame.ReadViewport = CurrentViewport();
  Frame.ReadX = X;
  Frame.ReadY = Y;
  // A read outside the drawable writes nothing: a sentinel tells, and the probe's own
  // value is put back.
  GLfloat& Depth = *static_cast<GLfloat*>(Pixels);
  const GLfloat Given = Depth;
  Depth = -1;
  RealReadPixels(X, Y, W, H, Format, Type, Pixels);
  Frame.ReadOutside = Depth == -1;
  if (Frame.ReadOutside) Depth = Given;
}

void RecordLabel(const TLabel& Label) {
  for (int I = 0; I < 3; ++I)
    if (Labels[I] == &Label) {
      ++Frame.LabelsDrawn;
      Frame.LabelViewport[I] = CurrentViewport();  // the labels set it for the size they use
      Frame.Caption[I] = Label.Caption();
    }
}

// The program's paint and resize handlers, each one frame, recorded.
class TRecordingForm : public TSceneForm {
 public:
  TRecordingForm() : TSceneForm(466, 353) {}
  void FormPaint() override {
    Begin(false);
    TSceneForm::FormPaint();
    End();
  }
  void FormResize() override {
    Begin(true);
    TSceneForm::FormResize();
    End();
  }

 private:
  static void Begin(bool ByResize) {
    Frame = TFrame();
    Frame.ByResize = ByResize;
  }
  static void End() {
    Frame.Aim = Scene.AimPoint;
    Frame.ContextCurrentAfter = CurrentGLContext() != nullptr;
    if (Frames.size() < Frames.capacity()) Frames.push_back(Frame);
    LastWidth = Frame.LabelViewport[0].Width;
    LastHeight = Frame.LabelViewport[0].Height;
  }
};

class FrameAfterResize : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneWindow = std::make_unique<TSceneWindow>(std::make_unique<TRecordingForm>());
    for (int I = 0; I < 3; ++I) Labels[I] = &SceneWindow->Label(I);
    ASSERT_GT(SceneWindow->Label(0).Width(), 0) << "no font for the labels: nothing would be drawn";
    Frames.clear();
    Frames.reserve(50000);
    Recording = std::make_unique<TFrameRecording>(RecordingReadPixels, RecordLabel);
  }
  void TearDown() override {
    Recording.reset();
    SceneWindow.reset();
    Frames = {};
  }
  std::unique_ptr<TSceneWindow> SceneWindow;
  std::unique_ptr<TFrameRecording> Recording;
};

TEST_F(FrameAfterResize, EveryPresentedFrameHasOneSizeForItsPictureProbeAndLabels) {
  // Close to wall 2 and looking at it aslant, so that it fills the view at every size
  // below and its depth differs from pixel to pixel: a probe that reads the picture of
  // another size finds a point on no wall.
  Scene.RotY = 120;
  Scene.Shift = TCoord3{-3, 0, -6};
  Scene.MouseX = 150;
  Scene.MouseY = 100;
  struct TSize {
    int Width, Height;
  };
  const TSize Sizes[] = {{600, 420}, {380, 300}, {700, 480}, {466, 353}, {320, 240}, {640, 440},
                         {500, 360}, {420, 330}, {680, 460}, {350, 260}, {560, 400}, {466, 353}};

  TOtherXClient User(SceneWindow->Form());
  std::vector<std::string> Late;
  std::thread Pump([&] {  // as the program's pump asks
    TRepaints Repaints(SceneWindow->Form());
    while (Repaints.Next()) {
    }
  });
  std::thread Resizing([&] {
    for (int Pass = 0; Pass < 2; ++Pass)
      for (const TSize& S : Sizes) {
        User.Resize(S.Width, S.Height);
        // Frames come back to back; a few at the new size, then on.
        const auto Until = std::chrono::steady_clock::now() + 20s;
        while ((LastWidth != S.Width || LastHeight != S.Height) && std::chrono::steady_clock::now() < Until)
          std::this_thread::sleep_for(1ms);
        if (LastWidth != S.Width || LastHeight != S.Height)
          Late.push_back(std::to_string(S.Width) + " x " + std::to_string(S.Height));
        std::this_thread::sleep_for(15ms);
      }
    Application->Terminate();
  });
  Application->Run();
  Resizing.join();
  Pump.join();

  EXPECT_TRUE(Late.empty()) << "no frame came at " << Late.size() << " sizes, the first " << Late.front();
  ASSERT_LT(Frames.size(), Frames.capacity()) << "more frames than recorded";
  int Resizes = 0;
  // What the resize handler last set: at first the size the window was shown with.
  TViewport Resized{0, 0, 466, 353};
  int Checked = 0, Outside = 0;
  // Up to the first frame that is wrong: the ones after it say nothing new.
  for (std::size_t N = 0; N < Frames.size() && !HasFailure(); ++N) {
    const TFrame& F = Frames[N];
    SCOPED_TRACE("frame " + std::to_string(N) + (F.ByResize ? " (resize)" : " (paint)"));
    ASSERT_EQ(F.Reads, 1);
    ASSERT_GE(F.LabelsDrawn, 3);
    const TViewport& Labelled = F.LabelViewport[0];
    EXPECT_EQ(F.LabelViewport[1], Labelled);
    EXPECT_EQ(F.LabelViewport[2], Labelled);
    // The picture's viewport is the size the labels were laid out for...
    EXPECT_EQ(F.ReadViewport, Labelled) << "scene and labels";
    // ...and the probe read the cursor's pixel of that size.
    EXPECT_EQ(F.ReadX, Scene.MouseX);
    EXPECT_EQ(F.ReadY, F.ReadViewport.Height - 1 - Scene.MouseY) << "the scene's height";
    if (F.ByResize) {
      ++Resizes;
      Resized = F.ReadViewport;
    } else {
      EXPECT_EQ(F.ReadViewport, Resized) << "a paint at a size the resize handler has not seen";
    }
    // What the labels show lies on wall 2, and is this frame's own probe. The server can
    // have made the window smaller before SDL has read of it: that frame is drawn for the
    // size SDL knows, and its read can fall outside the smaller drawable, where nothing
    // is hit.
    if (F.ReadOutside) {
      ++Outside;
      EXPECT_EQ(F.Aim.X, 0.0f);
      EXPECT_EQ(F.Aim.Y, 0.0f);
      EXPECT_EQ(F.Aim.Z, 0.0f);
    } else {
      EXPECT_NEAR(F.Aim.X, 6.0f, 0.02f) << "Y " << F.Aim.Y << " Z " << F.Aim.Z;
      EXPECT_GT(F.Aim.Z, 0.0f);
      EXPECT_LT(F.Aim.Z, 12.0f);
    }
    EXPECT_EQ(F.Caption[0], FormatAimText("X: ", F.Aim.X));
    EXPECT_EQ(F.Caption[1], FormatAimText("Y: ", F.Aim.Y));
    EXPECT_EQ(F.Caption[2], FormatAimText("Z: ", F.Aim.Z));
    EXPECT_FALSE(F.ContextCurrentAfter) << "the frame left its context current";
    ++Checked;
  }
  // The first size is the one shown; every size after it came with one resize at least.
  EXPECT_GE(Resizes, 2 * static_cast<int>(std::size(Sizes)));
  EXPECT_GT(Checked, Resizes);
  RecordProperty("Frames", Checked);
  RecordProperty("Resizes", Resizes);
  RecordProperty("ReadOutsideTheDrawable", Outside);
}

}  // namespace
