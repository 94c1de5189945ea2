// The start menu's item rules as a table over the map and the player, the
// item keys from the key map, the actions shared by two items, and the
// desktop icons' stored places in the window preferences.
#include <vector>

#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmstartmenubase.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// Everything not set here is zero or false: no observer, party, restriction, map flags or score
// state. The cases below change single fields from such a base.
StartMenuWorld SmtOutpost() {
    StartMenuWorld w{};
    w.mapKind = MISSION_CLI_MAP_OUTPOST;
    return w;
}

StartMenuWorld SmtGameMap() {
    StartMenuWorld w{};
    w.mapKind = MISSION_CLI_MAP_GAME;
    return w;
}

StartMenuWorld SmtObserving() {
    StartMenuWorld w = SmtGameMap();
    w.observer = true;
    return w;
}

// Asks in ascending item order, so the expected lists must be ascending too, not in the popup's
// order.
std::vector<uint32_t> SmtOffered(const StartMenuWorld& w) {
    std::vector<uint32_t> items;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
        if (StartMenuRulesAvailable(item, w))
            items.push_back(item);
    return items;
}

// Unavailable items are left out even when an enabling rule fails as well: item 10 while observing
// on a game map fails both and appears in neither list.
std::vector<uint32_t> SmtDisabled(const StartMenuWorld& w) {
    std::vector<uint32_t> items;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
        if (StartMenuRulesAvailable(item, w) && !StartMenuRulesEnabled(item, w))
            items.push_back(item);
    return items;
}

// Both lists are compared whole for each world, so a rule that reaches an item it should not touch
// fails the case as well.
TEST(StartMenuRules, OfferedAndDisabledItemsByMapAndPlayer) {
    StartMenuWorld withParty = SmtOutpost();
    withParty.inParty = true;
    StartMenuWorld noPartySearch = withParty;
    noPartySearch.mapFlags = 0x80000;
    // This world and the next enable item 16 by its two alternatives: flag 0x40000 on a game map,
    // or scoreState without the flag.
    StartMenuWorld scoresMap = SmtGameMap();
    scoresMap.mapFlags = 0x40000;
    StartMenuWorld scoresKept = SmtGameMap();
    scoresKept.scoreState = true;
    StartMenuWorld typeFour = SmtOutpost();
    typeFour.mapType = 4;
    // The restriction is tried on both map kinds: it disables 0, 1 and 7 on the game map and
    // changes nothing in the outpost.
    StartMenuWorld restrictedGame = SmtGameMap();
    restrictedGame.restricted = true;
    StartMenuWorld restrictedOutpost = SmtOutpost();
    restrictedOutpost.restricted = true;
    const struct {
        const char* name;
        StartMenuWorld world;
        std::vector<uint32_t> offered, disabled;
    } cases[] = {
        {"outpost", SmtOutpost(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}, {16}},
        {"game map", SmtGameMap(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}, {10, 16}},
        // While observing, item 11 replaces item 10 and 0, 1, 2, 7, 15 are off.
        {"observing", SmtObserving(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16}, {0, 1, 2, 7, 15, 16}},
        {"outpost in a party", withParty, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}, {16}},
        {"map flag 0x80000", noPartySearch, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}, {14, 16}},
        {"game map with scores", scoresMap, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}, {10}},
        {"scores kept", scoresKept, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}, {10}},
        {"map type 4", typeFour, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}, {9, 16}},
        {"restricted game map", restrictedGame, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}, {0, 1, 7, 10, 16}},
        {"restricted outpost", restrictedOutpost, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16}, {16}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmtOffered(c.world), c.offered) << c.name;
        EXPECT_EQ(SmtDisabled(c.world), c.disabled) << c.name;
    }
}

