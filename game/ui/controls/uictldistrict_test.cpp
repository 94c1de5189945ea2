/*
 * Tests the district selector at two levels. The plain tests call the packing and list-building
 * functions directly and hand in the account, languages, preferences and counts as an
 * IUiDistrictWorld, so they need no frame. The fixture tests create the real control under a
 * listening parent and drive it with the notifications its list, dialog and confirmation box would
 * send. Hooks replace the clock and the count queries, and file-level variables, cleared in SetUp,
 * record what was queried and heard.
 */
#include "game/ui/controls/uictldistrict.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "testsupport/missionseam.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictldistrict_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

uint32_t s_counts;  // districts per language the counts report (0: unknown)
// Answers the same count whatever it is asked, so a test has to set s_counts before it builds a
// list; nothing resets it between the plain tests.
uint32_t Count(uint32_t, int32_t, uint32_t) {
    return s_counts;
}

std::vector<uint32_t> Kinds(const std::vector<uint32_t>& values, uint32_t kind) {
    std::vector<uint32_t> out;
    for (uint32_t v : values) {
        int32_t t;
        uint32_t l, k, n;
        IUiDistrictUnpack(v, &t, &l, &k, &n);
        if (k == kind)
            out.push_back(v);
    }
    return out;
}

TEST(UiCtlDistrictListTest, EntryValuesPackTerritoryLanguageKindAndNumber) {
    // The value is territory << 24 | language << 16 | kind << 12 | number: here 0x02000000 +
    // 0x00090000 + 0x3000 + 0x11. The number has the low 12 bits, so 0xfff is the largest that
    // leaves the kind intact.
    EXPECT_EQ(IUiDistrictPack(2, 9, 3, 17), 0x02093011u);
    // A negative territory keeps only its low byte: -2 becomes 0xFE, and unpacking has to extend
    // the sign again, which the round trip below checks.
    EXPECT_EQ(IUiDistrictPack(-2, 0, 0, 0), 0xFE000000u);
    EXPECT_EQ(IUiDistrictPack(7, 18, 2, 0), 0x7122000u);
    EXPECT_EQ(IUiDistrictPack(1, 1, 3, 0xfff), 0x01013FFFu);
    const struct {
        int32_t t;
        uint32_t l, k, n;
    } round[] = {{0, 0, 0, 0}, {-2, 0, 1, 5}, {6, 17, 3, 4095}, {2, 10, 2, 0}};
    for (const auto& r : round) {
        int32_t t;
        uint32_t l, k, n;
        IUiDistrictUnpack(IUiDistrictPack(r.t, r.l, r.k, r.n), &t, &l, &k, &n);
        EXPECT_EQ(t, r.t);
        EXPECT_EQ(l, r.l);
        EXPECT_EQ(k, r.k);
        EXPECT_EQ(n, r.n);
    }
}

// In territory 2 the list offers, besides the current language, only
// English and the interface language; the dialog offers all seven.
TEST(UiCtlDistrictListTest, TerritoryTwoListsOnlyEnglishAndTheInterfaceLanguage) {
    s_counts = 2;
    const UiDistrict c = {12, 2, 4, 1};
    const IUiDistrictWorld w = {0, 3, 7, 18, Count};
    const std::vector<uint32_t> values = IUiDistrictListValues(c, c, w);
    // The current language 4 leads with any number and then districts 1 and 2, because the count
    // is 2. Language 0 and the interface language 3 follow with any number only, then the
    // international and the choose entry. The preference 7 and 18 means none and adds nothing.
    const std::vector<uint32_t> expected = {
        IUiDistrictPack(2, 4, 0, 0), IUiDistrictPack(2, 4, 3, 1), IUiDistrictPack(2, 4, 3, 2),
        IUiDistrictPack(2, 0, 0, 0), IUiDistrictPack(2, 3, 0, 0), IUiDistrictPack(-2, 0, 0, 0),
        0x7122000u,
    };
    EXPECT_EQ(values, expected);
    EXPECT_EQ(IUiDistrictDialogLanguages(IUiDistrictRegion(2), 0), (std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}));
    // The dialog's regions of a territory of the big group, and of one alone.
    EXPECT_EQ(IUiDistrictDialogRegions(0), (std::vector<uint32_t>{0, 4, 3, 5}));
    EXPECT_EQ(IUiDistrictDialogRegions(5), (std::vector<uint32_t>{2}));
    EXPECT_EQ(IUiDistrictDialogLanguages(3, 0), (std::vector<uint32_t>{1, 6, 8}));
}

