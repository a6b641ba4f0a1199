// The content's own limit: the least a program can do to show what this one shows. The same
// window, context and GL format; the two textured, lit walls; the 1 x 1 depth read under
// the cursor; three label textures of its own, drawn with the walls before the read while the
// cursor rests (their captions cannot change) and after the read when it moved, a changed
// caption rasterised by SDL_ttf. The context stays current and nothing pumps: a plain loop.
// Shared by the frame benchmark and the content program (bench_content).
#pragma once

// Makes the label textures in the current context.
void StartContentLimit();
// One frame at MouseX, MouseY in a client area of Width x Height, the context current and
// the scene state as the program's; the caller swaps.
void ContentFrame(int Width, int Height);
// Deletes the textures (the context current) and closes the font.
void StopContentLimit();
