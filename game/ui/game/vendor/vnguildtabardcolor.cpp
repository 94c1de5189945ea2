// The cape's colour picker: three colours (background, emblem, pattern),
// each a colour id and a brightness, edited one at a time with a row of
// swatches and a brightness slider; and the cape record's checks shared by
// the cape page and its pickers.
#include "base/os/oserr.h"
#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlslider.h"
#include "engine/text/text.h"
#include "game/const/constcolor.h"
#include "game/const/constdeck.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlcolorpick.h"
#include "game/ui/game/vendor/vnguild.h"

// Works in place and returns whether anything changed. A word out of range becomes 0 and not the
// nearest valid value: pattern 9 turns into 0, not 8. The flags word is not looked at, so a
// clamped cape can still fail VnCapeFitsRequest.
bool VnCapeClamp(uint32_t cape[VN_CAPE_WORDS]) {
    // One limit for each word before the flags. The last entry is never used as a limit, because
    // the emblem's comes from the guild constants in the loop.
    static const uint32_t limits[VN_CAPE_FLAGS] = {256, 256, 256, VN_CAPE_PATTERNS, VN_CAPE_VARIANTS, 0};
    bool changed = false;
    for (uint32_t word = 0; word < VN_CAPE_FLAGS; ++word) {
        const uint32_t limit = word == VN_CAPE_EMBLEM ? ConstGuildGetValidEmblemCount() : limits[word];
        if (cape[word] >= limit) {
            cape[word] = 0;
            changed = true;
        }
    }
    return changed;
}

// Checks without changing anything, and unlike the clamp it includes the flags: a cape with flags
// 300 passes through VnCapeClamp unaltered and is refused here.
bool VnCapeFitsRequest(const uint32_t cape[VN_CAPE_WORDS]) {
    return cape[VN_CAPE_BACKGROUND] <= 0xFF && cape[VN_CAPE_PATTERN_COLOR] <= 0xFF &&
           cape[VN_CAPE_EMBLEM_COLOR] <= 0xFF && cape[VN_CAPE_PATTERN] < VN_CAPE_PATTERNS &&
           cape[VN_CAPE_VARIANT] < VN_CAPE_VARIANTS && cape[VN_CAPE_EMBLEM] < ConstGuildGetValidEmblemCount() &&
           cape[VN_CAPE_FLAGS] <= 0xFF;
}

