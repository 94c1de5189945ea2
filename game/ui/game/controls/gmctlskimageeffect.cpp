// The skill image's effects: marks, highlights, the recharge sweep with the
// adrenaline blink, the duration bar, the unavailable veil, the key label,
// the download placeholder, the active glow, the clock sweep and the
// requirement indicators. Each is a frame procedure with its own image list,
// made on the procedure's first use and freed when the last frame goes.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlprogress.h"
#include "engine/event/event.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/controls/gmctlskimage_int.h"
#include "game/ui/game/gmclock.h"

namespace {

// Layer masks carry one bit per content layer, and this bit goes with layer argument 0 of
// FrameAddImage and FrameAddMaterial. An effect drawing on another layer needs that layer's bit in
// its paint test and in its invalidation.
constexpr uint32_t SKILL_EFFECT_LAYER_BIT = 0x1;  // content layer 0
// Needed where a change touches more than layer 0: the requirement indicators draw on two layers,
// so invalidating SKILL_EFFECT_LAYER_BIT alone would leave their corner images stale.
constexpr uint32_t SKILL_EFFECT_ALL_LAYERS = 0xFFFFFFFFu;
// Frame count of both animated lists, recharge and glow. Their art is 256 by 256 with 64 by 64
// cells, so 4 by 4 cells give 16 frames. The random start frame is masked with 15 and depends on
// this count as well.
constexpr uint32_t SKILL_EFFECT_FRAMES = 16;
// With 16 frames of 0.0625 seconds, one full cycle takes at least a second.
constexpr float SKILL_EFFECT_FRAME_SECONDS = 0.0625f;

// An image list of the art file: (a, b, flags), cell and art size, images.
struct SkillEffectArt {
    // The tables below fill this struct by position, so reordering the fields would silently
    // change what each table means.
    uint32_t a, b, flags;
    FrameDims cell, art;
    uint32_t file;
    // Has to fit the cells the art can hold: 24 by 24 cells in 128 by 128 art give 5 by 5, enough
    // for the 22 key images.
    uint32_t images;
};

// Runs on class registration, once for each list. The slot must be empty, because loading over a
// live handle would lose the only reference to it.
void SkillEffectLoadList(HFrameImageList* list, const SkillEffectArt& art) {
    ASSERT_TEXT(!*list, "!sm_imageList");
    wchar_t path[3];
    FileIdToPath(art.file, path);
    *list = FrameImageListLoad(art.a, art.b, art.flags, art.cell, art.art, path, art.images);
}

// Counterpart of SkillEffectLoadList on class unregistration. Clearing the slot is what lets a
// later registration pass the load assert again.
void SkillEffectCloseList(HFrameImageList* list) {
    ASSERT_TEXT(*list, "sm_imageList");
    HandleClose(*list);
    *list = nullptr;
}

// Instances: allocated on create (the slot must be empty), freed on destroy.
template <typename T>
T* SkillEffectCreate(const FrameMsgHdr* hdr, const T& init) {
    // For the create message, hdr->param points at the frame's own instance slot. A filled slot
    // would mean a second create, and the first instance would leak.
    ASSERT_TEXT(!*hdr->param, "!*hdr.param");
    // The object is built in place in MEM_ALLOC memory, so plain delete must not be used on it;
    // SkillEffectFree runs the destructor and MemFree instead.
    T* instance = new (MEM_ALLOC(sizeof(T), 0)) T(init);
    *hdr->param = instance;
    return instance;
}

// For messages that need a live instance. It asserts instead of returning null, so callers use the
// result unchecked and must first rule out messages without a frame.
template <typename T>
T* SkillEffectGet(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param && *hdr->param, "ptr");
    return static_cast<T*>(*hdr->param);
}

template <typename T>
void SkillEffectFree(const FrameMsgHdr* hdr) {
    // Unlike SkillEffectGet, this accepts a missing slot or an empty one, so a destroy without a
    // finished create does nothing.
    if (!hdr->param || !*hdr->param)
        return;
    T* instance = static_cast<T*>(*hdr->param);
    // The destructor is called by hand because MemFree returns only the memory. It doesn't release
    // raw pointers or handles held in an instance; an effect owning such things frees them before
    // coming here.
    instance->~T();
    MemFree(instance);
    *hdr->param = nullptr;
}

// Paint messages carry a mask of the layers being redrawn. Effects drawing on layer 0 test it
// first, so that a repaint of other layers adds nothing to this one.
bool SkillEffectPaintsLayer0(const void* param) {
    return (static_cast<const FrameMsgPaint*>(param)->layers & SKILL_EFFECT_LAYER_BIT) != 0;
}

FrameRect SkillEffectPaintRect(const void* param) {
    return static_cast<const FrameMsgPaint*>(param)->clientRect;
}

// ---------------------------------------------------------------------------
// Effects of one static image.

struct SkillEffectStatic {
    // The unavailable veil uses this instance type too, as it keeps no state between paints.
    uint32_t frameId;
};

