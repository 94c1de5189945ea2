// The factions tab (faction 2 always, the other three once any of them has
// points or on faction maps) and the account tab with its tournament panel.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/charhero.h"
#include "game/char/charplayer.h"
#include "game/char/charsrv.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/autotourn/autotourn.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t ATTRIB_FACTIONS_VIEW_STYLES = 0x20080;
constexpr uint32_t ATTRIB_FACTION_CHILD_STYLES = 0x300;
constexpr uint32_t ATTRIB_FACTION_NAME_STYLES = 0x80300;
constexpr uint32_t ATTRIB_FACTION_NAME_COLOR = 0xFFFFEAB8;
constexpr uintptr_t ATTRIB_FACTION_BAR_SKIN = 6;
constexpr float ATTRIB_FACTION_GAP = 6;
constexpr float ATTRIB_FACTION_ICON = 32;
constexpr float ATTRIB_FACTION_ICON_GAP = 4;
constexpr uint32_t ATTRIB_FACTION_TEXT_BAR = 31262;
constexpr uint32_t ATTRIB_FACTION_TEXT_NONE = 3;
// Compared with the region field of the current mission's row, and only to decide whether factions
// 0, 1 and 3 show before they have any points.
constexpr uint32_t ATTRIB_FACTION_MAP_REGION = 2;  // the mission row's second word on faction maps
constexpr uint32_t ATTRIB_FACTION_TEXTURE_FLAGS = 0x20;
constexpr uint32_t ATTRIB_FACTION_TEXTURE_OP = 7;
constexpr uint32_t ATTRIB_FACTION_LAYER_FLAGS = 18;
constexpr uint32_t ATTRIB_FACTION_MATERIAL_FLAGS = 0x3E0;

// Indexed by faction number. The same index serves as the row's item code in the list, as the
// argument of CharCliGetStatExtra and as the offset from CHAR_MSG_STAT_EXTRA0, so reordering these
// rows would pair names, icons and maximums with the wrong statistics.
const AttribFactionInfo s_attribFactions[ATTRIB_FACTIONS] = {
    {1, 2, 695, 191406},
    {3, 4, 696, 191408},
    {11, 12, 27708, 191412},
    {5, 6, 95124, 369945},
};

// Whether the lifetime total statistic decides which rows show.
bool AttribFactionsIsTotal(uint32_t stat) {
    // Entry 2 is left out on purpose: its row shows whatever its total is, so a change of that
    // total gives AttribFactions::Update nothing to decide.
    return stat == s_attribFactions[0].totalStat || stat == s_attribFactions[1].totalStat ||
           stat == s_attribFactions[3].totalStat;
}

// Tip content for one faction row. The text is built from the faction's total statistic each time
// GetText is called, and OnMessage answers true just for the CHAR_MSG_STAT broadcast that concerns
// that same statistic.
class AttribFactionTip : public UiTipContent {
public:
    explicit AttribFactionTip(uint32_t faction) : m_faction(faction) {}
    const CodedString* GetText() override { return AttribFactionTipText(m_faction); }
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void*) override {
        // The range check stands before the table lookup because the constructor accepts any
        // number. An out of range faction still has a text, but no statistic to follow.
        return hdr->msgId == CHAR_MSG_STAT && m_faction < ATTRIB_FACTIONS &&
               reinterpret_cast<uintptr_t>(param) == s_attribFactions[m_faction].totalStat;
    }
    void GetBroadcasts(TArray<uint32_t>* codes) override { codes->Add(CHAR_MSG_STAT); }

private:
    uint32_t m_faction;
};

// The header has to stay the first member: the tip factory is handed a pointer to the header and
// casts it back to the whole record to reach the faction.
struct AttribFactionTipParam {
    UiTipFactoryParam header;
    uint32_t faction;
};

// Works only on records built as AttribFactionTipParam, which is why the row passes sizeof of the
// full record to FrameSetTip and not the size of the header. The new object goes to the caller;
// nothing here keeps a pointer to it.
UiTipContent* AttribFactionTipFactory(const UiTipFactoryParam* record) {
    return new AttribFactionTip(reinterpret_cast<const AttribFactionTipParam*>(record)->faction);
}

// The factions tab: a view whose page is a frame list with one row per faction. The rows exist for
// the life of the tab, and Update merely shows, hides and orders them. AttribFactionsProc calls it
// again when one of the deciding totals changes, while each row keeps its own numbers current.
class AttribFactions : public UiCtlInstance {
public:
    uint32_t Page() const { return AttribFactionsGetPage(frameId); }

    void OnCreate(void*) override {
        // The view is given the list procedure as its page, so the rows belong to the page that
        // Page() returns and not to the view or to this frame.
        CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
        const uint32_t view =
            FrameCreate(frameId, ATTRIB_FACTIONS_VIEW_STYLES, ATTRIB_FACTIONS_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        // All rows are added up front, hidden or not, with the faction number as item code. Update
        // relies on these codes when it shows and moves items.
        for (uint32_t faction = 0; faction < ATTRIB_FACTIONS; ++faction) {
            uint32_t param = faction;
            CtlFrameListAddItem(Page(), 0, faction, AttribFactionRowProc, &param);
        }
        // Sets the starting visibility from the statistics as they are now; the broadcast
        // registered below brings only later changes.
        Update();
        FrameRegisterBroadcast(frameId, CHAR_MSG_STAT);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(FrameGetChild(frameId, ATTRIB_FACTIONS_CHILD_VIEW), {0, 0}, {msg.clientWidth, msg.clientHeight});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        *msg.size = FrameMeasure(FrameGetChild(frameId, ATTRIB_FACTIONS_CHILD_VIEW), {msg.availWidth, msg.availHeight});
    }

    // Factions 0, 1 and 3 share a single flag, so they appear or disappear together. With totals
    // 0, 0 and 500 away from faction maps, the third total sets the flag and all three rows show,
    // the two empty ones included.
    void Update() {
        const uint32_t mapId = MissionCliGetMapId();
        // The map number is checked against MISSIONS before it is used to fetch a mission row.
        // Without a valid map the flag starts false and the totals alone decide.
        bool show = mapId < MISSIONS && ConstMissionGet(mapId)->region == ATTRIB_FACTION_MAP_REGION;
        for (uint32_t faction : {0u, 1u, 3u})
            show = show || CharCliGetStat(s_attribFactions[faction].totalStat) != 0;
        const uint32_t page = Page();
        for (uint32_t faction : {0u, 1u, 3u})
            CtlFrameListShowItem(page, faction, show);
        // Faction 2 is added third but listed first, above the others when they show and alone
        // when they do not.
        CtlFrameListMoveItem(page, 2, CTL_FRAMELIST_REL_FIRST, 0);
        // Comes last because both hiding and moving can change which row is at an end, and a row's
        // top gap depends on whether it is flagged as the first.
        AttribRowsMarkEnds(page);
    }
};

// One faction's row: icon on the left, name above the progress bar on the right, and an optional
// separator beneath. The numbers come from two sources, a statistic for the current points and an
// extra value for the maximum, so the row listens for both kinds of broadcast and its procedure
// picks out those for its own faction.
class AttribFactionRow : public AttribSeparatedRow {
public:
    AttribFactionRow() : AttribSeparatedRow(ATTRIB_FACTION_CHILD_SEPARATOR) {}
    // Holds the out of range value until OnCreate sets it. That happens before the row registers
    // for broadcasts, so the table lookups made for those messages have a valid index.
    uint32_t m_faction = ATTRIB_FACTIONS;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        const auto* param = static_cast<const uint32_t*>(AttribCreateParam(data));
        ASSERT_TEXT(param, "msg.createParam");
        // Copied by value, since the pointer leads to a loop variable in AttribFactions::OnCreate.
        m_faction = *param;
        ASSERT_TEXT(m_faction < ATTRIB_FACTIONS, "m_charFaction < CHAR_FACTIONS");
        SetSeparator(true);
        const uint32_t icon = FrameCreate(frameId, 0, ATTRIB_FACTION_CHILD_ICON, CtlImgProc, nullptr, nullptr);
        SetIcon(icon);
        const uint32_t bar = FrameCreate(frameId, ATTRIB_FACTION_CHILD_STYLES, ATTRIB_FACTION_CHILD_BAR,
                                         UiCtlProgressStatProc, nullptr, nullptr);
        FrameSetMouseFlags(bar, 0, 0xFFFFFFFFu);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, reinterpret_cast<void*>(ATTRIB_FACTION_BAR_SKIN),
                         nullptr);
        const uint32_t name = FrameCreate(frameId, ATTRIB_FACTION_NAME_STYLES, ATTRIB_FACTION_CHILD_NAME, CtlTextProc,
                                          nullptr, nullptr);
        CtlTextSetCodedText(name, TextEncodeId(ConstCharGetFactionText(m_faction)));
        const GrColor color = {ATTRIB_FACTION_NAME_COLOR};
        CtlTextSetColor(name, &color);
        const AttribFactionTipParam tip = {{AttribFactionTipFactory}, m_faction};
        FrameSetTip(frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
        FrameSetTipPlacement(frameId, 10, 3, {0, 0});
        // Needs the bar child to exist already, and fills it before the first broadcast can
        // arrive.
        Update();
        FrameRegisterBroadcast(frameId, CHAR_MSG_STAT);
        // The row registers for the maximum of every faction; AttribFactionRowProc then ignores
        // those that are not its own.
        for (uint32_t k = 0; k < ATTRIB_FACTIONS; ++k)
            FrameRegisterBroadcast(frameId, CHAR_MSG_STAT_EXTRA0 + k);
    }

    // Each failure leaves the image control without a picture and the row otherwise usable.
    // OnLayout and OnMeasure reserve the 32 unit square regardless, so the name and bar stay
    // aligned with those of the other rows.
    void SetIcon(uint32_t icon) {
        wchar_t path[3];
        if (!FileIdToPath(s_attribFactions[m_faction].iconFileId, path))
            return;
        HGrTexture texture = GrTextureCreateFromFile(path, ATTRIB_FACTION_TEXTURE_FLAGS);
        if (!texture) {
            LogMsgA(LOG_WARNING, "Faction %u: no texture from file %u", m_faction,
                    s_attribFactions[m_faction].iconFileId);
            return;
        }
        HGrMaterial material = GrMaterialCreate(1, &texture, &ATTRIB_FACTION_TEXTURE_OP, &ATTRIB_FACTION_LAYER_FLAGS,
                                                nullptr, nullptr, ATTRIB_FACTION_MATERIAL_FLAGS, 0);
        // This function's texture handle is closed before the material is tested, so it is
        // released whether or not the material could be made.
        HandleClose(texture);
        if (!material)
            return;
        CtlImgSetImage(icon, material, {ATTRIB_FACTION_ICON, ATTRIB_FACTION_ICON}, {1, 1}, {0, 0});
        // Closed only after the image control has been given the material. The early returns above
        // have no material handle to release.
        HandleClose(material);
    }

    // Reads both numbers afresh on each call, so it does not matter which of the two broadcasts
    // led here. The progress messages carry the number in the pointer argument itself, not an
    // address, hence the widening through uintptr_t.
    void Update() {
        const uint32_t current = CharCliGetStat(s_attribFactions[m_faction].currentStat);
        const uint32_t maximum = CharCliGetStatExtra(m_faction);
        const uint32_t bar = Child(ATTRIB_FACTION_CHILD_BAR);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, reinterpret_cast<void*>((uintptr_t)maximum), nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, reinterpret_cast<void*>((uintptr_t)current), nullptr);
        // The caption uses the same two values as the bar: current points as the first number, the
        // maximum as the second. With 500 and 10000, those are the numbers passed in that order.
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION,
                         const_cast<CodedString*>(TextEncode(ATTRIB_FACTION_TEXT_BAR,
                                                             {{TEXT_PARAM_NUM1, current}, {TEXT_PARAM_NUM1 + 1, maximum}})),
                         nullptr);
    }

    // The heights of the parts: the name and the bar at the given width.
    void Parts(float width, FrameSize* name, FrameSize* bar) const {
        // The text column is the width less 32 for the icon and 4 for the gap, so a row 236 wide
        // measures its name and bar at 200. OnLayout must place them at this same width or the
        // measured heights would not fit.
        const float textWidth = width - ATTRIB_FACTION_ICON - ATTRIB_FACTION_ICON_GAP;
        *name = FrameMeasure(Child(ATTRIB_FACTION_CHILD_NAME), {textWidth, 0});
        *bar = FrameMeasure(Child(ATTRIB_FACTION_CHILD_BAR), {textWidth, 0});
    }
    // The gap separates a row from the one above, so the first row has none.
    float Top() const { return (m_flags & ATTRIB_ROW_FLAG_FIRST) ? 0 : ATTRIB_FACTION_GAP; }
    // Zero when the separator child does not exist, which lets callers add the result without a
    // case of their own.
    float SeparatorHeight(float width) const {
        const uint32_t separator = Child(ATTRIB_FACTION_CHILD_SEPARATOR);
        return separator ? FrameMeasure(separator, {width, 0}).height : 0;
    }

    // Vertical positions grow upward and a rectangle is placed by its lower edge, so the code
    // starts at the client height and subtracts. Take a row that is not first, 46 high, with name
    // 14, bar 16 and separator 2: top starts at 40, the icon goes to 8, the name to 26, the bar to
    // 10 and the separator to 0.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSize name, bar;
        Parts(msg.clientWidth, &name, &bar);
        float top = msg.clientHeight - Top();
        const float textX = ATTRIB_FACTION_ICON + ATTRIB_FACTION_ICON_GAP;
        const float textWidth = msg.clientWidth - textX;
        FrameSetRect(Child(ATTRIB_FACTION_CHILD_ICON), {0, top - ATTRIB_FACTION_ICON},
                     {ATTRIB_FACTION_ICON, ATTRIB_FACTION_ICON});
        FrameSetRect(Child(ATTRIB_FACTION_CHILD_NAME), {textX, top - name.height}, {textWidth, name.height});
        FrameSetRect(Child(ATTRIB_FACTION_CHILD_BAR), {textX, top - name.height - bar.height}, {textWidth, bar.height});
        // The icon and the text share one band as tall as the taller of them. In a row with 14 and
        // 16 of text the icon's 32 wins over 30, so the separator stays clear of the icon.
        const float band = name.height + bar.height > ATTRIB_FACTION_ICON ? name.height + bar.height : ATTRIB_FACTION_ICON;
        top -= band;
        if (const uint32_t separator = Child(ATTRIB_FACTION_CHILD_SEPARATOR)) {
            top -= ATTRIB_FACTION_GAP;
            const float height = SeparatorHeight(msg.clientWidth);
            FrameSetRect(separator, {0, top - height}, {msg.clientWidth, height});
        }
    }
    // Must add up the same parts as OnLayout takes away, or the separator would miss the bottom
    // edge. For the sizes traced there: 6 above, 32 for the band, 6 and 2 for the separator, 46 in
    // all.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        FrameSize name, bar;
        Parts(msg.availWidth, &name, &bar);
        const float text = name.height + bar.height;
        float height = Top() + (text > ATTRIB_FACTION_ICON ? text : ATTRIB_FACTION_ICON);
        if (Child(ATTRIB_FACTION_CHILD_SEPARATOR))
            height += ATTRIB_FACTION_GAP + SeparatorHeight(msg.availWidth);
        // The name and the bar are stacked, so the wider one sets the width. The separator is not
        // counted, as it is stretched to the row.
        const float textWidth = name.width > bar.width ? name.width : bar.width;
        *msg.size = {ATTRIB_FACTION_ICON + ATTRIB_FACTION_ICON_GAP + textWidth, height};
    }
};

// ---------------------------------------------------------------------------
// The account tab.

constexpr uint32_t ATTRIB_ACCOUNT_TEXT_STYLES = 0x300;
constexpr uint32_t ATTRIB_ACCOUNT_TEXT_INFO = 59946;
constexpr uint32_t ATTRIB_ACCOUNT_TEXT_NAME = 59947;
constexpr float ATTRIB_ACCOUNT_PANEL_WIDTH = 120;
constexpr uint32_t ATTRIB_TOURNAMENT_HEADING_STYLES = 0x4300;
constexpr int32_t ATTRIB_TOURNAMENT_HEADING_STYLE = 8;
enum : uint32_t {
    ATTRIB_TOURNAMENT_CHILD_HEADING = 0,
    ATTRIB_TOURNAMENT_CHILD_LIST = 1,
};

// The account tab: account name, information text and tournament panel, stacked downward in that
// order. Broadcasts reach it through AttribAccountTabProc, which calls SetName or SetInfo; both
// end by invalidating the layout, because a line shown or hidden moves everything below it.
class AttribAccountTab : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void*) override {
        FrameCreate(frameId, ATTRIB_ACCOUNT_TEXT_STYLES, ATTRIB_ACCOUNT_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        SetInfo();
        const uint32_t name =
            FrameCreate(frameId, ATTRIB_ACCOUNT_TEXT_STYLES, ATTRIB_ACCOUNT_CHILD_NAME, CtlTextMlProc, nullptr, nullptr);
        // Hidden until SetName has a name to put in it, so that an unknown account name takes no
        // line.
        FrameShow(name, 0);
        // A nonzero kind makes the panel show its one-row list instead of the four-row one.
        uint32_t panel = 1;
        FrameCreate(frameId, ATTRIB_ACCOUNT_TEXT_STYLES, ATTRIB_ACCOUNT_CHILD_TOURNAMENT, AttribTournamentPanelProc,
                    &panel, nullptr);
        // Has to follow the creation of the name child, which SetName looks up by its code.
        SetName(CharCliGetAccountNameText());
        FrameRegisterBroadcast(frameId, CHAR_MSG_ACCT_NAME_DATA);
        FrameRegisterBroadcast(frameId, CHAR_MSG_ACCT_NAME);
        FrameRegisterBroadcast(frameId, CHAR_MSG_HERO_ADDED);
        FrameRegisterBroadcast(frameId, CHAR_MSG_MISSION_MARK);
        FrameRegisterBroadcast(frameId, CHAR_MSG_MISSION_BITS);
    }
    // Encodes the text again on each call instead of keeping it, so a broadcast that may change
    // the result needs only this call.
    void SetInfo() {
        const CodedString* text = TextEncodeId(ATTRIB_ACCOUNT_TEXT_INFO);
        const uint32_t info = Child(ATTRIB_ACCOUNT_CHILD_TEXT);
        CtlTextMlSetCodedText(info, text);
        // The pointer is tested before its first element; a null or empty text hides the control.
        FrameShow(info, text && *text);
        FrameInvalidateLayout(frameId);
    }
    void SetName(const wchar_t* name) {
        const uint32_t line = Child(ATTRIB_ACCOUNT_CHILD_NAME);
        // A null or empty name only hides the line. The previous text stays in the control and is
        // replaced before the line is shown again.
        if (!name || !*name) {
            FrameShow(line, 0);
        } else {
            CtlTextMlSetCodedText(line, TextEncode(ATTRIB_ACCOUNT_TEXT_NAME, {{TEXT_PARAM_STR1, name}}));
            FrameShow(line, 1);
        }
        FrameInvalidateLayout(frameId);
    }
    // Lays out (or, with place false, only measures) from the top down;
    // returns the height used.
    float Stack(float width, float height, bool place) {
        static const uint32_t ATTRIB_ACCOUNT_LINES[] = {ATTRIB_ACCOUNT_CHILD_NAME, ATTRIB_ACCOUNT_CHILD_TEXT};
        // Stacking downward from the given height lets one routine serve both passes. When
        // measuring, height is 0 and top goes negative: lines using 30 and a panel of 50 take it
        // to -30 and then -80, and height less top returns 80.
        float top = height - AttribStackChildren(frameId, ATTRIB_ACCOUNT_LINES, 2, width, height, place,
                                                 FrameGetTextHeight(frameId));
        const uint32_t panel = Child(ATTRIB_ACCOUNT_CHILD_TOURNAMENT);
        // The panel keeps its fixed width of 120 however wide the tab is, so its height is
        // measured at that width as well.
        const float h = FrameMeasure(panel, {ATTRIB_ACCOUNT_PANEL_WIDTH, 0}).height;
        if (place)
            FrameSetRect(panel, {0, top - h}, {ATTRIB_ACCOUNT_PANEL_WIDTH, h});
        top -= h;
        return height - top;
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        Stack(msg.clientWidth, msg.clientHeight, true);
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        // An available width of zero or less falls back to the panel's width, so the text is not
        // measured against no width at all.
        const float width = msg.availWidth > 0 ? msg.availWidth : ATTRIB_ACCOUNT_PANEL_WIDTH;
        *msg.size = {width, Stack(width, 0, false)};
    }
};

// A heading over a list of account values. The kind given at creation picks both the heading text
// and the codes of the rows, and the choice is not changed afterwards.
class AttribTournamentPanel : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        const auto* param = static_cast<const uint32_t*>(AttribCreateParam(data));
        // Creation without a parameter counts as kind 0.
        const uint32_t kind = param ? *param : 0;
        const uint32_t heading = FrameCreate(frameId, ATTRIB_TOURNAMENT_HEADING_STYLES, ATTRIB_TOURNAMENT_CHILD_HEADING,
                                             CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(heading, ATTRIB_TOURNAMENT_HEADING_STYLE);
        CtlTextSetCodedText(heading, TextEncodeId(kind ? 68600 : 68597));
        const uint32_t list = FrameCreate(frameId, ATTRIB_TOURNAMENT_HEADING_STYLES, ATTRIB_TOURNAMENT_CHILD_LIST,
                                          CtlFrameListProc, nullptr, nullptr);
        // The codes stand in display order, not numeric order: kind 0 adds rows 3, 4, 5 and 1, any
        // other kind just row 2. The count below must be kept in step with the lengths of these
        // arrays.
        static const uint32_t ATTRIB_TOURNAMENT_CODES_0[] = {3, 4, 5, 1};
        static const uint32_t ATTRIB_TOURNAMENT_CODES_1[] = {2};
        const uint32_t* codes = kind ? ATTRIB_TOURNAMENT_CODES_1 : ATTRIB_TOURNAMENT_CODES_0;
        const unsigned count = kind ? 1 : 4;
        for (unsigned i = 0; i < count; ++i) {
            // The code does double duty, as the item's code in the list and as the parameter
            // telling AccountValueRowProc which value to show.
            uint32_t code = codes[i];
            CtlFrameListAddItem(list, 0, code, AccountValueRowProc, &code);
        }
    }
    // Used by both OnLayout and OnMeasure, so the height asked for and the height filled come from
    // the same calculation.
    float Stack(float width, float height, bool place) {
        static const uint32_t ATTRIB_TOURNAMENT_PARTS[] = {ATTRIB_TOURNAMENT_CHILD_HEADING, ATTRIB_TOURNAMENT_CHILD_LIST};
        return AttribStackChildren(frameId, ATTRIB_TOURNAMENT_PARTS, 2, width, height, place, 0);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        Stack(msg.clientWidth, msg.clientHeight, true);
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        *msg.size = {msg.availWidth > 0 ? msg.availWidth : ATTRIB_ACCOUNT_PANEL_WIDTH, Stack(msg.availWidth, 0, false)};
    }
};

}  // namespace

// Treats an out of range faction as a caller's error and asserts. The result points into the
// constant table, so it stays valid for the run of the program and must not be freed.
const AttribFactionInfo* AttribFactionGet(uint32_t faction) {
    ASSERT_TEXT(faction < ATTRIB_FACTIONS, "m_charFaction < CHAR_FACTIONS");
    return &s_attribFactions[faction];
}

const CodedString* AttribFactionTipText(uint32_t faction) {
    // Unlike AttribFactionGet this accepts any number, answering with a fixed text in place of an
    // assertion.
    if (faction >= ATTRIB_FACTIONS)
        return TextEncodeId(ATTRIB_FACTION_TEXT_NONE);
    return TextEncode(s_attribFactions[faction].tipText,
                      {{TEXT_PARAM_NUM1, CharCliGetStat(s_attribFactions[faction].totalStat)}});
}

// Callers get the frame list inside the view, the parent under which the faction rows are items,
// and not the view itself.
uint32_t AttribFactionsGetPage(uint32_t tabFrameId) {
    return CtlViewGetPage(FrameGetChild(tabFrameId, ATTRIB_FACTIONS_CHILD_VIEW));
}

int AttribFactionsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CHAR_MSG_STAT) {
        // The parameter is the statistic's number itself, not a pointer. The message counts as
        // handled even when the statistic does not matter here, so it never reaches
        // UiCtlInstanceRun.
        if (AttribFactionsIsTotal((uint32_t)reinterpret_cast<uintptr_t>(param)))
            static_cast<AttribFactions*>(UiCtlInstanceFromMsg(hdr))->Update();
        return 1;
    }
    return UiCtlInstanceRun<AttribFactions>(hdr, param, out);
}

int AttribFactionRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The shared separator handling gets each message first and may consume it; only what it
    // leaves goes on to the row.
    if (AttribSeparatedRowMessage(hdr, param, out))
        return 1;
    switch (hdr->msgId) {
    case CHAR_MSG_STAT: {
        auto* self = static_cast<AttribFactionRow*>(UiCtlInstanceFromMsg(hdr));
        // Compares with the current points, not the total: the bar does not show the total, and
        // the tip follows that by itself.
        if (reinterpret_cast<uintptr_t>(param) == s_attribFactions[self->m_faction].currentStat)
            self->Update();
        return 1;
    }
    default:
        // The faction is the distance from CHAR_MSG_STAT_EXTRA0. The message at offset 2 updates
        // the row of faction 2 and is swallowed by the other three.
        if (hdr->msgId >= CHAR_MSG_STAT_EXTRA0 && hdr->msgId < CHAR_MSG_STAT_EXTRA0 + ATTRIB_FACTIONS) {
            auto* self = static_cast<AttribFactionRow*>(UiCtlInstanceFromMsg(hdr));
            if (hdr->msgId - CHAR_MSG_STAT_EXTRA0 == self->m_faction)
                self->Update();
            return 1;
        }
        return UiCtlInstanceRun<AttribFactionRow>(hdr, param, out);
    }
}

int AttribAccountTabProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_ACCT_NAME_DATA:
    case CHAR_MSG_ACCT_NAME:
        static_cast<AttribAccountTab*>(UiCtlInstanceFromMsg(hdr))->SetName(CharCliGetAccountNameText());
        return 1;
    case CHAR_MSG_MISSION_MARK:
        // Of the mission marks only this one can affect the information text. A null parameter or
        // another mark ends here as handled; the matching one falls through to SetInfo.
        if (!param || *static_cast<const uint32_t*>(param) != ATTRIB_MSG_MAP_UNLOCKED_FEATURE)
            return 1;
        [[fallthrough]];
    // These refresh the information text alone; the account name has its own two messages above.
    case CHAR_MSG_HERO_ADDED:
    case CHAR_MSG_MISSION_BITS:
        static_cast<AttribAccountTab*>(UiCtlInstanceFromMsg(hdr))->SetInfo();
        return 1;
    default:
        return UiCtlInstanceRun<AttribAccountTab>(hdr, param, out);
    }
}

int AttribTournamentPanelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<AttribTournamentPanel>(hdr, param, out);
}
