// The character selection screen: the account's characters as cards in the
// stored, name or kind order, the buttons that play, create, delete and
// rename them, the friend status to play with, the info panel and the
// restriction hints. Every request goes through the game-connection client
// under a network wait; what the server answers never reaches an assertion:
// a refusal shows the shell's error dialog, a reply that does not fit the
// screen's state is logged and ignored.
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharselect_int.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actedit.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhint.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot.h"

namespace {

// Runs the selection screen from one UiCharSelectScreen that hangs off the frame.
// UiCharSelectRefresh rebuilds the list from the client, hands each entry to the parent and the
// selector, and restores the selection; UiCharSelectSelect is the path for a selection change and
// keeps info panel, restriction hint, buttons and selector in step. Play and delete disable the
// screen, open a wait child and save the name in pending before they send. Their replies are
// accepted only while that wait child exists. Clicks and dialog results enter through
// UiCharSelectOnNotify, replies through UiCharSelectOnEvent.
constexpr uint32_t UI_CHARSELECT_STYLES_BUTTON = 0x222000;
constexpr float UI_CHARSELECT_FADE_SECONDS = 0.25f;
constexpr uint32_t UI_CHARSELECT_NAME_MAX = 64;
// The largest list the stored order can describe (one character per slot).
constexpr uint32_t UI_CHARSELECT_SLOTS_MAX = 256;
// Index of the product value that holds the bought slots; UiCharSelectSlotCount adds the two slots
// every account starts from.
constexpr uint32_t UI_CHARSELECT_PRODUCT_SLOTS = 1;
constexpr uint32_t UI_CHARSELECT_URL_PURCHASE = 48;
// The game-connection client's transaction kinds (cancels).
constexpr uint32_t UI_CHARSELECT_KIND_DELETE = 12;
constexpr uint32_t UI_CHARSELECT_KIND_PLAY = 17;
// The error dialog's kind for a character that may not be played.
constexpr uint32_t UI_CHARSELECT_STATUS_RENAME = 107;
// Events that refresh the account state, and the create reply that re-sorts.
constexpr uint32_t UI_CHARSELECT_EVENT_ACCOUNT = 20;
constexpr uint32_t UI_CHARSELECT_SORT_LABEL_CHILD = 18;
constexpr wchar_t UI_CHARSELECT_CLICK_SOUND[] = L"Click";

struct UiCharSelectButtonRow {
    uint32_t code;
    const wchar_t* name;
    uint32_t text;
};
// Play and create appear twice with the same text. UiCharSelectUpdateButtons shows one of each
// pair while a character is selected and the other while none is.
const UiCharSelectButtonRow UI_CHARSELECT_BUTTONS[] = {
    {UI_CHARSELECT_CHILD_LOGOUT, L"Logout", 450},
    {UI_CHARSELECT_CHILD_PLAY, L"Play", 451},
    {UI_CHARSELECT_CHILD_PLAY_NO_CHAR, L"PlayNoChar", 451},
    {UI_CHARSELECT_CHILD_CREATE, L"CharCreate", 447},
    {UI_CHARSELECT_CHILD_CREATE_NO_CHAR, L"CharCreateNoChar", 447},
    {UI_CHARSELECT_CHILD_DELETE, L"CharDelete", 448},
    {UI_CHARSELECT_CHILD_EDIT_ACCT, L"EditAcct", 449},
    {UI_CHARSELECT_CHILD_RENAME, L"CharRename", 87533},
};
// The status list: text and friend status value, first selected.
const uint32_t UI_CHARSELECT_STATUS_ROWS[UI_CHARSELECT_FRIEND_STATUSES][2] = {
    {0x11923, 1}, {0x11920, 3}, {0x11921, 2}, {0x11922, 0}};
// Indexed by sort value. Creation adds the rows in this order, so the list's selected index, the
// sort value and the stored preference are the same number.
const uint32_t UI_CHARSELECT_SORT_TEXTS[UI_CHARSELECT_SORTS] = {33901, 33903, 34767};
constexpr uint32_t UI_CHARSELECT_SORT_LABEL_TEXT = 36213;

// Bits of the screen's restrict field. The account bit follows the account's access and turns off
// create and play; the character bit is worked out again each time the info panel is shown for a
// name.
enum : uint32_t {
    UI_CHARSELECT_RESTRICT_ACCOUNT = 0x1,
    UI_CHARSELECT_RESTRICT_CHARACTER = 0x2,
};

// The state of one screen, zeroed on creation. charCount and slotCount describe list and must be
// kept in step with it by whoever changes it.
struct UiCharSelectScreen {
    uint32_t frame;
    // The entries of list that hold a character; empty slots are not counted.
    uint32_t charCount;
    uint32_t restrict;
    // An empty string means that nothing is selected.
    wchar_t selected[UI_CHARSELECT_NAME_MAX];
    // The slot reported to the outside and used for a new character when the selector names none.
    uint32_t storedSlot;
    // Bought slots plus two, as last read. It bounds creation and can differ from the length of
    // list.
    uint32_t slotCount;
    uint32_t sort;
    // False while a dialog or a request is open; it switches off the buttons and the status list
    // without touching the selection.
    bool enabled;
    wchar_t pending[GC_NAME_CHARS];  // the character of a delete or play under way
    // One entry per slot in display order, empty slots included.
    std::vector<UiCharSelectListEntry> list;
};

UiCharSelectScreen* UiCharSelectOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<UiCharSelectScreen*>(*hdr->param) : nullptr;
}

