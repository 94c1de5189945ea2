// The buttons of the party forming panels: the party action buttons (kick,
// leave, party search), the difficulty control with its two mode buttons,
// the invite box's button and the icons of a player's ready menu.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charhero.h"
#include "game/char/charplayer.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t PT_ACTION_CLASS_FLAGS = 3;
constexpr uint32_t PT_ACTION_STYLES = 0x20000;
constexpr uint32_t PT_TEXT_KICK = 1209;
constexpr uint32_t PT_TEXT_WITHDRAW = 1211;
constexpr uint32_t PT_TEXT_HERO_NOT_OWN = 51805;
constexpr uint32_t PT_TEXT_NOT_NOW = 51806;
constexpr uint32_t PT_TEXT_LEAVE_TIP = 39942;
constexpr uint32_t PT_TEXT_SEARCH_TIP = 52266;
constexpr uint32_t PT_TEXT_UNUSED_TIP = 79355;
constexpr uint32_t PT_TEXT_HARD = 61769;
constexpr uint32_t PT_TEXT_NORMAL = 64897;
constexpr uint32_t PT_TEXT_INVITE_TIP = 68602;
constexpr uint32_t PT_TEXT_READY = 65933;
constexpr uint32_t PT_TEXT_NOT_READY = 68603;
// Indexed by the button's type, so the order must follow the PT_ACTION values. A type added
// without a caption would get text id 0.
constexpr uint32_t s_ptActionCaption[PARTY_BUTTON_TYPES] = {1209, 1212, 79358, 57810};
// Bits of the paint message's layer mask. Each is 1 shifted by the layer number below: 0x1 is
// layer 0 and 0x20 is layer 5.
constexpr uint32_t PT_LAYER_BIT_IMAGE = 0x1;
constexpr uint32_t PT_LAYER_BIT_HIGHLIGHT = 0x20;
constexpr uint32_t PT_LAYER_IMAGE = 0;
constexpr uint32_t PT_LAYER_HIGHLIGHT = 5;
constexpr FrameSize PT_MODE_SIZE = {24, 24};
constexpr FrameSize PT_INVITE_SIZE = {22, 22};
constexpr FrameSize PT_MENU_ICON_SIZE = {23, 23};
constexpr uint32_t PT_HARD_MODE_FLAGS = 0x86;
constexpr uint32_t PT_MODE_CELLS = 6;
constexpr uint32_t PT_BUTTON_CELLS = 21;
constexpr uint32_t PT_MENU_BACKGROUND_CELLS = 3;
// Base of the ready icons in the 21-cell button sheet. PtMenuIcon::Offset adds 1 or 2, giving
// cells 19 and 20, the last two.
constexpr uint32_t PT_MENU_BUTTON_CELL = 18;

// Used twice: OnCreate registers for these codes, and PtActionButtonProc passes them to
// OnBroadcast. A new broadcast needs an entry here and a case there; a code without a case is
// answered and changes nothing.
const uint32_t s_ptActionMessages[] = {
    UI_MSG_PARTY_SEARCH_CLOSED, UI_MSG_PARTY_SEARCH_OPENED, PT_UI_TARGET_CHANGED,   CHAR_MSG_FORMATION_FLAG,
    PARTY_MSG_HARD_MODE,        PARTY_MSG_HENCHMAN_ADD,     PARTY_MSG_HENCHMAN_REMOVE, PARTY_MSG_HERO_ADD,
    PARTY_MSG_HERO_REMOVE,      PARTY_MSG_CAN_FORM,         PARTY_MSG_PLAYER_ADD,   PARTY_MSG_PLAYER_REMOVE,
    PARTY_MSG_LOCK,
};

