// The account pages' background painter.
#include "game/ui/account/actpageback.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "game/ui/uiart.h"

namespace {

// (hue, saturation) by 3 x bit 0 + (1 for bit 2, else 2 for bit 3, else 0).
constexpr ActPageBackTint ACT_PAGE_BACK_TINTS[6] = {{0, 1}, {-3, 1}, {-1.6f, 0.46f}, {0, 1}, {-3, 1}, {-2.5f, 1}};

// The picture's material: texture operation 7 with stage flags 410, as the
// frames' art materials are made.
constexpr uint32_t ACT_PAGE_BACK_TEXTURE_OP = 7;
constexpr uint32_t ACT_PAGE_BACK_STAGE_FLAGS = 410;
constexpr uint32_t ACT_PAGE_BACK_MATERIAL_FLAGS = 992;
constexpr uint32_t ACT_PAGE_BACK_LAYER = 0;
constexpr uint32_t ACT_BOTTOM_BAR_LAYER = 0;

// The painter calls through this table so that tests can put in their own functions.
// ActPageBackSetOps keeps the pointer and copies nothing, so a replacement must live until the
// next call; passing null brings these functions back, and the pointer itself is never null.
const ActPageBackOps ACT_PAGE_BACK_REAL_OPS = {GrTextureCreateFromFile, GrTextureAdjustColor};
const ActPageBackOps* s_actPageBackOps = &ACT_PAGE_BACK_REAL_OPS;

void ActPageBackPaint(uint32_t frameId, uint32_t parameter, const FrameRect& frame) {
    wchar_t path[3];
    const uint32_t fileId =
        (parameter & ACT_PAGE_BACK_SECOND_PICTURE) ? ACT_PAGE_BACK_FILE_SECOND : ACT_PAGE_BACK_FILE_FIRST;
    // When the path, the texture or the material fails, the picture is left out and
    // ActPageBackProc still goes on to the default handling.
    if (!FileIdToPath(fileId, path))
        return;
    // The tint below changes the texture: it is opened to be modified.
    HGrTexture texture = s_actPageBackOps->openTexture(path, GR_TEXTURE_ENABLE_MODIFICATION);
    if (!texture)
        return;
    const ActPageBackTint tint = ActPageBackTintOf(parameter);
    s_actPageBackOps->adjustColor(texture, 0, 1, tint.hue, tint.saturation, 1);
    const uint32_t op = ACT_PAGE_BACK_TEXTURE_OP, stageFlags = ACT_PAGE_BACK_STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, ACT_PAGE_BACK_MATERIAL_FLAGS, 0);
    // Closed before the material is checked, so the handle is released whether or not the creation
    // worked.
    HandleClose(texture);
    if (!material)
        return;
    // y0 is the lower edge: in a frame from (0, 0) to (1000, 700) the band runs from (0, 0) to
    // (992, 380).
    const FrameRect band = {frame.x0, frame.y0, frame.x1 - ACT_PAGE_BACK_RIGHT_GAP, frame.y0 + ACT_PAGE_BACK_HEIGHT};
    FrameAddMaterial(frameId, band, material, FramePoint{1, 1}, FramePoint{0, 0}, ACT_PAGE_BACK_LAYER, nullptr);
    HandleClose(material);
}

}  // namespace

ActPageBackTint ActPageBackTintOf(uint32_t parameter) {
    const uint32_t column = (parameter & ACT_PAGE_BACK_TINT_1)   ? 1
                            : (parameter & ACT_PAGE_BACK_TINT_2) ? 2
                                                                 : 0;
    // The picture bit is bit 0, so its value 0 or 1 serves as the row number; moving it would
    // break the index. Parameter 0x8 gives 2, the tint (-1.6, 0.46), and 0x9 gives 3 + 2 = 5, the
    // tint (-2.5, 1). With both tint bits set, 0xC, the first wins: column 1.
    return ACT_PAGE_BACK_TINTS[3 * (parameter & ACT_PAGE_BACK_SECOND_PICTURE) + column];
}

int ActPageBackProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if ((paint->layers & (1u << ACT_PAGE_BACK_LAYER)) && FrameIsShown(hdr->frameId))
            ActPageBackPaint(hdr->frameId, hdr->classFlags, paint->frameRect);
    }
    return FrameDefProc(hdr, param, out);
}

void ActPageBackSetOps(const ActPageBackOps* ops) {
    s_actPageBackOps = ops ? ops : &ACT_PAGE_BACK_REAL_OPS;
}

int ActBottomBarProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Answered before FrameDefProc can claim the point, which is what lets the mouse through.
    if (hdr->msgId == FRAME_MSG_HIT_TEST_FRAME || hdr->msgId == FRAME_MSG_HIT_TEST_CLIENT)
        return 0;
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & (1u << ACT_BOTTOM_BAR_LAYER))
            UiArtAddBanner(hdr->frameId, paint->clientWidth, ACT_BOTTOM_BAR_LAYER);
    }
    return FrameDefProc(hdr, param, out);
}
