// The district selector. Its list shows the current district's entries
// (any district of its territory and language, the numbered districts the
// counts report), the district shown while a choice is pending, the other
// languages of the territory that are English or the interface language,
// one further territory when the account reaches any, and "choose a
// district", which opens the selection dialog. Counts older than 31 s are
// asked again before the list opens. While a request, the dialog or the
// confirmation box is pending the list is disabled.
#include "game/ui/controls/uictldistrict.h"

#include <algorithm>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictldistrict_int.h"
#include "game/ui/uidistrictcountscontext.h"
#include "game/ui/uilanguage.h"
#include "net/gamelib/gmname.h"

namespace {

// Any mission id at or above this counts as unset. The tests use >= rather than ==, and an unset
// district leaves the selector's list empty.
constexpr uint32_t NO_MISSION = MISSIONS;
// Real territories are 0 to 6, so 7 is one past the last. INTERNATIONAL is negative and lies
// outside that range, so range checks have to handle it separately.
constexpr int32_t NO_TERRITORY = 7;
constexpr int32_t INTERNATIONAL = -2;
// Returned when the language list yields no value. RealCount turns away languages of 11 and up, so
// this value can never look up a count.
constexpr uint32_t NO_LANGUAGE = 18;
// Regions run from 0 to 5. The count doubles as the "no region" result, which is why it must not
// be used as an index into an array of this size.
constexpr uint32_t UI_CTL_DISTRICT_REGIONS = 6;
constexpr uint32_t REGION_INTERNATIONAL = 5;
constexpr uint32_t MAP_TYPE_ALL_TERRITORIES = 19;
// This is an entry value in the layout of IUiDistrictPack: territory 7, language 18, kind 2,
// number 0. It must follow any change to that layout or to the two "none" constants.
constexpr uint32_t CHOOSE_VALUE = 0x7122000;

enum : uint32_t {
    CHILD_LIST = 0,
    CHILD_DIALOG = 1,
    CHILD_CONFIRM = 2,
};
// These are bit positions in District::waitFlags, not masks: SetWait shifts 1 by them, so
// WAIT_CONFIRM becomes 8. A new reason goes before WAIT_TYPES, which is the bound for the assert.
enum : uint32_t {
    WAIT_COUNTS = 0,
    WAIT_CHANGE = 1,
    WAIT_DIALOG = 2,
    WAIT_CONFIRM = 3,
    WAIT_TYPES = 4,
};
enum : uint32_t {
    DLG_CHILD_OK = 0,
    DLG_CHILD_CANCEL = 1,
    DLG_CHILD_NUMBER = 2,
    DLG_CHILD_LANGUAGE = 3,
    DLG_CHILD_REGION = 4,
};
// The dialog sends these to its parent with a pointer to its current selection. The pointer refers
// to a local of the sender, so a receiver that needs the district later must copy it.
enum : uint32_t {
    DLG_NOTIFY_OK = 70,
    DLG_NOTIFY_CANCEL = 71,
    DLG_NOTIFY_CHANGED = 72,
};

constexpr uint32_t MSG_TRAVEL_DONE = 0x10000117;
constexpr uint32_t MSG_TRAVEL_FAILED = 0x1000012E;
constexpr uint32_t MSG_TRAVEL_CANCELLED = 0x10000171;
constexpr uint32_t COUNTS_MAX_AGE_STATE = UI_DISTRICT_COUNTS_STALE;

// The scan only asks whether some territory qualifies and stops at the first one, so the order
// changes how soon it ends and not its result.
const int32_t SCAN_ORDER[] = {0, 2, 1, 4, 3, 6, 5, INTERNATIONAL};
// The order in which the dialog lists the regions. It also decides the fallback, because FillAll
// picks the first listed region when nothing else fits.
const uint32_t REGION_ORDER[] = {0, 4, 3, 1, 2, 5};

// The number takes part too, so "any district" (number 0) and district 1 of the same territory and
// language are different.
bool SameDistrict(const UiDistrict& a, const UiDistrict& b) {
    return a.mission == b.mission && a.territory == b.territory && a.language == b.language && a.number == b.number;
}

// INTERNATIONAL is tested against the group of territories that are not isolated. Other values
// outside 0 to 6 give false without reaching the group lookup.
bool Reaches(int32_t account, int32_t territory) {
    if (territory == INTERNATIONAL)
        return GmTerritorySameGroup(account, GM_TERRITORY_NOT_ISOLATED);
    return territory >= 0 && territory < NO_TERRITORY && GmTerritorySameGroup(account, territory);
}

// Outside 0 to 6 the result holds exactly one language, so callers can read
// Languages(INTERNATIONAL)[0]. Inside the range it is a copy of the territory's list.
std::vector<uint32_t> Languages(int32_t territory) {
    if (territory < 0 || territory >= NO_TERRITORY)
        return {GmDistrictLanguage((unsigned)territory, 0)};
    unsigned count = 0;
    const unsigned* list = GmDistrictLanguages((unsigned)territory, &count);
    return std::vector<uint32_t>(list, list + count);
}

// Maps a language to the one the territory uses for it. A result equal to the input means the
// territory takes that language as it is, which IUiDistrictListValues uses as a test.
uint32_t LanguageRule(int32_t territory, uint32_t language) {
    return GmDistrictLanguage((unsigned)territory, language);
}

// The language a territory shows in the dialog: fixed for 1, 3, 4, 5 and 6.
uint32_t ShownLanguage(int32_t territory, uint32_t language) {
    // TerritoryOfRegion tells territories 1, 3 and 4 of region 3 apart by the values 1, 6 and 8
    // returned here, so the two switches must be changed together.
    switch (territory) {
    case 1:
        return 1;
    case 3:
        return 6;
    case 4:
        return 8;
    case 5:
    case 6:
        return 7;
    default:
        return language;
    }
}

// A result of 0 can mean unknown counts as well as no districts. A caller that must tell these
// apart has to ask UiDistrictCountsState itself, as Requested does.
uint32_t RealCount(uint32_t mission, int32_t territory, uint32_t language) {
    if (mission >= NO_MISSION || language >= 11)
        return 0;
    if (UiDistrictCountsState(mission, (uint32_t)territory) == UI_DISTRICT_COUNTS_NONE)
        return 0;
    return UiDistrictCountsGet(mission, (uint32_t)territory, language);
}

// Takes a snapshot of the account, language, preferences and count source, so that the list
// builder reads them from its argument. The values are positional and must stay in the order of
// the struct's fields.
IUiDistrictWorld RealWorld() {
    return {(int32_t)GcApiGetAccountTerritory(), UiGetLanguage(LANGUAGE_USE_TEXT), PrefGetValue(6), PrefGetValue(5),
            RealCount};
}

// The result lies between 1 and 0xfff. With no count there is still a district 1 to offer, and the
// upper limit is what the 12-bit number field of an entry can hold: 4096 would pack as 0.
uint32_t DistrictCount(const IUiDistrictWorld& w, uint32_t mission, int32_t territory, uint32_t language) {
    const uint32_t n = w.count ? w.count(mission, territory, language) : 0;
    return n ? std::min<uint32_t>(n, 0xfff) : 1;
}

// Number 0 becomes the "any" entry. The value is built just as IUiDistrictListValues builds its
// own, so FindValue can locate a district in the list by comparing values.
uint32_t EntryOf(const UiDistrict& d) {
    return d.number ? IUiDistrictPack(d.territory, d.language, UI_DISTRICT_ENTRY_NUMBER, d.number)
                    : IUiDistrictPack(d.territory, d.language, UI_DISTRICT_ENTRY_ANY, 0);
}

// ---------------------------------------------------------------------------
// Labels.

uint32_t RegionText(uint32_t region) {
    // Regions 1, 2 and 3 share the default text. In an entry's name it is the language beside it
    // that tells them apart.
    switch (region) {
    case 0:
        return 68161;
    case 4:
        return 68163;
    case 5:
        return 68164;
    default:
        return 68162;
    }
}

// The international region is named by its region text alone. Elsewhere the name joins region and
// language, and uses ShownLanguage because some territories have a fixed display language whatever
// the district holds.
const wchar_t* UiCtlDistrictNameText(int32_t territory, uint32_t language) {
    const uint32_t region = IUiDistrictRegion(territory);
    if (region == REGION_INTERNATIONAL)
        return TextEncodeId(RegionText(region));
    const uint32_t languageText = MissionCliGetDistrictRegionText(ShownLanguage(territory, language));
    return TextEncode(68160, {{TEXT_PARAM_CODED1, TextEncodeId(RegionText(region))},
                              {TEXT_PARAM_CODED1 + 1, TextEncodeId(languageText)}});
}

const wchar_t* EntryLabel(uint32_t value) {
    int32_t territory;
    uint32_t language, kind, number;
    IUiDistrictUnpack(value, &territory, &language, &kind, &number);
    if (kind == UI_DISTRICT_ENTRY_CHOOSE)
        return TextEncodeId(68165);
    // The name and the second part are kept in strings of their own while the outer text is
    // encoded from both.
    std::wstring name = UiCtlDistrictNameText(territory, language);
    const wchar_t* second = kind == UI_DISTRICT_ENTRY_NUMBER ? TextEncode(68157, {{TEXT_PARAM_NUM1, number}})
                                                             : TextEncodeId(68155);
    std::wstring secondCopy = second;
    return TextEncode(68159, {{TEXT_PARAM_CODED1, name.c_str()}, {TEXT_PARAM_CODED1 + 1, secondCopy.c_str()}});
}

// Returns the index of the first entry with this value, or -1. Entries are looked up by value
// because their indexes change with each rebuild.
int32_t FindValue(uint32_t list, uint32_t value) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
        if (CtlDropListGetItemValue(list, i) == value)
            return (int32_t)i;
    return -1;
}

// ---------------------------------------------------------------------------
// The control.

struct District {
    uint32_t frameId;
    // The district the owner set through UI_CTL_DISTRICT_MSG_SET. User choices do not change it,
    // so a cancelled or failed choice can go back to it.
    UiDistrict current;
    // The district the list displays, which differs from current while a choice is pending.
    // RebuildList adds an entry for it when the list would otherwise lack one.
    UiDistrict shown;
    // One bit for each WAIT_ reason. The list can be used only while this is zero.
    uint32_t waitFlags;
};

// The header points to a slot that holds the object. The slot is empty before creation and again
// after destruction, so callers must expect null.
District* DistrictOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<District*>(*hdr->param) : nullptr;
}

// Combines the frame's own state with the pending waits. It has to run again when either changes,
// which is why both SetWait and the enable message call it.
void EnableList(const District& d) {
    if (const uint32_t list = FrameGetChild(d.frameId, CHILD_LIST))
        FrameEnable(list, FrameIsEnabled(d.frameId) && !d.waitFlags ? 1 : 0);
}

// Each reason has its own bit, so ending one does not enable the list while another lasts. With
// the dialog (4) and a change (2) pending the flags are 6, and closing the dialog leaves 2, still
// disabled.
void SetWait(District* d, uint32_t type, bool on) {
    ASSERT_TEXT(type < WAIT_TYPES, "waitType < WAIT_TYPES");
    if (on)
        d->waitFlags |= 1u << type;
    else
        d->waitFlags &= ~(1u << type);
    EnableList(*d);
}

// Refills the list from current and shown while keeping the user's selection. The selection is
// remembered by value, since an added language or number shifts the indexes.
void RebuildList(District* d) {
    const uint32_t list = FrameGetChild(d->frameId, CHILD_LIST);
    ASSERT_TEXT(list, "droplistFrameId");
    // The selection must be read before the clear below. 0xffffffff stands for nothing remembered.
    const uint32_t selection = CtlDropListGetSelection(list);
    const uint32_t remembered =
        selection < CtlDropListGetCount(list) ? CtlDropListGetItemValue(list, selection) : 0xffffffffu;
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    // An unset mission has no entries, so the list stays cleared and no selection is made.
    if (d->current.mission >= NO_MISSION)
        return;
    for (uint32_t value : IUiDistrictListValues(d->current, d->shown, RealWorld()))
        CtlDropListAddItem(list, EntryLabel(value), value);
    // If the remembered value is gone, the current district is selected. It can be found because
    // the builder adds its entry whether the number is 0, within the count or above it.
    int32_t index = remembered != 0xffffffffu ? FindValue(list, remembered) : -1;
    if (index < 0)
        index = FindValue(list, EntryOf(d->current));
    ASSERT_TEXT(index >= 0, "entryWasFound");
    CtlDropListSetSelection(list, (uint32_t)index);
}

