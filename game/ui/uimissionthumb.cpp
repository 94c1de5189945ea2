/*
 * Draws a mission's picture as a square control made of an image child and an optional caption
 * child. A mission id arrives either through the create parameter or later through FRAME_MSG_EX;
 * both end in SetPicture, which turns the id into a file, the file into a material, and hands the
 * material to the image child. What was handed over is also kept in the instance, where
 * FRAME_MSG_EX + 1 reads it back for tests.
 */
#include "game/ui/uimissionthumb.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/download/download.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uimissionthumb_int.h"

namespace {

constexpr uint32_t FILE_MISSION_ZERO = 164483;
constexpr uint32_t DOWNLOAD_FLAGS = 16;
// This and LAYER_FLAGS are passed by address, as arrays of one element that match the layer count
// of 1 in GrMaterialCreate.
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t LAYER_FLAGS = 402;
constexpr uint32_t UI_MISSION_THUMB_MATERIAL_FLAGS = 992;
constexpr uint32_t MAGENTA = 0xffff00ffu;
constexpr float PICTURE_SIDE = 256;

constexpr uint32_t STYLES_IMAGE = 128;
constexpr int32_t IMAGE_LAYER = 1;
constexpr uint32_t HIGHLIGHT_CLASS_FLAGS = 1;
constexpr uint32_t STYLES_CAPTION = 0xa4080;
constexpr uint32_t TEXT_CAPTION = 691;
constexpr int32_t CAPTION_TEXT_STYLE = 8;
constexpr uint32_t CAPTION_COLOR = 0xffe6e6e6u;

// The mission's picture material, or null with a log line when the archive
// gives none.
uint32_t PictureFile(uint32_t missionId) {
    // Mission 0 is answered from the constant, so its row is not consulted. The id must be below
    // MISSIONS, which SetPicture has tested before it calls.
    return missionId == 0 ? FILE_MISSION_ZERO : ConstMissionGet(missionId)->extraFileId;
}

HGrMaterial PictureMaterial(uint32_t missionId) {
    const uint32_t fileId = PictureFile(missionId);
    // A row without a picture gives a plain magenta material, and nothing is requested or opened
    // for it.
    if (!fileId) {
        const GrColor magenta = {MAGENTA};
        return GrBuildMaterialColor(&magenta, UI_MISSION_THUMB_MATERIAL_FLAGS, 0);
    }
    // The request comes before the file is opened, so that a picture not yet on disk is asked for.
    DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAGS);
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    if (!texture) {
        LogMsgA(LOG_WARNING, "Mission picture: no texture from file %u (mission %u)", fileId, missionId);
        return nullptr;
    }
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &TEXTURE_OP, &LAYER_FLAGS, nullptr, nullptr, UI_MISSION_THUMB_MATERIAL_FLAGS, 0);
    // Drops the reference taken by the texture's creation; from here on the material has to keep
    // the texture alive.
    HandleClose(texture);
    return material;
}

class MissionThumb : public UiCtlInstance {
public:
    UiMissionThumbPicture picture = {};

    void SetPicture(uint32_t missionId) {
        // Refuses MISSIONS too, and a refused id leaves the former picture in place.
        if (missionId >= MISSIONS) {
            LogMsgA(LOG_WARNING, "Mission picture: mission %u out of range", missionId);
            return;
        }
        HGrMaterial material = PictureMaterial(missionId);
        // Recorded even when material is null, so set means that a picture was tried and not that
        // one is visible.
        picture = UiMissionThumbPicture{true, PictureFile(missionId), material};
        const CtlImageRecord image = {material, FramePoint{1, 1}, FramePoint{0, 0},
                                      FrameSize{PICTURE_SIDE, PICTURE_SIDE}};
        FrameSendMessage(FrameGetChild(frameId, UI_MISSION_THUMB_CHILD_IMAGE), CTL_IMG_MSG_SET_IMAGE,
                         const_cast<CtlImageRecord*>(&image), nullptr);
        // The local reference ends here, after the image child has had the message. The pointer
        // left in picture owns nothing and is there to be compared, not closed.
        if (material)
            HandleClose(material);
    }

    void OnCreate(void* data) override {
        const uint32_t image = FrameCreate(frameId, STYLES_IMAGE, UI_MISSION_THUMB_CHILD_IMAGE, CtlImgProc, nullptr,
                                           L"Image");
        FrameSetLayer(image, IMAGE_LAYER);
        // The highlight is put on the image child, not on this frame, so the image must exist
        // first.
        if (!FrameTestStyles(frameId, UI_MISSION_THUMB_STYLE_NO_HIGHLIGHT))
            FrameSubclass(image, UiCtlHighlightProc, HIGHLIGHT_CLASS_FLAGS);
        if (!FrameTestStyles(frameId, UI_MISSION_THUMB_STYLE_NO_CAPTION)) {
            const uint32_t caption =
                FrameCreate(frameId, STYLES_CAPTION, UI_MISSION_THUMB_CHILD_CAPTION, CtlTextProc, nullptr, L"Caption");
            CtlTextSetCodedText(caption, TextEncodeId(TEXT_CAPTION));
            FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
            const GrColor color = {CAPTION_COLOR};
            CtlTextSetColor(caption, &color);
        }
        // data points to a slot that holds the creator's pointer, hence the double step. Either
        // level may be null, which creates the control without a picture.
        const void* create = data ? *static_cast<void**>(data) : nullptr;
        const uint32_t* missionId = static_cast<const uint32_t*>(create);
        // MISSIONS is the agreed value for no picture yet; it is sorted out here because
        // SetPicture would log it as out of range.
        if (missionId && *missionId != MISSIONS)
            SetPicture(*missionId);
        FrameSetMouseFlags(frameId, 0, 0xffffffffu);
    }

    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        // The shorter side wins: 300 by 120 gives 120 by 120, and 90 by 200 gives 90 by 90.
        const float side = measure->availWidth < measure->availHeight ? measure->availWidth : measure->availHeight;
        *measure->size = FrameSize{side, side};
    }
};

}  // namespace

// Starts from an empty record, so a frame that does not answer the message reads as no picture
// set.
UiMissionThumbPicture IUiMissionThumbGetPicture(uint32_t frameId) {
    UiMissionThumbPicture picture = {};
    FrameSendMessage(frameId, FRAME_MSG_EX + 1, nullptr, &picture);
    return picture;
}

int UiMissionThumbProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_EX + 1) {
        *static_cast<UiMissionThumbPicture*>(out) = static_cast<MissionThumb*>(UiCtlInstanceFromMsg(hdr))->picture;
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_EX) {
        // The id travels as the pointer's value, so a null param means mission 0 and not a missing
        // argument.
        static_cast<MissionThumb*>(UiCtlInstanceFromMsg(hdr))->SetPicture((uint32_t)(uintptr_t)param);
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        // The square replaces what the default measure gives.
        const int result = UiCtlInstanceRun<MissionThumb>(hdr, param, out);
        static_cast<MissionThumb*>(UiCtlInstanceFromMsg(hdr))->OnMeasure(param);
        return result;
    }
    return UiCtlInstanceRun<MissionThumb>(hdr, param, out);
}
