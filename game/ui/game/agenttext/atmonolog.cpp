// Speech bubbles: what an agent says, cleaned of link data and paragraph
// tags, chat-filtered, drawn in a white bubble whose tail points at the
// agent, faded out after a time that follows the text's length. The text
// comes from other players: it is drawn as plain text, never as markup.
#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/gr/grtrans.h"
#include "game/pref/prapi.h"
#include "game/ui/game/agenttext/at_int.h"
#include "game/ui/game/gmapi.h"

namespace {

// Runs an agent's speech bubble from creation to fade-out. The bubble starts hidden while a child
// text control decodes the coded string; the child's notification then hands over the text, which
// is cleaned, shown, measured and painted by the bubble itself. An uncleaned copy stays beside the
// displayed text so that a new chat filter level can be applied from the start. One timer, set at
// creation or at decoding, begins the fade that destroys the frame.
constexpr uint32_t AT_MONOLOG_CHILD_TEXT = 3;
constexpr uint32_t AT_MONOLOG_TEXT_STYLES = 0x100001;  // model-style, hidden: it only decodes
constexpr uint32_t AT_MONOLOG_TIMER_FADE = 0;
constexpr float AT_MONOLOG_FADE_SECONDS = 1.0f;
constexpr float AT_MONOLOG_MAX_WIDTH = 256.0f;
constexpr uint32_t AT_MONOLOG_CHUNK = 128;
// The 10 equals the tail row's height and the 4s the border width, which keeps the text off the
// tail and the edges.
constexpr FrameInsets AT_MONOLOG_INSETS = {4, 10, 4, 4};

// The bubble art: its borders, the tail's cell and the material.
constexpr uint32_t AT_MONOLOG_ART = 144538;
constexpr uint32_t AT_MONOLOG_TEXTURE_FLAGS = 48;
constexpr uint32_t AT_MONOLOG_TEXTURE_OP = 7;
constexpr uint32_t AT_MONOLOG_LAYER_FLAGS = 402;
constexpr uint32_t AT_MONOLOG_MATERIAL_FLAGS = 0x3E0;
constexpr float AT_MONOLOG_EDGE = 4.0f;
constexpr float AT_MONOLOG_TAIL_HEIGHT = 10.0f;
constexpr float AT_MONOLOG_TAIL_WIDTH = 8.0f;
constexpr float AT_MONOLOG_TAIL_ROOM = 12.0f;  // the tail and one edge
// Texture columns and rows that pair one to one with xs and ys in PaintBody. V runs from 1 down to
// 0 because y grows upwards on screen.
constexpr float AT_MONOLOG_U[6] = {0.0f, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1.0f};
constexpr float AT_MONOLOG_V[4] = {1.0f, 0.84375f, 0.0625f, 0.0f};
constexpr uint32_t AT_MONOLOG_LAYER_BODY = 0;
constexpr uint32_t AT_MONOLOG_LAYER_TEXT = 6;

class AtMonolog : public AtAvoid {
public:
    explicit AtMonolog(uint32_t frameId) : AtAvoid(frameId) {
        m_text.SetChunkSize(AT_MONOLOG_CHUNK);
        m_unfiltered.SetChunkSize(AT_MONOLOG_CHUNK);
    }

    void OnCreate(const AtMonologMsg& record);
    void OnTextDecoded();
    void OnFilterLevel(uint32_t level);
    void Measure(const FrameMsgMeasure& request);
    void Paint(const FrameMsgPaint& paint);