// Makes the list display a district without changing current. Showing the same district again does
// nothing, not even a rebuild.
void Show(District* d, const UiDistrict& district) {
    if (SameDistrict(district, d->shown))
        return;
    // Must be stored before the rebuild, which reads shown to decide whether an extra entry is
    // needed. Otherwise the search below could miss the district.
    d->shown = district;
    RebuildList(d);
    if (d->current.mission >= NO_MISSION)
        return;
    const uint32_t list = FrameGetChild(d->frameId, CHILD_LIST);
    const int32_t index = FindValue(list, EntryOf(district));
    ASSERT_TEXT(index >= 0, "entryWasFound");
    CtlDropListSetSelection(list, (uint32_t)index);
}

// A district to request: number 0 when the counts are known and its
// language has no districts.
UiDistrict Requested(const UiDistrict& d) {
    UiDistrict r = d;
    // The state is tested first because RealCount also gives 0 for unknown counts. In that case
    // the number is passed on unchanged.
    if (UiDistrictCountsState(d.mission, (uint32_t)d.territory) != UI_DISTRICT_COUNTS_NONE &&
        RealCount(d.mission, d.territory, d.language) == 0)
        r.number = 0;
    return r;
}

// With the travel style the request is broadcast and the list stays disabled until a travel
// message ends the wait. Without it the parent is only told of the choice, and no wait begins.
void Request(District* d, const UiDistrict& district, uint32_t styles) {
    UiDistrict r = Requested(district);
    if (styles & UI_CTL_DISTRICT_STYLE_TRAVEL) {
        FrameBroadcastMessage(UI_MSG_DISTRICT_TRAVEL, &r, nullptr);
        SetWait(d, WAIT_CHANGE, true);
    } else {
        FrameNotifyParent(d->frameId, UI_CTL_DISTRICT_NOTIFY_CHOSEN, &r, nullptr);
    }
}

bool IsWhereThePlayerIs(const UiDistrict& d) {
    const UiDistrict here = {MissionCliGetMapId(), (int32_t)GcApiGetTerritory(), MissionCliGetDistrictRegion(),
                             (uint32_t)MissionCliGetDistrictNumber()};
    return SameDistrict(d, here);
}

// Creates the selection dialog and presets it to a district. The caller must not have one open
// already, which the wait set at the end ensures by disabling the list until the dialog reports OK
// or cancel.
void OpenDialog(District* d, const UiDistrict& district, uint32_t styles) {
    ASSERT_TEXT(!FrameGetChild(d->frameId, CHILD_DIALOG), "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
    const uint32_t dialog = FrameCreate(d->frameId, (styles & UI_CTL_DISTRICT_STYLE_TRAVEL) ? 0x1010 : 0x10,
                                        CHILD_DIALOG, UiCtlDistrictDlgProc, nullptr, nullptr);
    UiDistrict copy = district;
    // Message 70 fills the dialog's lists and has to follow the creation, which makes the dialog's
    // object and leaves its lists empty.
    FrameSendMessage(dialog, 70, &copy, nullptr);
    SetWait(d, WAIT_DIALOG, true);
}

// Asks before travelling. Button 6 confirms and button 4 declines, as UiCtlDistrictOnNotify reads
// them. The district itself is not passed along: it waits in d->shown.
void OpenConfirm(District* d) {
    const uint32_t box = FrameCreate(d->frameId, 0x254000, CHILD_CONFIRM, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMessage(box, DLG_MSG_SET_TEXT, const_cast<wchar_t*>(TextEncodeId(1144)), nullptr);
    FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, const_cast<wchar_t*>(TextEncodeId(25)), nullptr);
    FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, const_cast<wchar_t*>(TextEncodeId(26)), nullptr);
    SetWait(d, WAIT_CONFIRM, true);
}

// Turns a selected entry into a district, displays it, then takes one of these ways: open the
// dialog, tell the parent, stop because the player is already there, or ask for confirmation.
void OnChoose(const FrameMsgHdr* hdr, District* d, uint32_t index) {
    if (index == 0xffffffffu)
        return;
    const uint32_t list = FrameGetChild(d->frameId, CHILD_LIST);
    if (index >= CtlDropListGetCount(list))
        return;
    int32_t territory;
    uint32_t language, kind, number;
    IUiDistrictUnpack(CtlDropListGetItemValue(list, index), &territory, &language, &kind, &number);
    // Starting from current keeps the mission, which entry values do not carry.
    UiDistrict chosen = d->current;
    switch (kind) {
    case UI_DISTRICT_ENTRY_ANY:
    case UI_DISTRICT_ENTRY_DIALOG:
        // An "any" entry may stand for another language or the further territory, so both come
        // from the entry and not from current.
        chosen = {d->current.mission, territory, language, 0};
        break;
    case UI_DISTRICT_ENTRY_CHOOSE:
        // The "choose" entry carries only the "none" territory and language. The current ones are
        // therefore kept, and the dialog opens on them with any district.
        chosen.number = 0;
        break;
    default:
        chosen.number = number;
        break;
    }
    // Comes before the dialog or box opens, because confirming the box later reads the chosen
    // district from d->shown.
    Show(d, chosen);
    if (kind == UI_DISTRICT_ENTRY_DIALOG || kind == UI_DISTRICT_ENTRY_CHOOSE) {
        OpenDialog(d, chosen, hdr->styles);
        return;
    }
    if (!(hdr->styles & UI_CTL_DISTRICT_STYLE_TRAVEL)) {
        Request(d, chosen, hdr->styles);
        return;
    }
    // All four fields must match, the number included, so moving to another district of the same
    // map still asks for confirmation.
    if (IsWhereThePlayerIs(chosen))
        return;
    OpenConfirm(d);
}

