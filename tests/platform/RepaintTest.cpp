// The repaint asked from another thread, served on the user-interface thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <SDL.h>

#include "tests/support/GLWindow.h"

namespace {

using namespace std::chrono_literals;

// Registered events (the paint requests among them) waiting in the loop's queue now.
int QueuedRegisteredEvents() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT); }

class TPaintCountingForm : public TForm {
 public:
  TPaintCountingForm() : TForm("Tarvex repaint test", 200, 150) {}
  bool ClearFace() override {
    ++Erases;
    return true;
  }
  void FormPaint() override {
    if (Erases != Paints + 1) ErasedFirst = false;
    ++Paints;
    if (std::this_thread::get_id() != UIThread) PaintedElsewhere = true;
    if (WatchQueue) MostQueued = std::max(MostQueued.load(), QueuedRegisteredEvents());
  }
  std::atomic<int> Erases{0}, Paints{0}, MostQueued{0};
  std::atomic<bool> ErasedFirst{true}, PaintedElsewhere{false}, WatchQueue{false};
  std::thread::id UIThread = std::this_thread::get_id();
};

// The paints the window system asks for when a window is first shown are over.
void SettleExposes() {
  for (int I = 0; I < 10; ++I) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(10ms);
  }
}

class Repaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartGLTesting());
    Window = std::make_unique<TGLWindow>(std::make_unique<TPaintCountingForm>());
    Window->Release();
    SettleExposes();
  }
  TPaintCountingForm& Form() { return static_cast<TPaintCountingForm&>(Window->Form()); }
  std::unique_ptr<TGLWindow> Window;
};

TEST_F(Repaint, EachCallIsServedOnceOnTheUIThreadBeforeItReturns) {
  constexpr int Calls = 20;
  std::vector<int> PaintsDuring;
  bool AllServed = true;
  std::thread Pump([&] {
    for (int I = 0; I < Calls; ++I) {
      int Before = Form().Paints;
      AllServed = Form().Repaint() && AllServed;
      PaintsDuring.push_back(Form().Paints - Before);
    }
    Application->Terminate();
  });
  Application->Run();
  Pump.join();
  EXPECT_TRUE(AllServed);
  EXPECT_EQ(PaintsDuring, std::vector<int>(Calls, 1));
  EXPECT_TRUE(Form().ErasedFirst);
  EXPECT_FALSE(Form().PaintedElsewhere);
}

// The pump's request reaches the waiting loop without a message through the X server: while
// another client holds the server grabbed (it then serves nobody else), repaints whose paint
// needs nothing of the server are still served.
TEST_F(Repaint, WakesTheLoopWithoutTheXServer) {
  constexpr int Calls = 20;
  TOtherXClient Other(Form());
  std::atomic<int> Served{0};
  int ServedWhileGrabbed = -1;
  std::promise<void> Done;
  std::thread Pump([&] {
    for (int I = 0; I < Calls; ++I)
      if (Form().Repaint()) ++Served;
    Done.set_value();
  });
  Other.GrabServer();
  std::future<void> Finished = Done.get_future();
  std::thread Ending([&] {
    // A liveness bound only: without the server the requests take microseconds.
    Finished.wait_for(10s);
    ServedWhileGrabbed = Served;
    Other.UngrabServer();
    Finished.wait();
    Application->Terminate();
  });
  Application->Run();
  Ending.join();
  Pump.join();
  EXPECT_EQ(ServedWhileGrabbed, Calls);
  EXPECT_EQ(Served, Calls);
  EXPECT_FALSE(Form().PaintedElsewhere);
}

