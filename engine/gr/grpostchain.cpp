/*
 * Renders a frame either directly or through a chain of full-screen effects. In the chain the
 * scene reaches full-size target 3, is brightened and blurred between quarter-size targets 1 and
 * 2, and is combined into the window, with overlays drawn last. PostProcRender picks the path each
 * frame, and DrawEffect keeps one cached model per slot. The targets, slots and current target are
 * file-wide state, so IPostProcChainSetUp must run before the chain is used and
 * IPostProcChainRelease drops it all. When targets cannot be had, a brightening quad stands in for
 * bloom.
 */
#include "engine/gr/grpostchain.h"

#include <cmath>
#include <vector>

#include "base/os/oserr.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grpostproc.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

namespace {

#include "engine/gr/grpostchain_shaders.inc"

// Lies beyond the target array, so Target() turns it into a null texture.
constexpr uint32_t GR_POST_CHAIN_NONE = 0xFFFFFFFF;
// Target number 0 stands for the window. Its entry in the array stays null because creation starts
// at 1, and a null texture is what selects the window.
constexpr uint32_t WINDOW = 0;
constexpr uint32_t METRIC_MULTISAMPLE = 5;
constexpr uint32_t METRIC_WIDTH = 10;
constexpr uint32_t METRIC_HEIGHT = 11;
constexpr uint32_t TARGET_FORMAT = 1;  // XRGB 8888
constexpr uint32_t EFFECT_MATERIAL_FLAGS = 0x3E0;
// Vertices per side, giving 39 by 39 cells. The highest index is 1599, which fits the 16-bit
// indices.
constexpr uint32_t GRID = 40;
constexpr float PI = 3.1415927f;

// Bit i of flags asks for target i. Once failed is set, the chain stays off until
// IPostProcChainSetUp clears it.
struct RenderTargets {
    bool failed = false;
    uint32_t dims[2] = {};
    HGrTexture targets[POSTPROC_TARGETS] = {};
    // The device's reset count when the targets were last found good; a different count makes
    // TargetsReady probe them again.
    uint32_t presentCount = 0;
    uint32_t flags = 0;

    // The dims of a target: 1 and 2 quarter size, 3 and 4 full.
    void GetDims(uint32_t index, uint32_t out[2]) const {
        // A 1366 x 768 frame gives 341 x 192 for targets 1 and 2, as the shift rounds down.
        const uint32_t shift = index == 1 || index == 2 ? 2 : 0;
        out[0] = dims[0] >> shift;
        out[1] = dims[1] >> shift;
    }
};

// One effect's model with the program, geometry kind and source targets it was built for.
// DrawEffect rebuilds only when one of these differs.
struct GrPostChainSlot {
    const PostProcProgram* program = nullptr;
    HGrModel model = nullptr;
    uint32_t grid = 0;
    uint32_t sources[2] = {GR_POST_CHAIN_NONE, GR_POST_CHAIN_NONE};
};

enum Constant : uint32_t {
    BLOOM_AMOUNT,
    BLUR_PARAMS,
    DISTORT,
    MOTION_BLUR,
    LEVELS,
    SATURATION,
    SCREEN_DIMS_INV,
    TINT_COLOR,
    TINT_COLOR_COMP,
    TRANSFER_AMOUNT,
    CONSTANTS,
};
// Must stay in the order of enum Constant, since IPostProcChainSetUp looks the names up by index.
constexpr const char* CONSTANT_NAMES[CONSTANTS] = {
    "BloomAmount", "BlurParams",           "DistortAFT",    "MotionBlur",
    "Levels",      "PostProcSaturation",   "ScreenDimsInv", "PostProcTintColor",
    "PostProcTintColorComp", "TransferAmount"};

RenderTargets s_targets;
// Mirrors the device's current target. Select skips the switch when the two numbers match, so code
// that sets the target directly has to leave this in step.
uint32_t s_activeRenderTarget = WINDOW;
GrPostChainSlot s_grPostChainSlots[POSTPROC_SLOTS];
HGrGeoset s_quad = nullptr;
HGrGeoset s_grid = nullptr;
HGrModel s_fallback = nullptr;
uint32_t s_constants[CONSTANTS] = {};
PostProcChainTestHooks s_grPostChainHooks{};
uint32_t s_fallbackColor = 0;

// A unit square as two triangles sharing the diagonal between vertices 1 and 2.
HGrGeoset MakeQuad() {
    const float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION, vertices, 6, indices, 0);
}

