#include "app/DisplayMode.h"

#include "app/MainWindow.h"
#include "platform/DisplayModeSwitch.h"

void EnterFullScreenMode(std::int32_t Width, std::int32_t Height, std::int32_t Depth) {
  TDisplayMode Mode{};
  Mode.Size = sizeof(Mode);
  Mode.Width = static_cast<std::uint32_t>(Width);
  Mode.Height = static_cast<std::uint32_t>(Height);
  Mode.BitsPerPixel = static_cast<std::uint32_t>(Depth);
  Mode.Fields = ModeWidth | ModeHeight | ModeBitsPerPixel;
  // A mode the display does not offer changes nothing; the window is maximised all the same.
  SwitchDisplayMode(&Mode, SwitchFullScreen);
  MainWindow->SetWindowState(TWindowState::wsMaximized);
}

void RestoreDisplayMode() { SwitchDisplayMode(nullptr, 0); }