TEST_F(Repaint, ReturnsFalseAtOnceAfterTheLoopEnded) {
  Application->Terminate();
  Application->Run();
  int Before = Form().Paints;
  auto Result = std::async(std::launch::async, [&] { return Form().Repaint(); });
  ASSERT_EQ(Result.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(Result.get());
  EXPECT_EQ(Form().Paints, Before);
}

TEST_F(Repaint, WaitsWhileTheWindowIsHiddenAndReturnsFalseWhenTheLoopEnds) {
  TPaintCountingForm Hidden;  // never shown
  auto Result = std::async(std::launch::async, [&] { return Hidden.Repaint(); });
  EXPECT_EQ(Result.wait_for(200ms), std::future_status::timeout);
  Application->Terminate();
  EXPECT_FALSE(Application->ProcessMessages());  // reaches the terminate request
  ASSERT_EQ(Result.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(Result.get());
  EXPECT_EQ(Hidden.Paints, 0);
}

// The pump's way: each Next asks for the paint after it too, and the loop posts that request as
// it marks the paint served. Every Next is served on the loop's thread, the queue never holds
// a second request while a paint runs, and once the repaints end the loop paints no more: the
// request left ahead is dropped, not served.
TEST_F(Repaint, RepaintsAskOneAheadAndNoPaintRunsWithoutARequest) {
  constexpr int Calls = 50;
  std::atomic<int> PaintsAtTheEnd{-1};
  bool AllServed = true;
  std::thread Pump([&] {
    Form().WatchQueue = true;
    {
      TRepaints Repaints(Form());
      for (int I = 0; I < Calls; ++I) AllServed = Repaints.Next() && AllServed;
    }
    Form().WatchQueue = false;  // the terminate request comes next
    std::this_thread::sleep_for(100ms);  // a paint of the request ahead may still be under way
    PaintsAtTheEnd = Form().Paints.load();
    Application->Terminate();
  });
  const int Before = Form().Paints;
  Application->Run();
  Pump.join();
  EXPECT_TRUE(AllServed);
  // The one ahead of the last Next may have been served before the repaints ended.
  EXPECT_GE(PaintsAtTheEnd - Before, Calls);
  EXPECT_LE(PaintsAtTheEnd - Before, Calls + 1);
  EXPECT_EQ(Form().Paints, PaintsAtTheEnd) << "a paint after the repaints ended";
  EXPECT_EQ(Form().MostQueued, 0) << "a request queued while a paint ran";
  EXPECT_TRUE(Form().ErasedFirst);
  EXPECT_FALSE(Form().PaintedElsewhere);
  // Nothing of them is left for a later loop.
  for (int I = 0; I < 5; ++I) Application->ProcessMessages();
  EXPECT_EQ(Form().Paints, PaintsAtTheEnd);
}

// A form destroyed while a thread waits in its repaint: the wait ends first (false), and the
// thread lets go of the form before the destructor returns.
TEST_F(Repaint, AFormDestroyedUnderAWaitingRepaintEndsTheWaitFirst) {
  for (const bool Pumped : {false, true}) {
    SCOPED_TRACE(Pumped ? "through TRepaints" : "Repaint");
    auto Hidden = std::make_unique<TPaintCountingForm>();  // never shown: the repaint waits
    std::promise<void> Asking;
    auto Result = std::async(std::launch::async, [&, Form = Hidden.get()] {
      if (!Pumped) {
        Asking.set_value();
        return Form->Repaint();
      }
      TRepaints Repaints(*Form);
      Asking.set_value();
      bool Any = false;
      while (Repaints.Next()) Any = true;
      return Any;
    });
    Asking.get_future().wait();
    std::this_thread::sleep_for(200ms);  // into its wait
    Hidden.reset();
    ASSERT_EQ(Result.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(Result.get());
  }
}

TEST_F(Repaint, OnTheUIThreadPaintsAtOnce) {
  int Before = Form().Paints;
  EXPECT_TRUE(Form().Repaint());
  EXPECT_EQ(Form().Paints, Before + 1);
}

TEST_F(Repaint, PaintRequestsBeforeTheTerminateRequestAreServed) {
  // The pump's request is queued before the terminate request: the loop serves it.
  std::promise<void> Asked;
  std::thread Pump([&] {
    Asked.set_value();
    EXPECT_TRUE(Form().Repaint());
  });
  Asked.get_future().wait();
  // Its paint request is in the queue (a registered event) before the terminate request.
  SDL_Event Pending;
  auto Until = std::chrono::steady_clock::now() + 5s;
  while (SDL_PeepEvents(&Pending, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT) < 1 &&
         std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(1ms);
  Application->Terminate();
  Application->Run();
  Pump.join();
}

}  // namespace
