// The item image of the book's pages and covers: a picture from an archive
// file or a composite's UI texture, as a 64 x 64 icon or a large picture,
// greyed when asked.
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/gr/grtexmod.h"
#include "game/composite/composite.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"

namespace {

// Shows one item picture in a frame that owns a single image control as child 0. A set message
// reaches BookItemImageProc, which hands its record to BookImage::Set; this makes a texture, wraps
// it in a material and sends that to the child. Layout and measuring are passed on to the child,
// so the frame takes its size from the picture.
constexpr uint32_t BOOK_IMAGE_CHILD_STYLES = 0x380;
constexpr uint32_t BOOK_IMAGE_TEXTURE_FLAGS = 48;
constexpr uint32_t BOOK_IMAGE_TEXTURE_FLAGS_GREY = 112;
constexpr uint32_t BOOK_IMAGE_TEXTURE_OP = 7;
constexpr uint32_t BOOK_IMAGE_LAYER_FLAGS = 402;
constexpr uint32_t BOOK_IMAGE_MATERIAL_FLAGS = 992;
constexpr uint32_t BOOK_IMAGE_PLACE_FILL = 96;
constexpr uint32_t BOOK_IMAGE_MEASURE_FLAGS = 20;
// Grey: brightness, contrast, hue, saturation, value.
constexpr float BOOK_IMAGE_GREY[5] = {0, 1, 0, 0.3f, 0.8f};

// Gives a texture handle that the caller closes, or null when a file picture has no id or no path.
// The composite branch returns first, so the flags below apply to file pictures alone.
HGrTexture BookImageTexture(const BookItemImage& image) {
    if (!image.fromFile)
        return CompositeLoadUiTexture(image.fileId);
    wchar_t path[3];
    if (!image.fileId || !FileIdToPath(image.fileId, path))
        return nullptr;
    // A picture to be greyed is loaded with 112 in place of 48, as Set changes its colours
    // afterwards.
    const uint32_t flags = image.grey ? BOOK_IMAGE_TEXTURE_FLAGS_GREY : BOOK_IMAGE_TEXTURE_FLAGS;
    IBookPictureCall(image.fileId, flags);
    return GrTextureCreateFromFile(path, flags);
}

class BookImage : public UiCtlInstance {
public:
    uint32_t Child() const { return FrameGetChild(frameId, 0); }
    void OnCreate(void*) override {
        FrameCreate(frameId, BOOK_IMAGE_CHILD_STYLES, 0, CtlImgProc, nullptr, nullptr);
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams params = {0, 0, 0, 0, 0, 0, 0};
        FrameMarginsPlace(Child(), BOOK_IMAGE_PLACE_FILL, &margins, &params);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (!measure->size)
            return;
        FrameRect margins = {0, 0, measure->availWidth, measure->availHeight};
        FrameSize occupied = {0, 0};
        FrameMarginsParams params = {0, 0, 0, 0, 0, 0, 0};
        FrameMarginsMeasure(Child(), BOOK_IMAGE_MEASURE_FLAGS, &margins, &occupied, &params);
        *measure->size = occupied;
    }
    void Set(const BookItemImage& image) {
        // The id is stored before loading, so it is kept even when no texture can be made.
        FrameSetUserData(frameId, image.fileId);
        HGrTexture texture = BookImageTexture(image);
        HGrMaterial material = nullptr;
        if (texture) {
            if (image.grey)
                GrTextureAdjustColor(texture, BOOK_IMAGE_GREY[0], BOOK_IMAGE_GREY[1], BOOK_IMAGE_GREY[2],
                                     BOOK_IMAGE_GREY[3], BOOK_IMAGE_GREY[4]);
            const uint32_t op = BOOK_IMAGE_TEXTURE_OP, layerFlags = BOOK_IMAGE_LAYER_FLAGS;
            material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, BOOK_IMAGE_MATERIAL_FLAGS, 0);
            // The material is built by now, so the local texture handle is given up here; the
            // material goes the same way after the message.
            HandleClose(texture);
        } else {
            LogMsgA(LOG_DIAGNOSTIC, "Book: no picture for file %u", image.fileId);
        }
        // Without a texture the material is null, but the record is still sent, so a failed load
        // replaces the earlier picture.
        CtlImageRecord record = {material, {0, 0}, {0, 0}, {0, 0}};
        // Size 0 shows the whole texture at 64 x 64. Size 1 shows its upper part at 240 x 330: on
        // a 256 x 512 texture, 0.9375 x 256 = 240 and 0.64453125 x 512 = 330, one texel to a unit.
        // Another size leaves the zero record.
        if (image.size == 0)
            record = {material, {1, 1}, {0, 0}, {64, 64}};
        else if (image.size == 1)
            record = {material, {0.9375f, 0.64453125f}, {0, 0}, {240, 330}};
        FrameSendMessage(Child(), CTL_IMG_MSG_SET_IMAGE, &record, nullptr);
        if (material)
            HandleClose(material);
        FrameInvalidateSize(frameId);
    }
};

}  // namespace

int BookItemImageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The set message is answered with 1 even when it carries no record, and the picture then
    // stays as it was.
    if (hdr->msgId == BOOK_ITEM_IMAGE_MSG_SET) {
        if (param)
            static_cast<BookImage*>(UiCtlInstanceFromMsg(hdr))->Set(*static_cast<const BookItemImage*>(param));
        return 1;
    }
    return UiCtlInstanceRun<BookImage>(hdr, param, out);
}
