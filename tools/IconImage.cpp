#include "tools/IconImage.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "tools/GlassImage.h"

namespace {

struct TVec {
  double X, Y, Z;
};
TVec operator+(TVec A, TVec B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TVec operator*(double K, TVec A) { return {K * A.X, K * A.Y, K * A.Z}; }
double Dot(TVec A, TVec B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }

// The corner: both walls stand on the vertical edge through the origin and run towards the
// viewer at 45 degrees. The eye sits a little right of and above the corner's middle, so
// the two walls differ and the corner reads as one.
constexpr double WallLength = 1.0, HalfHeight = 0.72;
constexpr TVec Eye{0.28, 0.34, 3.0};
constexpr double Diagonal = 0.70710678118654752;

struct TWall {
  TVec Along;   // unit vector from the corner edge outwards
  TVec Normal;  // of its plane, which holds the corner edge
  double Light;
  bool Mirrored;  // the left wall's picture runs from its outer edge in
};
constexpr TWall Walls[2] = {{{-Diagonal, 0, Diagonal}, {Diagonal, 0, Diagonal}, 0.80, true},
                            {{Diagonal, 0, Diagonal}, {Diagonal, 0, -Diagonal}, 1.00, false}};

constexpr int TextureSide = 256;
constexpr int SamplesPerAxis = 4;

struct TColour {
  double R, G, B, A;  // premultiplied by A
};
TColour Over(TColour Top, TColour Under) {
  const double Rest = 1.0 - Top.A;
  return {Top.R + Under.R * Rest, Top.G + Under.G * Rest, Top.B + Under.B * Rest, Top.A + Under.A * Rest};
}
constexpr TColour Yellow{1.0, 0.84, 0.13, 1.0};
constexpr TColour Halo{0.03 * 0.45, 0.05 * 0.45, 0.07 * 0.45, 0.45};

// Screen position (Y up, on the plane one unit in front of the eye) of a world point.
std::pair<double, double> Project(TVec P) {
  const double Depth = Eye.Z - P.Z;
  return {(P.X - Eye.X) / Depth, (P.Y - Eye.Y) / Depth};
}

// Where a wall lies, on the picture's own scale: pixels are mapped onto the screen plane so
// that the walls fill the icon with a small margin, centred.
struct TView {
  double Scale, CentreX, CentreY;
  int Side;
  double ScreenX(double Px) const { return CentreX + (Px - Side / 2.0) / Scale; }
  double ScreenY(double Py) const { return CentreY - (Py - Side / 2.0) / Scale; }
  double PixelX(double Sx) const { return Side / 2.0 + (Sx - CentreX) * Scale; }
  double PixelY(double Sy) const { return Side / 2.0 - (Sy - CentreY) * Scale; }
};

TView FitView(int Side) {
  double MinX = 1e9, MaxX = -1e9, MinY = 1e9, MaxY = -1e9;
  for (const TWall& Wall : Walls)
    for (double T : {0.0, WallLength})
      for (double Y : {-HalfHeight, HalfHeight}) {
        auto [X, Yp] = Project(TVec{0, Y, 0} + T * Wall.Along);
        MinX = std::min(MinX, X), MaxX = std::max(MaxX, X);
        MinY = std::min(MinY, Yp), MaxY = std::max(MaxY, Yp);
      }
  const double Margin = std::max(1.0, 0.04 * Side);  // at least a clear pixel round the walls
  const double Room = Side - 2 * Margin;
  return {Room / std::max(MaxX - MinX, MaxY - MinY), (MinX + MaxX) / 2, (MinY + MaxY) / 2, Side};
}

struct TWallHit {
  const TWall* Wall;
  double U, V;  // texture position, V from the top down
  double Along;  // 0 at the corner edge, 1 at the outer edge
};

// The nearer wall that the ray through this screen point meets, if any.
std::optional<TWallHit> WallAt(double Sx, double Sy) {
  const TVec Direction{Sx, Sy, -1.0};
  std::optional<TWallHit> Nearest;
  double NearestDistance = 0;
  for (const TWall& Wall : Walls) {
    const double Facing = Dot(Wall.Normal, Direction);
    if (std::fabs(Facing) < 1e-12) continue;
    const double Distance = -Dot(Wall.Normal, Eye) / Facing;
    if (Distance <= 0 || (Nearest && Distance >= NearestDistance)) continue;
    const TVec P = Eye + Distance * Direction;
    const double Along = Dot(P, Wall.Along) / WallLength;
    if (Along < 0 || Along > 1 || std::fabs(P.Y) > HalfHeight) continue;
    Nearest = TWallHit{&Wall, Wall.Mirrored ? 1 - Along : Along, (HalfHeight - P.Y) / (2 * HalfHeight), Along};
    NearestDistance = Distance;
  }
  return Nearest;
}

// Bilinear sample of the glass picture, 0..1 per channel.
TColour Texel(const std::vector<std::uint8_t>& Glass, double U, double V) {
  const double X = std::clamp(U * TextureSide - 0.5, 0.0, TextureSide - 1.0);
  const double Y = std::clamp(V * TextureSide - 0.5, 0.0, TextureSide - 1.0);
  const int X0 = static_cast<int>(X), Y0 = static_cast<int>(Y);
  const int X1 = std::min(X0 + 1, TextureSide - 1), Y1 = std::min(Y0 + 1, TextureSide - 1);
  const double Fx = X - X0, Fy = Y - Y0;
  double Channel[3];
  for (int C = 0; C < 3; ++C) {
    auto At = [&](int Px, int Py) { return Glass[(static_cast<std::size_t>(Py) * TextureSide + Px) * 3 + C] / 255.0; };
    Channel[C] = (At(X0, Y0) * (1 - Fx) + At(X1, Y0) * Fx) * (1 - Fy) + (At(X0, Y1) * (1 - Fx) + At(X1, Y1) * Fx) * Fy;
  }
  return {Channel[0], Channel[1], Channel[2], 1.0};
}

// The yellow marks, in pixels: the aim point on the right wall with a ring round it, and the
// three label lines in the top-left corner. Small icons keep only the dot.
struct TMarks {
  double AimX, AimY, DotRadius, RingRadius, RingHalfWidth, HaloWidth;
  bool Ring, Labels;
  double LabelLeft, LabelHalfHeight;
  double LabelTops[3], LabelWidths[3];

  // 0 outside, 1 in the halo, 2 on the yellow.
  int At(double X, double Y) const {
    const double D = std::hypot(X - AimX, Y - AimY);
    const auto Shape = [&](double Grow) {
      if (D <= DotRadius + Grow) return true;
      if (Ring && std::fabs(D - RingRadius) <= RingHalfWidth + Grow) return true;
      if (Labels)
        for (int I = 0; I < 3; ++I)
          if (X >= LabelLeft - Grow && X <= LabelLeft + LabelWidths[I] + Grow &&
              std::fabs(Y - LabelTops[I]) <= LabelHalfHeight + Grow)
            return true;
      return false;
    };
    return Shape(0) ? 2 : Shape(HaloWidth) ? 1 : 0;
  }
};

TMarks PlaceMarks(const TView& View) {
  const double S = View.Side;
  auto [Ax, Ay] = Project(TVec{0, 0.08, 0} + 0.55 * Walls[1].Along);
  TMarks Marks{};
  Marks.AimX = View.PixelX(Ax);
  Marks.AimY = View.PixelY(Ay);
  Marks.DotRadius = std::max(1.0, 0.032 * S);
  Marks.Ring = S >= 32;
  Marks.RingRadius = 0.09 * S;
  Marks.RingHalfWidth = std::max(0.6, 0.011 * S);
  Marks.HaloWidth = std::max(0.6, 0.011 * S);
  Marks.Labels = S >= 48;
  Marks.LabelLeft = 0.12 * S;
  Marks.LabelHalfHeight = std::max(0.6, 0.014 * S);
  const double Widths[3] = {0.22, 0.17, 0.20};
  for (int I = 0; I < 3; ++I) {
    Marks.LabelTops[I] = (0.17 + 0.065 * I) * S;
    Marks.LabelWidths[I] = Widths[I] * S;
  }
  return Marks;
}

std::uint8_t ToByte(double Value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(Value * 255.0), 0L, 255L));
}

}  // namespace