// One row describes one complete effect: its art, which cell of it to draw, and whether creation
// forces a repaint.
struct SkillEffectStaticKind {
    SkillEffectArt art;
    // Cell index within the list, below art.images. The two corner marks use the same art file and
    // differ only here, with images 3 and 1.
    uint32_t image;
    bool invalidateOnCreate;
};
// The row order is fixed by the template arguments of the procedures further down: row 2 belongs
// to GmCtlSkEffectHoverProc because that one passes 2. Inserting a row in the middle would shift
// the effects after it.
const SkillEffectStaticKind SKILL_EFFECT_STATIC_KINDS[] = {
    {{0, 7, 0x19A, {32, 32}, {64, 64}, 157942, 4}, 3, false},         // corner mark
    {{2, 7, 0x180, {56, 56}, {64, 64}, 265557, 1}, 0, false},         // outline
    {{21, 14, 0x100180, {64, 64}, {64, 64}, 144753, 1}, 0, true},     // hover highlight
    {{0, 7, 0x19A, {32, 32}, {64, 64}, 157942, 4}, 1, false},         // second corner mark
    {{21, 14, 0x100180, {64, 64}, {64, 64}, 143776, 1}, 0, false},    // idle highlight
    {{2, 7, 0x19A, {56, 56}, {64, 64}, 265562, 1}, 0, false},         // drop-target highlight
};
// One list per row, even where two rows name the same file, so each procedure can load and close
// its list without regard to the others.
HFrameImageList s_skillEffectStaticLists[sizeof(SKILL_EFFECT_STATIC_KINDS) / sizeof(SKILL_EFFECT_STATIC_KINDS[0])];

