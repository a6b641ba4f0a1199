// The content's own limit: the least a program can do to show what this one shows. The same
// window, context and GL format; the two textured, lit walls; the 1 x 1 depth read under
// the cursor; three label textures of its own, drawn with the walls before the read while the
// cursor rests (their captions cannot change) and after the read when it moved, a changed
// caption rasterised by SDL_ttf. The context stays current and nothing pumps: a plain loop.
#pragma once

class TForm;

// Makes the label textures in Form's context, which must be current.
void StartContentLimit(TForm& Form);
// One frame at MouseX, MouseY, the context current; the scene state as the program's.
void ContentFrame();
// Deletes the textures (the context current) and closes the font.
void StopContentLimit();
