// The skill image control, its rules and the shared icon texture cache.
#include "game/ui/game/controls/gmctlskimage.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/ui/game/controls/gmctlskimage_int.h"
#include "game/ui/game/controls/gmctltexturecache.h"

namespace {

// ---------------------------------------------------------------------------
// The shared icon cache and its users' count.

GmCtlTextureCache* s_iconTextureCache;
// The cache exists while this count is above zero: SkillImageCacheAcquire creates it on the step
// from 0 to 1, and SkillImageCacheRelease destroys it on the step back to 0.
uint32_t s_iconTextureCacheReferenceCount;

// For callers that need the cache to be there already. SkillImageIconCache returns the same
// pointer without the check.
GmCtlTextureCache* SkillImageCacheOrFail() {
    ASSERT_TEXT(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    return s_iconTextureCache;
}

// ---------------------------------------------------------------------------
// Class statics.

constexpr uint32_t SKILL_IMAGE_CELLS = 12;
// SkillImageClassInit turns this into a one-colour texture, which becomes the middle layer of the
// desaturated material.
constexpr uint32_t SKILL_IMAGE_FALLBACK_COLOR = 0xC0404040;
constexpr uint32_t SKILL_IMAGE_MATERIAL_FLAGS = 0x3E2;
constexpr uint32_t SKILL_IMAGE_RENDER_FLAGS = 6;
constexpr uint32_t SKILL_IMAGE_ICON_LAYER = 5;
// Must stay equal to 1 << SKILL_IMAGE_ICON_LAYER (1 << 5 = 0x20): painting and invalidation test
// the bit, while FrameAddModels takes the index.
constexpr uint32_t SKILL_IMAGE_ICON_LAYER_BIT = 0x20;
// Position plus two texture coordinate pairs makes 3 + 2 + 2 = 7 floats per vertex, the row width
// used in SkillImageBuildCellGeoset.
constexpr uint32_t SKILL_IMAGE_ICON_FORMAT = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
// Position plus one pair makes 5 floats per vertex, the row width used in
// SkillImageBuildQuadModel.
constexpr uint32_t SKILL_IMAGE_QUAD_FORMAT = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t SKILL_IMAGE_ALL_MOUSE_FLAGS = 0xFFFFFFFFu;
// Texture operations of the icon materials: the icon loads, the frame
// blends over it by its own alpha; the desaturated form dims the icon with
// the fallback colour first (the composition of devices without pixel
// programs).
constexpr uint32_t SKILL_IMAGE_OP_LOAD = 0;
constexpr uint32_t SKILL_IMAGE_OP_BLEND_TEXTURE_ALPHA = 7;
constexpr uint32_t SKILL_IMAGE_OP_MODULATE = 13;
// Devices whose capability word masked with 0x8200 is not 0x8000 get every
// icon converted into a 64 x 64 DXT1 texture.
constexpr uint32_t SKILL_IMAGE_CAPS_MASK = 0x8200;
constexpr uint32_t SKILL_IMAGE_CAPS_NATIVE = 0x8000;
constexpr GmCtlTextureFormat SKILL_IMAGE_ICON_CONVERSION = {15, 64, 64};

// Cell origins in texels on the 256-texel frames texture.
const struct {
    // The index is the cell number that ISkillImageFrameCell returns, so the order of the rows is
    // part of that rule. Cell 8, for example, starts at (0, 0) and cell 9 at (56, 0); each cell is
    // 56 texels square.
    float x, y;
} SKILL_IMAGE_CELL_ORIGINS[SKILL_IMAGE_CELLS] = {
    {0, 56}, {56, 56}, {112, 56}, {168, 56}, {0, 112}, {56, 112},
    {112, 0}, {168, 0}, {0, 0},   {56, 0},   {112, 112}, {168, 112},
};
// Two triangles that share the edge between vertices 1 and 2. Both quad builders must therefore
// list their vertices as (x0, y0), (x1, y0), (x0, y1), (x1, y1).
const uint16_t SKILL_IMAGE_QUAD_INDICES[6] = {0, 2, 1, 1, 2, 3};

// The handles from here down belong to the class, not to an image. SkillImageClassInit fills them
// and expects them to be null; SkillImageClassEnd closes them and sets them back to null.
HGrTexture sm_desaturationFallbackTexture;
HGrTexture sm_framesTexture;
// Images without an icon file duplicate one of these two materials instead of building their own.
HGrMaterial sm_emptySkillMaterial;
HGrMaterial sm_emptySkillDesaturatedMaterial;
// One unit quad per frame cell, shared by the models of all images that use that cell.
HGrGeoset sm_iconGeosets[SKILL_IMAGE_CELLS];

HGrTexture SkillImageLoadArt(uint32_t fileId, uint32_t flags) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// Stacks the layers from the bottom up: icon, then the dimming colour if desaturated, then the
// frame. The frames texture, and for the desaturated form the fallback texture, must exist before
// the call. The caller keeps its own texture handle and closes it afterwards.
HGrMaterial SkillImageCreateMaterial(HGrTexture texture, bool desaturated) {
    ASSERT_TEXT(texture, "texture");
    ASSERT_TEXT(sm_framesTexture, "sm_framesTexture");
    if (!desaturated) {
        const HGrTexture textures[2] = {texture, sm_framesTexture};
        const uint32_t ops[2] = {SKILL_IMAGE_OP_LOAD, SKILL_IMAGE_OP_BLEND_TEXTURE_ALPHA};
        const uint32_t flags[2] = {0, 0};
        // These index the coordinate pairs of the cell geoset: the icon samples pair 0 and the
        // frame samples pair 1, which selects the cell.
        const int32_t sets[2] = {0, 1};
        return GrMaterialCreate(2, textures, ops, flags, sets, nullptr, SKILL_IMAGE_MATERIAL_FLAGS, 0);
    }
    ASSERT_TEXT(sm_desaturationFallbackTexture, "sm_desaturationFallbackTexture");
    const HGrTexture textures[3] = {texture, sm_desaturationFallbackTexture, sm_framesTexture};
    const uint32_t ops[3] = {SKILL_IMAGE_OP_LOAD, SKILL_IMAGE_OP_MODULATE, SKILL_IMAGE_OP_BLEND_TEXTURE_ALPHA};
    const uint32_t flags[3] = {0, 0, 0};
    // The fallback texture is a single colour, so it can share the icon's coordinates; the frame
    // still needs pair 1.
    const int32_t sets[3] = {0, 0, 1};
    return GrMaterialCreate(3, textures, ops, flags, sets, nullptr, SKILL_IMAGE_MATERIAL_FLAGS, 0);
}

// Builds a 1 x 1 quad that SkillImagePaint later scales to the client size. The cell must be below
// SKILL_IMAGE_CELLS, since it indexes the origin table unchecked.
HGrGeoset SkillImageBuildCellGeoset(uint32_t cell) {
    const float x = SKILL_IMAGE_CELL_ORIGINS[cell].x;
    const float y = SKILL_IMAGE_CELL_ORIGINS[cell].y;
    // 1/512 is half a texel on the 256-texel texture; the inset keeps filtering from picking up
    // the neighbouring cell. For cell 1 at x = 56, u0 = 0.21875 + 0.00195 = 0.2207 and u1 = 0.4375
    // - 0.00195 = 0.4355.
    const float u0 = x / 256 + 1.0f / 512, v0 = y / 256 + 1.0f / 512;
    const float u1 = (x + 56) / 256 - 1.0f / 512, v1 = (y + 56) / 256 - 1.0f / 512;
    // Each row holds position, icon coordinates, frame coordinates. The icon pair runs from 1/16
    // to 15/16, which crops 4 texels off each side of a 64-texel icon. V runs against y: the y = 0
    // edge gets the larger v.
    const float vertices[4][7] = {
        {0, 0, 0, 0.0625f, 0.9375f, u0, v1},
        {1, 0, 0, 0.9375f, 0.9375f, u1, v1},
        {0, 1, 0, 0.0625f, 0.0625f, u0, v0},
        {1, 1, 0, 0.9375f, 0.0625f, u1, v0},
    };
    return GrGeosetCreate(4, SKILL_IMAGE_ICON_FORMAT, vertices, 6, SKILL_IMAGE_QUAD_INDICES, 0);
}

// The order matters: the cache must exist before the empty icon is requested, and the fallback and
// frames textures must exist before SkillImageCreateMaterial, which asserts both.
void SkillImageClassInit() {
    SkillImageCacheAcquire();
    ASSERT_TEXT(!sm_desaturationFallbackTexture, "!sm_desaturationFallbackTexture");
    ASSERT_TEXT(!sm_framesTexture, "!sm_framesTexture");
    const GrColor fallback = {SKILL_IMAGE_FALLBACK_COLOR};
    sm_desaturationFallbackTexture = GrBuildTextureColor(&fallback);
    sm_framesTexture = SkillImageLoadArt(SKILL_IMAGE_FRAMES_FILE, 0x10);
    // Native use needs bit 0x8000 set and bit 0x200 clear. A word with both set gives 0x8200 and
    // one with neither gives 0, so both cases select the conversion. It is set before the empty
    // icon is requested below.
    if ((ISkillImageWorld()->deviceCaps() & SKILL_IMAGE_CAPS_MASK) != SKILL_IMAGE_CAPS_NATIVE)
        GmCtlTextureCacheSetFormat(s_iconTextureCache, &SKILL_IMAGE_ICON_CONVERSION);
    HGrTexture empty = nullptr;
    // This yields two things to give back: the texture handle, closed as soon as both materials
    // are built, and the cache's reference on the file, held until SkillImageClassEnd.
    GmCtlTextureCacheAddRef(s_iconTextureCache, SKILL_IMAGE_EMPTY_ICON_FILE, &empty);
    ASSERT_TEXT(!sm_emptySkillMaterial, "!sm_emptySkillMaterial");
    ASSERT_TEXT(!sm_emptySkillDesaturatedMaterial, "!sm_emptySkillDesaturatedMaterial");
    sm_emptySkillMaterial = SkillImageCreateMaterial(empty, false);
    sm_emptySkillDesaturatedMaterial = SkillImageCreateMaterial(empty, true);
    HandleClose(empty);
    for (uint32_t cell = 0; cell < SKILL_IMAGE_CELLS; ++cell) {
        ASSERT_TEXT(!sm_iconGeosets[cell], "!sm_iconGeosets[i]");
        sm_iconGeosets[cell] = SkillImageBuildCellGeoset(cell);
    }
}

// Undoes SkillImageClassInit. The empty icon's reference has to go back before
// SkillImageCacheRelease, because that call may destroy the cache.
void SkillImageClassEnd() {
    ASSERT_TEXT(sm_desaturationFallbackTexture, "sm_desaturationFallbackTexture");
    HandleClose(sm_desaturationFallbackTexture);
    sm_desaturationFallbackTexture = nullptr;
    GmCtlTextureCacheRelease(SkillImageCacheOrFail(), SKILL_IMAGE_EMPTY_ICON_FILE);
    ASSERT_TEXT(sm_emptySkillMaterial, "sm_emptySkillMaterial");
    ASSERT_TEXT(sm_emptySkillDesaturatedMaterial, "sm_emptySkillDesaturatedMaterial");
    ASSERT_TEXT(sm_framesTexture, "sm_framesTexture");
    HandleCloseSafe(sm_emptySkillMaterial);
    HandleCloseSafe(sm_emptySkillDesaturatedMaterial);
    HandleClose(sm_framesTexture);
    sm_emptySkillMaterial = nullptr;
    sm_emptySkillDesaturatedMaterial = nullptr;
    sm_framesTexture = nullptr;
    // The test reads the value before the decrement, so the body runs for 11 down to 0 and the
    // unsigned counter is not used after it wraps.
    for (uint32_t cell = SKILL_IMAGE_CELLS; cell-- > 0;) {
        ASSERT_TEXT(sm_iconGeosets[cell], "sm_iconGeosets[i]");
        HandleClose(sm_iconGeosets[cell]);
        sm_iconGeosets[cell] = nullptr;
    }
    // Other users may still hold the cache, so this gives up only the class's own count.
    SkillImageCacheRelease();
}

// ---------------------------------------------------------------------------
// The instance.

struct SkillImage {
    // The parent frame of all effect children, which are looked up through it by code and not
    // stored here.
    uint32_t m_frameId;
    uint32_t desaturated;
    // Null means it has to be built again; SkillImageEnsureModel does so on demand. The image owns
    // this handle and the model's, and SkillImageDropModel closes both.
    HGrMaterial material;
    HGrModel iconModel;
    // 0 means no skill, which shows the empty icon and has no requirements.
    uint32_t skillId;
    uint32_t m_skillIconFileId;  // holds one reference in the cache while not 0
    // Only the request for the highlight. Whether the idle child exists is decided by
    // ISkillImagePlanOverlays.
    uint32_t idleHighlight;
    // The agent whose combo target and weapon are checked against the skill; 0 means none, and
    // then no requirement can fail.
    uint32_t agentId;
};

// The frame's param slot holds the instance from FRAME_MSG_CREATE to FRAME_MSG_DESTROY; calling
// this outside that span fails the assertion.
SkillImage* SkillImageOf(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param && *hdr->param, "ptr");
    return static_cast<SkillImage*>(*hdr->param);
}

// Where each effect child sits among the image's children and its procedure.
const struct {
    // Indexed directly by the GM_CTL_SKILL_IMAGE_CHILD codes, so a new code needs its row at the
    // matching position.
    FrameProc proc;
    // The fifteen values are all different, so no two children compete for the same layer.
    int32_t layer;
} SKILL_IMAGE_CHILDREN[GM_CTL_SKILL_IMAGE_CHILDREN] = {
    {GmCtlSkEffectMarkProc, 8},        {GmCtlSkEffectRechargeProc, 3}, {GmCtlSkCaptureProc, 14},
    {GmCtlSkEffectDurationProc, 2},    {GmCtlSkEffectUnavailableProc, 11}, {GmCtlSkEffectOutlineProc, 12},
    {GmCtlSkEffectKeyProc, 10},        {GmCtlSkEffectDownloadProc, 0}, {GmCtlSkEffectHoverProc, 13},
    {GmCtlSkEffectActiveProc, 6},      {GmCtlSkEffectAltMarkProc, 9},  {GmCtlSkEffectIdleProc, 7},
    {GmCtlSkEffectClockProc, 4},       {GmCtlSkEffectRequirementsProc, 1}, {GmCtlSkEffectDropTargetProc, 5},
};

// A child that is being destroyed counts as absent. Callers can thus destroy a child and at once
// plan or create without it, and they do not message a dying frame.
uint32_t SkillImageChild(const SkillImage* image, uint32_t code) {
    const uint32_t child = FrameGetChild(image->m_frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// Does not look for an existing child with the same code, so callers that may already have one
// check with SkillImageChild first.
uint32_t SkillImageCreateChild(SkillImage* image, uint32_t code, void* createParam = nullptr) {
    // The key child is placed by the FRAME_MSG_LAYOUT handler; the others cover the whole image.
    const uint32_t styles = code == GM_CTL_SKILL_IMAGE_CHILD_KEY ? FRAME_STYLE_PARENT_LAYOUT : FRAME_STYLE_FILL_PARENT;
    const uint32_t child =
        FrameCreate(image->m_frameId, styles, code, SKILL_IMAGE_CHILDREN[code].proc, createParam, nullptr);
    FrameSetLayer(child, SKILL_IMAGE_CHILDREN[code].layer);
    // The capture child is the only one whose mouse flags stay as created.
    if (code != GM_CTL_SKILL_IMAGE_CHILD_CAPTURE)
        FrameSetMouseFlags(child, 0, SKILL_IMAGE_ALL_MOUSE_FLAGS);
    return child;
}

void SkillImageDestroyChild(SkillImage* image, uint32_t code) {
    if (const uint32_t child = SkillImageChild(image, code))
        FrameDestroy(child);
}

// Creates or destroys a "show" child; true when it was created or destroyed.
bool SkillImageShowChild(SkillImage* image, uint32_t code, bool show) {
    // The result lets callers replan the overlays only when the set of children has really
    // changed.
    const uint32_t child = SkillImageChild(image, code);
    if (show && !child) {
        SkillImageCreateChild(image, code);
        return true;
    }
    if (!show && child) {
        FrameDestroy(child);
        return true;
    }
    return false;
}

// Replans which overlays are visible. Call it after creating or destroying any child queried here,
// or the visible set goes stale. The first four are only shown or hidden, so a covered child goes
// on existing; the idle child is created and destroyed instead.
void SkillImageUpdateOverlays(SkillImage* image) {
    const uint32_t veil = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE);
    const uint32_t clock = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK);
    const uint32_t glow = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_ACTIVE);
    const uint32_t recharge = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
    // Stays 0 without a requirements child, so a missing child counts as nothing failed.
    uint32_t failed = 0;
    if (const uint32_t requirements = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS))
        FrameSendMessage(requirements, SKILL_EFFECT_REQUIREMENTS_MSG_GET_FAILED, nullptr, &failed);
    const SkillImageOverlayPlan plan =
        ISkillImagePlanOverlays(veil != 0, clock != 0, glow != 0, recharge != 0, failed != 0, image->idleHighlight != 0);
    if (veil)
        FrameShow(veil, plan.veil);
    if (clock)
        FrameShow(clock, plan.clock);
    if (glow)
        FrameShow(glow, plan.glow);
    if (recharge)
        FrameShow(recharge, plan.recharge);
    SkillImageShowChild(image, GM_CTL_SKILL_IMAGE_CHILD_IDLE, plan.idle);
}

