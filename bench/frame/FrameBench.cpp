// Frame rates and CPU cost of the real window under the X server, measured side by side in
// one run: the bare clear-and-swap loop, the content's own limit (a minimal program of the
// same content, ContentLimit.h) and the program's frame as the program makes it (the pump
// thread asks, the message loop serves the paint, RenderFrame), each with the cursor at rest
// and moving diagonally every frame. Rounds interleave the variants (ABBA); every ratio is
// taken within a round, then its median and range over the rounds are given.
//
//   DISPLAY=:N bench_frame [rounds, default 8] [frames per measurement, default 400] [size]
//
// The window starts at the program's 466 x 353, as the program's does; a size of WxH then
// resizes it, "max" maximises it as Enter does where the screen keeps its mode.
//
// The last line, "summary: name=value ...", is for scripts (bench/frame/compare.sh).
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/frame/ContentLimit.h"
#include "bench/support/CountingAllocator.h"
#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "platform/GLSurface.h"
#include "render/AimProbe.h"
#include "render/FrameRendering.h"
#include "render/RenderingContext.h"
#include "scene/Scene.h"
#include "tests/support/GLWindow.h"

namespace {

using TClock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

// The cursor at rest on wall 1, or stepping diagonally along it one pixel a frame, so that
// the X and the Y caption change.
constexpr int RestX = 300, RestY = 100;
bool Moving = false;
void PlaceCursor() {
  static int Step = 0;
  Scene.MouseX = Moving ? 250 + Step : RestX;
  Scene.MouseY = Moving ? 60 + Step : RestY;
  Step = (Step + 1) % 100;
}

// How the program's frames drew their labels, by TLabelPath.
long long LabelPaths[4];

void ProgramFrame() {
  PlaceCursor();
  RenderFrame();
  ++LabelPaths[static_cast<int>(LastLabelPath())];
}

void ContentLimitFrame() {
  PlaceCursor();
  TForm* Surface = MainWindowSurface();
  ContentFrame(Surface->ClientWidth(), Surface->ClientHeight());
  SwapBuffers(Surface);  // the form has no labels of its own while this runs
}

// RenderFrame's steps without the early-label path: the labels always at the swap.
void StepsFrame() {
  PlaceCursor();
  MakeGLContextCurrent(MainWindowSurface(), GLContext);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyCamera();
  DrawWalls();
  ProbeAim();
  glFlush();
  SwapBuffers(MainWindowSurface());
  MakeGLContextCurrent(nullptr, nullptr);
}

// The same steps with a clock between them, for where a frame's time goes on the
// user-interface thread: at rest the labels go with the walls, moving after the read.
enum TSection { MakeCurrent, Walls, Read, Flush, LabelsAtSwap, Swap, Release, SectionCount };
const char* const SectionNames[SectionCount] = {"make current", "clear, camera, walls (labels at rest)",
                                                "probe's read", "flush", "labels after the read", "swap",
                                                "release"};
double SectionSeconds[SectionCount];
void SectionedFrame() {
  PlaceCursor();
  auto T = TClock::now();
  auto Lap = [&T](TSection S) {
    const auto Now = TClock::now();
    SectionSeconds[S] += std::chrono::duration<double>(Now - T).count();
    T = Now;
  };
  MakeGLContextCurrent(MainWindowSurface(), GLContext);
  Lap(MakeCurrent);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyCamera();
  DrawWalls();
  if (!Moving) DrawFormLabels(MainWindowSurface());
  Lap(Walls);
  ProbeAim();
  Lap(Read);
  glFlush();
  Lap(Flush);
  if (Moving) DrawFormLabels(MainWindowSurface());
  Lap(LabelsAtSwap);
  SwapBuffers(MainWindowSurface());
  Lap(Swap);
  MakeGLContextCurrent(nullptr, nullptr);
  Lap(Release);
}

void (*PaintFrame)() = ProgramFrame;

// The program's main window: paints with the frame measured, resizes like FormResize, never
// erases. Its three labels are there for the program's frames only.
class TBenchForm : public TForm {
 public:
  TBenchForm() : TForm("Tarvex frame benchmark", 466, 353) {}
  void FormPaint() override { PaintFrame(); }
  void FormResize() override {
    if (GLContext == nullptr) return;
    MakeGLContextCurrent(this, GLContext);
    SetProjection();
    RenderFrame();
    MakeGLContextCurrent(nullptr, nullptr);
  }
  bool ClearFace() override { return true; }
  void FormDestroy() override {
    if (GLContext != nullptr) DeleteGLContext(GLContext);
    GLContext = nullptr;
  }
  void ShowLabels(bool Show) {
    for (int I = 0; I < 3; ++I) {
      if (Show && !Labels[I]) Labels[I] = std::make_unique<TLabel>(*this, 9, 6 + 16 * I, "Label" + std::to_string(I + 1));
      if (!Show) Labels[I].reset();
      AimLabels[I] = Labels[I].get();
    }
  }