// A child that is already being destroyed counts as absent. That lets a caller destroy a dialog
// and at once create its successor under the same code.
uint32_t UiCharSelectChild(const UiCharSelectScreen* p, uint32_t code) {
    const uint32_t child = FrameGetChild(p->frame, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

void UiCharSelectDestroyChild(const UiCharSelectScreen* p, uint32_t code) {
    if (const uint32_t child = UiCharSelectChild(p, code))
        FrameDestroy(child);
}

uint32_t UiCharSelectSelector(const UiCharSelectScreen* p) {
    return UiCharSelectChild(p, UI_CHARSELECT_CHILD_SELECTOR);
}

// The cast only satisfies the notification's parameter type; callers pass data that has to stay
// alive just for the call.
void UiCharSelectNotify(const UiCharSelectScreen* p, uint32_t notifyId, const void* param) {
    FrameNotifyParent(p->frame, notifyId, const_cast<void*>(param), nullptr);
}

uint32_t UiCharSelectSlotCount() {
    // With 3 bought slots the count is 5. With 300 it would be 302, which is logged and kept to
    // 256, the most the stored order can describe.
    const uint32_t count = GcApiGetProductValue(UI_CHARSELECT_PRODUCT_SLOTS) + 2;
    if (count > UI_CHARSELECT_SLOTS_MAX) {
        LogMsgA(LOG_WARNING, "Character slots: %u bought slots kept to %u slots", count - 2, UI_CHARSELECT_SLOTS_MAX);
        return UI_CHARSELECT_SLOTS_MAX;
    }
    return count;
}

void UiCharSelectSetText(uint32_t frame, const CodedString* text) {
    if (frame)
        CtlTextSetCodedText(frame, text);
}

// The first number is the slots and the second the characters; the text relies on that order.
void UiCharSelectShowSlotCount(UiCharSelectScreen* p) {
    UiCharSelectSetText(UiCharSelectChild(p, UI_CHARSELECT_CHILD_SLOT_COUNT),
                        TextEncode(UI_CHARSELECT_TEXT_SLOT_COUNT,
                                   {{TEXT_PARAM_NUM1, p->slotCount}, {TEXT_PARAM_NUM1 + 1, p->charCount}}));
}

// A closable hint with a text.
uint32_t UiCharSelectHint(UiCharSelectScreen* p, uint32_t code, const wchar_t* name, const CodedString* text) {
    // An existing hint is reused with a new text. The closable behaviour is added just at
    // creation, so repeated calls do not stack it.
    uint32_t hint = UiCharSelectChild(p, code);
    if (!hint) {
        hint = FrameCreate(p->frame, 0, code, UiCtlTextProc, nullptr, name);
        FrameSubclass(hint, UiCtlHintProc, UI_CTL_HINT_CLOSABLE);
    }
    CtlTextSetCodedText(hint, text);
    FrameShow(hint, 1);
    return hint;
}

void UiCharSelectShowAccountRestriction(UiCharSelectScreen* p) {
    const uint32_t hint = UiCharSelectHint(p, UI_CHARSELECT_CHILD_ACCT_RESTRICT, L"TxtAcctRestrict",
                                           TextEncodeId(ActEdContentNoneText(GcApiGetAccountType(),
                                                                             GcApiGetProductValue)));
    // Raised to layer 3, above the sort list's layer 2 and the selector's -1.
    FrameSetLayer(hint, 3);
}

uint32_t UiCharSelectRenamesLeft() {
    return UiCharDlgRenamesLeft();
}

// A missing button is skipped, so callers can pass a lookup result straight in.
void UiCharSelectShowButton(uint32_t button, bool show, bool enable) {
    if (!button)
        return;
    FrameShow(button, show);
    FrameEnable(button, enable);
}

// The buttons after every change.
void UiCharSelectUpdateButtons(UiCharSelectScreen* p) {
    // Everything below derives from enabled, selected, restrict and the counts. Code that changes
    // one of these must call this function afterwards or the buttons go stale.
    const bool on = p->enabled;
    const bool selected = p->selected[0] != 0;
    const bool account = !(p->restrict & UI_CHARSELECT_RESTRICT_ACCOUNT);
    // Needs a free slot: 2 characters in 2 slots turn it off, 2 in 3 leave it on. No selection is
    // needed.
    const bool create = on && account && p->charCount < p->slotCount;
    // Includes the selection, so the play button shown while nothing is selected is visible but
    // disabled.
    const bool play = on && account && selected;
    // Delete and rename leave the account restriction out, so they stay available on an account
    // that may not play.
    const bool change = on && p->charCount > 0 && selected;
    UiCharSelectShowButton(UiCharSelectChild(p, UI_CHARSELECT_CHILD_CREATE), selected, create);
    UiCharSelectShowButton(UiCharSelectChild(p, UI_CHARSELECT_CHILD_CREATE_NO_CHAR), !selected, create);
    UiCharSelectShowButton(UiCharSelectChild(p, UI_CHARSELECT_CHILD_PLAY), selected, play);
    UiCharSelectShowButton(UiCharSelectChild(p, UI_CHARSELECT_CHILD_PLAY_NO_CHAR), !selected, play);
    if (const uint32_t status = UiCharSelectChild(p, UI_CHARSELECT_CHILD_STATUS))
        FrameEnable(status, play);
    if (const uint32_t del = UiCharSelectChild(p, UI_CHARSELECT_CHILD_DELETE))
        FrameEnable(del, change);
    // Hidden, not just disabled, once no renames are left.
    UiCharSelectShowButton(UiCharSelectChild(p, UI_CHARSELECT_CHILD_RENAME), UiCharSelectRenamesLeft() != 0,
                           change);
    for (uint32_t code : {UI_CHARSELECT_CHILD_EDIT_ACCT, UI_CHARSELECT_CHILD_LOGOUT})
        if (const uint32_t button = UiCharSelectChild(p, code))
            FrameEnable(button, on);
}

void UiCharSelectSetEnabled(UiCharSelectScreen* p, bool enabled) {
    p->enabled = enabled;
    UiCharSelectUpdateButtons(p);
}

// A hidden or missing frame is left alone; fading it from full opacity would start an animation
// for something not on show.
void UiCharSelectFadeOut(uint32_t frame) {
    if (frame && FrameIsShown(frame))
        FrameFadeOpacity(frame, 1, 0, UI_CHARSELECT_FADE_SECONDS, 0);
}

// The restriction of the character the info panel shows.
void UiCharSelectCheckRestriction(UiCharSelectScreen* p, uint32_t info) {
    // Preset to the answers for no character, because the panel writes nothing when it has no
    // state. The chapter is signed so that the panel's all-ones answer reads as -1.
    uint32_t valid = 0, pvp = 0, primary = UI_CHAR_SUMMARY_PROFESSION_NONE;
    int32_t chapter = -1;
    FrameSendMessage(info, UI_CHARINFO_MSG_GET_VALID, nullptr, &valid);
    FrameSendMessage(info, UI_CHARINFO_MSG_GET_CHAPTER, nullptr, &chapter);
    FrameSendMessage(info, UI_CHARINFO_MSG_GET_PVP, nullptr, &pvp);
    FrameSendMessage(info, UI_CHARINFO_MSG_GET_PRIMARY, nullptr, &primary);
    uint32_t textId = 0, shownChapter = 0;
    // The rules run only for a readable summary; otherwise textId stays 0, which means no
    // restriction.
    if (valid && chapter >= 0)
        textId = IUiCharSelectRestriction((uint32_t)chapter, pvp, primary, MissionCliGetPvmChapterMask(),
                                          MissionCliGetPvpChapterMask(), &shownChapter);
    // Clears the flag and fades the hint that an earlier selection may have left.
    if (!textId) {
        p->restrict &= ~UI_CHARSELECT_RESTRICT_CHARACTER;
        UiCharSelectFadeOut(UiCharSelectChild(p, UI_CHARSELECT_CHILD_CHAR_RESTRICT));
        return;
    }
    p->restrict |= UI_CHARSELECT_RESTRICT_CHARACTER;
    const CodedString* text = TextEncodeId(textId);
    // The chapter text is the one with a parameter, the name of the chapter the rule reported; the
    // others are shown as they are.
    if (textId == UI_CHARSELECT_TEXT_RESTRICT_CHAPTER)
        text = TextEncode(textId, {{TEXT_PARAM_CODED1, TextEncodeId(ConstChapterGetName(shownChapter))}});
    const uint32_t hint = UiCharSelectHint(p, UI_CHARSELECT_CHILD_CHAR_RESTRICT, L"TxtCharRestrict", text);
    FrameFadeOpacity(hint, 0, 1, UI_CHARSELECT_FADE_SECONDS, 0);
}

// Shows the info panel for the name (created on first use).
void UiCharSelectShowInfo(UiCharSelectScreen* p, const wchar_t* name) {
    uint32_t info = UiCharSelectChild(p, UI_CHARSELECT_CHILD_INFO);
    // The panel is created after the screen's form was applied, so the form is applied again to
    // give the new child its place.
    if (!info) {
        info = FrameCreate(p->frame, 0, UI_CHARSELECT_CHILD_INFO, UiCharInfoProc, nullptr, L"Info");
        FrameApplyForm(p->frame, L"UiCharSelect");
    }
    // This must come before the restriction check, which asks the panel about the character set
    // here.
    FrameSendMessage(info, UI_CHARINFO_MSG_SET_CHARACTER, const_cast<wchar_t*>(name), nullptr);
    FrameShow(info, 1);
    FrameFadeOpacity(info, 0, 1, UI_CHARSELECT_FADE_SECONDS, 0);
    UiCharSelectCheckRestriction(p, info);
}

// The selection changes to name (null or empty: none).
void UiCharSelectSelect(UiCharSelectScreen* p, const wchar_t* name, bool notify) {
    // Null and an empty string both clear the selection. The name is copied first, and everything
    // after reads the screen's own copy.
    if (name && name[0]) {
        StrCopy(p->selected, name, UI_CHARSELECT_NAME_MAX);
        UiCharSelectShowInfo(p, p->selected);
    } else {
        p->selected[0] = 0;
        UiCharSelectFadeOut(UiCharSelectChild(p, UI_CHARSELECT_CHILD_INFO));
        UiCharSelectFadeOut(UiCharSelectChild(p, UI_CHARSELECT_CHILD_CHAR_RESTRICT));
        // The restriction belonged to the character that is no longer selected.
        p->restrict &= ~UI_CHARSELECT_RESTRICT_CHARACTER;
    }
    UiCharSelectUpdateButtons(p);
    // The parent and the selector get null for no selection, not an empty string.
    const wchar_t* selected = p->selected[0] ? p->selected : nullptr;
    // Callers pass false when the parent should not hear a focus change, for example while the
    // screen is being built or just after a create notification.
    if (notify)
        UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_FOCUS, selected);
    // The selector is told regardless of notify, so its cards match the screen.
    if (const uint32_t selector = UiCharSelectSelector(p))
        FrameSendMessage(selector, UI_CHARSELECTOR_MSG_SELECT, const_cast<wchar_t*>(selected), nullptr);
}

// Empty slots are skipped before the comparison, so an empty name cannot match one of them.
bool UiCharSelectListed(const UiCharSelectScreen* p, const wchar_t* name) {
    for (const UiCharSelectListEntry& e : p->list)
        if (!IUiCharSelectIsEmpty(e) && wcsncmp(e.summary.name, name, GC_NAME_CHARS) == 0)
            return true;
    return false;
}

std::vector<GcCharSummary> UiCharSelectCharacters() {
    std::vector<GcCharSummary> characters;
    GcCharSummary c;
    // Walks the client's list by index until it reports no more. Each name is terminated here, so
    // later comparisons and copies can rely on it. Records marked for deletion are kept; a caller
    // that must not see them filters by itself.
    for (unsigned i = 0; GcApiGetCharacterByIndex(i, &c); ++i) {
        c.name[GC_NAME_CHARS - 1] = 0;
        characters.push_back(c);
    }
    return characters;
}

// Tells the parent and the selector about one entry.
void UiCharSelectAddEntry(UiCharSelectScreen* p, const UiCharSelectListEntry& e) {
    const bool empty = IUiCharSelectIsEmpty(e);
    // An empty slot gets no model. For a character, one model is shared by the parent's scene and
    // the selector's card.
    Uichmodel* model = empty ? nullptr : UichmodelCreate();
    // The parent receives a null summary for an empty slot, while the card below gets the summary
    // pointer in both cases.
    UiCharSelectAddSlot add = {empty ? nullptr : &e.summary, model};
    UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_ADD_SLOT, &add);
    if (const uint32_t selector = UiCharSelectSelector(p)) {
        UiCharSelectorAdd card = {e.slot, &e.summary, model};
        FrameSendMessage(selector, UI_CHARSELECTOR_MSG_ADD, &card, nullptr);
    }
    if (model)
        UichmodelDestroy(model);  // the scene and the card keep theirs
}

