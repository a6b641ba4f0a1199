#include "app/RenderPump.h"

#include <cstdlib>

#include "app/MainWindow.h"

std::thread RenderPump;

void RenderPumpLoop() {
  if (MainWindow == nullptr) return;
  // Each Next blocks until its paint is served and says false once the loop has ended; the
  // window is not destroyed while Repaints lasts.
  TRepaints Repaints(*MainWindow);
  while (Repaints.Next()) {
  }
}

void StartRenderPump() {
  // Registered after RenderPump was made, so it runs before RenderPump is destroyed.
  static const bool StopAtExit = std::atexit(StopRenderPump) == 0;
  (void)StopAtExit;
  RenderPump = std::thread(RenderPumpLoop);
}

void StopRenderPump() {
  if (!RenderPump.joinable()) return;
  // After the loop's end this changes nothing; at an exit() from elsewhere it frees the pump.
  if (MainWindow != nullptr) MainWindow->EndRepaints();
  if (RenderPump.get_id() == std::this_thread::get_id())
    RenderPump.detach();  // an exit() on the pump itself: it ends with the process
  else
    RenderPump.join();
}
