// The unlock pages' filter buttons: 32 x 32 radio buttons that stand for a
// profession (VnProfessionButtonProc) or an item type
// (VnItemTypeButtonProc), drawn from icon sheets with a check and a hover
// overlay, and the item type's tool tip.
#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "game/const/constchar.h"
#include "game/item/itemcli.h"
#include "game/ui/game/gmitemtype.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uitip.h"

namespace {

// Runs two kinds of radio button through one handler, VnFilterRun, with a table entry supplying
// what differs between them. A button keeps its value as frame user data, starting from a
// placeholder until VN_FILTER_MSG_SET_VALUE stores a real one and builds the tool tip. The buttons
// of a kind share their image lists, which are counted in on creation and out on destruction.
// Painting combines the value's picture with the button's pushed, checked and hover state.
constexpr float VN_FILTER_SIZE = 32.0f;
constexpr uint32_t VN_FILTER_PROFESSION_NONE = 11;
constexpr uint32_t VN_FILTER_ART_CHECK = 152641;
constexpr uint32_t VN_FILTER_TEXT_EMPTY = 100298;

// What tells the two kinds apart.
struct VnFilterKind {
    // The user data a button holds until its value is set.
    uint32_t initial;
    uint32_t background;
    uint32_t backgroundImages;
    uint32_t hover;
    const char* valueAssert;
    // Gives the cell of the value's normal picture; the pushed picture must be the cell right
    // after it.
    uint32_t (*imageIndex)(uint32_t value);
    const CodedString* (*tip)(TextWordArray* buffer, uint32_t value);
};

// The image lists of a kind, made with its first button and freed with its
// last.
struct VnFilterArt {
    HFrameImageList background = nullptr;
    HFrameImageList check = nullptr;
    HFrameImageList hover = nullptr;
    // Number of living buttons of the kind; the lists are loaded on the step from 0 to 1 and
    // closed on the step from 1 to 0.
    uint32_t buttons = 0;
};
// Indexed like s_vnFilterKinds. Each kind loads its own check list, though both use the same art.
VnFilterArt s_vnFilterArt[2];

const CodedString* VnFilterProfessionTip(TextWordArray* buffer, uint32_t profession) {
    return TextBufferEncodeId(buffer, ConstCharGetProfessionText(profession));
}

const CodedString* VnFilterItemTypeTip(TextWordArray* buffer, uint32_t itemType) {
    return VnItemTypeTipText(buffer, itemType);
}

// Entry 0 is the profession and entry 1 the item type; the two procedures at the end and the cell
// test in painting rely on this order. With two pictures to a value, 22 images make 11 pairs and
// 24 make 12.
const VnFilterKind s_vnFilterKinds[2] = {
    {VN_FILTER_PROFESSION_NONE, 152638, 22, 152639, "profession", VnProfessionImageIndex, VnFilterProfessionTip},
    {ITEM_TYPES, 152635, 24, 152636, "itemType", VnItemTypeImageIndex, VnFilterItemTypeTip},
};

// Gives null when the id yields no path; painting skips a null list.
HFrameImageList VnFilterLoad(uint32_t art, FrameDims dims, uint32_t images) {
    wchar_t path[3];
    if (!FileIdToPath(art, path))
        return nullptr;
    return FrameImageListLoad(2, 7, 0, FrameDims{32, 32}, dims, path, images);
}

void VnFilterArtTake(uint32_t kindIndex) {
    VnFilterArt& art = s_vnFilterArt[kindIndex];
    // The old count is tested, so just the first button loads. A list that failed to load is not
    // tried again until the count has been back to 0.
    if (art.buttons++)
        return;
    const VnFilterKind& kind = s_vnFilterKinds[kindIndex];
    ASSERT_TEXT(!art.background, "!sm_backgroundImageList");
    // A 256 x 128 sheet has room for 8 x 4 = 32 cells of 32 x 32, of which the kind's image count
    // is used.
    art.background = VnFilterLoad(kind.background, FrameDims{256, 128}, kind.backgroundImages);
    art.check = VnFilterLoad(VN_FILTER_ART_CHECK, FrameDims{32, 32}, 1);
    art.hover = VnFilterLoad(kind.hover, FrameDims{32, 32}, 1);
}

void VnFilterArtGive(uint32_t kindIndex) {
    VnFilterArt& art = s_vnFilterArt[kindIndex];
    // The zero test comes first so that the unsigned count cannot wrap. With two buttons, the
    // first call goes from 2 to 1 and returns, the second reaches 0 and closes the lists.
    if (!art.buttons || --art.buttons)
        return;
    for (HFrameImageList* list : {&art.background, &art.check, &art.hover}) {
        if (*list)
            HandleClose(*list);
        *list = nullptr;
    }
}

// A case that returns 1 answers the message completely; one that breaks also passes it to
// FrameDefProc.
int VnFilterRun(uint32_t kindIndex, const FrameMsgHdr* hdr, void* param, void* out) {
    const VnFilterKind& kind = s_vnFilterKinds[kindIndex];
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlBtnProc;
        break;
    case FRAME_MSG_CREATE:
        FrameSetUserData(id, kind.initial);
        VnFilterArtTake(kindIndex);
        break;
    case FRAME_MSG_DESTROY:
        VnFilterArtGive(kindIndex);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = FrameInsets{0, 0, 0, 0};
        return 1;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {VN_FILTER_SIZE, VN_FILTER_SIZE};
        return 1;
    case VN_FILTER_MSG_GET_VALUE:
        ASSERT_TEXT(out, kind.valueAssert);
        *static_cast<uint32_t*>(out) = FrameGetUserData(id);
        return 1;
    case VN_FILTER_MSG_SET_VALUE: {
        const uint32_t value = (uint32_t)(uintptr_t)param;
        kind.imageIndex(value);  // a value without a cell is a caller fault
        FrameSetUserData(id, value);
        TextWordArray tip;
        const CodedString* coded = kind.tip(&tip, value);
        // The size is in bytes and includes the terminating zero: 5 characters make 6 *
        // sizeof(wchar_t).
        FrameSetTip(id, 0, UiTipProc, coded, (uint32_t)((wcslen(coded) + 1) * sizeof(wchar_t)));
        FrameSetTipPlacement(id, 8, 1, {0, 0});
        FrameInvalidate(id);
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        const VnFilterArt& art = s_vnFilterArt[kindIndex];
        const uint32_t value = FrameGetUserData(id);
        // An item-type button without its type yet has no cell.
        const bool hasCell = kindIndex == 0 || value != ITEM_TYPES;
        // The bits of the layers mask are tested separately, since a paint message may ask for
        // some of them: picture, check, then hover on top.
        if ((paint.layers & 0x1) && art.background && hasCell) {
            const uint32_t image = kind.imageIndex(value) + (CtlBtnIsPushed(id) ? 1u : 0u);
            FrameAddImage(id, paint.clientRect, art.background, image, 0, nullptr);
        }
        if ((paint.layers & 0x2) && art.check && CtlBtnIsChecked(id))
            FrameAddImage(id, paint.clientRect, art.check, 0, 1, nullptr);
        if ((paint.layers & 0x4) && art.hover && FrameIsMouseOver(id))
            FrameAddImage(id, paint.clientRect, art.hover, 0, 2, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // The hover overlay depends on the mouse, so the button is redrawn when that changes.
        FrameInvalidate(id);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

}  // namespace

// Builds the tip from up to two component texts, where VN_FILTER_TEXT_EMPTY means there is no such
// part. Type 0 swaps the two, and types 40 and 12 use fixed texts. Type 40, for example, has no
// second part, so its tip is the first part alone.
const CodedString* VnItemTypeTipText(TextWordArray* buffer, uint32_t itemType) {
    uint32_t first = GmItemTypeGetComponentText(itemType, 0x10000);
    uint32_t second = GmItemTypeGetComponentText(itemType, 0x100000);
    if (itemType == 0) {
        const uint32_t swap = first;
        first = second;
        second = swap;
    } else if (itemType == 40) {
        first = 39906;
        second = VN_FILTER_TEXT_EMPTY;
    } else if (itemType == 12) {
        first = 39659;
        second = 39661;
    }
    // Both buffers must live until the final encoding, which takes pointers into them.
    TextWordArray a, b;
    if (first != VN_FILTER_TEXT_EMPTY)
        TextBufferEncode(&a, 54505, {{TEXT_PARAM_CODED1, TextEncodeId(first)}});
    if (second != VN_FILTER_TEXT_EMPTY)
        TextBufferEncode(&b, 54505, {{TEXT_PARAM_CODED1, TextEncodeId(second)}});
    // The single-part return appends, so earlier contents of the caller's buffer have to go first.
    buffer->Truncate(0);
    if (a.Count() && b.Count())
        return TextBufferEncode(buffer, 54506, {{TEXT_PARAM_CODED1, a.Ptr()}, {TEXT_PARAM_CODED1 + 1u, b.Ptr()}});
    // At least one part is required; a type with neither has no tip to give.
    ASSERT_TEXT(a.Count() || b.Count(), "codedTip");
    return TextBufferAppendCoded(buffer, a.Count() ? a.Ptr() : b.Ptr());
}

int VnProfessionButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnFilterRun(0, hdr, param, out);
}

int VnItemTypeButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnFilterRun(1, hdr, param, out);
}