// Recomputes the record from skill, agent and styles, then brings the requirements child in line
// with it. Run it whenever one of these inputs, the target or the weapon changes.
void SkillImageUpdateRequirements(SkillImage* image, uint32_t styles) {
    const SkillImageRequirements record = ISkillImageComputeRequirements(image->skillId, image->agentId, styles);
    // A record with nothing to show needs no child. The child goes first, so that the replan no
    // longer asks it for failures and the idle highlight can return.
    if (record.provided == SKILL_IMAGE_NO_COMBO && record.comboLink == SKILL_IMAGE_NO_COMBO &&
        record.weaponType == SKILL_STIPULATIONS_WEAPON_TYPES) {
        SkillImageDestroyChild(image, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
        SkillImageUpdateOverlays(image);
        return;
    }
    uint32_t child = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
    if (!child)
        child = SkillImageCreateChild(image, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
    // The child reports through this word; a value left at 0 skips the replan.
    uint32_t changed = 0;
    FrameSendMessage(child, SKILL_EFFECT_REQUIREMENTS_MSG_SET, const_cast<SkillImageRequirements*>(&record),
                     &changed);
    if (changed)
        SkillImageUpdateOverlays(image);
}

// Model and material go together because the model is built from the material. The next
// SkillImageEnsureModel builds both again.
void SkillImageDropModel(SkillImage* image) {
    HandleCloseSafe(image->iconModel);
    HandleCloseSafe(image->material);
    image->iconModel = nullptr;
    image->material = nullptr;
}

// Builds what is missing. The two handles are tested separately, so if only the model could not be
// created, the next call tries again with the material already there.
void SkillImageEnsureModel(SkillImage* image, uint32_t styles) {
    if (!image->material) {
        // A skill without an icon file shows the empty icon in its frame.
        if (image->skillId && image->m_skillIconFileId) {
            HGrTexture texture = nullptr;
            // This handle is needed only while the material is built. The cache reference recorded
            // in m_skillIconFileId is separate and stays.
            GmCtlTextureCacheGet(SkillImageCacheOrFail(), image->m_skillIconFileId, &texture);
            image->material = SkillImageCreateMaterial(texture, image->desaturated != 0);
            HandleClose(texture);
        } else {
            // The duplicate gives the image a handle of its own, so SkillImageDropModel can close
            // it and leave the class's material alone.
            image->material =
                HandleDuplicate(image->desaturated ? sm_emptySkillDesaturatedMaterial : sm_emptySkillMaterial);
        }
    }
    if (!image->iconModel) {
        // The cell is chosen when the model is built and stays until the model is dropped.
        HGrGeoset geoset = sm_iconGeosets[ISkillImageFrameCell(image->skillId, styles)];
        image->iconModel = GrModelCreate(1, &geoset, &image->material, nullptr, nullptr);
        if (image->iconModel)
            GrModelSetRenderFlags(image->iconModel, SKILL_IMAGE_RENDER_FLAGS);
    }
}

// Switches the image to another skill, or to none with id 0. Setting the same skill again returns
// early and keeps the model and the cache reference.
void SkillImageSetSkill(SkillImage* image, uint32_t skillId, uint32_t styles) {
    ASSERT_TEXT(skillId < CONST_SKILLS, "skillId < SKILLS");
    if (skillId == image->skillId)
        return;
    image->skillId = skillId;
    SkillImageDropModel(image);
    // The old model is gone, so the icon layer must be painted again to build and show the new
    // one.
    FrameInvalidateLayers(image->m_frameId, SKILL_IMAGE_ICON_LAYER_BIT);
    // This child was created with the old icon's file id. SkillImagePaint makes a new one if the
    // new file is missing too.
    SkillImageDestroyChild(image, GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD);
    if (image->m_skillIconFileId) {
        // The old reference is given back before the field is overwritten, since the field is the
        // only record of it.
        GmCtlTextureCacheRelease(SkillImageCacheOrFail(), image->m_skillIconFileId);
        image->m_skillIconFileId = 0;
    }
    if (skillId) {
        image->m_skillIconFileId = ISkillImageIconFile(skillId);
        if (image->m_skillIconFileId)
            GmCtlTextureCacheAddRef(SkillImageCacheOrFail(), image->m_skillIconFileId, nullptr);
    }
    // The bar colour depends on the skill, so a running duration bar must be told; one created
    // later gets its colour in SkillImageSetDuration.
    if (const uint32_t duration = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION)) {
        uint32_t color = ISkillImageGetBarColor(skillId, styles);
        FrameSendMessage(duration, SKILL_EFFECT_DURATION_MSG_SET_COLOR, &color, nullptr);
    }
    SkillImageUpdateRequirements(image, styles);
}

// Adds the icon model to its layer and starts the download child when the icon's file is not there
// yet.
void SkillImagePaint(SkillImage* image, uint32_t styles, const FrameMsgPaint& paint) {
    if (!(paint.layers & SKILL_IMAGE_ICON_LAYER_BIT))
        return;
    SkillImageEnsureModel(image, styles);
    if (image->iconModel) {
        GrTransformSetIdentity(2);
        // The geoset spans 0 to 1, so the scale is simply the client size: at 50 x 40 the quad
        // covers 0..50 by 0..40.
        const MathVec3 scale = {paint.clientWidth, paint.clientHeight, 1};
        GrTransformScale(2, &scale);
        GrModelSetTransform(image->iconModel, 0);
        FrameAddModels(image->m_frameId, 1, &image->iconModel, SKILL_IMAGE_ICON_LAYER);
    }
    // Checked on every icon layer paint; the lookup for an existing child keeps it to one. The
    // file id itself travels in the create parameter, not a pointer to it.
    if (image->m_skillIconFileId && !ISkillImageWorld()->fileExists(image->m_skillIconFileId) &&
        !SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD))
        SkillImageCreateChild(image, GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD,
                              reinterpret_cast<void*>((uintptr_t)image->m_skillIconFileId));
}

