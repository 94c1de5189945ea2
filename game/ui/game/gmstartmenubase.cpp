/*
 * Answers questions about numbered start-menu items from one constant table, whose rule bits are
 * tested against a snapshot of the player and the map. The StartMenuRules functions take that
 * snapshot as an argument, while the three StartMenuItemIs functions gather a fresh one on each
 * call. Icon places and hidden flags are kept in the window preference named by the item's row,
 * not here. The popup functions filter those rows and do plain arithmetic in y-up screen
 * coordinates.
 */
#include "game/ui/game/gmstartmenubase.h"

#include <cmath>

#include "base/rtl/log.h"
#include "game/char/charscore.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/pref/prapi.h"

namespace {

// Rule flags: availability.
constexpr uint32_t RULE_DEVELOPER = 0x1, RULE_DEVELOPER_OR_GM = 0x2, RULE_GAME_MAP = 0x10, RULE_OUTPOST = 0x200,
                   RULE_OBSERVER = 0x100, RULE_NOT_OBSERVER = 0x80;
// Rule flags: enabling.
constexpr uint32_t RULE_NEEDS_FLAG_40000 = 0x800, RULE_NEEDS_OUTPOST = 0x400, RULE_OFF_OBSERVING = 0x40,
                   RULE_OFF_MAP_TYPE_4 = 0x4, RULE_OFF_FLAG_80000 = 0x1000, RULE_NEEDS_SCORES = 0x2000,
                   RULE_OFF_RESTRICTED_GAME_MAP = 0x8;
constexpr uint32_t MAP_FLAG_SCORES = 0x40000, MAP_FLAG_NO_PARTY_SEARCH = 0x80000;
constexpr uint32_t ITEM_PARTY_SEARCH = 14, ITEM_DECK = 2;
constexpr uint32_t LABEL_DECK_RESTRICTED = 78943;

struct ItemRow {
    uint32_t label;
    uint32_t action;
    uint32_t windowPref;
    uint32_t icon;
    uint32_t rules;
};

// The position in the table is the item number, so moving a row also affects POPUP_ORDER,
// ITEM_DECK and ITEM_PARTY_SEARCH. Items 10 and 11 share action 194 and preference 45, and 13 and
// 14 share 191 and 47, so each pair has one stored icon place and one hidden flag. Item 10's
// rules, 0x480, are 0x80 (offered when not observing) plus 0x400 (enabled in an outpost).
constexpr ItemRow ITEMS[START_MENU_ITEMS] = {
    {843, 184, 35, 2, 0x48},    {844, 138, 36, 0, 0x48},   {35893, 143, 37, 3, 0x40},  {846, 135, 38, 9, 0},
    {847, 185, 39, 8, 0},       {848, 186, 40, 7, 0},      {69098, 228, 41, 17, 0},    {849, 139, 42, 1, 0x48},
    {850, 140, 43, 6, 0},       {851, 182, 44, 12, 0x4},   {852, 194, 45, 14, 0x480}, {853, 194, 45, 15, 0x100},
    {854, 141, 46, 11, 0},      {855, 191, 47, 13, 0x10},  {47732, 191, 47, 13, 0x1200}, {856, 142, 49, 5, 0x40},
    {1151, 189, 50, 10, 0x2000},
};

const ItemRow& Row(uint32_t item) {
    ASSERT_TEXT(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
    return ITEMS[item];
}

// The flag alone is not enough: an outpost with 0x40000 set still gives false.
bool GameMapWithScores(const StartMenuWorld& w) {
    return w.mapKind == MISSION_CLI_MAP_GAME && (w.mapFlags & MAP_FLAG_SCORES);
}

}  // namespace

StartMenuWorld StartMenuWorldNow() {
    StartMenuWorld w{};
    w.developer = MissionCliIsDeveloper();
    w.gameMaster = MissionCliIsGameMaster();
    w.observer = MissionCliIsObserver();
    w.restricted = MissionCliIsRestrictedMap();
    w.inParty = PartyCliGetPlayerPartyId() != 0;
    w.scoreState = CharCliScoreGetState(nullptr) != 0;
    w.mapKind = MissionCliGetMap();
    w.mapFlags = MissionCliGetMapFlags();
    w.mapType = MissionCliGetMapType();
    return w;
}

// Each set bit adds a condition, and a row without availability bits is offered everywhere. Item
// 13 needs a game map and item 14 an outpost, so at most one of them is offered.
bool StartMenuRulesAvailable(uint32_t item, const StartMenuWorld& w) {
    const uint32_t rules = Row(item).rules;
    if ((rules & RULE_DEVELOPER) && !w.developer)
        return false;
    if ((rules & RULE_DEVELOPER_OR_GM) && !w.developer && !w.gameMaster)
        return false;
    if ((rules & RULE_GAME_MAP) && w.mapKind != MISSION_CLI_MAP_GAME)
        return false;
    if ((rules & RULE_OUTPOST) && w.mapKind != MISSION_CLI_MAP_OUTPOST)
        return false;
    if ((rules & RULE_OBSERVER) && !w.observer)
        return false;
    if ((rules & RULE_NOT_OBSERVER) && w.observer)
        return false;
    return true;
}

// Does not look at availability: item 13 has no enabling bits and passes here even in an outpost,
// so a caller that needs both must ask both.
bool StartMenuRulesEnabled(uint32_t item, const StartMenuWorld& w) {
    const uint32_t rules = Row(item).rules;
    if ((rules & RULE_NEEDS_FLAG_40000) && !GameMapWithScores(w))
        return false;
    if ((rules & RULE_NEEDS_OUTPOST) && w.mapKind != MISSION_CLI_MAP_OUTPOST)
        return false;
    if ((rules & RULE_OFF_OBSERVING) && w.observer)
        return false;
    if ((rules & RULE_OFF_MAP_TYPE_4) && w.mapType == 4)
        return false;
    if ((rules & RULE_OFF_FLAG_80000) && (w.mapFlags & MAP_FLAG_NO_PARTY_SEARCH))
        return false;
    // Either source will do: item 16 stays enabled off a scoring map while scoreState is set.
    if ((rules & RULE_NEEDS_SCORES) && !GameMapWithScores(w) && !w.scoreState)
        return false;
    if ((rules & RULE_OFF_RESTRICTED_GAME_MAP) && w.mapKind == MISSION_CLI_MAP_GAME && w.restricted)
        return false;
    return true;
}

// The party condition stands outside the rule bits, so without a party item 14 can be available
// and enabled while this returns false.
bool StartMenuRulesUsable(uint32_t item, const StartMenuWorld& w) {
    return StartMenuRulesAvailable(item, w) && StartMenuRulesEnabled(item, w) &&
           (item != ITEM_PARTY_SEARCH || w.inParty);
}

uint32_t StartMenuItemGetWindowPref(uint32_t item) {
    return Row(item).windowPref;
}

uint32_t StartMenuItemGetLabelId(uint32_t item, bool restricted) {
    const ItemRow& row = Row(item);
    return item == ITEM_DECK && restricted ? LABEL_DECK_RESTRICTED : row.label;
}

const CodedString* StartMenuItemGetLabel(uint32_t item) {
    return TextEncodeId(StartMenuItemGetLabelId(item, MissionCliIsRestrictedMap()));
}

uint32_t StartMenuItemGetIcon(uint32_t item) {
    return Row(item).icon;
}

bool StartMenuItemIsAvailable(uint32_t item) {
    return StartMenuRulesAvailable(item, StartMenuWorldNow());
}

bool StartMenuItemIsEnabled(uint32_t item) {
    return StartMenuRulesEnabled(item, StartMenuWorldNow());
}

bool StartMenuItemIsUsable(uint32_t item) {
    return StartMenuRulesUsable(item, StartMenuWorldNow());
}

void StartMenuItemGetKey(uint32_t item, uint32_t* action, uint32_t* key) {
    ASSERT_TEXT(action && key, "action && key");
    *action = Row(item).action;
    // Starting at index 0 asks for the first bound key. A key number of 117 or more also becomes
    // START_MENU_NO_KEY, so *key never exceeds 117.
    uint32_t index = 0;
    uint32_t osKey = 0;
    *key = FrameEnumRemappedKeys(*action, &index, &osKey) && osKey < START_MENU_NO_KEY ? osKey : START_MENU_NO_KEY;
}

// *index counts the matches already handed out, so callers start at 0 and keep the action
// unchanged. For action 194, index 0 returns item 10, 1 returns 11, and 2 returns
// START_MENU_NO_ITEM and stays 2.
uint32_t StartMenuItemFromAction(uint32_t action, uint32_t* index) {
    ASSERT_TEXT(index, "index");
    uint32_t seen = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (ITEMS[item].action != action)
            continue;
        if (seen++ == *index) {
            ++*index;
            return item;
        }
    }
    return START_MENU_NO_ITEM;
}

