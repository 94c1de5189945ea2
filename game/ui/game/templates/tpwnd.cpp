// The pieces the template windows share (tpwnd_int.h).
#include "game/ui/game/templates/tpwnd_int.h"

#include <vector>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/gr/gr.h"
#include "game/comm/comm.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesworld.h"

namespace tpwnd {

// Creates the child controls of the template windows, moves text in and out of them and lays out
// their button rows. Makers put a frame under a parent with a child code and return its id; the
// warning line and the button row find their frames again through that code. Nothing is remembered
// here between calls, since the state lives in the frames.
const CodedString* Literal(const wchar_t* text) {
    return TextEncode(TEXT_LITERAL, {{TEXT_PARAM_STR1, text ? text : L""}});
}

// Returns a copy, so the caller holds no pointer into the client's name. Agent 0 is not looked up
// and gets the same text as an agent without a name.
std::wstring AgentName(uint32_t agent) {
    const wchar_t* name = agent ? ITemplatesWorld()->agentName(agent) : nullptr;
    return name ? std::wstring(name) : std::wstring(TextEncodeId(TEXT_EMPTY));
}

const CodedString* BuildOfText(uint32_t type, const std::wstring& agentName) {
    if (agentName.empty())
        return TextEncodeId(TEXT_NO_TITLE);
    return TextEncode(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_SKILLS_OF : TEXT_EQUIP_OF,
                      {{TEXT_PARAM_CODED1, agentName.c_str()}});
}

uint32_t MakeButton(uint32_t parent, uint32_t code, uint32_t textId, uint32_t styles) {
    const uint32_t button = FrameCreate(parent, styles, code, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
    return button;
}

void SetButtonText(uint32_t button, uint32_t textId) {
    CtlBtnSetCodedText(button, TextEncodeId(textId));
}

uint32_t MakeEdit(uint32_t parent, uint32_t code, uint32_t styles, uint32_t chars) {
    const uint32_t edit = FrameCreate(parent, styles, code, UiCtlEditProc, nullptr, nullptr);
    // The limit is sent one higher than the characters wanted: for 20 characters the edit is told
    // 21.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, AsParam(chars + 1), nullptr);
    return edit;
}

uint32_t MakeLabel(uint32_t parent, uint32_t code, uint32_t textId, uint32_t styles) {
    const uint32_t label = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(label, TextEncodeId(textId));
    return label;
}

uint32_t MakeWarning(uint32_t parent, uint32_t code, const CodedString* text) {
    // An existing line under this code is reused, so a second warning replaces the first instead
    // of stacking on it.
    uint32_t line = FrameGetChild(parent, code);
    if (!line)
        line = FrameCreate(parent, 0, code, UiCtlTipTextProc, nullptr, nullptr);
    FrameSetMouseFlags(line, WARNING_MOUSE_FLAGS, ~WARNING_MOUSE_FLAGS);
    FrameSetLayer(line, 1);
    const GrColor color = {WARNING_COLOR};
    FrameSendMessage(line, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
    CtlTextSetCodedText(line, text);
    // The new text may need another size, so the parent has to lay out again.
    FrameInvalidateLayout(parent);
    return line;
}

std::wstring EditText(uint32_t edit, uint32_t chars) {
    // One element more than the edit is told about. With 261 the buffer holds 262, and index 261
    // stays the terminator even if the edit fills its whole share; an edit that writes nothing
    // yields an empty string.
    std::vector<wchar_t> buffer(chars + 1, 0);
    FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT, AsParam(chars), buffer.data());
    buffer[chars] = 0;
    return buffer.data();
}

void SetEditText(uint32_t edit, const wchar_t* text) {
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(text ? text : L""), nullptr);
}

void Report(const CodedString* text) {
    CommCliShowMessage(REPORT_CHANNEL, text);
}

float ButtonHeight(uint32_t button) {
    return button ? FrameMeasure(button, {0.0f, 0.0f}).height : 0.0f;
}

float PlaceButtonRow(uint32_t parent, float width, const uint32_t* left, uint32_t leftCount,
                     const uint32_t* right, uint32_t rightCount, float buttonWidth) {
    float height = 0.0f;
    // Side 0 runs rightwards from 0, side 1 leftwards from the full width. With width 400 and
    // buttons 100 wide, two left ones land at 0 and 100, two right ones at 300 and 200.
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t* codes = side ? right : left;
        const uint32_t count = side ? rightCount : leftCount;
        float x = side ? width : 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t button = FrameGetChild(parent, codes[i]);
            if (!button || !FrameIsShown(button))
                continue;
            const FrameSize size = FrameMeasure(button, {buttonWidth, 0.0f});
            // The given width is a minimum: a button that measures 130 against 100 keeps its 130.
            const float w = buttonWidth > size.width ? buttonWidth : size.width;
            // On the right side x is the button's right edge, so it moves before placing; on the
            // left it moves afterwards.
            if (side)
                x -= w;
            FrameSetRect(button, {x, 0.0f}, {w, size.height});
            if (!side)
                x += w;
            height = size.height > height ? size.height : height;
        }
    }
    return height;
}

}  // namespace tpwnd
