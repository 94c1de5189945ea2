// Agent messages for the agent view, and the state kept of them.
#include "game/char/charview.h"

#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/chardata.h"
#include "game/char/charenv.h"
#include "game/download/dnapi.h"

namespace {

// Read at each call, so a change of the flag takes effect with the next message.
bool ViewOff() {
    return (ICharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH) != 0;
}

float CharviewFloatOf(uint32_t bits) {
    float x;
    memcpy(&x, &bits, sizeof(x));
    return x;
}

AvMapPoint ViewPoint(const CharRecvPoint& point) {
    return AvMapPoint{point.x, point.y, point.plane};
}

// Takes the name of the calling operation for the log line. Null means the id is out of range, and
// the callers then drop the whole message.
CharAgentPools* CharviewPools(const char* operation, uint32_t agent) {
    CharAgentPools* pools =
        CharTableGrowTo(&ICharCliGetContext()->agentPools, agent, CHAR_AGENT_ID_MAX);
    if (!pools)
        LogMsgA(LOG_DIAGNOSTIC, "%s (agent %u): agent id out of range", operation, agent);
    return pools;
}

// The definition kind of the agent's synchronous copy; 0 when it has none.
uint32_t DefOf(uint32_t agent) {
    const CharAgentSim* sim = ICharAgentSim();
    uint32_t def = 0;
    // getDef is a pointer that may be unset, so it is tested before the call. No function and no
    // copy both come out as 0.
    if (!sim->getDef || !sim->getDef(agent, &def))
        return 0;
    return def;
}

// A linear search that returns the first match. The index is written only on success and only when
// asked for, which the removal needs.
CharAgentCounter* FindCounter(uint32_t agent, unsigned* index) {
    TArray<CharAgentCounter>& counters = ICharCliGetContext()->agentCounters;
    for (unsigned i = 0; i < counters.Count(); ++i) {
        if (counters[i].agentId == agent) {
            if (index)
                *index = i;
            return &counters[i];
        }
    }
    return nullptr;
}

// Messages 239 and 240: the status word in the agent's pools (bit 0x10
// empties and stops pools 2, 0 and 1), then the view and the character.
void SetStatus(const char* operation, uint32_t agent, uint32_t status,
               void (*view)(uint32_t, uint32_t)) {
    CharAgentPools* pools = CharviewPools(operation, agent);
    if (!pools)
        return;
    // The word is stored even when the bit is clear, because ValuePools in charvalue.cpp reads it
    // when a new maximum arrives.
    pools->status = status;
    if (status & CHAR_STATUS_POOLS_OFF) {
        const uint32_t t = ICharAgentSim()->getSyncTime();
        for (uint32_t index : {2u, 0u, 1u}) {
            // Emptying alone is not enough: a rate left running would move the pool away from 0
            // again.
            CharPoolSetFraction(&pools->pool[index], t, 0.0f);
            CharPoolSetRate(&pools->pool[index], t, 0.0f);
        }
    }
    // A refusal by the view does not end the function; the character below still gets its status.
    if (!ViewOff() && AvCharDispatchAccepts(agent, false, operation))
        view(agent, status);
    if (CharCliChar* character = CharCliCharGet(agent))
        character->SetServerFlags(status);
}

}  // namespace

void CharCliOnAgentFloats(uint32_t agent, uint32_t floatBits, uint32_t floatBits2) {
    if (ViewOff() || !AvCharDispatchAccepts(agent, true, "AvCharSetAttackSpeed"))
        return;
    const float base = CharviewFloatOf(floatBits), modifier = CharviewFloatOf(floatBits2);
    // A zero in either factor refuses the pair: 1.5 x 0 is logged and the view keeps the speed it
    // had.
    if (base == 0 || modifier == 0) {
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnAgentFloats (agent %u): attack speed %g x %g refused", agent,
                (double)base, (double)modifier);
        return;
    }
    AvCharSetAttackSpeed(agent, base, modifier);
}

void CharCliOnAgentByte(uint32_t agent, uint32_t byte) {
    if (!ViewOff())
        AvCharSetComboState(agent, byte);
}

void CharCliOnPreloadFile(uint32_t fileId) {
    TArray<uint32_t>& files = ICharCliGetContext()->preloadFiles;
    unsigned index;
    // The list is kept sorted and free of duplicates. On a miss, index is the place to insert: 5
    // goes to index 1 of {3, 9}.
    if (files.SortedFind(fileId, &index))
        return;
    // Remembered before the request goes out, so a repeated message for the same file returns
    // above and does not ask again.
    files.Insert(index, fileId);
    DownloadRequestFiles(1, &fileId, CHAR_PRELOAD_FLAGS);
}

void CharCliOnAgentCounter(uint32_t agent, uint32_t counter) {
    // An existing entry is overwritten, which keeps one entry per agent. The broadcast follows in
    // both cases, even for an unchanged counter.
    if (CharAgentCounter* entry = FindCounter(agent, nullptr))
        entry->counter = counter;
    else
        ICharCliGetContext()->agentCounters.Add(CharAgentCounter{agent, counter});
    const uint32_t msg[2] = {agent, counter};
    ICharBroadcast(CHAR_MSG_AGENT_COUNTER, msg, sizeof(msg));
}

