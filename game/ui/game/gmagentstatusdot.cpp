/*
 * Keeps a row of five child image frames in step with one agent. Creation and the set-agent
 * message store the id and read the agent's flags and combo state once; from then on the two
 * broadcasts carry new values in their payloads, so the agent view is not asked again. Both paths
 * end in ShowChild, which has the row measured and laid out again when a child's visibility
 * changes. The two image lists are shared by all rows, filled at class registration and closed at
 * unregistration, so a row created outside that span has no images.
 */
#include "game/ui/game/gmagentstatusdot.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame.h"
#include "game/agentview/av.h"
#include "game/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t GM_AGENT_DOT_ART = 0x102319B;
constexpr uint32_t GM_AGENT_COMBO_ART = 0x1028580;
constexpr float GM_AGENT_DOT_MAX_SIDE = 16.0f;
// The type an agent must report before its flags and combo state are read; with another type the
// row stays empty.
constexpr uint32_t GM_AGENT_DOT_CHAR_VIEW = 219;
// The character flag of each condition dot, child 1 to 4.
constexpr uint32_t s_gmAgentDotFlagBits[4] = {0x80, 0x2, 0x800, 0x8000};

// Borrowed, not copied: the table must stay alive while it is set.
const GmAgentStatusDotTestHooks* s_gmAgentDotHooks;
HFrameImageList s_dotImageList;
HFrameImageList s_comboImageList;

// The fallback is per entry in all four query helpers, so a hook table may leave some functions
// null and still get the agent view's answers for those.
bool GmAgentDotValidate(uint32_t agent) {
    return s_gmAgentDotHooks && s_gmAgentDotHooks->validate ? s_gmAgentDotHooks->validate(agent) : AvValidate(agent);
}
uint32_t GmAgentDotType(uint32_t agent) {
    return s_gmAgentDotHooks && s_gmAgentDotHooks->type ? s_gmAgentDotHooks->type(agent) : AvGetType(agent);
}
uint32_t GmAgentDotCharFlags(uint32_t agent) {
    return s_gmAgentDotHooks && s_gmAgentDotHooks->charFlags ? s_gmAgentDotHooks->charFlags(agent)
                                                             : AvGetCharFlags(agent);
}
uint32_t GmAgentDotComboState(uint32_t agent) {
    return s_gmAgentDotHooks && s_gmAgentDotHooks->comboState ? s_gmAgentDotHooks->comboState(agent)
                                                              : AvGetCharComboState(agent);
}

// A null result is not fatal: OnCreate and SetCombo skip the image when its list is missing. A
// failed load is logged, while an id without a path returns quietly.
HFrameImageList GmAgentDotLoadImages(uint32_t fileId, uint32_t count) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    HFrameImageList list = FrameImageListLoad(2, 7, 0, FrameDims{16, 16}, FrameDims{32, 32}, path, count);
    if (!list)
        LogMsgA(LOG_WARNING, "Agent status dots: no images from file 0x%X", fileId);
    return list;
}

class GmAgentStatusDot : public UiCtlInstance {
public:
    uint32_t agentId = 0;

    void OnCreate(void* data) override {
        FrameSetMouseFlags(frameId, 0, 0xffffffffu);
        for (uint32_t code = 0; code < GM_AGENT_STATUS_DOT_CHILDREN; ++code) {
            const uint32_t child = FrameCreate(frameId, FRAME_STYLE_HIDDEN, code, CtlImageListProc, nullptr, nullptr);
            HFrameImageList list = code == GM_AGENT_STATUS_DOT_CHILD_COMBO ? s_comboImageList : s_dotImageList;
            // Condition child n keeps cell n - 1 for good, so child 4 has cell 3. The combo child
            // starts on cell 0 and SetCombo changes it later.
            if (child && list)
                CtlImageListSetImage(child, list, code == GM_AGENT_STATUS_DOT_CHILD_COMBO ? 0 : code - 1);
        }
        FrameRegisterBroadcast(frameId, GM_AGENT_STATUS_DOT_UI_CHAR_FLAGS);
        FrameRegisterBroadcast(frameId, GM_AGENT_STATUS_DOT_UI_COMBO);
        // The data points to the creation parameter, which in turn points to the id; a null at
        // either level means no agent.
        const auto* const* agent = static_cast<const uint32_t* const*>(data);
        // Comes after the loop because SetFlags and SetCombo look the children up by code.
        SetAgent(agent && *agent ? **agent : 0);
    }
    void OnDestroy() override {
        FrameUnregisterBroadcast(frameId, GM_AGENT_STATUS_DOT_UI_CHAR_FLAGS);
        FrameUnregisterBroadcast(frameId, GM_AGENT_STATUS_DOT_UI_COMBO);
    }