 private:
  std::unique_ptr<TLabel> Labels[3];
};

TBenchForm* Form = nullptr;

void BareFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SwapBuffers(Form);
}

struct TResult {
  double Seconds = 0, CpuSeconds = 0;
  long long Allocations = 0;
};

constexpr int Warmup = 20;

// Frames in a plain loop on this thread, the context held throughout.
TResult Loop(int Frames, void (*Frame)()) {
  MakeGLContextCurrent(Form, GLContext);
  for (int I = 0; I < Warmup; ++I) Frame();
  const long long A0 = HeapAllocations();
  const double C0 = ProcessCpuSeconds();
  const auto T0 = TClock::now();
  for (int I = 0; I < Frames; ++I) Frame();
  const auto T1 = TClock::now();
  TResult R{std::chrono::duration<double>(T1 - T0).count(), ProcessCpuSeconds() - C0, HeapAllocations() - A0};
  MakeGLContextCurrent(nullptr, nullptr);
  return R;
}

// Frames as the program makes them: a thread asks for repaints, each blocking until served,
// while this thread runs the message loop and serves them in the paint handler.
TResult Pumped(int Frames, void (*Frame)()) {
  PaintFrame = Frame;
  TResult Result{};
  std::thread Pump([&] {
    {
      TRepaints Repaints(*Form);  // as the program's pump asks
      for (int I = 0; I < Warmup; ++I) Repaints.Next();
      const long long A0 = HeapAllocations();
      const double C0 = ProcessCpuSeconds();
      const auto T0 = TClock::now();
      for (int I = 0; I < Frames; ++I) Repaints.Next();
      const auto T1 = TClock::now();
      Result = {std::chrono::duration<double>(T1 - T0).count(), ProcessCpuSeconds() - C0, HeapAllocations() - A0};
    }
    Application->Terminate();
  });
  Application->Run();
  Pump.join();
  PaintFrame = ProgramFrame;
  return Result;
}

enum TVariantIndex {
  Bare, ContentRest, ContentMoving, ProgramRest, ProgramMoving, StepsRest, VariantCount
};

struct TVariant {
  const char* Name;
  bool Program;  // through the pump, with the form's labels; else a plain loop
  bool MovingCursor;
  void (*Frame)();
  std::vector<double> FrameSeconds = {}, CpuSeconds = {};  // per frame, one per round
  long long Allocations = 0, Frames = 0;
  long long Paths[4] = {};
};

TResult Measure(TVariant& V, int Frames) {
  Moving = V.MovingCursor;
  PlaceCursor();
  Form->ShowLabels(V.Program);
  std::fill(std::begin(LabelPaths), std::end(LabelPaths), 0);
  TResult R = V.Program ? Pumped(Frames, V.Frame) : Loop(Frames, V.Frame);
  for (int P = 0; P < 4; ++P) V.Paths[P] += LabelPaths[P];
  return R;
}

struct TSpread {
  double Median, Low, High;
};

TSpread Spread(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return {N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2, V.front(), V.back()};
}

// Within each round: Of(round) / By(round).
std::vector<double> PerRound(const std::vector<double>& Of, const std::vector<double>& By) {
  std::vector<double> R;
  for (std::size_t I = 0; I < Of.size(); ++I) R.push_back(Of[I] / By[I]);
  return R;
}

void PrintSpread(const char* Format, TSpread S, double Scale = 1) {
  std::printf(Format, S.Median * Scale, S.Low * Scale, S.High * Scale);
}

