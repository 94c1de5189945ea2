// The attribute list's decrease and increase buttons and their skin.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charattrib.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "game/ui/game/gmtipcharattrib.h"

namespace {

// Runs the two small buttons that lower and raise one attribute of one agent, each showing a point
// cost. Each is a frame holding an engine button: the outer frame is shown or hidden, the inner
// one enabled, labelled and clicked. A click only calls the attribute code; the display changes
// when a broadcast reaches AttribButtonRun and leads to Update. AttribButtonSkinProc, subclassed
// onto the inner button, draws the art and the number, and tells the two kinds apart by the
// button's user data.
constexpr uint32_t ATTRIB_BTN_STYLES = 0x20080;
constexpr uint32_t ATTRIB_BTN_TEXT_NUMBER = 4;
constexpr uint32_t ATTRIB_BTN_MAP_FLAG_NO_RAISE = 0x40000;
constexpr uint32_t ATTRIB_BTN_ART = 109042;
constexpr float ATTRIB_BTN_CELL = 32;
enum : uint32_t {
    ATTRIB_BTN_COLOR_DISABLED = 0xFFA0A0A0,
    ATTRIB_BTN_COLOR_HOVER = 0xFFFFF5DF,
    ATTRIB_BTN_COLOR_NORMAL = 0xFFF0F0F0,
};

// Shared by both kinds of button; loaded and closed with the skin's class messages, not with
// single buttons.
HFrameImageList s_attribBtnImages;

// The record of the button's agent and attribute (a zero record when the
// agent has none).
AttribRecord AttribBtnRecord(uint32_t agent, uint32_t attrib) {
    // The substitute record has a base value of 0 and a next cost of -1, the values for which the
    // decrease and the increase button hide themselves.
    const AttribRecord* record = CharAttribGet(agent, attrib);
    return record ? *record : AttribRecord{attrib, 0, 0, 0, -1};
}

class AttribButton : public UiCtlInstance {
public:
    uint32_t m_agent = 0;
    uint32_t m_attrib = CHAR_ATTRIBS;

    // What differs between lowering and raising. OnCreate calls Update and SetToolTip once the
    // inner button exists, since both work on Button().
    virtual void Update() = 0;
    virtual uint32_t IsIncrease() const = 0;
    virtual void Click() = 0;
    virtual void SetToolTip() = 0;

    uint32_t Button() const { return FrameGetChild(frameId, ATTRIB_BUTTON_CHILD_BTN); }

    void OnCreate(void* data) override {
        const auto* param = static_cast<const AttribRowParam*>(AttribCreateParam(data));
        ASSERT_TEXT(param, "msg.createParam");
        m_agent = param->agent;
        m_attrib = param->attrib;
        const uint32_t button = FrameCreate(frameId, ATTRIB_BTN_STYLES, ATTRIB_BUTTON_CHILD_BTN, CtlBtnProc, nullptr, nullptr);
        // The skin reads this 0 or 1 as the row of its art and as the choice of text offsets, so
        // it must stay 0 or 1.
        FrameSetUserData(button, IsIncrease());
        FrameSubclass(button, AttribButtonSkinProc, 0);
        // The broadcasts report changes only, so the first state has to be fetched here.
        Update();
        SetToolTip();
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_POINTS_AVAIL);
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_RECORD);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(Button(), {0, 0}, {msg.clientWidth, msg.clientHeight});
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == ATTRIB_BUTTON_CHILD_BTN && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Click();
    }
    void SetText(uint32_t number) { CtlBtnSetCodedText(Button(), TextEncode(ATTRIB_BTN_TEXT_NUMBER, {{TEXT_PARAM_NUM1, number}})); }
    void Tip(uint32_t styles, float offset) {
        const GmTipCharAttribParam tip = {m_agent, m_attrib};
        FrameSetTip(Button(), styles, GmTipCharAttribProc, &tip, sizeof(tip));
        FrameSetTipPlacement(Button(), 10, 5, {offset, 0});
    }
};

class AttribDecButton final : public AttribButton {
public:
    void Update() override {
        const AttribRecord record = AttribBtnRecord(m_agent, m_attrib);
        // An attribute with no base value has nothing to lower.
        FrameShow(frameId, record.baseValue > 0);
        // Elsewhere the button stays visible with its number but cannot be clicked.
        FrameEnable(Button(), MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST || MissionCliIsPvpMap());
        SetText(record.rankCost);
    }
    uint32_t IsIncrease() const override { return 0; }
    void Click() override { CharAttribLower(m_agent, m_attrib); }
    void SetToolTip() override { Tip(GM_TIP_CHAR_ATTRIB_STYLE_LOWER, -13); }
};

class AttribIncButton final : public AttribButton {
public:
    void Update() override {
        const AttribRecord record = AttribBtnRecord(m_agent, m_attrib);
        // A next cost of -1 means that there is no further rank to buy.
        FrameShow(frameId, record.nextCost != -1);
        // The map flag forbids raising only outside outposts; in an outpost it has no effect.
        const bool blocked = (MissionCliGetMapFlags() & ATTRIB_BTN_MAP_FLAG_NO_RAISE) &&
                             MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST;
        // Having exactly the cost is enough: with 6 points a cost of 6 is enabled, a cost of 7 is
        // not.
        FrameEnable(Button(), CharAttribGetPointsAvail(m_agent) >= record.nextCost && !blocked);
        // A cost of -1 turns into a huge number here, but the frame has just been hidden in that
        // case.
        SetText((uint32_t)record.nextCost);
    }
    uint32_t IsIncrease() const override { return 1; }
    void Click() override { CharAttribRaise(m_agent, m_attrib); }
    void SetToolTip() override { Tip(GM_TIP_CHAR_ATTRIB_STYLE_RAISE, -46); }
};

// Answers the two broadcasts itself and leaves the other messages, creation included, to
// UiCtlInstanceRun with the button's own class as T.
template <typename T>
int AttribButtonRun(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_ATTRIB_POINTS_AVAIL:
        if (param) {
            auto* self = static_cast<T*>(UiCtlInstanceFromMsg(hdr));
            // Only the agent is compared, since a change of its points can alter what is
            // affordable for every attribute.
            if (*static_cast<const uint32_t*>(param) == self->m_agent)
                self->Update();
        }
        return 1;
    case CHAR_MSG_ATTRIB_RECORD:
        if (param) {
            auto* self = static_cast<T*>(UiCtlInstanceFromMsg(hdr));
            const auto& msg = *static_cast<const CharAttribRecordMsg*>(param);
            // A record concerns one attribute, so the buttons of the agent's other attributes
            // ignore it.
            if (msg.agent == self->m_agent && msg.record && msg.record->attrib == self->m_attrib)
                self->Update();
        }
        return 1;
    default:
        return UiCtlInstanceRun<T>(hdr, param, out);
    }
}

// The cell of a state: 3 disabled, 2 pushed, 1 hovered or focused, else 0.
uint32_t AttribBtnState(uint32_t id) {
    // The order sets the priority: a disabled button under the mouse stays 3, and a pushed one
    // that also has the focus stays 2.
    if (!FrameIsEnabled(id))
        return 3;
    if (CtlBtnIsPushed(id))
        return 2;
    if (FrameGetMouseFocus() == id || FrameHasFocus(id))
        return 1;
    return 0;
}

// Centres one cell on the rectangle without clipping. For a rectangle 40 wide and 20 high at the
// origin it gives x 4 to 36 and y -6 to 26, beyond the top and bottom.
FrameRect AttribBtnSquare(const FrameRect& rect) {
    const float x = (rect.x0 + rect.x1 - ATTRIB_BTN_CELL) / 2;
    const float y = (rect.y0 + rect.y1 - ATTRIB_BTN_CELL) / 2;
    return {x, y, x + ATTRIB_BTN_CELL, y + ATTRIB_BTN_CELL};
}

}  // namespace

int AttribDecButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return AttribButtonRun<AttribDecButton>(hdr, param, out);
}

int AttribIncButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return AttribButtonRun<AttribIncButton>(hdr, param, out);
}

int AttribButtonSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar_t path[3];
        // If no path is found the list stays null, and painting then leaves out the art. The 128 x
        // 64 sheet holds eight 32 x 32 cells, four states for each kind of button.
        if (!s_attribBtnImages && FileIdToPath(ATTRIB_BTN_ART, path))
            s_attribBtnImages = FrameImageListLoad(0x11, 7, 0x12, {32, 32}, {128, 64}, path, 8);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_attribBtnImages);
        // Cleared so that a later class registration loads the list again.
        s_attribBtnImages = {};
        break;
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        // The image is four times the user data plus the state: a pushed increase button takes 4 *
        // 1 + 2 = 6, a disabled decrease button 4 * 0 + 3 = 3.
        if ((paint.layers & CTL_LAYER_BIT_BOX) && s_attribBtnImages)
            FrameAddImage(id, AttribBtnSquare(paint.clientRect), s_attribBtnImages,
                          4 * FrameGetUserData(id) + AttribBtnState(id), CTL_LAYER_BOX, nullptr);
        break;
    }
    case CTL_BTN_MSG_DRAW_TEXT: {
        const auto& record = *static_cast<const FrameTextRecord*>(param);
        const bool increase = FrameGetUserData(id) != 0;
        const uint32_t state = AttribBtnState(id);
        // The offsets move the number within the art. A pushed increase button shifts it one
        // further left, and hovering lifts either kind by one.
        float x = increase ? (state == 2 ? -3.0f : -2.0f) : -1.0f;
        float y = state == 1 ? -1.0f : 0.0f;
        uint32_t color = state == 1 ? ATTRIB_BTN_COLOR_HOVER : ATTRIB_BTN_COLOR_NORMAL;
        // Added to the offsets above: a disabled increase button ends at x = -2 - 1 = -3 and y =
        // -1, a decrease button at x = -1 and y = -1.
        if (state == 3) {
            y -= 1;
            if (increase)
                x -= 1;
            color = ATTRIB_BTN_COLOR_DISABLED;
        }
        FrameRect rect = AttribBtnSquare(record.rect);
        rect = {rect.x0 + x, rect.y0 + y, rect.x1 + x, rect.y1 + y};
        FrameAddText(id, record.text, record.count, rect, record.layoutFlags | 5, -1, record.renderFlags | 0x40,
                     {color}, record.params, record.models, 6);
        // The text is drawn, so the message must not go on to FrameDefProc as the paint message
        // does.
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
