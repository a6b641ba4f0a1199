#include "tools/GlassImage.h"

#include <algorithm>
#include <cmath>

namespace {

// A soft band across the pane: 1 on its centre line, falling off as a Gaussian.
double Band(double Position, double Centre, double HalfWidth) {
  const double D = (Position - Centre) / HalfWidth;
  return std::exp(-D * D);
}

// Fixed per-pixel grain from a small integer hash: no seed, the same every build.
double Grain(int X, int Y) {
  std::uint32_t H = static_cast<std::uint32_t>(X) * 73856093u ^ static_cast<std::uint32_t>(Y) * 19349663u;
  H ^= H >> 13;
  H *= 0x5bd1e995u;
  H ^= H >> 15;
  return static_cast<double>(H & 0xFFFF) / 65535.0 - 0.5;
}

std::uint8_t ToByte(double Value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(Value), 0L, 255L));
}

}  // namespace

std::vector<std::uint8_t> PaintGlass(int Side) {
  std::vector<std::uint8_t> Pixels(static_cast<std::size_t>(Side) * Side * 3);
  const double Scale = Side / 256.0;  // the frame keeps its look at any size

  for (int Y = 0; Y < Side; ++Y) {
    for (int X = 0; X < Side; ++X) {
      const double U = (X + 0.5) / Side, V = (Y + 0.5) / Side;

      // Body: a cool tint, lighter at the top, a little greener to the right.
      double R = 120.0 + 34.0 * (1.0 - V) - 8.0 * U;
      double G = 172.0 + 30.0 * (1.0 - V) + 6.0 * U;
      double B = 184.0 + 26.0 * (1.0 - V) - 4.0 * U;

      // Highlights run from the upper left to the lower right, fading towards the ends.
      const double Across = U + (1.0 - V);  // 0 at the lower left corner
      const double Along = U - (1.0 - V);
      const double Fade = 1.0 - 0.45 * Along * Along;
      double Light = 62.0 * Band(Across, 0.78, 0.16) + 46.0 * Band(Across, 1.06, 0.022) +
                     30.0 * Band(Across, 1.14, 0.011) + 22.0 * Band(Across, 1.42, 0.06) +
                     14.0 * Band(Across, 0.40, 0.035);
      Light *= Fade;
      // Faint streaks in the glass itself, and a glow from the upper left.
      Light += 2.5 * std::sin(Across * 60.0) * std::sin(Along * 5.0);
      // Deeper towards the lower right, where the pane is furthest from the light.
      Light -= 16.0 * U * V;
      Light += 26.0 * std::exp(-((U - 0.15) * (U - 0.15) + (V - 0.12) * (V - 0.12)) / 0.03);
      R += Light;
      G += Light * 0.92;
      B += Light * 0.85;

      // A faint frame: a dark outer line, then a bevel lit from the upper left.
      const double Edge = std::min({X, Y, Side - 1 - X, Side - 1 - Y}) / Scale;
      if (Edge < 1.5) {
        R -= 38.0, G -= 34.0, B -= 30.0;
      } else if (Edge < 6.0) {
        const bool Lit = X + Y < Side - 1 && std::min(X, Y) / Scale < 6.0;
        const double Bevel = (Lit ? 24.0 : -20.0) * (1.0 - (Edge - 1.5) / 4.5);
        R += Bevel, G += Bevel, B += Bevel;
      }

      const double Noise = 3.0 * Grain(X, Y);
      std::uint8_t* Pixel = &Pixels[(static_cast<std::size_t>(Y) * Side + X) * 3];
      Pixel[0] = ToByte(R + Noise);
      Pixel[1] = ToByte(G + Noise);
      Pixel[2] = ToByte(B + Noise);
    }
  }
  return Pixels;
}
