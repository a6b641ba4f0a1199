// Where a put-back leaves every monitor: pure arithmetic on layouts, no X calls.
#pragma once

#include "screenmode/ScreenMode.h"

// The layout that puts Recorded's CRTC back in its recorded mode, rotation and outputs
// while keeping the layout as the user has it now. The CRTC goes back where it stands now
// (where it was, unless the user moved it since), at its recorded size. A CRTC right of it
// or below it that its larger picture would cover, or that touches its edge now, moves right
// or down with that edge, and so in turn do those that a moved one covers or touches; every
// other CRTC stays. So nothing comes to overlap and no gap opens, and with nothing else changed
// since the switch this is the recorded layout. The screen just holds every picture (no strip
// that no monitor shows), its millimetres the recorded ones in proportion. Now unchanged when
// it has no such CRTC.
TScreenLayout RestoredLayout(const TScreenMode& Recorded, const TScreenLayout& Now);
