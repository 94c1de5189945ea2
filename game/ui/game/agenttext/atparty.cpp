// Party labels: over a party leader, the player's name for a party of one,
// else the party's size beside the party icon. Clickable like a name plate,
// with no background of its own.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charplayer.h"
#include "game/ui/game/agenttext/at_int.h"
#include "game/ui/game/gm.h"

namespace {

// Makes and runs the frames that show a party above an agent's head. AtPartyCreate first destroys
// the labels the agent already has under the parent, then creates a frame whose messages go to
// AtPartyProc. The create message builds an AtParty, whose OnCreate makes either a name child or
// an icon and a count child; Measure and Layout later look these up by child code instead of
// keeping their ids. The labels share one icon list, which AtPartyIconsInit has to load before a
// label is created if its icon is to have an image.
constexpr uint32_t AT_PARTY_CHILD_COUNT = 4;
constexpr uint32_t AT_PARTY_CHILD_NAME = 5;
constexpr uint32_t AT_PARTY_CHILD_ICON = 6;
constexpr uint32_t AT_PARTY_NAME_STYLES = 0xA300;
constexpr uint32_t AT_PARTY_ICON_STYLES = 0x300;
constexpr uint32_t AT_PARTY_COUNT_STYLES = 0xA4000;
constexpr uint32_t AT_PARTY_NAME_MARKUP = 16;
constexpr uint32_t AT_PARTY_FONT_EFFECTS = 16;
// The text of the party's size: one number.
constexpr uint32_t AT_PARTY_TEXT_COUNT = 4;
constexpr float AT_PARTY_ICON = 16.0f;
constexpr float AT_PARTY_MARGIN = 2.0f;
constexpr float AT_PARTY_ICON_GAP = 3.0f;     // between the text and the icon (from the text's right edge)
constexpr float AT_PARTY_ICON_EXTRA = 17.0f;  // what the icon adds to the width
constexpr float AT_PARTY_BORDER = 4.0f;

// The icon art: one 16 x 16 cell.
constexpr uint32_t AT_PARTY_ART = 9125;
constexpr uint32_t AT_PARTY_ART_FORMAT = 17;
constexpr uint32_t AT_PARTY_ART_OP = 7;

HFrameImageList s_iconList;

class AtParty : public AtAvoid {
public:
    explicit AtParty(uint32_t frameId) : AtAvoid(frameId) {}

    void OnCreate(const AtPartyMsg& record);
    void Layout(const FrameMsgLayout& layout);
    void Measure(const FrameMsgMeasure& request);

