// The base of every agent text: anchoring to the agent's projected point,
// the box clamped into the game view, the shared background materials, the
// default message handling and the module's entry points.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/grtrans.h"
#include "game/agentview/av.h"
#include "game/ui/game/agenttext/at_int.h"
#include "game/ui/game/gm.h"

namespace {

HGrMaterial s_backgroundMaterial[2];
const AtTestHooks* s_atTestHooks;

// The anchor's height above the agent's point: over the head, at three
// quarters of the height, or just below the feet (the world's z points down).
constexpr float AT_ANCHOR_HEAD_GAP = 12.0f;
constexpr float AT_ANCHOR_FEET_DROP = 2.0f;
// What a control text's box adds to its main line's measured size.
constexpr float AT_BOX_MARGIN = 3.0f;
// How far from the view's side edges a box is kept.
constexpr float AT_VIEW_EDGE = 1.0f;
// The part of a text's main line that answers a hit test when a second line
// is shown: the name's size and this much more.
constexpr float AT_HIT_MARGIN = 10.0f;

}  // namespace

AtBase::AtBase(uint32_t frameId) : m_frameId(frameId) {}

void AtBase::Hide() {
    m_flags |= AT_FLAG_HIDDEN;
    FrameShow(m_frameId, 0);
}

void AtBase::Show() {
    m_flags &= ~AT_FLAG_HIDDEN;
    FrameShow(m_frameId, 1);
}

void AtBase::MoveToPosition() {
    FrameMove(m_frameId, m_pos);
}

bool AtBase::ComputeAnchor() {
    if (!AvValidate(m_agent)) {
        Hide();
        return false;
    }
    MathVec3 point;
    AvGetPosition(&point, m_agent);
    const float height = AvGetHeight(m_agent);
    if (m_flags & AT_FLAG_ABOVE_HEAD)
        point.z -= height + AT_ANCHOR_HEAD_GAP;
    else if (m_flags & AT_FLAG_THREE_QUARTER)
        point.z -= 0.75f * height + AT_ANCHOR_HEAD_GAP;
    else
        point.z += AT_ANCHOR_FEET_DROP;
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &point);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &point);
    // The third component is the depth w: behind the camera (or on its
    // plane) nothing is on screen, whatever x / w and y / w would say.
    const float w = point.z;
    bool onScreen = false;
    FramePoint normalized = {0, 0};
    if (w > 0) {
        normalized = {point.x / w, point.y / w};
        onScreen = normalized.x >= -1 && normalized.x <= 1 && normalized.y >= -1 && normalized.y <= 1;
    }
    if (!onScreen) {
        if (!(m_flags & AT_FLAG_HIDDEN))
            Hide();
        return false;
    }
    if (m_flags & AT_FLAG_HIDDEN)
        Show();
    m_anchor = FrameMapNormalizedPoint(FrameGetParent(m_frameId), normalized);
    return true;
}

void AtBase::UpdatePosition() {
    if (!ComputeAnchor())
        return;
    const uint32_t child = FrameGetChild(m_frameId, AT_CHILD_MAIN);
    const FrameSize main = FrameMeasure(child ? child : m_frameId, {0, 0});
    const float boxW = main.width + AT_BOX_MARGIN;
    const float boxH = main.height + AT_BOX_MARGIN;
    FrameRect box = {m_offset.x + m_anchor.x - boxW / 2, m_offset.y + m_anchor.y - boxH / 2,
                     m_offset.x + m_anchor.x + boxW / 2, m_offset.y + m_anchor.y + boxH / 2};
    // Kept inside the view's sides (a text wider than the view keeps its
    // right edge in); nothing holds it vertically.
    FrameSize view;
    GmViewGetSize(&view);
    float shift = 0;
    if (box.x1 > view.width - AT_VIEW_EDGE)
        shift = view.width - AT_VIEW_EDGE - box.x1;
    else if (box.x0 < AT_VIEW_EDGE)
        shift = AT_VIEW_EDGE - box.x0;
    box.x0 += shift;
    box.x1 += shift;
    m_box = box;
    m_pos = {box.x0, box.y0};
    if (child) {
        // The main line stays centred on the anchor; the rest of the frame
        // hangs below it. The box keeps the main line alone.
        const FrameSize whole = FrameMeasure(m_frameId, {0, 0});
        m_pos.y -= (whole.height + AT_BOX_MARGIN) - boxH;
    }
}

AtBase* AtBaseFromMsg(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<AtBase*>(*hdr->param) : nullptr;
}

void AtBaseDelete(AtBase* text) {
    text->~AtBase();
    MemFree(text);
}

