// The quest marker effect: a one-second burst of two orange rays that swell,
// turn in opposite directions and fade, centred in its frame. The compass
// puts one on its quest pointer; the score windows pulse with it at other
// sizes. It never takes the mouse and destroys itself when it is over.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/ui/game/compass/compass.h"

namespace {

// The rays' art and material.
constexpr uint32_t CP_EFFECT_ART = 111831;
constexpr uint32_t CP_EFFECT_TEXTURE_OP = 4;
constexpr uint32_t CP_EFFECT_LAYER_FLAGS = 410;
constexpr uint32_t CP_EFFECT_MATERIAL_FLAGS = 992;
// Position, vertex group and one texture coordinate set.
constexpr uint32_t CP_EFFECT_VERTEX_FORMAT = 0x103;
constexpr uint32_t CP_EFFECT_LAYER = 4;

constexpr float CP_EFFECT_SECONDS = 1.0f;
constexpr float CP_EFFECT_SMOOTH_TIME = 0.5f;
constexpr float CP_EFFECT_REST = 0.0001f;  // the value at rest, never quite 0
constexpr float CP_EFFECT_EDGE = 0.1f;     // the fade in and out, of the whole
constexpr float CP_EFFECT_PEAK_ALPHA = 0.85f;
constexpr uint32_t CP_EFFECT_RGB = 0xFF8019;
// The second ray is 1.65 times the first at each moment, so both follow the one smoothed value and
// keep their proportion while they swell and shrink.
constexpr float CP_EFFECT_OUTER = 1.65f;  // the second ray's size
constexpr float CP_EFFECT_MIN_SCALE = 1e-6f;
constexpr float CP_EFFECT_PI = 3.14159265358979f;
// Total turns over the whole second, in radians: -0.9 pi is 162 degrees one way and 1.5 pi is 270
// degrees the other. Step multiplies them by the elapsed share, so the rays turn at a steady rate.
constexpr float CP_EFFECT_TURN_INNER = -0.9f * CP_EFFECT_PI;
constexpr float CP_EFFECT_TURN_OUTER = 1.5f * CP_EFFECT_PI;

// The array goes to the geoset as raw memory, so the order and size of the fields must match
// CP_EFFECT_VERTEX_FORMAT: 12 bytes of position, 4 of group and 8 of texture coordinates make the
// 24 asserted below.
struct CpEffectVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};
static_assert(sizeof(CpEffectVertex) == 24);

// One instance belongs to one effect frame and lives in that frame's param slot. It owns the model
// handle, so copying is deleted: two copies would close the same handle twice.
class CCompassQuestEffect {
public:
    CCompassQuestEffect(float size, uint32_t frameId) : m_size(size), m_frameId(frameId) {}
    ~CCompassQuestEffect() {
        if (m_model)
            HandleClose(m_model);
    }
    CCompassQuestEffect(const CCompassQuestEffect&) = delete;
    CCompassQuestEffect& operator=(const CCompassQuestEffect&) = delete;

    void BuildModel();
    // One step of the animation; false once it is over.
    bool Step(float dt);

    float m_size;
    uint32_t m_frameId;
    HGrModel m_model = nullptr;
    MathSmoothDampValue m_smooth = {CP_EFFECT_SMOOTH_TIME, CP_EFFECT_REST, 0, 0};
    float m_elapsed = 0;
    // Stays zero until the first layout message. Step halves it to find the centre, so a step
    // before layout would put the rays on the frame's origin.
    FrameSize m_client = {0, 0};  // as last laid out
};

