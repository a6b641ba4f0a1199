// Window events from the real X server: mouse moves, the label's hold on them,
// the capture while a button is held, keys, and the close request.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/KeyMap.h"
#include "platform/internal/TestAccess.h"
#include "tests/support/GLWindow.h"

namespace {

using namespace std::chrono_literals;

struct TMove {
  int X, Y;
  TShiftState Shift;
};

struct TKey {
  bool Down;
  TKeyCode Key;
  TShiftState Shift;
};

class TRecordingForm : public TForm {
 public:
  TRecordingForm() : TForm("Tarvex events test", 240, 160) {}
  void FormMouseMove(TShiftState Shift, int X, int Y) override { Moves.push_back({X, Y, Shift}); }
  void FormKeyDown(TKeyCode& Key, TShiftState Shift) override { Keys.push_back({true, Key, Shift}); }
  void FormKeyUp(TKeyCode& Key, TShiftState Shift) override { Keys.push_back({false, Key, Shift}); }
  void FormResize() override { ++Resizes; }
  void FormClose() override {
    ++Closes;
    TForm::FormClose();
  }
  std::vector<TMove> Moves;
  std::vector<TKey> Keys;
  int Resizes = 0, Closes = 0;
};

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartGLTesting());
    Window = std::make_unique<TGLWindow>(std::make_unique<TRecordingForm>());
    Window->Release();
    Label = std::make_unique<TLabel>(Form(), 9, 6, "Label1");
    for (int I = 0; I < 10; ++I) Pump();
  }
  void TearDown() override {
    Label.reset();
    Window.reset();
  }
  TRecordingForm& Form() { return static_cast<TRecordingForm&>(Window->Form()); }
  static void Pump() {
    Application->ProcessMessages();
    std::this_thread::sleep_for(5ms);
  }
  // Pumps events until Done holds, five seconds at most.
  static bool PumpUntil(const std::function<bool()>& Done) {
    for (auto Until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < Until;) {
      Pump();
      if (Done()) return true;
    }
    return false;
  }
  void MoveTo(int X, int Y) { SDL_WarpMouseInWindow(Target(), X, Y); }
  SDL_Window* Target() { return SDLWindowOf(&Form()); }
  static void Xdotool(const std::string& Arguments) {
    ASSERT_EQ(std::system(("xdotool " + Arguments).c_str()), 0) << "xdotool " << Arguments;
  }
  std::unique_ptr<TGLWindow> Window;
  std::unique_ptr<TLabel> Label;
};

TEST_F(Events, TheResizeHandlerRanOnceForTheShownSize) { EXPECT_EQ(Form().Resizes, 1); }

TEST_F(Events, MouseMovesComeInClientPixelsExceptOverALabel) {
  ASSERT_NE(Target(), nullptr);
  MoveTo(100, 80);
  ASSERT_TRUE(PumpUntil([&] { return !Form().Moves.empty() && Form().Moves.back().X == 100; }));
  EXPECT_EQ(Form().Moves.back().Y, 80);
  EXPECT_EQ(Form().Moves.back().Shift, 0);
  // Over the label (9, 6, as large as its font makes it) the label takes the moves, up to
  // its last row and column.
  int Right = 9 + Label->Width() - 1, Bottom = 6 + Label->Height() - 1;
  for (TMove Over : {TMove{12, 10, 0}, TMove{Right, Bottom, 0}}) {
    MoveTo(Over.X, Over.Y);
    MoveTo(150, 90);  // and this one shows the one before has been served
    ASSERT_TRUE(PumpUntil([&] { return Form().Moves.back().X == 150; }));
    Form().Moves.pop_back();
    for (const TMove& M : Form().Moves) EXPECT_FALSE(M.X == Over.X && M.Y == Over.Y) << Over.X << ", " << Over.Y;
  }
  // Just beside it and just below it the form has them again.
  for (TMove Beside : {TMove{Right + 1, 10, 0}, TMove{12, Bottom + 1, 0}}) {
    MoveTo(Beside.X, Beside.Y);
    ASSERT_TRUE(PumpUntil([&] { return Form().Moves.back().X == Beside.X && Form().Moves.back().Y == Beside.Y; }))
        << Beside.X << ", " << Beside.Y;
  }
}

