// The visibility controls of the equipment panel: when the cape, the helm
// and the two costume parts show on the character. Each is a drop-down
// menu of the part's four options; picking one asks the server (character
// message 85) and the control follows only the feature flags that come back.
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/text/text.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/char/charsrv.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlhideui.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"
#include "game/ui/uitip.h"

namespace {

// Translates between two feature-flag bits per part and one of four menu states. Each control
// frame owns an InvVisibility and a drop-down menu as child 0, whose entries are drawn by
// InvVisibilityEntryProc. A choice goes out through InvVisChosen and leaves the stored state
// alone; CHAR_MSG_VIS_FLAGS then reaches InvVisFlagsChanged, which updates state, button and tip
// together. The image lists belong to the entry class, from its registration to its
// unregistration, not to a single control.
constexpr uint32_t INV_VIS_OPTIONS = 4;
// One past the last state, 6, so it falls outside both the text and the icon table: it gets the
// fallback text and no icon.
constexpr uint32_t INV_VIS_STATE_NONE = 7;
constexpr uint32_t INV_VIS_TEXT_NONE = 100298;
constexpr uint32_t INV_VIS_MENU_STYLES = 0x280;
constexpr uint32_t INV_VIS_ALL = 0xFFFFFFFFu;
constexpr uint32_t INV_ART_VIS_ICONS = 122708;       // 128 x 64, 8 cells of 24 x 24
constexpr uint32_t INV_ART_VIS_BACKGROUNDS = 122709; // 64 x 32, 2 cells
constexpr uint32_t INV_ART_VIS_HIGHLIGHT = 122710;   // 32 x 32

// The state indexes the text and icon tables. The bits count only after an AND with the part's
// mask, which is why INV_VIS_ALL can stand for both bits of any part.
struct InvVisOption {
    uint32_t state;
    uint32_t bits;
};

// The masks of the parts must not overlap, since one flags word carries them all. The order of the
// options is the order in the menu.
struct InvVisPart {
    uint32_t mask;
    InvVisOption options[INV_VIS_OPTIONS];
    uint32_t label;
};

// The four options of a row cover the four values of its two bits. In the second row, flags of
// 0x0C give state 0, 0x04 gives 2, 0x08 gives 4 and 0 gives 3.
const InvVisPart s_invVisParts[INV_VISIBILITY_PARTS] = {
    {0x03, {{0, INV_VIS_ALL}, {2, 0x1}, {5, 0x2}, {6, 0}}, 810},
    {0x0C, {{0, INV_VIS_ALL}, {2, 0x4}, {4, 0x8}, {3, 0}}, 811},
    {0x30, {{1, INV_VIS_ALL}, {2, 0x10}, {4, 0x20}, {3, 0}}, 89052},
    {0xC0, {{1, INV_VIS_ALL}, {2, 0x40}, {4, 0x80}, {3, 0}}, 89053},
};

const uint32_t s_invVisStateTexts[] = {812, 89054, 813, 816, 814, 815, 817};

// The icon pair of each state {first, second}.
const uint32_t s_invVisIcons[7][2] = {{0, 1}, {0, 1}, {2, 3}, {6, 7}, {4, 5}, {4, 5}, {6, 7}};

HFrameImageList s_invVisIconList;
HFrameImageList s_invVisBackgroundList;
HFrameImageList s_invVisHighlightList;

struct InvVisibility {
    uint32_t frameId;
    uint32_t part;
    // The state last read from the feature flags, never a choice still waiting for its answer.
    uint32_t state;
};

InvVisibility* InvVisibilityOf(const FrameMsgHdr* hdr) {
    return static_cast<InvVisibility*>(*hdr->param);
}

// Gives null when the file id has no path; the layer drawing skips a null list.
HFrameImageList InvVisLoad(uint32_t fileId, FrameDims cell, FrameDims art, uint32_t count) {
    wchar_t path[3];
    return FileIdToPath(fileId, path) ? FrameImageListLoad(2, 7, 0, cell, art, path, count) : nullptr;
}

// The tip goes on the menu's inner button if the menu names one, else on the menu itself. It needs
// child 0 to exist and vis->state to be current.
void InvVisSetTip(const InvVisibility* vis) {
    const uint32_t menu = FrameGetChild(vis->frameId, 0);
    uint32_t button = 0;
    if (!menu || !FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button) || !button)
        button = menu;
    if (!button)
        return;
    const CodedString* text = TextEncode(
        s_invVisParts[vis->part].label, {{TEXT_PARAM_CODED1, TextEncodeId(InvVisibilityStateText(vis->state))}});
    // The size is in bytes and includes the terminator: with a 2-byte wchar_t, 5 characters make
    // 12.
    FrameSetTip(button, 0, UiTipProc, text, (uint32_t)((wcslen(text) + 1) * sizeof(wchar_t)));
}