// The row is a template argument, so each effect gets a distinct function. Frame procedures take
// no extra argument that could select a row, and each needs its own registration to load its own
// list.
template <unsigned N>
int SkillEffectStaticProc(const FrameMsgHdr* hdr, void* param, void*) {
    const SkillEffectStaticKind& kind = SKILL_EFFECT_STATIC_KINDS[N];
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SkillEffectLoadList(&s_skillEffectStaticLists[N], kind.art);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        SkillEffectCloseList(&s_skillEffectStaticLists[N]);
        break;
    case FRAME_MSG_CREATE:
        SkillEffectCreate(hdr, SkillEffectStatic{hdr->frameId});
        // Repaints all layers at once when the effect appears; only the hover highlight asks for
        // it.
        if (kind.invalidateOnCreate)
            FrameInvalidateLayers(hdr->frameId, SKILL_EFFECT_ALL_LAYERS);
        break;
    case FRAME_MSG_DESTROY:
        SkillEffectFree<SkillEffectStatic>(hdr);
        break;
    case FRAME_MSG_PAINT:
        SkillEffectGet<SkillEffectStatic>(hdr);
        if (SkillEffectPaintsLayer0(param))
            FrameAddImage(hdr->frameId, SkillEffectPaintRect(param), s_skillEffectStaticLists[N], kind.image, 0,
                          nullptr);
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Recharge sweep and adrenaline blink.

const SkillEffectArt SKILL_EFFECT_RECHARGE_ART = {15, 13, 0x18A, {64, 64}, {256, 256}, 143772, SKILL_EFFECT_FRAMES};
HFrameImageList s_skillEffectRechargeList;

struct SkillEffectRecharge {
    uint32_t frameId;
    // Kept apart from the frame id so that ISkillImageRechargeTick can advance it without knowing
    // about frames.
    SkillImageRechargeState state;
};

// ---------------------------------------------------------------------------
// Duration bar.

constexpr uint32_t SKILL_EFFECT_DURATION_MAX = 10000;
// Share of the client width taken by the bar. On a 64 unit wide frame that is 54.4, leaving 4.8 on
// either side.
constexpr float SKILL_EFFECT_DURATION_WIDTH = 0.85f;
constexpr float SKILL_EFFECT_DURATION_Y = 0.04f;

struct SkillEffectDuration {
    uint32_t frameId;
};

// ---------------------------------------------------------------------------
// Unavailable veil.

HFrameImageList s_skillEffectVeilList;
constexpr uint32_t SKILL_EFFECT_VEIL_FILE = 122685;
// The top byte 0x80 is 128 of 255, about half, and the other three bytes are at full value, so the
// tint changes only the opacity of the image.
constexpr uint32_t SKILL_EFFECT_VEIL_COLOR = 0x80FFFFFF;

// ---------------------------------------------------------------------------
// Key label.

const SkillEffectArt SKILL_EFFECT_KEY_ART = {17, 7, 0x00A, {24, 24}, {128, 128}, 143032, 22};
HFrameImageList s_skillEffectKeyList;
// Upper limit for the label, equal to the cell size of the key art, so the image is never asked to
// grow beyond its own cells.
constexpr float SKILL_EFFECT_KEY_SIZE = 24;

struct SkillEffectKey {
    uint32_t frameId;
    uint32_t key;
};

// ---------------------------------------------------------------------------
// Download placeholder.

const SkillEffectArt SKILL_EFFECT_DOWNLOAD_ART = {19, 7, 0x19A, {56, 56}, {64, 64}, 257172, 1};
HFrameImageList s_skillEffectDownloadList;
constexpr float SKILL_EFFECT_DOWNLOAD_POLL_SECONDS = 1;
constexpr float SKILL_EFFECT_DOWNLOAD_FADE_SECONDS = 1.5f;

struct SkillEffectDownload {
    uint32_t frameId;
    // Never zero, as the create message asserts it; the timer asks for this file until it exists.
    uint32_t m_pendingFileId;
};

// ---------------------------------------------------------------------------
// Active glow.

const SkillEffectArt SKILL_EFFECT_GLOW_ART = {21, 14, 0x100180, {64, 64}, {256, 256}, 143774, SKILL_EFFECT_FRAMES};
HFrameImageList s_skillEffectGlowList;

struct SkillEffectGlow {
    uint32_t frameId;
    uint32_t frame;
    // Time since the last frame change, in the units of the tick's elapsed time. It starts at a
    // random part of a frame.
    float frameTimer;
};

// ---------------------------------------------------------------------------
// Clock sweep.

struct SkillEffectClock {
    uint32_t frameId;
    // Owned by the instance as a plain pointer, so the destroy message must delete it itself.
    GmClock* clock;
    // Owned handle, which may be null: paint then draws nothing, and destroy uses HandleCloseSafe.
    HGrModel model;
};

// ---------------------------------------------------------------------------
// Requirement indicators.

const SkillEffectArt SKILL_EFFECT_PROVIDED_ART = {0, 7, 0x19A, {32, 32}, {128, 64}, 164476, 6};
const SkillEffectArt SKILL_EFFECT_REQUIRED_ART = {0, 7, 0x19A, {32, 32}, {128, 64}, 164477, 6};
const SkillEffectArt SKILL_EFFECT_WEAPON_ART = {19, 7, 0x19A, {21, 64}, {128, 128}, 158160, 9};
const SkillEffectArt SKILL_EFFECT_FAILED_ART = {0, 7, 0x19A, {56, 56}, {64, 64}, 158162, 1};
HFrameImageList sm_providedComboLinkImageList;
HFrameImageList sm_requiredComboLinkImageList;
HFrameImageList sm_requiredWeaponTypeImageList;
HFrameImageList sm_requirementsFailedImageList;

struct SkillEffectRequirements {
    uint32_t frameId;
    SkillImageRequirements record;
};

// Images of the provided combo (0-5), the required link (0-4) and the
// weapon (0-8).
const uint32_t SKILL_EFFECT_PROVIDED_IMAGES[6] = {3, 0, 1, 2, 4, 5};
const uint32_t SKILL_EFFECT_LINK_IMAGES[5] = {3, 0, 1, 2, 4};
// Every weapon type below SKILL_STIPULATIONS_WEAPON_TYPES needs an entry here, since paint indexes
// the table with only the no-weapon value excluded. Type 2, for example, gives image 4.
const uint32_t SKILL_EFFECT_WEAPON_IMAGES[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};

// Same work as SkillEffectLoadList, but the caller supplies the assert text, because one procedure
// owns four lists and a shared text couldn't tell them apart.
void SkillEffectLoadNamedList(HFrameImageList* list, const SkillEffectArt& art, const char* absent) {
    ASSERT_TEXT(!*list, absent);
    wchar_t path[3];
    FileIdToPath(art.file, path);
    *list = FrameImageListLoad(art.a, art.b, art.flags, art.cell, art.art, path, art.images);
}

void SkillEffectCloseNamedList(HFrameImageList* list, const char* present) {
    ASSERT_TEXT(*list, present);
    HandleClose(*list);
    *list = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules.

int ISkillImageKeyImage(uint32_t key) {
    // Key 49 gives image 0 and key 57 gives image 8. The cast comes before the subtraction so that
    // the arithmetic is signed.
    if (key >= 49 && key <= 57)
        return (int)key - 49;
    if (key >= 96 && key <= 104)
        return (int)key - 96;
    if (key == 48 || key == 95)
        return 9;
    // Key 32 gives image 10 and key 43 gives image 21, the last cell of the art.
    if (key >= 32 && key <= 43)
        return (int)key - 22;
    return -1;
}

// Advances both animations by s and returns whether a repaint is needed. The frame cycle and the
// blink run independently, so a single tick can trigger both while the caller still invalidates
// once.
bool ISkillImageRechargeTick(SkillImageRechargeState* state, float s) {
    bool invalidate = false;
    state->frameTimer += s;
    if (state->frameTimer >= SKILL_EFFECT_FRAME_SECONDS) {
        state->frame = (state->frame + 1) % SKILL_EFFECT_FRAMES;
        // The rest is dropped instead of carried over, so a long tick moves on by one frame only
        // and the animation never skips.
        state->frameTimer = 0;
        invalidate = true;
    }
    // Zero or less means no blink is running. A finished countdown is left at or below zero, so
    // its final blink state holds until the next start message.
    if (state->adrenalineRemaining > 0) {
        state->adrenalineRemaining -= s;
        if (state->adrenalineRemaining <= 0) {
            // Ends in state 1 whichever phase the blink was in; in that state
            // ISkillImageRechargeQuads puts the split at 0.
            state->blinkState = 1;
            invalidate = true;
        } else if (state->adrenalineRemaining <= state->blinkThreshold) {
            state->blinkState ^= 1;
            // An eighth of the remaining time, kept between 0.0625 and a third. With 4 left, 0.5
            // is cut to 0.333 and the next toggle comes at about 3.667; with 1 left the step is
            // 0.125, giving 0.875; from 0.5 down the step stays at 0.0625.
            const float step = std::max(state->adrenalineRemaining * 0.125f, 0.0625f);
            state->blinkThreshold = std::max(state->adrenalineRemaining - std::min(step, 0.33333334f), 0.0f);
            invalidate = true;
        }
    }
    return invalidate;
}

// Cuts the image at a height set by the fraction: quad B shows that share of the animation frame,
// and quad A covers the rest with a single line of it. For a rectangle from 0 to 64 and a fraction
// of 0.25, the split is 16, B spans 0 to 16 and A spans 16 to 64.
SkillImageRechargeQuads ISkillImageRechargeQuads(const FrameRect& rect, float fraction, uint32_t blinkState,
                                                 FramePoint uvPos, FramePoint uvSize) {
    // In blink state 1 the fraction is ignored: for a rectangle starting at 0, B has no height and
    // A covers everything.
    const float split = blinkState == 1 ? 0.0f : (rect.y1 - rect.y0) * fraction;
    SkillImageRechargeQuads q;
    q.rectA = {rect.x0, split, rect.x1, rect.y1};
    q.uvPosA = uvPos;
    // A texture height of 0 makes the whole of A sample the same row, the one at uvPos.y, so no
    // animated shape shows there.
    q.uvSizeA = {uvSize.x, 0};
    q.rectB = {rect.x0, rect.y0, rect.x1, split};
    q.uvPosB = uvPos;
    // The texture height shrinks with the quad, so the art is cropped instead of squeezed. At
    // 0.25, B gets a quarter of the frame's height in both.
    q.uvSizeB = {uvSize.x, fraction * uvSize.y};
    return q;
}

// Turns server times into a bar value and the speed at which it runs down. With a maximum of
// 10000, a total of 12 and 3 remaining, the value is 2500 and the rate about -833, which reaches
// zero in 3.
void ISkillImageDurationBar(float remaining, float total, uint32_t maximum, uint32_t* value, float* rate) {
    ASSERT(value && rate);
    // An endless effect gives a full bar that stands still. This is tested before the total, so it
    // holds for any total and keeps infinity out of the division.
    if (std::isinf(remaining) && remaining > 0) {
        *value = maximum;
        *rate = 0;
        return;
    }
    // Server times: a total that is no positive number, or a remaining time
    // that is no number, is an empty still bar.
    if (!(total > 0) || !std::isfinite(total) || std::isnan(remaining)) {
        *value = 0;
        *rate = 0;
        return;
    }
    // The clamp makes the cast to unsigned valid: a negative remaining time gives 0 and one above
    // the total gives a full bar. Working in double keeps large products within range before the
    // clamp.
    const double share = std::clamp((double)maximum * remaining / total, 0.0, (double)maximum);
    *value = (uint32_t)std::floor(share);
    *rate = -((float)maximum / total);
}

// Opacity over a span of 3: it rises during the first tenth, holds, and falls during the last. At
// 0.15 it is 0.5, from 0.3 to 2.7 it is 1, and at 2.85 it is back to 0.5.
float ISkillImageCaptureOpacity(float elapsed) {
    const float t = std::min(elapsed / 3, 1.0f);
    float a;
    if (t <= 0.1f)
        a = t / 0.1f;
    else if (t <= 0.9f)
        a = 1;
    else
        a = 1 - (t - 0.9f) / 0.1f;
    // Catches a negative elapsed time, which would give a negative opacity, and rounding errors at
    // the ends of the ramps.
    return std::clamp(a, 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------
// Procedures.

int GmCtlSkEffectMarkProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return SkillEffectStaticProc<0>(hdr, param, out);
}
int GmCtlSkEffectOutlineProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return SkillEffectStaticProc<1>(hdr, param, out);
}
int GmCtlSkEffectHoverProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return SkillEffectStaticProc<2>(hdr, param, out);
}
int GmCtlSkEffectAltMarkProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return SkillEffectStaticProc<3>(hdr, param, out);
}
int GmCtlSkEffectIdleProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return SkillEffectStaticProc<4>(hdr, param, out);
}
int GmCtlSkEffectDropTargetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return SkillEffectStaticProc<5>(hdr, param, out);
}

