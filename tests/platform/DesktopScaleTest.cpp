// The scale an X11 desktop states in its resources, as the labels take it.
#include <gtest/gtest.h>

#include "platform/WindowManager.h"

namespace {

struct TScaleCase {
  const char* Resources;
  double Scale;
};

}  // namespace

TEST(DesktopScale, IsXftDpiOver96InHundredthsAndOneForWhatStatesNoUsableScale) {
  const TScaleCase Cases[] = {
      {nullptr, 1},
      {"", 1},
      {"Xft.antialias:\t1\n", 1},
      {"Xft.dpi:\t192\n", 2},
      {"Xft.antialias:\t1\nXft.hinting:\t1\nXft.dpi:\t144\n", 1.5},
      {"Xft.dpi: 120.5\n", 1.26},
      {"*dpi: 192\n", 2},  // a wildcard names it too, as for every program that asks
      {"Xft.dpi:\t96\n", 1},
      {"Xft.dpi:\t72\n", 1},      // never below the designed size
      {"Xft.dpi:\t9600\n", 1},    // far past any screen
      {"Xft.dpi:\t-192\n", 1},
      {"Xft.dpi:\tlarge\n", 1},
      {"Xft.dpi:\tnan\n", 1},
      {"Xft.dpi:\n", 1},
  };
  for (const TScaleCase& Case : Cases)
    EXPECT_DOUBLE_EQ(FontScaleOfResources(Case.Resources), Case.Scale)
        << (Case.Resources ? Case.Resources : "(no resources)");
}
