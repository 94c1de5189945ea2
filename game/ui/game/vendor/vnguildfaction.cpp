// The guild faction adjustment page of the second NPC window: a guild
// member holding 5,000 points of a faction sends the guild's adjustment
// toward it after typing the character's own name. The page follows the
// player's and the guild's standing while it is open.
#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/char/charsrv.h"
#include "game/comm/comm.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/uierror.h"

namespace {

// Shows how the player and guild stand toward one faction and, when they qualify, lets the player
// send the adjustment. Each refresh reads the standing afresh from the character and guild
// clients. The confirmation panel owns the typed entry and tells the page whether it matches; the
// page keeps that answer and the request state in its flags, and from them enables the button. The
// name takes a longer path: it is requested as text, arrives in OnText, and is handed on to the
// panel for comparison. Sending sets the issued flag, and a notice or close for the same
// transaction clears it.
const uint32_t s_factionDesc[VN_FACTIONS][VN_FACTION_WORDS] = {
    {1, 2, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 4, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};
constexpr uint32_t VN_FACTION_TEXT_ADJUST = 1010;
constexpr uint32_t VN_FACTION_TEXT_EXIT = 967;
constexpr uint32_t VN_FACTION_TEXT_PROMPT = 1009;
// The page's copy of the panel's last answer on whether the typed name is the character's.
constexpr uint32_t VN_FACTION_FLAG_MATCH = 0x1;
// A request is out; the entry and the button stay disabled until it is answered.
constexpr uint32_t VN_FACTION_FLAG_ISSUED = 0x2;
// Marks the page's own text request, so OnText can tell its answer from others.
constexpr uint32_t VN_FACTION_TEXT_TAG = 1;
// Letters, digits, single spaces, no paste guard: a name entry.
constexpr uint32_t VN_FACTION_ENTRY_STYLES = 0x300 | CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_ENABLE_IME |
                                             CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NUMERIC;
// Texts the mouse passes through.
constexpr uint32_t VN_FACTION_MOUSE_ALL = FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT | FRAME_MOUSE_DROP |
                                         FRAME_MOUSE_HOVER | FRAME_MOUSE_WHEEL;
// The private protocol of page and panel: the page sends the two messages, the panel sends the
// three notifications.
enum : uint32_t {
    // Out: uint32_t, the match state the panel has stored.
    VN_PANEL_MSG_MATCHES = 70,
    // Param: the character's name, where null counts as empty. Sets the instruction and compares
    // the entry again.
    VN_PANEL_MSG_NAME = 71,
    // Param: 1 or 0 as a value; sent when the match state flips, not on each keystroke.
    VN_PANEL_NOTIFY_MATCH = 6,
    VN_PANEL_NOTIFY_ENTER = 7,
    // Out: receives a pointer to the page's own name buffer, not a copy.
    VN_PANEL_NOTIFY_GET_NAME = 8,
};
// Each code registered here also needs its case in VnGuildAdjustFactionProc and in OnBroadcast, or
// the message has no effect on the page.
const uint32_t s_factionCodes[] = {CHAR_MSG_STAT, GUILD_MSG_OWN_SET, GUILD_MSG_OWN_LEFT, GUILD_MSG_FACTION,
                                   CHAR_MSG_DIALOG_NOTICE, CHAR_MSG_DIALOG_CLOSE};

// Returns an empty string rather than null when there is no guild or its name is not known, so the
// result can go straight into a text parameter.
const wchar_t* GuildName() {
    const uint32_t guild = GuildCliGetPlayerGuildId();
    const wchar_t* name = guild ? GuildCliGetName(guild) : nullptr;
    return name ? name : L"";
}

class VnGuildAdjustFaction : public UiCtlInstance {
public:
    // Empty until OnText delivers the name; while it is empty no entry can match.
    wchar_t name[VN_FACTION_NAME_CHARS + 1] = {};
    // The starting value is no row of s_factionDesc, so Word must not be called before OnCreate
    // has set a faction.
    uint32_t faction = VN_FACTION_NONE;
    uint32_t flags = 0;
    // An index into the descriptor's words (4..9), not a text id.
    uint32_t status = 0;
    // What the last layout was told. Both shown flags start true, so the first refresh asks for a
    // new layout only if it hides something.
    bool headingShown = true;
    bool panelShown = true;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Row by faction, column by word: word 4 is text 1011 for faction 0 and text 31190 for faction
    // 1.
    uint32_t Word(uint32_t word) const { return s_factionDesc[faction][word]; }
    // Gathers the inputs shared by the checks and refreshes below. The points are the player's own
    // and decide what is allowed; the guild's points are only displayed.
    void Standing(bool* inGuild, uint32_t* allegiance, uint32_t* guildFaction, uint32_t* guildPoints,
                  uint32_t* points) const {
        *inGuild = GuildCliGetPlayerGuildId() != 0;
        *allegiance = CharCliCompareStat1And3();
        GuildCliGetFaction(guildFaction, guildPoints);
        *points = CharCliGetStat(Word(VN_FACTION_WORD_STAT));
    }
    // True exactly when VnFactionStatusWord gives the ready word, so a rule changed in one must
    // change in the other. For faction 1, a member with allegiance 4 or 1, guild faction 1 and
    // 5000 points qualifies; with 4999 points, or allegiance 0, the answer is no.
    bool Qualifies() const {
        bool inGuild;
        uint32_t allegiance, guildFaction, guildPoints, points;
        Standing(&inGuild, &allegiance, &guildFaction, &guildPoints, &points);
        return inGuild && (allegiance == VN_FACTION_NONE || allegiance == faction) && guildFaction == faction &&
               points >= VN_FACTION_POINTS;
    }
    void RefreshHeading() {
        bool inGuild;
        uint32_t allegiance, guildFaction, guildPoints, points;
        Standing(&inGuild, &allegiance, &guildFaction, &guildPoints, &points);
        // The same test as Qualifies without the points: at 3000 points the heading shows while
        // the panel and button stay hidden.
        const bool show =
            inGuild && (allegiance == VN_FACTION_NONE || allegiance == faction) && guildFaction == faction;
        FrameShow(Child(VN_FACTION_CHILD_HEADING), show);
        // OnLayout gives a hidden heading no space, so a change of visibility needs a new layout;
        // an unchanged one does not.
        if (headingShown != show) {
            headingShown = show;
            FrameInvalidateLayout(frameId);
        }
    }
    void RefreshStatus() {
        bool inGuild;
        uint32_t allegiance, guildFaction, guildPoints, points;
        Standing(&inGuild, &allegiance, &guildFaction, &guildPoints, &points);
        status = VnFactionStatusWord(faction, inGuild, allegiance, guildFaction, points);
        // The numbers are the guild's points, the player's points and the 5000 needed; the strings
        // are the character's and the guild's names. The character's name may still be empty,
        // which is why OnText refreshes the status again.
        const CodedString* text =
            TextEncode(Word(status), {{TEXT_PARAM_NUM1, guildPoints}, {TEXT_PARAM_NUM1 + 1, points},
                                      {TEXT_PARAM_NUM1 + 2, VN_FACTION_POINTS}, {TEXT_PARAM_STR1, name},
                                      {TEXT_PARAM_STR1 + 1, GuildName()}});
        CtlTextMlSetCodedText(Child(VN_FACTION_CHILD_STATUS), text);
    }
    void RefreshPanel() {
        const bool qualifies = Qualifies();
        const uint32_t panel = Child(VN_FACTION_CHILD_PANEL);
        FrameShow(panel, qualifies);
        if (panelShown != qualifies) {
            panelShown = qualifies;
            FrameInvalidateLayout(frameId);
        }
        // Disabled while a request is out, so the name cannot be edited until the answer comes.
        FrameEnable(panel, qualifies && !(flags & VN_FACTION_FLAG_ISSUED));
    }
    // The standing decides whether the button is seen, the flags whether it can be pressed: a
    // qualifying player sees it disabled until the name matches.
    void RefreshButton() const {
        const bool qualifies = Qualifies();
        const uint32_t button = Child(VN_FACTION_CHILD_ADJUST);
        FrameShow(button, qualifies);
        FrameEnable(button, qualifies && (flags & VN_FACTION_FLAG_MATCH) && !(flags & VN_FACTION_FLAG_ISSUED));
    }
    void RefreshAll() {
        RefreshHeading();
        RefreshStatus();
        RefreshPanel();
        RefreshButton();
    }
    void Adjust() {
        // The button's own rules: a press that reaches here otherwise (Enter
        // in the entry while a request is out) sends nothing.
        if ((flags & VN_FACTION_FLAG_ISSUED) || !(flags & VN_FACTION_FLAG_MATCH) || !Qualifies())
            return;
        // Set before the request goes out, because OnBroadcast ignores an answer that finds no
        // issued flag.
        flags |= VN_FACTION_FLAG_ISSUED;
        RefreshPanel();
        RefreshButton();
        CharCliVendorRequestValues(0, faction, VN_FACTION_POINTS);
    }

    // The children must exist before RefreshAll, which looks them up by code, and the broadcasts
    // are registered last, once the page can answer them.
    void OnCreate(void* data) override {
        // The message data points to the create parameter, which in turn points to the offer,
        // hence the double step.
        const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
        ASSERT_TEXT(offer, "msg.createParam");
        ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_GUILD_ADJUST_FACTION,
                    "tabDesc->service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION");
        // The offer comes from the server: a faction other than the two
        // opens an empty page (GmViewOpenVendor refuses such offers).
        faction = offer->word[0] < VN_FACTIONS ? (uint32_t)offer->word[0] : 0;
        const uint32_t heading = FrameCreate(
            frameId, 0x8300, VN_FACTION_CHILD_HEADING, CtlTextProc,
            const_cast<CodedString*>(TextEncode(Word(VN_FACTION_WORD_HEADING),
                                                {{TEXT_PARAM_NUM1, VN_FACTION_POINTS},
                                                 {TEXT_PARAM_NUM1 + 1, VN_FACTION_POINTS}})),
            L"TxtHeading");
        FrameSetTextStyle(heading, 3);
        const uint32_t statusText =
            FrameCreate(frameId, 0x300, VN_FACTION_CHILD_STATUS, CtlTextMlProc, nullptr, L"TxtStatus");
        FrameSetMouseFlags(statusText, 0, VN_FACTION_MOUSE_ALL);
        // The faction travels as the pointer's value, not as an address; the panel's OnCreate
        // unpacks it the same way.
        FrameCreate(frameId, 0x300, VN_FACTION_CHILD_PANEL, VnGuildFactionConfirmProc,
                    reinterpret_cast<void*>((uintptr_t)faction), L"Confirm");
        FrameCreate(frameId, 0x20300, VN_FACTION_CHILD_ADJUST, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(VN_FACTION_TEXT_ADJUST)), L"BtnAdjust");
        FrameEnable(Child(VN_FACTION_CHILD_ADJUST), 0);
        FrameCreate(frameId, 0x20300, VN_FACTION_CHILD_EXIT, UiCtlBtnProc,
                    const_cast<CodedString*>(TextEncodeId(VN_FACTION_TEXT_EXIT)), L"BtnExit");
        const wchar_t* playerName = CharCliPlayerGetName(MissionCliGetPlayerId());
        // Without a name no text is requested, so the name stays empty, the comparison fails and
        // the button stays disabled.
        if (playerName && *playerName)
            FrameRequestText(frameId, playerName, VN_FACTION_TEXT_TAG);
        else
            LogMsgA(LOG_DIAGNOSTIC, "Faction page: the player's name is not known yet");
        RefreshAll();
        for (const uint32_t code : s_factionCodes)
            FrameRegisterBroadcast(frameId, code);
    }
    void OnText(void* data) override {
        const auto* text = static_cast<const FrameMsgText*>(data);
        if (text->tag != VN_FACTION_TEXT_TAG || !text->text)
            return;
        ChatExtractName(name, text->text, VN_FACTION_NAME_CHARS + 1);
        RefreshStatus();
        const uint32_t panel = Child(VN_FACTION_CHILD_PANEL);
        // The order matters: this message makes the panel compare and store the result, and the
        // next one reads it. The panel sends no match notification on this path, so the page has
        // to ask.
        FrameSendMessage(panel, VN_PANEL_MSG_NAME, name, nullptr);
        uint32_t matches = 0;
        FrameSendMessage(panel, VN_PANEL_MSG_MATCHES, nullptr, &matches);
        // Replaces the match bit alone; a request that is out stays marked.
        flags = matches ? flags | VN_FACTION_FLAG_MATCH : flags & ~VN_FACTION_FLAG_MATCH;
        RefreshButton();
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        const float width = layout.clientWidth;
        // The next free edge, moving down from the client height toward 0 as each row is placed.
        float top = layout.clientHeight;
        for (const uint32_t code : {VN_FACTION_CHILD_HEADING, VN_FACTION_CHILD_STATUS}) {
            const uint32_t child = Child(code);
            if (code == VN_FACTION_CHILD_HEADING && !headingShown)
                continue;
            const FrameSize size = FrameMeasure(child, {width, top});
            FrameSetRect(child, {0, top - size.height}, {width, size.height});
            top -= size.height;
        }
        const float buttonWidth = 120;
        const float row = 24;
        // Two buttons of 120 with a gap of 8 about the middle: at a width of 600 they start at 176
        // and 304.
        FrameSetRect(Child(VN_FACTION_CHILD_ADJUST), {width / 2 - buttonWidth - 4, top - row}, {buttonWidth, row});
        FrameSetRect(Child(VN_FACTION_CHILD_EXIT), {width / 2 + 4, top - row}, {buttonWidth, row});
        top -= row + 8;
        const float panelWidth = 272;
        const uint32_t panel = Child(VN_FACTION_CHILD_PANEL);
        // The texts and buttons may have used up the height, so the space offered to the panel is
        // held at 0 or more.
        const FrameSize size = FrameMeasure(panel, {panelWidth, top > 0 ? top : 0});
        // The panel is centred and starts at 0, the opposite end from the texts: at a width of 600
        // it begins at 164.
        FrameSetRect(panel, {(width - panelWidth) / 2, 0}, {panelWidth, size.height});
    }
    void OnNotify(void* data) override {
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        switch (notify->childCode) {
        case VN_FACTION_CHILD_ADJUST:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Adjust();
            break;
        case VN_FACTION_CHILD_EXIT:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_FACTION_CHILD_PANEL:
            if (notify->notifyId == VN_PANEL_NOTIFY_MATCH) {
                // The notification carries the new state as a value, so null means the name no
                // longer matches.
                flags = notify->param ? flags | VN_FACTION_FLAG_MATCH : flags & ~VN_FACTION_FLAG_MATCH;
                RefreshButton();
            } else if (notify->notifyId == VN_PANEL_NOTIFY_ENTER) {
                // Enter is passed on as a click of the button instead of a direct call, so both
                // ways of sending meet in the button's case above.
                FrameSendMessage(Child(VN_FACTION_CHILD_ADJUST), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            } else if (notify->notifyId == VN_PANEL_NOTIFY_GET_NAME && notify->out) {
                *static_cast<const wchar_t**>(notify->out) = name;
            }
            break;
        default:
            break;
        }
    }
    void OnBroadcast(uint32_t msgId, const void* param) {
        switch (msgId) {
        case CHAR_MSG_STAT: {
            // The stat's id is carried in the pointer's value and must not be dereferenced.
            const uint32_t stat = (uint32_t)(uintptr_t)param;
            // Both rows name stats 1 and 3 in these two columns, so either faction's page follows
            // the same pair.
            if (stat == Word(VN_FACTION_WORD_STAT) || stat == Word(VN_FACTION_WORD_OTHER_STAT))
                RefreshAll();
            break;
        }
        case GUILD_MSG_OWN_SET:
        case GUILD_MSG_OWN_LEFT:
        case GUILD_MSG_FACTION:
            RefreshAll();
            break;
        case CHAR_MSG_DIALOG_NOTICE:
        case CHAR_MSG_DIALOG_CLOSE: {
            const auto* words = static_cast<const uint32_t*>(param);
            // Other transactions share these messages, and an answer counts only while this page
            // has a request out.
            if (!words || words[0] != CHAR_TRANSACTION_GUILD_ADJUST_FACTION || !(flags & VN_FACTION_FLAG_ISSUED))
                return;
            // Reopens the entry and the button, so the player can try again after a refusal.
            flags &= ~VN_FACTION_FLAG_ISSUED;
            RefreshPanel();
            RefreshButton();
            // Only a notice carries an error to show in its second word; a close just ends the
            // request.
            if (msgId == CHAR_MSG_DIALOG_NOTICE) {
                // The new dialog takes the same child code, so an earlier one has to go first.
                if (const uint32_t old = Child(VN_FACTION_CHILD_ERROR))
                    FrameDestroy(old);
                UiErrorCreateDialog(
                    frameId, VN_FACTION_CHILD_ERROR,
                    TextEncodeId(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, words[1])), false,
                    false);
            }
            break;
        }
        default:
            break;
        }
    }
};