// Recharge {current, total}: the sweep while current is below total.
void SkillImageSetRecharge(SkillImage* image, const GmCtlSkillImageRecharge* param) {
    // A null parameter becomes {0, 0}, which meets current >= total below and so clears the
    // recharge.
    const GmCtlSkillImageRecharge r = param ? *param : GmCtlSkillImageRecharge{0, 0};
    uint32_t child = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
    if (r.current >= r.total) {
        if (child)
            FrameDestroy(child);
        SkillImageUpdateOverlays(image);
        return;
    }
    // Replans on creation only, because a later change of the fraction does not alter which
    // overlays exist.
    if (!child) {
        child = SkillImageCreateChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
        SkillImageUpdateOverlays(image);
    }
    // 3 of 12 gives 0.25. The early return above keeps out a total equal to current, so {0, 0}
    // does not reach the division.
    float fraction = (float)r.current / (float)r.total;
    FrameSendMessage(child, SKILL_EFFECT_RECHARGE_MSG_SET_FRACTION, &fraction, nullptr);
}

// Null or no remaining time removes the bar. The duration child takes no part in the overlay plan,
// so nothing is replanned here.
void SkillImageSetDuration(SkillImage* image, const GmCtlSkillImageTimes* param, uint32_t styles) {
    GmCtlSkillImageTimes times = param ? *param : GmCtlSkillImageTimes{0, 0};
    uint32_t child = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION);
    if (!(times.remaining > 0)) {
        if (child)
            FrameDestroy(child);
        return;
    }
    if (!child) {
        child = SkillImageCreateChild(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION);
        // A new bar needs its colour now, since SkillImageSetSkill sends it only to a bar that
        // already exists.
        uint32_t color = ISkillImageGetBarColor(image->skillId, styles);
        FrameSendMessage(child, SKILL_EFFECT_DURATION_MSG_SET_COLOR, &color, nullptr);
    }
    FrameSendMessage(child, SKILL_EFFECT_DURATION_MSG_SET_TIMES, &times, nullptr);
}

