// The art adders of the skins: archive file ids to art names, and the test
// seam that sees every call.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/os/oserr.h"
#include "game/ui/controls/uictl_int.h"

namespace {

// Borrowed pointer, null while nothing listens. The struct it points at must stay alive until the
// hooks are replaced or cleared.
const UiCtlTestHooks* s_hooks;

// The sheets of the lists the skins loaded, for the seam: a handful of
// lists live at a time (one or two per skin).
struct ListArt {
    HFrameImageList list;
    uint32_t artId;
};
constexpr uint32_t LIST_ART_SLOTS = 32;
// A slot is free while its list is null. The table serves only the art id in reported image calls;
// drawing itself uses the list handle.
ListArt s_listArt[LIST_ART_SLOTS];

// Returns 0 for a list that found no slot at load or has been released since.
uint32_t ListArtId(HFrameImageList list) {
    for (const ListArt& entry : s_listArt) {
        if (entry.list == list)
            return entry.artId;
    }
    return 0;
}

// The hook runs inside the adder and gets a reference to that adder's local record, so it must
// copy whatever it wants to keep, as RecordArt does.
void Report(const UiCtlArtCall& call) {
    if (s_hooks && s_hooks->onArt)
        s_hooks->onArt(call);
}

UiCtlArtCall Call(UiCtlArtKind kind, uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims,
                  uint32_t layer) {
    // Zeroing first makes the fields a kind does not use read as 0, such as the border of a quad
    // or the image of a thirds call. The adders then fill in only what their kind carries.
    UiCtlArtCall call = {};
    call.kind = kind;
    call.frameId = frameId;
    call.rect = rect;
    call.artId = artId;
    call.artDims = artDims;
    call.layer = layer;
    return call;
}

}  // namespace

// Keeps the pointer, not a copy. Null turns reporting off again, which the tests do in TearDown.
void UiCtlSetTestHooks(const UiCtlTestHooks* hooks) {
    s_hooks = hooks;
}

void IUiCtlAddArt(uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims, FramePoint texPos,
                  FramePoint texSize, uint32_t textureOp, uint32_t stageFlags, uint32_t layer, HGrModel* outModel) {
    UiCtlArtCall call = Call(UI_CTL_ART_QUAD, frameId, rect, artId, artDims, layer);
    call.texPos = texPos;
    call.texSize = texSize;
    call.textureOp = textureOp;
    call.stageFlags = stageFlags;
    Report(call);
    wchar_t path[3];
    FileIdToPath(artId, path);
    FrameAddArt(frameId, rect, path, artDims, texPos, texSize, textureOp, stageFlags, layer, outModel);
}

void IUiCtlAddArtWhole(uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims,
                       uint32_t textureOp, uint32_t stageFlags, uint32_t layer, HGrModel* outModel) {
    // The texture window starts at 0,0 and spans the sheet, so a 64 x 64 sheet gives a texSize of
    // 64, 64. Going through IUiCtlAddArt means the call is reported once, as a quad.
    IUiCtlAddArt(frameId, rect, artId, artDims, {0, 0}, {(float)artDims.width, (float)artDims.height}, textureOp,
                 stageFlags, layer, outModel);
}

void IUiCtlAddNineSlice(uint32_t frameId, const FrameRect& rect, const FrameInsets& border, uint32_t artId,
                        FrameDims artDims, uint32_t layer, HGrModel* outModel) {
    UiCtlArtCall call = Call(UI_CTL_ART_NINE_SLICE, frameId, rect, artId, artDims, layer);
    call.border = border;
    // The record is filled separately from the frame call below, so a change to one argument must
    // be made in both or the seam reports something that was not drawn.
    call.textureOp = UI_CTL_ART_OP;
    call.stageFlags = UI_CTL_ART_STAGE;
    Report(call);
    wchar_t path[3];
    FileIdToPath(artId, path);
    FrameAddArtNineSlice(frameId, rect, border, path, artDims, UI_CTL_ART_OP, UI_CTL_ART_STAGE, layer, outModel);
}