bool StartMenuItemHasIcon(uint32_t item) {
    PrefWindowRecord record;
    PrefGetWindow(Row(item).windowPref, &record);
    return !(record.flags & START_MENU_ICON_HIDDEN);
}

// The centre must be strictly nearer, so a tie goes to the edge. In a parent 800 wide, x = 150 is
// 150 from the left and 250 from the centre, giving LEFT; x = 250 is 150 from the centre, giving
// no horizontal flag; x = 200 ties and gives LEFT.
uint32_t StartMenuIconAnchor(FramePoint drop, FrameSize parent) {
    uint32_t flags = 0;
    const float toLeft = drop.x, toRight = parent.width - drop.x, toCentreX = std::fabs(drop.x - parent.width / 2);
    if (toCentreX < toLeft && toCentreX < toRight) {
    } else {
        flags |= toLeft <= toRight ? FRAME_POS_LEFT : FRAME_POS_RIGHT;
    }
    const float toLow = drop.y, toHigh = parent.height - drop.y, toCentreY = std::fabs(drop.y - parent.height / 2);
    if (toCentreY < toLow && toCentreY < toHigh) {
    } else {
        flags |= toLow <= toHigh ? FRAME_POS_BOTTOM : FRAME_POS_TOP;
    }
    return flags;
}

