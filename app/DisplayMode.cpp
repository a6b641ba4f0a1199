#include "DisplayMode.h"

#include "DisplaySettings.h"
#include "Tarvex_f.h"

void EnterFullScreenMode(std::int32_t Width, std::int32_t Height, std::int32_t Depth) {
  DEVMODEA Mode{};
  Mode.dmSize = sizeof(Mode);
  Mode.dmPelsWidth = static_cast<std::uint32_t>(Width);
  Mode.dmPelsHeight = static_cast<std::uint32_t>(Height);
  Mode.dmBitsPerPel = static_cast<std::uint32_t>(Depth);
  Mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  // A mode the display does not offer changes nothing; the window is maximised all the same.
  ChangeDisplaySettingsA(&Mode, CDS_FULLSCREEN);
  Form1->SetWindowState(TWindowState::wsMaximized);
}

void RestoreDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }
