// Name plates: an agent's name and an optional description line over a
// translucent background, faded with the camera's distance, clickable, and
// stacked with the other avoiding texts.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "game/agentview/av.h"
#include "game/pref/prapi.h"
#include "game/ui/game/agenttext/at_int.h"
#include "game/ui/game/gm.h"

namespace {

// The flag preference that keeps every plate fully opaque.
constexpr uint32_t AT_NAME_PREF_NO_FADE = 60;
// Bit 31 of the character view's state flags: the highlight marker.
constexpr uint32_t AT_NAME_CHAR_MARKED = 0x80000000u;

constexpr uint32_t AT_NAME_CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
// ApplyTexts ORs this into the name's own flags, so a record cannot switch it off: nameFlags 0x41
// reaches the name child as 0x51.
constexpr uint32_t AT_NAME_MARKUP_FLAGS = 0x10;
// The plate's lines are measured no wider than this.
constexpr float AT_NAME_MAX_WIDTH = 400.0f;
// The gap between the name and the description.
constexpr float AT_NAME_LINE_GAP = 5.0f;
// Layers from this one up get the darker background.
constexpr int32_t AT_NAME_DARK_LAYER = -2;

// Art: the highlight marker (a 32 x 32 quad) and the background of a plate
// with a description (nine slices, borders a third of the sheet).
constexpr uint32_t AT_NAME_ART_MARKER = 379423;
constexpr uint32_t AT_NAME_ART_BACKGROUND = 143005;
constexpr uint32_t AT_NAME_ART_OP = 7;
constexpr uint32_t AT_NAME_LAYER_MARKER = 5;
// Layer n has bit 1 << n. The background is drawn on layer 0, and the marker's 0x20 is 1 << 5, so
// it must change together with AT_NAME_LAYER_MARKER.
constexpr uint32_t AT_NAME_LAYER_BITS_BACKGROUND = 0x01;
constexpr uint32_t AT_NAME_LAYER_BITS_MARKER = 0x20;

// The distance fade: fully opaque up to 1000 units, 0.55 from 3000 on.
constexpr float AT_NAME_FADE_NEAR_SQ = 1000000.0f;
// Both distances are squared so that the fade needs no square root: 3000² - 1000² = 9000000 -
// 1000000 = 8000000.
constexpr float AT_NAME_FADE_SPAN_SQ = 8000000.0f;
constexpr float AT_NAME_FADE_MIN = 0.55f;

// A null pointer and an empty string both mean that there is no description.
bool AtNameHasDesc(const AtNameMsg& record) {
    return record.desc && record.desc[0];
}

// AtNameProc dispatches frame messages to this class. The name and description are two text
// children found by their codes; the flags set here in m_flags steer Paint, and m_agent decides
// which update broadcasts the plate takes.
class AtName : public AtAvoid {
public:
    explicit AtName(uint32_t frameId) : AtAvoid(frameId) {}

