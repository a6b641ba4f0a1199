// The aim probe: the depth under the cursor becomes AimPoint and the three labels.
#pragma once

#include <cstdint>

class TLabel;

// AimLabelX, AimLabelY and AimLabelZ of the main window, set when the window is made.
extern TLabel* AimLabels[3];

// Needs the frame's context current.
void ProbeAim();
// One depth sample at column X and GL row Y (rows counted from the bottom).
float ReadProbeDepth(std::int32_t X, std::int32_t Y);
