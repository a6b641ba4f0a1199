// Frame rates of the real window under the X server, measured side by side in one
// run: the bare clear-and-swap loop (the limit) against the program's frame with and
// without its parts, and the heap allocations of a frame in steady state. The frame
// is measured with the cursor at rest (the labels go with the walls, before the read)
// and with a cursor that moves every frame (the labels after the read, at the swap).
//
//   DISPLAY=:N bench_frame [rounds, default 6] [frames per measurement, default 400]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "AimProbe.h"
#include "Forms.h"
#include "FrameRendering.h"
#include "GLSurface.h"
#include "GLWindow.h"
#include "OpenGL.h"
#include "RenderingContext.h"
#include "CountingAllocator.h"
#include "Scene.h"


namespace {

using TClock = std::chrono::steady_clock;

// How the last measured frames drew their labels, counted by TLabelPath.
long long LabelPaths[4];

void StillFrame() {
  RenderFrame();
  ++LabelPaths[static_cast<int>(LastLabelPath())];
}

// The cursor steps along wall 1, one pixel a frame: every frame has new inputs and,
// mostly, new captions.
void MovingFrame() {
  static int Step = 0;
  MouseX = 250 + Step;
  Step = (Step + 1) % 100;
  StillFrame();
}

// What the paint handler renders: RenderFrame, or the frame without the probe.
void (*PaintFrame)() = StillFrame;

// The program's main window: paints with RenderFrame, resizes like FormResize, never
// erases. The labels come and go with the variant measured.
class TBenchForm : public TForm {
 public:
  TBenchForm() : TForm("Tarvex frame benchmark", 466, 353) {}
  void FormPaint() override { PaintFrame(); }
  void FormResize() override {
    if (GLContext == nullptr) return;
    wglMakeCurrent(this, GLContext);
    SetProjection();
    StillFrame();
    wglMakeCurrent(nullptr, nullptr);
  }
  bool ClearFace() override { return true; }
  void FormDestroy() override {
    if (GLContext != nullptr) wglDeleteContext(GLContext);
    GLContext = nullptr;
  }

  // The three labels where the program has them, or none (AimLabels null).
  void ShowLabels(bool Show) {
    for (int I = 0; I < 3; ++I) {
      if (Show && !Labels[I]) Labels[I] = std::make_unique<TLabel>(*this, 9, 6 + 16 * I, "Label");
      if (!Show) Labels[I].reset();
      AimLabels[I] = Labels[I].get();
    }
  }

 private:
  std::unique_ptr<TLabel> Labels[3];
};

TBenchForm* Form = nullptr;

// RenderFrame's steps at rest without ProbeAim: the labels with the walls.
void RenderFrameWithoutProbe() {
  wglMakeCurrent(Form, GLContext);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyCamera();
  DrawWalls();
  DrawFormLabels(Form);
  glFlush();
  SwapBuffers(Form);
  wglMakeCurrent(nullptr, nullptr);
}

// RenderFrame's steps with a clock between them: where a direct frame's time goes.
// The GL queues the walls; the probe's read waits until they are rasterised; the
// swap draws the labels, rasterises them and presents.
enum TSection { MakeCurrent, ClearAndWalls, Probe, Flush, LabelsAndSwap, Release, SectionCount };
const char* const SectionNames[SectionCount] = {"make current", "clear, camera, walls", "probe (read)",
                                                "flush", "labels and swap", "release"};
double SectionSeconds[SectionCount];

bool SectionProbe = true;

void RenderFrameInSections() {
  auto T = TClock::now();
  auto Lap = [&T](TSection S) {
    const auto Now = TClock::now();
    SectionSeconds[S] += std::chrono::duration<double>(Now - T).count();
    T = Now;
  };
  wglMakeCurrent(Form, GLContext);
  Lap(MakeCurrent);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyCamera();
  DrawWalls();
  Lap(ClearAndWalls);
  if (SectionProbe) ProbeAim();
  Lap(Probe);
  glFlush();
  Lap(Flush);
  SwapBuffers(Form);
  Lap(LabelsAndSwap);
  wglMakeCurrent(nullptr, nullptr);
  Lap(Release);
}

// The walls alone, with the context kept current: what the scene itself costs.
void WallsFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ApplyCamera();
  DrawWalls();
  SwapBuffers(Form);
}