void StartMenuIconStore(uint32_t item, const FramePosition& position) {
    const uint32_t pref = Row(item).windowPref;
    PrefWindowRecord record;
    PrefWindowFromPosition(pref, position, &record);
    // Only the shown and edge bits of the conversion are kept, so any other flag it sets does not
    // reach the preference.
    record.flags = (record.flags & PREF_WINDOW_SHOWN) | START_MENU_ICON_PLACED |
                   (record.flags & (START_MENU_ICON_LEFT | START_MENU_ICON_RIGHT | START_MENU_ICON_TOP |
                                    START_MENU_ICON_BOTTOM));
    PrefSetWindow(pref, record);
}

void StartMenuIconStored(uint32_t item, FramePosition* position) {
    PrefWindowRecord record;
    PrefGetWindow(Row(item).windowPref, &record);
    PrefWindowToPosition(record, position);
}

// A missing child skips the destroy but not the store. Removing item 10's icon hides item 11's as
// well, since both use preference 45.
void StartMenuIconRemove(uint32_t parentFrameId, uint32_t childCode, uint32_t item) {
    if (const uint32_t child = FrameGetChild(parentFrameId, childCode))
        FrameDestroy(child);
    PrefSetWindow(Row(item).windowPref, PrefWindowRecord{START_MENU_ICON_PLACED | START_MENU_ICON_HIDDEN, 0, 0, 0, 0});
}