// `cached` holds the id of the tip now set, so the updates can call this freely and an unchanged
// tip is not set again. It starts as PT_NO_TEXT, which lets the first real id through.
void PtSetTip(uint32_t frameId, uint32_t textId, uint32_t* cached) {
    if (*cached == textId)
        return;
    *cached = textId;
    const CodedString* coded = TextEncodeId(textId);
    uint32_t words = 0;
    // FrameSetTip wants the size in bytes. The coded text ends at a zero word, which is included:
    // three words give (3 + 1) * sizeof(wchar_t).
    while (coded[words])
        ++words;
    FrameSetTip(frameId, 0, UiTipProc, coded, (words + 1) * (uint32_t)sizeof(wchar_t));
}

// False for null data as well, so callers may read the mouse record once this has returned true.
bool PtMouseFirstButton(const void* data) {
    const auto* mouse = static_cast<const FrameMsgMouse*>(data);
    return mouse && mouse->button == 0;
}

// Answers a measure with a fixed size whatever was offered; without a place for the result it does
// nothing.
void PtMeasureFixed(void* param, FrameSize size) {
    const auto* measure = static_cast<const FrameMsgMeasure*>(param);
    if (measure && measure->size)
        *measure->size = size;
}

// ---------------------------------------------------------------------------
// Action buttons.

struct PtActionButton : UiCtlInstance {
    // Fixed at creation and below PARTY_BUTTON_TYPES. It picks the caption, the updates that apply
    // and the action.
    uint32_t type = 0;
    // True from a first-button press on this button until the next release it gets.
    bool pressed = false;
    uint32_t tipText = PT_NO_TEXT;
    // The button's own copy of what is selected in the roster, kept so that UpdateKick can judge
    // it again when the lock or the right to form changes.
    PtSelection selection = {0, 0, 0};

    void OnCreate(void* data) override {
        // `data` points to the slot holding the create parameter, and the pointer in that slot is
        // the type number itself.
        type = data ? (uint32_t)(uintptr_t)*static_cast<void**>(data) : 0;
        // Must stand before the caption lookup, which indexes a table with the type.
        ASSERT_TEXT(type < PARTY_BUTTON_TYPES, "m_type < PARTY_BUTTON_TYPES");
        CtlBtnSetCodedText(frameId, TextEncodeId(s_ptActionCaption[type]));
        // Both may be called for any button, since each returns at once for a type that isn't its
        // own.
        UpdateKick();
        UpdateLeave();
        if (type == PT_ACTION_SEARCH)
            PtSetTip(frameId, PT_TEXT_SEARCH_TIP, &tipText);
        else if (type == PT_ACTION_UNUSED)
            PtSetTip(frameId, PT_TEXT_UNUSED_TIP, &tipText);
        for (uint32_t code : s_ptActionMessages)
            FrameRegisterBroadcast(frameId, code);
    }

    // Visibility, enabling and tooltip all come from PtKickStateFor. Runs at creation, on a new
    // selection, after a kick, and on can-form and lock broadcasts.
    void UpdateKick() {
        if (type != PT_ACTION_KICK)
            return;
        const PtKickState state =
            PtKickStateFor(selection, PartyCliIsLocked(), PartyCliCanFormParty(), MissionCliGetPlayerId());
        FrameShow(frameId, state.shown);
        // Showing or hiding a button changes the room it needs, so the parent is asked to arrange
        // its children again.
        FrameNotifyParent(frameId, PT_BUTTON_NOTIFY_REFIT, nullptr, nullptr);
        FrameEnable(frameId, state.enabled);
        PtSetTip(frameId, state.tipText, &tipText);
    }

    // Shown for two or more members while the party isn't locked. The player alone counts as 1 and
    // hides it; the player and one hero make 2 and show it.
    void UpdateLeave() {
        if (type != PT_ACTION_LEAVE)
            return;
        const uint32_t members = PartyCliGetPlayerCount(PT_OWN_PARTY) + PartyCliGetHeroCount(PT_OWN_PARTY) +
                                 PartyCliGetHenchmanCount(PT_OWN_PARTY);
        FrameShow(frameId, members >= 2 && !PartyCliIsLocked());
        FrameNotifyParent(frameId, PT_BUTTON_NOTIFY_REFIT, nullptr, nullptr);
        PtSetTip(frameId, PT_TEXT_LEAVE_TIP, &tipText);
    }

    // Carries out the kick for the selected kind of member; without a selection it does nothing.
    void Kick() {
        if (!selection.selected)
            return;
        switch (selection.memberType) {
        case PT_MEMBER_HENCHMAN:
            PartyCliHenchmanAction(selection.id);
            break;
        case PT_MEMBER_HERO: {
            // A hero's selection id packs the owner's player id and the hero's agent id. Heroes
            // can be kicked by their owner alone, the rule by which PtKickStateFor enables the
            // button.
            uint32_t playerId = 0;
            uint32_t heroAgentId = 0;
            PtUnpackHeroId(selection.id, &playerId, &heroAgentId);
            ASSERT_TEXT(playerId, "playerId");
            ASSERT_TEXT(heroAgentId, "heroAgentId");
            ASSERT_TEXT(playerId == MissionCliGetPlayerId(), "playerId == MissionCliGetPlayerId()");
            // The party lists the hero while the character client holds no
            // record of it: the two servers' messages disagree.
            const HeroAgent* charHero = CharCliHeroFind(heroAgentId);
            if (!charHero) {
                LogMsgA(LOG_WARNING, "Party: kick of hero %u: the character client holds no record of it; ignored",
                        heroAgentId);
                break;
            }
            // The kick goes by the record's hero number, not by the agent id, hence the lookup
            // above.
            CharCliHeroKick(charHero->hero);
            break;
        }
        case MEMBER_TYPE_INVITE_OUT:
            PartyCliInviteCancel(selection.id);
            break;
        case PT_MEMBER_PLAYER:
            PartyCliPlayerAction(selection.id);
            break;
        default:
            break;
        }
        // Dropped whichever way the switch went, including the ignored hero, so a second click
        // can't repeat the action. UpdateKick then disables the button until a new selection
        // comes.
        selection = {0, 0, 0};
        UpdateKick();
    }

    // Reached from a finished mouse click and from PT_BUTTON_MSG_ACTIVATE. The parent hears of the
    // click before the action runs.
    void Activate() {
        FrameNotifyParent(frameId, PT_BUTTON_NOTIFY_CLICK, nullptr, nullptr);
        switch (type) {
        case PT_ACTION_KICK:
            Kick();
            break;
        case PT_ACTION_LEAVE:
            // Leaving is two requests: one to the party client for the party and one to the
            // character client for all heroes.
            PartyCliLeave();
            CharCliHeroKick(PT_HEROES_ALL);
            break;
        case PT_ACTION_UNUSED:
            FrameBroadcastMessage(UI_MSG_PARTY_BUTTON_UNUSED, nullptr, nullptr);
            break;
        // The search button ends here. It just broadcasts the toggle, and redraws when the search
        // window reports itself opened or closed.
        default:
            FrameBroadcastMessage(UI_MSG_PARTY_SEARCH_TOGGLE, nullptr, nullptr);
            break;
        }
    }

    void OnMouseDown(void* data) override {
        if (PtMouseFirstButton(data))
            pressed = true;
    }
    // A click needs a press that began on this button and a release over it. The press is
    // forgotten before the test, so a release elsewhere ends it without an action.
    void OnMouseUp(void* data) override {
        if (!PtMouseFirstButton(data))
            return;
        const bool wasPressed = pressed;
        pressed = false;
        if (wasPressed && static_cast<const FrameMsgMouse*>(data)->over)
            Activate();
    }