    void OnCreate(const AtNameMsg& record);
    void Update(const AtNameMsg& record);
    void Measure(const FrameMsgMeasure& request);
    void Layout(const FrameMsgLayout& layout);
    // True when the plain background quad of the base is wanted.
    bool Paint(const FrameMsgPaint& paint);
    void DistanceFade();
    void OnFlagPref(const PrefMsgChange& change);

private:
    void ApplyTexts(const AtNameMsg& record);
    void ApplyLayer(const AtNameMsg& record);
    // Both children, or the log line and the assertion of a plate without them.
    void CheckChildren(uint32_t name, uint32_t desc);
};

// Shared by creation and updates. Both children must exist already, since they are looked up by
// code here.
void AtName::ApplyTexts(const AtNameMsg& record) {
    const uint32_t name = FrameGetChild(m_frameId, AT_CHILD_MAIN);
    CtlTextMlSetCodedText(name, record.name);
    // A colour with alpha 0 means "not given" and leaves the text's present colour alone:
    // 0x00FF0000 is skipped, 0x01000000 is applied.
    if (record.nameColor >> 24)
        CtlTextMlSetTextColor(name, &record.nameColor);
    CtlTextMlSetFlags(name, record.nameFlags | AT_NAME_MARKUP_FLAGS);
    FrameSetTextStyle(name, (int32_t)record.nameStyle);
    // Without a description the second child keeps its old text, colour and style. That does no
    // harm because it is hidden then, and Measure, Layout and Paint go by its visibility.
    if (!AtNameHasDesc(record))
        return;
    const uint32_t desc = FrameGetChild(m_frameId, AT_CHILD_SECOND);
    CtlTextMlSetCodedText(desc, record.desc);
    if (record.descColor >> 24)
        CtlTextMlSetTextColor(desc, &record.descColor);
    FrameSetTextStyle(desc, (int32_t)record.descStyle);
}

void AtName::ApplyLayer(const AtNameMsg& record) {
    FrameSetLayer(m_frameId, record.layer);
    // Both bits are cleared first, so that an update can also take away a background or its dark
    // variant. Layer -3 leaves AT_FLAG_DARK clear, while -2 and 0 set it.
    m_flags &= ~(AT_FLAG_DARK | AT_FLAG_BACKGROUND);
    if (record.layer >= AT_NAME_DARK_LAYER)
        m_flags |= AT_FLAG_DARK;
    if (record.background)
        m_flags |= AT_FLAG_BACKGROUND;
}

// The order matters: the agent is set before its character flags are read, and the children are
// made before ApplyTexts looks them up.
void AtName::OnCreate(const AtNameMsg& record) {
    // The id comes from the server: one that would give another kind's
    // child codes follows nothing and stays hidden.
    if (record.agentId < AT_AGENT_LIMIT)
        m_agent = record.agentId;
    else
        LogMsgA(LOG_WARNING, "Name plate: agent id %u is not below 0x%x; the plate stays hidden", record.agentId,
                AT_AGENT_LIMIT);
    // The description child is made even when there is no text for it, merely hidden. A later
    // update can then just show it, and CheckChildren may insist on both.
    for (uint32_t code : {AT_CHILD_MAIN, AT_CHILD_SECOND}) {
        const bool hidden = code == AT_CHILD_SECOND && !AtNameHasDesc(record);
        const uint32_t styles = AT_NAME_CHILD_STYLES | (hidden ? (uint32_t)FRAME_STYLE_HIDDEN : 0u);
        const uint32_t child = FrameCreate(m_frameId, styles, code, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    }
    ApplyTexts(record);
    ApplyLayer(record);
    // Agent 0 has no character to ask, so such a plate starts without the marker.
    if (m_agent && (AvGetCharFlags(m_agent) & AT_NAME_CHAR_MARKED))
        m_flags |= AT_FLAG_MARKER;
    // Hidden until the avoid pass finds the agent on screen.
    Hide();
    if (record.clickable)
        m_flags |= AT_FLAG_CLICKABLE;
    // With the preference set, the plate does not listen for ticks at all. Otherwise the first
    // fade is worked out here, so that the plate does not wait for a tick to get its opacity.
    if (PrefGetFlag(AT_NAME_PREF_NO_FADE)) {
        FrameSetOpacity(m_frameId, 1.0f);
    } else {
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_TICK);
        DistanceFade();
    }
    FrameRegisterBroadcast(m_frameId, AT_MSG_NAME_UPDATE);
    // Registered whatever the preference says now, because OnFlagPref has to switch the fade on or
    // off later.
    FrameRegisterBroadcast(m_frameId, PREF_MSG_FLAG);
}

void AtName::Update(const AtNameMsg& record) {
    const uint32_t name = FrameGetChild(m_frameId, AT_CHILD_MAIN);
    const uint32_t desc = FrameGetChild(m_frameId, AT_CHILD_SECOND);
    // These checks come before the agent is compared, so a broadcast without a name asserts in a
    // plate of another agent too.
    ASSERT_TEXT(name, "name");
    ASSERT_TEXT(desc, "description");
    ASSERT_TEXT(record.name, "msg.name");
    // Every plate hears the broadcast; only the agent's own takes it.
    if (record.agentId != m_agent)
        return;
    ApplyTexts(record);
    // ApplyTexts does not touch visibility, so the description is shown or hidden here to match
    // the new record.
    FrameShow(desc, AtNameHasDesc(record) ? 1 : 0);
    ApplyLayer(record);
    m_flags &= ~AT_FLAG_CLICKABLE;
    if (record.clickable)
        m_flags |= AT_FLAG_CLICKABLE;
    // The marker's layer is repainted only if the plate has a marker; an update does not change
    // that flag itself.
    FrameInvalidateLayers(m_frameId, (m_flags & AT_FLAG_MARKER)
                                         ? AT_NAME_LAYER_BITS_BACKGROUND | AT_NAME_LAYER_BITS_MARKER
                                         : AT_NAME_LAYER_BITS_BACKGROUND);
}

// Logs the codes of the children that are left before asserting, so that the log tells which one
// went missing.
void AtName::CheckChildren(uint32_t name, uint32_t desc) {
    if (name && desc)
        return;
    LogMsgA(LOG_DIAGNOSTIC, "AtName with no name or desc; child codes:");
    for (uint32_t child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_CHILD, child))
        LogMsgA(LOG_DIAGNOSTIC, "%u", FrameGetCode(child));
    ASSERT_TEXT(name, "name");
    ASSERT_TEXT(desc, "desc");
}

