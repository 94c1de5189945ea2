// The edition advertisement of the chapter page: shown when the player
// clicks a chapter card the account cannot use, with that chapter's
// picture, a line of text, a link to the edition's page and an OK button
// that closes it.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlweblink.h"
#include "game/ui/game/charcreate/charcreate_int.h"

namespace {

// The pictures of the cards 0..2: 1024 x 512 textures whose left
// 799 / 1024 hold the picture.
const uint32_t AD_PICTURE_FILES[CHAR_CREATE_AD_CARDS] = {205458, 164433, 205460};
// Equals 799 / 1024, so the window covers just the used left part of the texture. It must change
// together with the picture files if they are ever cut differently.
constexpr float AD_WINDOW_WIDTH = 0.7802734375f;
constexpr float AD_IMAGE_WIDTH = 1024.0f;
constexpr float AD_IMAGE_HEIGHT = 512.0f;
constexpr uint32_t AD_STYLES_PICTURE = 128;
constexpr uint32_t AD_STYLES_OK = 0x26000;
constexpr uint32_t AD_STYLES_TEXT = 0x4000;
constexpr uint32_t AD_TEXT_OK = 23;
constexpr uint32_t AD_TEXT_COMING = 181;
constexpr int32_t AD_TEXT_STYLE = 8;
constexpr uint32_t AD_URL = 11;
constexpr uint32_t AD_WHITE = 0xFFFFFFFFu;
constexpr uint32_t AD_TEXTURE_OP = 0;
constexpr uint32_t AD_LAYER_FLAGS = 0x180;
constexpr uint32_t AD_MATERIAL_FLAGS = 256;

// Kept for the life of the frame, reached through the frame's parameter slot. It holds plain
// numbers and no material handle, so deleting it is all the cleanup it needs.
struct AdRecord {
    CharCreateAdPicture picture;
};

// Returns a material that the caller must close, or null when the id gives no path or the file
// gives no texture. Only the missing texture is logged.
HGrMaterial PictureMaterial(uint32_t fileId) {
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    if (!texture) {
        LogMsgA(LOG_WARNING, "Creation advertisement: no texture from file %u", fileId);
        return nullptr;
    }
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &AD_TEXTURE_OP, &AD_LAYER_FLAGS, nullptr, nullptr, AD_MATERIAL_FLAGS, 0);
    // Closed whether or not the material could be made, so nothing but the material handle leaves
    // this function.
    HandleClose(texture);
    return material;
}

void Create(const FrameMsgHdr* hdr, uint32_t card) {
    // The record goes into the frame's parameter slot before any child exists, so a message that
    // arrives during the building already finds it.
    auto* ad = new AdRecord{};
    *hdr->param = ad;
    const uint32_t frame = hdr->frameId;
    // Has to come before the card is used as an index. Card 3, for example, is logged and then
    // shown with the picture of card 0.
    if (card >= CHAR_CREATE_AD_CARDS) {
        LogMsgA(LOG_WARNING, "Creation advertisement: card %u has no picture", card);
        card = 0;
    }
    const uint32_t picture = FrameCreate(frame, AD_STYLES_PICTURE, CHAR_CREATE_AD_CHILD_PICTURE, CtlImgProc,
                                         nullptr, L"Picture");
    HGrMaterial material = PictureMaterial(AD_PICTURE_FILES[card]);
    const CtlImageRecord image = {material, FramePoint{AD_WINDOW_WIDTH, 1.0f}, FramePoint{0.0f, 0.0f},
                                  FrameSize{AD_IMAGE_WIDTH, AD_IMAGE_HEIGHT}};
    // Sent even with a null material, so the window and size are set either way. The cast is there
    // because the message takes a non-const pointer.
    FrameSendMessage(picture, CTL_IMG_MSG_SET_IMAGE, const_cast<CtlImageRecord*>(&image), nullptr);
    // Our handle may go only after the message has delivered it to the picture control.
    if (material)
        HandleClose(material);
    ad->picture = {AD_PICTURE_FILES[card], image.windowOrigin, image.windowSize, image.imageSize};

    const uint32_t ok = FrameCreate(frame, AD_STYLES_OK, CHAR_CREATE_AD_CHILD_OK, UiCtlBtnProc, nullptr, L"Ok");
    CtlBtnSetCodedText(ok, TextEncodeId(AD_TEXT_OK));
    const uint32_t text =
        FrameCreate(frame, AD_STYLES_TEXT, CHAR_CREATE_AD_CHILD_TEXT, UiCtlTextProc, nullptr, L"ComingSoon");
    CtlTextSetCodedText(text, TextEncodeId(AD_TEXT_COMING));
    FrameSetTextStyle(text, AD_TEXT_STYLE);
    const GrColor white = {AD_WHITE};
    CtlTextSetColor(text, &white);
    // The text and the link are put on layer 1, while the picture and the button keep the layer
    // they were created with.
    FrameSetLayer(text, 1);
    const uint32_t link = FrameCreate(frame, 0, CHAR_CREATE_AD_CHILD_URL, UiCtlWebLinkProc, nullptr, L"Url");
    // The number itself travels in the pointer argument; it is not an address to read from.
    FrameSendMessage(link, UI_CTL_WEBLINK_MSG_SET_URL, reinterpret_cast<void*>((uintptr_t)AD_URL), nullptr);
    FrameSetTextStyle(link, AD_TEXT_STYLE);
    FrameSetLayer(link, 1);
    // The form is applied last, once all four children exist for it to arrange.
    FrameApplyForm(frame, L"CharCreate-AdSelvarin");
}

}  // namespace

int CharCreateAdProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The record is null until the create message has run, so the branches below must allow for
    // that.
    auto* ad = hdr->param ? static_cast<AdRecord*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The parameter is a pointer to a pointer to the card number. If either level is null,
        // card 0 is shown.
        const uint32_t* card = param ? *static_cast<const uint32_t* const*>(param) : nullptr;
        Create(hdr, card ? *card : 0);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        // The slot is cleared along with the delete so that no later message can pick up the old
        // record. The message then still goes on to FrameDefProc.
        delete ad;
        *hdr->param = nullptr;
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n && n->childCode == CHAR_CREATE_AD_CHILD_OK && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Destroying the frame leads to the branch that deletes the record, so nothing may use
            // it after this call.
            FrameDestroy(hdr->frameId);
            return 1;
        }
        break;
    }
    case CHAR_CREATE_AD_MSG_GET_PICTURE:
        // Without a record or an output pointer nothing is written, yet the message still counts
        // as handled. A caller should therefore fill its output beforehand.
        if (ad && out)
            *static_cast<CharCreateAdPicture*>(out) = ad->picture;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
