// What the GL surface and the message loop ask of the labels. Private to platform/.
#pragma once

class TForm;

// A context comes as the surface gives it (a TGLContext): the labels only compare them.
// Draws the form's labels into the frame; Current is the form's context, current now.
void DrawLabelsOf(TForm& Form, void* Current);
// The labels forget textures of a context that is being deleted.
void ForgetLabelTextures(TForm& Form, void* Context);
// Closes the labels' font before SDL_ttf shuts down.
void CloseLabelFont();
// How a label that goes asks which context the program has current, to delete its texture at
// once in it; set by the surface when it makes a context (before, no label has a texture).
void AskCurrentContextWith(void* (*Current)());
