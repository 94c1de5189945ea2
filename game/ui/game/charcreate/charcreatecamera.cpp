// The name state's camera help: a line of text on how to turn and zoom the
// camera around the new character, and its picture.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/charcreate/charcreate_int.h"

namespace {

constexpr uint32_t CAMERA_TEXT = 438;
constexpr uint32_t CAMERA_TEXT_STYLES = 256;
constexpr uint32_t CAMERA_TEXT_FONT = 16;
constexpr uint32_t CAMERA_WHITE = 0xFFFFFFFFu;
constexpr uint32_t CAMERA_PICTURE_FILE = 175120;
constexpr float CAMERA_PICTURE_SIDE = 256.0f;
constexpr uint32_t CAMERA_TEXTURE_OP = 0;
constexpr uint32_t CAMERA_LAYER_FLAGS = 0x180;
constexpr uint32_t CAMERA_MATERIAL_FLAGS = 256;

// Works from one fixed file and hands the caller a material to close. It gives null if the path or
// the texture cannot be had, and the help then shows its text alone.
HGrMaterial CameraPictureMaterial() {
    wchar_t path[3];
    if (!FileIdToPath(CAMERA_PICTURE_FILE, path))
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    if (!texture) {
        LogMsgA(LOG_WARNING, "Creation camera help: no texture from file %u", CAMERA_PICTURE_FILE);
        return nullptr;
    }
    HGrMaterial material = GrMaterialCreate(1, &texture, &CAMERA_TEXTURE_OP, &CAMERA_LAYER_FLAGS, nullptr,
                                            nullptr, CAMERA_MATERIAL_FLAGS, 0);
    // The texture handle is ours alone and ends here, even when no material came of it.
    HandleClose(texture);
    return material;
}

// Builds both children first and lays them out at the end. A failed picture does not stop the text
// from being set up.
void CameraHelpCreate(uint32_t frame) {
    const uint32_t text =
        FrameCreate(frame, CAMERA_TEXT_STYLES, CHAR_CREATE_CAMERA_CHILD_TEXT, UiCtlTextProc, nullptr, L"TxtHelp");
    CtlTextSetCodedText(text, TextEncodeId(CAMERA_TEXT));
    const GrColor white = {CAMERA_WHITE};
    CtlTextSetColor(text, &white);
    // The value is carried in the pointer argument itself, so no storage has to outlive the call.
    FrameSendMessage(text, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>((uintptr_t)CAMERA_TEXT_FONT), nullptr);
    const uint32_t picture =
        FrameCreate(frame, 0, CHAR_CREATE_CAMERA_CHILD_PICTURE, CtlImgProc, nullptr, L"ImgHelp");
    HGrMaterial material = CameraPictureMaterial();
    // The window of 1.0 by 1.0 from the origin 0, 0 takes in the whole square texture.
    const CtlImageRecord image = {material, FramePoint{1.0f, 1.0f}, FramePoint{0.0f, 0.0f},
                                  FrameSize{CAMERA_PICTURE_SIDE, CAMERA_PICTURE_SIDE}};
    FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, const_cast<CtlImageRecord*>(&image), nullptr);
    // Must follow the message above, which still needs the handle.
    if (material)
        HandleClose(material);
    // Comes after both children are created, since the form is what places them.
    FrameApplyForm(frame, L"CharCreate-CameraHelp");
}

}  // namespace

// No record is kept in the frame's parameter slot, so the destroy message needs no branch here and
// goes to FrameDefProc like the rest.
int CharCreateCameraHelpProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        CameraHelpCreate(hdr->frameId);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
