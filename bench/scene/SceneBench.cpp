// One frame of the scene core: the held-key motion, the aim reconstruction and
// the three label texts, with heap allocations counted per frame. The baseline
// is a bare snprintf("%.2f") of the same three values into a stack buffer.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/CountingAllocator.h"
#include "scene/AimMath.h"
#include "scene/AimText.h"
#include "scene/Motion.h"
#include "scene/Scene.h"


namespace {

constexpr std::int32_t Width = 400;
constexpr std::int32_t Height = 300;
constexpr float Depth = 0.99600f;  // about 25 units in front of the start-up camera

void StartScene() {
  InitSceneState();
  Scene.RotX = Scene.RotY = Scene.RotZ = 0.0f;
  Scene.Shift = TCoord3{0.0f, 0.0f, -25.0f};
}

// Allocations per iteration, as a counter beside the time.
class TAllocationCount {
 public:
  explicit TAllocationCount(benchmark::State& State, const char* Name = "allocs/iter")
      : State(State), Name(Name), Start(HeapAllocations()) {}
  ~TAllocationCount() {
    State.counters[Name] = benchmark::Counter(
        static_cast<double>(HeapAllocations() - Start), benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& State;
  const char* Name;
  long long Start;
};

void BM_Frame(benchmark::State& State) {
  StartScene();
  Scene.UpHeld = Scene.DownHeld = Scene.RightHeld = Scene.LeftHeld = true;
  Scene.HomeHeld = Scene.EndHeld = Scene.PageUpHeld = Scene.PageDownHeld = true;
  std::string Texts[3];
  std::int32_t X = 300;
  TAllocationCount Count(State, "allocs/frame");
  for (auto _ : State) {
    ApplyHeldKeys();
    Scene.AimPoint = ReconstructAimPoint(Depth, X, 50, Width, Height);
    FormatAimText(Texts[0], "X: ", Scene.AimPoint.X);
    FormatAimText(Texts[1], "Y: ", Scene.AimPoint.Y);
    FormatAimText(Texts[2], "Z: ", Scene.AimPoint.Z);
    benchmark::DoNotOptimize(Texts[0].data());
    X = X == 399 ? 0 : X + 1;  // the texts change from frame to frame
  }
}

void BM_ApplyHeldKeys(benchmark::State& State) {
  StartScene();
  Scene.UpHeld = Scene.DownHeld = Scene.RightHeld = Scene.LeftHeld = true;
  Scene.HomeHeld = Scene.EndHeld = Scene.PageUpHeld = Scene.PageDownHeld = true;
  TAllocationCount Count(State);
  for (auto _ : State) {
    ApplyHeldKeys();
    benchmark::DoNotOptimize(Scene.Shift);
  }
}

void BM_ReconstructAimPoint(benchmark::State& State) {
  StartScene();
  Scene.RotX = 10.0f;
  Scene.RotY = 35.0f;
  TAllocationCount Count(State);
  std::int32_t X = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(ReconstructAimPoint(Depth, X, 50, Width, Height));
    X = X == 399 ? 0 : X + 1;
  }
}

// Three label values a frame as the probe gives them, varied over 400 frames.
float LabelValue(int Frame, int Axis) { return (Frame - 200) * 0.0223f + Axis * 3.1f; }

void BM_FormatAimText_Three(benchmark::State& State) {
  std::string Texts[3];
  int Frame = 0;
  FormatAimText(Texts[0], "X: ", -12345.67f);  // room for the longest text below
  Texts[1] = Texts[2] = Texts[0];
  TAllocationCount Count(State);
  for (auto _ : State) {
    FormatAimText(Texts[0], "X: ", LabelValue(Frame, 0));
    FormatAimText(Texts[1], "Y: ", LabelValue(Frame, 1));
    FormatAimText(Texts[2], "Z: ", LabelValue(Frame, 2));
    benchmark::DoNotOptimize(Texts[2].data());
    Frame = Frame == 399 ? 0 : Frame + 1;
  }
}

void BM_Baseline_Snprintf_Three(benchmark::State& State) {
  char Texts[3][32];
  int Frame = 0;
  TAllocationCount Count(State);
  for (auto _ : State) {
    std::snprintf(Texts[0], sizeof Texts[0], "X: %.2f", static_cast<double>(LabelValue(Frame, 0)));
    std::snprintf(Texts[1], sizeof Texts[1], "Y: %.2f", static_cast<double>(LabelValue(Frame, 1)));
    std::snprintf(Texts[2], sizeof Texts[2], "Z: %.2f", static_cast<double>(LabelValue(Frame, 2)));
    benchmark::DoNotOptimize(Texts[2][0]);
    Frame = Frame == 399 ? 0 : Frame + 1;
  }
}

void BM_RoundToHundredths(benchmark::State& State) {
  int Frame = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(RoundToHundredths(LabelValue(Frame, 0)));
    Frame = Frame == 399 ? 0 : Frame + 1;
  }
}

void BM_GeneralFloatText_Scientific(benchmark::State& State) {
  TAllocationCount Count(State);
  for (auto _ : State) benchmark::DoNotOptimize(GeneralFloatText(1.23456789012346e-17, "."));
}

}  // namespace

BENCHMARK(BM_Frame);
BENCHMARK(BM_ApplyHeldKeys);
BENCHMARK(BM_ReconstructAimPoint);
BENCHMARK(BM_FormatAimText_Three);
BENCHMARK(BM_Baseline_Snprintf_Three);
BENCHMARK(BM_RoundToHundredths);
BENCHMARK(BM_GeneralFloatText_Scientific);

BENCHMARK_MAIN();
