// The repaint pump: a thread that asks the main window to repaint, again and again,
// each time waiting until the paint has been served.
#pragma once

#include <thread>

// A joinable std::thread ends the process with std::terminate when it is destroyed. An
// exit() from anywhere (a library that gives up) reaches the pump among the static
// destructors, so there it is stopped and joined first.
struct TRenderPumpThread : std::thread {
  ~TRenderPumpThread();
};
extern TRenderPumpThread RenderPump;

void StartRenderPump();
void RenderPumpLoop();
// Ends the pump: its waiting repaint returns and the thread is joined. The message
// loop's end releases it too; before the window is destroyed.
void StopRenderPump();
