// The game view's size as it was last laid out, which the agent texts ask
// below the game view, and the game camera's calls until the camera is wired
// in (stand-ins, logged "Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/game/gm.h"

void GmCamSetFov(float degrees) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetFov(%.2f)", degrees);
}

void GmCamSetRotationSpeed(float factor) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetRotationSpeed(%.2f)", factor);
}

namespace {

FrameSize s_gmViewLaidOutSize;

}  // namespace

// The game view's last layout size; the screen's before its first layout.
void GmViewGetSize(FrameSize* size) {
    if (s_gmViewLaidOutSize.width > 0.0f && s_gmViewLaidOutSize.height > 0.0f)
        *size = s_gmViewLaidOutSize;
    else
        *size = FrameGetScreenSize();
}

void GmViewRememberSize(FrameSize size) {
    s_gmViewLaidOutSize = size;
}

// Stand-in until the camera is wired in: it stands at the origin looking
// along y, with a field of view of 45 degrees.
void GmCamGetView(MathVec3* position, MathVec3* target, float* fov) {
    *position = {0, 0, 0};
    *target = {0, 1, 0};
    *fov = 0.785398f;
}
