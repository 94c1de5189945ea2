// The salvage window: the choice between one of the salvaged item's upgrade
// components and its crafting materials, and the confirmation. It closes
// when a choice is sent, on cancel, or when the kit leaves the bags.
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/charsrv.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"

namespace {

constexpr uint32_t SALVAGE_TEXT_CANCEL = 24;
constexpr uint32_t SALVAGE_TEXT_SALVAGE = 38526;
constexpr uint32_t SALVAGE_TEXT_PROMPT_SEVERAL = 50580;
constexpr uint32_t SALVAGE_TEXT_PROMPT = 38527;
constexpr uint32_t SALVAGE_TEXT_PROMPT_NOTHING = 51162;
constexpr uint32_t SALVAGE_TEXT_MATERIALS = 52136;
constexpr uint32_t SALVAGE_TEXT_COMPONENT = 38528;
constexpr uint32_t SALVAGE_TEXT_CONFIRM = 44177;
constexpr uint32_t SALVAGE_TEXT_YES = 25;
constexpr uint32_t SALVAGE_TEXT_NO = 26;
constexpr uint32_t SALVAGE_TEXT_MATERIALS_ENTRY = 44176;
constexpr uint32_t SALVAGE_CONFIRM_STYLES = 0x254030;
constexpr uint32_t SALVAGE_LIST_STYLES = 0x18300;
// Two separate bits: either one set on the salvaged item is enough to rule its materials out.
constexpr uint32_t SALVAGE_ITEM_FLAG_NO_MATERIALS = 0x1100;
constexpr uint32_t SALVAGE_ITEM_FLAG_SHOWN_AS_ITEM = 0x80000;
constexpr uint32_t SALVAGE_TOOL_PERFECT = 6;
constexpr uint32_t SALVAGE_TITLE_A = 45;
constexpr uint32_t SALVAGE_TITLE_B = 46;
constexpr float SALVAGE_LINE = 20.0f;
constexpr float SALVAGE_BUTTON_W = 100.0f;
// A 48 high picture plus one text line: each list entry is 68 high.
constexpr float SALVAGE_ENTRY_H = 48.0f + SALVAGE_LINE;
constexpr float SALVAGE_WIDTH = 320.0f;

// Allocated in the FRAME_MSG_CREATE case of SalvageProc, kept behind the frame's param and freed
// in FRAME_MSG_DESTROY. The offer is copied in, so it need not outlive the creation.
struct Salvage {
    uint32_t frameId;
    uint32_t salvaged;
    uint32_t target;
    // The index is also the code of the list entry and the value sent with the request. 0 means
    // that this place offers no component.
    uint32_t options[SALVAGE_OPTIONS];
    // An index into options, or SALVAGE_MATERIALS. SalvageProc presets the latter, so a window
    // without components needs no further choice.
    uint32_t selected;
    // Read once, at creation, from the target's quantity. It keeps the window open after an
    // unconfirmed materials request and holds back the message that forgets the target.
    bool several;
    // This kit decides the component chance and whether materials are offered, and its removal
    // destroys the window.
    uint32_t m_toolId;
};

Salvage* SalvageOf(const FrameMsgHdr* hdr) {
    return static_cast<Salvage*>(*hdr->param);
}

// Null and the empty string both become text 100298, so the text functions below get a usable
// coded string.
const wchar_t* SalvageCoded(const wchar_t* coded) {
    return coded && *coded ? coded : TextEncodeId(100298);
}

// The client is asked for a name only once the item is ready. An id of 0, or an item without
// details, goes through as null and ends as the substitute text.
const wchar_t* SalvageName(uint32_t itemId, uint32_t flags) {
    return SalvageCoded(InvItemReady(itemId) ? ItemCliGetName(itemId, flags, 0) : nullptr);
}

// The rank of a title the player holds, else 0.
uint32_t SalvageTitleRank(uint32_t title) {
    // The enumeration starts from a cursor of 0 and ends with a negative value, which is why held
    // stays signed until it is compared.
    uint32_t cursor = 0;
    for (int held = CharCliTitleEnum(&cursor); held >= 0; held = CharCliTitleEnum(&cursor)) {
        if ((uint32_t)held != title)
            continue;
        uint32_t flags = 0, tier = 0;
        // The rank is stored on the title's track, not on the title: word 2 of the title's record
        // names the track. A failed track lookup counts as rank 0.
        return CharCliTitleTrackGet(CharCliTitleGet(title)[2], &flags, &tier) ? tier : 0;
    }
    return 0;
}

// The data pointer is tested first because the flags are read through it. A kit that is not ready,
// such as kit 0, does not rule materials out; only a kit known to be of kind 6 does.
bool SalvageMaterialsAllowed(const Salvage* window) {
    const ItemData* data = ItemCliGetData(window->salvaged);
    return data && !(data->flags & SALVAGE_ITEM_FLAG_NO_MATERIALS) && InvItemReady(window->salvaged) &&
           ItemCliGetFormula(window->salvaged) != ITEM_FORMULA_NONE &&
           !(InvItemReady(window->m_toolId) && ItemCliGetToolKind(window->m_toolId) == SALVAGE_TOOL_PERFECT);
}

// Runs for the preselection as well as for the list's notifications. A refused option leaves the
// former selection and its explanation as they were.
void SalvageSelect(Salvage* window, uint32_t option) {
    // The order guards the array: options is read only for codes below SALVAGE_MATERIALS.
    if (option > SALVAGE_MATERIALS || (option < SALVAGE_MATERIALS && !window->options[option]))
        return;
    window->selected = option;
    const uint32_t explanation = FrameGetChild(window->frameId, SALVAGE_CHILD_EXPLANATION);
    if (explanation) {
        // The component text carries the percentage and the name of the target, not that of the
        // chosen component. With title ranks 2 and 3 the number is 35.
        if (option == SALVAGE_MATERIALS)
            CtlTextSetCodedText(explanation, TextEncodeId(SALVAGE_TEXT_MATERIALS));
        else
            CtlTextSetCodedText(explanation, TextEncode(SALVAGE_TEXT_COMPONENT,
                                                        {{TEXT_PARAM_NUM1, SalvagePercent(window->m_toolId)},
                                                         {TEXT_PARAM_CODED1, SalvageName(window->target, 1)}}));
    }
    // The new explanation may have another height, and SalvageLayout stacks the children by their
    // measured heights.
    FrameInvalidateLayout(window->frameId);
}

// Destroying the frame leads to FRAME_MSG_DESTROY, which frees window, so callers must make this
// their last use of it.
void SalvageClose(Salvage* window) {
    FrameDestroy(window->frameId);
}

void SalvageGo(Salvage* window) {
    // Disabled before anything is sent, so that a second click cannot repeat the request. Only the
    // dialog's button 4 enables the window again.
    FrameEnable(window->frameId, 0);
    // The request carries the option's index, not its item id: with the second entry chosen,
    // message 121 is sent with 1.
    if (window->selected < SALVAGE_MATERIALS) {
        ItemCliSendByte121(window->selected);
        SalvageClose(window);
        return;
    }
    // Materials are requested without a question only if no component was on offer; otherwise the
    // user must confirm giving the components up.
    const bool components = window->options[0] || window->options[1] || window->options[2];
    if (components) {
        // The dialog is a child with its own code, so its answer comes back through SalvageNotify.
        // Until then nothing has been sent.
        const uint32_t dialog = FrameCreate(window->frameId, SALVAGE_CONFIRM_STYLES, SALVAGE_CHILD_CONFIRM,
                                            UiCtlDlgMsgProc, const_cast<wchar_t*>(TextEncodeId(SALVAGE_TEXT_CONFIRM)),
                                            nullptr);
        FrameSendMessage(dialog, DLG_MSG_SET_BTN_6_TEXT, const_cast<wchar_t*>(TextEncodeId(SALVAGE_TEXT_YES)), nullptr);
        FrameSendMessage(dialog, DLG_MSG_SET_BTN_4_TEXT, const_cast<wchar_t*>(TextEncodeId(SALVAGE_TEXT_NO)), nullptr);
        return;
    }
    ItemCliSendSignal120();
    if (!window->several)
        SalvageClose(window);
}

// The explanation must exist before the preselection at the end, because SalvageSelect writes its
// text. Entries are added before the prompt, whose wording depends on whether there are any.
void SalvageCreate(Salvage* window) {
    const uint32_t id = window->frameId;
    const uint32_t cancel = FrameCreate(id, 0x20000, SALVAGE_CHILD_CANCEL, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(cancel, TextEncodeId(SALVAGE_TEXT_CANCEL));
    const uint32_t go = FrameCreate(id, 0x20300, SALVAGE_CHILD_SALVAGE, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(go, TextEncodeId(SALVAGE_TEXT_SALVAGE));
    FrameCreate(id, 0x300, SALVAGE_CHILD_EXPLANATION, UiCtlTextProc, nullptr, nullptr);
    const uint32_t list = FrameCreate(id, SALVAGE_LIST_STYLES, SALVAGE_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
    FrameSubclass(list, CtlFrameListSelectProc, 0);
    bool any = false;
    for (uint32_t i = 0; i < SALVAGE_OPTIONS; ++i) {
        if (window->options[i]) {
            // The index serves as the entry's code, so a selection notification leads straight
            // back to options. Empty places are skipped without renumbering: with {0, C2, 0} the
            // only component entry has code 1.
            CtlFrameListAddItem(list, 0x200, i, SalvageOptionProc, &window->options[i]);
            any = true;
        }
    }
    // SalvageOptionProc asserts that its create parameter is not null, so an entry without an item
    // points at this zero instead.
    static uint32_t s_salvageNoItem = 0;
    if (SalvageMaterialsAllowed(window)) {
        const ItemData* data = ItemCliGetData(window->target);
        // A flagged target lends the materials entry its picture; the entry's text remains the one
        // for materials.
        uint32_t* materials = data && (data->flags & SALVAGE_ITEM_FLAG_SHOWN_AS_ITEM) ? &window->target : &s_salvageNoItem;
        CtlFrameListAddItem(list, 0x200, SALVAGE_MATERIALS, SalvageOptionProc, materials);
        any = true;
    }
    const uint32_t prompt = FrameCreate(id, 0x300, SALVAGE_CHILD_PROMPT, UiCtlTextProc, nullptr, nullptr);
    // Several targets take precedence over the other two prompts, even if the list is empty.
    const uint32_t text = window->several ? SALVAGE_TEXT_PROMPT_SEVERAL : any ? SALVAGE_TEXT_PROMPT : SALVAGE_TEXT_PROMPT_NOTHING;
    CtlTextSetCodedText(prompt, TextEncode(text, {{TEXT_PARAM_CODED1, SalvageName(window->salvaged, 255)}}));
    // The first component, else the materials.
    for (uint32_t i = 0; i < SALVAGE_OPTIONS; ++i) {
        if (window->options[i]) {
            CtlFrameListSelectItem(list, i);
            // Called directly as well, so that selected and the explanation are set without
            // relying on a notification from the list.
            SalvageSelect(window, i);
            break;
        }
    }
    // True only if the loop found no component. The entry itself may be absent, for example with a
    // perfect kit, and then no entry is selected.
    if (window->selected == SALVAGE_MATERIALS && CtlFrameListGetItemFrameId(list, SALVAGE_MATERIALS)) {
        CtlFrameListSelectItem(list, SALVAGE_MATERIALS);
        SalvageSelect(window, SALVAGE_MATERIALS);
    }
    // Without this registration the window would not hear that its kit has gone.
    FrameRegisterBroadcast(id, ITEM_UI_ITEM_REMOVED);
}

void SalvageNotify(Salvage* window, const FrameMsgNotify& notify) {
    // Once the frame is going down, late notifications are dropped, so no further request can
    // follow the one that closed it.
    if (FrameIsDestroying(window->frameId))
        return;
    // For a list selection the pointer is itself the entry's code and must not be dereferenced.
    const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(notify.param);
    switch (notify.childCode) {
    case SALVAGE_CHILD_LIST:
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            SalvageSelect(window, value);
        break;
    case SALVAGE_CHILD_SALVAGE:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            SalvageGo(window);
        break;
    case SALVAGE_CHILD_CANCEL:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The client is told before the window goes. The close box takes this path too,
            // because FRAME_MSG_QUERY_CLOSE clicks the cancel button.
            ItemCliSendSignal118();
            SalvageClose(window);
        }
        break;
    case SALVAGE_CHILD_CONFIRM:
        if (notify.notifyId == DLG_MSG_NOTIFY_BTN_6) {
            ItemCliSendSignal120();
            SalvageClose(window);
        } else if (notify.notifyId == DLG_MSG_NOTIFY_BTN_4) {
            // Undoes the disabling in SalvageGo, so the user can choose again.
            FrameEnable(window->frameId, 1);
        }
        break;
    default:
        break;
    }
}

// With place false this only measures and height is not used; with place true it also moves the
// children. Both go through the same sums, so the measured size fits the placement.
FrameSize SalvageLayout(const Salvage* window, float width, float height, bool place) {
    const uint32_t id = window->frameId;
    const float margin = SALVAGE_LINE / 2;
    const float inner = width - 2 * margin;
    const uint32_t prompt = FrameGetChild(id, SALVAGE_CHILD_PROMPT);
    const uint32_t list = FrameGetChild(id, SALVAGE_CHILD_LIST);
    const uint32_t explanation = FrameGetChild(id, SALVAGE_CHILD_EXPLANATION);
    const float promptH = prompt ? FrameMeasure(prompt, {inner, 0}).height : 0;
    const float listH = list ? FrameMeasure(list, {inner, 0}).height : 0;
    const float explanationH = explanation ? FrameMeasure(explanation, {inner, 0}).height : 0;
    // One button row and five margins: below and above the buttons, between the three texts and
    // lists, and at the top. Heights of 20, 136 and 40 give 196 + 20 + 50 = 266.
    const float total = promptH + listH + explanationH + SALVAGE_LINE + 5 * margin;
    if (place) {
        // Rectangles are placed by their lower edge and top moves downwards. At a height of 266
        // the prompt lies at 236, the list at 90, the explanation at 40 and the buttons at 10.
        float top = height - margin;
        if (prompt)
            FrameSetRect(prompt, {margin, top - promptH}, {inner, promptH});
        top -= promptH + margin;
        if (list)
            FrameSetRect(list, {margin, top - listH}, {inner, listH});
        top -= listH + margin;
        if (explanation)
            FrameSetRect(explanation, {margin, top - explanationH}, {inner, explanationH});
        // The buttons are set from the right: at a width of 320 cancel starts at 210 and salvage
        // at 100.
        const float cancelX = width - margin - SALVAGE_BUTTON_W;
        FrameSetRect(FrameGetChild(id, SALVAGE_CHILD_CANCEL), {cancelX, margin}, {SALVAGE_BUTTON_W, SALVAGE_LINE});
        FrameSetRect(FrameGetChild(id, SALVAGE_CHILD_SALVAGE), {cancelX - margin - SALVAGE_BUTTON_W, margin},
                     {SALVAGE_BUTTON_W, SALVAGE_LINE});
    }
    return {width, total};
}

// A list entry: the item's picture and name, or the materials' text.
struct SalvageOption {
    uint32_t frameId;
    uint32_t itemId;
    bool selected;
};

}  // namespace

uint32_t SalvagePercent(uint32_t kit) {
    if (InvItemReady(kit) && ItemCliGetToolKind(kit) == SALVAGE_TOOL_PERFECT)
        return 0;
    // Each rank of either title takes 3 points off 50: ranks 2 and 3 give 35, rank 2 alone gives
    // 44.
    const int32_t percent =
        (int32_t)((0.5 - 0.03 * (double)(SalvageTitleRank(SALVAGE_TITLE_A) + SalvageTitleRank(SALVAGE_TITLE_B))) * 100.0);
    // From a rank sum of 17 the value is negative, and the cast to unsigned would turn it into a
    // huge percentage.
    return percent > 0 ? (uint32_t)percent : 0u;
}

int SalvageOptionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        const auto* item = static_cast<const uint32_t*>(*static_cast<void**>(param));
        // Only the pointer must be there; an id of 0 behind it is the valid form for materials
        // without a picture.
        ASSERT_TEXT(item, "createParam");
        auto* option = new (MEM_ALLOC(sizeof(SalvageOption), 0)) SalvageOption{hdr->frameId, *item, false};
        *hdr->param = option;
        const ItemData* data = option->itemId ? ItemCliGetData(option->itemId) : nullptr;
        if (data) {
            GmCtlItemImageCreateParam image = {0, 0, option->itemId, GM_CTL_ITEM_TYPE_ITEM};
            FrameCreate(hdr->frameId, 0, 0, GmCtlItemImageProc, &image, nullptr);
        }
        // Code 0 is the picture and code 2 the name; FRAME_MSG_LAYOUT finds them by these codes.
        const uint32_t name = FrameCreate(hdr->frameId, 0, 2, UiCtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(name, 7);
        // The name gives up its mouse flags because the entry itself handles the press.
        FrameSetMouseFlags(name, 0, 0xFFFFFFFFu);
        if (!data || (data->flags & SALVAGE_ITEM_FLAG_SHOWN_AS_ITEM))
            CtlTextSetCodedText(name, TextEncodeId(SALVAGE_TEXT_MATERIALS_ENTRY));
        else
            CtlTextSetCodedText(name, SalvageName(option->itemId, 1));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (auto* option = static_cast<SalvageOption*>(*hdr->param)) {
            MemFree(option);
            *hdr->param = nullptr;
        }
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        // A press only asks the list for the selection. The entry changes its own state when the
        // list answers with a select or deselect message.
        FrameNotifyParent(hdr->frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, nullptr, nullptr);
        return 1;
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
        if (auto* option = static_cast<SalvageOption*>(*hdr->param)) {
            option->selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT;
            FrameInvalidate(hdr->frameId);
        }
        return 1;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {static_cast<const FrameMsgMeasure*>(param)->availWidth,
                                                              SALVAGE_ENTRY_H};
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // The picture is centred vertically: in an entry 68 high it starts at 10. The name starts
        // at 44, 5 past the picture's width, whether or not there is a picture.
        if (const uint32_t image = FrameGetChild(hdr->frameId, 0))
            FrameSetRect(image, {0, (layout->clientHeight - 48) / 2}, {39, 48});
        if (const uint32_t name = FrameGetChild(hdr->frameId, 2))
            FrameSetRect(name, {44, 0}, {layout->clientWidth - 44, layout->clientHeight});
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}

int SalvageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        const auto* record = static_cast<const SalvageOffer*>(*static_cast<void**>(param));
        ASSERT_TEXT(record, "createParam");
        auto* window = new (MEM_ALLOC(sizeof(Salvage), 0)) Salvage{};
        window->frameId = hdr->frameId;
        window->salvaged = record->salvaged;
        window->target = record->target;
        for (uint32_t i = 0; i < SALVAGE_OPTIONS; ++i)
            window->options[i] = record->options[i];
        // Must be set before SalvageCreate, which reads it to decide whether to preselect the
        // materials.
        window->selected = SALVAGE_MATERIALS;
        window->several = InvItemReady(record->target) && ItemCliGetQuantity(record->target) > 1;
        window->m_toolId = record->kit;
        *hdr->param = window;
        // The window is already stored in the frame's param here, so messages that arrive while
        // the children are made can find it.
        SalvageCreate(window);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (Salvage* window = SalvageOf(hdr)) {
            if (!window->several) {
                // The same message with which InvSlotDrop announces a target and its kit; two
                // zeros withdraw that pair.
                uint32_t forget[2] = {0, 0};
                FrameBroadcastMessage(UI_MSG_SALVAGE_TARGET, forget, nullptr);
            }
            MemFree(window);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    // Before creation and after destruction there is no window, and the messages go to the default
    // handling.
    Salvage* window = hdr->param ? SalvageOf(hdr) : nullptr;
    if (!window)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_CLOSE:
        if (out)
            *static_cast<int*>(out) = 1;
        FrameSendMessage(FrameGetChild(hdr->frameId, SALVAGE_CHILD_CANCEL), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        return 1;
    case ITEM_UI_ITEM_REMOVED: {
        // A kit of 0 (an offer after the reset) matches no removal.
        const auto* words = static_cast<const uint32_t*>(param);
        // Word 1 of the broadcast is the id of the removed item.
        if (words && window->m_toolId && words[1] == window->m_toolId)
            FrameDestroy(hdr->frameId);
        return 0;
    }
    case FRAME_MSG_NOTIFY:
        SalvageNotify(window, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        SalvageLayout(window, layout->clientWidth, layout->clientHeight, true);
        break;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = SalvageLayout(window, SALVAGE_WIDTH, 0, false);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
