// The guild window's frames: the window, which numbers the transactions and
// rebuilds its content when the own guild changes or the guild data becomes
// ready, and its navigation header (title, status line and travel button).
#include "engine/controls/ctl.h"
#include "engine/controls/ctlpage.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"

namespace {

enum : uint32_t {
    GUILD_NAV_CHILD_TITLE = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
};

// The pages in tab order with their tab texts. The roster, status and
// alliance pages are empty frames until they come.
struct GuildNavPage {
    uint32_t tabText;
    FrameProc proc;
};
const GuildNavPage s_guildNavPages[GUILD_PAGES] = {
    {535, FrameDefProc},
    {536, FrameDefProc},
    {534, GuildUnguildedProc},
    {533, FrameDefProc},
};
constexpr uint32_t GUILD_TEXT_TITLE = 510;
constexpr uint32_t GUILD_TEXT_CREATE_TITLE = 526;
constexpr uint32_t GUILD_TEXT_CREATE = 527;
constexpr uint32_t GUILD_FRAME_STYLES_CONTENT = 0x80;

class GuildWnd : public UiCtlInstance {
public:
    void Rebuild() {
        if (const uint32_t content = FrameGetChild(frameId, GUILD_CHILD_CONTENT))
            FrameDestroy(content);
        if (!GuildCliIsConnected())
            return;
        FrameCreate(frameId, GUILD_FRAME_STYLES_CONTENT, GUILD_CHILD_CONTENT,
                    GuildCliGetPlayerGuildId() ? GuildNavProc : GuildUnguildedProc, nullptr, nullptr);
    }
    void OnCreate(void*) override {
        GuildTransactionMgrCreate(frameId);
        for (uint32_t msg : {GUILD_MSG_OWN_SET, GUILD_MSG_OWN_LEFT, GUILD_MSG_CONNECTED, GUILD_MSG_RESULT})
            FrameRegisterBroadcast(frameId, msg);
        Rebuild();
    }
    void OnDestroy() override { GuildTransactionMgrDestroy(); }
};

class GuildNav : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void TravelButtonUpdate(uint32_t level) {
        const uint32_t button = Child(GUILD_NAV_CHILD_TRAVEL);
        CtlBtnSetCodedText(button, TextEncodeId(GuildTravelButtonText()));
        FrameShow(button, GuildTravelButtonShown(level));
    }
    void TitleUpdate() {
        const wchar_t* name = GuildCliGetName(0);
        const wchar_t* tag = GuildCliGetTag(0);
        CtlTextSetCodedText(Child(GUILD_NAV_CHILD_TITLE),
                            TextEncode(GUILD_TEXT_TITLE, {{TEXT_PARAM_STR1, name ? name : L""},
                                                          {TEXT_PARAM_STR1 + 1, tag ? tag : L""}}));
    }
    void StatusLineUpdate() { CtlTextSetCodedText(Child(GUILD_NAV_CHILD_STATUS), GuildStatusLineEncode()); }
    void OnCreate(void*) override {
        FrameCreate(frameId, 0, GUILD_NAV_CHILD_TITLE, CtlTextProc, nullptr, L"TxtGuild");
        FrameCreate(frameId, 0, GUILD_NAV_CHILD_STATUS, CtlTextProc, nullptr, L"TxtStatus");
        FrameCreate(frameId, 0, GUILD_NAV_CHILD_TRAVEL, UiCtlBtnProc, nullptr, L"BtnTravel");
        const uint32_t pages = FrameCreate(frameId, 0, GUILD_NAV_CHILD_PAGES, UiCtlPageProc, nullptr, L"Pages");
        for (uint32_t page = 0; page < GUILD_PAGES; ++page)
            CtlPageAddPage(pages, const_cast<CodedString*>(TextEncodeId(s_guildNavPages[page].tabText)), 0,
                           (int32_t)page, s_guildNavPages[page].proc, nullptr);
        const uint32_t selected = GuildContextGet()->selectedPage;
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT,
                         reinterpret_cast<void*>((uintptr_t)(selected < GUILD_PAGES ? selected : 0)), nullptr);
        for (uint32_t msg : {GUILD_MSG_FULL_RECORD, GUILD_MSG_SHORT_RECORD, GUILD_MSG_ALLIANCE_ADDED,
                             GUILD_MSG_ALLIANCE_REMOVED, GUILD_MSG_VALUE_C, GUILD_MSG_FACTION, GUILD_MSG_LEVEL,
                             GUILD_MSG_VALUE_A, GUILD_MSG_VALUE_B, GUILD_MSG_307})
            FrameRegisterBroadcast(frameId, msg);
        TravelButtonUpdate(GuildCliGetLevel(0));
        TitleUpdate();
        StatusLineUpdate();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == GUILD_NAV_CHILD_PAGES && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            const uint32_t page = (uint32_t)(uintptr_t)notify.param;
            if (page < GUILD_PAGES)
                GuildContextGet()->selectedPage = page;
            return;
        }
        if (notify.childCode == GUILD_NAV_CHILD_TRAVEL && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            GuildTravelBroadcast();
            FrameEnable(notify.frameId, false);
        }
    }
};

// The invitations frame of a player without a guild: its texts (the
// invitation lists are not built yet).
class GuildUnguilded : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const uint32_t title = FrameCreate(frameId, 0, 0, CtlTextProc, nullptr, L"TxtCreateTitle");
        CtlTextSetCodedText(title, TextEncodeId(GUILD_TEXT_CREATE_TITLE));
        const uint32_t text = FrameCreate(frameId, 0, 1, CtlTextProc, nullptr, L"TxtCreate");
        CtlTextSetCodedText(text, TextEncodeId(GUILD_TEXT_CREATE));
    }
};

}  // namespace

int GuildProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_OWN_SET:
    case GUILD_MSG_OWN_LEFT:
    case GUILD_MSG_CONNECTED:
        static_cast<GuildWnd*>(UiCtlInstanceFromMsg(hdr))->Rebuild();
        return 1;
    case GUILD_MSG_RESULT:
        if (param) {
            const uint32_t* words = static_cast<const uint32_t*>(param);
            GuildTransactionComplete(words[0], words[1]);
        }
        return 1;
    default:
        return UiCtlInstanceRun<GuildWnd>(hdr, param, out);
    }
}

int GuildNavProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_FULL_RECORD:
    case GUILD_MSG_SHORT_RECORD:
    case GUILD_MSG_ALLIANCE_ADDED:
    case GUILD_MSG_ALLIANCE_REMOVED:
    case GUILD_MSG_VALUE_C:
    case GUILD_MSG_FACTION:
    case GUILD_MSG_VALUE_A:
    case GUILD_MSG_VALUE_B:
        static_cast<GuildNav*>(UiCtlInstanceFromMsg(hdr))->StatusLineUpdate();
        return 1;
    case GUILD_MSG_LEVEL:
        if (param) {
            const uint32_t* words = static_cast<const uint32_t*>(param);
            if (words[0] == GuildCliGetPlayerGuildId())
                static_cast<GuildNav*>(UiCtlInstanceFromMsg(hdr))->TravelButtonUpdate(words[1]);
        }
        return 1;
    case GUILD_MSG_307: {
        auto* self = static_cast<GuildNav*>(UiCtlInstanceFromMsg(hdr));
        self->TravelButtonUpdate(GuildCliGetLevel(0));
        self->TitleUpdate();
        self->StatusLineUpdate();
        return 1;
    }
    default:
        return UiCtlInstanceRun<GuildNav>(hdr, param, out);
    }
}

int GuildUnguildedProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<GuildUnguilded>(hdr, param, out);
}
