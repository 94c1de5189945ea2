// Agent values and floats: state first, then the agent view.
#include "game/char/charvalue.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "game/agentview/av.h"
#include "game/char/charcli_int.h"
#include "game/char/charcmd.h"
#include "game/char/chardata.h"
#include "game/char/charenv.h"
#include "game/char/charhero.h"

namespace {

// Grows the pool table until it holds the agent. An id past CHAR_AGENT_ID_MAX gives null and one
// log line, so both callers test the result; they skip only the pool step then and carry on with
// the rest.
CharAgentPools* Pools(uint32_t agent) {
    CharAgentPools* pools =
        CharTableGrowTo(&ICharCliGetContext()->agentPools, agent, CHAR_AGENT_ID_MAX);
    if (!pools)
        LogMsgA(LOG_DIAGNOSTIC, "Agent value (agent %u): agent id out of range", agent);
    return pools;
}

// Null for an id out of range, without a log line of its own: CharCliOnAgentValue has already
// called Pools for the same agent, which logged it.
CharAgentExtra* Extra(uint32_t agent) {
    return CharTableGrowTo(&ICharCliGetContext()->agentExtras, agent, CHAR_AGENT_ID_MAX);
}

// The message carries the float as raw bits, so 0x3F000000 becomes 0.5. Copying the bytes avoids
// the aliasing trouble of a pointer cast.
float CharvalueFloatOf(uint32_t bits) {
    float x;
    memcpy(&x, &bits, sizeof(x));
    return x;
}

uint32_t Now() {
    return ICharAgentSim()->getSyncTime();
}

// Pool side of the agent values. It runs even with the synthetic flag set, because the caller
// tests that flag later.
void ValuePools(CharAgentPools* pools, uint32_t kind, uint32_t value) {
    const uint32_t t = Now();
    // Status bit 0x10 marks pools that SetStatus in charview.cpp has emptied and stopped; while it
    // is set, a new maximum is stored with follow off.
    const bool follow = !(pools->status & 0x10);
    switch (kind) {
    // Fills pool 2 and then stops it, so no earlier rate goes on changing the full pool.
    case 32:
        CharPoolSetFraction(&pools->pool[2], t, 1.0f);
        CharPoolSetRate(&pools->pool[2], t, 0.0f);
        break;
    // Pools 0 and 1 share one maximum, stamped with the same time; kinds 52 and 62 later compare
    // the two values directly.
    case 41:
        CharPoolSetMax(&pools->pool[0], t, value, follow);
        CharPoolSetMax(&pools->pool[1], t, value, follow);
        break;
    case 42:
        CharPoolSetMax(&pools->pool[2], t, value, follow);
        break;
    default:
        break;
    }
}

// Pool side of the agent floats, where x is a share of a pool's maximum and not an absolute
// amount. Float kinds without a case here change no pool.
void FloatPools(CharAgentPools* pools, uint32_t kind, float x) {
    const uint32_t t = Now();
    CharPool* pool = pools->pool;
    switch (kind) {
    // The change starts from what pool 2 holds at time t. With a maximum of 300, x = 0.5 gives a
    // delta of 150.
    case 16:
    case 55:
        CharPoolSetDelta(&pool[2], t, CharPoolGetAt(&pool[2], t), x * pool[2].maximum, true);
        break;
    case 33:
        CharPoolSetFraction(&pool[0], t, x);
        break;
    case 34:
        CharPoolSetFraction(&pool[2], t, x);
        break;
    // The rate is scaled too: x = 0.02 on a maximum of 300 sets a rate of 6. A maximum that
    // arrives later does not pass through this line again.
    case 43:
        CharPoolSetRate(&pool[0], t, x * pool[0].maximum);
        break;
    case 44:
        CharPoolSetRate(&pool[2], t, x * pool[2].maximum);
        break;
    case 52:
    case 62: {
        // The lower of pools 0 and 1 is the starting point: with 200 in pool 0 and 180 in pool 1,
        // the delta applies to 180. Only pool 0 is written.
        const float base = std::min(CharPoolGetAt(&pool[0], t), CharPoolGetAt(&pool[1], t));
        CharPoolSetDelta(&pool[0], t, base, x * pool[0].maximum, true);
        break;
    }
    default:
        break;
    }
}

void ClearPendingEffect(CharCliContext* context) {
    memset(context->pendingEffect, 0, sizeof(context->pendingEffect));
}

// Whether a server value's agent may reach a view call that asserts the
// agent (a log line when not).
bool ViewAgentOk(uint32_t agent, const char* call) {
    return AvCharDispatchAccepts(agent, false, call);
}

// The agent view's reaction to an agent value.
void ViewValue(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    CharCliContext* context = ICharCliGetContext();
    // p[0] to p[4] hold the values of kinds 23 to 27. They sit in the context and not per agent,
    // so the next kind 22 or 28 uses them up whichever agent it names.
    uint32_t* p = context->pendingEffect;
    switch (kind) {
    case 0:
    case 14:
    case 15:
        AvCharRefreshModel(agent);
        break;
    case 1: AvCharPostAction0(agent); break;
    case 2: AvCharPostAction1(agent); break;
    case 3: AvCharPostAction2(agent); break;
    case 4: AvCharPostAttack(agent, source, 0); break;
    case 6: AvCharPostEffect0(agent, value, 1); break;
    case 7: AvCharPostEffect0(agent, value, 0); break;
    case 9: AvCharPostEffect1(agent); break;
    case 11: AvCharSetBang(agent, value); break;
    case 12: AvCharClearBang(agent); break;
    case 13: AvCharPostAction15(agent); break;
    case 19: AvCharMarkNextAttack(agent); break;
    case 20: AvCharPostEffect9(agent, source, value); break;
    case 21: AvCharPostEffect9(agent, agent, value); break;
    case 22:
        // The first non-zero parameter in the order p[3], p[4], p[2] picks the action and the
        // others are ignored. Only the last branch uses p[0] and p[1], and it also serves when all
        // are 0.
        if (p[3])
            AvCharPostAction7(agent, value, p[3]);
        else if (p[4])
            AvCharPostAction8(agent, value, p[4]);
        else if (p[2])
            AvCharPostAction6(agent, value, p[2]);
        else
            AvCharPostAction5(agent, value, p[1], p[0]);
        // Cleared after use, or the next kind 22 would pick its action from stale parameters.
        ClearPendingEffect(context);
        break;
    case 28:
        AvCharPostAction5(agent, value, p[1], p[0] | 0x10);
        ClearPendingEffect(context);
        break;
    case 29: AvCharSetGlow(agent, value); break;
    case 30: AvCharSetGuild(agent, (uint16_t)value); break;
    case 31: AvCharSetGuildNow(agent, (uint16_t)value); break;
    case 32:
        if (ViewAgentOk(agent, "AvCharSetStatRate")) {
            AvCharSetStatRate(agent, 1, 0.0f);
            AvCharSetStatShown(agent, 1, 1.0f);
        }
        break;
    case 35: AvCharPostEffect19(agent, 0.4f); break;
    case 36: AvCharSetLevel(agent, (uint8_t)value); break;
    case 37: AvCharLevelUp(agent, (uint8_t)value); break;
    case 38: AvCharPostEffect7(agent, source, value); break;
    case 39: AvCharPostAction13(agent, value); break;
    case 41:
    case 42:
        // The view counts statistics from 0, so kind 42 goes out as statistic 1 although its state
        // lives in pool 2.
        if (ViewAgentOk(agent, "AvCharSetStatMax"))
            AvCharSetStatMax(agent, kind - 41, value);
        break;
    case 45:
    case 57:
        AvFindCharView(agent);
        break;
    case 46: AvCharPostAction17(agent); break;
    case 47: AvCharPostAction18(agent); break;
    // A broadcast and no view call, yet it stands behind the same test, so the synthetic flag
    // silences it too.
    case 48: {
        const uint32_t msg[2] = {agent, value};
        ICharBroadcast(CHAR_MSG_AGENT_VALUE_48, msg, sizeof(msg));
        break;
    }
    case 49: AvCharPostAction19(agent); break;
    case 50: AvCharPostAttackAlt(agent, source, value); break;
    case 54: AvCharPostEffect13(agent, 0, value); break;
    case 58: AvCharPostAction22(agent); break;
    case 59: AvCharPostAction23(agent); break;
    case 60: AvCharPostAction25(agent, source, value); break;
    case 65:
        if (ViewAgentOk(agent, "AvCharSetTeam"))
            AvCharSetTeam(agent, (uint8_t)value);
        break;
    case 66:
        if (ViewAgentOk(agent, "AvCharSetSitPose"))
            AvCharSetSitPose(agent, (uint8_t)value);
        break;
    default:
        break;
    }
}

}  // namespace

