// The guild cape page of the vendor window: the guild leader designs the
// guild's cape on a doll of the controlled character with the three cape
// pickers and pays the fee; a player without a guild is told so. The page
// builds itself again when the player joins or leaves a guild.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/uierror.h"

namespace {

// Runs the page in one of two modes, with the designer if the player has a guild and a notice if
// not, and Rebuild switches between them on guild broadcasts. The pickers own the choices, and the
// page gathers them into its cape array, which dresses the doll, decides whether Accept is enabled
// and is what gets sent. After a change the order is therefore read, dress, refresh. A flag marks
// a request that is out and is cleared by the matching result.
constexpr uint32_t VN_TABARD_TEXT_NO_GUILD = 1037;
constexpr uint32_t VN_TABARD_TEXT_HELP = 1027;
constexpr uint32_t VN_TABARD_TEXT_ACCEPT = 35;
constexpr uint32_t VN_TABARD_TEXT_RANDOM = 34;
constexpr uint32_t VN_TABARD_TEXT_EXIT = 967;
constexpr uint32_t VN_TABARD_CHILD_ERROR = 10;
constexpr uint32_t VN_TABARD_ZOOM_FLAGS = 8;

// Broadcasts the designer listens to. BuildFull registers exactly this list and Rebuild removes it
// again, so a code added here is covered on both sides.
const uint32_t s_fullCodes[] = {CHAR_MSG_DIALOG_NOTICE, CHAR_MSG_DIALOG_CLOSE, ITEM_UI_GOLD, GUILD_MSG_RANK,
                                GUILD_MSG_OWN_LEFT};

// Null without a guild. Callers also treat a null from the lookup as a guild that has no cape yet.
const uint32_t* VnTabardCurrentCape() {
    const uint32_t guild = GuildCliGetPlayerGuildId();
    return guild ? GuildCliGetCape(guild) : nullptr;
}

// Holds the state that outlives the child frames: the fee comes from the offer once and is used
// again by each rebuild, while the design is cleared and filled anew.
class VnGuildTabard : public UiCtlInstance {
public:
    // Carries VN_PAGE_FLAG_ISSUED from the moment a request is sent until its result arrives.
    uint32_t flags = 0;
    uint32_t fee = 0;
    uint32_t mode = VN_TABARD_MODE_NONE;
    // The design as currently shown on the doll. CanAccept compares it with the guild's cape, and
    // Accept sends it.
    uint32_t cape[VN_CAPE_WORDS] = {};
    // Names the view the next press of the zoom button switches to: 1 for the close view, matching
    // the whole view set when the page is first built.
    uint32_t zoom = 1;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Button(uint32_t code, uint32_t styles, uint32_t text, const wchar_t* name) const {
        FrameCreate(frameId, styles, code, UiCtlBtnProc, const_cast<CodedString*>(text ? TextEncodeId(text) : nullptr),
                    name);
    }

    // Only the fee is taken from the offer. Which mode to build depends on the guild client.
    void OnCreate(void* data) override {
        const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
        ASSERT_TEXT(offer, "msg.createParam");
        ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_GUILD_TABARD, "tabDesc->service == CHAR_TRANSACTION_GUILD_TABARD");
        fee = offer->value;
        if (GuildCliGetPlayerGuildId())
            BuildFull();
        else
            BuildEmpty();
    }

    // Listens only for the player getting a guild, the one event that changes this mode.
    void BuildEmpty() {
        mode = VN_TABARD_MODE_EMPTY;
        FrameCreate(frameId, 0x40000, VN_TABARD_CHILD_HELP, CtlTextProc,
                    const_cast<CodedString*>(TextEncodeId(VN_TABARD_TEXT_NO_GUILD)), L"TxtHelp");
        Button(VN_TABARD_CHILD_CANCEL, 0x220000, VN_TABARD_TEXT_EXIT, L"BtnCancel");
        FrameRegisterBroadcast(frameId, GUILD_MSG_OWN_SET);
        FrameApplyForm(frameId, L"VnGuildTabard-Empty");
    }