// The stored order of the slots (account data).
std::wstring UiCharSelectStored() {
    std::wstring stored;
    // A preference that was never set gives an empty order.
    if (const wchar_t* text = PrefGetString(PREF_STRING_SLOT_ORDER))
        stored.assign(text, wcslen(text));
    return stored;
}

// Rebuilds the whole screen state from the client. It serves creation, a sort change, a create
// reply, the end of a delete and the refresh message, so it assumes nothing about the previous
// list.
void UiCharSelectRefresh(UiCharSelectScreen* p, uint32_t sort) {
    // An unknown sort falls back to the stored order instead of indexing past the known ones.
    p->sort = sort < UI_CHARSELECT_SORTS ? sort : UI_CHARSELECT_SORT_STORED;
    const std::vector<GcCharSummary> characters = UiCharSelectCharacters();
    p->slotCount = UiCharSelectSlotCount();
    bool storeAgain = false;
    p->list = IUiCharSelectBuildList(characters, p->slotCount, p->sort, UiCharSelectStored(), &storeAgain);
    // Counted again from the new list, since the slots include empty entries.
    p->charCount = 0;
    for (const UiCharSelectListEntry& e : p->list)
        p->charCount += IUiCharSelectIsEmpty(e) ? 0 : 1;
    if (storeAgain) {
        // The stored order in name order again: the characters as placed.
        std::vector<UiCharSelectListEntry> byName = p->list;
        // Works on the copy, so p->list keeps the order the user chose for display.
        IUiCharSelectSortByName(&byName);
        LogMsgA(LOG_DIAGNOSTIC, "Character slot order was inconsistent; stored again");
        PrefSetString(PREF_STRING_SLOT_ORDER, IUiCharSelectStoredOrder(byName).c_str());
    }
    UiCharSelectShowSlotCount(p);
    // Both receivers are emptied before the first entry is added; otherwise each refresh would
    // append the same characters again.
    UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_CLEAR_SLOTS, nullptr);
    if (const uint32_t selector = UiCharSelectSelector(p))
        FrameSendMessage(selector, UI_CHARSELECTOR_MSG_CLEAR, nullptr, nullptr);
    for (const UiCharSelectListEntry& e : p->list)
        UiCharSelectAddEntry(p, e);

    // The selection: kept while listed, else the game connection's current
    // character, else none.
    wchar_t name[UI_CHARSELECT_NAME_MAX] = {};
    // The name goes through a local buffer, so UiCharSelectSelect does not copy p->selected onto
    // itself.
    if (p->selected[0] && UiCharSelectListed(p, p->selected)) {
        StrCopy(name, p->selected, UI_CHARSELECT_NAME_MAX);
    } else {
        wchar_t current[GC_NAME_CHARS] = {};
        uint8_t id[GC_ID_BYTES] = {};
        GcApiGetCurrentCharacter(current, id);
        current[GC_NAME_CHARS - 1] = 0;
        GcCharSummary c = {};
        if (current[0])
            GcApiGetCharacterSummary(current, &c);
        // The current character qualifies if it is not marked for deletion and is in the list just
        // built. If it fails, name stays empty and the selection is cleared.
        if (current[0] && c.deletion == 0 && UiCharSelectListed(p, current))
            StrCopy(name, current, GC_NAME_CHARS);
    }
    // Notifies even when the name is unchanged, because the parent's slots were just cleared and
    // added anew.
    UiCharSelectSelect(p, name, true);
    // Asked after the selection was sent, so the answer belongs to it. No selector or a negative
    // slot is stored as 0.
    int32_t slot = -1;
    if (const uint32_t selector = UiCharSelectSelector(p))
        FrameSendMessage(selector, UI_CHARSELECTOR_MSG_GET_SLOT, nullptr, &slot);
    p->storedSlot = slot < 0 ? 0 : (uint32_t)slot;
}