// Null or no remaining time removes the clock. A clock that is running can also end itself through
// the notification handled in GmCtlSkImageProc.
void SkillImageSetClock(SkillImage* image, const GmCtlSkillImageTimes* param) {
    GmCtlSkillImageTimes times = param ? *param : GmCtlSkillImageTimes{0, 0};
    uint32_t child = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK);
    if (!(times.remaining > 0)) {
        if (child)
            FrameDestroy(child);
        SkillImageUpdateOverlays(image);
        return;
    }
    // A new clock can hide the active glow, hence the replan. For an existing clock the set of
    // overlays is unchanged and only the times are sent again.
    if (!child) {
        child = SkillImageCreateChild(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK);
        SkillImageUpdateOverlays(image);
    }
    FrameSendMessage(child, SKILL_EFFECT_CLOCK_MSG_START, &times, nullptr);
}

// KEYS, one past the last key, means no key and removes the child. Smaller values are sent as the
// message parameter itself.
void SkillImageSetKey(SkillImage* image, uint32_t key) {
    ASSERT_TEXT(key <= KEYS, "key <= KEYS");
    if (key == KEYS) {
        SkillImageDestroyChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY);
        return;
    }
    uint32_t child = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY);
    if (!child)
        child = SkillImageCreateChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY);
    FrameSendMessage(child, SKILL_EFFECT_KEY_MSG_SET_KEY, reinterpret_cast<void*>((uintptr_t)key), nullptr);
}