// The name entry with its heading and instruction. It keeps the match state in the entry's user
// data and reports changes to the page, which owns the name.
class VnGuildFactionConfirm : public UiCtlInstance {
public:
    uint32_t faction = 0;

    uint32_t Entry() const { return FrameGetChild(frameId, VN_FACTION_PANEL_CHILD_ENTRY); }
    // Case counts: "ann" does not match "Ann". An empty name is refused outright, since an
    // untouched entry would otherwise equal it.
    bool Compare(const wchar_t* name) const {
        wchar_t typed[VN_FACTION_NAME_CHARS + 1] = {};
        CtlEditGetText(Entry(), typed, VN_FACTION_NAME_CHARS + 1);
        return name && *name && std::wcsncmp(typed, name, VN_FACTION_NAME_CHARS) == 0;
    }
    void SetMatch(bool match) const { FrameSetUserData(Entry(), match ? 1 : 0); }
    bool Match() const { return FrameGetUserData(Entry()) != 0; }

    void OnCreate(void* data) override {
        faction = (uint32_t)(uintptr_t)(data ? *static_cast<void* const*>(data) : nullptr);
        // The faction picks a row of s_factionDesc without further checks, so it is brought into
        // range here.
        if (faction >= VN_FACTIONS)
            faction = 0;
        const uint32_t heading = FrameCreate(frameId, 0x300, VN_FACTION_PANEL_CHILD_HEADING, CtlTextMlProc, nullptr,
                                             L"TxtConfirm");
        FrameSetTextStyle(heading, 8);
        CtlTextMlSetCodedText(heading, TextEncodeId(s_factionDesc[faction][VN_FACTION_WORD_CONFIRM_HEADING]));
        FrameSetMouseFlags(heading, 0, VN_FACTION_MOUSE_ALL);
        // Stays without text until VN_PANEL_MSG_NAME arrives, because the instruction contains the
        // character's name.
        const uint32_t instruction = FrameCreate(frameId, 0x300, VN_FACTION_PANEL_CHILD_INSTRUCTION, CtlTextMlProc,
                                                 nullptr, L"TxtInstruction");
        FrameSetMouseFlags(instruction, 0, VN_FACTION_MOUSE_ALL);
        // The entry keeps the case typed: the comparison is exact, and a
        // capitalizing entry could never match a name with an inner capital.
        const uint32_t entry = FrameCreate(frameId, VN_FACTION_ENTRY_STYLES, VN_FACTION_PANEL_CHILD_ENTRY,
                                           UiCtlEditProc, nullptr, L"EditName");
        FrameSendMessage(entry, CTL_EDIT_MSG_SET_MAX_CHARS,
                         reinterpret_cast<void*>((uintptr_t)(VN_FACTION_NAME_CHARS + 1)), nullptr);
        FrameSendMessage(entry, CTL_EDIT_MSG_SET_HINT, const_cast<CodedString*>(TextEncodeId(VN_FACTION_TEXT_PROMPT)),
                         nullptr);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        float top = layout.clientHeight;
        // The codes 0 to 2 are the heading, the instruction and the entry, so the loop over codes
        // is also the order from the top. Renumbering the children would reorder the panel.
        for (uint32_t code = 0; code < 3; ++code) {
            const uint32_t child = FrameGetChild(frameId, code);
            const FrameSize size = FrameMeasure(child, {layout.clientWidth, top});
            FrameSetRect(child, {0, top - size.height}, {layout.clientWidth, size.height});
            top -= size.height;
        }
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (!measure->size)
            return;
        // Adds up the same three children OnLayout stacks; the page uses the sum as the panel's
        // height. A child added to one loop must be added to the other.
        float height = 0;
        for (uint32_t code = 0; code < 3; ++code)
            height += FrameMeasure(FrameGetChild(frameId, code), {measure->availWidth, measure->availHeight}).height;
        *measure->size = {measure->availWidth, height};
    }
    void OnNotify(void* data) override {
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        // The two texts also report here under their own codes and need no handling.
        if (notify->childCode != VN_FACTION_PANEL_CHILD_ENTRY)
            return;
        if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            const wchar_t* name = nullptr;
            // The page answers with a pointer to its buffer; the name stays null when nobody
            // answers, and the match state is then left as it was.
            FrameNotifyParent(frameId, VN_PANEL_NOTIFY_GET_NAME, nullptr, &name);
            if (!name)
                return;
            const bool match = Compare(name);
            // Reports flips only. For the name "Ann", typing "An" sends nothing, "Ann" sends 1,
            // and a further letter sends 0.
            if (match != Match()) {
                SetMatch(match);
                FrameNotifyParent(frameId, VN_PANEL_NOTIFY_MATCH, reinterpret_cast<void*>((uintptr_t)match),
                                  nullptr);
            }
        } else if (notify->notifyId == CTL_EDIT_NOTIFY_ENTER && Match()) {
            // Sent only after a match; Enter on a wrong name does nothing.
            FrameNotifyParent(frameId, VN_PANEL_NOTIFY_ENTER, nullptr, nullptr);
        }
    }
};

}  // namespace

