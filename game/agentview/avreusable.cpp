// The view manager's reusable agents (character messages 134 to 136): the
// server names them by a key; the fields are kept as they came. On a file of
// its own: the character client's protocol table names these operations, and
// builds that have no agent views link them alone.
#include <vector>

#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avreusable.h"

namespace {

// A reusable agent of messages 134 to 136.
struct AvReusable {
    uint32_t key;
    uint32_t values[2];
    uint32_t groups[3][5];
    uint32_t vec3[3];
    float position[2];
};

// At most one per key byte.
constexpr size_t AV_REUSABLE_MAX = 256;

std::vector<AvReusable> s_avReusable;

}  // namespace

void AvManagerReusableAdd(uint32_t value0, uint32_t value1, uint32_t value2, const uint32_t* words5,
                          const uint32_t* vec3, const uint32_t* words2) {
    AvReusable record{};
    record.key = value0;
    record.values[0] = value1;
    record.values[1] = value2;
    const uint32_t* groups[3] = {words5, vec3, words2};
    for (unsigned g = 0; g < 3; ++g)
        for (unsigned i = 0; i < 5; ++i)
            record.groups[g][i] = groups[g] ? groups[g][i] : 0;
    for (AvReusable& r : s_avReusable) {
        if (r.key == value0) {
            r = record;
            return;
        }
    }
    if (s_avReusable.size() >= AV_REUSABLE_MAX) {
        LogMsgA(LOG_WARNING, "Agentview reusable agent %u refused: list full", value0);
        return;
    }
    s_avReusable.push_back(record);
}

void AvManagerReusableRemove(uint32_t value) {
    for (size_t i = 0; i < s_avReusable.size(); ++i) {
        if (s_avReusable[i].key == value) {
            s_avReusable.erase(s_avReusable.begin() + (ptrdiff_t)i);
            return;
        }
    }
    LogMsgA(LOG_DIAGNOSTIC, "Agentview reusable agent %u unknown", value);
}

void AvManagerReusableUpdate(uint32_t value, const uint32_t* vec3, const float* position) {
    for (AvReusable& r : s_avReusable) {
        if (r.key == value) {
            for (unsigned i = 0; i < 3; ++i)
                r.vec3[i] = vec3 ? vec3[i] : 0;
            r.position[0] = position ? position[0] : 0;
            r.position[1] = position ? position[1] : 0;
            return;
        }
    }
    LogMsgA(LOG_DIAGNOSTIC, "Agentview reusable agent %u unknown", value);
}

bool AvManagerReusableFind(uint32_t value, float position[2]) {
    for (const AvReusable& r : s_avReusable) {
        if (r.key == value) {
            if (position) {
                position[0] = r.position[0];
                position[1] = r.position[1];
            }
            return true;
        }
    }
    return false;
}

void AvManagerReusableClear() {
    s_avReusable.clear();
    s_avReusable.shrink_to_fit();
}
