// Texture stages from material layers: groups of layers, then the stages of
// one pass, walking the earlier passes again without writing.

#include "engine/gr/grstage.h"

#include "base/os/oserr.h"
#include "base/rtl/math.h"

namespace {

constexpr uint32_t NO_OP = GR_TEXOPS;
constexpr uint32_t GR_STAGE_ALPHA_KEEP = 16;  // alpha operation: leave the alpha as it comes
constexpr uint32_t GROUP_MAX = 32;   // layers of one group (bit sets of 32 bits)
constexpr uint32_t CARRIED_FLAGS = GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_CARRY;

// By layer operation 0..15: the operation giving the same result with its
// arguments swapped (24: none), whether a run of the operation may be
// reordered, and whether a pass may hold several layers and be blended with it.
constexpr uint32_t TEXOP_REVERSED[GR_TEXOP_FIRST_EFFECT] = {0,  18, 17, 3,  20, 19, 6,  22,
                                                            21, 10, 9,  12, 11, 13, 14, 24};
constexpr bool TEXOP_COMMUTATIVE[GR_TEXOP_FIRST_EFFECT] = {0, 0, 0, 1, 1, 0, 1, 0,
                                                           0, 0, 0, 0, 0, 1, 0, 0};
constexpr bool TEXOP_ASSOCIATIVE[GR_TEXOP_FIRST_EFFECT] = {0, 0, 0, 1, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 1, 0, 0};

bool IsLoadOp(uint32_t op) {
    return op <= 2;
}

bool IsCommutative(uint32_t op) {
    return op < GR_TEXOP_FIRST_EFFECT && TEXOP_COMMUTATIVE[op];
}

bool IsAssociative(uint32_t op) {
    return op < GR_TEXOP_FIRST_EFFECT && TEXOP_ASSOCIATIVE[op];
}

// The colour-argument operation of a layer, the first of 0x1, 0x100000,
// 0x2, 0x4; NO_OP without one.
uint32_t ColorArgOp(uint32_t flags) {
    if (flags & GR_TEXFLAG_OP_ARG_3)
        return 3;
    if (flags & GR_TEXFLAG_DXTL)
        return 7;
    if (flags & GR_TEXFLAG_OP_ARG_13)
        return 13;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
        return 14;
    return NO_OP;
}

uint32_t LowBit(uint32_t bits) {
    return bits & (0u - bits);
}

// One group: layers first .. first + count - 1; bit i is layer first + i.
struct Group {
    uint32_t first = 0;
    uint32_t count = 0;
    bool passBreak = false;     // it ended before a layer that starts a pass
    uint32_t texture = 0;       // layers that need a texture stage
    uint32_t colorOnly = 0;     // layers with GR_TEXFLAG_TEXTURE_IDENTITY
    uint32_t colorArg = 0;      // texture layers with a colour-argument operation
    uint32_t nonCommutativeColor = 0;  // of those, the order-sensitive one
};

// Forms the group of layers from `first`. False for a layer that cannot be
// built (an identity layer without a colour-argument operation).
bool GroupLayers(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags, uint32_t first,
                 Group* bits) {
    ASSERT(layerCount);
    *bits = Group{};
    bits->first = first;
    const bool startsWithLoad = IsLoadOp(ops[first]);
    const uint32_t refPos = (startsWithLoad && first + 1 < layerCount) ? 1 : 0;
    const uint32_t refOp = ops[first + refPos];
    for (uint32_t i = 0; first + i < layerCount && i < GROUP_MAX; ++i) {
        const uint32_t layer = first + i;
        if (i > 0 && (flags[layer] & GR_TEXFLAG_NEW_PASS)) {
            bits->passBreak = true;
            break;
        }
        const uint32_t ca = ColorArgOp(flags[layer]);
        const bool orderSensitive = ca != NO_OP && !(ca == refOp && IsCommutative(ca));
        if (orderSensitive &&
            (bits->nonCommutativeColor || (i > 0 && TEXOP_REVERSED[ops[layer]] == NO_OP)))
            break;
        if (i > refPos && !(ops[layer] == refOp && IsCommutative(refOp) &&
                            (startsWithLoad || IsAssociative(refOp))))
            break;
        const uint32_t bit = 1u << i;
        if (flags[layer] & GR_TEXFLAG_TEXTURE_IDENTITY) {
            if (ca == NO_OP)
                return false;
            bits->colorOnly |= bit;
        } else {
            bits->texture |= bit;
            if (ca != NO_OP)
                bits->colorArg |= bit;
            if (orderSensitive)
                bits->nonCommutativeColor |= bit;
        }
        bits->count = i + 1;
    }
    return true;
}

struct BuildState {
    uint32_t pass;
    uint32_t currentPass = 0;
    uint32_t currentStage = 0;
    uint32_t loadReversedOp = 0;
    uint32_t passOp = 0;
    uint32_t carried = 0;
    GrStage* stages;
};

// Places a stage of the current pass (written only for the requested pass).
void PutStage(BuildState* state, uint32_t colorOp, uint32_t alphaOp, uint32_t layerFlags,
              int32_t layer) {
    const uint32_t flags = layerFlags | state->carried;
    if (state->currentPass == state->pass) {
        GrStage* stage = &state->stages[state->currentStage];
        stage->colorOp = colorOp;
        stage->alphaOp = alphaOp;
        stage->flags = flags;
        stage->texLayer = layer;
        stage->texArray = -1;
    }
    state->carried |= flags & CARRIED_FLAGS;
    ++state->currentStage;
}

}  // namespace

