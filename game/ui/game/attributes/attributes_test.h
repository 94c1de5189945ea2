// Shared by the character sheet's tests: the root frame on a recording
// device with the real character and mission clients, the character's
// messages on the recording connection, and the player in an outpost.
#pragma once

#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/char/charattrib.h"
#include "game/char/charcli_int.h"
#include "game/char/charscore.h"
#include "game/char/charmsg_int.h"
#include "game/char/charsrv.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "testsupport/fakemsgconn.h"
#include "testsupport/logcapture.h"
#include "testsupport/missionseam.h"

namespace attribtest {

using vhtest::RecordingMsgConn;

constexpr uint32_t AT_PLAYER = 3;
// Differs from the player id, so a mix-up of the two shows. The tests use AT_AGENT + 1 as the
// other agent.
constexpr uint32_t AT_AGENT = 20;

// The messages one frame received, with their parameter (a spy pushed on it).
struct AttribSpyMsg {
    uint32_t frameId;
    uint32_t msgId;
    uintptr_t value;   // the parameter as a value
    uint32_t argb;     // for CTLTEXT_MSG_SET_COLOR: the colour
    std::wstring coded;  // for message 76 (a text's or a button's coded text)
};
// One record for all spied frames, in order of arrival. SetUp empties it, and a test clears it
// again before the step it wants to watch.
inline std::vector<AttribSpyMsg> s_spied;
// Records a message and then passes it on, so the control underneath still does its work and can
// be asked for its text afterwards. Only ids from FRAME_MSG_EX up to, but not including,
// 0x10000000 are kept; others pass through unrecorded.
inline int AttribSpyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000) {
        AttribSpyMsg msg = {hdr->frameId, hdr->msgId, reinterpret_cast<uintptr_t>(param), 0, {}};
        // The parameter is read as a colour only on a text control, since the same message number
        // can carry something else for another class. For other frames argb stays 0.
        if (hdr->msgId == CTLTEXT_MSG_SET_COLOR && param && FrameHasClass(hdr->frameId, CtlTextProc))
            msg.argb = static_cast<const GrColor*>(param)->argb;
        // Copied here because the sender's buffer need not outlive the message.
        if (hdr->msgId == CTLTEXT_MSG_SET_CODED_TEXT && param)
            msg.coded = static_cast<const wchar_t*>(param);
        s_spied.push_back(msg);
    }
    return FrameDefProc(hdr, param, out);
}

class AttribTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be checked here
        // before the root frame is used.
        if (HasFatalFailure())
            return;
        CharCliSetTestHooks(nullptr);
        // Static because the hooks are handed over by address and are used long after SetUp has
        // returned.
        static const CharMsgTestHooks hooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        CharMsgSetTestHooks(&hooks);
        RecordingMsgConn::Clear();
        MissionSeamReset();
        MissionSeamGet()->map = MISSION_CLI_MAP_OUTPOST;
        MissionSeamGet()->mapId = 0;
        // The map values are only fields of the seam until this call puts them into effect, so it
        // comes after them.
        MissionSeamApply();
        // Both clients get the same player id, and the player table is then grown so that this id
        // has a place in it.
        IMissionCliGetContext()->playerId = AT_PLAYER;
        ICharCliGetContext()->playerId = AT_PLAYER;
        ASSERT_TRUE(CharTableGrowTo(&ICharCliGetContext()->players, AT_PLAYER, CHAR_PLAYER_ID_MAX));
        // The last tab outlives a frame, so without this a test could start on the tab an earlier
        // one left.
        AttribFrameResetLastTab();
        s_spied.clear();
        parent = FrameCreate(m_root, 0, 40, FrameDefProc, nullptr, L"AttribTestParent");
        FrameSetRect(parent, {0, 0}, {800, 600});
    }
    // The frames go first, while the hooks and clients they may use are still in place, and the
    // base, which owns the root, goes last. After an early return from SetUp parent is 0 and
    // nothing is destroyed.
    void TearDown() override {
        if (parent)
            FrameDestroy(parent);
        parent = 0;
        CharMsgSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        MissionSeamReset();
        UiRootFrameTest::TearDown();
    }
    static uint32_t Make(uint32_t under, uint32_t styles, uint32_t code, FrameProc proc, const void* create = nullptr) {
        return FrameCreate(under, styles, code, proc, const_cast<void*>(create), nullptr);
    }

    // Sets all three values each time, so nothing is left over from an earlier call; a map id not
    // given becomes 0.
    static void Map(uint32_t kind, bool pvp, uint32_t mapId = 0) {
        MissionSeamGet()->map = kind;
        MissionSeamGet()->pvpMap = pvp;
        MissionSeamGet()->mapId = mapId;
        MissionSeamApply();
    }
    // Writes both numbers of the pair and sends no broadcast, so controls that already exist do
    // not learn of it. Tests use this to tell a refresh from a stale number.
    static void Stat(uint32_t stat, uint32_t value) {
        ICharCliGetContext()->stat[stat][0] = ICharCliGetContext()->stat[stat][1] = value;
    }
    // The value is stored before the broadcast because the message carries only the statistic's
    // number, and a listener reads the value from the table.
    static void StatChanged(uint32_t stat, uint32_t value) {
        Stat(stat, value);
        FrameBroadcastMessage(CHAR_MSG_STAT, reinterpret_cast<void*>((uintptr_t)stat), nullptr);
    }
    // The agent's attribute state with free points and the given records
    // shown in order (rank, level, refund, cost).
    static AttribState* Attribs(uint32_t agent, int32_t free) {
        CharAttribOnCreate(agent, (uint32_t)free, 100);
        // The pointer leads into the client's storage and may go stale when a state for another
        // agent is created.
        return const_cast<AttribState*>(CharAttribGetState(agent));
    }
    static void SetAttrib(AttribState* state, uint32_t attrib, int32_t rank, int32_t level, uint32_t refund,
                          int32_t cost) {
        state->attrib[attrib] = {attrib, rank, level, refund, cost};
        unsigned index;
        // On a miss SortedFind leaves the place to insert at, which keeps the list sorted and free
        // of duplicates: 3 added after 9 goes to index 0. Setting a known attribute again replaces
        // only its record.
        if (!state->shown.SortedFind(attrib, &index))
            state->shown.Insert(index, attrib);
    }
    // Sends the record as the client holds it now, so SetAttrib has to come first for a change to
    // be seen.
    static void PostRecord(uint32_t agent, uint32_t attrib) {
        const CharAttribRecordMsg msg = {agent, CharAttribGet(agent, attrib)};
        FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, const_cast<CharAttribRecordMsg*>(&msg), nullptr);
    }

    static std::wstring Coded(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }
    static std::wstring TextOf(uint32_t frameId) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(frameId, &coded);
        // An empty array has no string to read, so it becomes an empty string.
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static std::wstring MlTextOf(uint32_t frameId) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(frameId, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // Gives the coded form of a text with one number, copied before the local buffer goes. Tests
    // compare coded texts, so the translated wording does not matter.
    static std::wstring Number(uint32_t textId, uint32_t n) {
        TextWordArray text;
        return TextBufferEncode(&text, textId, {{TEXT_PARAM_NUM1, n}});
    }
    static std::wstring Id(uint32_t textId) {
        TextWordArray text;
        return TextBufferEncodeId(&text, textId);
    }
    // The last coded text the spy saw set on a frame.
    static std::wstring LastCoded(uint32_t frameId) {
        // Later messages overwrite earlier ones; with none for this frame the result is empty.
        std::wstring coded;
        for (const auto& msg : s_spied)
            if (msg.frameId == frameId && msg.msgId == CTLTEXT_MSG_SET_CODED_TEXT)
                coded = msg.coded;
        return coded;
    }
    // The words of every block sent since the last call.
    static std::vector<std::vector<uint32_t>> Sent() { return RecordingMsgConn::TakeWords(); }

    static uint32_t Ask(uint32_t frameId, uint32_t msgId, uintptr_t param = 0) {
        // Stays 0 if the frame does not answer.
        uint32_t value = 0;
        FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(param), &value);
        return value;
    }
    // The frames of a frame list's items in order (shown ones, or all).
    static std::vector<uint32_t> Codes(uint32_t list, bool all) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(list, &items, all);
        std::vector<uint32_t> codes;
        for (unsigned i = 0; i < items.Count(); ++i)
            codes.push_back(FrameGetCode(items[i]));
        return codes;
    }

    uint32_t parent = 0;
};

}  // namespace attribtest
