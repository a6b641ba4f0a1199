#include "RenderPump.h"

#include "Tarvex_f.h"

std::thread RenderPump;

void RenderPumpLoop() {
  // Repaint blocks until the paint is served and says false once the loop has ended.
  while (Form1->Repaint()) {
  }
}

void StartRenderPump() { RenderPump = std::thread(RenderPumpLoop); }

void StopRenderPump() {
  if (RenderPump.joinable()) RenderPump.join();
}
