// Turning the depth under the cursor back into the world point it shows.
#pragma once

#include <cstdint>

#include "scene/Scene.h"

// Whether the cursor position has a depth sample at all: inside a client area
// of non-zero size. Without one the aim point is (0, 0, 0).
bool HasDefinedSample(std::int32_t MouseX, std::int32_t MouseY,
                      std::int32_t ClientWidth, std::int32_t ClientHeight);

float DepthToEyeDistance(float Depth);
float FocalLength(std::int32_t ClientHeight);
TCoord3 RotateByInverseCamera(TCoord3 P, float A, float B, float C);
TCoord3 RemoveCameraShift(TCoord3 Q, TCoord3 S);

// Reads FieldOfView, ZNear, ZFar, RotX, RotY, RotZ and Shift.
TCoord3 ReconstructAimPoint(float Depth, std::int32_t MouseX, std::int32_t MouseY,
                            std::int32_t ClientWidth, std::int32_t ClientHeight);