// Follows item 14 through its states: without a party it is available and enabled yet not usable,
// with one it becomes usable, and then flag 0x80000 fails its enabling rule although the party
// remains.
TEST(StartMenuRules, PartySearchIsUsableOnlyInAParty) {
    StartMenuWorld w = SmtOutpost();
    EXPECT_TRUE(StartMenuRulesAvailable(14, w));
    EXPECT_TRUE(StartMenuRulesEnabled(14, w));
    EXPECT_FALSE(StartMenuRulesUsable(14, w));
    w.inParty = true;
    EXPECT_TRUE(StartMenuRulesUsable(14, w));
    w.mapFlags = 0x80000;
    EXPECT_FALSE(StartMenuRulesUsable(14, w));
    // Only item 14 needs the party.
    w = SmtOutpost();
    EXPECT_TRUE(StartMenuRulesUsable(10, w));
}

TEST(StartMenuItems, TableColumns) {
    EXPECT_EQ(StartMenuItemGetWindowPref(0), 35u);
    EXPECT_EQ(StartMenuItemGetWindowPref(15), 49u);  // 48 belongs to no item
    EXPECT_EQ(StartMenuItemGetWindowPref(16), 50u);
    // Items 10 and 11 share one preference, hence one desktop-icon record.
    EXPECT_EQ(StartMenuItemGetWindowPref(10), StartMenuItemGetWindowPref(11));
    EXPECT_EQ(StartMenuItemGetLabelId(2, false), 35893u);
    EXPECT_EQ(StartMenuItemGetLabelId(2, true), 78943u);
    EXPECT_EQ(StartMenuItemGetLabelId(6, true), 69098u);
    EXPECT_EQ(StartMenuItemGetIcon(6), 17u);
}

TEST(StartMenuItems, ItemsFromAnActionInTurn) {
    const struct {
        uint32_t action;
        std::vector<uint32_t> items;
    } cases[] = {{194, {10, 11}}, {191, {13, 14}}, {184, {0}}, {228, {6}}, {999, {}}};
    for (const auto& c : cases) {
        std::vector<uint32_t> items;
        uint32_t index = 0;
        // The same index is passed back until no item is left. For 194 it goes 0, 1, 2, and the
        // call that finds nothing leaves it at 2, so it must end equal to the number of items
        // found.
        for (uint32_t item; (item = StartMenuItemFromAction(c.action, &index)) != START_MENU_NO_ITEM;)
            items.push_back(item);
        EXPECT_EQ(items, c.items) << c.action;
        EXPECT_EQ(index, c.items.size()) << c.action;
    }
}

// Each axis is decided separately. At (400, 560) x lies on the centre line and adds nothing, while
// y is 40 from the top and 260 from the centre, giving TOP alone.
TEST(StartMenuIcons, AnchorsToTheNearerEdges) {
    const FrameSize parent{800, 600};
    const struct {
        FramePoint drop;
        uint32_t flags;
    } cases[] = {
        {{10, 10}, FRAME_POS_LEFT | FRAME_POS_BOTTOM},
        {{790, 590}, FRAME_POS_RIGHT | FRAME_POS_TOP},
        {{400, 300}, 0},                   // the centre lines are nearer
        {{150, 300}, FRAME_POS_LEFT},      // left edge 150 away, centre 250
        {{250, 300}, 0},                   // centre 150 away, left edge 250
        {{400, 560}, FRAME_POS_TOP},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartMenuIconAnchor(c.drop, parent), c.flags) << c.drop.x << "," << c.drop.y;
}

// Between the two worlds 13 takes the place of 14 and 11 that of 10, so both lists have 18
// entries, two fewer than the array holds; only the first count are compared.
TEST(StartMenuPopup, EntriesInOrderWithThreeSeparators) {
    const uint32_t S0 = START_MENU_SEPARATOR, S1 = S0 + 1, S2 = S0 + 2;
    const struct {
        const char* name;
        StartMenuWorld world;
        std::vector<uint32_t> entries;
    } cases[] = {
        {"outpost", SmtOutpost(), {3, 12, 6, S0, 16, 14, 5, 4, S1, 10, 9, 8, S2, 15, 2, 0, 7, 1}},
        {"observing", SmtObserving(), {3, 12, 6, S0, 16, 13, 5, 4, S1, 11, 9, 8, S2, 15, 2, 0, 7, 1}},
    };
    for (const auto& c : cases) {
        uint32_t entries[START_MENU_POPUP_ENTRIES];
        const uint32_t count = StartMenuPopupEntries(c.world, entries);
        EXPECT_EQ(std::vector<uint32_t>(entries, entries + count), c.entries) << c.name;
    }
    EXPECT_EQ(StartMenuSeparatorCode(S0), -16);
    EXPECT_EQ(StartMenuSeparatorCode(S1), -15);
    EXPECT_EQ(StartMenuSeparatorCode(S2), -14);
}