void CharCliOnAgentValue(uint32_t kind, uint32_t agent, uint32_t sourceAgent, uint32_t value) {
    CharCliContext* context = ICharCliGetContext();
    // For these two kinds sourceAgent is an array index: 4 passes and 5 is dropped. The test comes
    // before any state is touched, so a refused message leaves nothing half done.
    if ((kind == 14 || kind == 15) && sourceAgent >= CHAR_VALUE_SOURCES) {
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnAgentValue (kind %u, agent %u): source index %u",
                kind, agent, sourceAgent);
        return;
    }
    if (CharAgentPools* pools = Pools(agent))
        ValuePools(pools, kind, value);
    CharCliChar* character = CharCliCharGet(agent);
    if (character)
        character->OnValue(kind, sourceAgent, value);
    // The character turns towards the source only when a source is named; 0 means none.
    if ((kind == 4 || kind == 50 || kind == 60) && sourceAgent && character)
        CharCliFaceAgent(character, sourceAgent);
    // Held for a later float message: kinds 16 to 18, 55 and 56 hand it to the view and reset it.
    if (kind == 10)
        context->pendingFloatParam = value;
    if (kind == 64)
        context->agentLastValue64 = agent;

    // The state of the kinds with a view reaction that keep a value.
    CharAgentExtra* extra = nullptr;
    // Extra can grow its table, so it is called just for the kinds that store something there.
    if (kind == 0 || kind == 14 || kind == 15 || kind == 36 || kind == 37)
        extra = Extra(agent);
    if (extra) {
        if (kind == 0)
            extra->value0 = value;
        else if (kind == 14)
            extra->value14[sourceAgent] = value;
        else if (kind == 15)
            extra->value15[sourceAgent] = value;
        else
            extra->value11 = value;
    }
    // Kind 23 lands in slot 0 and kind 27 in slot 4, the order in which ViewValue reads them.
    if (kind == 23 || kind == 24 || kind == 25 || kind == 26 || kind == 27)
        context->pendingEffect[kind - 23] = value;
    if (kind == 37)
        HeroSetLevel(agent, value);

    // Everything above is state and must stay above this return, since the synthetic flag stops
    // the view reaction alone.
    if ((context->clientFlags & CHAR_CLIENT_FLAG_SYNTH) || kind >= CHAR_VALUE_KINDS)
        return;
    ViewValue(kind, agent, sourceAgent, value);
}

