// The main window's one GL rendering context and the projection for its client size.
#pragma once

#include "platform/GLSurface.h"

extern TGLContext GLContext;

// GL format, context, fixed GL state and the scene's textures; returns with
// no context current.
void SetupRenderingContext();
// The GL format the program asks for: RGBA 24, depth 32, double buffered.
TGLFormat WindowGLFormat();
void ChooseWindowGLFormat(TForm* Surface);
// Perspective and viewport for the current client size; the caller makes the
// context current.
void SetProjection();

// The main window's GL surface, fetched anew for each use.
TForm* MainWindowSurface();
