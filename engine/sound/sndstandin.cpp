// The devices of the sound system that have not come yet: the sound kit's
// and DirectSound's devices are absent; their getters return null and the
// front falls back to the null device.
#include <memory>
#include <vector>

#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound_int.h"

// The sound kit's device lives in engine/sound/fmoddev.cpp; a build
// without Windows has none.
#ifndef _WIN32
CSndDevice* SndGetFmodDevice() {
    return nullptr;
}
#endif

// DirectSound's device lives in engine/sound/ds; a build without Windows
// has none.
#ifndef _WIN32
CSndDevice* SndGetDsDevice() {
    return nullptr;
}
#endif