// Sets the value and rate of pool 1 and leaves its maximum alone. Both floats are shares of that
// maximum: with 300, 0.5 and 0.02 become a value of 150 and a rate of 6.
void CharCliOnAgentPoolMax(uint32_t agent, uint32_t floatBits, uint32_t rateBits) {
    CharAgentPools* pools = CharviewPools("CharCliOnAgentPoolMax", agent);
    if (!pools)
        return;
    const float first = CharviewFloatOf(floatBits);
    const float second = CharviewFloatOf(rateBits);
    CharPool* pool = &pools->pool[1];
    const uint32_t t = ICharAgentSim()->getSyncTime();
    // A refused value is only logged; the rate and the view call still follow. For the rate, a
    // negative result is the refusal.
    if (!CharPoolSetValue(pool, t, first * pool->maximum))
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnAgentPoolMax (agent %u): value refused", agent);
    if (CharPoolSetRate(pool, t, second * pool->maximum) < 0)
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnAgentPoolMax (agent %u): rate refused", agent);
    if (!ViewOff() && AvCharDispatchAccepts(agent, false, "AvCharSetStatValue"))
        AvCharSetStatValue(agent, 0, first, second);
}

void CharCliOnAgentView160(const CharRecvPoint& point, uint32_t agent, uint32_t value,
                           uint32_t value2, uint32_t value3) {
    if (!ViewOff()) {
        const AvMapPoint p = ViewPoint(point);
        AvPostImpact(&p, agent, value, value2, value3);
    }
}

void CharCliOnAgentPointValue(uint32_t agent, const CharRecvPoint& point, uint32_t floatBits,
                              uint32_t index, uint32_t value, uint32_t byte) {
    // Looked up before the view flag is tested, so an unknown agent is logged with the view off as
    // well.
    const uint32_t def = DefOf(agent);
    if (!def) {
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnAgentPointValue (agent %u): No such agent", agent);
        return;
    }
    if (ViewOff())
        return;
    if (def == CHAR_AGENT_DEF_CHAR) {
        // The index is the impact key that a later pair (action 12) waits
        // for; the value the projectile effect. The byte has no use here.
        const AvMapPoint p = ViewPoint(point);
        // Mind the order: value comes before index here, while the gadget call below takes index
        // first.
        AvCharPostCast(agent, &p, CharviewFloatOf(floatBits), value, index);
    } else if (def == CHAR_AGENT_DEF_GADGET) {
        AvGadgetPointValue(agent, ViewPoint(point), CharviewFloatOf(floatBits), index, value, byte);
    }
}

void CharCliOnAgentProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
    if (!ViewOff() && AvCharDispatchAccepts(agent, false, "AvCharSetProfessions"))
        AvCharSetProfessions(agent, (uint8_t)primary, (uint8_t)secondary);
}

void CharCliOnAgentPair(uint32_t agent, uint32_t value, uint32_t value2) {
    if (ViewOff())
        return;
    // An agent without a copy, or of another kind, is dropped silently here, unlike in
    // CharCliOnAgentPointValue.
    const uint32_t def = DefOf(agent);
    if (def == CHAR_AGENT_DEF_CHAR)
        AvCharPostAction12(agent, value, value2);
    else if (def == CHAR_AGENT_DEF_GADGET)
        AvGadgetPair(agent, value, value2);
}

void CharCliOnAgentFile(uint32_t agent, uint32_t fileId) {
    wchar_t path[3];
    // Id 0 is turned away before the lookup, and path is used only after FileIdToPath has
    // succeeded.
    if (!fileId || !FileIdToPath(fileId, path)) {
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnAgentFile (agent %u, file %u): No archive path", agent,
                fileId);
        return;
    }
    if (!ViewOff())
        AvCharPlayFile(agent, path, 4);
}

void CharCliOnAgentValueShort(uint32_t agent) {
    if (agent && !ViewOff())
        AvCharRefreshModel(agent);
    // Goes out with the view off too. The test for 0 keeps a message for agent 0 from matching
    // when no agent is controlled and that id is 0.
    if (agent && agent == CharCliAgentGetControlled())
        ICharBroadcastValue(CHAR_MSG_AGENT_REBUILT, agent);
}

void CharCliOnAgentStatus(uint32_t agent, uint32_t status) {
    // Differs from CharCliOnAgentStatusSet only in the view function passed on; pools and
    // character are treated alike.
    SetStatus("CharCliOnAgentStatus", agent, status, AvCharSetFlags);
}

void CharCliOnAgentStatusSet(uint32_t agent, uint32_t status) {
    SetStatus("CharCliOnAgentStatusSet", agent, status, AvCharSetFlagsQuiet);
}

uint32_t CharCliAgentGetCounter(uint32_t agent) {
    const CharAgentCounter* entry = FindCounter(agent, nullptr);
    return entry ? entry->counter : 0;
}

void CharCliAgentForgetCounter(uint32_t agent) {
    unsigned index;
    // Loops until no entry is left. The index is fresh on each pass, since a removal shifts the
    // entries behind it.
    while (FindCounter(agent, &index))
        ICharCliGetContext()->agentCounters.DeleteOrdered(index);
}