TEST_F(Events, WithTheLeftButtonHeldMovesOutsideTheWindowStillCome) {
  ASSERT_NE(Target(), nullptr);
  MoveTo(120, 100);
  ASSERT_TRUE(PumpUntil([&] { return !Form().Moves.empty() && Form().Moves.back().X == 120; }));
  Xdotool("mousedown 1");
  PumpUntil([] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; });
  MoveTo(-20, -30);
  bool Outside = PumpUntil([&] { return Form().Moves.back().X == -20; });
  MoveTo(300, 200);  // beyond the client width and height
  bool Beyond = PumpUntil([&] { return Form().Moves.back().X == 300; });
  Xdotool("mouseup 1");
  PumpUntil([] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0; });
  ASSERT_TRUE(Outside);
  EXPECT_EQ(Form().Moves.back().Y, 200);
  EXPECT_TRUE(Beyond);
  bool SawNegative = false;
  for (const TMove& M : Form().Moves)
    if (M.X == -20) {
      SawNegative = true;
      EXPECT_EQ(M.Y, -30);
      EXPECT_TRUE(M.Shift & ssLeft);
    }
  EXPECT_TRUE(SawNegative);
}

TEST_F(Events, KeysComeAsKeyCodesWithTheirShiftState) {
  struct TCase {
    const char* Keys;  // as xdotool names them
    std::vector<TKey> Expected;
  };
  const TCase Cases[] = {
      {"Up", {{true, 38, 0}, {false, 38, 0}}},
      {"Return", {{true, 13, 0}, {false, 13, 0}}},
      {"KP_Enter", {{true, 13, 0}, {false, 13, 0}}},
      {"Escape", {{true, 27, 0}, {false, 27, 0}}},
      {"Next", {{true, 34, 0}, {false, 34, 0}}},
      {"KP_Up", {{true, 38, 0}, {false, 38, 0}}},  // keypad 8 with Num Lock off
      {"a", {{true, 'A', 0}, {false, 'A', 0}}},
      // xdotool lets go of the keys in the order it pressed them.
      {"shift+Home", {{true, 16, ssShift}, {true, 36, ssShift}, {false, 16, 0}, {false, 36, 0}}},
  };
  for (const TCase& C : Cases) {
    Form().Keys.clear();
    Xdotool(std::string("key ") + C.Keys);
    PumpUntil([&] { return Form().Keys.size() >= C.Expected.size(); });
    ASSERT_EQ(Form().Keys.size(), C.Expected.size()) << C.Keys;
    for (std::size_t I = 0; I < C.Expected.size(); ++I) {
      EXPECT_EQ(Form().Keys[I].Down, C.Expected[I].Down) << C.Keys << " #" << I;
      EXPECT_EQ(Form().Keys[I].Key, C.Expected[I].Key) << C.Keys << " #" << I;
      EXPECT_EQ(Form().Keys[I].Shift, C.Expected[I].Shift) << C.Keys << " #" << I;
    }
  }
}

TEST_F(Events, AHeldKeyRepeatsAsFurtherKeyDowns) {
  Form().Keys.clear();
  Xdotool("keydown Down");
  std::this_thread::sleep_for(900ms);  // past the X server's repeat delay
  Xdotool("keyup Down");
  PumpUntil([&] { return !Form().Keys.empty() && !Form().Keys.back().Down; });
  int Downs = 0;
  for (const TKey& K : Form().Keys) Downs += K.Down && K.Key == 40;
  EXPECT_GT(Downs, 1);
  ASSERT_FALSE(Form().Keys.empty());
  EXPECT_FALSE(Form().Keys.back().Down);
}

TEST_F(Events, ClosingTheWindowRunsTheCloseHandlerWhichTerminates) {
  SDL_Event Close{};
  Close.type = SDL_WINDOWEVENT;
  Close.window.event = SDL_WINDOWEVENT_CLOSE;
  Close.window.windowID = SDL_GetWindowID(Target());
  SDL_PushEvent(&Close);
  // The close handler's terminate request comes after the events pending now.
  bool Ended = false;
  for (int I = 0; I < 3 && !Ended; ++I) Ended = !Application->ProcessMessages();
  EXPECT_TRUE(Ended);
  EXPECT_EQ(Form().Closes, 1);
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace

