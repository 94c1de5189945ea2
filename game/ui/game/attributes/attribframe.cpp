// The Attributes window: the doll, the name and professions, the experience
// panel and the three tabs, the last of which shown is kept for the run of
// the program.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/const/constchar.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "game/ui/game/gmdoll.h"

namespace {

constexpr uint32_t ATTRIB_FRAME_CHILD_STYLES = 0x100;
constexpr uint32_t ATTRIB_FRAME_DOLL_STYLES = 0x2100;
constexpr uint32_t ATTRIB_FRAME_TEXT_STYLES = 0x80100;
constexpr int32_t ATTRIB_FRAME_NAME_STYLE = 8;
constexpr int32_t ATTRIB_FRAME_PROFESSION_STYLE = 7;
constexpr uint32_t ATTRIB_FRAME_ACCOUNT_VIEW_STYLES = 0x20000;
constexpr uint32_t ATTRIB_FRAME_TEXT_PROFESSIONS = 767;
constexpr float ATTRIB_FRAME_DOLL = 52;
// The doll's 52 and a margin of 10, so the name and professions start at 62.
constexpr float ATTRIB_FRAME_TEXT_X = ATTRIB_FRAME_DOLL + 10;
constexpr float ATTRIB_FRAME_NAME_GAP = 8;
constexpr float ATTRIB_FRAME_LINE_GAP = 6;
constexpr float ATTRIB_FRAME_STATS_GAP = 2;
constexpr float ATTRIB_FRAME_TABS_GAP = 4;
enum : uint32_t {
    ATTRIB_FRAME_TEXT_TAB_FACTIONS = 27539,
    ATTRIB_FRAME_TEXT_TAB_TITLES = 27540,
    ATTRIB_FRAME_TEXT_TAB_ACCOUNT = 61659,
};

// Kept outside the window so that it outlives it: AttribFrame selects this tab on creation and
// stores the shown one on selection and on destruction. It is not written to disk here, so a new
// run starts on the account tab.
int32_t s_attribLastTab = ATTRIB_TAB_ACCOUNT;
// Null in normal use. The pointer is borrowed, so the hooks must stay alive until
// AttribSetTestHooks replaces them.
const AttribTestHooks* s_attribHooks;

// Builds the whole window in OnCreate and afterwards changes only the profession line, through
// UpdateProfession. The statistics panel and the tabs have procedures of their own and look after
// themselves; this class places them and remembers the selected tab.
class AttribFrame : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void*) override {
        FrameCreate(frameId, ATTRIB_FRAME_CHILD_STYLES, ATTRIB_FRAME_CHILD_STATS, AttribStatsProc, nullptr, nullptr);
        // Either a missing hook table or a null entry in it gives the regular doll.
        const FrameProc dollProc = s_attribHooks && s_attribHooks->dollProc ? s_attribHooks->dollProc : GmAgentDollProc;
        const uint32_t doll =
            FrameCreate(frameId, ATTRIB_FRAME_DOLL_STYLES, ATTRIB_FRAME_CHILD_DOLL, dollProc, nullptr, nullptr);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_AGENT, reinterpret_cast<void*>((uintptr_t)CharCliAgentGetControlled()),
                         nullptr);
        GmDollCamera camera = {0, 1};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAMERA, &camera, nullptr);
        GmDollMouse mouse = {0, 0, 14};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_MOUSE, &mouse, nullptr);

        const uint32_t tabs =
            FrameCreate(frameId, ATTRIB_FRAME_CHILD_STYLES, ATTRIB_FRAME_CHILD_TABS, UiCtlPageProc, nullptr, nullptr);
        AddTab(tabs, ATTRIB_FRAME_TEXT_TAB_FACTIONS, 0, ATTRIB_TAB_FACTIONS, AttribFactionsProc, nullptr);
        AddTab(tabs, ATTRIB_FRAME_TEXT_TAB_TITLES, 0, ATTRIB_TAB_TITLES, AttribTitlesProc, nullptr);
        // The account tab is wrapped in a view with the tab's procedure as its page, whereas the
        // other two procedures are added as pages directly. AttribFactions makes its own view
        // inside.
        CtlViewFrameDesc account = {0, AttribAccountTabProc, nullptr};
        AddTab(tabs, ATTRIB_FRAME_TEXT_TAB_ACCOUNT, ATTRIB_FRAME_ACCOUNT_VIEW_STYLES, ATTRIB_TAB_ACCOUNT, UiCtlViewProc,
               &account);
        // Selection waits until all three pages are added, as the remembered code may belong to
        // any of them.
        FrameSendMessage(tabs, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((intptr_t)s_attribLastTab), nullptr);

        const uint32_t name =
            FrameCreate(frameId, ATTRIB_FRAME_TEXT_STYLES, ATTRIB_FRAME_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(name, ATTRIB_FRAME_NAME_STYLE);
        const wchar_t* playerName = CharCliPlayerGetName(MissionCliGetPlayerId());
        // A player without a known name gets an empty line instead of a null pointer.
        CtlTextSetText(name, playerName ? playerName : L"");
        const uint32_t profession =
            FrameCreate(frameId, ATTRIB_FRAME_TEXT_STYLES, ATTRIB_FRAME_CHILD_PROFESSION, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(profession, ATTRIB_FRAME_PROFESSION_STYLE);
        // Needs the profession child created just above, and gives the first text before any
        // broadcast arrives.
        UpdateProfession();
        FrameRegisterBroadcast(frameId, ATTRIB_MSG_CHAR_VALUES);
    }
    static void AddTab(uint32_t tabs, uint32_t title, uint32_t styles, int32_t code, FrameProc proc, void* param) {
        // The page call takes coded text and not a text number, so the title is encoded into a
        // local buffer that lasts until the call returns.
        TextWordArray coded;
        TextBufferEncodeId(&coded, title);
        CtlPageAddPage(tabs, coded.Ptr(), styles, code, proc, param);
    }

    // Professions 3 and 5 give text 767 with both names filled in, 3 and 0 give the name of 3
    // alone, and 0 with anything gives an empty line.
    void UpdateProfession() {
        uint32_t primary = 0, secondary = 0;
        // With no controlled agent both numbers remain 0 and the line is cleared.
        if (const uint32_t agent = CharCliAgentGetControlled())
            AvGetCharProfessions(agent, &primary, &secondary);
        const uint32_t line = Child(ATTRIB_FRAME_CHILD_PROFESSION);
        if (primary && secondary) {
            // Both encoded names must exist at once when they are combined, so each has its own
            // buffer.
            TextWordArray first, second, text;
            TextBufferEncodeId(&first, ConstCharGetProfessionName(primary));
            TextBufferEncodeId(&second, ConstCharGetProfessionName(secondary));
            TextBufferEncode(&text, ATTRIB_FRAME_TEXT_PROFESSIONS,
                             {{TEXT_PARAM_CODED1, first.Ptr()}, {TEXT_PARAM_CODED1 + 1, second.Ptr()}});
            CtlTextSetCodedText(line, text.Ptr());
        } else if (primary) {
            CtlTextSetCodedText(line, TextEncodeId(ConstCharGetProfessionName(primary)));
        } else {
            CtlTextSetText(line, L"");
        }
        // The new text may measure differently, and the panel and tabs below are placed from its
        // height.
        FrameInvalidateLayout(frameId);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != ATTRIB_FRAME_CHILD_TABS)
            return;
        // The tab is read on destruction too, while the page control can still be asked, so
        // closing the window records what was last shown.
        if (notify.notifyId == FRAME_NOTIFY_DESTROYING || notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            // Stays -1 if the control reports nothing, in which case the remembered tab is kept.
            int32_t selected = -1;
            FrameSendMessage(notify.frameId, CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
            if (selected >= 0)
                s_attribLastTab = selected;
        }
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        // Positions are measured upward from the bottom. At height 400 with a name of 16 and a
        // profession of 12, the name sits at 376 and the profession at 358; the doll ends lower,
        // at 348, so the statistics start from 346. If those take 40, the tabs fill 0 to 302.
        const float top = msg.clientHeight;
        FrameSetRect(Child(ATTRIB_FRAME_CHILD_DOLL), {0, top - ATTRIB_FRAME_DOLL}, {ATTRIB_FRAME_DOLL, ATTRIB_FRAME_DOLL});
        const float textWidth = msg.clientWidth > ATTRIB_FRAME_TEXT_X ? msg.clientWidth - ATTRIB_FRAME_TEXT_X : 0;
        const FrameSize name = FrameMeasure(Child(ATTRIB_FRAME_CHILD_NAME), {textWidth, 0});
        const FrameSize profession = FrameMeasure(Child(ATTRIB_FRAME_CHILD_PROFESSION), {textWidth, 0});
        float y = top - ATTRIB_FRAME_NAME_GAP - name.height;
        FrameSetRect(Child(ATTRIB_FRAME_CHILD_NAME), {ATTRIB_FRAME_TEXT_X, y}, {textWidth, name.height});
        y -= ATTRIB_FRAME_LINE_GAP + profession.height;
        FrameSetRect(Child(ATTRIB_FRAME_CHILD_PROFESSION), {ATTRIB_FRAME_TEXT_X, y}, {textWidth, profession.height});
        // The header ends at whichever reaches lower, the doll or the text, so tall text pushes
        // the rest down instead of overlapping it.
        const float band = y < top - ATTRIB_FRAME_DOLL ? y : top - ATTRIB_FRAME_DOLL;
        const FrameSize stats = FrameMeasure(Child(ATTRIB_FRAME_CHILD_STATS), {msg.clientWidth, 0});
        const float statsTop = band - ATTRIB_FRAME_STATS_GAP;
        FrameSetRect(Child(ATTRIB_FRAME_CHILD_STATS), {0, statsTop - stats.height}, {msg.clientWidth, stats.height});
        const float tabsTop = statsTop - stats.height - ATTRIB_FRAME_TABS_GAP;
        // The tabs take what is left and shrink to zero height, never below, in a window too short
        // for the parts above.
        FrameSetRect(Child(ATTRIB_FRAME_CHILD_TABS), {0, 0}, {msg.clientWidth, tabsTop > 0 ? tabsTop : 0});
    }
};

}  // namespace

void AttribSetTestHooks(const AttribTestHooks* hooks) {
    s_attribHooks = hooks;
}

// Affects the next window created. One that is already open keeps its tab and stores it again when
// destroyed, so reset after closing.
void AttribFrameResetLastTab() {
    s_attribLastTab = ATTRIB_TAB_ACCOUNT;
}

int AttributesProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == ATTRIB_MSG_CHAR_VALUES) {
        // The parameter points to the number of the agent whose values changed; changes to other
        // agents are ignored but still count as handled.
        if (param && *static_cast<const uint32_t*>(param) == CharCliAgentGetControlled())
            static_cast<AttribFrame*>(UiCtlInstanceFromMsg(hdr))->UpdateProfession();
        return 1;
    }
    return UiCtlInstanceRun<AttribFrame>(hdr, param, out);
}