    // Updates what the message can affect: members coming or going change the leave button's
    // count, the right to form bears on the kick button, and the lock on both.
    void OnBroadcast(uint32_t msgId) {
        switch (msgId) {
        case PARTY_MSG_HENCHMAN_ADD:
        case PARTY_MSG_HENCHMAN_REMOVE:
        case PARTY_MSG_HERO_ADD:
        case PARTY_MSG_HERO_REMOVE:
        case PARTY_MSG_PLAYER_ADD:
        case PARTY_MSG_PLAYER_REMOVE:
            UpdateLeave();
            break;
        case PARTY_MSG_CAN_FORM:
            UpdateKick();
            break;
        case PARTY_MSG_LOCK:
            UpdateLeave();
            UpdateKick();
            break;
        case UI_MSG_PARTY_SEARCH_CLOSED:
        case UI_MSG_PARTY_SEARCH_OPENED:
            FrameInvalidate(frameId);
            break;
        default:
            break;
        }
    }
};

// ---------------------------------------------------------------------------
// Mode buttons and the difficulty control.

HFrameImageList s_ptModeImageList;
// The classes here keep separate highlight lists although they use the same sheet, since each
// makes and releases its own at its own registration and unregistration.
HFrameImageList s_ptModeHighlightList;

struct PtModeButton : UiCtlInstance {
    // The mode this button chooses, not the one in force; that one is asked of the party client at
    // each paint.
    uint32_t mode = PT_MODE_NORMAL;
    uint32_t tipText = PT_NO_TEXT;

    void OnCreate(void* data) override {
        mode = data ? (uint32_t)(uintptr_t)*static_cast<void**>(data) : 0;
        PtSetTip(frameId, mode == PT_MODE_HARD ? PT_TEXT_HARD : PT_TEXT_NORMAL, &tipText);
        // The lock can change the cell, so the proc redraws on this message. A change of mode is
        // redrawn by the parent, in PtHardMode::Update.
        FrameRegisterBroadcast(frameId, PARTY_MSG_LOCK);
    }
    // Adds the images of those layers the mask asks for. The picture is worked out afresh from the
    // party client, so there is no copy that could go stale.
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        if (!paint)
            return;
        if (paint->layers & PT_LAYER_BIT_IMAGE)
            IUiCtlAddImage(frameId, paint->clientRect, s_ptModeImageList,
                           PtModeButtonCell(mode, PartyCliIsHardMode(), PartyCliCanFormParty(), PartyCliIsLocked()),
                           PT_LAYER_IMAGE, nullptr);
        if ((paint->layers & PT_LAYER_BIT_HIGHLIGHT) && FrameIsMouseOver(frameId))
            IUiCtlAddImage(frameId, paint->clientRect, s_ptModeHighlightList, 0, PT_LAYER_HIGHLIGHT, nullptr);
    }
    // Acts on the press, without waiting for a release. The button keeps no chosen state; its
    // picture follows once PARTY_MSG_HARD_MODE reaches PtHardMode.
    void OnMouseDown(void* data) override {
        if (PtMouseFirstButton(data))
            PartyCliSetHardMode(mode == PT_MODE_HARD);
    }
    void OnMouseHover(void*) override { FrameInvalidate(frameId); }
};

