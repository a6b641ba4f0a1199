// One frame: held keys, camera, light, the two walls, the aim probe, flush, swap.
#pragma once

#include <cstdint>

#include "platform/GLSurface.h"
#include "scene/Scene.h"

// Makes GLContext current, renders and presents a frame, releases the context.
void RenderFrame();

// The held keys, then LoadCamera.
void ApplyCamera();
// The camera transform as RotX, RotY, RotZ and Shift hold it now, then the light.
void LoadCamera();
void SetupLight();
void DrawWalls();

// Everything a frame's picture, depth and probe depend on, taken after the held keys
// have moved the camera. Two frames with equal inputs show the same picture and their
// probes give the same captions.
struct TFrameInputs {
  float RotX, RotY, RotZ;
  TCoord3 Shift;
  float FieldOfView, ZNear, ZFar;
  std::int32_t MouseX, MouseY;
  std::int32_t ClientWidth, ClientHeight;
  TGLContext Context;
  std::uint64_t CaptionsSet;  // LabelCaptionsSet(): no caption changed from outside
  // Every member counts; a camera that is not a number is never the same as itself.
  bool operator==(const TFrameInputs&) const = default;
};

// Where the last RenderFrame drew the labels. A frame whose inputs equal the previous
// one's draws them with the walls, before the probe's read (which makes the GL draw
// all queued so far), since its probe gives the captions they already show; any other
// frame at the swap, after the probe.
enum class TLabelPath {
  None,        // no frame rendered
  AtSwap,      // after the probe, by SwapBuffers
  BeforeRead,  // with the walls, before the probe
  Redrawn,     // drawn early, but the probe changed a caption: the frame drawn again
};
TLabelPath LastLabelPath();