// The state changes come from three sources: the tick moves the animation, and two messages set
// the shown fraction and start the blink. Paint only reads the result.
int GmCtlSkEffectRechargeProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SkillEffectLoadList(&s_skillEffectRechargeList, SKILL_EFFECT_RECHARGE_ART);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        SkillEffectCloseList(&s_skillEffectRechargeList);
        return 0;
    case FRAME_MSG_CREATE: {
        // A random frame from 0 to 15 and a random part of a frame's time keep several images
        // created together from animating in step. No blink runs until the start message arrives.
        SkillImageRechargeState state = {1.0f, RandomUnsigned() & 15, RandomFloatRange(0, SKILL_EFFECT_FRAME_SECONDS),
                                         INFINITY, 0, 0};
        SkillEffectCreate(hdr, SkillEffectRecharge{hdr->frameId, state});
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        SkillEffectFree<SkillEffectRecharge>(hdr);
        return 0;
    default:
        break;
    }
    // Messages sent without a frame have no instance, and SkillEffectGet would assert on them.
    if (!hdr->frameId)
        return 0;
    SkillEffectRecharge* r = SkillEffectGet<SkillEffectRecharge>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_TICK:
        if (ISkillImageRechargeTick(&r->state, static_cast<const FrameMsgTick*>(param)->elapsed))
            FrameInvalidateLayers(hdr->frameId, SKILL_EFFECT_LAYER_BIT);
        break;
    case SKILL_EFFECT_RECHARGE_MSG_SET_FRACTION: {
        float fraction = *static_cast<const float*>(param);
        // The NaN test must come first: clamp would pass NaN through, and since NaN differs from
        // itself, every later message would count as a change and repaint.
        fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0f, 1.0f);
        if (fraction != r->state.fraction) {
            r->state.fraction = fraction;
            FrameInvalidateLayers(hdr->frameId, SKILL_EFFECT_LAYER_BIT);
        }
        break;
    }
    case SKILL_EFFECT_RECHARGE_MSG_START_ADRENALINE: {
        const float seconds = *static_cast<const float*>(param);
        r->state.adrenalineRemaining = std::isnan(seconds) ? 0 : std::max(seconds, 0.0f);
        // The blink covers at most the last 4 of the countdown. With 10 to go, nothing toggles
        // until 4 remain; with 2 to go, the threshold equals the remaining time and the first tick
        // toggles.
        r->state.blinkThreshold = std::min(r->state.adrenalineRemaining, 4.0f);
        r->state.blinkState = 0;
        break;
    }
    case FRAME_MSG_PAINT: {
        if (!SkillEffectPaintsLayer0(param))
            break;
        FramePoint uvSize = {0, 0}, uvPos = {0, 0};
        // Yields the material together with the position and size of the current frame within it.
        // They are needed separately because the frame is drawn as two quads, which FrameAddImage
        // doesn't do.
        HGrMaterial material = FrameImageListGetImage(s_skillEffectRechargeList, r->state.frame, &uvSize, &uvPos);
        if (!material)
            break;
        const SkillImageRechargeQuads q =
            ISkillImageRechargeQuads(SkillEffectPaintRect(param), r->state.fraction, r->state.blinkState, uvPos, uvSize);
        FrameAddMaterial(hdr->frameId, q.rectA, material, q.uvSizeA, q.uvPosA, 0, nullptr);
        FrameAddMaterial(hdr->frameId, q.rectB, material, q.uvSizeB, q.uvPosB, 0, nullptr);
        // Both quads use the same material, so this paint's handle is closed only after the second
        // one is added.
        HandleClose(material);
        break;
    }
    default:
        break;
    }
    return 0;
}

