#include "scene/AimMath.h"

#include <cmath>

#include "scene/Extended.h"

namespace {

// 32-bit integer difference that wraps as the machine does instead of
// being undefined for far-off cursor positions.
std::int32_t Difference32(std::int32_t A, std::int32_t B) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) - static_cast<std::uint32_t>(B));
}

}  // namespace

bool HasDefinedSample(std::int32_t MouseX, std::int32_t MouseY,
                      std::int32_t ClientWidth, std::int32_t ClientHeight) {
  return ClientWidth > 0 && ClientHeight > 0 && MouseX >= 0 && MouseX < ClientWidth &&
         MouseY >= 0 && MouseY < ClientHeight;
}

float DepthToEyeDistance(float Depth) {
  // The inverse of the perspective depth mapping, in this form: depth 0 gives
  // ZNear and depth 1 gives ZFar exactly.
  const Extended Near = Scene.ZNear;
  const Extended Far = Scene.ZFar;
  return static_cast<float>((Near * Far) / ((Near - Far) * (Far / (Near - Far) + Depth)));
}

float FocalLength(std::int32_t ClientHeight) {
  const Extended Tangent = Tan(((Extended{Scene.FieldOfView} / 2) * Pi) / 180);
  return static_cast<float>((Extended(ClientHeight) / 2) / Tangent);
}

TCoord3 RotateByInverseCamera(TCoord3 P, float A, float B, float C) {
  // Each value below is rounded to single where it is made and then held
  // exactly in extended precision, so every product is taken in extended.
  const Extended Ra = static_cast<float>((Pi * A) / 180);
  const Extended Rb = static_cast<float>((Pi * B) / 180);
  const Extended Rc = static_cast<float>((Pi * C) / 180);
  const Extended Sa = static_cast<float>(Sin(Ra));
  const Extended Ca = static_cast<float>(Cos(Ra));
  const Extended Sb = static_cast<float>(Sin(Rb));
  const Extended Cb = static_cast<float>(Cos(Rb));
  const Extended Sc = static_cast<float>(Sin(Rc));
  const Extended Cc = static_cast<float>(Cos(Rc));

  const Extended M00 = static_cast<float>(Cb * Cc);
  const Extended M01 = static_cast<float>(Sa * Sb * Cc + Ca * Sc);
  const Extended M02 = static_cast<float>(Sa * Sc - Sb * Ca * Cc);
  const Extended M10 = static_cast<float>((-Sc) * Cb);
  const Extended M11 = static_cast<float>(Ca * Cc - Sa * Sb * Sc);
  const Extended M12 = static_cast<float>(Sa * Cc + Ca * Sb * Sc);
  const Extended M20 = Sb;
  const Extended M21 = static_cast<float>((-Sa) * Cb);
  const Extended M22 = static_cast<float>(Ca * Cb);

  const Extended X = P.X, Y = P.Y, Z = P.Z;
  return TCoord3{static_cast<float>(X * M00 + Y * M01 + Z * M02),
                 static_cast<float>(X * M10 + Y * M11 + Z * M12),
                 static_cast<float>(X * M20 + Y * M21 + Z * M22)};
}

TCoord3 RemoveCameraShift(TCoord3 Q, TCoord3 S) {
  // The z axis of the eye points back toward the viewer, hence the negated sum.
  return TCoord3{static_cast<float>(Extended{Q.X} - S.X), static_cast<float>(Extended{Q.Y} - S.Y),
                 static_cast<float>(-(Extended{Q.Z} + S.Z))};
}

TCoord3 ReconstructAimPoint(float Depth, std::int32_t MouseX, std::int32_t MouseY,
                            std::int32_t ClientWidth, std::int32_t ClientHeight) {
  const float Z = DepthToEyeDistance(Depth);
  const float F = FocalLength(ClientHeight);
  // Integer halving truncates (150 for 301) while F uses the real half.
  const std::int32_t Cw = ClientWidth / 2;
  const std::int32_t Ch = ClientHeight / 2;
  const TCoord3 Eye{
      static_cast<float>((Extended(Difference32(MouseX, Cw)) * Z) / F),
      static_cast<float>((Extended(Difference32(Ch, MouseY)) * Z) / F),
      Z};
  const TCoord3 Rotated = RotateByInverseCamera(Eye, -Scene.RotX, -Scene.RotY, -Scene.RotZ);
  const TCoord3 World = RemoveCameraShift(Rotated, Scene.Shift);
  // Only a cleared depth sample gives ZFar: nothing was hit.
  if (Z == Scene.ZFar) return TCoord3{0.0f, 0.0f, 0.0f};
  return World;
}
