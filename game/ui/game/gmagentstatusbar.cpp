/*
 * Turns an agent's stat record into the integers a stat bar is sent, and works out a status
 * control's name colour and selected bit. The health and energy entry points choose between an
 * empty bar and a computed one; for the latter they pair the record with a look, which
 * GmAgentBarCompute scales, clamps and rounds. Nothing here keeps state between calls.
 */
#include "game/ui/game/gmagentstatusbar.h"

#include <cmath>

static double GmAgentBarFraction(float x) {
    // The finite test comes before the clamp, so positive infinity gives 0, as NaN does, and not
    // 1.
    if (!std::isfinite(x) || x <= 0.0f)
        return 0.0;
    return x >= 1.0f ? 1.0 : static_cast<double>(x);
}

// Nearest integer, halves away from zero.
static int64_t GmAgentBarRound(double x) {
    // Negative values are mirrored before the floor: -2.5 gives -3, where floor(x + 0.5) alone
    // would give -2.
    return static_cast<int64_t>(x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5));
}

GmAgentBarValues GmAgentBarCompute(const AgentStat& stat, const GmAgentBarLook& look) {
    GmAgentBarValues out{};
    const double cap = GmAgentBarFraction(stat.cap);
    const double fill = GmAgentBarFraction(stat.fill);
    const double shown = fill < cap ? fill : cap;
    const bool dead = (stat.flags & AGENT_STAT_FLAG_DEAD) != 0;
    if (look.withNumber) {
        out.hasNumber = true;
        // A dead agent keeps number 0 and pips 0, since smallestShown would otherwise lift health
        // to 1.
        if (!dead) {
            double smallest = std::isfinite(look.smallestShown) ? look.smallestShown : 0.0;
            double n = shown * static_cast<double>(stat.maximum);
            if (smallest > n)
                n = smallest;
            // The small addition absorbs float error: 0.7f of 100 is about 69.999999 and must show
            // 70, not 69.
            n = std::floor(n + 0.001);
            // Bounded before the cast, because converting a double outside the range of uint32_t
            // is undefined.
            out.number = n <= 0.0 ? 0u : n >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
        }
        if (!dead && std::isfinite(stat.rate) && std::isfinite(look.pipDivisor) && look.pipDivisor > 0.0f) {
            // A rate of 0.04 with maximum 100 and divisor 2 gives 2 pips. The limits below keep
            // the result within int32_t.
            double pips = static_cast<double>(stat.rate) * static_cast<double>(stat.maximum) /
                          static_cast<double>(look.pipDivisor);
            if (pips > 1e6)
                pips = 1e6;
            if (pips < -1e6)
                pips = -1e6;
            out.pips = static_cast<int32_t>(GmAgentBarRound(pips));
        }
    }
    double value;
    double lowMax;
    // With display cap 0.8, a shown fraction of 0.5 gives value 819 and low maximum 1638. Without
    // one, value is 1024 and the low maximum follows the record's own cap.
    if (std::isfinite(look.displayCap) && look.displayCap > 0.0f) {
        const double d = look.displayCap;
        value = shown * d * GM_AGENT_BAR_FULL;
        lowMax = d * GM_AGENT_BAR_FULL;
    } else {
        value = shown * GM_AGENT_BAR_FULL;
        lowMax = cap * GM_AGENT_BAR_FULL;
    }
    out.value = static_cast<uint32_t>(GmAgentBarRound(value));
    out.lowMax = static_cast<uint32_t>(GmAgentBarRound(lowMax));
    if (out.value > out.lowMax)
        out.value = out.lowMax;
    out.colorId = look.colorId;
    out.skin = look.skin;
    return out;
}

GmAgentBarValues GmAgentBarEmpty(uint32_t skin) {
    GmAgentBarValues out{};
    out.lowMax = GM_AGENT_BAR_FULL;
    out.colorId = GM_AGENT_BAR_NO_COLOR;
    out.skin = skin;
    return out;
}

GmAgentBarLook GmAgentHealthLook(uint32_t statFlags, bool teamColored, uint32_t teamColor,
                                 bool withNumber) {
    GmAgentBarLook look{};
    if (teamColored) {
        look.skin = 5;
        look.colorId = teamColor;
    } else {
        look.colorId = GM_AGENT_BAR_NO_COLOR;
        look.skin = (statFlags & AGENT_STAT_FLAG_HEALTH_SKIN_7)   ? 7
                    : (statFlags & AGENT_STAT_FLAG_HEALTH_SKIN_0) ? 0
                    : (statFlags & AGENT_STAT_FLAG_HEALTH_SKIN_1) ? 1
                                                                  : 5;
    }
    look.displayCap = (statFlags & AGENT_STAT_FLAG_CAPPED) ? 0.8f : GM_AGENT_BAR_NO_DISPLAY_CAP;
    look.pipDivisor = 2.0f;
    look.smallestShown = 1.0f;
    look.withNumber = withNumber;
    return look;
}

GmAgentBarLook GmAgentEnergyLook(bool withNumber) {
    GmAgentBarLook look{};
    look.skin = 3;
    look.colorId = GM_AGENT_BAR_NO_COLOR;
    look.pipDivisor = 0.33f;
    look.smallestShown = 0.0f;
    look.displayCap = GM_AGENT_BAR_NO_DISPLAY_CAP;
    look.withNumber = withNumber;
    return look;
}

uint32_t GmAgentStatusNameColor(uint32_t stateBits, bool highlightStyle) {
    if (stateBits & GM_AGENT_STATUS_INACTIVE)
        return 0xFF808080u;
    if (stateBits & GM_AGENT_STATUS_DEAD)
        return 0xFFA0A0A0u;
    if (stateBits & GM_AGENT_STATUS_VIEW_GONE)
        return 0xFFC0C0C0u;
    if (highlightStyle && (stateBits & GM_AGENT_STATUS_SELECTED))
        return 0xFFFFEB46u;
    return 0xFFFFFFFFu;
}

bool GmAgentStatusSelectedAfter(uint32_t agentId, uint32_t manualSelection, bool inOutpost, bool selectedBefore) {
    // Agent id 0 never counts as selected, even when manualSelection is also 0.
    const bool selected = agentId && agentId == manualSelection;
    if (!selected && inOutpost)
        return selectedBefore;
    return selected;
}

GmAgentBarValues GmAgentHealthBar(const GmAgentBarSource& source) {
    // Checked before hasView, so an inactive agent's record is not read.
    if (source.inactive)
        return GmAgentBarEmpty(2);
    if (source.hasView)
        return GmAgentBarCompute(source.stat, GmAgentHealthLook(source.stat.flags, source.teamColored,
                                                                source.teamColor, source.withNumber));
    if (source.fullIfNoView) {
        // Fill and cap of 1 give value and low maximum 2048; with maximum 1, a bar with a number
        // carries 1.
        const AgentStat full{1.0f, 1, 0.0f, 1.0f, 0};
        GmAgentBarLook look = GmAgentHealthLook(0, false, 0, source.withNumber);
        look.skin = 5;
        return GmAgentBarCompute(full, look);
    }
    return GmAgentBarEmpty(8);
}

GmAgentBarValues GmAgentEnergyBar(const GmAgentBarSource& source) {
    if (source.inactive)
        return GmAgentBarEmpty(2);
    if (source.hasView)
        return GmAgentBarCompute(source.stat, GmAgentEnergyLook(source.withNumber));
    // Energy ignores fullIfNoView and the team colour fields.
    return GmAgentBarEmpty(8);
}
