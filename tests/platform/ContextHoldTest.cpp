// A context released while the message loop runs stays bound to the loop's thread, released
// in all the program is told, until another context needs it or the loop ends; outside a loop the
// release is real (GLSurfaceTest). Real contexts, operations served by the real loop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <SDL.h>

#include "opengl/OpenGL.h"
#include "tests/support/GLWindow.h"

namespace {

// A form whose paint runs what the test gives it, on the user-interface thread.
class TScriptedForm : public TForm {
 public:
  TScriptedForm() : TForm("Tarvex context test", 200, 150) {}
  bool ClearFace() override { return true; }
  void FormPaint() override {
    if (Paint) Paint();
  }
  std::function<void()> Paint;
};

class ContextHold : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartGLTesting());
    Window = std::make_unique<TGLWindow>(std::make_unique<TScriptedForm>());
    Window->Release();
  }
  void TearDown() override {
    Form().Paint = nullptr;
    Window.reset();
  }
  TScriptedForm& Form() { return static_cast<TScriptedForm&>(Window->Form()); }
  TGLContext Context() const { return Window->Context(); }

  // One operation as the program's frame has it: current, drawn, presented, released.
  bool Operation(TGLContext Which) {
    const bool Made = MakeGLContextCurrent(&Form(), Which);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers(&Form());
    MakeGLContextCurrent(nullptr, nullptr);
    return Made && CurrentGLContext() == nullptr;
  }

  // The loop runs on this thread while Other runs on a thread of its own; then the loop ends.
  void WhileTheLoopRuns(const std::function<void()>& Other) {
    std::thread Beside([&] {
      Other();
      Application->Terminate();
    });
    Application->Run();
    Beside.join();
  }

  std::unique_ptr<TGLWindow> Window;
};

TEST_F(ContextHold, StaysBoundFromOneOperationToTheNextAndGoesWhenTheLoopEnds) {
  struct TPaint {
    TGLContext Told, Bound;  // at the paint's start
    bool Done;
  };
  std::vector<TPaint> Paints;
  Form().Paint = [&] { Paints.push_back({CurrentGLContext(), BoundContext(), Operation(Context())}); };
  WhileTheLoopRuns([&] {
    for (int I = 0; I < 5; ++I) EXPECT_TRUE(Form().Repaint());
  });
  ASSERT_GE(Paints.size(), 5u);
  for (std::size_t I = 0; I < Paints.size(); ++I) {
    SCOPED_TRACE("paint " + std::to_string(I));
    EXPECT_TRUE(Paints[I].Done) << "not made current, or still current after its release";
    EXPECT_EQ(Paints[I].Told, nullptr) << "released, as the program is told";
    if (I > 0) {
      EXPECT_EQ(Paints[I].Bound, Context()) << "bound still, from the paint before";
    }
  }
  // Nobody is left to give it up once the loop has ended: it is released for real.
  EXPECT_EQ(BoundContext(), nullptr);
  EXPECT_EQ(glGetString(GL_VERSION), nullptr);
}

// Every GL call of the program is on the loop's thread: another thread is refused the context
// held there, and cannot delete it, and the loop goes on drawing with it.
TEST_F(ContextHold, AnotherThreadCannotTakeOrDeleteItWhileTheLoopsThreadHoldsIt) {
  std::vector<bool> Made;
  Form().Paint = [&] { Made.push_back(Operation(Context())); };
  bool Got = true, Deleted = true;
  TGLContext BoundThere = Context();
  WhileTheLoopRuns([&] {
    ASSERT_TRUE(Form().Repaint());  // the loop's thread holds it now
    Got = MakeGLContextCurrent(&Form(), Context());
    BoundThere = BoundContext();
    Deleted = DeleteGLContext(Context());
    SDL_TLSCleanup();  // what SDL's own threads do at their end with the per-thread data it kept
    EXPECT_TRUE(Form().Repaint());
  });
  EXPECT_FALSE(Got);
  EXPECT_EQ(BoundThere, nullptr);
  EXPECT_FALSE(Deleted);
  ASSERT_GE(Made.size(), 2u);
  for (bool M : Made) EXPECT_TRUE(M);
}

TEST_F(ContextHold, AnotherContextTakesItsPlaceAndAHeldContextCanBeDeleted) {
  TGLContext Second = CreateGLContext(&Form());
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(BoundContext(), nullptr) << "creating a context leaves it current nowhere";
  int Step = 0;
  TGLContext BoundBeforeDelete = nullptr, BoundAfterDelete = Context();
  bool FirstDone = false, SecondDone = false, Deleted = false;
  Form().Paint = [&] {
    switch (Step++) {
      case 0:
        FirstDone = Operation(Context());
        break;
      case 1:
        SecondDone = Operation(Second) && BoundContext() == Second;
        break;
      case 2:
        BoundBeforeDelete = BoundContext();
        Deleted = DeleteGLContext(Second);
        BoundAfterDelete = BoundContext();
        break;
      default:
        break;
    }
  };
  WhileTheLoopRuns([&] {
    for (int I = 0; I < 3; ++I) Form().Repaint();
  });
  EXPECT_TRUE(FirstDone);
  EXPECT_TRUE(SecondDone);
  EXPECT_EQ(BoundBeforeDelete, Second);
  EXPECT_TRUE(Deleted);
  EXPECT_EQ(BoundAfterDelete, nullptr);
  EXPECT_EQ(CurrentGLContext(), nullptr);
}

}  // namespace
