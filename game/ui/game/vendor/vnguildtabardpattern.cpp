// The cape's pattern picker (a pattern and its variant, stepped with four
// arrow buttons) and the arrow button itself, which the cape page's zoom
// button uses too.
#include "base/os/oserr.h"
#include "base/rtl/random.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/vendor/vnguild.h"

// Steps a pattern and variant pair with four arrows and draws the arrows themselves. A button
// click reaches the picker's OnNotify, the function here moves the pair, and the parent is told to
// fetch the result with VN_PICKER_MSG_GET. Loading, stepping and randomizing all keep both numbers
// below their counts, which the stepping relies on. The arrows are ordinary push buttons
// subclassed with VnArrowButtonProc, whose class flags choose the face from one image list shared
// by all of them.
void VnPatternStep(uint32_t button, uint32_t* pattern, uint32_t* variant) {
    // The values are unsigned, so zero is tested before subtracting; pattern 0 goes back to
    // VN_CAPE_PATTERNS - 1.
    const auto back = [pattern] { *pattern = *pattern == 0 ? VN_CAPE_PATTERNS - 1 : *pattern - 1; };
    const auto forward = [pattern] { *pattern = *pattern + 1 >= VN_CAPE_PATTERNS ? 0 : *pattern + 1; };
    switch (button) {
    // The large arrows change the pattern and leave the variant alone.
    case VN_PATTERN_CHILD_LEFT_LARGE:
        back();
        break;
    case VN_PATTERN_CHILD_LEFT:
        // At variant 0 the variant is first set to the full count, so the decrement below lands on
        // the last one instead of wrapping below zero. Pattern 3, variant 0 becomes pattern 2,
        // variant VN_CAPE_VARIANTS - 1.
        if (*variant == 0) {
            *variant = VN_CAPE_VARIANTS;
            back();
        }
        --*variant;
        break;
    case VN_PATTERN_CHILD_RIGHT:
        // The reverse of the left arrow: passing the last variant starts at variant 0 of the next
        // pattern, and after the last pattern at pattern 0.
        if (++*variant >= VN_CAPE_VARIANTS) {
            *variant = 0;
            forward();
        }
        break;
    case VN_PATTERN_CHILD_RIGHT_LARGE:
        forward();
        break;
    default:
        break;
    }
}

// The images lie in pairs, normal then pushed, so only the first index is chosen: flags 0 give
// images 2 and 3, flags 8 give 8 and 9. Flags are compared as whole values, not as bits. For other
// values it returns false and leaves both outputs untouched.
bool VnArrowButtonImages(uint32_t classFlags, uint32_t* normal, uint32_t* pushed) {
    uint32_t first;
    switch (classFlags) {
    case 1:
        first = 0;
        break;
    case 0:
        first = 2;
        break;
    case 2:
        first = 4;
        break;
    case 4:
        first = 6;
        break;
    case 8:
        first = 8;
        break;
    default:
        return false;
    }
    *normal = first;
    *pushed = first + 1;
    return true;
}

namespace {

constexpr uint32_t VN_PATTERN_TEXT = 1028;
// Five pairs of a normal and a pushed face, matching the highest index, 9, that
// VnArrowButtonImages can return.
constexpr uint32_t VN_ARROW_IMAGES = 10;
constexpr uint32_t VN_ARROW_SIZE = 21;
HFrameImageList s_vnArrowImages;

class VnGuildTabardPattern : public UiCtlInstance {
public:
    uint32_t pattern = 0;
    uint32_t variant = 0;