// Runs when the user opens the list. Known, recent counts only need a rebuild. Otherwise the list
// is closed, the counts are requested, and UI_MSG_DISTRICT_COUNTS later ends the wait, rebuilds
// and opens it again.
void OnListOpened(District* d) {
    const uint32_t list = FrameGetChild(d->frameId, CHILD_LIST);
    const uint32_t state = UiDistrictCountsState(d->current.mission, (uint32_t)d->current.territory);
    if (state == UI_DISTRICT_COUNTS_NONE || state == COUNTS_MAX_AGE_STATE) {
        CtlDropListClose(list);
        UiDistrictCountsRequest(d->current.mission, (uint32_t)d->current.territory);
        SetWait(d, WAIT_COUNTS, true);
        return;
    }
    RebuildList(d);
}

void UiCtlDistrictOnNotify(const FrameMsgHdr* hdr, District* d, const FrameMsgNotify* n) {
    if (n->childCode == CHILD_LIST) {
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            OnChoose(hdr, d, (uint32_t)reinterpret_cast<uintptr_t>(n->param));
        else if (n->notifyId == CTL_DROPLIST_NOTIFY_OPENED)
            OnListOpened(d);
        return;
    }
    if (n->childCode == CHILD_CONFIRM) {
        // Declining drops the pending choice by displaying the current district again.
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_4) {
            SetWait(d, WAIT_CONFIRM, false);
            Show(d, d->current);
        } else if (n->notifyId == DLG_MSG_NOTIFY_BTN_6) {
            // The confirmation wait ends and the change wait takes over, so the list stays
            // disabled until a travel message arrives.
            SetWait(d, WAIT_CONFIRM, false);
            UiDistrict r = Requested(d->shown);
            FrameBroadcastMessage(UI_MSG_DISTRICT_TRAVEL, &r, nullptr);
            SetWait(d, WAIT_CHANGE, true);
        }
        return;
    }
    if (n->childCode == CHILD_DIALOG) {
        const auto* chosen = static_cast<const UiDistrict*>(n->param);
        switch (n->notifyId) {
        case DLG_NOTIFY_OK:
            // Only the dialog's own bit is cleared here. With the travel style Request then sets
            // the change bit, which disables the list again.
            SetWait(d, WAIT_DIALOG, false);
            if (chosen)
                Request(d, *chosen, hdr->styles);
            break;
        case DLG_NOTIFY_CANCEL:
            SetWait(d, WAIT_DIALOG, false);
            // The dialog may have previewed other districts through DLG_NOTIFY_CHANGED, so
            // cancelling has to restore the current one.
            Show(d, d->current);
            break;
        case DLG_NOTIFY_CHANGED:
            // A preview only: the selector follows the dialog's selection while it is open, but
            // nothing is requested.
            if (chosen)
                Show(d, *chosen);
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// The dialog.

struct DistrictDlg {
    uint32_t frameId;
    // Widths of the number, language and region lists, in that order. OnDlgMeasure fills them and
    // OnDlgLayout reads the first two, so a measure has to come before a useful layout.
    float widths[3];
    // Stays NO_MISSION until message 70 brings a district, and goes into each selection the dialog
    // reports.
    uint32_t mission;
    // Set when the number list was opened without usable counts. It disables the three lists and
    // marks the next matching counts message as the answer.
    uint32_t waitingForCounts;
    uint32_t givenNumber;
};

DistrictDlg* DlgOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<DistrictDlg*>(*hdr->param) : nullptr;
}

// A missing or hidden list counts as having no value, even if an entry is selected in it. This
// matters for the language list, which is hidden for the international region.
uint32_t SelectedValue(uint32_t list, uint32_t none) {
    if (!list || !FrameIsShown(list))
        return none;
    const uint32_t selection = CtlDropListGetSelection(list);
    return selection < CtlDropListGetCount(list) ? CtlDropListGetItemValue(list, selection) : none;
}

int32_t TerritoryOfRegion(uint32_t region, uint32_t language) {
    switch (region) {
    case 0:
        return 0;
    case 1:
        return 6;
    case 2:
        return 5;
    case 3:
        // Region 3 covers three territories, and the language decides: 6 gives territory 3, 8
        // gives territory 4, and other languages give 1.
        return language == 6 ? 3 : language == 8 ? 4 : 1;
    case 4:
        return 2;
    case 5:
        return INTERNATIONAL;
    default:
        return NO_TERRITORY;
    }
}

// Reads the three lists back into a district. Lists without a value yield the "none" constants,
// and a number of -1, instead of failing.
UiDistrict DialogSelection(const DistrictDlg& dlg) {
    const uint32_t region = SelectedValue(FrameGetChild(dlg.frameId, DLG_CHILD_REGION), UI_CTL_DISTRICT_REGIONS);
    uint32_t language = SelectedValue(FrameGetChild(dlg.frameId, DLG_CHILD_LANGUAGE), NO_LANGUAGE);
    // The language list is hidden for this region, so the read above gave NO_LANGUAGE. The single
    // international language is used in its place.
    if (region == REGION_INTERNATIONAL)
        language = SelectedValue(FrameGetChild(dlg.frameId, DLG_CHILD_LANGUAGE), Languages(INTERNATIONAL)[0]);
    const uint32_t number = SelectedValue(FrameGetChild(dlg.frameId, DLG_CHILD_NUMBER), (uint32_t)-1);
    const int32_t territory = TerritoryOfRegion(region, language);
    // The list holds display languages, so the choice is mapped to the one the territory uses.
    // "None" values are left alone because the rule applies to real territories.
    if (territory != NO_TERRITORY && language != NO_LANGUAGE)
        language = LanguageRule(territory, language);
    return {dlg.mission, territory, language, number};
}

void EnableDlgLists(const DistrictDlg& dlg) {
    for (uint32_t code : {DLG_CHILD_NUMBER, DLG_CHILD_LANGUAGE, DLG_CHILD_REGION}) {
        const uint32_t list = FrameGetChild(dlg.frameId, code);
        // A list with fewer than two entries offers nothing to choose. While counts are awaited
        // all three are disabled, so the selection cannot move away from the territory that was
        // asked about.
        FrameEnable(list, CtlDropListGetCount(list) >= 2 && !dlg.waitingForCounts ? 1 : 0);
    }
}

// Refills the numbers for a selection and keeps the selected number if it still exists, or else
// falls back to "any". Pass -1 as given when there is no preset number to preserve.
void FillNumbers(DistrictDlg* dlg, const UiDistrict& sel, uint32_t given) {
    const uint32_t list = FrameGetChild(dlg->frameId, DLG_CHILD_NUMBER);
    const uint32_t before = SelectedValue(list, 0);
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    CtlDropListAddItem(list, TextEncodeId(68155), 0);
    const IUiDistrictWorld w = RealWorld();
    // Without a territory there are no counts to look up, and one numbered district is listed.
    const uint32_t n = sel.territory == NO_TERRITORY ? 1 : DistrictCount(w, dlg->mission, sel.territory, sel.language);
    for (uint32_t i = 1; i <= n; ++i)
        CtlDropListAddItem(list, TextEncode(68157, {{TEXT_PARAM_NUM1, i}}), i);
    // A preset number above the count gets an entry of its own: with 3 districts and number 5 the
    // list holds any, 1, 2, 3 and 5.
    if (given != (uint32_t)-1 && given > n)
        CtlDropListAddItem(list, TextEncode(68157, {{TEXT_PARAM_NUM1, given}}), given);
    const int32_t index = FindValue(list, before);
    CtlDropListSetSelection(list, index >= 0 ? (uint32_t)index : 0);
}

// Must run before DialogSelection is read after a region change, because it decides both the
// language and whether the language list is shown.
void FillLanguages(DistrictDlg* dlg, uint32_t region, uint32_t current) {
    const uint32_t list = FrameGetChild(dlg->frameId, DLG_CHILD_LANGUAGE);
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    const int32_t account = (int32_t)GcApiGetAccountTerritory();
    if (region == REGION_INTERNATIONAL) {
        const std::vector<uint32_t> languages = Languages(INTERNATIONAL);
        ASSERT_TEXT(!languages.empty(), "outpostLanguageCount");
        // One entry leaves nothing to choose, so the list is filled and then hidden.
        // DialogSelection supplies the language itself.
        CtlDropListAddItem(list, TextEncodeId(3), languages[0]);
        CtlDropListSetSelection(list, 0);
        FrameShow(list, 0);
        return;
    }
    for (uint32_t language : IUiDistrictDialogLanguages(region, account))
        CtlDropListAddItem(list, TextEncodeId(MissionCliGetDistrictRegionText(language)), language);
    // If the former language is not offered in the new region, the first one is selected.
    const int32_t index = FindValue(list, current);
    CtlDropListSetSelection(list, index >= 0 ? (uint32_t)index : 0);
    // The list may still be hidden from the international region, and a hidden list would read as
    // having no language.
    FrameShow(list, 1);
}

// Presets the lists in the order region, language, number, since each depends on the choice before
// it.
void FillAll(DistrictDlg* dlg, const UiDistrict& given) {
    const uint32_t regionList = FrameGetChild(dlg->frameId, DLG_CHILD_REGION);
    FrameSendMessage(regionList, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    const int32_t account = (int32_t)GcApiGetAccountTerritory();
    for (uint32_t region : IUiDistrictDialogRegions(account))
        CtlDropListAddItem(regionList, TextEncodeId(RegionText(region)), region);
    uint32_t region = IUiDistrictRegion(given.territory);
    // If the account is not offered the given region, the region of the territory the player is in
    // is tried next.
    if (FindValue(regionList, region) < 0)
        region = IUiDistrictRegion((int32_t)GcApiGetTerritory());
    int32_t index = FindValue(regionList, region);
    if (index < 0)
        index = 0;  // a territory the account does not reach: the first listed
    CtlDropListSetSelection(regionList, (uint32_t)index);
    // Read back from the list, because the fallback may have selected a region other than the one
    // searched for.
    region = SelectedValue(regionList, UI_CTL_DISTRICT_REGIONS);
    FillLanguages(dlg, region, ShownLanguage(given.territory, given.language));
    FillNumbers(dlg, DialogSelection(*dlg), given.number);
    const uint32_t numbers = FrameGetChild(dlg->frameId, DLG_CHILD_NUMBER);
    // FillNumbers keeps the list's earlier selection, so the given number has to be selected
    // separately. It is skipped if the list lacks it.
    const int32_t numberIndex = FindValue(numbers, given.number);
    if (numberIndex >= 0)
        CtlDropListSetSelection(numbers, (uint32_t)numberIndex);
    EnableDlgLists(*dlg);
}

void NotifyChanged(DistrictDlg* dlg) {
    UiDistrict sel = DialogSelection(*dlg);
    FrameNotifyParent(dlg->frameId, DLG_NOTIFY_CHANGED, &sel, nullptr);
}

void OnDlgNotify(const FrameMsgHdr* hdr, DistrictDlg* dlg, const FrameMsgNotify* n) {
    switch (n->childCode) {
    case DLG_CHILD_OK:
    case DLG_CHILD_CANCEL:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            UiDistrict sel = DialogSelection(*dlg);
            // Copied first, because the parent's handler runs inside the notification and could
            // destroy the dialog. After that call neither the header nor the object is read, and
            // the frame is destroyed only if it still exists.
            const uint32_t frameId = hdr->frameId;
            FrameNotifyParent(frameId, n->childCode == DLG_CHILD_OK ? DLG_NOTIFY_OK : DLG_NOTIFY_CANCEL, &sel, nullptr);
            if (FrameIsValid(frameId) && !FrameIsDestroying(frameId))
                FrameDestroy(frameId);
        }
        break;
    case DLG_CHILD_REGION:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            const uint32_t region = SelectedValue(FrameGetChild(hdr->frameId, DLG_CHILD_REGION), UI_CTL_DISTRICT_REGIONS);
            // The old language is read as an argument, before the call clears the list, so it can
            // be kept where the new region offers it too.
            FillLanguages(dlg, region, SelectedValue(FrameGetChild(hdr->frameId, DLG_CHILD_LANGUAGE), 0));
            FillNumbers(dlg, DialogSelection(*dlg), (uint32_t)-1);
            EnableDlgLists(*dlg);
            // The language list may just have been shown or hidden, which changes the room left
            // for the region list.
            FrameInvalidateLayout(hdr->frameId);
            NotifyChanged(dlg);
        }
        break;
    case DLG_CHILD_LANGUAGE:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            // The language affects the count, and in region 3 also the territory, so the numbers
            // are filled again before the parent is told.
            FillNumbers(dlg, DialogSelection(*dlg), (uint32_t)-1);
            EnableDlgLists(*dlg);
            NotifyChanged(dlg);
        }
        break;
    case DLG_CHILD_NUMBER:
        if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            NotifyChanged(dlg);
        } else if (n->notifyId == CTL_DROPLIST_NOTIFY_OPENED) {
            const UiDistrict sel = DialogSelection(*dlg);
            const uint32_t list = FrameGetChild(hdr->frameId, DLG_CHILD_NUMBER);
            const uint32_t state = UiDistrictCountsState(dlg->mission, (uint32_t)sel.territory);
            // Closed in either case: to wait for the counts, or to be refilled and then opened
            // again with its new entries.
            CtlDropListClose(list);
            if (state == UI_DISTRICT_COUNTS_NONE || state == COUNTS_MAX_AGE_STATE) {
                UiDistrictCountsRequest(dlg->mission, (uint32_t)sel.territory);
                dlg->waitingForCounts = 1;
                EnableDlgLists(*dlg);
            } else {
                FillNumbers(dlg, sel, (uint32_t)-1);
                CtlDropListOpen(list);
            }
        }
        break;
    default:
        break;
    }
}