// The four bars cover each pairing of up or down with left or right. The bottom-left bar's centre
// is at y 15.5, below 300, so the popup goes up: y0 = 26 - 15 = 11 and y1 = 311. The bottom-right
// one aligns at x1 = 784, so x0 = 784 - 200 = 584.
TEST(StartMenuPopup, OpensByTheBarsScreenHalfWithMirroredInsets) {
    const FrameSize screen{800, 600};
    const FrameSize popup{200, 300};
    const struct {
        const char* name;
        FrameRect bar;
        FrameRect rect;
        bool down, fromLeft;
        FrameInsets insets;  // left, bottom, right, top
    } cases[] = {
        // y grows upward: a bar near y 0 sits at the bottom of the screen.
        {"bottom left", {10, 5, 94, 26}, {10, 11, 210, 311}, false, true, {4, 24, 10, 10}},
        {"bottom right", {700, 5, 784, 26}, {584, 11, 784, 311}, false, false, {10, 24, 4, 10}},
        {"top left", {10, 570, 94, 591}, {10, 285, 210, 585}, true, true, {4, 10, 10, 24}},
        {"top right", {700, 570, 784, 591}, {584, 285, 784, 585}, true, false, {10, 10, 4, 24}},
    };
    for (const auto& c : cases) {
        const StartMenuPopupPlacement p = StartMenuPopupPlace(c.bar, screen, popup);
        EXPECT_EQ(p.down, c.down) << c.name;
        EXPECT_EQ(p.fromLeft, c.fromLeft) << c.name;
        EXPECT_EQ(p.rect.x0, c.rect.x0) << c.name;
        EXPECT_EQ(p.rect.y0, c.rect.y0) << c.name;
        EXPECT_EQ(p.rect.x1, c.rect.x1) << c.name;
        EXPECT_EQ(p.rect.y1, c.rect.y1) << c.name;
        EXPECT_EQ(p.insets.left, c.insets.left) << c.name;
        EXPECT_EQ(p.insets.bottom, c.insets.bottom) << c.name;
        EXPECT_EQ(p.insets.right, c.insets.right) << c.name;
        EXPECT_EQ(p.insets.top, c.insets.top) << c.name;
    }
    EXPECT_EQ(StartMenuPopupWidth(120), 180);
    EXPECT_EQ(StartMenuPopupWidth(231), 231);
}