    TArray<wchar_t> m_text;        // the displayed text and its 0, empty until decoded
    TArray<wchar_t> m_unfiltered;  // the decoded text before cleaning

private:
    void PaintBody(const FrameMsgPaint& paint);
    // The count includes the closing 0: a count of 0 means not decoded yet, and 1 means that
    // cleaning left nothing.
    bool HasText() const { return m_text.Count() > 1; }
};

void AtMonolog::OnCreate(const AtMonologMsg& record) {
    m_agent = record.agentId;
    if (record.shorten)
        m_flags |= AT_FLAG_SHORTEN;
    // A given duration counts from creation, so 5000 fades after 5 seconds however late the text
    // arrives. The marker flag tells OnTextDecoded to leave this timer alone; a duration of 0
    // leaves the timing to the text's length.
    if (record.durationMs) {
        FrameSetTimer(m_frameId, AT_MONOLOG_TIMER_FADE, (float)record.durationMs / 1000.0f);
        m_flags |= AT_FLAG_MARKER;
    }
    // Hidden (the class's style) until the text has arrived.
    m_flags |= AT_FLAG_HIDDEN;
    const uint32_t text =
        FrameCreate(m_frameId, AT_MONOLOG_TEXT_STYLES, AT_MONOLOG_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
    // The shorten and marker flags must be set before this point, as OnTextDecoded reads both when
    // the child reports its text.
    CtlTextSetCodedText(text, record.text);
    const GrColor white = {0xFFFFFFFFu};
    FrameSendMessage(text, CTLTEXT_MSG_SET_MODEL_COLOR, const_cast<GrColor*>(&white), nullptr);
    FrameRegisterBroadcast(m_frameId, OPTIONS_MSG_CHAT_FILTER);
    FrameEnable(m_frameId, 0);
    m_flags |= AT_FLAG_ABOVE_HEAD;
}

void AtMonolog::OnTextDecoded() {
    CtlTextGetText(FrameGetChild(m_frameId, AT_MONOLOG_CHILD_TEXT), &m_text);
    // Copied before CleanText, which edits its array in place.
    m_unfiltered = m_text;
    CleanText(&m_text, PrefGetChatFilterLevel(), (m_flags & AT_FLAG_SHORTEN) != 0);
    if (!(m_flags & AT_FLAG_MARKER)) {
        // A second decoding (a language change) restarts the time.
        FrameKillTimer(m_frameId, AT_MONOLOG_TIMER_FADE);
        // Timed by the cleaned text, so characters that were cut or filtered away add no time.
        FrameSetTimer(m_frameId, AT_MONOLOG_TIMER_FADE, GmTextGetDisplaySeconds(m_text.Count() ? m_text.Ptr() : L""));
    }
    Show();
    FrameInvalidate(m_frameId);
    FrameInvalidateSize(m_frameId);
}

// Before decoding there is nothing to clean, and OnTextDecoded will read the current level itself.
// The fade timer keeps running through a level change.
void AtMonolog::OnFilterLevel(uint32_t level) {
    if (!m_text.Count() || !m_unfiltered.Count())
        return;
    // Cleaning has to restart from the full text, since masked letters can't be recovered: "oh
    // ---- it" turns back into "oh darn it" at a lower level.
    m_text = m_unfiltered;
    CleanText(&m_text, level, (m_flags & AT_FLAG_SHORTEN) != 0);
    FrameInvalidate(m_frameId);
    FrameInvalidateSize(m_frameId);
}

// An offered width of 400 is cut to 256, 100 stays 100, and 0 becomes 256. With no text the result
// is 2 by 2.
void AtMonolog::Measure(const FrameMsgMeasure& request) {
    // An unlimited width (0 or less) is limited too.
    const float width = request.availWidth > 0 ? std::min(request.availWidth, AT_MONOLOG_MAX_WIDTH)
                                               : AT_MONOLOG_MAX_WIDTH;
    FrameSize size = {0, 0};
    if (HasText())
        size = FrameMeasureText(m_frameId, m_text.Ptr(), -1, {0, 0, width, request.availHeight}, 0,
                                FRAME_TEXT_STYLE_DEFAULT, nullptr);
    *request.size = {size.width + 2, size.height + 2};
}

// Builds a grid of 6 by 4 vertices in which the borders and the tail keep their size while the
// cells between them stretch with the bubble.
void AtMonolog::PaintBody(const FrameMsgPaint& paint) {
    const FrameRect& c = paint.frameRect;
    const float width = c.x1 - c.x0;
    // The agent's x inside the bubble, kept within it.
    const float a = std::clamp(m_anchor.x - m_pos.x, 0.0f, std::max(width, 0.0f));
    // Centres the 8 wide tail on the agent but keeps it between the borders. In a bubble 100 wide,
    // an agent at 50 gives 46, so the tail spans 46 to 54; at 0 it gives 4, and at 100 it gives
    // 88, ending where the right border starts.
    const float e = std::max(std::min(a - AT_MONOLOG_EDGE, width - AT_MONOLOG_TAIL_ROOM), AT_MONOLOG_EDGE);
    const float xs[6] = {c.x0, c.x0 + AT_MONOLOG_EDGE, c.x0 + e, c.x0 + e + AT_MONOLOG_TAIL_WIDTH,
                         c.x1 - AT_MONOLOG_EDGE, c.x1};
    const float ys[4] = {c.y0, c.y0 + AT_MONOLOG_TAIL_HEIGHT, c.y1 - AT_MONOLOG_EDGE, c.y1};
    float vertices[24][5];
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t col = 0; col < 6; ++col) {
            float* v = vertices[row * 6 + col];
            v[0] = xs[col];
            v[1] = ys[row];
            v[2] = 0;
            v[3] = AT_MONOLOG_U[col];
            v[4] = AT_MONOLOG_V[row];
        }
    }
    // 15 cells of two triangles each make 90 indices.
    uint16_t indices[90];
    uint32_t n = 0;
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 5; ++col) {
            const auto bl = (uint16_t)(row * 6 + col);
            const auto br = (uint16_t)(bl + 1);
            const auto tl = (uint16_t)(bl + 6);
            const auto tr = (uint16_t)(bl + 7);
            // Both triangles wind the same way and share the diagonal from br to tl; the first
            // cell gives 0, 1, 6 and 6, 1, 7.
            for (uint16_t i : {bl, br, tl, tl, br, tr})
                indices[n++] = i;
        }
    }
    wchar_t path[3];
    FileIdToPath(AT_MONOLOG_ART, path);
    HGrTexture texture = GrTextureCreateFromFile(path, AT_MONOLOG_TEXTURE_FLAGS);
    const uint32_t op = AT_MONOLOG_TEXTURE_OP;
    const uint32_t layerFlags = AT_MONOLOG_LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, AT_MONOLOG_MATERIAL_FLAGS, 0);
    // Each handle made here is closed once the call that uses it has returned, otherwise every
    // repaint would leave more of them open.
    if (texture)
        HandleClose(texture);
    HGrGeoset geoset = GrGeosetCreate(24, GR_VERTEX_XYZ_UV, vertices, 90, indices, 0);
    // Carries the frame's fade into the model: an opacity of 0.5 gives alpha 127, with the colour
    // left white.
    const auto alpha = (uint32_t)std::floor(std::clamp(FrameGetOpacity(m_frameId), 0.0f, 1.0f) * 255);
    const GrColor color = {0x00FFFFFFu | (alpha << 24)};
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, &color);
    if (model) {
        // The vertices already contain the frame's position, so any other model transform would
        // shift the bubble.
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrModelSetTransform(model, 0);
        FrameAddModels(m_frameId, 1, &model, AT_MONOLOG_LAYER_BODY);
        HandleClose(model);
    }
    if (geoset)
        HandleClose(geoset);
    if (material)
        HandleClose(material);
}