// Places the buttons first, then the lists in the space that remains. The calls narrow the same
// margins one after another, so their order sets the arrangement.
void OnDlgLayout(const FrameMsgHdr* hdr, DistrictDlg* dlg, const FrameMsgLayout* layout) {
    FrameRect margins = {0.0f, 0.0f, layout->clientWidth, layout->clientHeight};
    FrameMarginsParams params = {};
    float advance = 0.0f;
    for (uint32_t code : {DLG_CHILD_CANCEL, DLG_CHILD_OK}) {
        // Each button works on a copy and hands back only its horizontal edge. The two thus share
        // one row, whose height is taken off once below, using the taller button.
        FrameRect m = margins;
        params = {};
        FrameMarginsPlace(FrameGetChild(hdr->frameId, code), 0x89, &m, &params);
        advance = std::max(advance, params.outHeight);
        margins.x1 = m.x1;
    }
    margins.y0 += advance;
    const uint32_t language = FrameGetChild(hdr->frameId, DLG_CHILD_LANGUAGE);
    params = {1, dlg->widths[0], 0, 0, 0, 0, 0};
    FrameMarginsPlace(FrameGetChild(hdr->frameId, DLG_CHILD_NUMBER), 0x98, &margins, &params);
    // A hidden language list takes no space, and its width goes to the region list, which is
    // placed last in what remains.
    if (FrameIsShown(language)) {
        params = {1, dlg->widths[1], 0, 0, 0, 0, 0};
        FrameMarginsPlace(language, 0x98, &margins, &params);
    }
    params = {};
    FrameMarginsPlace(FrameGetChild(hdr->frameId, DLG_CHILD_REGION), 0x30, &margins, &params);
}