    TArray<wchar_t> m_text;
    uint32_t m_color = 0;

private:
    // OnCreate makes a count or a name, not both, so the first child found is the label's text.
    // The result is 0 when neither exists, which Layout and Measure allow for.
    uint32_t TextChild() const {
        const uint32_t count = FrameGetChild(m_frameId, AT_PARTY_CHILD_COUNT);
        return count ? count : FrameGetChild(m_frameId, AT_PARTY_CHILD_NAME);
    }
};

void AtParty::OnCreate(const AtPartyMsg& record) {
    ASSERT_TEXT(!m_text.Count(), "!m_text.Count()");
    m_agent = CharCliPlayerGetAgentId(record.playerId);
    // AtPartyCreate has already refused such an agent; the id is looked up again here, so it is
    // checked again before the label keeps it.
    if (m_agent >= AT_AGENT_LIMIT) {
        LogMsgA(LOG_WARNING, "Party label: agent id %u is not below 0x%x; the label stays hidden", m_agent,
                AT_AGENT_LIMIT);
        m_agent = 0;
    }
    m_color = record.color;
    // A count of 0 is handled like a party of one and shows the name.
    if (record.count <= 1) {
        const uint32_t name =
            FrameCreate(m_frameId, AT_PARTY_NAME_STYLES, AT_PARTY_CHILD_NAME, GmAgentNameProc, nullptr, nullptr);
        FrameSendMessage(name, GM_AGENT_NAME_MSG_SET_PLAYER, reinterpret_cast<void*>((uintptr_t)record.playerId),
                         nullptr);
        FrameSendMessage(name, GM_AGENT_NAME_MSG_SET_COLOR, &m_color, nullptr);
        FrameSendMessage(name, GM_AGENT_NAME_MSG_SET_TEXT_FLAGS,
                         reinterpret_cast<void*>(uintptr_t{AT_PARTY_NAME_MARKUP}), nullptr);
    } else {
        const uint32_t icon =
            FrameCreate(m_frameId, AT_PARTY_ICON_STYLES, AT_PARTY_CHILD_ICON, CtlImageListProc, nullptr, nullptr);
        // Without the list the icon child still exists, only without an image, so Layout and
        // Measure keep its room.
        if (s_iconList)
            CtlImageListSetImage(icon, s_iconList, 0);
        const uint32_t count =
            FrameCreate(m_frameId, AT_PARTY_COUNT_STYLES, AT_PARTY_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(count, TextEncode(AT_PARTY_TEXT_COUNT, {{TEXT_PARAM_NUM1, record.count}}));
        CtlTextSetColor(count, &m_color);
        FrameSendMessage(count, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>(uintptr_t{AT_PARTY_FONT_EFFECTS}),
                         nullptr);
    }
    FrameSetTextStyle(m_frameId, 0);
    Hide();
    // The background flag is set although nothing is painted for it: AtPartyProc keeps the paint
    // message away from AtBaseProc.
    m_flags |= AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_ABOVE_HEAD;
}

void AtParty::Layout(const FrameMsgLayout& layout) {
    const float height = layout.clientHeight;
    const uint32_t text = TextChild();
    FrameSize size = {0, 0};
    if (text) {
        size = FrameMeasure(text, {0, 0});
        // Centred vertically: a text 14 high in a client area 20 high starts at y = 3.
        FrameSetRect(text, {AT_PARTY_MARGIN, (height - size.height) / 2}, size);
    }
    if (const uint32_t icon = FrameGetChild(m_frameId, AT_PARTY_CHILD_ICON)) {
        // The gap is added to the text's width, so it also covers the left margin of 2. A text 20
        // wide spans x 2 to 22 and its icon 23 to 39; Measure asks for 20 + 17 + 4 = 41, which
        // leaves 2 free on the right.
        const float x = text ? size.width + AT_PARTY_ICON_GAP : AT_PARTY_MARGIN;
        FrameSetRect(icon, {x, (height - AT_PARTY_ICON) / 2}, {AT_PARTY_ICON, AT_PARTY_ICON});
    }
}

// Has to agree with the positions in Layout: a change to the margin, the gap or the icon size
// there needs the matching change in the sums here.
void AtParty::Measure(const FrameMsgMeasure& request) {
    const uint32_t text = TextChild();
    FrameSize size = text ? FrameMeasure(text, {0, 0}) : FrameSize{0, 0};
    if (FrameGetChild(m_frameId, AT_PARTY_CHILD_ICON)) {
        size.width += AT_PARTY_ICON_EXTRA;
        // A text lower than the icon must not squeeze it: with a text 12 high the label asks for
        // 16 + 4 = 20.
        size.height = std::max(size.height, AT_PARTY_ICON);
    }
    *request.size = {size.width + AT_PARTY_BORDER, size.height + AT_PARTY_BORDER};
}

AtParty* AtPartyFromMsg(const FrameMsgHdr* hdr) {
    return static_cast<AtParty*>(AtBaseFromMsg(hdr));
}

}  // namespace

int AtPartyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The create message's param points to the create parameter, which is itself a pointer to
        // the record, hence the two levels.
        const AtPartyMsg* record = param ? *static_cast<const AtPartyMsg* const*>(param) : nullptr;
        ASSERT_TEXT(record, "msg.createParam");
        AtBaseCreate<AtParty>(hdr)->OnCreate(*record);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        AtBaseDestroy(hdr);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_PAINT:
        // No background of its own, whatever the flags say.
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    // Create, destroy and paint have returned by now, so only messages that may need the object
    // look it up. Layout goes on to AtBaseProc afterwards, while Measure has the whole answer and
    // returns 1.
    AtParty* label = AtPartyFromMsg(hdr);
    if (!label)
        return AtBaseProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
        label->Layout(*static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE:
        label->Measure(*static_cast<const FrameMsgMeasure*>(param));
        return 1;
    default:
        break;
    }
    return AtBaseProc(hdr, param, out);
}

uint32_t AtPartyCreate(uint32_t parent, const AtPartyMsg& record) {
    const uint32_t agent = CharCliPlayerGetAgentId(record.playerId);
    // Agent 0 means there is nobody to put the label over. Returning here leaves the labels
    // already under the parent untouched.
    if (!agent || agent >= AT_AGENT_LIMIT) {
        LogMsgA(LOG_WARNING, "Party label: player %u has no agent below 0x%x (%u); no label made", record.playerId,
                AT_AGENT_LIMIT, agent);
        return 0;
    }
    uint32_t labels[8];
    // Labels are collected first and destroyed after the walk, so the walk never steps on from a
    // child it has just destroyed. A full array may mean that more are left, so the search
    // repeats: ten labels take passes of 8 and 2, exactly eight take passes of 8 and 0.
    for (;;) {
        uint32_t found = 0;
        for (uint32_t child = FrameGetRelative(parent, FRAME_REL_FIRST_CHILD, 0); child && found < 8;
             child = FrameGetRelative(parent, FRAME_REL_NEXT_CHILD, child)) {
            // Labels already being destroyed are skipped; counted again, they could fill the array
            // on each pass and keep the loop going.
            if (FrameGetCode(child) == AT_CODE_PARTY + agent && !FrameIsDestroying(child))
                labels[found++] = child;
        }
        for (uint32_t i = 0; i < found; ++i)
            FrameDestroy(labels[i]);
        if (found < 8)
            break;
    }
    return AtCreate(parent, AT_CODE_PARTY, agent, 0, AtPartyProc, &record);
}

void AtPartyIconsInit() {
    // A second load would overwrite the handle and lose the first list, so a shutdown must come
    // between two calls.
    ASSERT_TEXT(!s_iconList, "!s_iconList");
    wchar_t path[3];
    FileIdToPath(AT_PARTY_ART, path);
    s_iconList = FrameImageListLoad(AT_PARTY_ART_FORMAT, AT_PARTY_ART_OP, 0, {16, 16}, {16, 16}, path, 1);
}

void AtPartyIconsShutdown() {
    if (s_iconList)
        HandleClose(s_iconList);
    // Clearing the handle lets AtPartyIconsInit run again and makes a second shutdown harmless.
    s_iconList = nullptr;
}

// Null before the init and after the shutdown. The list still belongs to this module, so callers
// must not close it.
HFrameImageList IAtPartyIcons() {
    return s_iconList;
}