void EmptyFrame() {}

void BareFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SwapBuffers(Form);
}

struct TResult {
  double Seconds;
  long long Allocations;
};

constexpr int Warmup = 20;

// Frames rendered on this thread in a plain loop.
TResult Loop(int Frames, void (*Frame)()) {
  for (int I = 0; I < Warmup; ++I) Frame();
  const long long A0 = HeapAllocations();
  const auto T0 = TClock::now();
  for (int I = 0; I < Frames; ++I) Frame();
  const auto T1 = TClock::now();
  return {std::chrono::duration<double>(T1 - T0).count(), HeapAllocations() - A0};
}

// Frames as the program makes them: a thread asks for repaints, each blocking until
// served, while this thread runs the message loop and serves them in the paint handler.
TResult Pumped(int Frames) {
  TResult Result{};
  std::thread Pump([&] {
    for (int I = 0; I < Warmup; ++I) Form->Repaint();
    const long long A0 = HeapAllocations();
    const auto T0 = TClock::now();
    for (int I = 0; I < Frames; ++I) Form->Repaint();
    const auto T1 = TClock::now();
    Result = {std::chrono::duration<double>(T1 - T0).count(), HeapAllocations() - A0};
    Application->Terminate();
  });
  Application->Run();
  Pump.join();
  return Result;
}

struct TVariant {
  const char* Name;
  bool Labels;
  bool ByPump;
  bool KeepCurrent;  // the loop holds the context instead of each frame
  void (*Frame)();
  std::vector<double> FrameTimes = {};  // seconds per frame, one per round
  long long Allocations = 0;
  long long Frames = 0;
};

