// The host build has no system report: the sound layer's figures for it are
// taken and dropped.
#include "base/os/ossysinfo.h"

void OsSystemInfoSetSoundDevice(const char*, const char*, unsigned, unsigned, unsigned) {}