// Hands out a clone, so the image keeps its own model. The rectangle is the unscaled 1 x 1 extent
// of the cell geoset; the model is null if none could be built.
void SkillImageGetModel(SkillImage* image, uint32_t styles, GmCtlSkillImageModel* out) {
    ASSERT_TEXT(out, "iconModel");
    SkillImageEnsureModel(image, styles);
    out->model = image->iconModel ? GrModelClone(image->iconModel) : nullptr;
    out->x0 = 0;
    out->y0 = 0;
    out->x1 = 1;
    out->y1 = 1;
}

// The UI messages of a WARN image.
void SkillImageOnUiMessage(SkillImage* image, const FrameMsgHdr* hdr, const void* param) {
    // Images register for these broadcasts in FRAME_MSG_CREATE, and only with this style.
    ASSERT_TEXT(hdr->styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS,
                "FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)");
    const auto* words = static_cast<const uint32_t*>(param);
    switch (hdr->msgId) {
    case UI_MSG_AGENT_CHAR_FLAGS:
        // Only the current target's flags count towards the combo requirement. The test for 0
        // keeps a message without an agent from matching an empty target.
        if (words && words[0] && words[0] == ISkillImageWorld()->target())
            SkillImageUpdateRequirements(image, hdr->styles);
        break;
    case UI_MSG_AGENT_COMBO_STATE:
    case UI_MSG_TARGET_CHANGED:
        SkillImageUpdateRequirements(image, hdr->styles);
        break;
    case ITEM_UI_EQUIP_SHOWN:
    case ITEM_UI_EQUIP_REMOVED:
        // Reacts only to the inventory of this image's agent, and only when the third word is 0.
        if (words && image->agentId && ISkillImageWorld()->agentInventory(image->agentId) == words[0] && !words[2])
            SkillImageUpdateRequirements(image, hdr->styles);
        break;
    default:
        break;
    }
}

// The messages registered at creation. A new entry also needs a case in GmCtlSkImageProc and in
// SkillImageOnUiMessage, or it is dropped there.
const uint32_t SKILL_IMAGE_UI_MESSAGES[] = {UI_MSG_AGENT_CHAR_FLAGS, UI_MSG_AGENT_COMBO_STATE, UI_MSG_TARGET_CHANGED,
                                            ITEM_UI_EQUIP_SHOWN, ITEM_UI_EQUIP_REMOVED};

// Reads a number that was passed in the pointer parameter itself, as for SET_SKILL, SET_AGENT and
// SET_KEY.
uint32_t SkillImageValue(const void* param) {
    return (uint32_t)reinterpret_cast<uintptr_t>(param);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules.

uint32_t ISkillImageIconFile(uint32_t skillId) {
    // File id 0 means no icon; SkillImageEnsureModel then uses the empty icon.
    if (!skillId)
        return 0;
    const SkillData* row = ConstSkillGet(skillId);
    // Rows without an alternative icon fall back to the normal one even when alternative content
    // is on.
    if (ISkillImageWorld()->useAltContent() && row->iconAlt)
        return row->iconAlt;
    return row->icon;
}

// Returns an index into SKILL_IMAGE_CELL_ORIGINS. Cells come in pairs, the plain one even and the
// elite one odd. Without the typed style only 8 and 9 occur.
uint32_t ISkillImageFrameCell(uint32_t skillId, uint32_t styles) {
    if (!skillId)
        return 8;
    const SkillData* row = ConstSkillGet(skillId);
    const bool elite = (row->flags & SKILLFLAG_ELITE) != 0;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME))
        return elite ? 9 : 8;
    switch (row->type) {
    case 4:
        return elite ? 5 : 4;
    case 6:
        // Profession 10 moves the pair 2 and 3 up to 10 and 11: an elite skill gives 2 + 1 + 8 =
        // 11, a plain one 10.
        return 2 + (elite ? 1 : 0) + (row->profession == 10 ? 8 : 0);
    case 8:
        return elite ? 1 : 0;
    default:
        return elite ? 7 : 6;
    }
}

