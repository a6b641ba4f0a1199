// The display-settings service: a temporary change of the screen mode and its restore.
#pragma once

#include <cstdint>

// The display-mode record in its 156-byte form; only the size and the pels fields matter.
struct DEVMODEA {
  char dmDeviceName[32];
  std::uint16_t dmSpecVersion;
  std::uint16_t dmDriverVersion;
  std::uint16_t dmSize;
  std::uint16_t dmDriverExtra;
  std::uint32_t dmFields;
  std::int16_t dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth, dmScale, dmCopies,
      dmDefaultSource, dmPrintQuality;
  std::int16_t dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate;
  char dmFormName[32];
  std::uint16_t dmLogPixels;
  std::uint32_t dmBitsPerPel;
  std::uint32_t dmPelsWidth;
  std::uint32_t dmPelsHeight;
  std::uint32_t dmDisplayFlags;
  std::uint32_t dmDisplayFrequency;
  std::uint32_t dmICMMethod, dmICMIntent, dmMediaType, dmDitherType, dmReserved1, dmReserved2;
  std::uint32_t dmPanningWidth, dmPanningHeight;
};
static_assert(sizeof(DEVMODEA) == 156);

inline constexpr std::uint32_t DM_BITSPERPEL = 0x00040000;
inline constexpr std::uint32_t DM_PELSWIDTH = 0x00080000;
inline constexpr std::uint32_t DM_PELSHEIGHT = 0x00100000;
inline constexpr std::uint32_t CDS_FULLSCREEN = 4;
inline constexpr long DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr long DISP_CHANGE_FAILED = -1;

// With a mode and CDS_FULLSCREEN: the main window enters the display's closest mode
// as exclusive fullscreen when that mode has the asked size; otherwise nothing
// changes. With no mode: leaves fullscreen, which gives the normal mode back. While
// the mode is changed, a guardian process puts the desktop's back if the program dies.
using TChangeDisplaySettings = long (*)(const DEVMODEA* Mode, std::uint32_t Flags);
extern TChangeDisplaySettings ChangeDisplaySettingsA;  // tests may record through it
long SDLChangeDisplaySettings(const DEVMODEA* Mode, std::uint32_t Flags);
