// The Attributes window's experience panel: the experience bar with its tip
// and the statistics 9 and 13.
#include "base/os/oserr.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/char/charsrv.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "game/ui/game/gmcharstat.h"
#include "game/ui/uitip.h"

namespace {

// Shows the player's experience as a bar within the current level, with statistics 9 and 13 side
// by side above it. AttribStatsSpan reads the experience and its level's bounds, and both the bar
// and its tip work from that result, so they agree on where the level ends. AttribStatsProc
// refreshes the bar when the experience statistic is broadcast. The tip asks for the same
// broadcast itself and has its own text function, which callers outside can use as well.
constexpr uint32_t ATTRIB_STATS_CHILD_STYLES = 0x300;
constexpr uintptr_t ATTRIB_STATS_BAR_SKIN = 4;
constexpr uint32_t ATTRIB_STATS_BAR_MOUSE = 0x11;
constexpr uint32_t ATTRIB_STATS_EXPERIENCE = 0;
enum : uint32_t {
    ATTRIB_STATS_TEXT_BAR = 776,
    ATTRIB_STATS_TEXT_TIP_LOW = 774,
    ATTRIB_STATS_TEXT_TIP = 775,
};
constexpr uint32_t ATTRIB_STATS_TIP_LOW_LIMIT = 19;  // statistic 9 up to this: the first tip text

// The experience's place in its level: start and end (no end at the last
// level, where the next one lies beyond what experience can reach).
struct AttribLevelSpan {
    uint32_t experience;
    uint32_t start;
    uint32_t end;
    // When this is set, end is only a filler value and must not be used to work out a distance.
    bool last;
};

AttribLevelSpan AttribStatsSpan() {
    AttribLevelSpan span = {CharCliGetStat(ATTRIB_STATS_EXPERIENCE), 0, 0, false};
    // The bounds are read as 64-bit numbers because the end may not fit in 32 bits. An end of
    // 0x100000000 sets last and stores 0xFFFFFFFF, while an end of 4600 is kept as it is.
    uint64_t start = 0, end = 0;
    CharCliExperienceGetLevelBounds(span.experience, &start, &end);
    span.start = (uint32_t)start;
    span.last = end > 0xFFFFFFFFu;
    span.end = span.last ? 0xFFFFFFFFu : (uint32_t)end;
    ASSERT_TEXT(span.experience >= span.start, "experience >= levelStart");
    // At the last level there is no real end, so only the lower bound is checked there.
    ASSERT_TEXT(span.last || span.experience <= span.end, "experience <= levelTerm");
    return span;
}

class AttribExperienceTip : public UiTipContent {
public:
    const CodedString* GetText() override { return AttribExperienceTipText(); }
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void*) override {
        // The broadcast carries the statistic's number in the pointer itself, so it is compared as
        // a value and never dereferenced.
        return hdr->msgId == CHAR_MSG_STAT && reinterpret_cast<uintptr_t>(param) == ATTRIB_STATS_EXPERIENCE;
    }
    void GetBroadcasts(TArray<uint32_t>* codes) override { codes->Add(CHAR_MSG_STAT); }
};

UiTipContent* AttribExperienceTipFactory(const UiTipFactoryParam*) {
    return new AttribExperienceTip();
}

