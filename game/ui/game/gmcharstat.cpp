// The character statistic control and its tip.
#include "game/ui/game/gmcharstat.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/char/charsrv.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlplace.h"

namespace {

// The character client's statistic count (its CHAR_STATS).
constexpr uint32_t GM_CHAR_STAT_COUNT = 15;
constexpr uint32_t GM_CHAR_STAT_STYLES = 0x280;

enum : uint32_t {
    // Doubles as the mark for a statistic without a name: OnCreate compares the label with it to
    // decide on the log line, and still shows it as the label.
    GM_CHAR_STAT_TEXT_NONE = 3,
    GM_CHAR_STAT_TEXT_LABEL_9 = 768,
    GM_CHAR_STAT_TEXT_TIP_9 = 769,
    GM_CHAR_STAT_TEXT_LABEL_13 = 772,
    GM_CHAR_STAT_TEXT_TIP_13 = 773,
};

uint32_t GmCharStatLabel(uint32_t stat) {
    switch (stat) {
    case 9:
        return GM_CHAR_STAT_TEXT_LABEL_9;
    case 13:
        return GM_CHAR_STAT_TEXT_LABEL_13;
    default:
        return GM_CHAR_STAT_TEXT_NONE;
    }
}

// Holds just the statistic's number. The values are fetched inside GetText, so each call gives the
// text for the current state.
class GmCharStatTip : public UiTipContent {
public:
    explicit GmCharStatTip(uint32_t stat) : m_stat(stat) {}
    const CodedString* GetText() override {
        switch (m_stat) {
        case 9:
            return TextEncodeId(GM_CHAR_STAT_TEXT_TIP_9);
        case 13: {
            // The tip for 13 is worked out from two statistics: with 30 in statistic 13 and 100 in
            // 14, the first number is the remainder 70 and the second is 100.
            const uint32_t done = CharCliGetStat(13);
            const uint32_t whole = CharCliGetStat(14);
            return TextEncode(GM_CHAR_STAT_TEXT_TIP_13,
                              {{TEXT_PARAM_NUM1, whole - done}, {TEXT_PARAM_NUM1 + 1, whole}});
        }
        default:
            return TextEncodeId(GM_CHAR_STAT_TEXT_NONE);
        }
    }
    // The changed statistic's number travels in the pointer value itself, so param must not be
    // dereferenced. Only the tip for 13 answers true, and it does so for 14 too because its text
    // uses both.
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void*) override {
        if (hdr->msgId != CHAR_MSG_STAT || m_stat != 13)
            return false;
        const uintptr_t changed = reinterpret_cast<uintptr_t>(param);
        return changed == 13 || changed == 14;
    }
    // Must name the same message that OnMessage tests for.
    void GetBroadcasts(TArray<uint32_t>* codes) override { codes->Add(CHAR_MSG_STAT); }

private:
    uint32_t m_stat;
};

class GmCharStat : public UiCtlInstance {
public:
    // Starts one past the last valid statistic, so it matches no real one until OnCreate has
    // stored the parameter.
    uint32_t m_charStat = GM_CHAR_STAT_COUNT;

    void OnCreate(void* data) override {
        // data points to the create parameter pointer, which in turn points to the number, hence
        // the two steps. A null at either level ends in the assertion below.
        const auto* stat = data ? static_cast<const uint32_t*>(*static_cast<void**>(data)) : nullptr;
        ASSERT_TEXT(stat, "msg.createParam");
        // The number is copied, so the control does not depend on the creator's variable
        // afterwards.
        m_charStat = *stat;
        ASSERT_TEXT(m_charStat < GM_CHAR_STAT_COUNT, "m_charStat < CHAR_STATS");
        const uint32_t label = GmCharStatLabel(m_charStat);
        if (label == GM_CHAR_STAT_TEXT_NONE)
            LogMsgA(LOG_DIAGNOSTIC, "GmCharStat has no name for stat %u.", m_charStat);
        // The child has to exist before SendValue, which looks it up by its child id.
        const uint32_t child =
            FrameCreate(frameId, GM_CHAR_STAT_STYLES, GM_CHAR_STAT_CHILD_STAT, UiCtlStatProc, nullptr, nullptr);
        FrameSendMessage(child, UI_CTL_STAT_MSG_NAME, const_cast<CodedString*>(TextEncodeId(label)), nullptr);
        // The first value is fetched here, since the broadcast handler sends one only when this
        // statistic is announced.
        SendValue();
        // The header comes first in the record, which lets GmCharStatTipFactory cast the header
        // pointer back to the whole record.
        const GmCharStatTipParam tip = {{GmCharStatTipFactory}, m_charStat};
        FrameSetTip(child, 0, UiTipFactoryProc, &tip, sizeof(tip));
        FrameRegisterBroadcast(frameId, CHAR_MSG_STAT);
    }
    // The control takes exactly its child's size, and OnLayout gives the child the full client
    // area, so no margin is added in either place.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        *msg.size = FrameMeasure(FrameGetChild(frameId, GM_CHAR_STAT_CHILD_STAT), {msg.availWidth, msg.availHeight});
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(FrameGetChild(frameId, GM_CHAR_STAT_CHILD_STAT), {0, 0}, {msg.clientWidth, msg.clientHeight});
    }
    void SendValue() {
        // Going through int32_t keeps the sign when the value is widened to pointer size:
        // 0xFFFFFFFF is sent as -1, also where pointers have 64 bits.
        const int32_t value = static_cast<int32_t>(CharCliGetStat(m_charStat));
        FrameSendMessage(FrameGetChild(frameId, GM_CHAR_STAT_CHILD_STAT), UI_CTL_STAT_MSG_NUMBER,
                         reinterpret_cast<void*>(static_cast<intptr_t>(value)), nullptr);
    }
};

}  // namespace

// The record must be the header of a GmCharStatTipParam, as the cast is unchecked. The new object
// is not kept here; it passes to the caller.
UiTipContent* GmCharStatTipFactory(const UiTipFactoryParam* record) {
    const auto* param = reinterpret_cast<const GmCharStatTipParam*>(record);
    return new GmCharStatTip(param->stat);
}

// The statistic broadcast is handled before the general dispatch. It reports 1 even when another
// statistic changed, and refreshes the number only when param equals the control's own.
int GmCharStatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CHAR_MSG_STAT) {
        auto* self = static_cast<GmCharStat*>(UiCtlInstanceFromMsg(hdr));
        if (reinterpret_cast<uintptr_t>(param) == self->m_charStat)
            self->SendValue();
        return 1;
    }
    return UiCtlInstanceRun<GmCharStat>(hdr, param, out);
}
