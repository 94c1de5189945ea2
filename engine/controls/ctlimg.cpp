// The image-list picture and the image control.
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

// ---------------------------------------------------------------------------
// Image-list picture.

struct ListInstance {
    // A list picture counts as empty while the list is null or the index is ~0u; painting and
    // measuring both test the two together.
    uint32_t frameId = 0;
    HFrameImageList imageList = nullptr;
    uint32_t imageIndex = ~0u;  // none
};

// Takes a reference of its own, so the caller keeps and closes its handle. The new list is
// duplicated before the old one is closed: passing the very handle held here would otherwise
// release it before it is copied.
void ListSetImage(uint32_t id, ListInstance* inst, const CtlImageListRecord& image) {
    ASSERT_TEXT(image.imageList, "image.imageList");
    HFrameImageList list = HandleDuplicate(image.imageList);
    HandleCloseSafe(inst->imageList);
    inst->imageList = list;
    inst->imageIndex = image.imageIndex;
    FrameInvalidateLayers(id, CTL_LAYER_BIT_THUMB);
}

// ---------------------------------------------------------------------------
// Image control.

struct ImgInstance {
    ImgInstance() { transforms.SetChunkSize(4); }
    // The image's own size. Its ratio drives the crop and fit rules, and ImgMeasure starts from
    // it.
    FrameSize imageSize = {0, 0};
    FrameRect imageRect = {0, 0, 0, 0};  // where the whole image went at the last paint
    // A reference owned by the instance, or null, in which case nothing is painted.
    HGrMaterial material = nullptr;
    // The part of the texture to show, as size and origin in texture coordinates: {1, 1} at {0, 0}
    // is the whole texture. Cropping works on copies of these two, so a resize starts again from
    // the full window.
    FramePoint windowSize = {0, 0};
    FramePoint windowOrigin = {0, 0};
    TArray<CtlImgTransform> transforms;
};

// A null material is allowed and empties the control. Both invalidations are needed: the picture
// changes, and so may the size that ImgMeasure reports. imageRect stays as it was until the next
// paint.
void ImgSetImage(uint32_t id, ImgInstance* inst, const CtlImageRecord& image) {
    HGrMaterial material = image.material ? HandleDuplicate(image.material) : nullptr;
    HandleCloseSafe(inst->material);
    inst->material = material;
    inst->windowSize = image.windowSize;
    inst->windowOrigin = image.windowOrigin;
    inst->imageSize = image.imageSize;
    FrameInvalidate(id);
    FrameInvalidateSize(id);
}