// The same unit square cut into cells, for the wave program, so that there are inner vertices as
// well as corners. Positions run from 0 to exactly 1 because the divisor is GRID - 1.
HGrGeoset MakeGrid() {
    std::vector<float> vertices;
    vertices.reserve(GRID * GRID * 3);
    for (uint32_t j = 0; j < GRID; ++j) {
        for (uint32_t i = 0; i < GRID; ++i) {
            vertices.push_back(static_cast<float>(i) / (GRID - 1));
            vertices.push_back(static_cast<float>(j) / (GRID - 1));
            vertices.push_back(0);
        }
    }
    std::vector<uint16_t> indices;
    indices.reserve((GRID - 1) * (GRID - 1) * 6);
    for (uint32_t j = 0; j + 1 < GRID; ++j) {
        for (uint32_t i = 0; i + 1 < GRID; ++i) {
            // Vertices are stored row by row, so k + GRID lies one row on. The first cell is 0, 1,
            // 40 and 40, 1, 41.
            const uint16_t k = static_cast<uint16_t>(GRID * j + i);
            const uint16_t quad[6] = {k, uint16_t(k + 1), uint16_t(k + GRID),
                                      uint16_t(k + GRID), uint16_t(k + 1), uint16_t(k + GRID + 1)};
            indices.insert(indices.end(), quad, quad + 6);
        }
    }
    return GrGeosetCreate(GRID * GRID, GR_FVF_POSITION, vertices.data(),
                          static_cast<uint32_t>(indices.size()), indices.data(), 0);
}

void SetConstant(Constant c, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, s_constants[c], v);
}

void ReleaseTargets() {
    for (HGrTexture& t : s_targets.targets) {
        if (t)
            HandleClose(t);
        t = nullptr;
    }
    // Zero dims no longer match a real window size, so the next TargetsReady goes on to create the
    // targets again.
    s_targets.dims[0] = s_targets.dims[1] = 0;
}

// Each existing target of 3, 4, 1, 2 selected once without depth buffer;
// the result of the last sub-frame.
bool Probe() {
    bool result = true;
    for (uint32_t index : {3u, 4u, 1u, 2u}) {
        HGrTexture t = s_targets.targets[index];
        if (!t)
            continue;
        // Closes whatever was pending before the switch; the second call below closes a sub-frame
        // on the target itself, and its result is the answer for that target.
        result = GrDeviceEndSubFrame(nullptr);
        if (!result)
            break;
        GrDeviceSetRenderTarget(nullptr, t, false);
        result = GrDeviceEndSubFrame(nullptr);
        if (!result)
            break;
    }
    // Reached after a break as well, so the window is current again whatever the result, as
    // s_activeRenderTarget says.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    return result;
}

// Same size and same reset count is the quick way out on an ordinary frame. After a device reset
// at the same size a successful probe is enough. Otherwise the requested targets are resized or
// created and probed once more, and a second failure releases them and turns the chain off.
bool TargetsReady() {
    if (s_targets.failed)
        return false;
    const uint32_t w = GrDeviceGetMetric(nullptr, METRIC_WIDTH);
    const uint32_t h = GrDeviceGetMetric(nullptr, METRIC_HEIGHT);
    if (w == s_targets.dims[0] && h == s_targets.dims[1]) {
        if (GrDeviceGetResetCount(nullptr) == s_targets.presentCount)
            return true;
        if (Probe()) {
            s_targets.presentCount = GrDeviceGetResetCount(nullptr);
            return true;
        }
    }
    // Stored before the loop, because GetDims works out each target's size from them.
    s_targets.dims[0] = w;
    s_targets.dims[1] = h;
    s_targets.presentCount = GrDeviceGetResetCount(nullptr);
    if (!w || !h)
        return false;
    for (uint32_t index = 1; index < POSTPROC_TARGETS; ++index) {
        if (!(s_targets.flags & (1u << index)))
            continue;
        uint32_t dims[2];
        s_targets.GetDims(index, dims);
        if (s_targets.targets[index])
            GrTextureResizeRenderTarget(s_targets.targets[index], dims, TARGET_FORMAT);
        else
            s_targets.targets[index] = GrTextureCreateRenderTargetFormat(dims, TARGET_FORMAT, 1);
    }
    if (Probe()) {
        GrDeviceResetNow(nullptr);
        // Read after the reset, so that this reset is not taken for a new one on the next frame.
        s_targets.presentCount = GrDeviceGetResetCount(nullptr);
        return true;
    }
    s_targets.failed = true;
    ReleaseTargets();
    return false;
}