void UiCharSelectClick() {
    UiPlaySound(UI_CHARSELECT_CLICK_SOUND, false);
}

void UiCharSelectCreateClicked(UiCharSelectScreen* p) {
    int32_t slot = -1;
    if (const uint32_t selector = UiCharSelectSelector(p))
        FrameSendMessage(selector, UI_CHARSELECTOR_MSG_GET_SLOT, nullptr, &slot);
    // The selector's slot is preferred and storedSlot steps in when it reports none. With -1 and a
    // storedSlot of 3, the character is created in slot 3.
    uint32_t create = slot >= 0 ? (uint32_t)slot : p->storedSlot;
    UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_CREATE, &create);
    // Cleared after the parent has its slot, and without a focus notification on top of the create
    // one.
    UiCharSelectSelect(p, nullptr, false);
}

// The friend status the list shows (0..3).
uint32_t UiCharSelectStatusValue(const UiCharSelectScreen* p) {
    const uint32_t list = UiCharSelectChild(p, UI_CHARSELECT_CHILD_STATUS);
    // The index picks a row and the row gives the status: index 0 is status 1, index 1 is status
    // 3. A missing list or an index out of range uses row 0.
    const uint32_t index = list ? CtlDropListGetSelection(list) : 0;
    return UI_CHARSELECT_STATUS_ROWS[index < UI_CHARSELECT_FRIEND_STATUSES ? index : 0][1];
}

void UiCharSelectNotifyPlay(UiCharSelectScreen* p, const wchar_t* name) {
    GcCharSummary c = {};
    GcApiGetCharacterSummary(name, &c);
    c.name[GC_NAME_CHARS - 1] = 0;
    // The parent reads the chosen friend status from this field. It replaces the value the client
    // had there, which UiCharSelectPlay has tested beforehand.
    c.value = UiCharSelectStatusValue(p);
    UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_PLAY, &c);
}

// Replaces a wait left under the same code. The child is also the record that a request is under
// way: the reply handlers look for it.
void UiCharSelectOpenWait(UiCharSelectScreen* p, uint32_t code) {
    UiCharSelectDestroyChild(p, code);
    FrameCreate(p->frame, 0, code, DlgNetCancelProc, nullptr, nullptr);
}

