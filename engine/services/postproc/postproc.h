// Screen post-processing of the default graphics device.
#pragma once

// Turns post-processing on where the device's capabilities and video memory
// allow it; otherwise it stays off.
void PostProcCreate();
// Turns it off and releases its resources; nothing when it is off.
void PostProcDestroy();
