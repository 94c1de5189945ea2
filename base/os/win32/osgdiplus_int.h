// Internal to the GDI+ JPEG coder: what its tests observe.
#pragma once

#include <cstdint>

// The number of GdiplusStartup calls this process made.
uint32_t IOsGdipGetStartupCalls();
