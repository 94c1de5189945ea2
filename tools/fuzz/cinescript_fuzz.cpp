// A cinematic script from the server through the client: the input is the
// script's bytes, sent as chunks of 259; the last input byte chooses how the
// scene is driven (groups started, characters added, the frame step). The
// camera always gives a finite eye and a field of view the camera controller
// accepts, and the queues stay under their bounds.
#include <cmath>
#include <cstdint>

#include "base/rtl/prop.h"
#include "game/cinematic/cineclient.h"
#include "game/cinematic/cinetesthost.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    static CineTestHost host;
    host.calls.clear();
    host.broadcasts.clear();
    host.agents = {{11, {1, 2, 3}}};
    CineCliSetHost(&host);
    const uint8_t mode = data[size - 1];
    --size;
    for (size_t at = 0; at < size; at += 1024)
        CineCliOnScriptData((uint32_t)(size - at < 1024 ? size - at : 1024), data + at);
    CineCliOnScriptData(0, nullptr);
    for (uint32_t token = 0; token < 4; ++token)
        CineCliOnCharacter(token, token == 1 ? 11 : 12 + token, L"actor");
    CineCliOnBegin();
    const unsigned groups = CineCliGetScript()->GroupCount();
    const float dt = (mode & 3) == 0 ? 0.016f : (mode & 3) == 1 ? 0.25f : 1.5f;
    unsigned group = 0;
    for (int frame = 0; frame < 400 && CineCliIsPlaying(); ++frame) {
        if (frame % 20 == 0 && group <= groups)
            CineCliOnGroup(group++);
        if (frame == 300 && (mode & 4))
            CineCliOnAbort();
        if (frame == 200)
            CineCliOnEnd();
        CineVec3 eye, look;
        float fov;
        uint32_t flags;
        CineCliGetCamera(dt, &eye, &look, &fov, &flags);
        FUZZ_CHECK(fov != 0 && std::isfinite(fov));
        FUZZ_CHECK(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
        if (CineScript* script = CineCliGetScript())
            FUZZ_CHECK(script->EventCount() <= CINE_MAX_EVENTS);
        if (host.calls.size() > 100000)
            host.calls.clear();
    }
    CineCliReset();
    CineCliDestroyContext(PropGet(PROP_SLOT_CINEMATIC));
    PropSet(PROP_SLOT_CINEMATIC, nullptr);
    return 0;
}