// Draws nothing itself: a child progress bar does, and this procedure places it and translates the
// skill's times into its value and speed.
int GmCtlSkEffectDurationProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        SkillEffectCreate(hdr, SkillEffectDuration{hdr->frameId});
        const uint32_t bar = FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_LAYOUT, 0, UiCtlProgressEffectProc, nullptr,
                                         nullptr);
        // Numbers travel in the pointer parameter itself, which is why the null pointer below sets
        // the current value to 0. The large maximum gives the bar fine steps, one ten-thousandth
        // of the total each.
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, reinterpret_cast<void*>((uintptr_t)SKILL_EFFECT_DURATION_MAX),
                         nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, nullptr, nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        SkillEffectFree<SkillEffectDuration>(hdr);
        return 0;
    default:
        break;
    }
    if (!hdr->frameId)
        return 0;
    SkillEffectGet<SkillEffectDuration>(hdr);
    // Looked up for each message instead of being stored in the instance, so a missing bar is
    // noticed here and the message dropped.
    const uint32_t bar = FrameGetChild(hdr->frameId, 0);
    if (!bar)
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        const float height = FrameMeasure(bar, {0, 0}).height;
        const float width = SKILL_EFFECT_DURATION_WIDTH * layout->clientWidth;
        const float pixel = FrameGetPixelSize();
        // Rounded down to a whole pixel so that the thin bar isn't spread over two rows. On a
        // height of 64 with a pixel size of 1, 2.56 becomes 2.
        const float y = std::floor(SKILL_EFFECT_DURATION_Y * layout->clientHeight / pixel) * pixel;
        FrameSetRect(bar, {(layout->clientWidth - width) / 2, y}, {width, height});
        break;
    }
    case SKILL_EFFECT_DURATION_MSG_SET_COLOR:
        FrameSendMessage(bar, UI_CTL_PROGRESS_EFFECT_MSG_SET_COLOR, param, nullptr);
        break;
    case SKILL_EFFECT_DURATION_MSG_SET_TIMES: {
        const auto* times = static_cast<const GmCtlSkillImageTimes*>(param);
        // The old value has to be read before the new one is set below, or there would be nothing
        // to compare it with.
        uint32_t old = 0;
        FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &old);
        uint32_t maximum = 0;
        FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_MAX, nullptr, &maximum);
        uint32_t value = 0;
        float rate = 0;
        ISkillImageDurationBar(times->remaining, times->total, maximum, &value, &rate);
        // A value above the one currently shown means the effect was renewed or extended, for
        // instance from 2500 to 10000, and the bar flashes. A lower or equal value just continues
        // the countdown.
        if (value > old)
            FrameSendMessage(bar, UI_CTL_PROGRESS_EFFECT_MSG_FLASH, nullptr, nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, reinterpret_cast<void*>((uintptr_t)value), nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_SPEED, &rate, nullptr);
        break;
    }
    default:
        break;
    }
    return 0;
}

