// One frame: held keys, camera, light, the two walls, the aim probe, flush, swap.
#pragma once

// Makes GLContext current, renders and presents a frame, releases the context.
void RenderFrame();

void ApplyCamera();
void SetupLight();
void DrawWalls();