    void SetAgent(uint32_t agent) {
        // The id is kept even if the checks below fail, so later broadcasts that name this agent
        // are still applied.
        agentId = agent;
        if (agent && GmAgentDotValidate(agent) && GmAgentDotType(agent) == GM_AGENT_DOT_CHAR_VIEW) {
            SetFlags(GmAgentDotCharFlags(agent));
            SetCombo(GmAgentDotComboState(agent));
        } else {
            SetFlags(0);
            SetCombo(CHAR_COMBO_STATE_NONE);
        }
    }
    // Sets all four condition dots from the full flags: 0x8002 shows children 2 and 4 and hides 1
    // and 3.
    void SetFlags(uint32_t flags) {
        for (uint32_t i = 0; i < 4; ++i)
            ShowChild(i + 1, (flags & s_gmAgentDotFlagBits[i]) != 0);
    }
    // States 1 to 3 show cells 0 to 2. The server's agent data may carry any
    // state: one out of range hides the dot and is logged.
    void SetCombo(uint32_t state) {
        if (state >= CHAR_COMBO_STATES) {
            LogMsgA(LOG_WARNING, "Agent status dots: agent %u has combo state %u (at most %u); no combo dot",
                    agentId, state, CHAR_COMBO_STATES - 1);
            ShowChild(GM_AGENT_STATUS_DOT_CHILD_COMBO, false);
            return;
        }
        const uint32_t child = FrameGetChild(frameId, GM_AGENT_STATUS_DOT_CHILD_COMBO);
        // State 2 picks cell 1. The cell is changed before the dot is shown, so a hidden dot does
        // not reappear with the previous state's image.
        if (child && state != CHAR_COMBO_STATE_NONE && s_comboImageList)
            CtlImageListSetImage(child, s_comboImageList, state - 1);
        ShowChild(GM_AGENT_STATUS_DOT_CHILD_COMBO, state != CHAR_COMBO_STATE_NONE);
    }
    void ShowChild(uint32_t code, bool show) {
        const uint32_t child = FrameGetChild(frameId, code);
        // Leaving early when nothing changes spares the row a new measure and layout, for instance
        // when a broadcast repeats the current state.
        if (!child || (FrameIsShown(child) != 0) == show)
            return;
        FrameShow(child, show ? 1 : 0);
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }
    unsigned ShownCount() {
        unsigned shown = 0;
        for (uint32_t code = 0; code < GM_AGENT_STATUS_DOT_CHILDREN; ++code) {
            const uint32_t child = FrameGetChild(frameId, code);
            shown += child && FrameIsShown(child) ? 1 : 0;
        }
        return shown;
    }

    // Hidden children take no space. With a client area of 100 by 20 and children 0, 1 and 4
    // shown, the side is 16, the left edges are 84, 68 and 52, and the vertical offset is 2.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        float side = layout->clientHeight < GM_AGENT_DOT_MAX_SIDE ? layout->clientHeight : GM_AGENT_DOT_MAX_SIDE;
        if (side < 0.0f)
            side = 0.0f;
        float right = layout->clientWidth;
        for (uint32_t code = 0; code < GM_AGENT_STATUS_DOT_CHILDREN; ++code) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            right -= side;
            FrameSetRect(child, FramePoint{right, (layout->clientHeight - side) / 2.0f}, FrameSize{side, side});
        }
    }
    // Uses the same side rule as OnLayout, and the two must agree or the dots won't fit the
    // measured width. Three dots measure 48 by 16 at an available height of 30, and 30 by 10 at
    // 10.
    void OnMeasure(void* data) override {
        auto* measure = static_cast<FrameMsgMeasure*>(data);
        float side = measure->availHeight < GM_AGENT_DOT_MAX_SIDE ? measure->availHeight : GM_AGENT_DOT_MAX_SIDE;
        if (side < 0.0f)
            side = 0.0f;
        *measure->size = FrameSize{side * static_cast<float>(ShownCount()), side};
    }
};

}  // namespace

int GmAgentStatusDotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Registering again without unregistering would overwrite live handles; the unregister
        // case sets both back to null for this check.
        ASSERT_TEXT(!s_dotImageList, "!s_dotImageList");
        ASSERT_TEXT(!s_comboImageList, "!s_comboImageList");
        s_dotImageList = GmAgentDotLoadImages(GM_AGENT_DOT_ART, 4);
        s_comboImageList = GmAgentDotLoadImages(GM_AGENT_COMBO_ART, 3);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        for (HFrameImageList* list : {&s_dotImageList, &s_comboImageList}) {
            if (*list) {
                HandleClose(*list);
                *list = nullptr;
            }
        }
        break;
    case GM_AGENT_STATUS_DOT_MSG_SET_AGENT:
        static_cast<GmAgentStatusDot*>(UiCtlInstanceFromMsg(hdr))->SetAgent((uint32_t)(uintptr_t)param);
        return 1;
    case GM_AGENT_STATUS_DOT_UI_CHAR_FLAGS: {
        auto* row = static_cast<GmAgentStatusDot*>(UiCtlInstanceFromMsg(hdr));
        const auto* msg = static_cast<const GmAgentCharFlagsMsg*>(param);
        // The mask only decides whether the message matters; once it does, all four dots are set
        // from the flags, including bits outside the mask.
        if (msg && row->agentId && msg->agentId == row->agentId && (msg->changedMask & GM_AGENT_STATUS_DOT_FLAGS))
            row->SetFlags(msg->flags);
        return 1;
    }
    case GM_AGENT_STATUS_DOT_UI_COMBO: {
        auto* row = static_cast<GmAgentStatusDot*>(UiCtlInstanceFromMsg(hdr));
        const auto* msg = static_cast<const GmAgentComboMsg*>(param);
        if (!msg)
            return 1;
        // Unlike the flags message, a combo state for a different agent is not ignored: it hides
        // this row's combo dot.
        if (row->agentId && msg->agentId == row->agentId)
            row->SetCombo(msg->comboState);
        else
            row->ShowChild(GM_AGENT_STATUS_DOT_CHILD_COMBO, false);
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<GmAgentStatusDot>(hdr, param, out);
}

void GmAgentStatusDotSetTestHooks(const GmAgentStatusDotTestHooks* hooks) {
    s_gmAgentDotHooks = hooks;
}