void OnDlgMeasure(const FrameMsgHdr* hdr, DistrictDlg* dlg, const FrameMsgMeasure* measure) {
    const FrameSize avail = {measure->availWidth, measure->availHeight};
    const uint32_t codes[3] = {DLG_CHILD_NUMBER, DLG_CHILD_LANGUAGE, DLG_CHILD_REGION};
    float tallest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const FrameSize size = FrameMeasure(FrameGetChild(hdr->frameId, codes[i]), avail);
        // Widths only grow, so refilling a list with shorter texts does not make the dialog
        // narrower.
        dlg->widths[i] = std::max(dlg->widths[i], size.width);
        tallest = std::max(tallest, size.height);
    }
    const FrameSize ok = FrameMeasure(FrameGetChild(hdr->frameId, DLG_CHILD_OK), avail);
    const FrameSize cancel = FrameMeasure(FrameGetChild(hdr->frameId, DLG_CHILD_CANCEL), avail);
    // The width fits the lists or the button row, whichever is wider: lists of 60, 80 and 120 with
    // two buttons of 100 give 260, not 200. The height is the tallest list plus the taller button.
    measure->size->width = std::max(dlg->widths[0] + dlg->widths[1] + dlg->widths[2], ok.width + cancel.width);
    measure->size->height = tallest + std::max(ok.height, cancel.height);
}

}  // namespace

// Packs territory, language, kind and number into 8, 8, 4 and 12 bits from the top. Territory -2
// becomes 0xFE, so -2, language 0, kind 1 and number 3 give 0xFE001003. Larger values lose their
// upper bits: number -1 is stored as 4095.
uint32_t IUiDistrictPack(int32_t territory, uint32_t language, uint32_t kind, uint32_t number) {
    return (uint32_t)(uint8_t)territory << 24 | (language & 0xff) << 16 | (kind & 0xf) << 12 | (number & 0xfff);
}

void IUiDistrictUnpack(uint32_t value, int32_t* territory, uint32_t* language, uint32_t* kind, uint32_t* number) {
    // The top byte holds no sign, so 254 is turned back into -2. No other negative territory
    // survives the round trip.
    const uint32_t t = value >> 24;
    *territory = t == 254 ? INTERNATIONAL : (int32_t)t;
    *language = (value >> 16) & 0xff;
    *kind = (value >> 12) & 0xf;
    *number = value & 0xfff;
}

// Several territories can share a region, so going back through TerritoryOfRegion needs the
// language as well. Unknown territories give 6, which no list contains.
uint32_t IUiDistrictRegion(int32_t territory) {
    switch (territory) {
    case 0:
        return 0;
    case 1:
    case 3:
    case 4:
        return 3;
    case 2:
        return 4;
    case 5:
        return 2;
    case 6:
        return 1;
    case INTERNATIONAL:
        return REGION_INTERNATIONAL;
    default:
        return UI_CTL_DISTRICT_REGIONS;
    }
}

// Collects the regions of the territories the account reaches. Marking them in an array first
// lists a shared region once. An account that reaches 0, 1, 3 and the international territory gets
// 0, 3, 5.
std::vector<uint32_t> IUiDistrictDialogRegions(int32_t account) {
    bool present[UI_CTL_DISTRICT_REGIONS] = {};
    for (int32_t t = 0; t < NO_TERRITORY; ++t)
        if (Reaches(account, t))
            present[IUiDistrictRegion(t)] = true;
    if (Reaches(account, INTERNATIONAL))
        present[REGION_INTERNATIONAL] = true;
    std::vector<uint32_t> regions;
    for (uint32_t r : REGION_ORDER)
        if (present[r])
            regions.push_back(r);
    return regions;
}