namespace {

constexpr uint32_t VN_COLOR_TEXT_EMBLEM = 1029;
constexpr uint32_t VN_COLOR_TEXT_BACKGROUND = 1030;
constexpr uint32_t VN_COLOR_TEXT_PATTERN = 1031;
// The middle of the brightness range; with colour id 0 it packs to 8.
constexpr uint32_t VN_COLOR_START_BRIGHTNESS = 8;
constexpr uint32_t VN_COLOR_PICK_ROWS = 4;

// Holds the three colours unpacked and edits the one named by current. The slider and swatches
// show that colour alone, so code that changes current or loads new colours has to refresh them
// through ShowBrightness and RebuildSwatches.
class VnGuildTabardColor : public UiCtlInstance {
public:
    // Indexed by the child codes of the three radio buttons, which therefore have to stay below
    // VN_COLOR_PAIRS.
    ColorGuild colors[VN_COLOR_PAIRS] = {};
    // Child code of the button whose colour is edited. The start value has to match the button
    // that OnCreate checks.
    uint32_t current = VN_COLOR_CHILD_EMBLEM;

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Uses the low byte of each word, so 0x12C loads as 0x2C. The controls are not refreshed here;
    // that is left to the caller.
    void Load(const uint32_t* cape) {
        colors[VN_COLOR_CHILD_BACKGROUND] = ConstColorUnpackGuildColor(cape[VN_CAPE_BACKGROUND] & 0xFF);
        colors[VN_COLOR_CHILD_EMBLEM] = ConstColorUnpackGuildColor(cape[VN_CAPE_EMBLEM_COLOR] & 0xFF);
        colors[VN_COLOR_CHILD_PATTERN] = ConstColorUnpackGuildColor(cape[VN_CAPE_PATTERN_COLOR] & 0xFF);
    }
    // Writes the three colour words and leaves pattern, variant, emblem and flags as the caller
    // had them.
    void Store(uint32_t* cape) const {
        cape[VN_CAPE_BACKGROUND] = ConstColorPackGuildColor(colors[VN_COLOR_CHILD_BACKGROUND]);
        cape[VN_CAPE_EMBLEM_COLOR] = ConstColorPackGuildColor(colors[VN_COLOR_CHILD_EMBLEM]);
        cape[VN_CAPE_PATTERN_COLOR] = ConstColorPackGuildColor(colors[VN_COLOR_CHILD_PATTERN]);
    }
    void ShowBrightness() const {
        FrameSendMessage(Child(VN_COLOR_CHILD_BRIGHTNESS), CTL_SLIDER_MSG_SET_VALUE,
                         reinterpret_cast<void*>((intptr_t)colors[current].brightness), nullptr);
    }
    // Offers each colour id at the edited colour's brightness, so a swatch's index is its colour
    // id. The record points to arrays on the stack and is valid just for the duration of the send.
    void RebuildSwatches() const {
        uint32_t swatches[VN_CAPE_COLORS];
        for (uint32_t id = 0; id < VN_CAPE_COLORS; ++id)
            swatches[id] = ConstColorPackGuildColor(ColorGuild{id, colors[current].brightness});
        const GmCtlColorPickColors record = {swatches, (int32_t)colors[current].colorId};
        FrameSendMessage(Child(VN_COLOR_CHILD_PICK), GM_CTL_COLOR_MSG_SET_COLORS,
                         const_cast<GmCtlColorPickColors*>(&record), nullptr);
    }
    // Brightness is drawn before the id, in the order of the array; changing either order gives
    // other designs for the same seed. The slider is not updated and the parent is not told.
    void Randomize() {
        for (ColorGuild& pair : colors) {
            pair.brightness = RandomUnsigned() & 15;
            pair.colorId = RandomUnsigned() & 15;
        }
        RebuildSwatches();
    }
    void Changed() const { FrameNotifyParent(frameId, VN_PICKER_NOTIFY_CHANGED, nullptr, nullptr); }
};

void VnGuildTabardColor::OnCreate(void* data) {
    // data points to the create parameter, which is itself the cape pointer; either may be null,
    // and the picker then keeps its defaults.
    const auto* cape = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
    for (ColorGuild& pair : colors)
        pair = ColorGuild{0, VN_COLOR_START_BRIGHTNESS};
    if (cape)
        Load(cape);
    // Created first because it carries the group style; the other two radio buttons join its
    // group.
    FrameCreate(frameId, CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP, VN_COLOR_CHILD_EMBLEM, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_COLOR_TEXT_EMBLEM)), L"BtnEmblem");
    FrameCreate(frameId, CTL_BTN_STYLE_RADIO, VN_COLOR_CHILD_BACKGROUND, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_COLOR_TEXT_BACKGROUND)), L"BtnBackground");
    FrameCreate(frameId, CTL_BTN_STYLE_RADIO, VN_COLOR_CHILD_PATTERN, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_COLOR_TEXT_PATTERN)), L"BtnPattern");
    FrameSendMessage(Child(VN_COLOR_CHILD_EMBLEM), CTL_BTN_MSG_SET_CHECKED, reinterpret_cast<void*>(1), nullptr);

    // A provisional set at the start brightness, which the control needs at creation.
    // RebuildSwatches below replaces it with the loaded colour's brightness and selection.
    uint32_t swatches[VN_CAPE_COLORS];
    for (uint32_t id = 0; id < VN_CAPE_COLORS; ++id)
        swatches[id] = ConstColorPackGuildColor(ColorGuild{id, VN_COLOR_START_BRIGHTNESS});
    const GmCtlColorPickCreateParam pick = {swatches, 1, 0, VN_CAPE_COLORS, VN_COLOR_PICK_ROWS, -1};
    FrameCreate(frameId, 0, VN_COLOR_CHILD_PICK, GmCtlColorPickProc, const_cast<GmCtlColorPickCreateParam*>(&pick),
                L"ColorPick");
    const uint32_t slider = FrameCreate(frameId, 0, VN_COLOR_CHILD_BRIGHTNESS, UiCtlSliderProc, nullptr, L"Brightness");
    const CtlSliderRange range = {0, (int32_t)VN_CAPE_COLORS - 1};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, const_cast<CtlSliderRange*>(&range), nullptr);
    // Follows the range message, so that the value is set on a slider that already has its final
    // limits.
    ShowBrightness();
    RebuildSwatches();
    // Comes last, when the children that the form arranges exist.
    FrameApplyForm(frameId, L"VnGuildTabardColor");
}

