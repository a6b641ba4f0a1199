#include "AimMath.h"

#include <cmath>

#include "Extended.h"

namespace {

// Differences of client coordinates wrap like the 32-bit arithmetic they are.
std::int32_t Difference32(std::int32_t A, std::int32_t B) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) - static_cast<std::uint32_t>(B));
}

}  // namespace

bool HasDefinedSample(std::int32_t MouseX, std::int32_t MouseY, std::int32_t ClientWidth,
                      std::int32_t ClientHeight) {
  return 0 <= MouseX && MouseX < ClientWidth && 0 <= MouseY && MouseY < ClientHeight;
}

float DepthToEyeDistance(float Depth) {
  const Extended Near = ZNear, Far = ZFar;
  return static_cast<float>((Near * Far) / ((Near - Far) * (Far / (Near - Far) + Depth)));
}

float FocalLength(std::int32_t ClientHeight) {
  const Extended HalfFieldTangent = tanl(((Extended(FieldOfView) / 2) * Pi) / 180);
  return static_cast<float>((Extended(ClientHeight) / 2) / HalfFieldTangent);
}

TCoord3 RotateByInverseCamera(TCoord3 P, float A, float B, float C) {
  const float Ra = static_cast<float>((Pi * A) / 180);
  const float Rb = static_cast<float>((Pi * B) / 180);
  const float Rc = static_cast<float>((Pi * C) / 180);
  const float Sa = static_cast<float>(sinl(Ra)), Ca = static_cast<float>(cosl(Ra));
  const float Sb = static_cast<float>(sinl(Rb)), Cb = static_cast<float>(cosl(Rb));
  const float Sc = static_cast<float>(sinl(Rc)), Cc = static_cast<float>(cosl(Rc));

  // Products left to right in extended precision, each entry stored as single.
  const Extended sa = Sa, ca = Ca, sb = Sb, cb = Cb, sc = Sc, cc = Cc;
  const float M00 = static_cast<float>(cb * cc);
  const float M01 = static_cast<float>(sa * sb * cc + ca * sc);
  const float M02 = static_cast<float>(sa * sc - sb * ca * cc);
  const float M10 = static_cast<float>((-sc) * cb);
  const float M11 = static_cast<float>(ca * cc - sa * sb * sc);
  const float M12 = static_cast<float>(sa * cc + ca * sb * sc);
  const float M20 = Sb;
  const float M21 = static_cast<float>((-sa) * cb);
  const float M22 = static_cast<float>(ca * cb);

  const Extended X = P.X, Y = P.Y, Z = P.Z;
  return TCoord3{static_cast<float>(X * M00 + Y * M01 + Z * M02),
                 static_cast<float>(X * M10 + Y * M11 + Z * M12),
                 static_cast<float>(X * M20 + Y * M21 + Z * M22)};
}

TCoord3 RemoveCameraShift(TCoord3 Q, TCoord3 S) {
  // The z coordinate is the negated sum: eye z points back, world z forward.
  return TCoord3{static_cast<float>(Extended(Q.X) - S.X), static_cast<float>(Extended(Q.Y) - S.Y),
                 static_cast<float>(-(Extended(Q.Z) + S.Z))};
}

TCoord3 ReconstructAimPoint(float Depth, std::int32_t MouseX, std::int32_t MouseY,
                            std::int32_t ClientWidth, std::int32_t ClientHeight) {
  const float Z = DepthToEyeDistance(Depth);
  const float F = FocalLength(ClientHeight);
  const std::int32_t Cw = ClientWidth / 2, Ch = ClientHeight / 2;
  const TCoord3 Eye{
      static_cast<float>((Extended(Difference32(MouseX, Cw)) * Z) / F),
      static_cast<float>((Extended(Difference32(Ch, MouseY)) * Z) / F),
      Z,
  };
  const TCoord3 Q = RotateByInverseCamera(Eye, -RotX, -RotY, -RotZ);
  const TCoord3 World = RemoveCameraShift(Q, Shift);
  // The far plane itself: nothing was drawn under the cursor.
  if (Z == ZFar) return TCoord3{0.0f, 0.0f, 0.0f};
  return World;
}
