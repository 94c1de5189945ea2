// The capture animation of the skill image: three textured quads that turn
// and shrink over the image while it fades in and out over three seconds,
// then the frame destroys itself.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/ui/game/controls/gmctlskimage_int.h"

namespace {

constexpr uint32_t SKILL_CAPTURE_ART_FILE = 85012;
constexpr float SKILL_CAPTURE_SECONDS = 3;
constexpr float SKILL_CAPTURE_PI = 3.1415927f;
// Sizes the vertex, index, transform, scale and angle tables, so a new quad needs an entry in each
// of them.
constexpr uint32_t SKILL_CAPTURE_GROUPS = 3;
constexpr uint32_t SKILL_CAPTURE_TEXTURE_OP = 4;
constexpr uint32_t SKILL_CAPTURE_LAYER_FLAGS = 0x19A;
constexpr uint32_t SKILL_CAPTURE_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t SKILL_CAPTURE_RENDER_FLAGS = 6;
constexpr uint32_t SKILL_CAPTURE_LAYER = 4;

// The members must stay in this order and without padding, since the geoset reads them as
// position, group and one texture coordinate pair. The group picks the transform that moves the
// vertex.
struct SkillCaptureVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};

// The frame's object, made on create and freed on destroy. It owns the model, which stays null
// when the art or the geometry could not be made.
struct SkillCapture {
    uint32_t frameId;
    HGrModel model;
    float elapsed;
};