// Splits by type and profession just as ISkillImageFrameCell does, but ignores elite. A new typed
// frame needs a case in both functions.
uint32_t ISkillImageGetBarColor(uint32_t skillId, uint32_t styles) {
    if (!skillId)
        return 0xFFFFFFFF;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME))
        return 0xFFC3C1BB;
    const SkillData* row = ConstSkillGet(skillId);
    switch (row->type) {
    case 4:
        return 0xFFE93DB5;
    case 6:
        return row->profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
    case 8:
        return 0xFFDFB13E;
    default:
        return 0xFF4E9C49;
    }
}

void ISkillImageComputeComboLink(uint32_t skillId, uint32_t agentId, uint32_t* comboLink,
                                 uint32_t* requirementFailed) {
    ASSERT_TEXT(comboLink, "comboLink");
    ASSERT_TEXT(requirementFailed, "requirementFailed");
    // Reports the first required state in comboLink, and in requirementFailed whether any required
    // state is unmet.
    const SkillImageWorld* world = ISkillImageWorld();
    *comboLink = SKILL_IMAGE_NO_COMBO;
    uint32_t required = 0;
    // Only the controlled agent's skills are checked. For others the mask stays 0, which gives no
    // link and no failure.
    if (agentId && agentId == world->controlledAgent() && skillId)
        required = ConstSkillGet(skillId)->targetRequirement & 0x1F;
    uint32_t met = 0;
    const uint32_t target = world->target();
    // Without a valid target of kind 2 or 3 nothing is marked as met, so any requirement fails.
    if (required && world->validate(target)) {
        const uint32_t kind = world->charKind(target);
        if (kind == 2 || kind == 3) {
            const uint32_t combo = world->comboState(target);
            const uint32_t flags = world->charFlags(target);
            // The combo state is a single value, so at most one of these bits can be met. With
            // required = 0x6 and state 1, only 0x2 is met; 0x4 is left over and the requirement
            // fails.
            const struct {
                uint32_t state, bit;
            } combos[] = {{3, 0x1}, {1, 0x2}, {2, 0x4}};
            for (const auto& c : combos)
                if ((required & c.bit) && combo == c.state)
                    met |= c.bit;
            // These are separate flags of the target, so both can be met at once and together with
            // a combo state.
            const struct {
                uint32_t flag, bit;
            } states[] = {{0x80, 0x8}, {0x800, 0x10}};
            for (const auto& s : states)
                if ((required & s.bit) && (flags & s.flag))
                    met |= s.bit;
        }
    }
    if (required) {
        // The order sets which link is reported when several are required. For 0x3 the entry for
        // 0x2 comes first, so the link is 1 and not 0.
        const struct {
            uint32_t bit, link;
        } links[] = {{0x2, 1}, {0x4, 2}, {0x1, 0}, {0x8, 3}, {0x10, 4}};
        for (const auto& l : links) {
            if (required & l.bit) {
                *comboLink = l.link;
                break;
            }
        }
    }
    *requirementFailed = (required & ~met) != 0;
}

void ISkillImageComputeWeaponType(uint32_t skillId, uint32_t agentId, uint32_t* weaponType,
                                  uint32_t* requirementFailed) {
    // Both results get their "no requirement" values before any early return, so callers can
    // always read them.
    ASSERT_TEXT(weaponType, "weaponType");
    ASSERT_TEXT(requirementFailed, "requirementFailed");
    *weaponType = SKILL_STIPULATIONS_WEAPON_TYPES;
    *requirementFailed = 0;
    if (!agentId || !skillId)
        return;
    // A mask of 0 means that the skill does not depend on a weapon.
    const uint32_t compat = ConstSkillGet(skillId)->weaponCompat;
    if (!compat)
        return;
    *weaponType = ISkillImageWeaponTypeOf(compat);
    const SkillImageWorld* world = ISkillImageWorld();
    // An observer still gets the weapon type but no failure.
    if (*weaponType == SKILL_STIPULATIONS_WEAPON_TYPES || world->isObserver())
        return;
    // Main hand type 27 gives bit 0x80: a mask of 0x80 passes, a mask of 0x46 fails. An item type
    // without a bit gives 0 and fails against every mask.
    const uint32_t weaponBit = ISkillImageWeaponBit(world->mainHandItemType(world->agentInventory(agentId)));
    *requirementFailed = (compat & weaponBit) == 0;
}

