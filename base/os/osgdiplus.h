// JPEG coding through GDI+, which the platform layer loads at run time from
// the system folder. Nothing of JPEG coding is done in the program itself.
//
// GDI+ is set up once per process, on the first save (a thread-safe one-time
// initialisation), and shut down at process exit. When the library, its
// start-up or a JPEG encoder is missing, the failure is logged once and every
// save fails; the set-up is not retried. Saves take no lock: any thread may
// save.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Codes `height` rows of `width` 32-bit pixels (blue, green, red, unused
// byte; rows of width x 4 bytes, top row first) as a JPEG file at quality 95
// and appends it to out. Asserts a non-null out and pixels. False when GDI+
// is unusable or the bitmap or the save fails; out may then hold part of a
// file.
bool OsGdipSaveJpeg(const void* pixels, uint32_t width, uint32_t height, TArray<uint8_t>* out);
