// The character creation root: one frame over the pre-game scene that shows
// the pages of the six creation states, sends the create request and, when
// the server reports the new character, asks the auth side to play it and
// hands the result to the Game frame. What the servers send never reaches an
// assertion: a record that does not fit is a failed creation with a log line.
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/charcreate/charcreate_int.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charattrib.h"
#include "game/char/charscore.h"
#include "game/composite/composite.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"
#include "game/ui/uiicon.h"
#include "game/ui/uiroot.h"

namespace {

constexpr uint32_t CR_BUTTON_STYLES = 0x222000;
constexpr uint32_t CR_CLICK_SOUND = 175328;
constexpr uint32_t CR_TITLE_FIRST_TEXT = 348;
// Size of the slot order string in characters, terminator included, so 254 is the highest slot
// index that still leaves room for the terminating zero at index 255.
constexpr uint32_t CR_SLOT_ORDER_CHARS = 256;
// The error kind of a failed play request's record.
constexpr uint32_t CR_ERROR_KIND_PLAY = 35;
// A created record the client cannot take (its summary is over the
// limit) fails the creation with this code in the error dialog.
constexpr uint32_t CR_ERROR_BAD_RECORD = 999;
// Start value for the scene's slot query. It is larger than any slot StoreSlotOrder accepts, so a
// query that writes nothing ends in the same refusal as a slot out of range.
constexpr uint32_t CR_SCENE_SLOT_NONE = 0xFFFFFFFFu;

// The root's flags.
enum : uint32_t {
    // Set by a click on StateCancel before the parent is told, and reported through
    // CHAR_CREATE_MSG_CANCELLED.
    CR_ROOT_CANCELLED = 0x1,
    // Set from the play request until its result arrives. While it is set a second created record
    // is ignored, and without it a select result is ignored.
    CR_ROOT_PLAY_PENDING = 0x2,
};

struct CrStateRow {
    const wchar_t* form;
    uint32_t title;
};
// Indexed by the state number, so the order must follow the CREATE_STATE values; ShowState checks
// the range before it reads a row.
const CrStateRow CR_STATES[CREATE_STATES] = {
    {L"CharCreate-StateChapterSelection", 362}, {L"CharCreate-StateProfession", 364},
    {L"CharCreate-StateSex", 366},              {L"CharCreate-StateAppearance", 360},
    {L"CharCreate-StateBody", 361},             {L"CharCreate-StateName", 365},
};

enum CrChildKind : uint32_t { CR_PAGE, CR_BUTTON, CR_TITLE };
struct CrChildRow {
    const wchar_t* name;
    CrChildKind kind;
    // The row is hidden in every state whose bit is clear. S(3) | S(4) | S(5) is 0x38: hidden in
    // states 0 to 2, shown from 3 on.
    uint32_t states;  // bit per state in which the child shows
    int32_t layer;
    // The row is subclassed with the dialog procedure when created and takes the focus every time
    // ShowState shows it.
    bool focus;
    uint32_t text;  // buttons
};
constexpr uint32_t S(uint32_t state) {
    return 1u << state;
}
// One bit for each state: with the six rows of CR_STATES this is 0x3F.
constexpr uint32_t ALL_STATES = (1u << CREATE_STATES) - 1;
// The row index is also the child code: CreateRow, ShowState and EnablePages use one number for
// both the table and the frame's children. The rows must therefore stay in the order of the
// CHAR_CREATE_CHILD codes, and a new row needs its code at the same position. The wait and error
// dialogs have no row, so showing, hiding and enabling pages passes them by.
const CrChildRow CR_CHILDREN[CHAR_CREATE_ROWS] = {
    {L"Appearance", CR_PAGE, S(3), 0, false, 0},
    {L"BodyScale", CR_PAGE, S(4), 0, false, 0},
    {L"CameraHelp", CR_PAGE, S(5), 0, false, 0},
    {L"Chapter", CR_PAGE, S(0), 0, false, 0},
    {L"Doll", CR_PAGE, S(3) | S(4) | S(5), 0, false, 0},
    {L"ItemColor", CR_PAGE, S(4), 0, false, 0},
    {L"Name", CR_PAGE, S(5), 0, true, 0},
    {L"Profession", CR_PAGE, S(1), 0, false, 0},
    {L"Sex", CR_PAGE, S(2), 0, true, 0},
    {L"State", CR_PAGE, ALL_STATES, 0, false, 0},
    {L"StateCancel", CR_BUTTON, S(0), 2, false, 27},
    {L"StateCreate", CR_BUTTON, S(5), 2, false, 447},
    {L"StateNext", CR_BUTTON, S(0) | S(1) | S(2) | S(3) | S(4), 2, false, 28},
    {L"StatePrev", CR_BUTTON, S(1) | S(2) | S(3) | S(4) | S(5), 2, false, 27},
    {L"StateTitle", CR_TITLE, ALL_STATES, 1, false, 0},
};

// UI messages the root follows.
const uint32_t CR_UI_MESSAGES[] = {
    CHAR_CREATE_MSG_STATE,   CHAR_CREATE_MSG_CAN_CREATE, FRAME_MSG_UPDATE,      CHAR_MSG_ATTRIB_RECORD,
    CHAR_MSG_PROFESSION,     MISSION_MSG_394,            MISSION_MSG_391,       ITEM_UI_VALUE_348,
    ITEM_UI_DESTROYED,       ITEM_UI_VALUE_348_SAME,     ITEM_UI_VALUE_346,     CHAR_CREATE_MSG_CANCELLED,
    CHAR_CREATE_MSG_PLAY_PENDING,
};

// One per creation frame, stored in the frame's param slot. OnCreate allocates it together with
// its context, and OnDestroy frees both.
struct CharCreateRoot {
    CharCreateContext* context;
    uint32_t frame;
    uint32_t flags;
    // Filled by OnCreated and kept until the play result, when the parent receives a pointer to
    // it. The pointer is valid only as long as this root lives.
    CharCreateRecord record;      // the character the server made
    // Kept apart from the page because a retry from the error dialog sends it again without asking
    // the page.
    wchar_t name[CR_NAME_CHARS];  // the name typed on the Name page
};

// Null before FRAME_MSG_CREATE and after FRAME_MSG_DESTROY, which is why the message handlers test
// it.
CharCreateRoot* RootOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<CharCreateRoot*>(*hdr->param) : nullptr;
}