void UiCharSelectPlay(UiCharSelectScreen* p) {
    if (!p->selected[0]) {
        LogMsgA(LOG_DIAGNOSTIC, "Character selection: play without a selected character");
        return;
    }
    GcCharSummary c = {};
    GcApiGetCharacterSummary(p->selected, &c);
    // A value other than 0 stops the character from being played, and no request is sent.
    if (c.value != 0) {
        UiCharSelectDestroyChild(p, UI_CHARSELECT_CHILD_ERROR);
        // This status has a remedy, so the rename dialog opens with the screen disabled until it
        // reports done or cancel. The other values show an error.
        if (c.value == UI_CHARSELECT_STATUS_RENAME) {
            UiCharSelectDestroyChild(p, UI_CHARSELECT_CHILD_RENAME_DLG);
            UiCharSelectSetEnabled(p, false);
            FrameCreate(p->frame, 0, UI_CHARSELECT_CHILD_RENAME_DLG, UiCharDlgRenameProc, p->selected, nullptr);
        } else {
            UiErrorCreateForCode(p->frame, UI_CHARSELECT_CHILD_ERROR, c.value);
        }
        return;
    }
    wchar_t current[GC_NAME_CHARS] = {};
    uint8_t id[GC_ID_BYTES] = {};
    GcApiGetCurrentCharacter(current, id);
    current[GC_NAME_CHARS - 1] = 0;
    // The connection already has this character, so the parent is told at once and no request or
    // wait is needed.
    if (current[0] && wcsncmp(current, p->selected, GC_NAME_CHARS) == 0) {
        UiCharSelectNotifyPlay(p, p->selected);
        return;
    }
    UiCharSelectSetEnabled(p, false);
    // Opened before the request goes out, since a reply that finds no wait child is dropped.
    UiCharSelectOpenWait(p, UI_CHARSELECT_CHILD_PLAY_WAIT);
    struct {
        uint32_t zero;
        void* none;
    } playing = {0, nullptr};
    FrameBroadcastMessage(UI_CHARSELECT_BROADCAST_PLAYING, &playing, nullptr);
    // The reply handler uses this copy, so it reports the character that was asked for even if the
    // selection has moved on.
    StrCopy(p->pending, p->selected, GC_NAME_CHARS);
    GcApiSelectCharacter(p->pending);
}

// A reply's result (the first word); a record too short to hold one is a
// failure of its own.
int32_t UiCharSelectResult(const FrameMsgEventMessage& m) {
    // Starts as a failure, so a missing or short record can never pass for result 0. The copy
    // avoids assuming that the data is aligned.
    int32_t result = -1;
    if (m.data && m.bytes >= sizeof result)
        memcpy(&result, m.data, sizeof result);
    return result;
}

void UiCharSelectShowError(UiCharSelectScreen* p, const FrameMsgEventMessage& m) {
    UiCharSelectDestroyChild(p, UI_CHARSELECT_CHILD_ERROR);
    // A record without data is passed with length 0, whatever its byte count says.
    UiErrorCreateFromRecord(p->frame, UI_CHARSELECT_CHILD_ERROR, m.code, m.data, m.data ? m.bytes : 0);
}

void UiCharSelectOnPlayReply(UiCharSelectScreen* p, const FrameMsgEventMessage& m) {
    // No wait child means no request of this screen is open, so the reply changes nothing.
    if (!UiCharSelectChild(p, UI_CHARSELECT_CHILD_PLAY_WAIT)) {
        LogMsgA(LOG_DIAGNOSTIC, "Character selection: play reply without a request");
        return;
    }
    UiCharSelectDestroyChild(p, UI_CHARSELECT_CHILD_PLAY_WAIT);
    // Unlocked before the result is looked at, so success, refusal and cancellation all leave a
    // usable screen.
    UiCharSelectSetEnabled(p, true);
    const int32_t result = UiCharSelectResult(m);
    // Success plays the pending name. A cancelled request ends silently because the user asked for
    // it; any other result opens the error dialog.
    if (result == 0)
        UiCharSelectNotifyPlay(p, p->pending);
    else if (result != (int32_t)GC_ERROR_CANCELLED)
        UiCharSelectShowError(p, m);
}

// The deleted character leaves the list and the stored order.
void UiCharSelectRemove(UiCharSelectScreen* p, const wchar_t* name) {
    // Guards the decrement further down: from 0 the unsigned count would wrap. The refresh brings
    // the screen back in line with the client.
    if (!p->charCount) {
        LogMsgA(LOG_WARNING, "Character selection: a delete reply with no character listed");
        UiCharSelectRefresh(p, p->sort);
        return;
    }
    UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_REMOVE_SLOT, name);
    if (const uint32_t selector = UiCharSelectSelector(p))
        FrameSendMessage(selector, UI_CHARSELECTOR_MSG_REMOVE, const_cast<wchar_t*>(name), nullptr);
    // Dropped first, so the refresh at the end cannot keep the deleted name and looks at the
    // connection's current character instead.
    UiCharSelectSelect(p, nullptr, false);

    // The list as it stood with the character, placed by the stored order;
    // the others keep their slots.
    std::vector<GcCharSummary> characters = UiCharSelectCharacters();
    GcCharSummary deleted = {};
    GcApiGetCharacterSummary(name, &deleted);
    // The lookup may find nothing any more, so the name is put in by hand and the deletion mark
    // cleared. That gives the character an ordinary entry in the rebuilt list.
    StrCopy(deleted.name, name, GC_NAME_CHARS);
    deleted.deletion = 0;
    std::vector<GcCharSummary> with;
    with.push_back(deleted);
    // Leaves out this name and those marked for deletion, so the deleted character is in the list
    // exactly once, through the entry pushed above.
    for (const GcCharSummary& c : characters)
        if (c.deletion == 0 && wcsncmp(c.name, name, GC_NAME_CHARS) != 0)
            with.push_back(c);
    bool storeAgain = false;
    // The slot count is raised to the number of characters if need be: 3 characters with a
    // slotCount of 2 build a list for 3.
    std::vector<UiCharSelectListEntry> list = IUiCharSelectBuildList(
        with, p->slotCount > with.size() ? p->slotCount : (uint32_t)with.size(), UI_CHARSELECT_SORT_NAME,
        std::wstring(), &storeAgain);
    // The stored text was written while the character existed, so it is applied to the list that
    // still contains it; the entry is erased afterwards.
    IUiCharSelectApplyOrder(&list, UiCharSelectStored());
    for (size_t i = 0; i < list.size(); ++i) {
        if (!IUiCharSelectIsEmpty(list[i]) && wcsncmp(list[i].summary.name, name, GC_NAME_CHARS) == 0) {
            list.erase(list.begin() + (ptrdiff_t)i);
            // Erasing shifts the later entries, so the loop stops at the one match.
            break;
        }
    }
    PrefSetString(PREF_STRING_SLOT_ORDER, IUiCharSelectStoredOrder(list).c_str());
    // When the last character goes, the parent is asked to start a new one in slot 0.
    if (--p->charCount == 0) {
        UiCharSelectSelect(p, nullptr, false);
        p->restrict &= ~UI_CHARSELECT_RESTRICT_CHARACTER;
        UiCharSelectFadeOut(UiCharSelectChild(p, UI_CHARSELECT_CHILD_CHAR_RESTRICT));
        if (const uint32_t selector = UiCharSelectSelector(p))
            FrameSendMessage(selector, UI_CHARSELECTOR_MSG_SELECT, nullptr, nullptr);
        const uint32_t slot = 0;
        UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_CREATE, &slot);
    }
    // Comes after the new order was stored, because the rebuilt list is placed by reading that
    // order back.
    UiCharSelectRefresh(p, p->sort);
}