// Builds its list by hand, from a texture copied into one cell, where the other effects load
// theirs with FrameImageListLoad.
int GmCtlSkEffectUnavailableProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        ASSERT_TEXT(!s_skillEffectVeilList, "!sm_imageList");
        s_skillEffectVeilList = FrameImageListCreate(15, 7, 0x19A, {56, 56});
        wchar_t path[3];
        FileIdToPath(SKILL_EFFECT_VEIL_FILE, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0x10);
        // Paint draws image 0, so this cell has to remain the first one of the list.
        const uint32_t index = FrameImageListAlloc(s_skillEffectVeilList);
        const int32_t origin[2] = {0, 0};
        // If the texture can't be made, the list and its cell still exist, so unregistration finds
        // a list to close and paint has one to pass on.
        if (texture) {
            FrameImageListBltCell(s_skillEffectVeilList, index, texture, origin, 0, 0);
            HandleClose(texture);
        }
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        SkillEffectCloseList(&s_skillEffectVeilList);
        return 0;
    case FRAME_MSG_CREATE:
        SkillEffectCreate(hdr, SkillEffectStatic{hdr->frameId});
        return 0;
    case FRAME_MSG_DESTROY:
        SkillEffectFree<SkillEffectStatic>(hdr);
        return 0;
    case FRAME_MSG_PAINT: {
        SkillEffectGet<SkillEffectStatic>(hdr);
        if (!SkillEffectPaintsLayer0(param))
            return 0;
        // FrameAddImage hands back the model it made through this pointer, which is needed to tint
        // the image. The handle obtained that way is closed after the colour is set.
        HGrModel model = nullptr;
        FrameAddImage(hdr->frameId, SkillEffectPaintRect(param), s_skillEffectVeilList, 0, 0, &model);
        if (model) {
            const GrColor half = {SKILL_EFFECT_VEIL_COLOR};
            GrModelSetColor(model, &half);
            HandleClose(model);
        }
        return 0;
    }
    default:
        return 0;
    }
}

int GmCtlSkEffectKeyProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SkillEffectLoadList(&s_skillEffectKeyList, SKILL_EFFECT_KEY_ART);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        SkillEffectCloseList(&s_skillEffectKeyList);
        return 0;
    case FRAME_MSG_CREATE:
        // KEYS is the value held before any key is set, and the highest one the set message
        // accepts.
        SkillEffectCreate(hdr, SkillEffectKey{hdr->frameId, KEYS});
        return 0;
    case FRAME_MSG_DESTROY:
        SkillEffectFree<SkillEffectKey>(hdr);
        return 0;
    default:
        break;
    }
    if (!hdr->frameId)
        return 0;
    SkillEffectKey* k = SkillEffectGet<SkillEffectKey>(hdr);
    switch (hdr->msgId) {
    case SKILL_EFFECT_KEY_MSG_SET_KEY: {
        // The parameter is the key number itself, not a pointer to it.
        const uint32_t key = (uint32_t)reinterpret_cast<uintptr_t>(param);
        ASSERT_TEXT(key <= KEYS, "key <= KEYS");
        if (key != k->key) {
            k->key = key;
            FrameInvalidateLayers(hdr->frameId, SKILL_EFFECT_ALL_LAYERS);
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* m = static_cast<const FrameMsgMeasure*>(param);
        // Takes 24 by 24, or less where the parent offers less; each side is limited on its own,
        // so a narrow space gives a label that isn't square.
        m->size->width = std::min(m->availWidth, SKILL_EFFECT_KEY_SIZE);
        m->size->height = std::min(m->availHeight, SKILL_EFFECT_KEY_SIZE);
        return 1;
    }
    case FRAME_MSG_PAINT: {
        // A key without a picture gives -1, which must be filtered out before the cast to unsigned
        // turns it into a huge image index.
        const int image = ISkillImageKeyImage(k->key);
        if (image >= 0 && SkillEffectPaintsLayer0(param))
            FrameAddImage(hdr->frameId, SkillEffectPaintRect(param), s_skillEffectKeyList, (uint32_t)image, 0,
                          nullptr);
        break;
    }
    default:
        break;
    }
    return 0;
}

int GmCtlSkEffectDownloadProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SkillEffectLoadList(&s_skillEffectDownloadList, SKILL_EFFECT_DOWNLOAD_ART);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        SkillEffectCloseList(&s_skillEffectDownloadList);
        return 0;
    case FRAME_MSG_CREATE: {
        // The create parameter is reached through one more pointer than in the other messages, and
        // the file id is stored in that pointer's value.
        const uint32_t fileId = (uint32_t)reinterpret_cast<uintptr_t>(*static_cast<void**>(param));
        ASSERT_TEXT(fileId, "m_pendingFileId");
        SkillEffectCreate(hdr, SkillEffectDownload{hdr->frameId, fileId});
        FrameSetTimer(hdr->frameId, 0, SKILL_EFFECT_DOWNLOAD_POLL_SECONDS);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        SkillEffectFree<SkillEffectDownload>(hdr);
        return 0;
    default:
        break;
    }
    if (!hdr->frameId)
        return 0;
    SkillEffectDownload* d = SkillEffectGet<SkillEffectDownload>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_TIMER:
        // The timer is armed again only after a miss, so the check repeats about once a second
        // until the file exists. After that the polling stops and the placeholder fades.
        if (ISkillImageWorld()->fileExists(d->m_pendingFileId))
            FrameFadeOpacity(hdr->frameId, 1, 0, SKILL_EFFECT_DOWNLOAD_FADE_SECONDS, 1);
        else
            FrameSetTimer(hdr->frameId, 0, SKILL_EFFECT_DOWNLOAD_POLL_SECONDS);
        break;
    case FRAME_MSG_PAINT:
        if (SkillEffectPaintsLayer0(param))
            FrameAddImage(hdr->frameId, SkillEffectPaintRect(param), s_skillEffectDownloadList, 0, 0, nullptr);
        break;
    default:
        break;
    }
    return 0;
}

