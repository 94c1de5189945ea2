// Shared by the tests of the gold controls and the split dialogs: the root
// frame with the real item client, a host frame that records what its
// children tell it, and the player's gold set as the server sets it.
#pragma once

#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/item/itemcli.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

constexpr uint32_t GM_GOLD_T_INVENTORY = 20;

struct GmGoldTestNotice {
    uint32_t childCode;
    uint32_t notifyId;
    uintptr_t value;               // the parameter as a value
    std::vector<uint32_t> record;  // the words of a record parameter, when the test asks for them
};
std::vector<GmGoldTestNotice> s_gmGoldNotices;
// Record parameters of this many words are copied (0: values only).
uint32_t s_gmGoldRecordWords;

inline int GmGoldTestHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.notifyId >= FRAME_NOTIFY_EX) {
            GmGoldTestNotice n = {notify.childCode, notify.notifyId, (uintptr_t)notify.param, {}};
            if (s_gmGoldRecordWords && notify.param) {
                const auto* words = static_cast<const uint32_t*>(notify.param);
                n.record.assign(words, words + s_gmGoldRecordWords);
            }
            s_gmGoldNotices.push_back(n);
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

class GmGoldFrameTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        s_gmGoldNotices.clear();
        s_gmGoldRecordWords = 0;
        ASSERT_TRUE(ItemCliInventoryCreate(GM_GOLD_T_INVENTORY, false));
        m_host = FrameCreate(m_root, 0, 40, GmGoldTestHostProc, nullptr, L"Host");
        ASSERT_TRUE(m_host);
    }
    void TearDown() override {
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        ItemCliReset();
        UiRootFrameTest::TearDown();
    }

    // The server's gold: carried and storage set to these totals.
    static void SetGold(uint32_t carried, uint32_t storage) {
        ASSERT_TRUE(ItemCliInventoryAddGold(GM_GOLD_T_INVENTORY, (int32_t)(carried - ItemCliGetGold())));
        ASSERT_TRUE(
            ItemCliInventoryAddGoldStorage(GM_GOLD_T_INVENTORY, (int32_t)(storage - ItemCliGetGoldStorage())));
    }

    uint32_t Create(FrameProc proc, uint32_t styles, uint32_t code, void* param = nullptr) {
        uint32_t frame = 0;
        const auto failure =
            vhtest::CatchAssertion([&] { frame = FrameCreate(m_host, styles, code, proc, param, nullptr); });
        EXPECT_FALSE(failure) << failure->expression;
        return frame;
    }

    static std::vector<GmGoldTestNotice> TakeNotices() {
        std::vector<GmGoldTestNotice> taken = std::move(s_gmGoldNotices);
        s_gmGoldNotices.clear();
        return taken;
    }

    static std::wstring EditText(uint32_t edit) {
        wchar_t text[32] = {};
        CtlEditGetText(edit, text, 32);
        return text;
    }
    static void Type(uint32_t edit, const wchar_t* text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    static void Notify(uint32_t child, uint32_t notifyId) { FrameNotifyParent(child, notifyId, nullptr, nullptr); }
    static std::wstring CodedText(uint32_t frame) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(frame, &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    static std::wstring Coded(const CodedString* coded) { return coded ? std::wstring(coded) : std::wstring(); }

    uint32_t m_host = 0;
};

inline bool operator==(const GmGoldTestNotice& a, const GmGoldTestNotice& b) {
    return a.childCode == b.childCode && a.notifyId == b.notifyId && a.value == b.value && a.record == b.record;
}
inline std::ostream& operator<<(std::ostream& os, const GmGoldTestNotice& n) {
    return os << "{child " << n.childCode << ", notify " << n.notifyId << ", " << n.value << "}";
}

}  // namespace