bool GrStageCheckLoadOp(uint32_t op) {
    if (op >= GR_TEXOP_FIRST_EFFECT)
        return true;
    return TEXOP_REVERSED[op] >= GR_TEXOP_FIRST_EFFECT || op == 11 || op == 12;
}

bool GrStageCheckLayers(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags) {
    for (uint32_t i = 0; i < layerCount; ++i) {
        if (ops[i] >= GR_TEXOP_FIRST_EFFECT)
            return false;
        if ((flags[i] & GR_TEXFLAG_TEXTURE_IDENTITY) && ColorArgOp(flags[i]) == NO_OP)
            return false;
    }
    return true;
}

bool GrStageBuildPass(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags,
                      uint32_t pass, uint32_t* stageCount, GrStage* stages, uint32_t* done) {
    ASSERT(layerCount && ops && flags && stageCount && stages && done);
    *done = 0;
    // A pass needs room for a stage and its closing record.
    if (stageCount[pass] < 2 || !GrStageCheckLayers(layerCount, ops, flags))
        return false;
    BuildState state;
    state.pass = pass;
    state.stages = stages;
    Group bits;
    for (uint32_t first = 0; first < layerCount; first += bits.count) {
        if (!GroupLayers(layerCount, ops, flags, first, &bits))
            return false;
        ASSERT(bits.count);
        const bool groupIsLast = first + bits.count == layerCount;
        const bool groupLoads = IsLoadOp(ops[first]);
        if (!state.currentStage) {
            state.passOp = ops[first];
            state.loadReversedOp = 0;
        }
        while (bits.texture | bits.colorOnly | bits.colorArg) {
            const uint32_t budget = stageCount[state.currentPass];
            const uint32_t stagesBefore = state.currentStage;
            // The first stage: the order-sensitive colour argument, else the
            // lowest texture layer with a colour argument.
            if (!state.currentStage && (bits.colorArg & bits.texture)) {
                uint32_t bit = bits.nonCommutativeColor;
                if (bit) {
                    if (bit != LowBit(bit) || !(bit & bits.texture))
                        return false;
                } else {
                    bit = LowBit(bits.colorArg & bits.texture);
                }
                const uint32_t layer = first + MathLowBitPos(bit);
                bool place = true;
                if (layer != first && groupLoads) {
                    state.loadReversedOp = TEXOP_REVERSED[ops[layer]];
                    if (state.loadReversedOp == NO_OP)
                        return false;
                    if (state.loadReversedOp >= GR_TEXOP_FIRST_EFFECT && budget < 2)
                        place = false;
                }
                if (place) {
                    const uint32_t ca = ColorArgOp(flags[layer]);
                    const bool needsAlpha = GrStageCheckLoadOp(state.loadReversedOp) ||
                                            GrStageCheckLoadOp(state.passOp);
                    PutStage(&state, ca, needsAlpha ? ca : GR_STAGE_ALPHA_KEEP, flags[layer],
                             (int32_t)layer);
                    bits.texture &= ~bit;
                    bits.colorArg &= ~bit;
                    bits.nonCommutativeColor &= ~bit;
                }
            }
            // A texture stage (or a colour-only layer's stage).
            const uint32_t plain = (bits.texture | bits.colorOnly) & ~bits.nonCommutativeColor;
            if (state.currentStage + 1 < budget && plain) {
                const uint32_t bit = LowBit(plain);
                const uint32_t layer = first + MathLowBitPos(bit);
                uint32_t colorOp;
                uint32_t alphaOp;
                if (!state.currentStage) {
                    colorOp = GR_TEXOP_LOAD;
                    alphaOp = GrStageCheckLoadOp(state.passOp) ? 0 : GR_STAGE_ALPHA_KEEP;
                } else {
                    colorOp = ops[layer] ? ops[layer] : state.loadReversedOp;
                    alphaOp = GR_STAGE_ALPHA_KEEP;
                }
                const bool isTexture = (bits.texture & bit) != 0;
                PutStage(&state, colorOp, alphaOp, flags[layer], isTexture ? (int32_t)layer : -1);
                if (isTexture)
                    bits.texture &= ~bit;
                else
                    bits.colorOnly &= ~bit;
            }
            // A colour-argument stage once no plain texture layer is left.
            const uint32_t argLayers = bits.colorArg & ~bits.nonCommutativeColor;
            if (state.currentStage + 1 < budget && !(bits.texture & ~bits.nonCommutativeColor) &&
                argLayers && !(state.loadReversedOp && state.currentStage == 1)) {
                const uint32_t bit = LowBit(argLayers);
                const uint32_t layer = first + MathLowBitPos(bit);
                uint32_t ca = ColorArgOp(flags[layer]);
                if (!state.currentStage) {
                    state.passOp = ca == NO_OP ? 14 : ca;
                    PutStage(&state, GR_TEXOP_LOAD, GrStageCheckLoadOp(state.passOp) ? 0 : GR_STAGE_ALPHA_KEEP,
                             flags[layer], -1);
                } else {
                    PutStage(&state, ca, GR_STAGE_ALPHA_KEEP, flags[layer], -1);
                }
                bits.colorOnly &= ~bit;
                bits.colorArg &= ~bit;
                bits.nonCommutativeColor &= ~bit;
            }
            // Does the pass end here?
            const uint32_t remaining = bits.colorArg | bits.texture;
            const bool ends =
                state.currentStage + 1 >= budget ||
                (bits.nonCommutativeColor && !(remaining & ~bits.nonCommutativeColor)) ||
                (state.passOp >= 3 && (!IsAssociative(state.passOp) || !remaining)) ||
                (groupIsLast && !remaining) || (bits.passBreak && !remaining) ||
                (state.carried & GR_TEXFLAG_NEW_PASS) ||
                // Nothing could be placed: close the pass rather than spin.
                (state.currentStage == stagesBefore && remaining);
            if (!ends)
                continue;
            ASSERT_TEXT(state.currentStage + 1 <= stageCount[state.currentPass],
                       "state.currentStage <= stageCount[state.currentPass]");
            ASSERT_TEXT(state.currentPass == state.pass ||
                           state.currentStage + 1 == stageCount[state.currentPass],
                       "(state.currentPass == state.pass) || (state.currentStage == "
                       "stageCount[state.currentPass])");
            if (state.currentPass == state.pass) {
                GrStage* stage = &stages[state.currentStage];
                stage->colorOp = state.passOp;
                stage->alphaOp = GR_TEXOPS;
                stage->flags = state.carried;
                stage->texLayer = -1;
                stage->texArray = -1;
            }
            bits.colorOnly &= ~1u;
            if (state.currentPass == state.pass)
                stageCount[state.pass] = state.currentStage + 1;
            state.currentStage = 0;
            state.loadReversedOp = 0;
            state.carried &= ~GR_TEXFLAG_NEW_PASS;
            state.passOp = ops[first + bits.count - 1];
            *done = (!remaining && groupIsLast) ? 1 : 0;
            if (state.currentPass == state.pass || *done)
                return true;
            ++state.currentPass;
        }
    }
    return true;
}