void IUiCtlAddThirds(uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims, uint32_t layer,
                     HGrModel* outModel) {
    // Thirds take no border from the caller, so the record's border stays zero.
    UiCtlArtCall call = Call(UI_CTL_ART_THIRDS, frameId, rect, artId, artDims, layer);
    call.textureOp = UI_CTL_ART_OP;
    call.stageFlags = UI_CTL_ART_STAGE;
    Report(call);
    wchar_t path[3];
    FileIdToPath(artId, path);
    FrameAddArtNineSliceThirds(frameId, rect, path, artDims, UI_CTL_ART_OP, UI_CTL_ART_STAGE, layer, outModel);
}

void IUiCtlAddImage(uint32_t frameId, const FrameRect& rect, HFrameImageList list, uint32_t image, uint32_t layer,
                    HGrModel* outModel) {
    // The caller has only the list handle, so the art id comes from the table. The sheet size and
    // material arguments were given when the list was loaded and stay 0 in this record.
    UiCtlArtCall call = Call(UI_CTL_ART_IMAGE, frameId, rect, ListArtId(list), {0, 0}, layer);
    call.image = image;
    Report(call);
    FrameAddImage(frameId, rect, list, image, layer, outModel);
}

HFrameImageList IUiCtlImageListLoad(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims imgDims,
                                    FrameDims artDims, uint32_t artId, uint32_t imageCount) {
    wchar_t path[3];
    FileIdToPath(artId, path);
    HFrameImageList list = FrameImageListLoad(format, textureOp, stageFlags, imgDims, artDims, path, imageCount);
    // Takes the first free slot. With all 32 in use the list is still returned and can be drawn;
    // only its reported art id becomes 0.
    for (ListArt& entry : s_listArt) {
        if (!entry.list) {
            entry = {list, artId};
            break;
        }
    }
    return list;
}

void IUiCtlImageListRelease(HFrameImageList* list) {
    // The entry is cleared while the handle value is still known; a stale one could lend its art
    // id to a later list that gets the same value.
    for (ListArt& entry : s_listArt) {
        if (entry.list == *list)
            entry = {};
    }
    // A null handle skips the close, and the handle is nulled afterwards, so a second release
    // closes nothing.
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

// ---------------------------------------------------------------------------
// Thirds with a material argument of the caller's.

#include "game/ui/controls/uictl2_int.h"

// Only the texture op is the caller's; the stage flags stay UI_CTL_ART_STAGE. With op 7 this makes
// the same call as IUiCtlAddThirds.
void IUiCtlAddThirdsOp(uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims,
                       uint32_t textureOp, uint32_t layer, HGrModel* outModel) {
    UiCtlArtCall call = Call(UI_CTL_ART_THIRDS, frameId, rect, artId, artDims, layer);
    call.textureOp = textureOp;
    call.stageFlags = UI_CTL_ART_STAGE;
    Report(call);
    wchar_t path[3];
    FileIdToPath(artId, path);
    FrameAddArtNineSliceThirds(frameId, rect, path, artDims, textureOp, UI_CTL_ART_STAGE, layer, outModel);
}

// Here both material arguments come from the caller, unlike IUiCtlAddThirdsOp.
void IUiCtlAddNineSliceOp(uint32_t frameId, const FrameRect& rect, const FrameInsets& border, uint32_t artId,
                          FrameDims artDims, uint32_t textureOp, uint32_t stageFlags, uint32_t layer,
                          HGrModel* outModel) {
    UiCtlArtCall call = Call(UI_CTL_ART_NINE_SLICE, frameId, rect, artId, artDims, layer);
    call.border = border;
    call.textureOp = textureOp;
    call.stageFlags = stageFlags;
    Report(call);
    wchar_t path[3];
    FileIdToPath(artId, path);
    FrameAddArtNineSlice(frameId, rect, border, path, artDims, textureOp, stageFlags, layer, outModel);
}