// A child that is already being destroyed counts as absent, so callers neither send to it nor
// destroy it twice, and ShowState builds a fresh one in its place.
uint32_t Child(const CharCreateRoot* r, uint32_t code) {
    const uint32_t child = FrameGetChild(r->frame, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

void DestroyChild(const CharCreateRoot* r, uint32_t code) {
    if (const uint32_t child = Child(r, code))
        FrameDestroy(child);
}

void Click() {
    ICharCreateHooks().playSound(CR_CLICK_SOUND);
}

void NotifyParent(const CharCreateRoot* r, uint32_t id, void* param) {
    FrameNotifyParent(r->frame, id, param, nullptr);
}

// The pages that are built; the others are stand-ins.
FrameProc PageProc(uint32_t code) {
    switch (code) {
    case CHAR_CREATE_CHILD_NAME:
        return CharCreateNamePageProc;
    case CHAR_CREATE_CHILD_CAMERA_HELP:
        return CharCreateCameraHelpProc;
    default:
        return CharCreatePageStandInProc;
    }
}

// The code must be below CHAR_CREATE_ROWS. The new child becomes visible or hidden, and focused,
// only through ShowState; pages receive the shared context as their creation parameter, buttons
// and the title receive none.
uint32_t CreateRow(CharCreateRoot* r, uint32_t code) {
    const CrChildRow& row = CR_CHILDREN[code];
    uint32_t child = 0;
    switch (row.kind) {
    case CR_PAGE:
        child = FrameCreate(r->frame, 0, code, PageProc(code), r->context, row.name);
        break;
    case CR_BUTTON:
        child = FrameCreate(r->frame, CR_BUTTON_STYLES, code, UiCtlBtnProc, nullptr, row.name);
        CtlBtnSetCodedText(child, TextEncodeId(row.text));
        break;
    case CR_TITLE:
        child = FrameCreate(r->frame, 0, code, UiCtlTextProc, nullptr, row.name);
        // Only a first text: ShowState puts the title of the current state over it in the same
        // pass that creates the row.
        CtlTextSetCodedText(child, TextEncodeId(CR_TITLE_FIRST_TEXT));
        break;
    }
    if (row.focus)
        FrameSubclass(child, CtlDefDlgProc, 0);
    FrameSetLayer(child, row.layer);
    return child;
}

// Does nothing until the StateCreate button exists, which is first the case when state 5 has been
// shown.
void UpdateCreateButton(CharCreateRoot* r) {
    if (const uint32_t create = Child(r, CHAR_CREATE_CHILD_CREATE))
        FrameEnable(create, CrContextCanCreate(r->context) ? 1 : 0);
}

// Shows the rows of the current state and hides the others, titles the
// state and applies its form; the model view's camera follows the state.
void ShowState(CharCreateRoot* r) {
    const uint32_t state = CrContextGetState(r->context);
    // Both CR_STATES and the shift in S need a state in range, so an unknown state leaves the
    // screen as it is.
    if (state >= CREATE_STATES)
        return;
    for (uint32_t code = 0; code < CHAR_CREATE_ROWS; ++code) {
        const CrChildRow& row = CR_CHILDREN[code];
        uint32_t child = Child(r, code);
        if (!(row.states & S(state))) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        // Rows are built the first time a state needs them and are hidden afterwards, not
        // destroyed, so going back and forth reuses the same page frames.
        if (!child)
            child = CreateRow(r, code);
        FrameShow(child, 1);
        if (row.focus)
            FrameSetFocus(child);
        if (row.kind == CR_TITLE)
            CtlTextSetCodedText(child, TextEncodeId(CR_STATES[state].title));
    }
    // Runs after the loop because the loop may just have created the button, which has not yet
    // been matched to what the context allows.
    UpdateCreateButton(r);
    FrameApplyForm(r->frame, CR_STATES[state].form);
    if (const uint32_t model = CrContextGetModelFrame(r->context)) {
        const uint32_t mode = CrContextCameraMode(r->context);
        // The message carries a pointer to a local, so the receiver has to read the mode during
        // the call.
        FrameSendMessage(model, CHAR_CREATE_MODEL_MSG_CAMERA, const_cast<uint32_t*>(&mode), nullptr);
    }
}

// Works only on rows that have been built; rows created later start out with their own default.
void EnablePages(CharCreateRoot* r, bool enable) {
    for (uint32_t code = 0; code < CHAR_CREATE_ROWS; ++code)
        if (const uint32_t child = Child(r, code))
            FrameEnable(child, enable ? 1 : 0);
    // The loop has enabled StateCreate along with the rest, so its state is worked out again from
    // the context.
    if (enable)
        UpdateCreateButton(r);
}

void FetchName(CharCreateRoot* r) {
    if (const uint32_t name = Child(r, CHAR_CREATE_CHILD_NAME)) {
        // The buffer size travels as the param value itself, not as a pointer, and the page writes
        // into the out buffer. Without a Name page the earlier name stays.
        FrameSendMessage(name, CHAR_CREATE_NAME_MSG_GET, reinterpret_cast<void*>((uintptr_t)CR_NAME_CHARS),
                         r->name);
        // Ends the string whatever the page wrote, since the name goes on to the slot order, the
        // server request and the error dialog.
        r->name[CR_NAME_CHARS - 1] = 0;
    }
}

// The stored slot order with the new character at its place in name order.
void StoreSlotOrder(CharCreateRoot* r) {
    std::vector<GcCharSummary> characters;
    GcCharSummary c;
    // The index runs up until the call returns false. Characters with a nonzero deletion value are
    // left out of the name list.
    for (unsigned i = 0; GcApiGetCharacterByIndex(i, &c); ++i) {
        // Terminated here because the sort below compares with wcscmp, which would otherwise run
        // past a full name field.
        c.name[GC_NAME_CHARS - 1] = 0;
        if (c.deletion == 0)
            characters.push_back(c);
    }
    // The comparison is by character code, so capitals A to Z sort before a to z; equal names keep
    // the order of the list.
    std::stable_sort(characters.begin(), characters.end(),
                     [](const GcCharSummary& a, const GcCharSummary& b) { return wcscmp(a.name, b.name) < 0; });
    // These pointers look into the characters vector, which must not grow or be sorted again while
    // they are in use.
    std::vector<const wchar_t*> names;
    for (const GcCharSummary& character : characters)
        names.push_back(character.name);

    uint32_t slot = CR_SCENE_SLOT_NONE;
    if (const uint32_t model = CrContextGetModelFrame(r->context))
        FrameSendMessage(model, CHAR_CREATE_MODEL_MSG_GET_SLOT, nullptr, &slot);
    // Catches both a missing answer (CR_SCENE_SLOT_NONE) and a slot that would not fit in the
    // order string. Only the stored order is skipped; SendCreate goes on with the request.
    if (slot >= CR_SLOT_ORDER_CHARS - 1) {
        LogMsgA(LOG_WARNING, "Character creation: the scene has no slot for the new character (%u); slot order kept",
                slot);
        return;
    }
    const wchar_t* stored = PrefGetString(PREF_STRING_SLOT_ORDER);
    const uint32_t storedCount = stored ? (uint32_t)wcsnlen(stored, CR_SLOT_ORDER_CHARS - 1) : 0;
    wchar_t order[CR_SLOT_ORDER_CHARS];
    // The stored length is capped at the number of listed names: with 5 stored characters and 3
    // names, 3 is passed.
    CrInsertSlotOrder(stored ? stored : L"", std::min<uint32_t>(storedCount, (uint32_t)names.size()),
                      names.data(), (uint32_t)names.size(), r->name, slot, order);
    PrefSetString(PREF_STRING_SLOT_ORDER, order);
}

// Sends r->name as it stands, so FetchName must have run before. The pages stay disabled until
// OnCreateFailed or the error dialog enables them again.
void SendCreate(CharCreateRoot* r) {
    Click();
    const uint32_t appearance = CrContextGetAppearance(r->context);
    EnablePages(r, false);
    StoreSlotOrder(r);
    // The appearance fills the first four bytes in the machine's byte order; the other four stay
    // zero.
    uint8_t block[8] = {};
    memcpy(block, &appearance, sizeof(appearance));
    MissionCliSendCharCreateName(r->name, block);
}

void OpenCreateError(CharCreateRoot* r, uint32_t code) {
    // The dialog has one fixed child code, so an earlier one has to go before the next is created.
    DestroyChild(r, CHAR_CREATE_CHILD_CREATE_ERROR);
    UiErrorCreateNamedDialog(r->frame, CHAR_CREATE_CHILD_CREATE_ERROR, code, r->name);
}

// Reached both from the server's refusal and from a record OnCreated cannot take. The name is
// fetched again because the dialog is given it and a retry sends it.
void OnCreateFailed(CharCreateRoot* r, uint32_t code) {
    EnablePages(r, true);
    FetchName(r);
    OpenCreateError(r, code);
}

void OnCreated(CharCreateRoot* r, const Mission391Msg* msg) {
    if (!msg) {
        LogMsgA(LOG_WARNING, "Character creation: a created message without its record");
        return;
    }
    if (r->flags & CR_ROOT_PLAY_PENDING) {
        LogMsgA(LOG_WARNING, "Character creation: a second created record while the first is played; ignored");
        return;
    }
    // Checked before anything is copied: the byte count comes from the message and the summary has
    // a fixed size. A count of zero with a null pointer passes.
    if (msg->byteCount > sizeof(r->record.summary) || (msg->byteCount && !msg->bytes)) {
        LogMsgA(LOG_WARNING, "Character creation: the created record carries %u summary bytes (at most %u); "
                "creation failed", msg->byteCount, (unsigned)sizeof(r->record.summary));
        OnCreateFailed(r, CR_ERROR_BAD_RECORD);
        return;
    }
    CharCreateRecord& record = r->record;
    // Cleared first so that a summary shorter than the field is followed by zeros and not by bytes
    // of an earlier record.
    memset(&record, 0, sizeof(record));
    memcpy(record.id, msg->block, sizeof(record.id));
    if (msg->text)
        StrCopy(record.name, msg->text, CR_NAME_CHARS);
    record.name[CR_NAME_CHARS - 1] = 0;
    record.map = msg->value;
    record.summaryBytes = msg->byteCount;
    if (msg->byteCount)
        memcpy(record.summary, msg->bytes, msg->byteCount);

    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, record.name);
    EnablePages(r, false);
    CrContextSetCreated(r->context);
    DestroyChild(r, CHAR_CREATE_CHILD_WAIT);
    FrameCreate(r->frame, 0, CHAR_CREATE_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
    uint32_t playing[2] = {0, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, playing, nullptr);
    // Not part of CR_UI_MESSAGES: the root listens for event messages only during a play request,
    // and OnPlayResult ends the registration.
    FrameRegisterBroadcast(r->frame, FRAME_MSG_EVENT_MESSAGE);
    GcApiSelectCharacter(record.name);
    r->flags |= CR_ROOT_PLAY_PENDING;
}

void OnPlayResult(CharCreateRoot* r, const FrameMsgEventMessage& m) {
    if (m.code != GC_RESULT_SELECT_CHARACTER || !(r->flags & CR_ROOT_PLAY_PENDING))
        return;
    // The flag, the registration and the wait dialog are put away before the parent is notified,
    // so a parent that asks for CHAR_CREATE_MSG_PLAY_PENDING in its handler reads 0.
    r->flags &= ~CR_ROOT_PLAY_PENDING;
    FrameUnregisterBroadcast(r->frame, FRAME_MSG_EVENT_MESSAGE);
    DestroyChild(r, CHAR_CREATE_CHILD_WAIT);
    // A result record that is missing or shorter than four bytes keeps -1, which is neither
    // success nor the cancelled code as long as that code differs, and so normally opens the error
    // dialog.
    int32_t result = -1;
    if (m.data && m.bytes >= sizeof(result))
        memcpy(&result, m.data, sizeof(result));
    if (result == 0) {
        NotifyParent(r, CHAR_CREATE_NOTIFY_CREATED, &r->record);
    } else if (result == (int32_t)GC_ERROR_CANCELLED) {
        NotifyParent(r, CHAR_CREATE_NOTIFY_LOGOUT, nullptr);
    } else {
        DestroyChild(r, CHAR_CREATE_CHILD_PLAY_ERROR);
        UiErrorCreateFromRecord(r->frame, CHAR_CREATE_CHILD_PLAY_ERROR, CR_ERROR_KIND_PLAY, m.data,
                                m.data ? m.bytes : 0);
    }
}

// The own agent's profession from the server.
void OnProfession(CharCreateRoot* r, const uint32_t* words) {
    // The message holds two words, the agent and its profession. Other agents' changes are dropped
    // before the profession is looked at.
    if (!words || words[0] != ICharCreateHooks().playerAgent())
        return;
    if (words[1] >= CHAR_PROFESSIONS) {
        LogMsgA(LOG_WARNING, "Character creation: the server set profession %u; ignored", words[1]);
        return;
    }
    CrContextSetProfession(r->context, words[1]);
}

// Changes the context only. The pages follow when CHAR_CREATE_MSG_STATE reaches CharCreateProc,
// which calls ShowState.
void GoToState(CharCreateRoot* r, uint32_t state) {
    CrContextSetState(r->context, state);
}

// True means the notification is used up; false lets CharCreateProc pass it on to FrameDefProc.
bool OnNotify(CharCreateRoot* r, const FrameMsgNotify& n) {
    const uint32_t state = CrContextGetState(r->context);
    switch (n.childCode) {
    // These three pages report a choice with the button's clicked notification, so choosing on
    // them moves on just as StateNext does: from state 1 to state 2.
    case CHAR_CREATE_CHILD_CHAPTER:
    case CHAR_CREATE_CHILD_PROFESSION:
    case CHAR_CREATE_CHILD_SEX:
    case CHAR_CREATE_CHILD_NEXT:
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        Click();
        if (state < CREATE_STATE_NAME)
            GoToState(r, state + 1);
        return true;
    case CHAR_CREATE_CHILD_PREV:
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        Click();
        // The lower bound matters because the state is unsigned: 0 - 1 would wrap to 0xFFFFFFFF.
        if (state >= 1 && state < CREATE_STATES)
            GoToState(r, state - 1);
        return true;
    case CHAR_CREATE_CHILD_CANCEL:
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        Click();
        r->flags |= CR_ROOT_CANCELLED;
        NotifyParent(r, CHAR_CREATE_NOTIFY_CANCELLED, nullptr);
        return true;
    case CHAR_CREATE_CHILD_CREATE:
        if (n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return false;
        // Must come before SendCreate, which reads the name from the root for both the slot order
        // and the request.
        FetchName(r);
        SendCreate(r);
        return true;
    case CHAR_CREATE_CHILD_CREATE_ERROR:
        // The dialog's cancel notification is the retry: the same name is sent again without a new
        // fetch. OK returns the player to the pages instead.
        if (n.notifyId == UI_ERROR_NOTIFY_CANCEL) {
            FrameDestroy(n.frameId);
            SendCreate(r);
            return true;
        }
        if (n.notifyId == UI_ERROR_NOTIFY_OK) {
            FrameDestroy(n.frameId);
            EnablePages(r, true);
            return true;
        }
        return false;
    case CHAR_CREATE_CHILD_PLAY_ERROR:
        // Either button leads to logout. The server has already made the character by the time a
        // play request can fail, so the player is not sent back to the creation pages.
        if (n.notifyId != UI_ERROR_NOTIFY_OK && n.notifyId != UI_ERROR_NOTIFY_CANCEL)
            return false;
        FrameDestroy(n.frameId);
        NotifyParent(r, CHAR_CREATE_NOTIFY_LOGOUT, nullptr);
        return true;
    case CHAR_CREATE_CHILD_WAIT:
        // The play request goes on; its result closes the wait.
        return n.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL;
    default:
        return false;
    }
}

void OnCreate(const FrameMsgHdr* hdr, const CharCreateParams* params) {
    auto* r = new (MEM_ALLOC(sizeof(CharCreateRoot), 0)) CharCreateRoot{};
    *hdr->param = r;
    r->frame = hdr->frameId;
    if (!IUiIconOverlays())
        UiIconInit();
    FrameSetMouseFlags(r->frame, 0, ~0u);
    // Without parameters the context is created with zero for both values.
    r->context = CrContextCreate(params ? params->pvp : 0, params ? params->pregameFrame : 0);
    CreateRow(r, CHAR_CREATE_CHILD_DOLL);
    // Called directly because the root is not yet registered for CHAR_CREATE_MSG_STATE. It also
    // hides the doll created just above if the first state does not show it.
    ShowState(r);
    for (uint32_t msg : CR_UI_MESSAGES)
        FrameRegisterBroadcast(r->frame, msg);
}

void OnDestroy(const FrameMsgHdr* hdr, CharCreateRoot* r) {
    CompositeShutdown();
    UiIconShutdown();
    CrContextDestroy(r->context);
    // The root was built with placement new in memory from MEM_ALLOC, so its destructor and the
    // release of the memory are two separate steps. The cleared param slot then makes RootOf
    // return null for later messages.
    r->~CharCreateRoot();
    MemFree(r);
    *hdr->param = nullptr;
}

// The item client's one-word messages carry the item id as the param itself.
uint32_t ItemWord(const void* param) {
    return (uint32_t)reinterpret_cast<uintptr_t>(param);
}

// Unlike ItemWord this reads through the pointer; a null param gives 0.
uint32_t Word(const void* param) {
    uint32_t word = 0;
    if (param)
        memcpy(&word, param, sizeof(word));
    return word;
}

}  // namespace

// Messages that return 1 end here, while those that break, destroy and update among them, also go
// through FrameDefProc.
int CharCreateProc(const FrameMsgHdr* hdr, void* param, void* out) {
    CharCreateRoot* r = RootOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The param of the create message points to the CharCreateParams pointer, so it is read
        // through one more level; either level may be null.
        OnCreate(hdr, param ? *static_cast<CharCreateParams* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (r)
            OnDestroy(hdr, r);
        break;
    case FRAME_MSG_NOTIFY:
        if (r && param && OnNotify(r, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_UPDATE:
        if (r)
            CrContextUpdate(r->context);
        break;
    case FRAME_MSG_EVENT_MESSAGE:
        if (r && param)
            OnPlayResult(r, *static_cast<const FrameMsgEventMessage*>(param));
        break;
    case MISSION_MSG_391:
        if (r)
            OnCreated(r, static_cast<const Mission391Msg*>(param));
        return 1;
    case MISSION_MSG_394:
        if (r)
            OnCreateFailed(r, Word(param));
        return 1;
    case ITEM_UI_VALUE_348:
        if (r && ItemWord(param))
            CrContextItemAdded(r->context, ItemWord(param));
        return 1;
    case ITEM_UI_DESTROYED:
        if (r && ItemWord(param))
            CrContextItemRemoved(r->context, ItemWord(param));
        return 1;
    case ITEM_UI_VALUE_346:
    case ITEM_UI_VALUE_348_SAME:
        if (r && ItemWord(param)) {
            // A changed item is taken out and put in again under the same id. The order matters:
            // the reverse would end with the item removed.
            CrContextItemRemoved(r->context, ItemWord(param));
            CrContextItemAdded(r->context, ItemWord(param));
        }
        return 1;
    case CHAR_MSG_PROFESSION:
        if (r)
            OnProfession(r, static_cast<const uint32_t*>(param));
        return 1;
    case CHAR_MSG_ATTRIB_RECORD:
        return 1;
    case CHAR_CREATE_MSG_CANCELLED:
        // Without a root or an out pointer nothing is written, though the message still counts as
        // handled.
        if (r && out)
            *static_cast<uint32_t*>(out) = (r->flags & CR_ROOT_CANCELLED) ? 1 : 0;
        return 1;
    case CHAR_CREATE_MSG_PLAY_PENDING:
        if (r && out)
            *static_cast<uint32_t*>(out) = (r->flags & CR_ROOT_PLAY_PENDING) ? 1 : 0;
        return 1;
    case CHAR_CREATE_MSG_CAN_CREATE:
        if (r)
            UpdateCreateButton(r);
        return 1;
    case CHAR_CREATE_MSG_STATE:
        if (r)
            ShowState(r);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