void AtMonolog::Paint(const FrameMsgPaint& paint) {
    // Nothing to say (not decoded yet, or all of it filtered): no bubble.
    if (!HasText())
        return;
    if (paint.layers & (1u << AT_MONOLOG_LAYER_BODY))
        PaintBody(paint);
    // The body covers the whole frame rectangle, whereas the text is laid out in the client area
    // from its own origin.
    if (paint.layers & (1u << AT_MONOLOG_LAYER_TEXT))
        FrameAddText(m_frameId, m_text.Ptr(), -1, {0, 0, paint.clientWidth, paint.clientHeight}, 0,
                     FRAME_TEXT_STYLE_DEFAULT, 0, GrColor{0}, nullptr, nullptr, AT_MONOLOG_LAYER_TEXT);
}

// The cast holds because AtMonologProc creates its object as an AtMonolog.
AtMonolog* AtMonologFromMsg(const FrameMsgHdr* hdr) {
    return static_cast<AtMonolog*>(AtBaseFromMsg(hdr));
}

}  // namespace

// The first switch handles messages that must work without a bubble object or that create or
// destroy it; the second relies on the object being there.
int AtMonologProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->styles |= FRAME_STYLE_HIDDEN;
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_CREATE: {
        // The parameter points to a pointer to the record, hence the double indirection.
        const AtMonologMsg* record = param ? *static_cast<const AtMonologMsg* const*>(param) : nullptr;
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(record->text, "msg.text");
        AtBaseCreate<AtMonolog>(hdr)->OnCreate(*record);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        AtBaseDestroy(hdr);
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    AtMonolog* bubble = AtMonologFromMsg(hdr);
    if (!bubble)
        return AtBaseProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        bubble->Paint(*static_cast<const FrameMsgPaint*>(param));
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = AT_MONOLOG_INSETS;
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Other notifications go on to AtBaseProc.
        if (notify->childCode == AT_MONOLOG_CHILD_TEXT && notify->notifyId == CTLTEXT_NOTIFY_TEXT_DECODED) {
            bubble->OnTextDecoded();
            return 1;
        }
        break;
    }
    case FRAME_MSG_MEASURE:
        bubble->Measure(*static_cast<const FrameMsgMeasure*>(param));
        return 1;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(param)->code == AT_MONOLOG_TIMER_FADE) {
            // The timer only starts the fade; the frame is destroyed when the fade ends, one
            // second later.
            FrameFadeOpacity(hdr->frameId, 1, 0, AT_MONOLOG_FADE_SECONDS, FRAME_FADE_DESTROY);
            return 1;
        }
        break;
    // Consumed even without a level, in which case the text stays as it is.
    case OPTIONS_MSG_CHAT_FILTER:
        if (param)
            bubble->OnFilterLevel(*static_cast<const uint32_t*>(param));
        return 1;
    default:
        break;
    }
    return AtBaseProc(hdr, param, out);
}

// An agent has one bubble at a time under a parent: its frame code is the base plus the agent id,
// so agent 7's old bubble is found by that code and destroyed before the new one takes it. Returns
// 0 if no frame was made.
uint32_t AtMonologCreate(uint32_t parent, const AtMonologMsg& record) {
    if (record.agentId < AT_AGENT_LIMIT) {
        if (const uint32_t previous = FrameGetChild(parent, AT_CODE_MONOLOG + record.agentId))
            FrameDestroy(previous);
    }
    const uint32_t frame = AtCreate(parent, AT_CODE_MONOLOG, record.agentId, 0, AtMonologProc, &record);
    if (frame)
        FrameSetLayer(frame, AT_FLOAT_LAYER);
    return frame;
}