HGrModel SkillCaptureBuildModel() {
    wchar_t path[3];
    FileIdToPath(SKILL_CAPTURE_ART_FILE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    // Each row is u0, v0, u1, v1. The first two quads show the same part of the art and differ
    // only in how they turn.
    const float uv[SKILL_CAPTURE_GROUPS][4] = {
        {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
        {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
        {0.390625f, 0.375f, 1.015625f, 1.0f},
    };
    SkillCaptureVertex vertices[4 * SKILL_CAPTURE_GROUPS];
    uint16_t indices[6 * SKILL_CAPTURE_GROUPS];
    for (uint32_t g = 0; g < SKILL_CAPTURE_GROUPS; ++g) {
        const float u0 = uv[g][0], v0 = uv[g][1], u1 = uv[g][2], v1 = uv[g][3];
        SkillCaptureVertex* v = &vertices[4 * g];
        // The top corners take v1 and the bottom ones v0. The corners span -1 to 1, so a later
        // scale is half the quad's width.
        v[0] = {-1, 1, 0, g, u0, v1};
        v[1] = {1, 1, 0, g, u1, v1};
        v[2] = {1, -1, 0, g, u1, v0};
        v[3] = {-1, -1, 0, g, u0, v0};
        const uint16_t base = (uint16_t)(4 * g);
        // Two triangles share the diagonal from corner 0 to corner 2. For the second quad the base
        // is 4, giving 4, 6, 5 and 4, 7, 6.
        const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
        for (uint32_t k = 0; k < 6; ++k)
            indices[6 * g + k] = (uint16_t)(base + order[k]);
    }
    // Each group has its own transform, so a single model can turn its three quads separately.
    const uint32_t transforms[SKILL_CAPTURE_GROUPS] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreateGrouped(4 * SKILL_CAPTURE_GROUPS, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0,
                                             vertices, 6 * SKILL_CAPTURE_GROUPS, indices, SKILL_CAPTURE_GROUPS,
                                             nullptr, SKILL_CAPTURE_GROUPS, transforms, 0);
    // Without the texture there is no material and so no model. The frame then draws nothing but
    // still runs its time and goes.
    HGrMaterial material = nullptr;
    if (texture)
        material = GrMaterialCreate(1, &texture, &SKILL_CAPTURE_TEXTURE_OP, &SKILL_CAPTURE_LAYER_FLAGS, nullptr,
                                    nullptr, SKILL_CAPTURE_MATERIAL_FLAGS, 0);
    HGrModel model = nullptr;
    if (geoset && material) {
        model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        if (model)
            GrModelSetRenderFlags(model, SKILL_CAPTURE_RENDER_FLAGS);
    }
    // The local handles are closed on success and failure alike, and some may be null here. Only
    // the model goes to the caller, who must close it.
    HandleCloseSafe(texture);
    HandleCloseSafe(material);
    HandleCloseSafe(geoset);
    return model;
}

// Sets the three quads for progress t from 0 to 1. The first two shrink from 1 to 0.75 and the
// third from 1.5 to 0.75, so they end at the same size. They turn by 180, -108 and 90 degrees in
// total.
void SkillCapturePlace(SkillCapture* capture, float t) {
    FramePoint pos = {0, 0};
    FrameSize size = {0, 0};
    FrameGetPlacement(capture->frameId, &pos, &size, nullptr, nullptr);
    const float d = (size.width + size.height) / 2;
    const float scales[SKILL_CAPTURE_GROUPS] = {1 - 0.25f * t, 1 - 0.25f * t, ((1 - t) * 0.5f + 0.5f) * 1.5f};
    const float angles[SKILL_CAPTURE_GROUPS] = {SKILL_CAPTURE_PI * t, -(SKILL_CAPTURE_PI * t) * 3 / 5,
                                                SKILL_CAPTURE_PI * t * 0.5f};
    const MathVec3 axis = {0, 0, -1};
    for (uint32_t g = 0; g < SKILL_CAPTURE_GROUPS; ++g) {
        // On a 50 x 50 frame d is 50, so the first quad's scale goes from 40 to 30. The lower
        // bound keeps the scale above zero when the frame has no size.
        const float s = std::max(d * 0.8f * scales[g], 1e-6f);
        const MathVec3 scale = {s, s, s};
        const MathVec3 centre = {size.width / 2, size.height / 2, 0};
        // The same matrix is built anew for each quad; without the reset the scale and turn of the
        // previous one would carry over. It is handed to the model before the next round
        // overwrites it.
        GrTransformSetIdentity(2);
        GrTransformScaleTranslate(2, &scale, &centre);
        GrTransformRotate(2, angles[g], &axis);
        GrModelSetTransform(capture->model, g);
    }
}

}  // namespace

// Create and destroy are handled first, because the object does not exist before the one and may
// be missing at the other. The messages after them require it.
int GmCtlSkCaptureProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        // The object is built in memory from MEM_ALLOC, which is why destroy returns it with
        // MemFree and not with delete.
        auto* capture = new (MEM_ALLOC(sizeof(SkillCapture), 0)) SkillCapture{hdr->frameId, nullptr, 0};
        *hdr->param = capture;
        capture->model = SkillCaptureBuildModel();
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        // The animation runs on this broadcast: each one brings the elapsed seconds that move it
        // on.
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_PRE_RENDER);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // Destroy accepts a frame whose object was never made, and clears the pointer afterwards
        // so that it cannot be used again.
        if (hdr->param && *hdr->param) {
            auto* capture = static_cast<SkillCapture*>(*hdr->param);
            HandleCloseSafe(capture->model);
            MemFree(capture);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    if (!hdr->frameId)
        return 0;
    ASSERT_TEXT(hdr->param && *hdr->param, "ptr");
    auto* capture = static_cast<SkillCapture*>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        // The paint message carries a bit mask of layers, so layer 4 is bit 16. The model is added
        // only when that layer is asked for.
        if (capture->model && (static_cast<const FrameMsgPaint*>(param)->layers & (1u << SKILL_CAPTURE_LAYER)))
            FrameAddModels(hdr->frameId, 1, &capture->model, SKILL_CAPTURE_LAYER);
        break;
    case FRAME_MSG_PRE_RENDER: {
        // A broadcast without a parameter counts as no time passed.
        const float seconds = param ? static_cast<const FrameMsgPreRender*>(param)->seconds : 0;
        capture->elapsed += seconds;
        // The last step can go past three seconds, so the progress is held at 1 to keep the quads
        // from turning and shrinking further.
        const float t = std::min(capture->elapsed / SKILL_CAPTURE_SECONDS, 1.0f);
        if (capture->model) {
            const uint32_t byte = (uint32_t)std::floor(ISkillImageCaptureOpacity(capture->elapsed) * 255);
            // All four channels get the same byte, so the colour fades together with the alpha: an
            // opacity of 0.5 gives 127, or 0x7F7F7F7F.
            const GrColor color = {byte << 24 | byte << 16 | byte << 8 | byte};
            GrModelSetColor(capture->model, &color);
            SkillCapturePlace(capture, t);
        }
        // Runs even without a model, so the frame always ends. It comes last because destroying
        // the frame frees capture, which must not be used afterwards.
        if (capture->elapsed > SKILL_CAPTURE_SECONDS)
            FrameDestroy(hdr->frameId);
        break;
    }
    default:
        break;
    }
    return 0;
}
