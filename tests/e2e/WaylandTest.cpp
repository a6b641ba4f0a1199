// The program on Wayland: weston nested on Xvfb, at output scales 1 and 2. At scale 2 the
// drawable has twice the pixels of the window, and the labels are rasterised and placed at that
// scale, so they look as they do at scale 1; the mouse moves over them are still theirs. The
// program's surface is found in screenshots of weston's output window, and the pointer and the
// keys reach it through xdotool on the outer X server.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/Drive.h"

using namespace Drive;

namespace {

using Clock = std::chrono::steady_clock;

// The labels as designed, in window units.
constexpr int LabelLeft = 9, LabelLine = 13;
constexpr int LabelTops[] = {6, 22, 38};
constexpr int Labels = 3;

bool IsPureBlack(TRgb C) { return C.R == 0 && C.G == 0 && C.B == 0; }

// The client area on the screen. Its corners left of and above the first label and below
// the walls are the cleared frame's pure black; the first pixel, row by row, where both are
// is its top-left corner. The title bar, the window's shadow, the background and the pointer
// have no such pair.
std::optional<TRect> FindClient(const TImage& Screen, const TRect& Output, int Scale) {
  TRect Client{0, 0, 466 * Scale, 353 * Scale};
  auto Black = [&](int Left, int Top, int Width, int Height) {
    if (Left + Width > Output.X + Output.Width || Top + Height > Output.Y + Output.Height) return false;
    for (int Y = Top; Y < Top + Height; ++Y)
      for (int X = Left; X < Left + Width; ++X)
        if (!IsPureBlack(Screen.At(X, Y))) return false;
    return true;
  };
  for (Client.Y = Output.Y; Client.Y < Output.Y + Output.Height; ++Client.Y)
    for (Client.X = Output.X; Client.X < Output.X + Output.Width; ++Client.X)
      if (Black(Client.X, Client.Y, LabelLeft - 1, LabelTops[0] - 1) &&
          Black(Client.X, Client.Y + Client.Height - 12, 12, 12))
        return Client;
  return std::nullopt;
}

// The labels' corner of the client area, in drawable pixels.
TRect LabelCorner(const TRect& Client, int Scale) { return {Client.X, Client.Y, 200 * Scale, 60 * Scale}; }

struct TInk {
  int Left = 1 << 20, Top = 1 << 20, Right = -1, Bottom = -1;  // inclusive, drawable pixels
  int Pixels = 0;
  int Height() const { return Bottom - Top + 1; }
};

struct TLabelsSeen {
  TInk Ink[Labels];
  int Stray = 0;  // yellow in none of the labels' lines
};

// The yellow of each label: in its line, 13 window units from its top, at the scale.
TLabelsSeen InkOfLabels(const TImage& Corner, int Scale) {
  TLabelsSeen Seen;
  for (int Y = 0; Y < Corner.Height; ++Y)
    for (int X = 0; X < Corner.Width; ++X) {
      if (!IsYellow(Corner.At(X, Y))) continue;
      int Line = -1;
      for (int I = 0; I < Labels; ++I)
        if (Y >= LabelTops[I] * Scale && Y < (LabelTops[I] + LabelLine) * Scale) Line = I;
      if (Line < 0) {
        ++Seen.Stray;
        continue;
      }
      TInk& Ink = Seen.Ink[Line];
      Ink.Left = std::min(Ink.Left, X);
      Ink.Right = std::max(Ink.Right, X);
      Ink.Top = std::min(Ink.Top, Y);
      Ink.Bottom = std::max(Ink.Bottom, Y);
      ++Ink.Pixels;
    }
  return Seen;
}

// What a program needs beside Env to run on weston: SDL 2.26's Wayland driver, libwayland-client
// and libdecor's plugin leave objects behind at exit that LeakSanitizer reports; the X11 tests
// keep the leak check on the program's own code.
TEnvironment WithoutLeakCheck(TEnvironment Env) {
  const char* Asan = std::getenv("ASAN_OPTIONS");
  Env.push_back(std::string("ASAN_OPTIONS=") + (Asan && *Asan ? std::string(Asan) + ":" : "") + "detect_leaks=0");
  return Env;
}

// The program's client area on weston's output once its labels are drawn, and the labels'
// corner then; nothing when the program ends first or none shows within a minute. The surface
// can still move once it has shown (its decoration comes a little later on a loaded machine):
// the client area counts as found when two pictures in a row agree on it.
std::optional<TRect> WaitForClient(const TXServer& Server, const TWeston& Weston, int Scale, TProcess& Program,
                                   TImage& Untouched) {
  std::optional<TRect> Client, Before;
  auto Same = [](const std::optional<TRect>& A, const std::optional<TRect>& B) {
    return A && B && A->X == B->X && A->Y == B->Y;
  };
  for (auto Until = Clock::now() + std::chrono::seconds(60); !Same(Client, Before) && Clock::now() < Until;
       Pause(0.3)) {
    if (!Program.Running()) return std::nullopt;
    Before = Client;
    TImage Screen = Screenshot(Server);
    if ((Client = FindClient(Screen, Weston.Output(), Scale))) {
      Untouched = Screen.Crop(LabelCorner(*Client, Scale));
      if (CountPixels(Untouched, IsYellow) == 0) Client.reset();  // no labels drawn yet
    }
  }
  if (!Same(Client, Before)) return std::nullopt;
  return Client;
}

// Runs the program on weston at the output scale: where its labels are with the pointer on
// the walls, whether they keep still while the pointer is over each of them, and the end by Esc.
void RunOnWeston(int Scale, TLabelsSeen& Seen) {
  SCOPED_TRACE("output scale " + std::to_string(Scale));
  auto Server = StartXvfb(1600, 1200, 24);
  TWeston Weston(*Server, Scale, 700, 560);
  auto Program = StartTarvex(*Server, WithoutLeakCheck(Weston.Clients()));
  auto Why = [&] { return "; " + Drive::Why(*Program) + "\nweston:\n" + Weston.LogTail(); };

  // weston hears the pointer only once it has entered the output's window from outside.
  MoveMouseOnScreen(*Server, 1599, 1199);
  TImage Untouched;
  const std::optional<TRect> Client = WaitForClient(*Server, Weston, Scale, *Program, Untouched);
  ASSERT_TRUE(Client) << "no window of the program on weston's output" << Why();
  TRect Corner = LabelCorner(*Client, Scale);

  // On the walls (off the middle, where the point's coordinates are about 0 and their signs
  // flicker), the labels show the point there. Coming from outside weston's window, the
  // pointer's first move is not passed on, so there are two.
  int WallX = Client->X + Client->Width * 5 / 8, WallY = Client->Y + Client->Height * 3 / 8;
  MoveMouseOnScreen(*Server, WallX + 1, WallY);
  Pause(0.3);
  MoveMouseOnScreen(*Server, WallX, WallY);
  Pause(0.5);
  TImage OnTheWalls = SettledScreenshot(*Server, Corner);
  ASSERT_NE(OnTheWalls, Untouched) << "the labels did not follow the pointer onto the walls" << Why();
  Seen = InkOfLabels(OnTheWalls, Scale);
  EXPECT_EQ(Seen.Stray, 0) << "yellow outside the labels' lines";
  for (int I = 0; I < Labels; ++I) {
    const TInk& Ink = Seen.Ink[I];
    SCOPED_TRACE("label at top " + std::to_string(LabelTops[I]));
    ASSERT_GT(Ink.Pixels, 20 * Scale * Scale) << "no text in the label's line";
    EXPECT_GE(Ink.Left, LabelLeft * Scale);
    EXPECT_LE(Ink.Left, (LabelLeft + 2) * Scale);
    EXPECT_GE(Ink.Top, LabelTops[I] * Scale);
    EXPECT_GE(Ink.Height(), 6 * Scale);
  }

  // Over a label the pointer's moves are the label's. Leaving the window to the background
  // tells the program nothing, and there the pointer covers no label in the picture.
  int BackgroundX = WallX < Weston.Output().X + Weston.Output().Width / 2
                        ? Weston.Output().X + Weston.Output().Width - 3 : Weston.Output().X + 2;
  int BackgroundY = WallY < Weston.Output().Y + Weston.Output().Height / 2
                        ? Weston.Output().Y + Weston.Output().Height - 3 : Weston.Output().Y + 2;
  ASSERT_EQ(Screenshot(*Server).At(BackgroundX, BackgroundY), TWeston::Background)
      << "no background at " << BackgroundX << ", " << BackgroundY;
  for (int I = 0; I < Labels; ++I) {
    const TInk& Ink = Seen.Ink[I];
    MoveMouseOnScreen(*Server, Client->X + (Ink.Left + Ink.Right) / 2, Client->Y + (Ink.Top + Ink.Bottom) / 2);
    Pause(0.5);
    MoveMouseOnScreen(*Server, BackgroundX, BackgroundY);
    Pause(0.3);
    EXPECT_EQ(SettledScreenshot(*Server, Corner), OnTheWalls)
        << "the labels changed with the pointer over the label at top " << LabelTops[I];
    MoveMouseOnScreen(*Server, WallX, WallY);
  }

  ASSERT_TRUE(Program->Running()) << Why();
  PressKey(*Server, "Escape");
  EXPECT_EQ(Program->WaitExit(30), 0) << Drive::Why(*Program);
}

}  // namespace