    // Creates the designer, starting from the guild's cape if there is one and from a random
    // design if not.
    void BuildFull() {
        mode = VN_TABARD_MODE_FULL;
        for (const uint32_t code : s_fullCodes)
            FrameRegisterBroadcast(frameId, code);
        // The pickers index their tables with the cape's words: a cape out
        // of their ranges starts from the nearest design they can show.
        uint32_t current[VN_CAPE_WORDS] = {};
        const uint32_t* guildCape = VnTabardCurrentCape();
        if (guildCape) {
            // Clamping works on a local copy, so the guild client's own record stays as it is.
            std::memcpy(current, guildCape, sizeof(current));
            if (VnCapeClamp(current))
                LogMsgA(LOG_DIAGNOSTIC, "Guild cape: the guild's cape is out of range; brought into range");
        }
        // Null tells the rest of the method that there is no design to start from: the pickers get
        // no start value and the page randomizes them further down.
        const uint32_t* start = guildCape ? current : nullptr;
        FrameCreate(frameId, 0x40000, VN_TABARD_CHILD_HELP, CtlTextProc,
                    const_cast<CodedString*>(TextEncodeId(VN_TABARD_TEXT_HELP)), L"TxtHelp");
        const uint32_t doll = FrameCreate(frameId, 0, VN_TABARD_CHILD_DOLL, GmAgentDollProc, nullptr, L"Doll");
        FrameSetLayer(doll, -1);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_AGENT,
                         reinterpret_cast<void*>((uintptr_t)CharCliAgentGetControlled()), nullptr);
        const GmDollCamera whole = {VN_TABARD_VIEW_WHOLE, 0};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAMERA, const_cast<GmDollCamera*>(&whole), nullptr);
        const uint32_t zoomButton =
            FrameCreate(frameId, 0x20000, VN_TABARD_CHILD_ZOOM, UiCtlBtnProc, nullptr, L"BtnZoom");
        FrameSubclass(zoomButton, VnArrowButtonProc, VN_TABARD_ZOOM_FLAGS);
        void* startParam = const_cast<uint32_t*>(start);
        FrameCreate(frameId, 0, VN_TABARD_CHILD_COLOR, VnGuildTabardColorProc, startParam, L"ColorPicker");
        FrameCreate(frameId, 0, VN_TABARD_CHILD_PATTERN, VnGuildTabardPatternProc, startParam, L"PatternPicker");
        FrameCreate(frameId, 0, VN_TABARD_CHILD_EMBLEM, VnGuildTabardEmblemProc, startParam, L"EmblemPicker");
        const uint32_t gold = FrameCreate(frameId, 0x20000, VN_TABARD_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
        FrameSendMessage(gold, GM_GOLD_MSG_SET_AMOUNT, reinterpret_cast<void*>((uintptr_t)fee), nullptr);
        Button(VN_TABARD_CHILD_ACCEPT, 0x20000, VN_TABARD_TEXT_ACCEPT, L"BtnAccept");
        Button(VN_TABARD_CHILD_RANDOM, 0x20000, VN_TABARD_TEXT_RANDOM, L"BtnRandom");
        Button(VN_TABARD_CHILD_CANCEL, 0x20000, VN_TABARD_TEXT_EXIT, L"BtnCancel");
        // The pickers were created with this same design, so copying it keeps page and pickers
        // equal without reading them back.
        if (start) {
            std::memcpy(cape, start, sizeof(cape));
            Dress();
        } else {
            Randomize();
        }
        Refresh();
        FrameApplyForm(frameId, L"VnGuildTabard-Full");
    }

    void Dress() const {
        FrameSendMessage(Child(VN_TABARD_CHILD_DOLL), GM_AGENT_DOLL_MSG_TEAM_COLORS, const_cast<uint32_t*>(cape),
                         nullptr);
    }
    // Hands the whole cape array to one picker to fill in, so the choices of the pickers come
    // together in one design.
    void Read(uint32_t picker) {
        FrameSendMessage(Child(picker), VN_PICKER_MSG_GET, cape, nullptr);
    }
    // Every picker is randomized before any is read, so the array is gathered from the final state
    // of all of them. The doll and the button follow once it is complete.
    void Randomize() {
        static const uint32_t pickers[] = {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_EMBLEM, VN_TABARD_CHILD_PATTERN};
        for (const uint32_t picker : pickers)
            FrameSendMessage(Child(picker), VN_PICKER_MSG_RANDOMIZE, nullptr, nullptr);
        for (const uint32_t picker : pickers)
            Read(picker);
        Dress();
        Refresh();
    }
    // The single rule for the button and for sending: no request out, a guild, enough gold, the
    // leader's rank and a design that differs from the guild's. With a fee of 100, 99 gold fails
    // and 100 passes.
    bool CanAccept() const {
        if ((flags & VN_PAGE_FLAG_ISSUED) || !GuildCliGetPlayerGuildId() || ItemCliGetGold() < fee)
            return false;
        if (GuildCliGetPlayerRank() < (int32_t)VN_TABARD_RANK_LEADER)
            return false;
        // Compares with the guild's cape as stored, not the clamped copy. A cape that had to be
        // brought into range therefore counts as changed from the start.
        const uint32_t* current = VnTabardCurrentCape();
        return !current || std::memcmp(current, cape, sizeof(cape)) != 0;
    }
    // The notice mode has no accept button, so there is nothing to enable there.
    void Refresh() const {
        if (mode == VN_TABARD_MODE_FULL)
            FrameEnable(Child(VN_TABARD_CHILD_ACCEPT), CanAccept());
    }
    void Accept() {
        if (!CanAccept())
            return;
        // A design that does not fit the request is logged and dropped before the flag is set, so
        // the page stays usable.
        if (!VnCapeFitsRequest(cape)) {
            LogMsgA(LOG_DIAGNOSTIC, "Guild cape: design out of range (%u %u %u %u %u %u %u); nothing sent", cape[0],
                    cape[1], cape[2], cape[3], cape[4], cape[5], cape[6]);
            return;
        }
        CharCliVendorRequestPair(fee, cape);
        FrameEnable(Child(VN_TABARD_CHILD_ACCEPT), 0);
        // The flag, not the disabled button, holds the lock: a gold or rank broadcast calls
        // Refresh, which would otherwise enable the button again while the request is out.
        flags |= VN_PAGE_FLAG_ISSUED;
    }
    // Switches modes in place. The old mode decides which broadcasts to remove, so it may only be
    // reset after that, and the build methods then register their own set. Unregistering first
    // keeps a code from being registered twice.
    void Rebuild(bool full) {
        FrameDestroyChildren(frameId);
        if (mode == VN_TABARD_MODE_EMPTY) {
            FrameUnregisterBroadcast(frameId, GUILD_MSG_OWN_SET);
        } else {
            for (const uint32_t code : s_fullCodes)
                FrameUnregisterBroadcast(frameId, code);
        }
        mode = VN_TABARD_MODE_NONE;
        std::memset(cape, 0, sizeof(cape));
        if (full)
            BuildFull();
        else
            BuildEmpty();
    }

    void OnNotify(void* data) override {
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        if (notify->notifyId != FRAME_NOTIFY_EX)
            return;
        switch (notify->childCode) {
        case VN_TABARD_CHILD_ZOOM: {
            // The flag is read for the camera first and flipped afterwards, so presses alternate
            // between close and whole.
            const GmDollCamera camera = {zoom ? VN_TABARD_VIEW_CLOSE : VN_TABARD_VIEW_WHOLE, 0};
            FrameSendMessage(Child(VN_TABARD_CHILD_DOLL), GM_AGENT_DOLL_MSG_CAMERA,
                             const_cast<GmDollCamera*>(&camera), nullptr);
            zoom = !zoom;
            break;
        }
        case VN_TABARD_CHILD_ACCEPT:
            Accept();
            break;
        case VN_TABARD_CHILD_RANDOM:
            if (mode == VN_TABARD_MODE_FULL)
                Randomize();
            break;
        case VN_TABARD_CHILD_CANCEL:
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_TABARD_CHILD_COLOR:
        case VN_TABARD_CHILD_EMBLEM:
        case VN_TABARD_CHILD_PATTERN:
            // Only the picker that changed is read. The array must be current before the doll and
            // the button use it, since both work from it.
            Read(notify->childCode);
            Dress();
            Refresh();
            break;
        default:
            break;
        }
    }

    // Reacts to broadcasts from the character, guild and item clients. A result counts only if it
    // is for the cape transaction and this page has a request out.
    void OnBroadcast(uint32_t msgId, const void* param) {
        switch (msgId) {
        case CHAR_MSG_DIALOG_NOTICE:
        case CHAR_MSG_DIALOG_CLOSE: {
            const auto* words = static_cast<const uint32_t*>(param);
            if (!words || words[0] != CHAR_TRANSACTION_GUILD_TABARD || !(flags & VN_PAGE_FLAG_ISSUED))
                return;
            // Cleared before Refresh, because CanAccept refuses everything while it is set.
            flags &= ~VN_PAGE_FLAG_ISSUED;
            if (msgId == CHAR_MSG_DIALOG_CLOSE) {
                FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
                return;
            }
            Refresh();
            // Removes an earlier error dialog first, as the new one takes the same child code.
            if (const uint32_t old = Child(VN_TABARD_CHILD_ERROR))
                FrameDestroy(old);
            UiErrorCreateDialog(frameId, VN_TABARD_CHILD_ERROR,
                                TextEncodeId(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_TABARD, words[1])), false,
                                false);
            break;
        }
        case GUILD_MSG_OWN_SET:
            // The mode check makes each switch happen once: a guild message that fits the mode
            // already shown rebuilds nothing and keeps the design in progress.
            if (mode == VN_TABARD_MODE_EMPTY)
                Rebuild(true);
            break;
        case GUILD_MSG_OWN_LEFT:
            if (mode == VN_TABARD_MODE_FULL)
                Rebuild(false);
            break;
        case GUILD_MSG_RANK:
        case ITEM_UI_GOLD:
            Refresh();
            break;
        default:
            break;
        }
    }
};

}  // namespace

// Routes broadcasts to the page object, answers two queries about its state and leaves the rest to
// the shared instance handling.
int VnGuildTabardProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE:
    case GUILD_MSG_OWN_SET:
    case GUILD_MSG_OWN_LEFT:
    case GUILD_MSG_RANK:
    case ITEM_UI_GOLD:
        // A broadcast is passed on only if the frame's instance slot is filled; otherwise it is
        // dropped.
        if (hdr->param && *hdr->param)
            static_cast<VnGuildTabard*>(UiCtlInstanceFromMsg(hdr))->OnBroadcast(hdr->msgId, param);
        return 0;
    case VENDOR_MSG_REFRESH:
        return 1;
    case VN_TABARD_MSG_GET_MODE:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<VnGuildTabard*>(UiCtlInstanceFromMsg(hdr))->mode;
        return 1;
    case VN_TABARD_MSG_GET_CAPE:
        // Copies the design straight into the caller's buffer, which needs room for VN_CAPE_WORDS
        // words.
        if (param)
            std::memcpy(param, static_cast<VnGuildTabard*>(UiCtlInstanceFromMsg(hdr))->cape,
                        sizeof(uint32_t) * VN_CAPE_WORDS);
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildTabard>(hdr, param, out);
}
