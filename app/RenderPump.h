// The repaint pump: a thread that asks the main window to repaint, again and again,
// each time waiting until the paint has been served.
#pragma once

#include <thread>

extern std::thread RenderPump;

void StartRenderPump();
void RenderPumpLoop();
// Ends the pump once the message loop has ended, before the window is destroyed.
void StopRenderPump();