std::vector<std::uint8_t> PaintIcon(int Side) {
  const std::vector<std::uint8_t> Glass = PaintGlass(TextureSide);
  const TView View = FitView(Side);
  const TMarks Marks = PlaceMarks(View);

  std::vector<std::uint8_t> Pixels(static_cast<std::size_t>(Side) * Side * 4);
  for (int Py = 0; Py < Side; ++Py) {
    for (int Px = 0; Px < Side; ++Px) {
      // Several samples per pixel smooth the edges.
      TColour Sum{0, 0, 0, 0};
      for (int J = 0; J < SamplesPerAxis; ++J) {
        for (int I = 0; I < SamplesPerAxis; ++I) {
          const double X = Px + (I + 0.5) / SamplesPerAxis, Y = Py + (J + 0.5) / SamplesPerAxis;
          TColour Sample{0, 0, 0, 0};
          if (auto Hit = WallAt(View.ScreenX(X), View.ScreenY(Y))) {
            // Darker into the corner, where less light reaches.
            const double Shade = Hit->Wall->Light * (0.80 + 0.20 * std::min(1.0, Hit->Along / 0.35));
            const TColour T = Texel(Glass, Hit->U, Hit->V);
            Sample = {T.R * Shade, T.G * Shade, T.B * Shade, 1.0};
          }
          const int Mark = Marks.At(X, Y);
          if (Mark == 2) Sample = Over(Yellow, Sample);
          if (Mark == 1) Sample = Over(Halo, Sample);
          Sum = {Sum.R + Sample.R, Sum.G + Sample.G, Sum.B + Sample.B, Sum.A + Sample.A};
        }
      }
      const double Count = SamplesPerAxis * SamplesPerAxis;
      std::uint8_t* Pixel = &Pixels[(static_cast<std::size_t>(Py) * Side + Px) * 4];
      const double A = Sum.A / Count;
      Pixel[0] = ToByte(A > 0 ? Sum.R / Sum.A : 0);
      Pixel[1] = ToByte(A > 0 ? Sum.G / Sum.A : 0);
      Pixel[2] = ToByte(A > 0 ? Sum.B / Sum.A : 0);
      Pixel[3] = ToByte(A);
    }
  }
  return Pixels;
}