namespace {

// The popup's order; START_MENU_SEPARATOR marks where a separator goes.
constexpr uint32_t POPUP_ORDER[START_MENU_POPUP_ENTRIES] = {
    3, 12, 6, START_MENU_SEPARATOR, 16, 13, 14, 5, 4, START_MENU_SEPARATOR,
    10, 11, 9, 8, START_MENU_SEPARATOR, 15, 2, 0, 7, 1,
};
constexpr int32_t FIRST_SEPARATOR_CODE = -16;
constexpr float POPUP_OVERLAP = 15;
// Insets of a popup that opens downward from the left edge.
constexpr float INSET_NEAR_SIDE = 4, INSET_NEAR_END = 24, INSET_FAR_SIDE = 10, INSET_FAR_END = 10;

}  // namespace

// Separators are written without checking their neighbours. No two become adjacent because each
// group holds an item without availability bits, such as 3, 16, 9 and 15; a change to the rules or
// the order has to keep that. Disabled items are listed too.
uint32_t StartMenuPopupEntries(const StartMenuWorld& world, uint32_t entries[START_MENU_POPUP_ENTRIES]) {
    ASSERT_TEXT(entries, "entries");
    uint32_t count = 0, separators = 0;
    for (const uint32_t entry : POPUP_ORDER) {
        if (entry == START_MENU_SEPARATOR)
            entries[count++] = START_MENU_SEPARATOR + separators++;
        else if (StartMenuRulesAvailable(entry, world))
            entries[count++] = entry;
    }
    return count;
}

// 0x100 gives -16 and 0x102 gives -14. The bound of 3 must match the number of separators in
// POPUP_ORDER.
int32_t StartMenuSeparatorCode(uint32_t entry) {
    ASSERT_TEXT(entry >= START_MENU_SEPARATOR && entry < START_MENU_SEPARATOR + 3, "separator");
    return FIRST_SEPARATOR_CODE + static_cast<int32_t>(entry - START_MENU_SEPARATOR);
}

// For a bar at {10, 570, 94, 591} on an 800 by 600 screen the centre is (52, 580.5), so a 200 by
// 300 popup opens down from the left: y1 = 570 + 15 = 585, y0 = 285, x from 10 to 210. A centre
// exactly on a middle line opens up, or aligns right.
StartMenuPopupPlacement StartMenuPopupPlace(FrameRect bar, FrameSize screen, FrameSize popup) {
    StartMenuPopupPlacement p{};
    const float centreX = (bar.x0 + bar.x1) / 2, centreY = (bar.y0 + bar.y1) / 2;
    // y grows upward: the upper half lies above the middle.
    p.down = centreY > screen.height / 2;
    p.fromLeft = centreX < screen.width / 2;
    if (p.down) {
        p.rect.y1 = bar.y0 + POPUP_OVERLAP;
        p.rect.y0 = p.rect.y1 - popup.height;
    } else {
        p.rect.y0 = bar.y1 - POPUP_OVERLAP;
        p.rect.y1 = p.rect.y0 + popup.height;
    }
    if (p.fromLeft) {
        p.rect.x0 = bar.x0;
        p.rect.x1 = bar.x0 + popup.width;
    } else {
        p.rect.x1 = bar.x1;
        p.rect.x0 = bar.x1 - popup.width;
    }
    // The side aligned with the bar gets 4 and the end at the bar gets 24. Since 15 of that end
    // overlaps the bar, the inset reaches 9 beyond it.
    p.insets.left = p.fromLeft ? INSET_NEAR_SIDE : INSET_FAR_SIDE;
    p.insets.right = p.fromLeft ? INSET_FAR_SIDE : INSET_NEAR_SIDE;
    p.insets.top = p.down ? INSET_NEAR_END : INSET_FAR_END;
    p.insets.bottom = p.down ? INSET_FAR_END : INSET_NEAR_END;
    return p;
}

float StartMenuPopupWidth(float widestItem) {
    const float least = static_cast<float>(START_MENU_POPUP_MIN_WIDTH);
    return widestItem < least ? least : widestItem;
}

// Squared distances are compared, which needs no root; a move of exactly pixels counts as a drag.
bool StartMenuIsDrag(FramePoint press, FramePoint now, float pixels) {
    const float dx = now.x - press.x, dy = now.y - press.y;
    return dx * dx + dy * dy >= pixels * pixels;
}