void VnGuildTabardColor::OnNotify(void* data) {
    // Children may still notify while the picker is being destroyed, and the handlers below would
    // send messages to children that are going away.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    switch (notify->childCode) {
    case VN_COLOR_CHILD_BACKGROUND:
    case VN_COLOR_CHILD_EMBLEM:
    case VN_COLOR_CHILD_PATTERN:
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            break;
        ASSERT_TEXT(notify->childCode < VN_COLOR_PAIRS, "m_currColor < arrsize(m_colors)");
        // Set before the two refreshes, which both read it. The cape itself is unchanged by a
        // switch, so the parent is not notified.
        current = notify->childCode;
        ShowBrightness();
        RebuildSwatches();
        break;
    case VN_COLOR_CHILD_BRIGHTNESS:
        if (notify->notifyId != CTL_SLIDER_NOTIFY_CHANGED && notify->notifyId != CTL_SLIDER_NOTIFY_RELEASED)
            break;
        // Kept to four bits, the share of the packed colour that holds the brightness. The
        // swatches are drawn at this brightness and have to be rebuilt with it.
        colors[current].brightness = (uint32_t)(intptr_t)notify->param & 15;
        RebuildSwatches();
        Changed();
        break;
    case VN_COLOR_CHILD_PICK:
        if (notify->notifyId != GM_CTL_COLOR_NOTIFY_PICKED)
            break;
        // The unsigned comparison also drops negative values such as -1. The swatches need no
        // rebuilding after a valid pick, since the brightness stays the same.
        if ((uintptr_t)notify->param >= VN_CAPE_COLORS)
            break;
        colors[current].colorId = (uint32_t)(uintptr_t)notify->param;
        Changed();
        break;
    default:
        break;
    }
}

}  // namespace

// Answers the picker messages itself and passes the rest to the control instance, which reaches
// OnCreate and OnNotify.
int VnGuildTabardColorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_PICKER_MSG_RANDOMIZE:
        static_cast<VnGuildTabardColor*>(UiCtlInstanceFromMsg(hdr))->Randomize();
        return 1;
    case VN_PICKER_MSG_GET:
        ASSERT_TEXT(param, "tabard");
        static_cast<VnGuildTabardColor*>(UiCtlInstanceFromMsg(hdr))->Store(static_cast<uint32_t*>(param));
        return 1;
    case VN_PICKER_MSG_SET: {
        ASSERT_TEXT(param, "tabard");
        auto* picker = static_cast<VnGuildTabardColor*>(UiCtlInstanceFromMsg(hdr));
        // Loading replaces the colours but keeps the one being edited, so slider and swatches are
        // refreshed for it. No change is notified, because the new cape came from the caller.
        picker->Load(static_cast<const uint32_t*>(param));
        picker->ShowBrightness();
        picker->RebuildSwatches();
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildTabardColor>(hdr, param, out);
}