void InvVisOpened(const InvVisibility* vis) {
    const uint32_t menu = FrameGetChild(vis->frameId, 0);
    // The same notification tells of the menu closing: entries go only into
    // an open list.
    if (!menu || !FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST))
        return;
    for (const InvVisOption& option : s_invVisParts[vis->part].options) {
        // The state, entry and record live for one pass of the loop, so their addresses are good
        // only while the send below runs.
        uint32_t state = option.state;
        UiCtlDropMenuEntryCreate entry = {0, InvVisibilityEntryProc, &state,
                                          TextEncodeId(InvVisibilityStateText(option.state))};
        UiCtlDropMenuEntry record = {option.state, nullptr, &entry};
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, &record, nullptr);
    }
}

void InvVisChosen(const InvVisibility* vis, uint32_t state) {
    // Picking the state already shown sends no request.
    if (state == vis->state)
        return;
    const InvVisPart& part = s_invVisParts[vis->part];
    for (const InvVisOption& option : part.options) {
        if (option.state == state) {
            // Sends the new bits together with the mask that limits them to this part. For part 2,
            // state 4 sends 0x20 under mask 0x30, and state 1 sends 0x30. A state that is not
            // among the options sends nothing.
            CharCliInventoryValue(part.mask & option.bits, part.mask);
            return;
        }
    }
}

void InvVisFlagsChanged(InvVisibility* vis, const uint32_t* words) {
    // The first word is tested as a mask of the flags concerned, the second holds the flags
    // themselves. A first word of 0x04 concerns part 1 alone, and the other controls ignore the
    // message.
    if (!words || !(words[0] & s_invVisParts[vis->part].mask))
        return;
    // Must come before the button message and the tip, which both use the new state.
    vis->state = InvVisibilityGetState(vis->part, words[1]);
    // The state travels as the pointer value itself, not as an address.
    if (const uint32_t menu = FrameGetChild(vis->frameId, 0))
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_BUTTON_71, reinterpret_cast<void*>((uintptr_t)vis->state),
                         nullptr);
    InvVisSetTip(vis);
}

}  // namespace

uint32_t InvVisibilityGetState(uint32_t part, uint32_t featureFlags) {
    ASSERT_TEXT(part < INV_VISIBILITY_PARTS, "part < INV_VISIBILITY_PARTS");
    const InvVisPart& row = s_invVisParts[part];
    // With flags 0x24, part 0 sees 0 and gives state 6, part 1 sees 0x04 and gives 2, part 2 sees
    // 0x20 and gives 4, and part 3 sees 0 and gives 3.
    for (const InvVisOption& option : row.options) {
        if ((featureFlags & row.mask) == (row.mask & option.bits))
            return option.state;
    }
    return INV_VIS_STATE_NONE;
}

uint32_t InvVisibilityStateText(uint32_t state) {
    return state < sizeof(s_invVisStateTexts) / sizeof(s_invVisStateTexts[0]) ? s_invVisStateTexts[state]
                                                                             : INV_VIS_TEXT_NONE;
}

int InvVisibilityEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = UiCtlStateProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // A second load without an unregister between would overwrite handles that are still open.
        ASSERT_TEXT(!s_invVisIconList, "!s_iconImageList");
        s_invVisIconList = InvVisLoad(INV_ART_VIS_ICONS, {24, 24}, {128, 64}, 8);
        s_invVisBackgroundList = InvVisLoad(INV_ART_VIS_BACKGROUNDS, {24, 24}, {64, 32}, 2);
        s_invVisHighlightList = InvVisLoad(INV_ART_VIS_HIGHLIGHT, {32, 32}, {32, 32}, 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        // Setting each handle to null lets a later registration pass its assertion.
        for (HFrameImageList* list : {&s_invVisIconList, &s_invVisBackgroundList, &s_invVisHighlightList}) {
            HandleCloseSafe(*list);
            *list = nullptr;
        }
        return 0;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {24, 24};
        return 1;
    case FRAME_MSG_LAYER_RECT: {
        const auto* part = static_cast<const FrameMsgLayerRect*>(param);
        ASSERT_TEXT(s_invVisIconList, "imageList");
        HFrameImageList list = nullptr;
        uint32_t cell = 0;
        switch (part->layer) {
        case UI_CTL_STATE_PART_BASE_ON:
            list = s_invVisBackgroundList;
            cell = 1;
            break;
        case UI_CTL_STATE_PART_BASE:
            list = s_invVisBackgroundList;
            break;
        case UI_CTL_STATE_PART_HIGHLIGHT:
            list = s_invVisHighlightList;
            break;
        case UI_CTL_STATE_PART_MARK:
        case UI_CTL_STATE_PART_MARK_ON:
            // The value is a state. State 3 takes icon cell 6 for the plain mark and 7 for the
            // mark that is on; a value of 7 or more draws no icon.
            if (part->value < 7) {
                list = s_invVisIconList;
                cell = s_invVisIcons[part->value][part->layer == UI_CTL_STATE_PART_MARK_ON ? 1 : 0];
            }
            break;
        default:
            break;
        }
        if (list)
            FrameAddImage(hdr->frameId, part->rect, list, cell, part->flags, part->outModel);
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}

int InvVisibilityProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // The part number is carried in the create pointer itself, so it is converted and not
        // dereferenced.
        const uint32_t part = (uint32_t)reinterpret_cast<uintptr_t>(*static_cast<void**>(param));
        ASSERT_TEXT(part < INV_VISIBILITY_PARTS, "part < INV_VISIBILITY_PARTS");
        auto* vis = new (MEM_ALLOC(sizeof(InvVisibility), 0)) InvVisibility{hdr->frameId, part, 0};
        // Read from the current flags at once, because the menu and the tip below start from this
        // state.
        vis->state = InvVisibilityGetState(part, CharCliGetFeatureFlags());
        *hdr->param = vis;
        uint32_t state = vis->state;
        UiCtlDropMenuCreate menu = {InvVisibilityEntryProc, &state};
        FrameCreate(hdr->frameId, INV_VIS_MENU_STYLES, 0, UiCtlDropMenuProc, &menu, nullptr);
        FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_VIS_FLAGS);
        // Comes after the menu's creation, as without child 0 there is nothing to hang the tip on.
        InvVisSetTip(vis);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (InvVisibility* vis = InvVisibilityOf(hdr)) {
            MemFree(vis);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    // Messages that arrive before the create case has stored the state, or after destroy has
    // cleared it, go to the default procedure.
    InvVisibility* vis = hdr->param ? InvVisibilityOf(hdr) : nullptr;
    if (!vis)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case INV_VIS_MSG_GET_STATE:
        ASSERT_TEXT(out, "out");
        *static_cast<uint32_t*>(out) = vis->state;
        return 1;
    case CHAR_MSG_VIS_FLAGS:
        InvVisFlagsChanged(vis, static_cast<const uint32_t*>(param));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Only the menu, child 0, is listened to. During teardown its notifications are swallowed,
        // so no entries are added and no request is sent.
        if (notify->childCode != 0 || FrameIsDestroying(hdr->frameId))
            return 1;
        if (notify->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE)
            InvVisOpened(vis);
        else if (notify->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            InvVisChosen(vis, (uint32_t)reinterpret_cast<uintptr_t>(notify->param));
        return 1;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {24, 24};
        return 1;
    case FRAME_MSG_LAYOUT:
        // The menu fills the whole client area; the default procedure still sees the layout
        // message afterwards.
        if (const uint32_t menu = FrameGetChild(hdr->frameId, 0)) {
            const auto* layout = static_cast<const FrameMsgLayout*>(param);
            FrameSetRect(menu, {0, 0}, {layout->clientWidth, layout->clientHeight});
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