// The plate is as wide as its wider line plus 2, and as high as its lines plus 1, with the gap
// added if a description has height. A 60 x 14 name over a 90 x 12 description gives 92 x 32; the
// name alone gives 62 x 15.
void AtName::Measure(const FrameMsgMeasure& request) {
    const uint32_t name = FrameGetChild(m_frameId, AT_CHILD_MAIN);
    const uint32_t desc = FrameGetChild(m_frameId, AT_CHILD_SECOND);
    CheckChildren(name, desc);
    // An unlimited width (0 or less) is limited too.
    const float width = request.availWidth > 0 ? std::min(request.availWidth, AT_NAME_MAX_WIDTH) : AT_NAME_MAX_WIDTH;
    const FrameSize available = {width, request.availHeight};
    const FrameSize nameSize = FrameMeasure(name, available);
    // A hidden description counts as 0 x 0, which also drops the gap from the height.
    const FrameSize descSize = FrameIsShown(desc) ? FrameMeasure(desc, available) : FrameSize{0, 0};
    *request.size = {std::max(nameSize.width, descSize.width) + 2,
                     nameSize.height + descSize.height + (descSize.height != 0 ? AT_NAME_LINE_GAP : 0) + 1};
}

// Y grows upwards, so the name sits at the top and the description starts at 1. In a plate 32 high
// with a 14 high name, the name starts at 32 - 14 - 1 = 17 and the description gets 32 - 14 - 1 -
// 5 = 12, ending at 13.
void AtName::Layout(const FrameMsgLayout& layout) {
    const uint32_t name = FrameGetChild(m_frameId, AT_CHILD_MAIN);
    const uint32_t desc = FrameGetChild(m_frameId, AT_CHILD_SECOND);
    CheckChildren(name, desc);
    const float width = layout.clientWidth;
    const float height = layout.clientHeight;
    // Measured again at the width really granted, less the margin of 1 on both sides, since that
    // may be narrower than what Measure was offered.
    const FrameSize nameSize = FrameMeasure(name, {std::min(width - 2, AT_NAME_MAX_WIDTH), height - 1});
    FrameSetRect(name, {1, height - nameSize.height - 1}, nameSize);
    if (FrameIsShown(desc))
        FrameSetRect(desc, {1, 1}, {width - 2, height - nameSize.height - 1 - AT_NAME_LINE_GAP});
}

// On false AtNameProc ends with FrameDefProc; on true it goes on to AtBaseProc, which draws the
// plain quad.
bool AtName::Paint(const FrameMsgPaint& paint) {
    const FrameRect& c = paint.clientRect;
    wchar_t path[3];
    // The layer bit tells whether this layer is being repainted. Once the flag is cleared, a
    // repaint of the layer adds no quad and the marker disappears.
    if ((m_flags & AT_FLAG_MARKER) && (paint.layers & AT_NAME_LAYER_BITS_MARKER)) {
        // A square 10 larger than the content's height, at the name's right end.
        const FrameRect rect = {c.x1 - 2, c.y0 - 3, c.x1 + 8 + (c.y1 - c.y0), c.y1 + 7};
        FileIdToPath(AT_NAME_ART_MARKER, path);
        FrameAddArt(m_frameId, rect, path, {32, 32}, {0, 0}, {32, 32}, AT_NAME_ART_OP, 0, AT_NAME_LAYER_MARKER,
                    nullptr);
    }
    if (!(m_flags & AT_FLAG_BACKGROUND))
        return false;
    const uint32_t desc = FrameGetChild(m_frameId, AT_CHILD_SECOND);
    // The art replaces the plain quad. A missing description child is tolerated here, unlike in
    // Measure and Layout, and leads to the plain quad.
    if (desc && FrameIsShown(desc)) {
        if (paint.layers & AT_NAME_LAYER_BITS_BACKGROUND) {
            const FrameRect rect = {c.x0 - 7, c.y0 - 9, c.x1 + 7, c.y1 + 9};
            FileIdToPath(AT_NAME_ART_BACKGROUND, path);
            FrameAddArtNineSliceThirds(m_frameId, rect, path, {32, 32}, AT_NAME_ART_OP, 0, 0, nullptr);
        }
        // Returned even when the background layer is not being repainted, or the base would put
        // its plain quad under the art.
        return false;
    }
    return true;
}