void ImgPaint(const FrameMsgHdr* hdr, ImgInstance* inst, const FrameMsgPaint& paint) {
    // Leaving here keeps imageRect, so the point conversions go on using the last placement.
    if (!inst->material || !(paint.layers & CTL_LAYER_BIT_THUMB))
        return;
    const uint32_t id = hdr->frameId;
    FrameInvalidateSize(id);
    const float w = paint.clientWidth, h = paint.clientHeight;
    const FrameRect quad = {0, 0, w, h};
    FramePoint windowSize = inst->windowSize;
    FramePoint windowOrigin = inst->windowOrigin;
    // With none of the three bits the image is stretched over the client area whatever its ratio.
    // Either crop bit wins over FIT, and CROP_ORIGIN wins over CROP_CENTER.
    const uint32_t fit = hdr->styles & (CTL_IMG_STYLE_CROP_CENTER | CTL_IMG_STYLE_CROP_ORIGIN | CTL_IMG_STYLE_FIT);
    FrameRect drawn = quad;
    if (fit) {
        // The aspect rules divide by both sizes: without an area there is
        // nothing to place.
        if (!(w > 0 && h > 0 && inst->imageSize.width > 0 && inst->imageSize.height > 0)) {
            // An empty rectangle makes both point conversions answer {0, 0} instead of using an
            // outdated placement.
            inst->imageRect = {0, 0, 0, 0};
            return;
        }
        // Width over height of the frame and of the image. For a 200 x 200 frame and a 400 x 100
        // image a is 1 and b is 4, so the image is the wider one.
        const float a = w / h;
        const float b = inst->imageSize.width / inst->imageSize.height;
        const bool wider = b >= a;
        if (fit & (CTL_IMG_STYLE_CROP_CENTER | CTL_IMG_STYLE_CROP_ORIGIN)) {
            // When cropping, s is the visible share of the image on each axis: {0.25, 1} in that
            // example. Dividing the frame by it gives the size of the whole image at this scale,
            // 800 x 200.
            const FramePoint s = wider ? FramePoint{a / b, 1} : FramePoint{1, b / a};
            const float fullW = w / s.x, fullH = h / s.y;
            if (fit & CTL_IMG_STYLE_CROP_ORIGIN) {
                inst->imageRect = {0, 0, fullW, fullH};
            } else {
                // The whole image is centred and may reach past the frame: x runs from -300 to 500
                // in the example. The texture origin moves by half of the hidden share, 0.375,
                // which shows 0.375 to 0.625. This has to use windowSize before it is scaled
                // below.
                const float x0 = (w - fullW) / 2, y0 = (h - fullH) / 2;
                inst->imageRect = {x0, y0, x0 + fullW, y0 + fullH};
                windowOrigin.x += windowSize.x * 0.5f * (1 - s.x);
                windowOrigin.y += windowSize.y * 0.5f * (1 - s.y);
            }
            windowSize = {windowSize.x * s.x, windowSize.y * s.y};
        } else {
            // When fitting, s is the share of the frame that the image covers: {1, 0.25} in the
            // example, which gives a band from y 75 to 125. The texture window stays whole because
            // nothing is cut off.
            const FramePoint s = wider ? FramePoint{1, a / b} : FramePoint{b / a, 1};
            const float x0 = w / 2 * (1 - s.x), y0 = h / 2 * (1 - s.y);
            drawn = {x0, y0, x0 + w * s.x, y0 + h * s.y};
            inst->imageRect = drawn;
        }
    } else {
        inst->imageRect = quad;
    }
    // The model is asked for just when there are transforms to put on it; otherwise it stays null
    // and the work ends after the quad is added.
    const bool transforms = inst->transforms.Count() != 0;
    HGrModel model = nullptr;
    FrameAddMaterial(id, drawn, inst->material, windowSize, windowOrigin, CTL_LAYER_THUMB,
                     transforms ? &model : nullptr);
    if (!model)
        return;
    for (unsigned i = 0; i < inst->transforms.Count(); ++i) {
        const CtlImgTransform& t = inst->transforms[i];
        // The texture transform is shared state that each basis is applied to, so it is reset
        // every time round; without that an entry would build on the one before.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformApplyBasis(GR_TRANSFORM_TEXTURE, t.x, t.y, t.z);
        GrModelSetTextureTransform(model, t.number);
    }
    // Drops the reference obtained from FrameAddMaterial; the layer keeps the model.
    HandleClose(model);
}

// Shrinks the image to the room offered, keeps its ratio and never enlarges it. An offer of 0 or
// less on an axis means no limit. A 400 x 100 image offered 200 x 20 becomes 200 x 50 and then 80
// x 20; the second step can only narrow it further, so the width limit still holds.
FrameSize ImgMeasure(const ImgInstance* inst, const FrameMsgMeasure& measure) {
    FrameSize size = inst->imageSize;
    if (measure.availWidth > 0 && size.width > measure.availWidth) {
        size.height *= measure.availWidth / size.width;
        size.width = measure.availWidth;
    }
    if (measure.availHeight > 0 && size.height > measure.availHeight) {
        size.width *= measure.availHeight / size.height;
        size.height = measure.availHeight;
    }
    return size;
}

}  // namespace