// Holds the two mode buttons and a caption naming the mode in force. Update brings all three in
// line with the party client; it runs at creation, on PARTY_MSG_HARD_MODE and on
// PT_HARD_MODE_MSG_UPDATE.
struct PtHardMode : UiCtlInstance {
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void*) override {
        FrameCreate(frameId, 0, PT_HARD_MODE_CHILD_HARD, PtModeButtonProc, (void*)(uintptr_t)PT_MODE_HARD, L"BtnHard");
        FrameCreate(frameId, 0, PT_HARD_MODE_CHILD_NORMAL, PtModeButtonProc, (void*)(uintptr_t)PT_MODE_NORMAL,
                    L"BtnNormal");
        FrameCreate(frameId, 0, PT_HARD_MODE_CHILD_CAPTION, CtlTextProc, nullptr, L"TxtMode");
        // Comes after the children are made, as it sets the caption's text and redraws the
        // buttons.
        Update();
        FrameRegisterBroadcast(frameId, PARTY_MSG_HARD_MODE);
    }
    void Update() {
        if (const uint32_t caption = Child(PT_HARD_MODE_CHILD_CAPTION))
            CtlTextSetCodedText(caption, TextEncodeId(PartyCliIsHardMode() ? PT_TEXT_HARD : PT_TEXT_NORMAL));
        FrameInvalidate(Child(PT_HARD_MODE_CHILD_HARD));
        FrameInvalidate(Child(PT_HARD_MODE_CHILD_NORMAL));
        // The two captions can differ in width, so size and layout are worked out again along with
        // the text.
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }
    // One margins rect is handed on from child to child, so the order decides who is placed first:
    // normal, hard, then the caption.
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        for (uint32_t code : {(uint32_t)PT_HARD_MODE_CHILD_NORMAL, (uint32_t)PT_HARD_MODE_CHILD_HARD,
                              (uint32_t)PT_HARD_MODE_CHILD_CAPTION})
            IPtPlace(Child(code), PT_HARD_MODE_FLAGS, &margins);
    }
    // Goes through the children in the same order and with the same flags as OnLayout. The two
    // must stay alike, or the size asked for won't fit the placement.
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = IPtMeasureMargins(measure);
        FrameSize occupied = {0, 0};
        for (uint32_t code : {(uint32_t)PT_HARD_MODE_CHILD_NORMAL, (uint32_t)PT_HARD_MODE_CHILD_HARD,
                              (uint32_t)PT_HARD_MODE_CHILD_CAPTION})
            IPtMeasure(Child(code), PT_HARD_MODE_FLAGS, &margins, &occupied);
        if (measure.size)
            *measure.size = occupied;
    }
};

// ---------------------------------------------------------------------------
// The invite button.

HFrameImageList s_ptInviteImageList;
HFrameImageList s_ptInviteHighlightList;

// Shows its state in its picture and leaves the inviting to the parent, which gets
// PT_BUTTON_NOTIFY_CLICK.
struct PtInviteButton : UiCtlInstance {
    // Chooses the pressed cell while painting, so a change of it is followed by an invalidate.
    bool pressed = false;
    uint32_t tipText = PT_NO_TEXT;

    void OnCreate(void*) override { PtSetTip(frameId, PT_TEXT_INVITE_TIP, &tipText); }
    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        if (!paint)
            return;
        // Read once for both layers: it selects the disabled cell and also suppresses the
        // highlight.
        const bool enabled = FrameIsEnabled(frameId);
        if (paint->layers & PT_LAYER_BIT_IMAGE)
            IUiCtlAddImage(frameId, paint->clientRect, s_ptInviteImageList, PtInviteButtonCell(enabled, pressed),
                           PT_LAYER_IMAGE, nullptr);
        if ((paint->layers & PT_LAYER_BIT_HIGHLIGHT) && enabled && FrameIsMouseOver(frameId))
            IUiCtlAddImage(frameId, paint->clientRect, s_ptInviteHighlightList, 0, PT_LAYER_HIGHLIGHT, nullptr);
    }
    void OnMouseDown(void* data) override {
        if (!PtMouseFirstButton(data))
            return;
        pressed = true;
        FrameInvalidate(frameId);
    }
    void OnMouseHover(void*) override { FrameInvalidate(frameId); }
    void OnMouseUp(void* data) override {
        if (!PtMouseFirstButton(data))
            return;
        // Reset and redrawn before the parent is told, so the button is already back to normal
        // while the parent handles the click.
        pressed = false;
        FrameInvalidate(frameId);
        FrameNotifyParent(frameId, PT_BUTTON_NOTIFY_CLICK, nullptr, nullptr);
    }
};

// ---------------------------------------------------------------------------
// The ready menu's icons.

HFrameImageList s_ptMenuBackgroundList;
HFrameImageList s_ptMenuButtonList;
HFrameImageList s_ptMenuHighlightList;