HGrTexture Target(uint32_t index) {
    return index < POSTPROC_TARGETS ? s_targets.targets[index] : nullptr;
}

// Makes the destination current: a new target ends the sub-frame first.
// Effects draw into targets without depth buffer; the scene and the window
// have one.
void Select(uint32_t destination, bool useDepthBuffer = false) {
    // Nothing happens when the destination is already current, so useDepthBuffer counts only on an
    // actual switch.
    if (destination == s_activeRenderTarget)
        return;
    GrDeviceEndSubFrame(nullptr);
    GrDeviceSetRenderTarget(nullptr, Target(destination), useDepthBuffer || destination == WINDOW);
    s_activeRenderTarget = destination;
}

// Draws one effect: the slot's model over the sources into the destination.
void DrawEffect(uint32_t slotIndex, uint32_t program, uint32_t source0, uint32_t source1,
                uint32_t destination) {
    GrPostChainSlot& slot = s_grPostChainSlots[slotIndex];
    static_assert(sizeof(POSTPROC_PROGRAM_TABLE) / sizeof(POSTPROC_PROGRAM_TABLE[0]) ==
                  POSTPROC_PROGRAMS);
    const PostProcProgram* data = &POSTPROC_PROGRAM_TABLE[program];
    // Only the wave program uses the grid; the others draw the plain quad.
    const uint32_t grid = program == POSTPROC_PROGRAM_WAVE ? 1 : 0;
    // A second source is dropped for programs with one texture, so it cannot cause a needless
    // rebuild.
    const uint32_t sources[2] = {source0, data->textures > 1 ? source1 : GR_POST_CHAIN_NONE};
    if (!slot.model || slot.program != data || slot.grid != grid ||
        slot.sources[0] != sources[0] || slot.sources[1] != sources[1]) {
        HGrTexture textures[2] = {};
        uint32_t texCount = 0;
        for (uint32_t i = 0; i < data->textures; ++i) {
            textures[i] = Target(sources[i]);
            if (textures[i])
                ++texCount;
        }
        ASSERT_TEXT(texCount, "texCount");
        HGrMaterial material = GrMaterialCreateFromData(data->bytes, data->image, data->textures,
                                                        textures, 0, nullptr,
                                                        EFFECT_MATERIAL_FLAGS);
        // With the same geometry only the material changes, and the model keeps its transform and
        // view.
        if (slot.model && slot.grid == grid) {
            GrModelSetMaterial(slot.model, material);
        } else {
            if (slot.model)
                HandleClose(slot.model);
            if (!s_grid && grid)
                s_grid = MakeGrid();
            HGrGeoset geoset = grid ? s_grid : s_quad;
            slot.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            // The model takes its transform and view from the stacks, so identity is pushed on all
            // three first. The pops afterwards give the caller's matrices back.
            for (uint32_t stack : {2u, 1u, 0u}) {
                GrTransformPush(stack);
                GrTransformSetIdentity(stack);
            }
            GrModelSetTransform(slot.model, 0);
            GrModelAttachView(slot.model);
            for (uint32_t stack : {0u, 1u, 2u})
                GrTransformPop(stack, 1);
        }
        // Only this function's handle is closed; the model goes on using the material.
        HandleClose(material);
        slot.program = data;
        slot.grid = grid;
        slot.sources[0] = sources[0];
        slot.sources[1] = sources[1];
    }
    Select(destination);
    GrDeviceDrawModels(nullptr, 1, &slot.model, 1);
    // Ends the sub-frame per effect, because the next effect may read this destination as its
    // source.
    GrDeviceEndSubFrame(nullptr);
    if (s_grPostChainHooks.effect)
        s_grPostChainHooks.effect(slotIndex, program, sources[0], sources[1], destination);
}