std::vector<uint32_t> IUiDistrictDialogLanguages(uint32_t region, int32_t account) {
    std::vector<uint32_t> languages;
    // Empty on purpose: FillLanguages gives this region its single language without asking here.
    if (region == REGION_INTERNATIONAL)
        return languages;
    for (int32_t t = 0; t < NO_TERRITORY; ++t) {
        if (IUiDistrictRegion(t) != region || !Reaches(account, t))
            continue;
        // These territories have one fixed display language, so the 0 passed in is ignored.
        // Territories 0 and 2 add their whole lists. With 1, 3 and 4 reachable, region 3 offers 1,
        // 6 and 8.
        if (t == 1 || t >= 3)
            languages.push_back(ShownLanguage(t, 0));
        else
            for (uint32_t l : Languages(t))
                languages.push_back(l);
    }
    // Sorting has to come first, as std::unique removes only equal neighbours.
    std::sort(languages.begin(), languages.end());
    languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
    return languages;
}

// Builds the entry values in display order from the current district c and the shown district s.
// RebuildList and Show search the result for both, so each set district must end up with an entry.
std::vector<uint32_t> IUiDistrictListValues(const UiDistrict& c, const UiDistrict& s, const IUiDistrictWorld& w) {
    std::vector<uint32_t> values;
    values.push_back(IUiDistrictPack(c.territory, c.language, UI_DISTRICT_ENTRY_ANY, 0));
    const uint32_t n = DistrictCount(w, c.mission, c.territory, c.language);
    for (uint32_t i = 1; i <= n; ++i)
        values.push_back(IUiDistrictPack(c.territory, c.language, UI_DISTRICT_ENTRY_NUMBER, i));
    // Keeps the current district selectable when its number exceeds the count: with 3 reported and
    // number 5 the entries are any, 1, 2, 3 and 5.
    if (c.number > n)
        values.push_back(IUiDistrictPack(c.territory, c.language, UI_DISTRICT_ENTRY_NUMBER, c.number));
    // The shown district is added only if the entries above lack it: another territory or
    // language, or a number above the count that is not the current one. Number 2 of 3 is already
    // there.
    if (s.mission < NO_MISSION &&
        (s.territory != c.territory || s.language != c.language || (s.number > n && s.number != c.number)))
        values.push_back(EntryOf(s));
    for (uint32_t language : Languages(c.territory))
        if (language != c.language && (language == 0 || language == w.uiLanguage))
            values.push_back(IUiDistrictPack(c.territory, language, UI_DISTRICT_ENTRY_ANY, 0));

    // Tells whether the account has anything beyond the current territory and language. If not,
    // neither a further territory nor the "choose" entry is added.
    bool further = false;
    const MissionClientData* row = c.mission < NO_MISSION ? ConstMissionGet(c.mission) : nullptr;
    // Maps of this type get neither of those entries when the account reaches the international
    // territory.
    const bool skip = row && row->type == MAP_TYPE_ALL_TERRITORIES && Reaches(w.accountTerritory, INTERNATIONAL);
    if (!skip) {
        for (int32_t t : SCAN_ORDER) {
            if (!Reaches(w.accountTerritory, t))
                continue;
            const std::vector<uint32_t> languages = Languages(t);
            // Another territory counts if it has any language. The current one counts only if it
            // has a language besides the current.
            if (t != c.territory ? !languages.empty()
                                 : std::any_of(languages.begin(), languages.end(),
                                               [&](uint32_t l) { return l != c.language; })) {
                further = true;
                break;
            }
        }
    }
    if (!further)
        return values;
    // From the international territory the list offers a way back: the preferred territory and
    // language if they are in range, reachable and accepted unchanged by the language rule,
    // otherwise the account's own territory with the interface language.
    if (c.territory == INTERNATIONAL) {
        const int32_t pt = (int32_t)w.preferredTerritory;
        const uint32_t pl = w.preferredLanguage;
        if (w.preferredTerritory < 7 && pl < 11 && Reaches(w.accountTerritory, pt) && LanguageRule(pt, pl) == pl)
            values.push_back(IUiDistrictPack(pt, pl, UI_DISTRICT_ENTRY_ANY, 0));
        else
            values.push_back(IUiDistrictPack(w.accountTerritory, LanguageRule(w.accountTerritory, w.uiLanguage),
                                             UI_DISTRICT_ENTRY_ANY, 0));
    } else if (Reaches(w.accountTerritory, INTERNATIONAL)) {
        // From any other territory the further entry is the international one, if the account
        // reaches it.
        values.push_back(IUiDistrictPack(INTERNATIONAL, LanguageRule(INTERNATIONAL, 0), UI_DISTRICT_ENTRY_ANY, 0));
    }
    values.push_back(CHOOSE_VALUE);
    return values;
}