TResult Measure(TVariant& V, int Frames) {
  Form->ShowLabels(V.Labels);
  if (V.ByPump) {
    PaintFrame = V.Frame;
    TResult R = Pumped(Frames);
    PaintFrame = StillFrame;
    return R;
  }
  if (V.KeepCurrent) wglMakeCurrent(Form, GLContext);
  TResult R = Loop(Frames, V.Frame);
  wglMakeCurrent(nullptr, nullptr);
  return R;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Rounds = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 6;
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
  PinLoadedLibraries();  // a leak report at exit can then name Mesa's libraries
  wglMakeCurrent(Form, GLContext);
  SetSwapInterval(0);
  GLint DepthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &DepthBits);
  const std::string Renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  wglMakeCurrent(nullptr, nullptr);
  // The cursor on wall 1: every frame reads a hit. At rest the captions stay the same;
  // the moving variants step it along the wall.
  constexpr int RestX = 300;
  MouseY = 100;

  enum {
    Bare, Walls, Full, NoProbe, NoLabels, FullMoving, NoLabelsMoving, Direct, DirectNoLabels,
    DirectMoving, DirectNoLabelsMoving, PumpAlone, Count
  };
  TVariant Variants[Count] = {
      {"bare clear and swap", false, false, true, BareFrame},
      {"walls only", false, false, true, WallsFrame},
      {"full frame, pumped", true, true, false, StillFrame},
      {"no probe, pumped", true, true, false, RenderFrameWithoutProbe},
      {"no labels, pumped", false, true, false, StillFrame},
      {"full, moving, pumped", true, true, false, MovingFrame},
      {"no labels, moving, pumped", false, true, false, MovingFrame},
      {"full frame, direct", true, false, false, StillFrame},
      {"no labels, direct", false, false, false, StillFrame},
      {"full, moving, direct", true, false, false, MovingFrame},
      {"no labels, moving, direct", false, false, false, MovingFrame},
      {"pump, empty paint", false, true, false, EmptyFrame},
  };
  long long FullPaths[2][4] = {};  // label paths of the full frame: at rest, moving
  std::printf("%s, depth %d bits, swap interval %d, client %d x %d, %d rounds of %d frames\n",
              Renderer.c_str(), DepthBits, ObtainedSwapInterval(), Form->ClientWidth(),
              Form->ClientHeight(), Rounds, Frames);

  // Forward, then backward (ABBA): a drift of the machine falls on every variant alike.
  for (int Round = 0; Round < Rounds; ++Round)
    for (int K = 0; K < Count; ++K) {
      const int Index = Round % 2 ? Count - 1 - K : K;
      TVariant& V = Variants[Index];
      MouseX = RestX;
      std::fill(std::begin(LabelPaths), std::end(LabelPaths), 0);
      const TResult R = Measure(V, Frames);
      if (Index == Full || Index == FullMoving)
        for (int P = 0; P < 4; ++P) FullPaths[Index == FullMoving][P] += LabelPaths[P];
      V.FrameTimes.push_back(R.Seconds / Frames);
      V.Allocations += R.Allocations;
      V.Frames += Frames;
    }

  double T[Count];
  for (int K = 0; K < Count; ++K) {
    T[K] = Median(Variants[K].FrameTimes);
    std::printf("  %-26s %8.1f frames/s  %7.1f us/frame  (%.2f allocations/frame)\n", Variants[K].Name,
                1 / T[K], T[K] * 1e6, static_cast<double>(Variants[K].Allocations) / Variants[K].Frames);
  }
  auto Share = [&](int Without) { return 100 * (T[Full] - T[Without]) / T[Full]; };
  auto LabelsShare = [&](int With, int Without) { return 100 * (T[With] - T[Without]) / T[With]; };
  std::printf("full/bare = %.2f   (goal >= 0.80; the baseline is the bare clear-and-swap loop)\n", T[Bare] / T[Full]);
  std::printf("walls/bare = %.2f   (the walls alone, context held: the most the full frame can reach)\n",
              T[Bare] / T[Walls]);
  std::printf("full/walls = %.2f   (what the frame's own steps leave of the walls-only rate)\n",
              T[Walls] / T[Full]);
  std::printf("probe share = %.1f %%   (goal <= 5 %%)\n", Share(NoProbe));
  std::printf("labels share, cursor at rest = %.1f %%   (goal <= 5 %%; pumped)\n", Share(NoLabels));
  std::printf("labels share, moving cursor = %.1f %%   (pumped; each frame has new inputs: labels after the read)\n",
              LabelsShare(FullMoving, NoLabelsMoving));
  std::printf("a moving cursor costs %.1f us/frame (%.1f %% of the frame at rest), %.1f us of it for the labels\n",
              (T[FullMoving] - T[Full]) * 1e6, 100 * (T[FullMoving] - T[Full]) / T[Full],
              (T[FullMoving] - T[NoLabelsMoving] - (T[Full] - T[NoLabels])) * 1e6);
  std::printf("pump share = %.1f %%   (goal <= 5 %%; the pump's round trip alone: %.1f us)\n", Share(Direct),
              T[PumpAlone] * 1e6);
  std::printf("labels share, direct: cursor at rest = %.1f %%, moving cursor = %.1f %%\n",
              LabelsShare(Direct, DirectNoLabels), LabelsShare(DirectMoving, DirectNoLabelsMoving));
  const char* const PathNames[4] = {"none", "at the swap", "before the read", "redrawn"};
  for (int Moving = 0; Moving < 2; ++Moving) {
    std::printf("labels of the full pumped frame, %s:", Moving ? "moving cursor" : "cursor at rest");
    for (int P = 1; P < 4; ++P) std::printf("  %s %lld", PathNames[P], FullPaths[Moving][P]);
    std::printf("\n");
  }
  std::printf("allocations per frame = %.3g   (full frame, pumped; goal 0)\n",
              static_cast<double>(Variants[Full].Allocations) / Variants[Full].Frames);

  // Where the time of a direct frame goes, with and without the labels and the probe,
  // the labels at the swap (the moving cursor's order).
  MouseX = RestX;
  for (bool Labels : {true, false})
    for (bool Probe : {true, false}) {
      Form->ShowLabels(Labels);
      SectionProbe = Probe;
      std::fill(std::begin(SectionSeconds), std::end(SectionSeconds), 0.0);
      const TResult R = Loop(Frames * Rounds, RenderFrameInSections);
      std::printf("direct frame %s labels, %s probe: %7.1f us;", Labels ? "with" : "  no", Probe ? "with" : "  no",
                  R.Seconds / (Frames * Rounds) * 1e6);
      for (int S = 0; S < SectionCount; ++S)
        std::printf("  %s %.1f", SectionNames[S], SectionSeconds[S] / (Frames * Rounds + Warmup) * 1e6);
      std::printf("\n");
    }

  Form->ShowLabels(false);
  Application->DestroyMainForm();
  return 0;
}
