// The creation-preparation page of the pre-game scene: PvE or PvP as two
// cards of the card selection, enabled by the chapters the account may play
// on each side, with Back and Next.
#include "game/ui/uipregame.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/gr/grtexmod.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"
#include "game/ui/uicardselect.h"

namespace {

// The buttons, title and cards exist from creation on; the two restriction texts are made by
// OnHover on first need, so a lookup of either code can come back as 0.
enum : uint32_t {
    CHILD_TITLE = 1,
    CHILD_CARDS = 2,
    CHILD_BACK = 3,
    CHILD_NEXT = 4,
    CHILD_PVM_RESTRICT = 5,
    CHILD_PVP_RESTRICT = 6,
};

// These values serve as index into CARDS_TABLE and masks, as the card index in the card messages,
// and as the side handed to the parent, so table order and numbering must change together.
enum : uint32_t {
    CARD_PVM = 0,
    CARD_PVP = 1,
    CARDS = 2,
};

struct UiPregamePvpCard {
    uint32_t textureFile;
    uint32_t textId;
    uint32_t restrictCode;
    const wchar_t* restrictName;
    uint32_t restrictTextId;
};
const UiPregamePvpCard CARDS_TABLE[CARDS] = {
    {164471, 380, CHILD_PVM_RESTRICT, L"TxtPvmRestrict", 384},
    {164473, 382, CHILD_PVP_RESTRICT, L"TxtPvpRestrict", 85988},
};

constexpr uint32_t CLICK_SOUND_FILE = 175328;
constexpr float RESTRICT_FADE_SECONDS = 0.5f;

// Allocated in the create handler and freed in the destroy handler through the frame's param slot.
// The masks are read once at creation, so a later change of the account's chapters does not reach
// an open page.
struct UiPregamePvpInstance {
    uint32_t masks[CARDS];  // chapter masks the cards were made with
};

UiPregamePvpInstance* UiPregamePvpGetInstance(const FrameMsgHdr* hdr) {
    return static_cast<UiPregamePvpInstance*>(*hdr->param);
}

uint32_t ChapterMask(uint32_t card) {
    return card == CARD_PVM ? MissionCliGetPvmChapterMask() : MissionCliGetPvpChapterMask();
}

void PlayClick() {
    wchar_t path[3];
    FileIdToPath(CLICK_SOUND_FILE, path);
    UiPlaySound(path, false);
}

uint32_t MakeButton(uint32_t page, uint32_t code, uint32_t styles, const wchar_t* name, uint32_t textId) {
    const uint32_t child = FrameCreate(page, styles, code, UiCtlBtnProc, nullptr, name);
    CtlBtnSetCodedText(child, TextEncodeId(textId));
    return child;
}

// A text in the tooltip look: the title's own text skin, or the tooltip
// frame pushed on a plain text (the restriction notes).
uint32_t MakeText(uint32_t page, uint32_t code, uint32_t styles, const wchar_t* name, uint32_t textId, bool tip) {
    const uint32_t child = FrameCreate(page, styles, code, tip ? CtlTextProc : UiCtlTipTextProc, nullptr, name);
    if (tip)
        FrameSubclass(child, UiCtlTipProc, 0);
    CtlTextSetCodedText(child, TextEncodeId(textId));
    return child;
}

// The text message addresses the card by index, so the card has to be added first, and cards must
// be added in table order for index and position to agree. The local material and texture handles
// are closed only after both messages have been sent.
void UiPregamePvpAddCard(uint32_t cards, uint32_t index, bool enabled) {
    wchar_t path[3];
    FileIdToPath(CARDS_TABLE[index].textureFile, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 64);
    // A side the account may not play shows greyed.
    if (!enabled)
        GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
    const uint32_t op = 0, layerFlags = 0x180;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 256, 0);
    UiCardSelectAdd add = {enabled ? 1u : 0u, material, 0, 0, 1, 1};
    FrameSendMessage(cards, UI_CARDSELECT_MSG_ADD, &add, nullptr);
    UiCardSelectSetText text = {index, 0, 0, TextEncodeId(CARDS_TABLE[index].textId)};
    FrameSendMessage(cards, UI_CARDSELECT_MSG_SET_TEXT, &text, nullptr);
    if (material)
        HandleClose(material);
    if (texture)
        HandleClose(texture);
}

void UiPregamePvpOnCreate(const FrameMsgHdr* hdr) {
    const uint32_t page = hdr->frameId;
    // Placement new on raw memory, which is why the destroy handler calls the destructor itself
    // and then MemFree. The pointer is stored before any child is created, so a notification sent
    // during creation already finds an instance, with its masks still zero.
    auto* instance = new (MEM_ALLOC(sizeof(UiPregamePvpInstance), 0)) UiPregamePvpInstance{};
    *hdr->param = instance;
    MakeButton(page, CHILD_BACK, 0x22000, L"Back", 27);
    MakeButton(page, CHILD_NEXT, 0x24000, L"Next", 28);
    FrameSetLayer(MakeText(page, CHILD_TITLE, 0x24000, L"Title", 379, false), 1);
    const UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0, 1, 4};
    const uint32_t cards =
        FrameCreate(page, FRAME_STYLE_FILL_PARENT, CHILD_CARDS, UiCardSelectProc, const_cast<UiCardSelectParams*>(&params), L"Cards");
    FrameSetLayer(cards, -1);
    FrameSetTextStyle(cards, 9);
    for (uint32_t i = 0; i < CARDS; ++i) {
        instance->masks[i] = ChapterMask(i);
        UiPregamePvpAddCard(cards, i, instance->masks[i] != 0);
    }
    // PvE wins when both sides are open. Masks {0, 4} select card 1, and masks {0, 0} leave -1, in
    // which case no selection is sent at all.
    uint32_t selected = instance->masks[CARD_PVM] ? CARD_PVM : instance->masks[CARD_PVP] ? CARD_PVP : (uint32_t)-1;
    if (selected != (uint32_t)-1)
        FrameSendMessage(cards, UI_CARDSELECT_MSG_SET_SELECTED, &selected, nullptr);
    // Applied once the children exist; OnHover applies the same form again after it adds a
    // restriction text.
    FrameApplyForm(page, L"CharCreate-PvpPvm");
}