int UiCtlDistrictProc(const FrameMsgHdr* hdr, void* param, void* out) {
    District* d = DistrictOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!d, "!obj");
        // Built in place on allocated memory and released with MemFree, which runs no destructor.
        // The struct must therefore not gain members that need one.
        d = new (MEM_ALLOC(sizeof(District), 0)) District{};
        *hdr->param = d;
        d->frameId = hdr->frameId;
        // Unset in each field until UI_CTL_DISTRICT_MSG_SET arrives, so a rebuild before then
        // gives an empty list.
        d->current = {NO_MISSION, NO_TERRITORY, NO_LANGUAGE, (uint32_t)-1};
        d->shown = d->current;
        FrameSetMouseFlags(hdr->frameId, 0, 0xffffffffu);
        const uint32_t list = FrameCreate(hdr->frameId, 0, CHILD_LIST, UiCtlDropListProc, nullptr, nullptr);
        CtlDropListSetListSize(list, 150.0f);
        EnableList(*d);
        for (uint32_t msg : {MSG_TRAVEL_DONE, MSG_TRAVEL_FAILED, UI_MSG_DISTRICT_COUNTS, MSG_TRAVEL_CANCELLED})
            FrameRegisterBroadcast(hdr->frameId, msg);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (d) {
            MemFree(d);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_ENABLE:
        if (d)
            EnableList(*d);
        break;
    case FRAME_MSG_NOTIFY:
        if (d)
            UiCtlDistrictOnNotify(hdr, d, static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        const uint32_t list = FrameGetChild(hdr->frameId, CHILD_LIST);
        const FrameSize size = FrameMeasure(list, FrameSize{layout->clientWidth, layout->clientHeight});
        // Style 0x1000 stretches the list over the client width. Otherwise it keeps its measured
        // width, and the height is the measured one in both cases.
        FrameSetRect(list, FramePoint{0.0f, 0.0f},
                     FrameSize{(hdr->styles & 0x1000) ? layout->clientWidth : size.width, size.height});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = FrameMeasure(FrameGetChild(hdr->frameId, CHILD_LIST),
                                      FrameSize{measure->availWidth, measure->availHeight});
        return 1;
    }
    case UI_CTL_DISTRICT_MSG_SET: {
        const auto* district = static_cast<const UiDistrict*>(param);
        if (!d || !district)
            return 0;
        // Setting the same district again changes nothing, so an open list and a pending choice
        // are left alone.
        if (!SameDistrict(*district, d->current)) {
            d->current = *district;
            const uint32_t list = FrameGetChild(hdr->frameId, CHILD_LIST);
            // Closed before its entries are replaced.
            CtlDropListClose(list);
            RebuildList(d);
            // While the frame is disabled, shown keeps its earlier district.
            if (FrameIsEnabled(hdr->frameId))
                Show(d, d->current);
        }
        return 1;
    }
    case MSG_TRAVEL_FAILED:
        // A non-zero first word leaves the wait running. A missing parameter or zero is treated
        // like the other two endings below.
        if (param && *static_cast<const uint32_t*>(param) != 0)
            return 0;
        [[fallthrough]];
    case MSG_TRAVEL_DONE:
    case MSG_TRAVEL_CANCELLED:
        if (d) {
            // Ends the change wait whatever the outcome and displays current again. After a
            // successful change the new district comes separately, through
            // UI_CTL_DISTRICT_MSG_SET.
            SetWait(d, WAIT_CHANGE, false);
            Show(d, d->current);
        }
        return 0;
    case UI_MSG_DISTRICT_COUNTS: {
        const auto* keys = static_cast<const uint32_t*>(param);
        // The message is broadcast, so it may answer someone else's request. It is used only if
        // mission and territory match and this control is waiting for counts.
        if (d && keys && keys[0] == d->current.mission && keys[1] == (uint32_t)d->current.territory &&
            (d->waitFlags & (1u << WAIT_COUNTS))) {
            // The wait is cleared first so that the list is enabled again by the time it is
            // opened.
            SetWait(d, WAIT_COUNTS, false);
            RebuildList(d);
            CtlDropListOpen(FrameGetChild(hdr->frameId, CHILD_LIST));
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlDistrictDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    DistrictDlg* dlg = DlgOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlDlgProc;
        *info->baseFlags = 0;
        *info->styles |= 0x20;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The base dialog handles the creation before the object and child frames are made, and
        // its result is what this message returns.
        const int result = FrameDefProc(hdr, param, out);
        dlg = new (MEM_ALLOC(sizeof(DistrictDlg), 0)) DistrictDlg{};
        *hdr->param = dlg;
        dlg->frameId = hdr->frameId;
        // No mission is known yet, and the lists created below stay empty until message 70 fills
        // them.
        dlg->mission = NO_MISSION;
        // Style 0x1000 is passed by OpenDialog when the selector travels, and selects a different
        // text for the confirming button.
        const uint32_t okText = (hdr->styles & 0x1000) ? 687 : 35;
        const uint32_t ok = FrameCreate(hdr->frameId, 0x24300, DLG_CHILD_OK, UiCtlBtnProc,
                                        const_cast<wchar_t*>(TextEncodeId(okText)), nullptr);
        FrameSetClassFlags(ok, UiCtlBtnProc, 2, 0);
        const uint32_t cancel = FrameCreate(hdr->frameId, 0x22300, DLG_CHILD_CANCEL, UiCtlBtnProc,
                                            const_cast<wchar_t*>(TextEncodeId(24)), nullptr);
        FrameSetClassFlags(cancel, UiCtlBtnProc, 2, 0);
        for (uint32_t code : {DLG_CHILD_NUMBER, DLG_CHILD_LANGUAGE, DLG_CHILD_REGION}) {
            const uint32_t list = FrameCreate(hdr->frameId, 0x300, code, UiCtlDropListProc, nullptr, nullptr);
            if (code == DLG_CHILD_NUMBER)
                CtlDropListSetListSize(list, 150.0f);
        }
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_DISTRICT_COUNTS);
        return result;
    }
    case FRAME_MSG_DESTROY:
        if (dlg) {
            MemFree(dlg);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (dlg)
            OnDlgNotify(hdr, dlg, static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_LAYOUT:
        if (dlg)
            OnDlgLayout(hdr, dlg, static_cast<const FrameMsgLayout*>(param));
        return 0;
    case FRAME_MSG_MEASURE:
        if (dlg) {
            OnDlgMeasure(hdr, dlg, static_cast<const FrameMsgMeasure*>(param));
            return 1;
        }
        break;
    case 70: {
        const auto* given = static_cast<const UiDistrict*>(param);
        if (!dlg || !given)
            return 0;
        // Stored before FillAll, which reads the mission from the object for the counts and the
        // selection.
        dlg->mission = given->mission;
        FillAll(dlg, *given);
        return 1;
    }
    case UI_MSG_DISTRICT_COUNTS: {
        const auto* keys = static_cast<const uint32_t*>(param);
        if (!dlg || !keys || !dlg->waitingForCounts)
            return 0;
        const UiDistrict sel = DialogSelection(*dlg);
        // Compared with the territory now selected. The lists have been disabled since the
        // request, so it is still the one that was asked for.
        if (keys[0] != dlg->mission || keys[1] != (uint32_t)sel.territory)
            return 0;
        // Has to be cleared before EnableDlgLists, which would otherwise keep the lists disabled
        // when the number list is opened below.
        dlg->waitingForCounts = 0;
        FillNumbers(dlg, sel, (uint32_t)-1);
        EnableDlgLists(*dlg);
        CtlDropListOpen(FrameGetChild(hdr->frameId, DLG_CHILD_NUMBER));
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