void AtBaseDestroy(const FrameMsgHdr* hdr) {
    if (AtBase* text = AtBaseFromMsg(hdr)) {
        *hdr->param = nullptr;
        AtBaseDelete(text);
    }
}

HGrMaterial IAtBaseGetBackground(uint32_t index) {
    ASSERT(index < 2);
    return s_backgroundMaterial[index];
}

namespace {

void AtBasePaint(const AtBase& text, const FrameMsgPaint& paint) {
    if (!(text.m_flags & AT_FLAG_BACKGROUND) || !(paint.layers & 1))
        return;
    const HGrMaterial material = s_backgroundMaterial[(text.m_flags & AT_FLAG_DARK) ? 1 : 0];
    if (!material)
        return;
    const FrameRect rect = {0, 0, paint.clientWidth, paint.clientHeight};
    FrameAddMaterial(text.m_frameId, rect, material, {1, 1}, {0, 0}, 0, nullptr);
}

void AtBaseHitTest(const AtBase& text, const FrameMsgHitTest& hit) {
    if (!(text.m_flags & AT_FLAG_CLICKABLE)) {
        *hit.result = 0;
        return;
    }
    const uint32_t second = FrameGetChild(text.m_frameId, AT_CHILD_SECOND);
    if (!second || !FrameIsShown(second)) {
        *hit.result = 1;
        return;
    }
    // A visible second line: only the main line (with a margin) counts.
    const uint32_t main = FrameGetChild(text.m_frameId, AT_CHILD_MAIN);
    const FrameSize name = main ? FrameMeasure(main, {0, 0}) : FrameSize{0, 0};
    *hit.result = hit.x < name.width + AT_HIT_MARGIN && hit.y > hit.height - (name.height + AT_HIT_MARGIN) ? 1 : 0;
}

}  // namespace

int AtBaseProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const AtBase* text = AtBaseFromMsg(hdr);
    if (!text)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        AtBasePaint(*text, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_HIT_TEST_CLIENT:
        AtBaseHitTest(*text, *static_cast<const FrameMsgHitTest*>(param));
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* press = static_cast<const FrameMsgMouse*>(param);
        if ((text->m_flags & AT_FLAG_CLICKABLE) && AvValidate(text->m_agent) && press->button == 0 && press->over) {
            AtClickMsg click = {(press->doubleClick & 1) ? AT_CLICK_DOUBLE : AT_CLICK_SINGLE, text->m_agent};
            FrameBroadcastMessage(AT_MSG_CLICKED, &click, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        if ((text->m_flags & AT_FLAG_CLICKABLE) && AvValidate(text->m_agent)) {
            const uintptr_t agent = param ? text->m_agent : 0;
            FrameBroadcastMessage(AT_MSG_HOVER, reinterpret_cast<void*>(agent), nullptr);
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Creation and the module's entry points.

uint32_t AtCreate(uint32_t parent, uint32_t codeBase, uint32_t agentId, uint32_t styles, FrameProc proc,
                  const void* record) {
    if (agentId >= AT_AGENT_LIMIT) {
        LogMsgA(LOG_WARNING, "Agent text: agent id %u is not below 0x%x; no text made", agentId, AT_AGENT_LIMIT);
        return 0;
    }
    return FrameCreate(parent, styles, codeBase + agentId, proc, const_cast<void*>(record), nullptr);
}

void AtInit() {
    ASSERT_TEXT(!s_backgroundMaterial[0], "!s_backgroundMaterial[0]");
    ASSERT_TEXT(!s_backgroundMaterial[1], "!s_backgroundMaterial[1]");
    const GrColor light = {0x40000000};
    const GrColor dark = {0x80000000};
    s_backgroundMaterial[0] = GrBuildMaterialColor(&light, 0x3E0, 0);
    s_backgroundMaterial[1] = GrBuildMaterialColor(&dark, 0x3E0, 0);
    AtAvoidInit();
    AtFloatListInit();
    AtFloatResourcesInit();
    AtPartyIconsInit();
}

void AtShutdown() {
    ASSERT_TEXT(s_backgroundMaterial[0], "s_backgroundMaterial[0]");
    ASSERT_TEXT(s_backgroundMaterial[1], "s_backgroundMaterial[1]");
    for (HGrMaterial& material : s_backgroundMaterial) {
        HandleClose(material);
        material = nullptr;
    }
    AtAvoidDestroyAll();
    AtFloatResourcesShutdown();
    AtPartyIconsShutdown();
}

void AtSetTestHooks(const AtTestHooks* hooks) {
    s_atTestHooks = hooks;
}

const AtTestHooks* IAtGetTestHooks() {
    return s_atTestHooks;
}