// An account alone in its territory with one language: only the current
// district's entries, no international and no choose-district entry.
TEST(UiCtlDistrictListTest, NoReachableAlternativeListsOnlyTheCurrentDistrict) {
    // A count of 0 means unknown, so it cannot set the length of the number list: number 1 and the
    // current number 3 are listed, and 2 is left out.
    s_counts = 0;
    const UiDistrict c = {12, 5, 0, 3};
    const IUiDistrictWorld w = {5, 0, 7, 18, Count};
    const std::vector<uint32_t> values = IUiDistrictListValues(c, c, w);
    EXPECT_EQ(values, (std::vector<uint32_t>{IUiDistrictPack(5, 0, 0, 0), IUiDistrictPack(5, 0, 3, 1),
                                             IUiDistrictPack(5, 0, 3, 3)}));
    EXPECT_TRUE(Kinds(values, UI_DISTRICT_ENTRY_CHOOSE).empty());
    // With a reachable alternative the choose entry comes last.
    const IUiDistrictWorld wide = {0, 0, 7, 18, Count};
    const UiDistrict home = {12, 0, 0, 0};
    EXPECT_EQ(IUiDistrictListValues(home, home, wide).back(), 0x7122000u);
}

// The international district offers the preferred territory and language
// when the account reaches it and the territory keeps the language; else
// the account's own territory.
TEST(UiCtlDistrictListTest, FromTheInternationalDistrict) {
    s_counts = 1;
    const UiDistrict c = {12, -2, 0, 0};
    const struct {
        IUiDistrictWorld w;
        uint32_t offered;
    } cases[] = {
        {{0, 0, 2, 9, Count}, IUiDistrictPack(2, 9, 0, 0)},
        {{0, 3, 2, 8, Count}, IUiDistrictPack(0, 0, 0, 0)},   // territory 2 has no language 8
        {{4, 3, 7, 0, Count}, IUiDistrictPack(4, 0, 0, 0)},   // no preference
        {{0, 3, 2, 11, Count}, IUiDistrictPack(0, 0, 0, 0)},  // not a district language
    };
    for (const auto& k : cases) {
        const std::vector<uint32_t> values = IUiDistrictListValues(c, c, k.w);
        ASSERT_GE(values.size(), 2u);
        // The offered entry stands directly before the choose entry, hence size - 2; the ASSERT_GE
        // above keeps that index from wrapping round on a shorter list.
        EXPECT_EQ(values[values.size() - 2], k.offered) << k.w.preferredTerritory << " " << k.w.preferredLanguage;
        EXPECT_EQ(values.back(), 0x7122000u);
    }
}

// The control as a party window places it.
uint32_t s_uictldistrictNow;
std::vector<std::vector<uint32_t>> s_uictldistrictQueries;
// The first hook supplies the clock, so a test ages the counts by adding to s_uictldistrictNow;
// the last one only records each query as type, key1, key2.
const UiDistrictCountsTestHooks COUNT_HOOKS = {
    []() { return s_uictldistrictNow; },
    []() { return true; },
    []() {},
    [](uint32_t type, uint32_t key1, uint32_t key2) { s_uictldistrictQueries.push_back({type, key1, key2}); },
};

std::vector<std::pair<uint32_t, UiDistrict>> s_heard;