void UiCharSelectOnDeleteReply(UiCharSelectScreen* p, const FrameMsgEventMessage& m) {
    if (!UiCharSelectChild(p, UI_CHARSELECT_CHILD_DELETE_WAIT)) {
        LogMsgA(LOG_DIAGNOSTIC, "Character selection: delete reply without a request");
        return;
    }
    UiCharSelectDestroyChild(p, UI_CHARSELECT_CHILD_DELETE_WAIT);
    UiCharSelectSetEnabled(p, true);
    const int32_t result = UiCharSelectResult(m);
    if (result == 0) {
        wchar_t name[GC_NAME_CHARS];
        // A local copy, because pending is shared with play and removal notifies other frames and
        // refreshes the screen while it still needs the name.
        StrCopy(name, p->pending, GC_NAME_CHARS);
        UiCharSelectRemove(p, name);
    } else if (result != (int32_t)GC_ERROR_CANCELLED) {
        UiCharSelectShowError(p, m);
    }
}

// The account's state: restriction, bought slots, renames left.
void UiCharSelectRefreshAccount(UiCharSelectScreen* p) {
    // A mask of 0 restricts the account and shows the hint; any other value removes the hint
    // together with the flag.
    if (GcApiGetAccessMask(1) == 0) {
        p->restrict |= UI_CHARSELECT_RESTRICT_ACCOUNT;
        UiCharSelectShowAccountRestriction(p);
    } else {
        p->restrict &= ~UI_CHARSELECT_RESTRICT_ACCOUNT;
        UiCharSelectDestroyChild(p, UI_CHARSELECT_CHILD_ACCT_RESTRICT);
    }
    const uint32_t slots = UiCharSelectSlotCount();
    // Slots bought while the screen is open are appended as empty entries without a rebuild. From
    // 4 slots to 6 this adds slots 4 and 5. A lower count changes nothing here; the next refresh
    // takes it over.
    while (p->slotCount < slots && p->list.size() < slots) {
        UiCharSelectListEntry e = {};
        e.slot = (int32_t)p->list.size();
        p->list.push_back(e);
        UiCharSelectAddEntry(p, e);
        ++p->slotCount;
    }
    // Reached when the list was already long enough, so there was nothing to append and just the
    // count has to catch up.
    if (p->slotCount < slots)
        p->slotCount = slots;
    UiCharSelectShowSlotCount(p);
    UiCharSelectUpdateButtons(p);
}

void UiCharSelectOnPurchaseReply(UiCharSelectScreen* p, const FrameMsgEventMessage& m) {
    struct {
        int32_t result;
        uint32_t value;
    } reply = {-1, 0};
    // Copies no more than the record or the struct holds. Without data the result stays -1, so the
    // test below rejects the reply.
    if (m.data)
        memcpy(&reply, m.data, m.bytes < sizeof reply ? m.bytes : sizeof reply);
    if (m.bytes < sizeof reply || reply.result != 0) {
        LogMsgA(LOG_DIAGNOSTIC, "Character selection: no purchase offer (%u bytes, result %d)", m.bytes, reply.result);
        return;
    }
    uint32_t purchase = UiCharSelectChild(p, UI_CHARSELECT_CHILD_PURCHASE);
    // A second offer reuses the button and replaces the value kept on it.
    if (!purchase)
        purchase = FrameCreate(p->frame, UI_CHARSELECT_STYLES_BUTTON, UI_CHARSELECT_CHILD_PURCHASE, UiCtlBtnProc,
                               nullptr, L"Purchase");
    FrameSetUserData(purchase, reply.value);
}

void UiCharSelectOnEvent(UiCharSelectScreen* p, const FrameMsgEventMessage& m) {
    switch (m.code) {
    case UI_CHARSELECT_EVENT_ACCOUNT:
    case GC_NOTICE_MASKS:
        UiCharSelectRefreshAccount(p);
        break;
    case GC_RESULT_DELETE_CHARACTER:
        UiCharSelectOnDeleteReply(p, m);
        break;
    case GC_RESULT_SELECT_CHARACTER:
        UiCharSelectOnPlayReply(p, m);
        break;
    case GC_RESULT_CREATE_CHARACTER:
        // The reply's result is not read here: the list is rebuilt from what the client now holds.
        UiCharSelectRefresh(p, p->sort);
        break;
    case GC_RESULT_STORE_CHARACTER_SCREEN:
        UiCharSelectOnPurchaseReply(p, m);
        break;
    default:
        break;
    }
}

void UiCharSelectRenamed(UiCharSelectScreen* p, const UiCharDlgRenamed* renamed) {
    if (!renamed)
        return;
    UiCharSelectFadeOut(UiCharSelectChild(p, UI_CHARSELECT_CHILD_INFO));
    // The entries are renamed in place, so the character keeps its slot and a later lookup by the
    // new name succeeds.
    for (UiCharSelectListEntry& e : p->list)
        if (!IUiCharSelectIsEmpty(e) && wcsncmp(e.summary.name, renamed->oldName, GC_NAME_CHARS) == 0)
            StrCopy(e.summary.name, renamed->newName, GC_NAME_CHARS);
    UiCharSelectRename rename = {renamed->oldName, renamed->newName};
    // The selector learns the new name before it is told to select it.
    if (const uint32_t selector = UiCharSelectSelector(p))
        FrameSendMessage(selector, UI_CHARSELECTOR_MSG_RENAME, &rename, nullptr);
    UiCharSelectSelect(p, renamed->newName, true);
    UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_RENAME, &rename);
}