// Each message goes on to FrameDefProc after it is handled here, destruction included, so nothing
// after the switch may use the instance.
int CtlImageListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        ListInstance* inst = CtlInstanceCreate<ListInstance>(hdr);
        inst->frameId = id;
        FrameSetMouseFlags(id, 0, ~0u);
        // The create parameter points to a record pointer. If that pointer is null, the picture
        // starts empty.
        if (const auto* image = *static_cast<const CtlImageListRecord* const*>(param))
            ListSetImage(id, inst, *image);
        break;
    }
    case FRAME_MSG_DESTROY: {
        ASSERT_TEXT(*hdr->param, "obj");
        // ListInstance has no destructor that closes the list, so this has to come before the
        // instance is freed.
        HandleCloseSafe(CtlInstanceFromMsg<ListInstance>(hdr)->imageList);
        CtlInstanceDestroy<ListInstance>(hdr);
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const ListInstance* inst = CtlInstanceFromMsg<ListInstance>(hdr);
        if (inst->imageList && inst->imageIndex != ~0u && (paint->layers & CTL_LAYER_BIT_THUMB))
            FrameAddImage(id, {0, 0, paint->clientWidth, paint->clientHeight}, inst->imageList, inst->imageIndex,
                          CTL_LAYER_THUMB, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The size is that of a cell in the list, whatever room is offered, and zero while the
        // picture is empty.
        const ListInstance* inst = CtlInstanceFromMsg<ListInstance>(hdr);
        FrameSize size = {0, 0};
        if (inst->imageList && inst->imageIndex != ~0u)
            size = FrameImageListGetImageDims(inst->imageList);
        *static_cast<const FrameMsgMeasure*>(param)->size = size;
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        FrameNotifyParent(id, CTL_IMAGELIST_NOTIFY_MOUSE_DOWN, param, nullptr);
        break;
    case FRAME_MSG_MOUSE_HOVER:
        FrameNotifyParent(id, CTL_IMAGELIST_NOTIFY_HOVER, param, nullptr);
        break;
    case FRAME_MSG_DRAG_END:
        FrameNotifyParent(id, CTL_IMAGELIST_NOTIFY_DRAG, param, nullptr);
        break;
    case CTL_IMAGELIST_MSG_GET_IMAGE: {
        ASSERT_TEXT(out, "image");
        const ListInstance* inst = CtlInstanceFromMsg<ListInstance>(hdr);
        auto* image = static_cast<CtlImageListRecord*>(out);
        // The receiver gets a new reference and must close it; it stays valid after the control is
        // destroyed.
        image->imageList = inst->imageList ? HandleDuplicate(inst->imageList) : nullptr;
        image->imageIndex = inst->imageIndex;
        break;
    }
    case CTL_IMAGELIST_MSG_GET_INDEX:
        ASSERT_TEXT(out, "imageIndex");
        *static_cast<uint32_t*>(out) = CtlInstanceFromMsg<ListInstance>(hdr)->imageIndex;
        break;
    case CTL_IMAGELIST_MSG_SET_INDEX: {
        ListInstance* inst = CtlInstanceFromMsg<ListInstance>(hdr);
        ASSERT_TEXT(inst->imageList, "m_imageList");
        // The index travels in the pointer value itself, not in memory it points to. ~0u blanks
        // the picture while keeping the list.
        inst->imageIndex = (uint32_t)reinterpret_cast<uintptr_t>(param);
        FrameInvalidateLayers(id, CTL_LAYER_BIT_THUMB);
        break;
    }
    case CTL_IMAGELIST_MSG_SET_IMAGE: {
        const auto* image = static_cast<const CtlImageListRecord*>(param);
        ASSERT_TEXT(image && image->imageList, "image.imageList");
        ListSetImage(id, CtlInstanceFromMsg<ListInstance>(hdr), *image);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Either output may be null. The message hands over a reference, so it is closed here when the
// caller does not want the list.
void CtlImageListGetImage(uint32_t frameId, HFrameImageList* imageList, uint32_t* imageIndex) {
    CtlImageListRecord image = {nullptr, ~0u};
    FrameSendMessage(frameId, CTL_IMAGELIST_MSG_GET_IMAGE, nullptr, &image);
    if (imageList)
        *imageList = image.imageList;
    else
        HandleCloseSafe(image.imageList);
    if (imageIndex)
        *imageIndex = image.imageIndex;
}

uint32_t CtlImageListGetIndex(uint32_t frameId) {
    uint32_t index = ~0u;
    FrameSendMessage(frameId, CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &index);
    return index;
}

void CtlImageListSetImage(uint32_t frameId, HFrameImageList imageList, uint32_t imageIndex) {
    CtlImageListRecord image = {imageList, imageIndex};
    FrameSendMessage(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image, nullptr);
}

// The image control passes nothing on: it is the bottom of its stack and
// answers for itself alone.
int CtlImgProc(const FrameMsgHdr* hdr, void* param, void*) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ImgInstance* inst = CtlInstanceCreate<ImgInstance>(hdr);
        FrameSetMouseFlags(id, 0, ~0u);
        if (const auto* image = *static_cast<const CtlImageRecord* const*>(param))
            ImgSetImage(id, inst, *image);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        // Destruction may come with an empty slot. The test is needed because CtlInstanceFromMsg
        // asserts on one, whereas CtlInstanceDestroy accepts it.
        if (*hdr->param)
            HandleCloseSafe(CtlInstanceFromMsg<ImgInstance>(hdr)->material);
        CtlInstanceDestroy<ImgInstance>(hdr);
        return 1;
    case FRAME_MSG_PAINT:
        ImgPaint(hdr, CtlInstanceFromMsg<ImgInstance>(hdr), *static_cast<const FrameMsgPaint*>(param));
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = ImgMeasure(CtlInstanceFromMsg<ImgInstance>(hdr), *measure);
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN:
        FrameNotifyParent(id, CTL_IMG_NOTIFY_MOUSE_DOWN, param, nullptr);
        return 1;
    case FRAME_MSG_MOUSE_HOVER:
        FrameNotifyParent(id, CTL_IMG_NOTIFY_HOVER, param, nullptr);
        return 1;
    case FRAME_MSG_DRAG_END:
        FrameNotifyParent(id, CTL_IMG_NOTIFY_DRAG, param, nullptr);
        return 1;
    // Image points run from 0 to 1 with y down from the top, while frame y grows upward, hence the
    // 1 - y. With a 400 x 100 image cropped at the centre of a 100 x 100 frame, imageRect spans x
    // -150 to 250, so {0, 0} maps to {-150, 100}. Results are not clamped to the frame.
    case CTL_IMG_MSG_IMAGE_TO_FRAME: {
        const auto* point = static_cast<const CtlImgPoint*>(param);
        ASSERT_TEXT(point && point->out, "point.out");
        const FrameRect& r = CtlInstanceFromMsg<ImgInstance>(hdr)->imageRect;
        *point->out = {point->x * (r.x1 - r.x0) + r.x0, (1 - point->y) * (r.y1 - r.y0) + r.y0};
        return 1;
    }
    case CTL_IMG_MSG_FRAME_TO_IMAGE: {
        const auto* point = static_cast<const CtlImgPoint*>(param);
        ASSERT_TEXT(point && point->out, "point.out");
        const FrameRect& r = CtlInstanceFromMsg<ImgInstance>(hdr)->imageRect;
        // Before the first paint, or after one without an area, both extents are 0 and the
        // division has to be avoided.
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        if (w == 0 || h == 0)
            *point->out = {0, 0};
        else
            *point->out = {(point->x - r.x0) / w, 1 - (point->y - r.y0) / h};
        return 1;
    }
    case CTL_IMG_MSG_SET_IMAGE: {
        ASSERT_TEXT(*hdr->param, "prop");
        ASSERT_TEXT(param, "image");
        ImgSetImage(id, CtlInstanceFromMsg<ImgInstance>(hdr), *static_cast<const CtlImageRecord*>(param));
        return 1;
    }
    case CTL_IMG_MSG_SET_TRANSFORMS: {
        const auto* list = static_cast<const CtlImgTransforms*>(param);
        ASSERT_TEXT(list && (!list->count || list->transforms), "transforms");
        ImgInstance* inst = CtlInstanceFromMsg<ImgInstance>(hdr);
        // The new list replaces the old one completely, so a count of 0 removes all transforms.
        // The entries are copied and the sender's array is not kept.
        inst->transforms.Truncate(0);
        for (uint32_t i = 0; i < list->count; ++i)
            inst->transforms.Add(list->transforms[i]);
        FrameInvalidate(id);
        return 1;
    }
    default:
        return 0;
    }
}

void CtlImgSetImage(uint32_t frameId, HGrMaterial material, FrameSize imageSize, FramePoint windowSize,
                    FramePoint windowOrigin) {
    // The record's order differs from the parameter order: the image size comes last.
    CtlImageRecord image = {material, windowSize, windowOrigin, imageSize};
    FrameSendMessage(frameId, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
}