// Runs the same frame timing as the recharge sweep, with 16 frames and a random start, but draws
// each frame whole and has no messages of its own.
int GmCtlSkEffectActiveProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SkillEffectLoadList(&s_skillEffectGlowList, SKILL_EFFECT_GLOW_ART);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        SkillEffectCloseList(&s_skillEffectGlowList);
        return 0;
    case FRAME_MSG_CREATE:
        SkillEffectCreate(hdr, SkillEffectGlow{hdr->frameId, RandomUnsigned() & 15,
                                              RandomFloatRange(0, SKILL_EFFECT_FRAME_SECONDS)});
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
        return 0;
    case FRAME_MSG_DESTROY:
        SkillEffectFree<SkillEffectGlow>(hdr);
        return 0;
    default:
        break;
    }
    if (!hdr->frameId)
        return 0;
    SkillEffectGlow* g = SkillEffectGet<SkillEffectGlow>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_TICK:
        g->frameTimer += static_cast<const FrameMsgTick*>(param)->elapsed;
        if (g->frameTimer >= SKILL_EFFECT_FRAME_SECONDS) {
            g->frame = (g->frame + 1) % SKILL_EFFECT_FRAMES;
            // As in ISkillImageRechargeTick, the excess time is dropped, so one tick moves on by
            // at most one frame.
            g->frameTimer = 0;
            FrameInvalidateLayers(hdr->frameId, SKILL_EFFECT_LAYER_BIT);
        }
        break;
    case FRAME_MSG_PAINT:
        if (SkillEffectPaintsLayer0(param))
            FrameAddImage(hdr->frameId, SkillEffectPaintRect(param), s_skillEffectGlowList, g->frame, 0, nullptr);
        break;
    default:
        break;
    }
    return 0;
}

// Wraps a GmClock: the start message sets it going, ticks advance it, and paint scales its model
// to the frame. Ticks are received only from a start until the clock runs out.
int GmCtlSkEffectClockProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto* clock = new GmClock(0);
        // The model is built in a unit square, so a change in frame size needs no new model; paint
        // supplies the scale.
        HGrModel model = clock->CreateModel({0, 0, 1, 1});
        SkillEffectCreate(hdr, SkillEffectClock{hdr->frameId, clock, model});
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // The slot is tested here because SkillEffectGet would assert on an empty one. The model
        // and the clock go first, since the instance has no destructor for them and
        // SkillEffectFree clears the only pointer to it.
        if (hdr->param && *hdr->param) {
            auto* c = static_cast<SkillEffectClock*>(*hdr->param);
            HandleCloseSafe(c->model);
            delete c->clock;
        }
        SkillEffectFree<SkillEffectClock>(hdr);
        return 0;
    default:
        break;
    }
    if (!hdr->frameId)
        return 0;
    SkillEffectClock* c = SkillEffectGet<SkillEffectClock>(hdr);
    switch (hdr->msgId) {
    case SKILL_EFFECT_CLOCK_MSG_START: {
        const auto* times = static_cast<const GmCtlSkillImageTimes*>(param);
        // A total from the server that is no positive number runs out at
        // the next tick and draws nothing.
        if (!(times->total > 0) || !std::isfinite(times->total)) {
            c->clock->Start(0, 0);
        } else {
            float elapsed = times->total - times->remaining;
            // Written as a negated comparison so that NaN also ends up at 0, as does a remaining
            // time above the total. With a total of 12 and 3 remaining, the clock starts 9 in.
            if (!(elapsed >= 0) || times->remaining == times->total)
                elapsed = 0;
            // A negative remaining time would give an elapsed time beyond the total; the limit
            // starts the clock at its end instead.
            c->clock->Start(std::min(elapsed, times->total), times->total);
        }
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
        break;
    }
    case FRAME_MSG_TICK:
        if (!c->clock->Tick(static_cast<const FrameMsgTick*>(param)->elapsed)) {
            // The broadcast is dropped before the parent is told, because afterwards there may be
            // no frame left to unregister.
            FrameUnregisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
            // The image destroys this frame in its answer: nothing after it.
            FrameNotifyParent(hdr->frameId, FRAME_NOTIFY_EX, nullptr, nullptr);
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (!(paint->layers & SKILL_EFFECT_LAYER_BIT) || !c->model)
            break;
        FrameAddModels(hdr->frameId, 1, &c->model, 0);
        GrTransformSetIdentity(2);
        // Stretches the unit square to the client size, so on a 64 by 64 frame the corner at 1, 1
        // lands at 64, 64. The scale has to be on the transform before GrModelSetTransform is
        // called for the model.
        const MathVec3 scale = {paint->clientWidth, paint->clientHeight, 1};
        GrTransformScale(2, &scale);
        GrModelSetTransform(c->model, 0);
        break;
    }
    default:
        break;
    }
    return 0;
}