class AttribStats : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void*) override {
        // Each child gets its statistic's number through a pointer to this variable, so it must
        // hold 9 for the first creation and 13 for the second.
        uint32_t stat = 9;
        FrameCreate(frameId, ATTRIB_STATS_CHILD_STYLES, ATTRIB_STATS_CHILD_STAT_9, GmCharStatProc, &stat, nullptr);
        stat = 13;
        FrameCreate(frameId, ATTRIB_STATS_CHILD_STYLES, ATTRIB_STATS_CHILD_STAT_13, GmCharStatProc, &stat, nullptr);
        const uint32_t bar = FrameCreate(frameId, ATTRIB_STATS_CHILD_STYLES, ATTRIB_STATS_CHILD_BAR,
                                         UiCtlProgressStatProc, nullptr, nullptr);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, reinterpret_cast<void*>(ATTRIB_STATS_BAR_SKIN), nullptr);
        FrameSetMouseFlags(bar, ATTRIB_STATS_BAR_MOUSE, 0);
        const UiTipFactoryParam tip = {AttribExperienceTipFactory};
        FrameSetTip(bar, 0, UiTipFactoryProc, &tip, sizeof(tip));
        FrameSetTipPlacement(bar, 8, 1, {0, 0});
        // Update sends to the bar by its child code, so the bar has to be created first.
        Update();
        FrameRegisterBroadcast(frameId, CHAR_MSG_STAT);
    }
    void Update() {
        const AttribLevelSpan span = AttribStatsSpan();
        // The bar counts from the start of the level. With bounds 2000 and 4600 and experience
        // 2650 it shows 650 of 2600, while the caption gives the full 2650. The last level has no
        // length to measure against, so it shows 1 of 1, a full bar.
        const uint32_t maximum = span.last ? 1 : span.end - span.start;
        const uint32_t value = span.last ? 1 : span.experience - span.start;
        const uint32_t bar = Child(ATTRIB_STATS_CHILD_BAR);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, reinterpret_cast<void*>((uintptr_t)maximum), nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, reinterpret_cast<void*>((uintptr_t)value), nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION,
                         const_cast<CodedString*>(TextEncode(ATTRIB_STATS_TEXT_BAR, {{TEXT_PARAM_NUM1, span.experience}})),
                         nullptr);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const FrameSize all = {msg.clientWidth, 0};
        const FrameSize bar = FrameMeasure(Child(ATTRIB_STATS_CHILD_BAR), all);
        FrameSetRect(Child(ATTRIB_STATS_CHILD_BAR), {0, 0}, {msg.clientWidth, bar.height});
        const FrameSize left = FrameMeasure(Child(ATTRIB_STATS_CHILD_STAT_9), all);
        const FrameSize right = FrameMeasure(Child(ATTRIB_STATS_CHILD_STAT_13), all);
        // Heights grow upwards from the bottom edge, so the bar lies at 0 and both statistics
        // start at its top.
        FrameSetRect(Child(ATTRIB_STATS_CHILD_STAT_9), {0, bar.height}, left);
        // This statistic is aligned to the right edge: in a client 300 wide, a width of 120 puts
        // it at 180.
        FrameSetRect(Child(ATTRIB_STATS_CHILD_STAT_13), {msg.clientWidth - right.width, bar.height}, right);
    }
    // This has to match OnLayout: the bar's height plus the taller of the two statistics. A bar of
    // 20 with statistics of 14 and 18 needs 38. The width is the bar's alone.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const FrameSize all = {msg.availWidth, 0};
        const FrameSize bar = FrameMeasure(Child(ATTRIB_STATS_CHILD_BAR), all);
        const FrameSize left = FrameMeasure(Child(ATTRIB_STATS_CHILD_STAT_9), all);
        const FrameSize right = FrameMeasure(Child(ATTRIB_STATS_CHILD_STAT_13), all);
        *msg.size = {bar.width, bar.height + (left.height > right.height ? left.height : right.height)};
    }
};

}  // namespace

const CodedString* AttribExperienceTipText() {
    const AttribLevelSpan span = AttribStatsSpan();
    // The last level has no remaining amount to name, so the tip repeats the bar's caption.
    if (span.last)
        return TextEncode(ATTRIB_STATS_TEXT_BAR, {{TEXT_PARAM_NUM1, span.experience}});
    // The limit is inclusive: 19 still takes the first text and 20 the second. Either one gets the
    // experience still needed, such as 4600 - 2650 = 1950.
    const uint32_t text = CharCliGetStat(9) <= ATTRIB_STATS_TIP_LOW_LIMIT ? ATTRIB_STATS_TEXT_TIP_LOW : ATTRIB_STATS_TEXT_TIP;
    return TextEncode(text, {{TEXT_PARAM_NUM1, span.end - span.experience}});
}

int AttribStatsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CHAR_MSG_STAT) {
        // Experience is statistic 0, so its param is a null pointer. A null test here, as other
        // broadcasts have, would drop the very update that is wanted.
        if (reinterpret_cast<uintptr_t>(param) == ATTRIB_STATS_EXPERIENCE)
            static_cast<AttribStats*>(UiCtlInstanceFromMsg(hdr))->Update();
        return 1;
    }
    return UiCtlInstanceRun<AttribStats>(hdr, param, out);
}