// With 4 pixels the squared limit is 16: an offset of (2, 2) gives 8, a click, and (3, 3) gives
// 18, a drag. With 8 it is 64: (5, 6) gives 61, a click, and (-4, -7) gives 65, a drag. A straight
// move of exactly 4 or 8 is already a drag.
TEST(StartMenuPopup, ShortDragsAreClicks) {
    const struct {
        FramePoint now;
        float pixels;
        bool drag;
    } cases[] = {
        {{103, 100}, 4, false}, {{104, 100}, 4, true}, {{102, 102}, 4, false}, {{103, 103}, 4, true},
        {{107, 100}, 8, false}, {{100, 108}, 8, true}, {{105, 106}, 8, false}, {{96, 93}, 8, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartMenuIsDrag({100, 100}, c.now, c.pixels), c.drag) << c.now.x << "," << c.now.y << " " << c.pixels;
}

// Adds nothing to its base; it gives the preference tests their own suite name.
class StartMenuPrefTest : public UiRootFrameTest {};

TEST_F(StartMenuPrefTest, StoredPlaceKeepsFlagsAndCoordinateOrder) {
    // The four coordinates all differ, so a swapped pair shows up both in the stored record and in
    // the position read back.
    const FramePosition position{FRAME_POS_LEFT | FRAME_POS_BOTTOM, 11, 22, 35, 46};
    StartMenuIconStore(4, position);
    PrefWindowRecord record;
    PrefGetWindow(39, &record);
    // 0x1 is the placed bit, 0x4 the left anchor, and 0x20 is how the bottom anchor is stored.
    EXPECT_EQ(record.flags, 0x1u | 0x4u | 0x20u);
    // Coordinates 1, 4, 3, 2 of the frame position.
    EXPECT_EQ(record.pos1, 11);
    EXPECT_EQ(record.pos2, 46);
    EXPECT_EQ(record.pos3, 35);
    EXPECT_EQ(record.pos4, 22);
    EXPECT_TRUE(StartMenuItemHasIcon(4));
    FramePosition back;
    StartMenuIconStored(4, &back);
    EXPECT_EQ(back.flags, FRAME_POS_LEFT | FRAME_POS_BOTTOM);
    EXPECT_EQ(back.c0, 11);
    EXPECT_EQ(back.c1, 22);
    EXPECT_EQ(back.c2, 35);
    EXPECT_EQ(back.c3, 46);

    // The opposite corner covers the other two edge bits: right is stored as 0x10 and top as 0x8.
    StartMenuIconStore(5, FramePosition{FRAME_POS_RIGHT | FRAME_POS_TOP, 1, 2, 3, 4});
    PrefGetWindow(40, &record);
    EXPECT_EQ(record.flags, 0x1u | 0x10u | 0x8u);
}

TEST_F(StartMenuPrefTest, RemovedIconIsHidden) {
    const uint32_t parent = FrameCreate(0, 0, 90, FrameDefProc, nullptr, L"SmtParent");
    const uint32_t icon = FrameCreate(parent, 0, 7, FrameDefProc, nullptr, L"SmtIcon");
    // Stops the test if code 7 does not lead to the icon, since the removal below finds the child
    // by that code.
    ASSERT_EQ(FrameGetChild(parent, 7), icon);
    // Storing a visible place first makes the hidden state below an effect of the removal.
    StartMenuIconStore(9, FramePosition{FRAME_POS_LEFT | FRAME_POS_TOP, 5, 6, 7, 8});
    EXPECT_TRUE(StartMenuItemHasIcon(9));
    StartMenuIconRemove(parent, 7, 9);
    EXPECT_EQ(FrameGetChild(parent, 7), 0u);
    EXPECT_FALSE(StartMenuItemHasIcon(9));
    PrefWindowRecord record;
    // Preference 44 is item 9's, and flags 3 are the placed and hidden bits together.
    PrefGetWindow(44, &record);
    EXPECT_EQ(record.flags, 3u);
    EXPECT_EQ(record.pos1, 0);
    EXPECT_EQ(record.pos4, 0);
    // Removing again, without a child, stores the same.
    StartMenuIconRemove(parent, 7, 9);
    EXPECT_FALSE(StartMenuItemHasIcon(9));
    FrameDestroy(parent);
}

TEST_F(StartMenuPrefTest, KeyIsTheFirstKeyBoundToTheAction) {
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    const std::vector<uint32_t> original(table, table + FRAME_KEY_REMAP_COUNT);
    // Points the keys of both actions at themselves, so that bindings already in the table do not
    // decide the result.
    for (uint32_t k = 0; k < FRAME_KEY_REMAP_COUNT; ++k)
        if (table[k] == 185 || table[k] == 184)
            table[k] = k;
    // Two keys carry item 4's action, and the lower one, 0x46, must be the one reported.
    table[0x46] = 185;
    table[0x47] = 185;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    uint32_t action = 0, key = 0;
    StartMenuItemGetKey(4, &action, &key);
    EXPECT_EQ(action, 185u);
    EXPECT_EQ(key, 0x46u);
    // Nothing bound: key 117.
    StartMenuItemGetKey(0, &action, &key);
    EXPECT_EQ(action, 184u);
    EXPECT_EQ(key, START_MENU_NO_KEY);
    // The key map outlasts this test, so the saved table is put back. Failed EXPECT checks do not
    // return early, so they still let this line run.
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, original.data());
}

}  // namespace