// Reduces a weapon mask to one type to display. The two groups must be tested first: 0xB9 contains
// 0x1, so the table below would report type 0 instead of 4.
uint32_t ISkillImageWeaponTypeOf(uint32_t compat) {
    if ((compat & 0xB9) == 0xB9)
        return 4;
    if ((compat & 0x46) == 0x46)
        return 5;
    const struct {
        uint32_t bit, type;
    } single[] = {{0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
    // The first match wins, so a mask of 0x18 gives type 2 for bit 0x8 and ignores 0x10.
    for (const auto& w : single)
        if (compat & w.bit)
            return w.type;
    return SKILL_STIPULATIONS_WEAPON_TYPES;
}

// Maps an item type to its bit in the skill's weaponCompat mask. Types 22 and 26 share a bit;
// types not listed give 0, which matches no mask.
uint32_t ISkillImageWeaponBit(uint32_t itemType) {
    switch (itemType) {
    case 2: return 0x1;
    case 5: return 0x2;
    case 15: return 0x10;
    case 22:
    case 26: return 0x4;
    case 27: return 0x80;
    case 32: return 0x8;
    case 35: return 0x20;
    case 36: return 0x40;
    default: return 0;
    }
}

SkillImageRequirements ISkillImageComputeRequirements(uint32_t skillId, uint32_t agentId, uint32_t styles) {
    // Starts as the empty record. If it comes out unchanged, SkillImageUpdateRequirements removes
    // the child.
    SkillImageRequirements r = {SKILL_IMAGE_NO_COMBO, SKILL_IMAGE_NO_COMBO, SKILL_STIPULATIONS_WEAPON_TYPES, 0};
    if (skillId) {
        const SkillData* row = ConstSkillGet(skillId);
        // Uses the link numbers of ISkillImageComputeComboLink: combo 3 becomes 0, as state 3
        // meets bit 0x1 with link 0, while 1 and 2 keep their values. Skills without a combo value
        // are classed by type.
        switch (row->combo) {
        case 1: r.provided = 1; break;
        case 2: r.provided = 2; break;
        case 3: r.provided = 0; break;
        default:
            r.provided = row->type == 4 ? 4 : row->type == 6 ? 3 : row->type == 25 ? 5 : SKILL_IMAGE_NO_COMBO;
            break;
        }
    }
    uint32_t comboFailed = 0, weaponFailed = 0;
    ISkillImageComputeComboLink(skillId, agentId, &r.comboLink, &comboFailed);
    ISkillImageComputeWeaponType(skillId, agentId, &r.weaponType, &weaponFailed);
    // A WARN image keeps only the requirements that fail, so one that is met vanishes from the
    // record. Other images keep the combo link as information, show no weapon type and report no
    // failure.
    if (styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
        if (!comboFailed)
            r.comboLink = SKILL_IMAGE_NO_COMBO;
        if (!weaponFailed)
            r.weaponType = SKILL_STIPULATIONS_WEAPON_TYPES;
        r.failed = comboFailed || weaponFailed;
    } else {
        r.weaponType = SKILL_STIPULATIONS_WEAPON_TYPES;
        r.failed = 0;
    }
    return r;
}

SkillImageOverlayPlan ISkillImagePlanOverlays(bool veil, bool clock, bool glow, bool recharge, bool requirementsFailed,
                                              bool idleHighlight) {
    // Decides by priority: veil, clock, glow, recharge, and idle last. Each hides those after it,
    // except that clock and recharge may appear together. With clock, glow and recharge all
    // present, clock and recharge show and the glow does not.
    SkillImageOverlayPlan plan = {};
    bool anyShown = false;   // the shown set S is not empty
    bool onlyClock = false;  // S holds the clock alone
    if (veil) {
        plan.veil = true;
        anyShown = true;
    }
    if (clock && !anyShown) {
        plan.clock = true;
        anyShown = true;
        onlyClock = true;
    }
    if (glow && !anyShown) {
        plan.glow = true;
        anyShown = true;
    }
    // A veil or a shown glow blocks the recharge; a clock on its own does not.
    if (recharge && (!anyShown || onlyClock)) {
        plan.recharge = true;
        anyShown = true;
    }
    // The highlight appears only when nothing above is shown and no requirement has failed.
    plan.idle = idleHighlight && !anyShown && !requirementsFailed;
    return plan;
}

// ---------------------------------------------------------------------------
// The procedure.

int GmCtlSkImageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // This first switch takes the messages that come without an instance or that create and
    // destroy it. The second one works on an existing instance.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SkillImageClassInit();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        SkillImageClassEnd();
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // The values follow the field order of SkillImage: frame id first, the rest null or 0. A
        // field added to the struct must keep this list in step.
        auto* image = new (MEM_ALLOC(sizeof(SkillImage), 0)) SkillImage{hdr->frameId, 0, nullptr, nullptr, 0, 0, 0, 0};
        *hdr->param = image;
        SkillImageUpdateRequirements(image, hdr->styles);
        if (hdr->styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)
            for (uint32_t msg : SKILL_IMAGE_UI_MESSAGES)
                FrameRegisterBroadcast(hdr->frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        // The handles and the cache reference must go first, since the instance holds the only
        // record of them.
        SkillImage* image = SkillImageOf(hdr);
        SkillImageDropModel(image);
        if (image->m_skillIconFileId)
            GmCtlTextureCacheRelease(SkillImageCacheOrFail(), image->m_skillIconFileId);
        MemFree(image);
        *hdr->param = nullptr;
        return 0;
    }
    default:
        break;
    }
    // Messages that arrive before creation or after destruction are dropped here.
    if (!hdr->param || !*hdr->param)
        return 0;
    SkillImage* image = SkillImageOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        SkillImagePaint(image, hdr->styles, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The clock reports its end this way. Removing it and replanning lets a glow that it
        // covered come back.
        if (notify->childCode == GM_CTL_SKILL_IMAGE_CHILD_CLOCK && notify->notifyId == FRAME_NOTIFY_EX) {
            SkillImageDestroyChild(image, GM_CTL_SKILL_IMAGE_CHILD_CLOCK);
            SkillImageUpdateOverlays(image);
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        // Only the key child needs placing, because it alone was created with the parent layout
        // style.
        if (const uint32_t key = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY)) {
            const auto* layout = static_cast<const FrameMsgLayout*>(param);
            FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
            FrameMarginsPlace(key, 9, &margins, nullptr);
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_CAPTURE:
        SkillImageCreateChild(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_GET_MODEL:
        SkillImageGetModel(image, hdr->styles, static_cast<GmCtlSkillImageModel*>(out));
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
        if (SkillImageValue(param) != image->agentId) {
            image->agentId = SkillImageValue(param);
            SkillImageUpdateRequirements(image, hdr->styles);
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE:
        SkillImageSetRecharge(image, static_cast<const GmCtlSkillImageRecharge*>(param));
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER:
        ASSERT_TEXT(param, "Clearing the adrenaline timer on a skill image is currently not supported.");
        // The timer goes only to an existing recharge child, so SET_RECHARGE has to come before
        // it; otherwise the message has no effect.
        if (const uint32_t recharge = SkillImageChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE))
            FrameSendMessage(recharge, SKILL_EFFECT_RECHARGE_MSG_START_ADRENALINE, param, nullptr);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK:
        SkillImageShowChild(image, GM_CTL_SKILL_IMAGE_CHILD_MARK, param != nullptr);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
        // Both sides are reduced to yes or no, so repeating the same state rebuilds nothing. A
        // real change needs another material, hence the drop and the repaint.
        if ((param != nullptr) != (image->desaturated != 0)) {
            image->desaturated = param != nullptr;
            SkillImageDropModel(image);
            FrameInvalidateLayers(image->m_frameId, SKILL_IMAGE_ICON_LAYER_BIT);
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DURATION:
        SkillImageSetDuration(image, static_cast<const GmCtlSkillImageTimes*>(param), hdr->styles);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE:
        // The veil belongs to the overlay plan, as does the active glow below. Mark, outline,
        // hover, alternative mark and drop target do not, and are switched without a replan.
        if (SkillImageShowChild(image, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE, param != nullptr))
            SkillImageUpdateOverlays(image);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_OUTLINE:
        SkillImageShowChild(image, GM_CTL_SKILL_IMAGE_CHILD_OUTLINE, param != nullptr);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_KEY:
        SkillImageSetKey(image, SkillImageValue(param));
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_HOVER:
        SkillImageShowChild(image, GM_CTL_SKILL_IMAGE_CHILD_HOVER, param != nullptr);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE:
        if (SkillImageShowChild(image, GM_CTL_SKILL_IMAGE_CHILD_ACTIVE, param != nullptr))
            SkillImageUpdateOverlays(image);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SHOW_ALT_MARK:
        SkillImageShowChild(image, GM_CTL_SKILL_IMAGE_CHILD_ALT_MARK, param != nullptr);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK:
        SkillImageSetClock(image, static_cast<const GmCtlSkillImageTimes*>(param));
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET:
        SkillImageShowChild(image, GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET, param != nullptr);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT:
        if ((param != nullptr) != (image->idleHighlight != 0)) {
            image->idleHighlight = param != nullptr;
            SkillImageUpdateOverlays(image);
        }
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
        SkillImageSetSkill(image, SkillImageValue(param), hdr->styles);
        break;
    case UI_MSG_AGENT_CHAR_FLAGS:
    case UI_MSG_AGENT_COMBO_STATE:
    case UI_MSG_TARGET_CHANGED:
    case ITEM_UI_EQUIP_SHOWN:
    case ITEM_UI_EQUIP_REMOVED:
        SkillImageOnUiMessage(image, hdr, param);
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The shared cache.

void SkillImageCacheAcquire() {
    // The first user creates the cache; later users only raise the count. Each call needs one
    // matching SkillImageCacheRelease.
    if (!s_iconTextureCacheReferenceCount) {
        ASSERT_TEXT(!s_iconTextureCache, "!Controls::SkillImage::s_iconTextureCache");
        s_iconTextureCache = GmCtlTextureCacheCreate();
    }
    ++s_iconTextureCacheReferenceCount;
}

void SkillImageCacheRelease() {
    // Catches a release without an acquire, which would otherwise wrap the unsigned count.
    ASSERT_TEXT(s_iconTextureCacheReferenceCount, "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    if (--s_iconTextureCacheReferenceCount)
        return;
    GmCtlTextureCacheDestroy(s_iconTextureCache);
    // Cleared so that the next acquire passes its assertion and builds a new cache.
    s_iconTextureCache = nullptr;
}

void SkillImageCacheTrim() {
    GmCtlTextureCacheTrim(SkillImageCacheOrFail(), SKILL_IMAGE_ICONS_KEPT);
}

void SkillImagePrefetchIcons(uint32_t count, const uint32_t* iconFileIdFirst) {
    // Fetched before the count is tested, so the cache must exist even for an empty list.
    GmCtlTextureCache* cache = SkillImageCacheOrFail();
    if (!count)
        return;
    ASSERT_TEXT(iconFileIdFirst, "iconFileIdFirst");
    for (uint32_t i = 0; i < count; ++i) {
        // An id of 0 names no file; it is logged and the rest of the list still goes through.
        if (!iconFileIdFirst[i]) {
            LogMsgA(LOG_WARNING, "SkillImage: icon prefetch entry %u names no file; skipped", i);
            continue;
        }
        GmCtlTextureCacheFind(cache, iconFileIdFirst[i]);
    }
}

// Null before the first acquire and after the last release, so callers must be ready for that.
GmCtlTextureCache* SkillImageIconCache() {
    return s_iconTextureCache;
}

// Builds a quad at the rectangle's own coordinates, not a unit quad to be scaled. It has one
// coordinate pair, so the material's layers should use set 0. The caller keeps its material handle
// and receives the model, or null if none could be made.
HGrModel SkillImageBuildQuadModel(const FrameRect& rect, HGrMaterial material, FramePoint texPos,
                                  FramePoint texSize) {
    ASSERT_TEXT(material, "material");
    // V runs against y as in the cell geoset: with texPos (0, 0) and texSize (1, 1), the y0 edge
    // gets v = 1 and the y1 edge v = 0.
    const float vertices[4][5] = {
        {rect.x0, rect.y0, 0, texPos.x, texPos.y + texSize.y},
        {rect.x1, rect.y0, 0, texPos.x + texSize.x, texPos.y + texSize.y},
        {rect.x0, rect.y1, 0, texPos.x, texPos.y},
        {rect.x1, rect.y1, 0, texPos.x + texSize.x, texPos.y},
    };
    HGrGeoset geoset = GrGeosetCreate(4, SKILL_IMAGE_QUAD_FORMAT, vertices, 6, SKILL_IMAGE_QUAD_INDICES, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (model)
        GrModelSetRenderFlags(model, SKILL_IMAGE_RENDER_FLAGS);
    // The local geoset handle is closed whether or not the model was created.
    HandleCloseSafe(geoset);
    return model;
}