// Plays the parent window. A district arrives as the broadcast, which needs the registration made
// at creation, or as a notification. Both are copied into s_heard, because the pointer belongs to
// the sender and the test looks at the district later.
int UictldistrictListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_DISTRICT_TRAVEL);
        break;
    case UI_MSG_DISTRICT_TRAVEL:
        s_heard.emplace_back(UI_MSG_DISTRICT_TRAVEL, *static_cast<const UiDistrict*>(param));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->notifyId == UI_CTL_DISTRICT_NOTIFY_CHOSEN && n->param)
            s_heard.emplace_back(n->notifyId, *static_cast<const UiDistrict*>(n->param));
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

class UiCtlDistrictFrameTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_uictldistrictNow = 1000;
        s_uictldistrictQueries.clear();
        s_heard.clear();
        UiDistrictCountsSetTestHooks(&COUNT_HOOKS);
        IGcApiSetAccountTerritory(0);
        m_parent = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 93, UictldistrictListenerProc, nullptr, nullptr);
    }
    void TearDown() override {
        // The frames go first, while the hooks and the mission state are still in place; the base
        // fixture comes down last.
        FrameDestroy(m_parent);
        UiDistrictCountsReset();
        UiDistrictCountsSetTestHooks(nullptr);
        MissionSeamReset();
        UiRootFrameTest::TearDown();
    }
    uint32_t Make(uint32_t styles, const UiDistrict& current) {
        uint32_t control = 0;
        // An assertion raised in here becomes a test failure that names its place. The control is
        // captured by reference and stays 0 if its creation asserts.
        const auto failure = vhtest::CatchAssertion([&] {
            control = FrameCreate(m_parent, styles, 1, UiCtlDistrictProc, nullptr, nullptr);
            UiDistrict c = current;
            FrameSendMessage(control, UI_CTL_DISTRICT_MSG_SET, &c, nullptr);
        });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return control;
    }
    uint32_t List(uint32_t control) { return FrameGetChild(control, 0); }
    // The player picks the entry of that value.
    void Choose(uint32_t control, uint32_t value) {
        // The list reports a selection by index, so the value is first turned into one, which then
        // travels in the pointer itself. 0xffffffff marks a value not in the list; of equal values
        // the last would win.
        const uint32_t list = List(control);
        uint32_t index = 0xffffffffu;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemValue(list, i) == value)
                index = i;
        ASSERT_NE(index, 0xffffffffu) << std::hex << value;
        const auto failure = vhtest::CatchAssertion([&] {
            FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, reinterpret_cast<void*>(uintptr_t{index}), nullptr);
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    static void Answer(uint32_t key1, uint32_t key2) {
        // The keys are words 5 and 6 and the counts per language start at word 8: languages 0 to
        // 10 fill words 8 to 18, the last of the 19, with 2 districts each.
        uint32_t words[3 + 16] = {27, 0, 64, 0, 0, key1, key2, 0};
        for (uint32_t language = 0; language < 11; ++language)
            words[8 + language] = 2;
        uint32_t consumed = 0;
        const EventHdr hdr = {0, EVENT_MESSAGE, sizeof(words), &consumed, nullptr};
        UiDistrictCountsOnMessage(&hdr, words);
    }
    uint32_t m_parent = 0;
};

TEST_F(UiCtlDistrictFrameTest, TheChooseEntryOpensTheDialogOnAnyNumber) {
    const uint32_t control = Make(0, {12, 0, 0, 1});
    Choose(control, 0x7122000u);
    const uint32_t dialog = FrameGetChild(control, 1);
    ASSERT_TRUE(dialog);
    // The current district is number 1, yet the dialog's number list has to start on 0, any
    // district.
    const uint32_t numbers = FrameGetChild(dialog, 2);
    EXPECT_EQ(CtlDropListGetItemValue(numbers, CtlDropListGetSelection(numbers)), 0u);
    EXPECT_FALSE(FrameIsEnabled(List(control))) << "disabled while the dialog is open";
    EXPECT_TRUE(s_heard.empty());
    // OK without style 0x2000: the parent hears the dialog's district.
    FrameNotifyParent(FrameGetChild(dialog, 0), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(control, 1));
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].first, uint32_t{UI_CTL_DISTRICT_NOTIFY_CHOSEN});
    EXPECT_EQ(s_heard[0].second.territory, 0);
    EXPECT_EQ(s_heard[0].second.number, 0u);
    EXPECT_TRUE(FrameIsEnabled(List(control)));
}