constexpr uint32_t PT_MENU_OWN_BUTTON = 0;
enum : uint32_t {
    // The two background layers and the two icon layers are answered in pairs by OnLayerRect. The
    // icon is the same on both of its layers, while the background differs.
    PT_MENU_LAYER_BACK_A = 1,
    PT_MENU_LAYER_BACK_B = 2,
    PT_MENU_LAYER_HIGHLIGHT = 3,
    PT_MENU_LAYER_ICON_A = 4,
    PT_MENU_LAYER_ICON_B = 5,
};

// One class for two uses: the menu's own button, which shows the player's current state on a
// background, and the menu's items, which show a fixed icon without one.
struct PtMenuIcon : UiCtlInstance {
    uint32_t value = PT_MENU_OWN_BUTTON;  // 0 the menu's own button, else the item's value
    uint32_t tipText = PT_NO_TEXT;

    void OnCreate(void* data) override {
        value = data ? (uint32_t)(uintptr_t)*static_cast<void**>(data) : PT_MENU_OWN_BUTTON;
        // Registered for items too, but the proc redraws the own button alone, since an item's
        // icon doesn't depend on the mark.
        FrameRegisterBroadcast(frameId, PARTY_MSG_PLAYER_MARK);
    }
    // The button cell's offset: the own button shows the player's state
    // (1 ready, 2 not) and keeps its tooltip to match.
    uint32_t Offset() {
        if (value != PT_MENU_OWN_BUTTON) {
            // Items stand for state 1 or 2; another value would pick a cell outside the two ready
            // icons.
            ASSERT_TEXT(value == 1 || value == 2, "offset != (unsigned)-1");
            return value;
        }
        // Asked each time the icon is drawn, so picture and tooltip change together. The cached id
        // in PtSetTip keeps repeated draws from setting the same tip again.
        const bool ready = PartyCliIsPlayerMarked(PT_OWN_PARTY, MissionCliGetPlayerId());
        PtSetTip(frameId, ready ? PT_TEXT_READY : PT_TEXT_NOT_READY, &tipText);
        return ready ? 1 : 2;
    }
    void OnLayerRect(void* data) override {
        const auto& record = *static_cast<const FrameMsgLayerRect*>(data);
        switch (record.layer) {
        case PT_MENU_LAYER_HIGHLIGHT:
            IUiCtlAddImage(frameId, record.rect, s_ptMenuHighlightList, 0, record.flags, record.outModel);
            break;
        case PT_MENU_LAYER_ICON_A:
        case PT_MENU_LAYER_ICON_B:
            IUiCtlAddImage(frameId, record.rect, s_ptMenuButtonList, PT_MENU_BUTTON_CELL + Offset(), record.flags,
                           record.outModel);
            break;
        case PT_MENU_LAYER_BACK_A:
        case PT_MENU_LAYER_BACK_B:
            // A disabled button uses cell 0 on both background layers; an enabled one uses cell 2
            // on layer A and cell 1 on layer B.
            if (value == PT_MENU_OWN_BUTTON)
                IUiCtlAddImage(frameId, record.rect, s_ptMenuBackgroundList,
                               !FrameIsEnabled(frameId) ? 0 : record.layer == PT_MENU_LAYER_BACK_A ? 2 : 1,
                               record.flags, record.outModel);
            break;
        default:
            break;
        }
    }
};

}  // namespace

