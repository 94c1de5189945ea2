// The graphics layer's calls that come before the rest of the layer exists:
// the per-frame upkeep of the font module has nothing to do yet. The layer's
// modules replace this file.
#include "base/os/oserr.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"

void GrFontUpdateFrame() {}
void IGrFontAgeCaches() {}
