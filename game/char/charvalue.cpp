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

CharAgentPools* Pools(uint32_t agent) {
    CharAgentPools* pools =
        CharTableGrowTo(&ICharCliGetContext()->agentPools, agent, CHAR_AGENT_ID_MAX);
    if (!pools)
        LogMsgA(LOG_DIAGNOSTIC, "Agent value (agent %u): agent id out of range", agent);
    return pools;
}

CharAgentExtra* Extra(uint32_t agent) {
    return CharTableGrowTo(&ICharCliGetContext()->agentExtras, agent, CHAR_AGENT_ID_MAX);
}

float CharvalueFloatOf(uint32_t bits) {
    float x;
    memcpy(&x, &bits, sizeof(x));
    return x;
}

uint32_t Now() {
    return ICharAgentSim()->getSyncTime();
}

void ValuePools(CharAgentPools* pools, uint32_t kind, uint32_t value) {
    const uint32_t t = Now();
    const bool follow = !(pools->status & 0x10);
    switch (kind) {
    case 32:
        CharPoolSetFraction(&pools->pool[2], t, 1.0f);
        CharPoolSetRate(&pools->pool[2], t, 0.0f);
        break;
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

void FloatPools(CharAgentPools* pools, uint32_t kind, float x) {
    const uint32_t t = Now();
    CharPool* pool = pools->pool;
    switch (kind) {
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
    case 43:
        CharPoolSetRate(&pool[0], t, x * pool[0].maximum);
        break;
    case 44:
        CharPoolSetRate(&pool[2], t, x * pool[2].maximum);
        break;
    case 52:
    case 62: {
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

// The agent view's reaction to an agent value.
void ViewValue(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    CharCliContext* context = ICharCliGetContext();
    uint32_t* p = context->pendingEffect;
    switch (kind) {
    case 0:
        AvCharRebuildModel(agent);
        break;
    case 1: AvCharValueKind1(agent); break;
    case 2: AvCharValueKind2(agent); break;
    case 3: AvCharValueKind3(agent); break;
    case 9: AvCharValueKind9(agent); break;
    case 12: AvCharValueKind12(agent); break;
    case 13: AvCharValueKind13(agent); break;
    case 19: AvCharValueKind19(agent); break;
    case 4: AvCharValueKind4(agent, source, 0); break;
    case 6: AvCharSetAura(agent, value, 1); break;
    case 7: AvCharSetAura(agent, value, 0); break;
    case 11: AvCharValueKind11(agent, value); break;
    case 29: AvCharValueKind29(agent, value); break;
    case 30: AvCharValueKind30(agent, value); break;
    case 31: AvCharValueKind31(agent, value); break;
    case 39: AvCharValueKind39(agent, value); break;
    case 65: AvCharValueKind65(agent, value); break;
    case 66: AvCharValueKind66(agent, value); break;
    case 14:
    case 15:
        AvCharRebuildModel(agent);
        break;
    case 20: AvCharValueKind20(agent, source, value); break;
    case 21: AvCharValueKind20(agent, agent, value); break;
    case 22:
        if (p[3])
            AvCharEffectWithP3(agent, value, p[3]);
        else if (p[4])
            AvCharEffectWithP4(agent, value, p[4]);
        else if (p[2])
            AvCharEffectWithP2(agent, value, p[2]);
        else
            AvCharEffect(agent, value, p[1], p[0]);
        ClearPendingEffect(context);
        break;
    case 28:
        AvCharEffect(agent, value, p[1], p[0] | 0x10);
        ClearPendingEffect(context);
        break;
    case 32:
        AvCharShowPoolRate(agent, 1, 0.0f);
        AvCharShowPoolFraction(agent, 1, 1.0f);
        break;
    case 35: AvCharFloatC(agent, 0.4f); break;
    case 36: AvCharValueKind36(agent, value); break;
    case 37: AvCharValueKind37(agent, value); break;
    case 38: AvCharValueKind38(agent, source, value); break;
    case 50: AvCharValueKind50(agent, source, value); break;
    case 60: AvCharValueKind60(agent, source, value); break;
    case 41: AvCharValueKind41(agent, 0, value); break;
    case 42: AvCharValueKind41(agent, 1, value); break;
    case 45:
    case 57:
        AvCharValueKind45(agent);
        break;
    case 46: AvCharValueKind46(agent); break;
    case 47: AvCharValueKind47(agent); break;
    case 49: AvCharValueKind49(agent); break;
    case 58: AvCharValueKind58(agent); break;
    case 59: AvCharValueKind59(agent); break;
    case 48: {
        const uint32_t msg[2] = {agent, value};
        ICharBroadcast(CHAR_MSG_AGENT_VALUE_48, msg, sizeof(msg));
        break;
    }
    case 54: AvCharValueKind54(agent, 0, value); break;
    default:
        break;
    }
}

}  // namespace

void CharCliOnAgentValue(uint32_t kind, uint32_t agent, uint32_t sourceAgent, uint32_t value) {
    CharCliContext* context = ICharCliGetContext();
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
    if ((kind == 4 || kind == 50 || kind == 60) && sourceAgent && character)
        CharCliFaceAgent(character, sourceAgent);
    if (kind == 10)
        context->pendingFloatParam = value;
    if (kind == 64)
        context->agentLastValue64 = agent;

    // The state of the kinds with a view reaction that keep a value.
    CharAgentExtra* extra = nullptr;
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
    if (kind == 23 || kind == 24 || kind == 25 || kind == 26 || kind == 27)
        context->pendingEffect[kind - 23] = value;
    if (kind == 37)
        HeroSetLevel(agent, value);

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
    uint32_t& param = context->pendingFloatParam;
    switch (kind) {
    case 16:
    case 17:
    case 18:
        AvCharFloatPool(agent, sourceAgent, x, param, kind - 16);
        param = 0;
        break;
    case 33:
    case 34:
        AvCharShowPoolFraction(agent, kind - 33, x);
        break;
    case 43:
    case 44:
        AvCharShowPoolRate(agent, kind - 43, x);
        break;
    case 52:
    case 53:
        AvCharFloatD(agent, sourceAgent, 0, x, 0, kind - 52);
        break;
    case 55:
    case 56:
        AvCharFloatD(agent, sourceAgent, 1, x, param, kind - 55);
        param = 0;
        break;
    case 61: AvCharFloatE(agent, x); break;
    case 62: AvCharFloatF(agent, 0, x); break;
    case 63: AvCharFloatC(agent, x); break;
    default:
        break;
    }
}

uint32_t CharCliGetLastValue64Agent() {
    return ICharCliGetContext()->agentLastValue64;
}