    void OnCreate(void* data) override {
        const auto* cape = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        if (cape)
            Load(cape);
        FrameCreate(frameId, 0x4000, VN_PATTERN_CHILD_TEXT, CtlTextProc,
                    const_cast<CodedString*>(TextEncodeId(VN_PATTERN_TEXT)), L"TxtPattern");
        // Ties each child code, which VnPatternStep switches on, to the flags that pick its face
        // in VnArrowButtonImages. Both must agree or an arrow would point one way and step the
        // other.
        static const struct {
            uint32_t code;
            uint32_t flags;
            const wchar_t* name;
        } arrows[] = {
            {VN_PATTERN_CHILD_LEFT_LARGE, 1, L"BtnLeftLarge"},
            {VN_PATTERN_CHILD_LEFT, 0, L"BtnLeft"},
            {VN_PATTERN_CHILD_RIGHT, 2, L"BtnRight"},
            {VN_PATTERN_CHILD_RIGHT_LARGE, 4, L"BtnRightLarge"},
        };
        for (const auto& arrow : arrows) {
            const uint32_t button = FrameCreate(frameId, CTL_BTN_STYLE_NO_BOX, arrow.code, UiCtlBtnProc, nullptr,
                                                arrow.name);
            // The flags given here come back in the message header's classFlags, where the paint
            // code reads them.
            FrameSubclass(button, VnArrowButtonProc, arrow.flags);
        }
        FrameApplyForm(frameId, L"VnGuldTabardPattern");
    }
    void OnNotify(void* data) override {
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        // The range test needs the four arrow codes to be consecutive, with the large left arrow
        // lowest and the large right one highest.
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED || notify->childCode < VN_PATTERN_CHILD_LEFT_LARGE ||
            notify->childCode > VN_PATTERN_CHILD_RIGHT_LARGE)
            return;
        VnPatternStep(notify->childCode, &pattern, &variant);
        FrameNotifyParent(frameId, VN_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
    }
    void Load(const uint32_t* cape) {
        // A cape from the server may be out of range: the pickers step
        // within the counts.
        pattern = cape[VN_CAPE_PATTERN] < VN_CAPE_PATTERNS ? cape[VN_CAPE_PATTERN] : 0;
        variant = cape[VN_CAPE_VARIANT] < VN_CAPE_VARIANTS ? cape[VN_CAPE_VARIANT] : 0;
    }
    // Pattern and variant come from the picker, but the flags entry is carried over from the
    // guild's present cape, so choosing a pattern does not reset it. Without a guild or a cape the
    // flags are 0.
    void Store(uint32_t* cape) const {
        cape[VN_CAPE_PATTERN] = pattern;
        cape[VN_CAPE_VARIANT] = variant;
        const uint32_t guild = GuildCliGetPlayerGuildId();
        const uint32_t* current = guild ? GuildCliGetCape(guild) : nullptr;
        cape[VN_CAPE_FLAGS] = current ? current[VN_CAPE_FLAGS] : 0;
    }
    // Draws both numbers independently, so the pair already set can come up again.
    void Randomize() {
        pattern = RandomUnsigned() % VN_CAPE_PATTERNS;
        variant = RandomUnsigned() % VN_CAPE_VARIANTS;
    }
};

}  // namespace

// The picker messages change or read the pair without sending a change notification; that comes
// from an arrow click in OnNotify.
int VnGuildTabardPatternProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_PICKER_MSG_RANDOMIZE:
        static_cast<VnGuildTabardPattern*>(UiCtlInstanceFromMsg(hdr))->Randomize();
        return 1;
    case VN_PICKER_MSG_GET:
        ASSERT_TEXT(param, "tabard");
        static_cast<VnGuildTabardPattern*>(UiCtlInstanceFromMsg(hdr))->Store(static_cast<uint32_t*>(param));
        return 1;
    case VN_PICKER_MSG_SET:
        ASSERT_TEXT(param, "tabard");
        static_cast<VnGuildTabardPattern*>(UiCtlInstanceFromMsg(hdr))->Load(static_cast<const uint32_t*>(param));
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildTabardPattern>(hdr, param, out);
}

int VnArrowButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        wchar_t path[3];
        // Loaded once for all arrow buttons; if this fails the handle stays null and the
        // background is left without an image.
        if (!s_vnArrowImages && FileIdToPath(VN_ARROW_ART_FILE, path))
            s_vnArrowImages = FrameImageListLoad(2, 7, 0, FrameDims{VN_ARROW_SIZE, VN_ARROW_SIZE},
                                                 FrameDims{128, 64}, path, VN_ARROW_IMAGES);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_vnArrowImages) {
            HandleClose(s_vnArrowImages);
            s_vnArrowImages = nullptr;
        }
        break;
    case FRAME_MSG_LAYER_RECT: {
        // The arrow's image is the button's face, drawn where the push
        // button draws its own; no check box.
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        // Other layers go on to FrameDefProc. The box layer is claimed but gets no image, which is
        // how the check box is kept away.
        if (record->layer != CTL_PART_BACKGROUND && record->layer != CTL_PART_BOX)
            break;
        // Cleared first, because the box layer, missing images and unknown flags all return
        // without adding a model.
        if (record->outModel)
            *record->outModel = nullptr;
        uint32_t normal = 0, pushed = 0;
        // The dispatch bit is masked out since VnArrowButtonImages compares exact values; with it
        // set, no case would match.
        if (record->layer == CTL_PART_BACKGROUND && s_vnArrowImages &&
            VnArrowButtonImages(hdr->classFlags & ~CLASS_FLAG_DISPATCHABLE, &normal, &pushed))
            IUiCtlAddImage(hdr->frameId, record->rect, s_vnArrowImages, CtlBtnIsPushed(hdr->frameId) ? pushed : normal,
                           record->flags, record->outModel);
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        if (out)
            *static_cast<FrameInsets*>(out) = FrameInsets{0, 0, 0, 0};
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {(float)VN_ARROW_SIZE, (float)VN_ARROW_SIZE};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