// A compositor that starts the program may hand it a connected socket (WAYLAND_SOCKET) and name
// no display at all: that socket is SDL's to take, and the window comes on the compositor.
TEST(Wayland, ASocketHandedOverIsTheDisplay) {
  auto Server = StartXvfb(1600, 1200, 24);
  TWeston Weston(*Server, 1, 700, 560);
  // Not closed on exec: the program is given it as its parent's child, as a compositor does.
  const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(Socket, 0) << std::strerror(errno);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  const std::string Path = Weston.Socket();
  ASSERT_LT(Path.size(), sizeof Address.sun_path) << Path;
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  ASSERT_EQ(connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0)
      << Path << ": " << std::strerror(errno);
  auto Program = StartTarvex(*Server, WithoutLeakCheck({"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY",
                                                        "WAYLAND_SOCKET=" + std::to_string(Socket)}));
  close(Socket);  // the program's now
  auto Why = [&] { return "; " + Drive::Why(*Program) + "\nweston:\n" + Weston.LogTail(); };
  TImage Untouched;
  EXPECT_TRUE(WaitForClient(*Server, Weston, 1, *Program, Untouched)) << "no window of the program on weston's output" << Why();
  Program->Signal(SIGTERM);
  EXPECT_EQ(Program->WaitExit(30), 0) << Drive::Why(*Program);
}

TEST(Wayland, LabelsAtOutputScaleTwoLookAsAtScaleOneAndKeepThePointerOverThem) {
  TLabelsSeen One, Two;
  ASSERT_NO_FATAL_FAILURE(RunOnWeston(1, One));
  ASSERT_NO_FATAL_FAILURE(RunOnWeston(2, Two));
  for (int I = 0; I < Labels; ++I) {
    SCOPED_TRACE("label at top " + std::to_string(LabelTops[I]));
    const TInk &A = One.Ink[I], &B = Two.Ink[I];
    std::printf("label at top %d: ink %dx%d at (%d, %d) at scale 1, %dx%d at (%d, %d) at scale 2\n", LabelTops[I],
                A.Right - A.Left + 1, A.Height(), A.Left, A.Top, B.Right - B.Left + 1, B.Height(), B.Left, B.Top);
    // Twice as far from the corner and twice as tall, to the pixel that each size rounds.
    EXPECT_NEAR(B.Left, 2 * A.Left, 2);
    EXPECT_NEAR(B.Top, 2 * A.Top, 2);
    EXPECT_NEAR(B.Height(), 2 * A.Height(), 2);
  }
}