void Back(uint32_t page) {
    FrameEnable(page, 0);
    FrameNotifyParent(page, UI_PREGAME_PVP_NOTIFY_BACK, nullptr, nullptr);
    PlayClick();
}

// Reached from the Next button with click true and from a chosen card with click false; only the
// button plays the click sound here. The side stays -1 if the cards frame is not found or leaves
// the output untouched.
void Next(uint32_t page, bool click) {
    uint32_t side = (uint32_t)-1;
    if (uint32_t cards = FrameGetChild(page, CHILD_CARDS))
        FrameSendMessage(cards, UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &side);
    // With neither side allowed no card is selected and there is nothing to
    // prepare.
    if (side == (uint32_t)-1) {
        LogMsgA(LOG_WARNING, "Character creation: no side is selected");
        return;
    }
    // The parent gets a pointer to a local variable, so it has to copy the side before the call
    // returns.
    FrameNotifyParent(page, UI_PREGAME_PVP_NOTIFY_NEXT, &side, nullptr);
    if (click)
        PlayClick();
}

// Shows the restriction text only for a closed side. With masks {3, 0}, hovering card 1 creates
// child 6 with text 85988 and fades it in over half a second; card 0 returns early. The index is
// checked first because it subscripts both masks and the table.
void OnHover(uint32_t page, const UiPregamePvpInstance& instance, const UiCardSelectNotify& hover) {
    if (hover.index >= CARDS || instance.masks[hover.index])
        return;
    const UiPregamePvpCard& card = CARDS_TABLE[hover.index];
    uint32_t text = FrameGetChild(page, card.restrictCode);
    if (hover.value) {
        if (!text) {
            text = MakeText(page, card.restrictCode, 0x24000, card.restrictName, card.restrictTextId, true);
            FrameApplyForm(page, L"CharCreate-PvpPvm");
        }
        FrameFadeOpacity(text, 0, 1, RESTRICT_FADE_SECONDS, 0);
    } else if (text) {
        // The text is faded out but not destroyed, so the next hover finds it by its code and only
        // fades it in again.
        FrameFadeOpacity(text, 1, 0, RESTRICT_FADE_SECONDS, 0);
    }
}

void UiPregamePvpOnNotify(uint32_t page, const UiPregamePvpInstance& instance, const FrameMsgNotify& n) {
    switch (n.childCode) {
    case CHILD_BACK:
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Back(page);
        break;
    case CHILD_NEXT:
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Next(page, true);
        break;
    case CHILD_CARDS:
        if (n.notifyId == UI_CARDSELECT_NOTIFY_HOVER && n.param) {
            OnHover(page, instance, *static_cast<const UiCardSelectNotify*>(n.param));
        } else if (n.notifyId == UI_CARDSELECT_NOTIFY_CHOSEN && n.param) {
            // A choice with value 0 is ignored; any other moves on just as the Next button does,
            // using the selection the cards frame reports rather than the index in the
            // notification.
            if (static_cast<const UiCardSelectNotify*>(n.param)->value)
                Next(page, false);
        }
        break;
    default:
        break;
    }
}

}  // namespace

// Creation returns 1 and notifications return 0 without reaching FrameDefProc. Destroy, paint and
// show do their own work first and then fall through to the default handling.
int UiPregamePvpPvmProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiPregamePvpOnCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        // The slot is cleared after the free, so a notification arriving later reads null and is
        // dropped instead of touching freed memory.
        if (UiPregamePvpInstance* instance = UiPregamePvpGetInstance(hdr)) {
            instance->~UiPregamePvpInstance();
            MemFree(instance);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & 1)
            UiArtAddBanner(hdr->frameId, paint->clientWidth, 0);
        break;
    }
    case FRAME_MSG_SHOW:
        // The message alone does not prove the page is visible, so the state is queried and the
        // card fade restarts only when the page is shown.
        if (!FrameIsShown(hdr->frameId))
            break;
        if (uint32_t cards = FrameGetChild(hdr->frameId, CHILD_CARDS))
            FrameSendMessage(cards, UI_CARDSELECT_MSG_RESTART_FADE, nullptr, nullptr);
        break;
    case FRAME_MSG_NOTIFY:
        if (UiPregamePvpInstance* instance = UiPregamePvpGetInstance(hdr))
            UiPregamePvpOnNotify(hdr->frameId, *instance, *static_cast<const FrameMsgNotify*>(param));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
