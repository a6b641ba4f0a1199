// The repaint pump: a thread that asks the main window to repaint, again and again,
// each time waiting until the paint has been served.
#pragma once

#include <thread>

extern std::thread RenderPump;

// Starts the pump's thread. A joinable std::thread ends the process with std::terminate
// when it is destroyed, and an exit() from anywhere (a library that gives up) destroys it
// among the static objects: so the first start also has exit() stop the pump before that.
void StartRenderPump();
void RenderPumpLoop();
// Ends the pump: its waiting repaint returns and the thread is joined. The message
// loop's end releases it too; before the window is destroyed.
void StopRenderPump();