// With style 0x2000 the district the player is in sends nothing; another
// asks first and then broadcasts the travel.
TEST_F(UiCtlDistrictFrameTest, TheTravelStyleSendsNothingForTheCurrentDistrict) {
    // The mission state puts the player in map 12, district 1, and the control gets the same
    // district as its current one, so picking number 1 leads nowhere.
    MissionSeamGet()->mapId = 12;
    MissionSeamGet()->districtRegion = 0;
    MissionSeamGet()->districtNumber = 1;
    MissionSeamApply();
    const uint32_t control = Make(UI_CTL_DISTRICT_STYLE_TRAVEL, {12, (int32_t)GcApiGetTerritory(), 0, 1});
    const int32_t territory = (int32_t)GcApiGetTerritory();
    Choose(control, IUiDistrictPack(territory, 0, 3, 1));
    EXPECT_FALSE(FrameGetChild(control, 2)) << "no confirmation";
    EXPECT_TRUE(s_heard.empty());

    // Number 0 differs from the player's number 1 although territory and language are the same, so
    // this choice counts as a travel and opens the box; its button 6 accepts.
    Choose(control, IUiDistrictPack(territory, 0, 0, 0));
    const uint32_t box = FrameGetChild(control, 2);
    ASSERT_TRUE(box);
    FrameNotifyParent(FrameGetChild(box, 6), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].first, uint32_t{UI_MSG_DISTRICT_TRAVEL});
    EXPECT_EQ(s_heard[0].second.mission, 12u);
    EXPECT_EQ(s_heard[0].second.number, 0u);
    EXPECT_FALSE(FrameIsEnabled(List(control))) << "until the travel answers";
    FrameBroadcastMessage(0x10000171, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(List(control)));
}

// Counts older than 31 s are asked for again before the list opens.
TEST_F(UiCtlDistrictFrameTest, StaleCountsAreAskedAgainBeforeTheListOpens) {
    const uint32_t control = Make(0, {12, 0, 0, 1});
    FrameNotifyParent(List(control), CTL_DROPLIST_NOTIFY_OPENED, nullptr, nullptr);
    ASSERT_EQ(s_uictldistrictQueries.size(), 1u);
    EXPECT_EQ(s_uictldistrictQueries[0][1], 12u);
    EXPECT_FALSE(FrameIsEnabled(List(control)));
    // The counts are stored before the broadcast announces them, so the control finds them when it
    // rebuilds its list.
    Answer(12, 0);
    FrameBroadcastMessage(UI_MSG_DISTRICT_COUNTS, std::vector<uint32_t>{12, 0}.data(), nullptr);
    EXPECT_TRUE(FrameIsEnabled(List(control)));
    // Two districts now: entries 1 and 2.
    EXPECT_GE(CtlDropListGetCount(List(control)), 3u);

    // The answer came at 1000. At 31000 the counts are 30000 ms old and still used; 1000 more
    // makes them 31000 old, and a second query goes out.
    s_uictldistrictNow += 30000;
    FrameNotifyParent(List(control), CTL_DROPLIST_NOTIFY_OPENED, nullptr, nullptr);
    EXPECT_EQ(s_uictldistrictQueries.size(), 1u) << "fresh counts are used as they are";
    s_uictldistrictNow += 1000;
    FrameNotifyParent(List(control), CTL_DROPLIST_NOTIFY_OPENED, nullptr, nullptr);
    EXPECT_EQ(s_uictldistrictQueries.size(), 2u) << "31 s old: asked again";
}

}  // namespace