// Returns true when the notification is dealt with; false lets the proc pass it on to the default
// handling.
bool UiCharSelectOnNotify(UiCharSelectScreen* p, const FrameMsgNotify& n) {
    const uint32_t kind = n.notifyId;
    const bool clicked = kind == CTL_BTN_NOTIFY_CLICKED;
    switch (n.childCode) {
    case UI_CHARSELECT_CHILD_LOGOUT:
        if (!clicked)
            return false;
        UiCharSelectClick();
        UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_LOGOUT, nullptr);
        return true;
    case UI_CHARSELECT_CHILD_ACCT_RESTRICT:
        if (kind != FRAME_NOTIFY_CLOSE)
            return false;
        // Closing this hint also logs out, since a restricted account can neither create nor play.
        // Returning false leaves the closing itself to the default handling.
        UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_LOGOUT, nullptr);
        return false;
    case UI_CHARSELECT_CHILD_PLAY:
    case UI_CHARSELECT_CHILD_PLAY_NO_CHAR:
        if (!clicked)
            return false;
        UiCharSelectClick();
        UiCharSelectPlay(p);
        return true;
    case UI_CHARSELECT_CHILD_PURCHASE:
        if (!clicked)
            return false;
        UiCharSelectClick();
        UiOpenUrl(UI_CHARSELECT_URL_PURCHASE);
        return true;
    case UI_CHARSELECT_CHILD_CREATE:
    case UI_CHARSELECT_CHILD_CREATE_NO_CHAR:
        if (!clicked)
            return false;
        UiCharSelectClick();
        UiCharSelectCreateClicked(p);
        return true;
    case UI_CHARSELECT_CHILD_DELETE:
        // Without a selection a click is swallowed as handled, and other notifications are passed
        // on.
        if (!clicked || !p->selected[0])
            return clicked;
        UiCharSelectClick();
        UiCharSelectDestroyChild(p, UI_CHARSELECT_CHILD_DELETE_DLG);
        // Stays disabled until the dialog reports done or cancel; each of those cases has to
        // enable the screen or hand over to a wait.
        UiCharSelectSetEnabled(p, false);
        FrameCreate(p->frame, 0, UI_CHARSELECT_CHILD_DELETE_DLG, UiCharDlgDeleteProc, p->selected, nullptr);
        return true;
    case UI_CHARSELECT_CHILD_RENAME:
        if (!clicked || !p->selected[0])
            return clicked;
        UiCharSelectClick();
        UiCharSelectDestroyChild(p, UI_CHARSELECT_CHILD_PAID_RENAME_DLG);
        UiCharSelectSetEnabled(p, false);
        FrameCreate(p->frame, 0, UI_CHARSELECT_CHILD_PAID_RENAME_DLG, UiCharDlgPaidRenameProc, p->selected,
                    nullptr);
        return true;
    case UI_CHARSELECT_CHILD_EDIT_ACCT:
        if (!clicked)
            return false;
        UiCharSelectClick();
        UiCharSelectNotify(p, UI_CHARSELECT_NOTIFY_ACCOUNT_DIALOG, nullptr);
        return true;
    case UI_CHARSELECT_CHILD_DELETE_DLG:
        if (kind == UI_CHAR_DLG_NOTIFY_DONE && n.param) {
            // Kept before the request is sent, as the reply handler takes the name from here. The
            // screen stays disabled, now on behalf of the wait.
            StrCopy(p->pending, static_cast<const wchar_t*>(n.param), GC_NAME_CHARS);
            UiCharSelectSetEnabled(p, false);
            UiCharSelectOpenWait(p, UI_CHARSELECT_CHILD_DELETE_WAIT);
            GcApiDeleteCharacter(p->pending);
            return true;
        }
        if (kind == UI_CHAR_DLG_NOTIFY_CANCEL) {
            UiCharSelectSetEnabled(p, true);
            return true;
        }
        return false;
    case UI_CHARSELECT_CHILD_RENAME_DLG:
    case UI_CHARSELECT_CHILD_PAID_RENAME_DLG:
        if (kind == UI_CHAR_DLG_NOTIFY_DONE) {
            // Enabled first, so the button update inside the renamed selection already sees the
            // unlocked state.
            UiCharSelectSetEnabled(p, true);
            UiCharSelectRenamed(p, static_cast<const UiCharDlgRenamed*>(n.param));
            return true;
        }
        if (kind == UI_CHAR_DLG_NOTIFY_CANCEL) {
            UiCharSelectSetEnabled(p, true);
            return true;
        }
        return false;
    case UI_CHARSELECT_CHILD_DELETE_WAIT:
        if (kind != DLG_NET_CANCEL_NOTIFY_CANCEL)
            return false;
        // Just asks the client to cancel. The wait child and the disabled buttons stay until the
        // reply handler runs and treats the cancelled result as a quiet end.
        GcApiCancelTransaction(UI_CHARSELECT_KIND_DELETE);
        return true;
    case UI_CHARSELECT_CHILD_PLAY_WAIT:
        if (kind != DLG_NET_CANCEL_NOTIFY_CANCEL)
            return false;
        GcApiCancelTransaction(UI_CHARSELECT_KIND_PLAY);
        return true;
    case UI_CHARSELECT_CHILD_ERROR:
        if (kind != UI_ERROR_NOTIFY_OK && kind != UI_ERROR_NOTIFY_CANCEL)
            return false;
        FrameDestroy(n.frameId);
        return true;
    case UI_CHARSELECT_CHILD_SELECTOR: {
        if (kind != UI_CHARSELECTOR_NOTIFY_CHOSEN || !n.param)
            return false;
        const auto& chosen = *static_cast<const UiCharSelectorChosen*>(n.param);
        UiCharSelectSelect(p, chosen.name, true);
        // Set after the selection, because a create on an empty card falls back on this slot when
        // the selector gives none.
        p->storedSlot = chosen.slot < 0 ? 0 : (uint32_t)chosen.slot;
        // Activating a card acts at once: one with a character plays it, an empty one starts a new
        // character.
        if (chosen.activate) {
            if (p->selected[0])
                UiCharSelectPlay(p);
            else
                UiCharSelectCreateClicked(p);
        }
        return true;
    }
    case UI_CHARSELECT_CHILD_SORT: {
        if (kind != CTL_DROPLIST_NOTIFY_SELECT)
            return false;
        const uint32_t list = UiCharSelectChild(p, UI_CHARSELECT_CHILD_SORT);
        const uint32_t order = list ? CtlDropListGetSelection(list) : 0;
        // Stored before the refresh, so the choice also holds the next time the screen is created.
        PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, (int32_t)order);
        UiCharSelectRefresh(p, order);
        return true;
    }
    default:
        return false;
    }
}