// A null scene counts as empty. The extra models follow the scene's, so the fallback quad is drawn
// over a finished picture.
void DrawScene(const TArray<HGrModel>* scene, uint32_t flags, uint32_t extraCount,
               const HGrModel* extra) {
    std::vector<HGrModel> models;
    if (scene)
        models.assign(scene->Ptr(), scene->Ptr() + scene->Count());
    models.insert(models.end(), extra, extra + extraCount);
    if (!models.empty())
        GrDeviceDrawModels(nullptr, static_cast<uint32_t>(models.size()), models.data(), flags);
}

// The brightening quad of the chain-less frame, made on first use.
HGrModel Fallback() {
    if (s_fallback)
        return s_fallback;
    const GrColor white{0xFFFFFFFF};
    HGrTexture texture = GrBuildTextureColor(&white);
    const uint32_t op = 14;  // modulate x 2 with the frame
    const uint32_t layerFlags = 0x1A;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3E0, 15);
    HandleClose(texture);
    const float rect[4] = {0, 0, 1, 1};
    s_fallback = GrBuildQuadModel(rect, 0, 1, material);
    HandleClose(material);
    // Cleared stacks and an orthographic view of the unit square make the quad fill the frame
    // whatever matrices the caller has set. They are popped once the model has taken them.
    for (uint32_t stack : {0u, 1u, 2u}) {
        GrTransformPush(stack);
        GrTransformSetIdentity(stack);
    }
    const GrRect view{0, 0, 1, 1};
    GrTransformSetOrtho(0, &view, 1.0f);
    GrModelSetTransform(s_fallback, 0);
    GrModelAttachView(s_fallback);
    for (uint32_t stack : {0u, 1u, 2u})
        GrTransformPop(stack, 1);
    return s_fallback;
}

}  // namespace

// Flags add up over repeated calls, and clearing failed gives the targets another try. The result
// of TargetsReady can be ignored because PostProcRender asks again before it uses the chain.
void IPostProcChainSetUp(uint32_t targetFlags) {
    if (!s_quad)
        s_quad = MakeQuad();
    s_targets.flags |= targetFlags;
    s_targets.failed = false;
    TargetsReady();
    for (uint32_t c = 0; c < CONSTANTS; ++c)
        s_constants[c] = GrMaterialConstGet(CONSTANT_NAMES[c]);
}

// The geosets, slots, fallback and target flags are all dropped, so the chain needs a new
// IPostProcChainSetUp, which rebuilds the quad and asks for targets again.
void IPostProcChainRelease() {
    for (HGrGeoset* g : {&s_quad, &s_grid}) {
        if (*g)
            HandleClose(*g);
        *g = nullptr;
    }
    for (GrPostChainSlot& slot : s_grPostChainSlots) {
        if (slot.model)
            HandleClose(slot.model);
        slot = GrPostChainSlot{};
    }
    if (s_fallback)
        HandleClose(s_fallback);
    s_fallback = nullptr;
    ReleaseTargets();
    s_targets.flags = 0;
    s_targets.presentCount = 0;
    s_activeRenderTarget = WINDOW;
}

HGrTexture PostProcGetRenderTarget(uint32_t index) {
    return index ? Target(index) : nullptr;
}

PostProcProgramInfo IPostProcGetProgram(uint32_t program) {
    ASSERT(program < POSTPROC_PROGRAMS);
    const PostProcProgram& p = POSTPROC_PROGRAM_TABLE[program];
    return {p.bytes, p.image, p.textures};
}

uint32_t IPostProcGetFallbackColor() {
    return s_fallbackColor;
}

void PostProcChainSetTestHooks(const PostProcChainTestHooks* hooks) {
    s_grPostChainHooks = hooks ? *hooks : PostProcChainTestHooks{};
}

