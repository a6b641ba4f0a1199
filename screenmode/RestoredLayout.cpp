#include "screenmode/RestoredLayout.h"

#include <algorithm>
#include <cstddef>
#include <deque>

namespace {

bool On(const TCrtcMode& C) { return C.Mode != None; }

// The two spans [A, A + ALength) and [B, B + BLength) share a pixel.
bool Share(int A, int ALength, int B, int BLength) { return A < B + BLength && B < A + ALength; }

bool Overlap(const TCrtcMode& A, const TCrtcMode& B) {
  return Share(A.X, A.Width, B.X, B.Width) && Share(A.Y, A.Height, B.Y, B.Height);
}

// Where Other goes when a picture changes from Was to Is: with the right or the bottom edge
// that it touches or that comes to cover it, if it lies beyond that edge. False when it stays.
// (Pictures only grow right and down or move so: one that comes to be covered lies beyond.)
bool Follow(const TCrtcMode& Was, const TCrtcMode& Is, TCrtcMode& Other) {
  const bool Covered = Overlap(Is, Other) && !Overlap(Was, Other);
  const int Right = Was.X + Was.Width, Bottom = Was.Y + Was.Height;
  if (Other.X >= Right &&
      (Covered || (Other.X == Right && Share(Was.Y, Was.Height, Other.Y, Other.Height)))) {
    if (Other.X == Is.X + Is.Width) return false;
    Other.X = Is.X + Is.Width;
    return true;
  }
  if (Other.Y >= Bottom &&
      (Covered || (Other.Y == Bottom && Share(Was.X, Was.Width, Other.X, Other.Width)))) {
    if (Other.Y == Is.Y + Is.Height) return false;
    Other.Y = Is.Y + Is.Height;
    return true;
  }
  return false;
}

int Scaled(int Millimetres, int Pixels, int RecordedPixels) {
  return RecordedPixels > 0 ? static_cast<int>(static_cast<long>(Millimetres) * Pixels / RecordedPixels) : 0;
}

}  // namespace

TScreenLayout RestoredLayout(const TScreenMode& Recorded, const TScreenLayout& Now) {
  TScreenLayout After = Now;
  auto& Crtcs = After.Crtcs;
  const auto Switched = static_cast<std::size_t>(
      std::find_if(Crtcs.begin(), Crtcs.end(), [&](const TCrtcMode& C) { return C.Crtc == Recorded.Crtc.Crtc; }) -
      Crtcs.begin());
  if (Switched == Crtcs.size()) return Now;

  TCrtcMode Back = Recorded.Crtc;
  if (On(Crtcs[Switched])) {
    Back.X = Crtcs[Switched].X;
    Back.Y = Crtcs[Switched].Y;
  }
  // Each change of a picture, as it was and as it is, moves those beyond its edges in turn.
  struct TChange {
    TCrtcMode Was, Is;
  };
  std::deque<TChange> Changes{{Crtcs[Switched], Back}};
  Crtcs[Switched] = Back;
  // Every move goes right or down and ends at an edge: a bound only against a fault.
  for (std::size_t Steps = 0; !Changes.empty() && Steps < 64 * Crtcs.size() * Crtcs.size(); ++Steps) {
    const TChange Change = Changes.front();
    Changes.pop_front();
    if (!On(Change.Was) || !On(Change.Is)) continue;
    for (std::size_t I = 0; I < Crtcs.size(); ++I) {
      if (I == Switched || !On(Crtcs[I]) || Crtcs[I].Crtc == Change.Is.Crtc) continue;
      const TCrtcMode Was = Crtcs[I];
      if (Follow(Change.Was, Change.Is, Crtcs[I])) Changes.push_back({Was, Crtcs[I]});
    }
  }

  int Width = 0, Height = 0;
  for (const TCrtcMode& C : Crtcs)
    if (On(C)) {
      Width = std::max(Width, C.X + C.Width);
      Height = std::max(Height, C.Y + C.Height);
    }
  After.ScreenWidth = Width;
  After.ScreenHeight = Height;
  After.ScreenWidthMM = Scaled(Recorded.ScreenWidthMM, Width, Recorded.ScreenWidth);
  After.ScreenHeightMM = Scaled(Recorded.ScreenHeightMM, Height, Recorded.ScreenHeight);
  return After;
}