// Keeps one record of what the skill provides and requires, and draws up to four images from it on
// two layers. The parent can set the record and ask for its failed flag.
int GmCtlSkEffectRequirementsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SkillEffectLoadNamedList(&sm_providedComboLinkImageList, SKILL_EFFECT_PROVIDED_ART,
                                 "!sm_providedComboLinkImageList");
        SkillEffectLoadNamedList(&sm_requiredComboLinkImageList, SKILL_EFFECT_REQUIRED_ART,
                                 "!sm_requiredComboLinkImageList");
        SkillEffectLoadNamedList(&sm_requiredWeaponTypeImageList, SKILL_EFFECT_WEAPON_ART,
                                 "!sm_requiredWeaponTypeImageList");
        SkillEffectLoadNamedList(&sm_requirementsFailedImageList, SKILL_EFFECT_FAILED_ART,
                                 "!sm_requirementsFailedImageList");
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        SkillEffectCloseNamedList(&sm_providedComboLinkImageList, "sm_providedComboLinkImageList");
        SkillEffectCloseNamedList(&sm_requiredComboLinkImageList, "sm_requiredComboLinkImageList");
        SkillEffectCloseNamedList(&sm_requiredWeaponTypeImageList, "sm_requiredWeaponTypeImageList");
        SkillEffectCloseNamedList(&sm_requirementsFailedImageList, "sm_requirementsFailedImageList");
        return 0;
    case FRAME_MSG_CREATE:
        // Starts with no combo, no link and no weapon, but with the failed flag set. The weapon
        // count serves as the value for no weapon.
        SkillEffectCreate(hdr, SkillEffectRequirements{
                                   hdr->frameId, {SKILL_IMAGE_NO_COMBO, SKILL_IMAGE_NO_COMBO,
                                                  SKILL_STIPULATIONS_WEAPON_TYPES, 1}});
        return 0;
    case FRAME_MSG_DESTROY:
        SkillEffectFree<SkillEffectRequirements>(hdr);
        return 0;
    default:
        break;
    }
    if (!hdr->frameId)
        return 0;
    SkillEffectRequirements* r = SkillEffectGet<SkillEffectRequirements>(hdr);
    switch (hdr->msgId) {
    case SKILL_EFFECT_REQUIREMENTS_MSG_GET_FAILED:
        ASSERT_TEXT(out, "requirementsFailed");
        *static_cast<uint32_t*>(out) = r->record.failed;
        break;
    case SKILL_EFFECT_REQUIREMENTS_MSG_SET: {
        const SkillImageRequirements& next = *static_cast<const SkillImageRequirements*>(param);
        // Protects the image table lookup in paint: types below the count are real weapons, and
        // the count itself means none.
        ASSERT_TEXT(next.weaponType <= SKILL_STIPULATIONS_WEAPON_TYPES,
                    "weaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
        // Compared field by field, so setting an equal record again causes no repaint and is
        // reported as no change.
        const bool same = next.provided == r->record.provided && next.comboLink == r->record.comboLink &&
                          next.weaponType == r->record.weaponType && next.failed == r->record.failed;
        if (!same) {
            r->record = next;
            FrameInvalidateLayers(hdr->frameId, SKILL_EFFECT_ALL_LAYERS);
        }
        // The answer is optional: a caller that wants to know gets 1 if the record changed and 0
        // if it didn't.
        if (out)
            *static_cast<uint32_t*>(out) = same ? 0 : 1;
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const FrameRect rect = paint->clientRect;
        // The failed image goes on layer 0 and covers the whole rectangle, while the indicators
        // below go on layer 5, so each part is added only when its own layer is painted.
        if ((paint->layers & SKILL_EFFECT_LAYER_BIT) && r->record.failed)
            FrameAddImage(hdr->frameId, rect, sm_requirementsFailedImageList, 0, 0, nullptr);
        // Bit 0x20 is 1 shifted by 5 and matches the layer argument 5 in the calls below; the two
        // must be changed together.
        if (!(paint->layers & 0x20))
            break;
        ASSERT_TEXT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1, "MathRectIsValid(rect)");
        const float w = rect.x1 - rect.x0;
        const float h = rect.y1 - rect.y0;
        // On a 56 unit image this gives 32, the cell size of the two combo arts, so their icons
        // appear unscaled at that size and shrink or grow with the image otherwise.
        const float corner = 4.0f / 7.0f;
        if (r->record.provided != SKILL_IMAGE_NO_COMBO) {
            ASSERT_TEXT(r->record.provided < 6, "No valid case for switch variable");
            FrameAddImage(hdr->frameId, {rect.x1 - corner * w, rect.y1 - corner * h, rect.x1, rect.y1},
                          sm_providedComboLinkImageList, SKILL_EFFECT_PROVIDED_IMAGES[r->record.provided], 5, nullptr);
        }
        if (r->record.weaponType != SKILL_STIPULATIONS_WEAPON_TYPES)
            FrameAddImage(hdr->frameId, {0, rect.y1 - 8.0f / 7.0f * h, 0.375f * w, rect.y1},
                          sm_requiredWeaponTypeImageList, SKILL_EFFECT_WEAPON_IMAGES[r->record.weaponType], 5,
                          nullptr);
        if (r->record.comboLink != SKILL_IMAGE_NO_COMBO) {
            ASSERT_TEXT(r->record.comboLink < 5, "No valid case for switch variable");
            // Placed at the same left edge and the same y1 as the weapon image, so the two overlap
            // when a skill has both.
            FrameAddImage(hdr->frameId, {0, rect.y1 - corner * h, corner * w, rect.y1},
                          sm_requiredComboLinkImageList, SKILL_EFFECT_LINK_IMAGES[r->record.comboLink], 5, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
