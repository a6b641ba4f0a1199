// The main window's one GL rendering context and the projection for its client size.
#pragma once

#include "GLSurface.h"

extern HGLRC GLContext;

// Pixel format, context, fixed GL state and the scene's textures; returns with
// no context current.
void SetupRenderingContext();
// The pixel format the program asks for: RGBA 24, depth 32, double buffered.
PIXELFORMATDESCRIPTOR WindowPixelFormat();
void ChooseWindowPixelFormat(HDC Dc);
// Perspective and viewport for the current client size; the caller makes the
// context current.
void SetProjection();

// The main window's device context, fetched anew for each use.
HDC MainWindowDC();