void CharCliOnAgentFloat(uint32_t kind, uint32_t agent, uint32_t sourceAgent, uint32_t bits) {
    CharCliContext* context = ICharCliGetContext();
    const float x = CharvalueFloatOf(bits);
    if (CharAgentPools* pools = Pools(agent))
        FloatPools(pools, kind, x);
    if (CharCliChar* character = CharCliCharGet(agent))
        character->OnFloat(kind, x);
    if (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)
        return;
    // A reference, so setting it to 0 below clears the context's own copy.
    uint32_t& param = context->pendingFloatParam;
    switch (kind) {
    case 16:
    case 17:
    case 18:
        if (ViewAgentOk(agent, "AvCharChangeHealth"))
            AvCharChangeHealth(agent, sourceAgent, x, param, kind - 16);
        // Reset even when the agent was refused, so the parameter cannot slip into a later,
        // unrelated float.
        param = 0;
        break;
    case 33:
    case 34:
        if (ViewAgentOk(agent, "AvCharSetStatShown"))
            AvCharSetStatShown(agent, kind - 33, x);
        break;
    case 43:
    case 44:
        if (ViewAgentOk(agent, "AvCharSetStatRate"))
            AvCharSetStatRate(agent, kind - 43, x);
        break;
    // These two pass 0 in place of the pending parameter and leave it waiting, unlike kinds 55 and
    // 56 below.
    case 52:
    case 53:
        if (ViewAgentOk(agent, "AvCharChangeStat"))
            AvCharChangeStat(agent, sourceAgent, 0, x, 0, kind - 52);
        break;
    case 55:
    case 56:
        if (ViewAgentOk(agent, "AvCharChangeStat"))
            AvCharChangeStat(agent, sourceAgent, 1, x, param, kind - 55);
        param = 0;
        break;
    case 61: AvCharPostAction24(agent, x); break;
    case 62: AvCharChangeEnergy(agent, 0, x); break;
    case 63: AvCharPostEffect19(agent, x); break;
    default:
        break;
    }
}

uint32_t CharCliGetLastValue64Agent() {
    return ICharCliGetContext()->agentLastValue64;
}