// Opacity falls linearly with the squared distance. At 2000 units f is (4000000 - 1000000) /
// 8000000 = 0.375, and the opacity 0.45 * 0.625 + 0.55 = 0.83125.
void AtName::DistanceFade() {
    // Without a valid agent there is no position to measure from, so the plate keeps its last
    // opacity.
    if (!AvValidate(m_agent))
        return;
    MathVec3 eye, target;
    float fov;
    GmCamGetView(&eye, &target, &fov);
    MathVec3 agent;
    AvGetPosition(&agent, m_agent);
    const float dx = agent.x - eye.x, dy = agent.y - eye.y, dz = agent.z - eye.z;
    const float distanceSq = dx * dx + dy * dy + dz * dz;
    const float f = std::clamp((distanceSq - AT_NAME_FADE_NEAR_SQ) / AT_NAME_FADE_SPAN_SQ, 0.0f, 1.0f);
    FrameSetOpacity(m_frameId, (1.0f - AT_NAME_FADE_MIN) * (1.0f - f) + AT_NAME_FADE_MIN);
}

void AtName::OnFlagPref(const PrefMsgChange& change) {
    if (change.pref != AT_NAME_PREF_NO_FADE)
        return;
    if (change.value) {
        // If the ticks went on, the next one would fade the plate again and undo the full opacity.
        FrameUnregisterBroadcast(m_frameId, FRAME_MSG_TICK);
        FrameSetOpacity(m_frameId, 1.0f);
    } else {
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_TICK);
        // Applied at once, so that the plate does not stay opaque until the next tick.
        DistanceFade();
    }
}

// The cast holds because AtNameProc creates its objects as AtName.
AtName* AtNameFromMsg(const FrameMsgHdr* hdr) {
    return static_cast<AtName*>(AtBaseFromMsg(hdr));
}

}  // namespace

// Creation and destruction are handled before the object is fetched, since they make and release
// it. Of the other messages, some are answered here with 1 and the rest go on to AtBaseProc.
int AtNameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // Checked before anything is made.
        const AtNameMsg* record = param ? *static_cast<const AtNameMsg* const*>(param) : nullptr;
        // The parameter points at the record's pointer, so either level may be null. Both checks
        // run before AtBaseCreate, and a bad record leaves no object behind.
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(record->name, "create.name");
        AtBaseCreate<AtName>(hdr)->OnCreate(*record);
        return FrameDefProc(hdr, param, out);
    }
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        AtBaseDestroy(hdr);
        return FrameDefProc(hdr, param, out);
    }
    AtName* plate = AtNameFromMsg(hdr);
    if (!plate)
        return AtBaseProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (!plate->Paint(*static_cast<const FrameMsgPaint*>(param)))
            return FrameDefProc(hdr, param, out);
        break;
    case FRAME_MSG_MEASURE:
        plate->Measure(*static_cast<const FrameMsgMeasure*>(param));
        return 1;
    case FRAME_MSG_LAYOUT:
        plate->Layout(*static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // A child may go only while the plate itself is being destroyed, because Measure and
        // Layout need both children.
        if (notify->notifyId == FRAME_NOTIFY_DESTROYING)
            ASSERT_TEXT(FrameIsDestroying(hdr->frameId), "FrameIsDestroying(hdr.frameId)");
        break;
    }
    case FRAME_MSG_TICK:
        plate->DistanceFade();
        break;
    case AT_MSG_NAME_STATE: {
        const auto* state = static_cast<const AtNameStateMsg*>(param);
        // This message is sent to one plate, so a foreign agent is an error here, whereas Update
        // silently ignores one.
        ASSERT_TEXT(state->agentId == plate->m_agent, "msg.agentId == m_agent");
        plate->m_flags &= ~AT_FLAG_MARKER;
        // Only the sign counts: -1 sets the marker, 0 clears it.
        if (state->state < 0)
            plate->m_flags |= AT_FLAG_MARKER;
        FrameInvalidateLayers(hdr->frameId, AT_NAME_LAYER_BITS_MARKER);
        return 1;
    }
    case AT_MSG_NAME_UPDATE:
        plate->Update(*static_cast<const AtNameMsg*>(param));
        return 1;
    case PREF_MSG_FLAG:
        plate->OnFlagPref(*static_cast<const PrefMsgChange*>(param));
        return 1;
    default:
        break;
    }
    return AtBaseProc(hdr, param, out);
}

// The record travels by address and is read while the create message is handled, where AtNameProc
// unwraps the pointer.
uint32_t AtNameCreate(uint32_t parent, const AtNameMsg& record) {
    return AtCreate(parent, AT_CODE_NAME, record.agentId, AT_NAME_STYLES, AtNameProc, &record);
}