// Decides first whether the kick is possible, then which tip explains it. With player 10 as the
// own player and canForm false, an own hero can still be kicked, while player 11 gives a disabled
// button with PT_TEXT_NOT_NOW. Selecting player 10 is disabled even with canForm true and keeps
// the plain kick tip.
PtKickState PtKickStateFor(const PtSelection& selection, bool locked, bool canForm, uint32_t playerId) {
    PtKickState state = {!locked, false, PT_TEXT_KICK};
    if (!locked && selection.selected) {
        switch (selection.memberType) {
        case PT_MEMBER_HERO: {
            uint32_t owner = 0;
            // The agent id isn't needed for this decision, so null is passed for it.
            PtUnpackHeroId(selection.id, &owner, nullptr);
            state.enabled = owner == playerId;
            break;
        }
        case PT_MEMBER_PLAYER:
            // Kicking oneself is ruled out here; the leave button serves for that.
            state.enabled = selection.id != playerId && canForm;
            break;
        default:
            // Henchmen and outgoing invites depend on nothing but the right to form the party.
            state.enabled = canForm;
            break;
        }
    }
    // Enabled is set nowhere but in the branch with a selection, so memberType is meaningful here.
    if (state.enabled)
        state.tipText = selection.memberType == MEMBER_TYPE_INVITE_OUT ? PT_TEXT_WITHDRAW : PT_TEXT_KICK;
    else if (!selection.selected)
        state.tipText = PT_TEXT_KICK;
    else if (selection.memberType == PT_MEMBER_HERO)
        state.tipText = PT_TEXT_HERO_NOT_OWN;
    else if (selection.memberType != PT_MEMBER_PLAYER || !canForm)
        state.tipText = PT_TEXT_NOT_NOW;
    else
        state.tipText = PT_TEXT_KICK;
    return state;
}

// Each mode has three cells: 0 can be chosen, 1 is in force, 2 is blocked; hard mode's follow
// three later. With normal mode in force and the party locked, the normal button shows 1 and the
// hard button 2 + 3 = 5.
uint32_t PtModeButtonCell(uint32_t mode, bool hardMode, bool canForm, bool locked) {
    uint32_t cell;
    if ((mode == PT_MODE_HARD) == hardMode)
        cell = 1;
    else
        cell = canForm && !locked ? 0 : 2;
    return cell + (mode == PT_MODE_HARD ? 3 : 0);
}

// Disabled wins over pressed, so a button disabled during a press shows cell 8, not 7.
uint32_t PtInviteButtonCell(bool enabled, bool pressed) {
    if (!enabled)
        return 8;
    return pressed ? 7 : 6;
}

int PtActionButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlBtnProc;
        // These fields are optional, so each pointer is checked. The styles are added to those
        // already there.
        if (info->baseFlags)
            *info->baseFlags = PT_ACTION_CLASS_FLAGS;
        if (info->baseCreateParam)
            *info->baseCreateParam = nullptr;
        if (info->styles)
            *info->styles |= PT_ACTION_STYLES;
        return 0;
    }
    case PT_ACTION_MSG_SELECTION: {
        auto* self = static_cast<PtActionButton*>(UiCtlInstanceFromMsg(hdr));
        // Copied, so the sender's selection needn't outlive the message. A null param means
        // nothing is selected.
        self->selection = param ? *static_cast<const PtSelection*>(param) : PtSelection{0, 0, 0};
        self->UpdateKick();
        return 1;
    }
    case PT_BUTTON_MSG_ACTIVATE:
        static_cast<PtActionButton*>(UiCtlInstanceFromMsg(hdr))->Activate();
        return 1;
    default:
        // The broadcast codes are matched against the table instead of being listed as cases. A
        // match ends here; other messages go on to the instance's handlers.
        for (uint32_t code : s_ptActionMessages) {
            if (code == hdr->msgId) {
                static_cast<PtActionButton*>(UiCtlInstanceFromMsg(hdr))->OnBroadcast(hdr->msgId);
                return 1;
            }
        }
        break;
    }
    return UiCtlInstanceRun<PtActionButton>(hdr, param, out);
}

int PtModeButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        IPtImageListMake(&s_ptModeImageList, "!sm_buttonImageList", {22, 22}, {128, 64}, PT_ART_MODE_BUTTONS,
                         PT_MODE_CELLS);
        IPtImageListMake(&s_ptModeHighlightList, "!sm_highlightImageList", {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_CLASS_UNREGISTER:
        IPtImageListRelease(&s_ptModeImageList, "sm_buttonImageList");
        IPtImageListRelease(&s_ptModeHighlightList, "sm_highlightImageList");
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_MEASURE:
        // The size asked for is 24 x 24 although the art cell is 22 x 22; OnPaint gives the client
        // rect as the image's rect.
        PtMeasureFixed(param, PT_MODE_SIZE);
        return 1;
    // The lock is one of the inputs of PtModeButtonCell, and OnPaint asks for it again.
    case PARTY_MSG_LOCK:
        FrameInvalidate(hdr->frameId);
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<PtModeButton>(hdr, param, out);
}

int PtHardModeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The broadcast and the direct request do the same, so an owner can force a refresh without a
    // change of mode.
    if (hdr->msgId == PT_HARD_MODE_MSG_UPDATE || hdr->msgId == PARTY_MSG_HARD_MODE) {
        static_cast<PtHardMode*>(UiCtlInstanceFromMsg(hdr))->Update();
        return 1;
    }
    return UiCtlInstanceRun<PtHardMode>(hdr, param, out);
}

int PtInviteButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        IPtImageListMake(&s_ptInviteImageList, "!sm_buttonImageList", {22, 22}, {256, 64}, PT_ART_BUTTONS,
                         PT_BUTTON_CELLS);
        IPtImageListMake(&s_ptInviteHighlightList, "!sm_highlightImageList", {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_CLASS_UNREGISTER:
        IPtImageListRelease(&s_ptInviteImageList, "sm_buttonImageList");
        IPtImageListRelease(&s_ptInviteHighlightList, "sm_highlightImageList");
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_MEASURE:
        PtMeasureFixed(param, PT_INVITE_SIZE);
        return 1;
    // Gives the parent the same notification as a mouse click, without touching the pressed
    // picture.
    case PT_BUTTON_MSG_ACTIVATE:
        FrameNotifyParent(hdr->frameId, PT_BUTTON_NOTIFY_CLICK, nullptr, nullptr);
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<PtInviteButton>(hdr, param, out);
}

int PtMemberMenuIconProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        IPtImageListMake(&s_ptMenuBackgroundList, "!sm_backgroundImageList", {24, 24}, {64, 64},
                         PT_ART_MENU_BACKGROUND, PT_MENU_BACKGROUND_CELLS);
        // The same sheet and cell size as the invite button's list, but a list of this class's
        // own, so neither depends on the other being registered.
        IPtImageListMake(&s_ptMenuButtonList, "!sm_buttonImageList", {22, 22}, {256, 64}, PT_ART_BUTTONS,
                         PT_BUTTON_CELLS);
        IPtImageListMake(&s_ptMenuHighlightList, "!sm_highlightImageList", {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_CLASS_UNREGISTER:
        IPtImageListRelease(&s_ptMenuBackgroundList, "sm_backgroundImageList");
        IPtImageListRelease(&s_ptMenuButtonList, "sm_buttonImageList");
        IPtImageListRelease(&s_ptMenuHighlightList, "sm_highlightImageList");
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_MEASURE:
        PtMeasureFixed(param, PT_MENU_ICON_SIZE);
        return 1;
    case PARTY_MSG_PLAYER_MARK: {
        const auto* msg = static_cast<const PtAddressMsg*>(param);
        const auto* self = static_cast<PtMenuIcon*>(UiCtlInstanceFromMsg(hdr));
        // Redraws when the mark belongs to the own player and this is the menu's own button. Marks
        // of other players are answered without a redraw, and a message without an entry is
        // ignored.
        if (msg && self->value == PT_MENU_OWN_BUTTON) {
            const auto* entry = static_cast<const PartyPlayer*>(msg->entry);
            if (entry && entry->playerId == MissionCliGetPlayerId())
                FrameInvalidate(hdr->frameId);
        }
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<PtMenuIcon>(hdr, param, out);
}