// Works out which effects run, then takes one of two paths. With none left it clears and draws the
// scene into the current target. Otherwise the scene goes through target 3 and the effects, and
// the window is current at the end.
void PostProcRender(const TArray<HGrModel>* scene, const TArray<HGrModel>* overlays,
                    bool clearColor, const GrColor* color) {
    ASSERT(color);
    const PostProcValues& v = PostProcGetValues();
    const bool hasOverlays = overlays && overlays->Count();
    uint32_t mask = v.activeMask | (hasOverlays ? uint32_t(POSTPROC_OVERLAYS) : 0u);
    // Applied after the overlay bit is added, so allowedMask can switch that bit off too.
    mask &= v.allowedMask;
    const bool inTexture = GrDeviceGetRenderTarget(nullptr) != nullptr;
    // Shader quality 0 or a caller already drawing into a texture rules out the chain, which ends
    // by selecting the window.
    if (!GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY) || inTexture) {
        mask = 0;
    } else if (mask) {
        ASSERT_TEXT(s_activeRenderTarget == WINDOW, "!s_activeRenderTarget");
        if (!TargetsReady())
            mask = 0;
    }
    const uint32_t clearFlags = clearColor ? 3 : 2;

    if (!mask) {
        HGrModel extra = nullptr;
        s_fallbackColor = 0;
        if (v.bloom > 0 && !inTexture) {
            const float k = v.bloomAddSmooth ? 0.125f : 0.25f;
            // 128 is the neutral grey, as modulate x 2 roughly restores the frame. Bloom 1 with k
            // 0.25 gives 63.75 + 128, floored to 191; bloom 2 reaches the cap of 255.
            const float g = std::floor(v.bloom * k * 255 + 128);
            const uint32_t grey = g >= 255 ? 255 : static_cast<uint32_t>(g);
            // The multiplication copies the grey byte into all four channels: 191 becomes
            // 0xBFBFBFBF.
            const GrColor c{grey * 0x01010101u};
            extra = Fallback();
            GrModelSetColor(extra, &c);
            s_fallbackColor = c.argb;
        }
        GrDeviceClear(nullptr, clearFlags, color);
        DrawScene(scene, 0, extra ? 1 : 0, &extra);
        GrDeviceEndSubFrame(nullptr);
        return;
    }

    const uint32_t w = s_targets.dims[0], h = s_targets.dims[1];
    // The scene.
    if (!GrDeviceGetMetric(nullptr, METRIC_MULTISAMPLE) && !(mask & POSTPROC_MOTION_BLUR)) {
        Select(3, true);
        GrDeviceClear(nullptr, clearFlags, color);
        DrawScene(scene, 0, 0, nullptr);
    } else {
        Select(WINDOW);
        GrDeviceClear(nullptr, clearFlags, color);
        DrawScene(scene, 0, 0, nullptr);
        if (mask & POSTPROC_MOTION_BLUR) {
            const float zoom = v.motionBlur.y;
            // The first two values are a margin and the length left between two such margins: a
            // zoom of 1.02 gives 0.01 and 0.98, and 0.01 + 0.98 + 0.01 is 1.
            SetConstant(MOTION_BLUR, (zoom - 1) * 0.5f, 2 - zoom, 0, v.motionBlur.x);
            SetConstant(SCREEN_DIMS_INV, 1.0f / w, 1.0f / h, 0, 0);
            // Has to come before the copy below, while target 3 still holds what an earlier frame
            // left there. The copy then stores the blurred result for the next frame.
            DrawEffect(POSTPROC_SLOT_MOTION_BLUR, POSTPROC_PROGRAM_MOTION_BLUR, 3, GR_POST_CHAIN_NONE, WINDOW);
        }
        GrDeviceEndSubFrame(nullptr);
        uint32_t a[2], b[2];
        s_targets.GetDims(WINDOW, a);
        s_targets.GetDims(3, b);
        ASSERT_TEXT(a[0] == b[0] && a[1] == b[1],
                    "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
        GrDeviceCopyToTexture(nullptr, s_targets.targets[3]);
    }

    if (mask & (POSTPROC_BLOOM | POSTPROC_TINT)) {
        SetConstant(SCREEN_DIMS_INV, 1.0f / w, 1.0f / h, 0, 0);
        DrawEffect(POSTPROC_SLOT_BRIGHT, POSTPROC_PROGRAM_BRIGHT, 3, GR_POST_CHAIN_NONE, 1);
        // The blur works on the quarter-size targets, so its steps are theirs: at 1024 x 768 they
        // are 1/256 and 1/192.
        SetConstant(BLUR_PARAMS, 1.0f / (w >> 2), 1.0f / (h >> 2), 0, 1.0f);
        // Each pass goes from target 1 to 2 and back, so the blurred picture ends in target 1,
        // where the combine step reads it.
        for (int pass = 0; pass < 2; ++pass) {
            DrawEffect(POSTPROC_SLOT_BLUR_X, POSTPROC_PROGRAM_BLUR_X, 1, GR_POST_CHAIN_NONE, 2);
            DrawEffect(POSTPROC_SLOT_BLUR_Y, POSTPROC_PROGRAM_BLUR_Y, 2, GR_POST_CHAIN_NONE, 1);
        }
        // Maps 0 to 0.008 and 1 to 0.988; the saturation below is scaled the same way.
        const float bloom = v.bloom * 0.98f + 0.008f;
        SetConstant(BLOOM_AMOUNT, bloom, bloom, bloom, bloom);
        const float s = v.tint.y * 0.98f + 0.008f;
        SetConstant(SATURATION, s, s, s, s);
        const MathVec3& t = v.tintColor;
        SetConstant(TINT_COLOR, t.x, t.y, t.z, v.tint.x);
        // The complement of the tint color with the same fourth value: a channel of 0.25 is sent
        // as 0.75 here.
        SetConstant(TINT_COLOR_COMP, 1 - t.x, 1 - t.y, 1 - t.z, v.tint.x);
        uint32_t slot = POSTPROC_SLOT_COMBINE;
        uint32_t program;
        // The wave takes precedence over the tint and bloom variants. It has its own slot, so
        // switching it on and off does not make one slot swap between grid and quad.
        if (v.smoothFlags & POSTPROC_WAVE) {
            SetConstant(DISTORT, v.waveAmplitude, v.waveFrequency * PI, v.wavePhase, 0);
            slot = POSTPROC_SLOT_WAVE;
            program = POSTPROC_PROGRAM_WAVE;
        } else if (mask & POSTPROC_TINT) {
            ASSERT_TEXT(!v.bloomAddSmooth, "!s_bloomAddSmooth");
            // A tint strength of 0 leaves only the saturation change, which has its own program.
            program = v.tint.x > 0 ? POSTPROC_PROGRAM_COMBINE_TINT
                                   : POSTPROC_PROGRAM_COMBINE_SATURATION;
        } else {
            program = v.bloomAddSmooth ? POSTPROC_PROGRAM_COMBINE_SCREEN : POSTPROC_PROGRAM_COMBINE;
        }
        DrawEffect(slot, program, 3, 1, WINDOW);
    } else if (mask & POSTPROC_OVERLAYS) {
        // With overlays but neither bloom nor tint, target 3 still has to reach the window before
        // the overlays are drawn on it. Motion blur alone needs no copy, as its result is already
        // there.
        SetConstant(SCREEN_DIMS_INV, 1.0f / w, 1.0f / h, 0, 0);
        DrawEffect(POSTPROC_SLOT_COPY, POSTPROC_PROGRAM_COPY, 3, GR_POST_CHAIN_NONE, WINDOW);
    }

    // Brings back the window with its depth buffer and keeps the tracked number in step; the
    // assert at the start of the next chained frame relies on it.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_activeRenderTarget = WINDOW;
    // Drawn after the last effect and straight into the window, so bloom, tint and wave do not
    // touch them.
    if (hasOverlays) {
        GrDeviceDrawModels(nullptr, overlays->Count(), overlays->Ptr(), 2);
        GrDeviceEndSubFrame(nullptr);
    }
}