// Both rays are squares of one model, told apart by vertex group, so a single paint call draws
// them while each keeps its own transform.
void CCompassQuestEffect::BuildModel() {
    CpEffectVertex vertices[8];
    // The corners run from -1 to 1, so a scale is half the side drawn: a scale of 20 gives a
    // square 40 wide.
    const float corners[4][4] = {{-1, 1, 0, 1}, {1, 1, 1, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}};
    for (uint32_t group = 0; group < 2; ++group) {
        for (uint32_t i = 0; i < 4; ++i)
            vertices[group * 4 + i] = {corners[i][0], corners[i][1], 0, group, corners[i][2], corners[i][3]};
    }
    // Two triangles for each square; the second six indices are the first six plus 4.
    const uint16_t indices[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    HGrGeoset geoset =
        GrGeosetCreateGrouped(8, CP_EFFECT_VERTEX_FORMAT, vertices, 12, indices, 2, nullptr, 0, nullptr, 0);
    wchar_t path[3];
    FileIdToPath(CP_EFFECT_ART, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const uint32_t op = CP_EFFECT_TEXTURE_OP;
    const uint32_t layerFlags = CP_EFFECT_LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, CP_EFFECT_MATERIAL_FLAGS, 0);
    // If the geoset or the material fails, m_model stays null. The effect then still runs its
    // second and ends, but paints nothing.
    if (geoset && material)
        m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The local handles are closed on success and on failure alike; from here on the effect keeps
    // only the model.
    if (geoset)
        HandleClose(geoset);
    if (material)
        HandleClose(material);
    if (texture)
        HandleClose(texture);
}

// Advances the clock, lets the size chase its target, then writes colour and both transforms into
// the model. Paint only submits that model, so what is seen is the result of the latest step.
bool CCompassQuestEffect::Step(float dt) {
    m_elapsed += dt;
    // Capped so that a long last frame cannot carry the turn or the fade past their end values.
    const float p = std::min(m_elapsed, CP_EFFECT_SECONDS);
    // The target flips at half time, but the damped value lags behind it: with the test's rate of
    // 4 a second, small steps bring it to about 0.59 of full size by then, not 1.
    m_smooth.target = p < 0.5f ? 1.0f : CP_EFFECT_REST;
    MathSmoothDamp(&m_smooth, dt);
    float a = 1;
    // A linear ramp at each end. At p = 0.05, a is 0.5 and alpha is floor(0.5 * 0.85 * 255) = 108;
    // between the ramps it holds at 216.
    if (p <= CP_EFFECT_EDGE)
        a = p / CP_EFFECT_EDGE;
    else if (p > 1 - CP_EFFECT_EDGE)
        a = 1 - (p - (1 - CP_EFFECT_EDGE)) / CP_EFFECT_EDGE;
    // Rounding near the end could leave a slightly below 0, and casting a negative float to an
    // unsigned integer is undefined.
    a = std::clamp(a, 0.0f, 1.0f);
    const auto alpha = (uint32_t)std::floor(a * CP_EFFECT_PEAK_ALPHA * 255);
    if (m_model) {
        const GrColor color = {(alpha << 24) | CP_EFFECT_RGB};
        GrModelSetColor(m_model, &color);
        const MathVec3 centre = {m_client.width / 2, m_client.height / 2, 0};
        const MathVec3 axis = {0, 0, -1};
        // The transforms take no scale of 0 or below: a burst of no size
        // stays a speck.
        const float inner = std::max(m_size * m_smooth.value, CP_EFFECT_MIN_SCALE);
        const float sizes[2] = {inner, std::max(inner * CP_EFFECT_OUTER, CP_EFFECT_MIN_SCALE)};
        const float turns[2] = {CP_EFFECT_TURN_INNER * p, CP_EFFECT_TURN_OUTER * p};
        for (uint32_t ray = 0; ray < 2; ++ray) {
            // The unit rays turned, scaled and put on the frame's centre.
            const MathVec3 scale = {sizes[ray], sizes[ray], sizes[ray]};
            // The model transform is shared state, so each ray starts again from identity;
            // otherwise the second would inherit the first one's turn and scale. Translating first
            // keeps the centre out of reach of the scale and the turn.
            GrTransformSetIdentity(GR_TRANSFORM_MODEL);
            GrTransformTranslate(GR_TRANSFORM_MODEL, &centre);
            GrTransformScale(GR_TRANSFORM_MODEL, &scale);
            GrTransformRotate(GR_TRANSFORM_MODEL, turns[ray], &axis);
            GrModelSetTransform(m_model, ray);
        }
    }
    // Tests the uncapped time, since p can never exceed the limit. A step that lands exactly on
    // one second still counts as alive.
    return m_elapsed <= CP_EFFECT_SECONDS;
}

// Gives null before creation has filled the slot and after destruction has cleared it, which is
// why the handlers test the result.
CCompassQuestEffect* CpEffectFromMsg(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<CCompassQuestEffect*>(*hdr->param) : nullptr;
}

}  // namespace

int CompassQuestEffectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(hdr->param && !*hdr->param, "!obj");
        // On creation param points to the creator's argument, itself a pointer to the size, hence
        // the double indirection. The size is copied, so the creator's float need not outlive the
        // call; a null argument selects the compass's size.
        const float* size = param ? *static_cast<const float* const*>(param) : nullptr;
        // Constructed in place in memory from MEM_ALLOC, so destruction must call the destructor
        // by hand and then MemFree; a plain delete would not match.
        auto* effect = new (MEM_ALLOC(sizeof(CCompassQuestEffect), 0))
            CCompassQuestEffect(size ? *size : COMPASS_QUEST_EFFECT_SIZE, hdr->frameId);
        *hdr->param = effect;
        effect->BuildModel();
        // Without this registration no pre-render message would arrive, and the effect would
        // neither move nor end.
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_PRE_RENDER);
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        break;
    }
    case FRAME_MSG_PAINT: {
        const CCompassQuestEffect* effect = CpEffectFromMsg(hdr);
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (effect && effect->m_model && (paint->layers & (1u << CP_EFFECT_LAYER)))
            FrameAddModels(hdr->frameId, 1, &effect->m_model, CP_EFFECT_LAYER);
        break;
    }
    case FRAME_MSG_LAYOUT:
        if (CCompassQuestEffect* effect = CpEffectFromMsg(hdr)) {
            const auto* layout = static_cast<const FrameMsgLayout*>(param);
            effect->m_client = {layout->clientWidth, layout->clientHeight};
        }
        break;
    case FRAME_MSG_PRE_RENDER:
        if (CCompassQuestEffect* effect = CpEffectFromMsg(hdr)) {
            // Destroying the frame leads to the destroy message, which frees the effect, so the
            // pointer must not be used after this call.
            if (!effect->Step(static_cast<const FrameMsgPreRender*>(param)->seconds))
                FrameDestroy(hdr->frameId);
        }
        return 1;
    case FRAME_MSG_DESTROY:
        if (CCompassQuestEffect* effect = CpEffectFromMsg(hdr)) {
            *hdr->param = nullptr;
            // The slot is already cleared at this point, so a message arriving during teardown
            // finds no effect instead of a half-destroyed one.
            effect->~CCompassQuestEffect();
            MemFree(effect);
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