// The window at Size ("WxH" or "max"), once the X server has told its new size.
bool Resize(const std::string& Size) {
  int Width = 0, Height = 0;
  if (Size == "max") {
    Form->SetWindowState(TWindowState::wsMaximized);
  } else if (std::sscanf(Size.c_str(), "%dx%d", &Width, &Height) == 2 && Width > 0 && Height > 0) {
    MakeGLContextCurrent(Form, GLContext);
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), Width, Height);
    MakeGLContextCurrent(nullptr, nullptr);
  } else {
    std::fprintf(stderr, "bench_frame: a size is WxH or max, not '%s'\n", Size.c_str());
    return false;
  }
  const int Before = Form->ClientWidth() * 100000 + Form->ClientHeight();
  for (int I = 0; I < 200; ++I) {
    Application->ProcessMessages();
    const bool Done = Width ? Form->ClientWidth() == Width && Form->ClientHeight() == Height
                            : Form->ClientWidth() * 100000 + Form->ClientHeight() != Before;
    if (Done) {
      Application->ProcessMessages();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "bench_frame: the window did not take the size %s\n", Size.c_str());
  return false;
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Rounds = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 8;
  const int Frames = Argc > 2 ? std::max(1, std::atoi(Argv[2])) : 400;

  InitGLBinding();
  try {
    Application->Initialize();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_frame: %s\n", E.what());
    return 1;
  }
  Form = new TBenchForm;
  Application->MainForm = Form;
  InitSceneState();
  SetupRenderingContext();
  Form->Show();
  Application->ProcessMessages();
  if (Argc > 3 && !Resize(Argv[3])) return 1;
  PinLoadedLibraries();  // a leak report at exit can then name Mesa's libraries
  MakeGLContextCurrent(Form, GLContext);
  SetSwapInterval(0);
  GLint DepthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &DepthBits);
  const std::string Renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  StartContentLimit();
  MakeGLContextCurrent(nullptr, nullptr);
  const char* Threads = std::getenv("LP_NUM_THREADS");
  std::printf("%s, depth %d bits, swap interval %d, client %d x %d; LP_NUM_THREADS %s (%s); %d cores\n",
              Renderer.c_str(), DepthBits, ObtainedSwapInterval(), Form->ClientWidth(), Form->ClientHeight(),
              Threads ? Threads : "unset", Threads ? "set by the user" : "the driver's own count",
              static_cast<int>(std::thread::hardware_concurrency()));
  std::printf("%d rounds of %d frames, the variants interleaved forward and backward\n\n", Rounds, Frames);

  TVariant Variants[VariantCount] = {
      {"bare clear and swap", false, false, BareFrame},
      {"content limit, cursor at rest", false, false, ContentLimitFrame},
      {"content limit, cursor moving", false, true, ContentLimitFrame},
      {"program, cursor at rest", true, false, ProgramFrame},
      {"program, cursor moving", true, true, ProgramFrame},
      {"program at rest, labels at the swap", true, false, StepsFrame},
  };
  for (int Round = 0; Round < Rounds; ++Round)
    for (int K = 0; K < VariantCount; ++K) {
      TVariant& V = Variants[Round % 2 ? VariantCount - 1 - K : K];
      const TResult R = Measure(V, Frames);
      V.FrameSeconds.push_back(R.Seconds / Frames);
      V.CpuSeconds.push_back(R.CpuSeconds / Frames);
      V.Allocations += R.Allocations;
      V.Frames += Frames;
    }

  std::printf("frames per second and process CPU per presented frame, median [range] of the rounds:\n");
  for (TVariant& V : Variants) {
    const TSpread T = Spread(V.FrameSeconds), C = Spread(V.CpuSeconds);
    std::printf("  %-37s %7.1f [%6.1f-%6.1f] frames/s  %5.2f [%4.2f-%4.2f] CPU ms/frame  %.2g allocations/frame\n",
                V.Name, 1 / T.Median, 1 / T.High, 1 / T.Low, C.Median * 1e3, C.Low * 1e3, C.High * 1e3,
                static_cast<double>(V.Allocations) / static_cast<double>(V.Frames));
  }
  // Frame rate ratios: the other variant's time over this one's, in the same round.
  auto Rate = [&](int Of, int By) { return Spread(PerRound(Variants[By].FrameSeconds, Variants[Of].FrameSeconds)); };
  auto Cpu = [&](int Of, int By) { return Spread(PerRound(Variants[Of].CpuSeconds, Variants[By].CpuSeconds)); };
  std::printf("\nframe-rate ratios within each round, median [range]:\n");
  PrintSpread("  program / content limit, at rest   %.2f [%.2f-%.2f]   (goal >= 0.95)\n", Rate(ProgramRest, ContentRest));
  PrintSpread("  program / content limit, moving    %.2f [%.2f-%.2f]   (goal >= 0.95)\n", Rate(ProgramMoving, ContentMoving));
  PrintSpread("  program / bare loop, at rest       %.2f [%.2f-%.2f]\n", Rate(ProgramRest, Bare));
  PrintSpread("  program / bare loop, moving        %.2f [%.2f-%.2f]\n", Rate(ProgramMoving, Bare));
  PrintSpread("  content limit / bare loop, at rest %.2f [%.2f-%.2f]\n", Rate(ContentRest, Bare));
  PrintSpread("  content limit / bare loop, moving  %.2f [%.2f-%.2f]\n", Rate(ContentMoving, Bare));
  std::printf("CPU per frame within each round, median [range]:\n");
  PrintSpread("  program / content limit, at rest   %.2f [%.2f-%.2f]   (goal <= 1.05)\n", Cpu(ProgramRest, ContentRest));
  PrintSpread("  program / content limit, moving    %.2f [%.2f-%.2f]   (goal <= 1.05)\n", Cpu(ProgramMoving, ContentMoving));
  // What the labels drawn with the walls buy at rest: the frame time they save, per round.
  const TSpread Early = Spread(PerRound(Variants[ProgramRest].FrameSeconds, Variants[StepsRest].FrameSeconds));
  std::printf("early labels at rest save %.1f %% [%.1f-%.1f] of the frame with the labels at the swap (kept if >= 5 %%)\n",
              (1 - Early.Median) * 100, (1 - Early.High) * 100, (1 - Early.Low) * 100);
  const char* const PathNames[4] = {"none", "at the swap", "before the read", "redrawn"};
  for (int K : {ProgramRest, ProgramMoving}) {
    std::printf("label paths, %s:", Variants[K].Name);
    for (int P = 1; P < 4; ++P) std::printf("  %s %lld", PathNames[P], Variants[K].Paths[P]);
    std::printf("\n");
  }

  // Where the user-interface thread's time goes, frame by frame through the pump, at rest and
  // moving: a copy of the frame's steps with a clock between them; "between frames" is the
  // rest of each frame's interval (the message loop, the pump's wake-up and handshake).
  // Left out at a given size, where the table by size (bench/frame/sizes.sh) has no use for it,
  // unless SECTIONS is set.
  double BetweenUs[2] = {}, BindUs[2] = {};  // between frames; make current and release
  if (Argc <= 3) std::printf("\nthe user-interface thread's frame through the pump, us per frame (sums over the same frames):\n");
  for (bool Move : {false, true}) {
    if (Argc > 3 && !std::getenv("SECTIONS")) break;
    std::fill(std::begin(SectionSeconds), std::end(SectionSeconds), 0.0);
    TVariant Sectioned{"sectioned", true, Move, SectionedFrame};
    const int N = Frames * Rounds;
    const TResult R = Measure(Sectioned, N);
    // The warm-up frames were clocked too; their share is taken out in proportion.
    double Sum = 0;
    for (double& S : SectionSeconds) Sum += (S *= static_cast<double>(N) / (N + Warmup));
    std::printf("  %s: %.1f us;", Move ? "moving " : "at rest", R.Seconds / N * 1e6);
    for (int S = 0; S < SectionCount; ++S)
      std::printf("  %s %.1f (%.0f %%)", SectionNames[S], SectionSeconds[S] / N * 1e6, 100 * SectionSeconds[S] / R.Seconds);
    std::printf("  between frames %.1f (%.0f %%)\n", (R.Seconds - Sum) / N * 1e6, 100 * (1 - Sum / R.Seconds));
    BetweenUs[Move] = (R.Seconds - Sum) / N * 1e6;
    BindUs[Move] = (SectionSeconds[MakeCurrent] + SectionSeconds[Release]) / N * 1e6;
  }

  std::printf("\nsummary:");
  const char* const Keys[VariantCount] = {"bare", "content_rest", "content_moving", "program_rest",
                                          "program_moving", "steps_rest"};
  for (int K = 0; K < VariantCount; ++K)
    std::printf(" %s_us=%.1f %s_cpu_ms=%.3f", Keys[K], Spread(Variants[K].FrameSeconds).Median * 1e6, Keys[K],
                Spread(Variants[K].CpuSeconds).Median * 1e3);
  std::printf(" rest_vs_content=%.3f moving_vs_content=%.3f rest_vs_bare=%.3f moving_vs_bare=%.3f"
              " content_rest_vs_bare=%.3f content_moving_vs_bare=%.3f cpu_rest_vs_content=%.3f cpu_moving_vs_content=%.3f",
              Rate(ProgramRest, ContentRest).Median, Rate(ProgramMoving, ContentMoving).Median,
              Rate(ProgramRest, Bare).Median, Rate(ProgramMoving, Bare).Median, Rate(ContentRest, Bare).Median,
              Rate(ContentMoving, Bare).Median, Cpu(ProgramRest, ContentRest).Median,
              Cpu(ProgramMoving, ContentMoving).Median);
  std::printf(" between_rest_us=%.1f between_moving_us=%.1f bind_rest_us=%.1f", BetweenUs[0], BetweenUs[1], BindUs[0]);
  std::printf(" early_saves=%.3f allocations=%lld threads=%s\n", 1 - Early.Median,
              Variants[ProgramRest].Allocations + Variants[ProgramMoving].Allocations, Threads ? Threads : "unset");

  MakeGLContextCurrent(Form, GLContext);
  StopContentLimit();
  MakeGLContextCurrent(nullptr, nullptr);
  Form->ShowLabels(false);
  Application->DestroyMainForm();
  return 0;
}