void UiCharSelectCreate(const FrameMsgHdr* hdr) {
    const uint32_t frame = hdr->frameId;
    // The state is stored in the frame's slot before any child exists, so a message arriving
    // during the construction below finds it.
    auto* p = new (MEM_ALLOC(sizeof(UiCharSelectScreen), 0)) UiCharSelectScreen{};
    *hdr->param = p;
    p->frame = frame;
    p->enabled = true;
    p->slotCount = UiCharSelectSlotCount();
    FrameSetMouseFlags(frame, 0, ~0u);
    // With no chapter open in either mode the account starts out restricted; later account events
    // decide by the access mask instead.
    if (!MissionCliGetPvmChapterMask() && !MissionCliGetPvpChapterMask()) {
        p->restrict |= UI_CHARSELECT_RESTRICT_ACCOUNT;
        UiCharSelectShowAccountRestriction(p);
    }
    for (const UiCharSelectButtonRow& row : UI_CHARSELECT_BUTTONS) {
        const uint32_t button =
            FrameCreate(frame, UI_CHARSELECT_STYLES_BUTTON, row.code, UiCtlBtnProc, nullptr, row.name);
        CtlBtnSetCodedText(button, TextEncodeId(row.text));
    }
    const uint32_t status = FrameCreate(frame, 0, UI_CHARSELECT_CHILD_STATUS, UiCtlDropListProc, nullptr,
                                        L"StatusOverride");
    for (const auto& row : UI_CHARSELECT_STATUS_ROWS)
        CtlDropListAddItem(status, TextEncodeId(row[0]), row[1]);
    // Selects row 0, which stands for friend status 1.
    CtlDropListSetSelection(status, 0);
    const uint32_t territory = GcApiGetAccountTerritory();
    // Territories 0 to 3 make this request; for higher ones it is not sent.
    if (territory <= 3)
        GcApiStoreGetCharacterScreenValue();
    const uint32_t selector =
        FrameCreate(frame, 0, UI_CHARSELECT_CHILD_SELECTOR, UiCharSelectorProc, nullptr, L"Selector");
    // Behind the other children, so the buttons and hints stay on top of the cards.
    FrameSetLayer(selector, -1);
    const uint32_t label =
        FrameCreate(frame, 0, UI_CHARSELECT_SORT_LABEL_CHILD, UiCtlTextProc, nullptr, L"SortLabel");
    CtlTextSetCodedText(label, TextEncodeId(UI_CHARSELECT_SORT_LABEL_TEXT));
    const uint32_t sort = FrameCreate(frame, 0, UI_CHARSELECT_CHILD_SORT, UiCtlDropListProc, nullptr, L"Sort");
    FrameSetLayer(sort, 2);
    for (uint32_t i = 0; i < UI_CHARSELECT_SORTS; ++i)
        CtlDropListAddItem(sort, TextEncodeId(UI_CHARSELECT_SORT_TEXTS[i]), i);
    FrameCreate(frame, 0, UI_CHARSELECT_CHILD_SLOT_COUNT, UiCtlTextProc, nullptr, L"SlotCount");

    const int32_t order = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
    // The preference is checked before use: -1 or a value at or beyond UI_CHARSELECT_SORTS becomes
    // 0.
    const uint32_t sortOrder = order >= 0 && (uint32_t)order < UI_CHARSELECT_SORTS ? (uint32_t)order : 0;
    CtlDropListSetSelection(sort, sortOrder);
    UiCharSelectSelect(p, nullptr, false);
    // Runs once the selector, the sort list and the slot count exist, since it sends its results
    // to them.
    UiCharSelectRefresh(p, sortOrder);
    FrameFadeOpacity(frame, 0, 1, UI_CHARSELECT_FADE_SECONDS, 0);
    // Applied after the children were created, so the form finds them by name.
    FrameApplyForm(frame, L"UiCharSelect");
    FrameRegisterBroadcast(frame, UI_CHARSELECT_BROADCAST_ACCOUNT);
    FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    // An account without characters goes straight to creation, unless it is restricted.
    if (!p->charCount && !(p->restrict & UI_CHARSELECT_RESTRICT_ACCOUNT))
        UiCharSelectCreateClicked(p);
}

}  // namespace

int UiCharSelectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Null before creation and after destroy, so the cases below check it before they touch the
    // state.
    UiCharSelectScreen* p = UiCharSelectOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiCharSelectCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // The destructor releases the list; MemFree alone would leak it.
            p->~UiCharSelectScreen();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        // Unhandled notifications leave the switch and reach FrameDefProc.
        if (p && UiCharSelectOnNotify(p, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_EVENT_MESSAGE:
        if (p && param)
            UiCharSelectOnEvent(p, *static_cast<const FrameMsgEventMessage*>(param));
        break;
    case UI_CHARSELECT_BROADCAST_ACCOUNT:
        if (p)
            UiCharSelectRefreshAccount(p);
        return 1;
    case UI_CHARSELECT_MSG_GET_SELECTED:
        // Answers with a slot number, not a name, and leaves out untouched when there is no
        // screen.
        if (p && out)
            *static_cast<uint32_t*>(out) = p->storedSlot;
        return 1;
    case UI_CHARSELECT_MSG_PLAY_NAME:
        // A name that is not in the list is ignored, though the message still counts as handled.
        // The selection comes first because UiCharSelectPlay works on p->selected.
        if (p && param && UiCharSelectListed(p, static_cast<const wchar_t*>(param))) {
            UiCharSelectSelect(p, static_cast<const wchar_t*>(param), true);
            UiCharSelectPlay(p);
        }
        return 1;
    case UI_CHARSELECT_MSG_FOCUS_NAME:
        if (p && param && UiCharSelectListed(p, static_cast<const wchar_t*>(param)))
            UiCharSelectSelect(p, static_cast<const wchar_t*>(param), false);
        return 1;
    case UI_CHARSELECT_MSG_REFRESH:
        if (p)
            UiCharSelectRefresh(p, p->sort);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
