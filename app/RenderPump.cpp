#include "app/RenderPump.h"

#include "app/MainWindow.h"

TRenderPumpThread RenderPump;

TRenderPumpThread::~TRenderPumpThread() { StopRenderPump(); }

void RenderPumpLoop() {
  // Repaint blocks until the paint is served and says false once the loop has ended.
  while (MainWindow->Repaint()) {
  }
}

void StartRenderPump() { static_cast<std::thread&>(RenderPump) = std::thread(RenderPumpLoop); }

void StopRenderPump() {
  if (!RenderPump.joinable()) return;
  // After the loop's end this changes nothing; at an exit() from elsewhere it frees the pump.
  if (MainWindow != nullptr) MainWindow->EndRepaints();
  if (RenderPump.get_id() == std::this_thread::get_id())
    RenderPump.detach();  // an exit() on the pump itself: it ends with the process
  else
    RenderPump.join();
}