// The checked way into the table for callers outside; 0 stands for a faction or word out of range.
uint32_t VnFactionDescWord(uint32_t faction, uint32_t word) {
    return faction < VN_FACTIONS && word < VN_FACTION_WORDS ? s_factionDesc[faction][word] : 0;
}

// The first obstacle found wins, so a player of the other allegiance is told of that even without
// a guild. Past those tests the points decide: 2499 gives the few word, 2500 and 4999 the almost
// word, 5000 the ready word.
uint32_t VnFactionStatusWord(uint32_t faction, bool inGuild, uint32_t allegiance, uint32_t guildFaction,
                             uint32_t points) {
    if (allegiance != VN_FACTION_NONE && allegiance != faction)
        return VN_FACTION_WORD_OTHER_ALLEGIANCE;
    if (!inGuild)
        return VN_FACTION_WORD_NO_GUILD;
    if (guildFaction != faction)
        return VN_FACTION_WORD_OTHER_GUILD;
    if (points < VN_FACTION_POINTS_HALF)
        return VN_FACTION_WORD_FEW;
    return points < VN_FACTION_POINTS ? VN_FACTION_WORD_ALMOST : VN_FACTION_WORD_READY;
}

// Broadcasts and queries are answered here; the rest goes to UiCtlInstanceRun, which works with
// the instance class.
int VnGuildAdjustFactionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_STAT:
    case GUILD_MSG_OWN_SET:
    case GUILD_MSG_OWN_LEFT:
    case GUILD_MSG_FACTION:
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE:
        // A broadcast that finds no instance stored for the frame is dropped, as there is no page
        // state to update.
        if (hdr->param && *hdr->param)
            static_cast<VnGuildAdjustFaction*>(UiCtlInstanceFromMsg(hdr))->OnBroadcast(hdr->msgId, param);
        return 0;
    // Nothing to do: the page already follows the broadcasts it registered for.
    case VENDOR_MSG_REFRESH:
        return 1;
    case VN_FACTION_MSG_GET_STATUS:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<VnGuildAdjustFaction*>(UiCtlInstanceFromMsg(hdr))->status;
        return 1;
    case VN_FACTION_MSG_GET_FLAGS:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<VnGuildAdjustFaction*>(UiCtlInstanceFromMsg(hdr))->flags;
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildAdjustFaction>(hdr, param, out);
}

// Handles the page's two messages itself and leaves the rest to UiCtlInstanceRun.
int VnGuildFactionConfirmProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_PANEL_MSG_MATCHES:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<VnGuildFactionConfirm*>(UiCtlInstanceFromMsg(hdr))->Match();
        return 1;
    case VN_PANEL_MSG_NAME: {
        auto* panel = static_cast<VnGuildFactionConfirm*>(UiCtlInstanceFromMsg(hdr));
        const wchar_t* name = param ? static_cast<const wchar_t*>(param) : L"";
        // The only place the instruction gets its text; the guild's name is read at this moment.
        CtlTextMlSetCodedText(FrameGetChild(hdr->frameId, VN_FACTION_PANEL_CHILD_INSTRUCTION),
                              TextEncode(s_factionDesc[panel->faction][VN_FACTION_WORD_INSTRUCTION],
                                         {{TEXT_PARAM_STR1, name}, {TEXT_PARAM_STR1 + 1, GuildName()}}));
        // Stores the result without notifying the page, which asks for it right after with
        // VN_PANEL_MSG_MATCHES.
        panel->SetMatch(panel->Compare(name));
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildFactionConfirm>(hdr, param, out);
}
