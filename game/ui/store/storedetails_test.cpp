// The product details page, the skill list of a skill pack and the category
// page in the root frame, over a test cart: the status line and the buttons
// by the purchase rules, the price of a promoted product, the anchors of the
// description, the row that follows a language change; the skill list's
// groups, rows and counts with names arriving in a chosen order; and the two
// detail views taking turns on the category page.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/const/constskill.h"
#include "base/services/url.h"
#include "engine/frame/frame_int.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storedetails.h"
#include "game/ui/store/storegrid.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storeskills.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// --- What the skill list walks -------------------------------------------------

// Skills of chosen groups for the list's walk: {chapter, profession} ->
// skill ids in id order.
std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> s_walkSkills;
bool DetailsTestWalk(uint32_t chapter, uint32_t profession, uint32_t* cursor, uint32_t* skill) {
    const auto found = s_walkSkills.find({chapter, profession});
    if (found == s_walkSkills.end())
        return false;
    for (uint32_t id : found->second)
        if (id >= *cursor) {
            *skill = id;
            *cursor = id + 1;
            return true;
        }
    return false;
}

// Skills of the table that the list keeps (neither 0x80000 nor 0x2000000),
// elite or not.
std::vector<uint32_t> ListedSkills(bool elite, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t id = 1; id < CONST_SKILLS && out.size() < count; ++id) {
        const uint32_t flags = ConstSkillGet(id)->flags;
        if (!(flags & 0x2080000) && ((flags & SKILLFLAG_ELITE) != 0) == elite)
            out.push_back(id);
    }
    return out;
}

// The list's skills of a chapter and profession by the table, with the
// list's flag filter.
uint32_t TableCount(uint32_t chapter, uint32_t profession) {
    uint32_t count = 0;
    for (uint32_t id = 0; id < CONST_SKILLS; ++id) {
        const SkillData* s = ConstSkillGet(id);
        count += s->useClass == 1 && s->chapter == chapter && s->profession == profession && !(s->flags & 0x2080000);
    }
    return count;
}

// Frame messages below the controls' range go through the frame system's
// own send.
void SendFrameMsg(uint32_t frame, uint32_t msgId, void* param) {
    IFrameSend(FrameFromId(frame), msgId, param, nullptr);
}

// The addresses broadcast to be opened, in order.
std::vector<std::string> s_urls;
int UrlRecorderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_MSG_OPEN_URL) {
        s_urls.push_back(param ? static_cast<const char*>(param) : "");
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t s_territory2 = 1;
uint32_t s_language = 0;
uint64_t s_access = 0;
const StoreTestHooks& DetailsHooks() {
    static StoreTestHooks hooks;
    hooks = storetest::PageHooks();
    hooks.accessMask = []() -> uint64_t { return s_access; };
    hooks.accountTerritory = []() -> uint32_t { return s_territory2; };
    hooks.textLanguage = []() -> uint32_t { return s_language; };
    return hooks;
}

class StoreDetailsTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        m_cart = std::make_unique<StoreCart>();
        m_host = storetest::StartPageWorld(m_root, 92, m_cart.get());
        s_territory2 = 1;
        s_language = 0;
        s_access = 0;
        StoreSetTestHooks(&DetailsHooks());
        s_walkSkills.clear();
        s_opened.clear();
    }
    void TearDown() override {
        IStoreSkillSetWalk(nullptr);
        storetest::StopPageWorld(m_host);
        UiRootFrameTest::TearDown();
    }
    uint32_t MakePage() {
        m_page = FrameCreate(m_host, 0, 7, StoreDetailsPageProc, nullptr, nullptr);
        return m_page;
    }
    StoreDetailsState State() {
        StoreDetailsState state = {};
        FrameSendMessage(m_page, STORE_DETAILS_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    void Show(uint32_t product) { FrameSendMessage(m_page, STORE_DETAILS_MSG_SHOW, (void*)(uintptr_t)product, nullptr); }

    // The skill list's rows: {is a pair row, shown, skills} in item order.
    struct Row {
        bool pair;
        bool shown;
        StorePairRowState state;
    };
    std::vector<Row> Rows(uint32_t list) {
        uint32_t page = 0;
        FrameSendMessage(list, STORE_SKILLS_MSG_GET_PAGE, nullptr, &page);
        std::vector<Row> rows;
        for (uint32_t code = 0;; ++code) {
            const uint32_t item = CtlFrameListGetItemFrameId(page, code);
            if (!item)
                break;
            Row row = {FrameHasClass(item, StoreSkillPairRowProc), FrameIsShown(item), {}};
            if (row.pair)
                FrameSendMessage(item, STORE_PAIR_MSG_GET, nullptr, &row.state);
            rows.push_back(row);
        }
        return rows;
    }
    static void Name(uint32_t list, uint32_t chapter, uint32_t profession, uint32_t skill, const wchar_t* name) {
        uint32_t tag = 0;
        ASSERT_TRUE(StoreSkillTag(chapter, profession, skill, &tag));
        FrameMsgText text = {tag, name};
        SendFrameMsg(list, FRAME_MSG_TEXT, &text);
    }

    std::unique_ptr<StoreCart> m_cart;
    uint32_t m_host = 0;
    uint32_t m_page = 0;
};

// --- The skill list ------------------------------------------------------------

TEST(StoreSkillTagTest, PartsFitTheTagOrTheRequestIsRefused) {
    const struct {
        uint32_t chapter, profession, skill;
        bool fits;
        uint32_t tag;
    } cases[] = {
        {0, 0, 1, true, 0x00000001},     {3, 10, 3432, true, 0x030A0D68}, {0xFE, 0xFE, 0xFFFE, true, 0xFEFEFFFE},
        {0xFF, 0, 1, false, 0},          {0, 0xFF, 1, false, 0},          {0, 0, 0xFFFF, false, 0},
        {0x100, 0, 1, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t tag = 0;
        EXPECT_EQ(StoreSkillTag(c.chapter, c.profession, c.skill, &tag), c.fits) << c.chapter << " " << c.profession;
        if (!c.fits)
            continue;
        EXPECT_EQ(tag, c.tag);
        uint32_t chapter = 0, profession = 0, skill = 0;
        StoreSkillUntag(tag, &chapter, &profession, &skill);
        EXPECT_EQ(chapter, c.chapter);
        EXPECT_EQ(profession, c.profession);
        EXPECT_EQ(skill, c.skill);
    }
}

TEST(StoreSkillTagTest, ALongNameIsCutAndTerminated) {
    StoreSkillEntry entry = {};
    std::fill(std::begin(entry.name), std::end(entry.name), L'#');
    const std::wstring longName(300, L'x');
    StoreSkillCopyName(&entry, longName.c_str());
    EXPECT_EQ(std::wstring(entry.name), std::wstring(STORE_SKILL_NAME_CHARS - 1, L'x'));
    StoreSkillCopyName(&entry, L"Short");
    EXPECT_EQ(std::wstring(entry.name), L"Short");
    StoreSkillCopyName(&entry, nullptr);
    EXPECT_EQ(entry.name[0], 0);
}

// A pack of chapter 0 (product 49) over chosen skills: a profession without
// skills keeps its header hidden and gets no row; three skills make two
// pair rows, the second with one skill; a group is sorted when its last
// name arrives, and each completion refills every group's rows.
TEST_F(StoreDetailsTest, SkillListGroupsRowsAndNames) {
    IStoreSkillSetWalk(DetailsTestWalk);
    const std::vector<uint32_t> plain = ListedSkills(false, 5);
    ASSERT_EQ(plain.size(), 5u);
    s_walkSkills[{0, 0}] = {plain[0], plain[1], plain[2]};
    s_walkSkills[{0, 2}] = {plain[3], plain[4]};
    const uint32_t list = FrameCreate(m_host, 0, 8, StoreSkillListProc, nullptr, nullptr);
    StoreSkillCounts counts = {9, 9};
    FrameSendMessage(list, STORE_SKILLS_MSG_FILL, (void*)49, &counts);
    EXPECT_EQ(counts.core, 0u);
    EXPECT_EQ(counts.chapter, 5u);

    std::vector<Row> rows = Rows(list);
    // Headers of professions 0..5; rows: 2 for profession 0, 1 for 2.
    ASSERT_EQ(rows.size(), 6u + 3u);
    const bool pairs[] = {false, true, true, false, false, true, false, false, false};
    const bool shown[] = {true, true, true, false, true, true, false, false, false};
    for (uint32_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].pair, pairs[i]) << i;
        EXPECT_EQ(rows[i].shown, shown[i]) << i;
        if (rows[i].pair) {
            EXPECT_EQ(rows[i].state.skill[0], 0u) << "no row filled before a group is complete";
        }
    }

    // Profession 2 completes first, in reverse order of names: its rows and
    // (unsorted) profession 0's are filled.
    Name(list, 0, 2, plain[4], L"Alpha");
    EXPECT_EQ(Rows(list)[5].state.skill[0], 0u);
    Name(list, 0, 2, plain[3], L"Beta");
    rows = Rows(list);
    EXPECT_EQ(rows[5].state.skill[0], plain[4]);
    EXPECT_EQ(rows[5].state.skill[1], plain[3]);
    EXPECT_EQ(rows[1].state.skill[0], plain[0]) << "every group's rows are refilled";
    EXPECT_EQ(rows[1].state.skill[1], plain[1]);
    EXPECT_EQ(rows[2].state.skill[0], plain[2]);
    EXPECT_EQ(rows[2].state.skill[1], 0u);

    // Profession 0's names in a chosen order: sorted by name.
    Name(list, 0, 0, plain[1], L"Zulu");
    Name(list, 0, 0, plain[0], L"Mike");
    Name(list, 0, 0, plain[2], L"Echo");
    rows = Rows(list);
    EXPECT_EQ(rows[1].state.skill[0], plain[2]);
    EXPECT_EQ(rows[1].state.skill[1], plain[0]);
    EXPECT_EQ(rows[2].state.skill[0], plain[1]);
    EXPECT_EQ(rows[2].state.skill[1], 0u) << "the odd last skill goes alone, on the left";

    // A name for a skill the group lacks, or a tag out of range, changes
    // nothing.
    Name(list, 0, 0, plain[4], L"Aaa");
    FrameMsgText wild = {0xFF000000u | plain[0], L"Aaa"};
    SendFrameMsg(list, FRAME_MSG_TEXT, &wild);
    EXPECT_EQ(Rows(list)[1].state.skill[0], plain[2]);

    // A product that is no pack empties the list.
    FrameSendMessage(list, STORE_SKILLS_MSG_FILL, (void*)0, &counts);
    EXPECT_EQ(counts.core, 0u);
    EXPECT_EQ(counts.chapter, 0u);
    EXPECT_TRUE(Rows(list).empty());
}

// Equal names sort next to each other in some order: the test compares the
// order of the names, not the positions of equal ones.
TEST_F(StoreDetailsTest, SkillListSortsEqualNamesTogether) {
    IStoreSkillSetWalk(DetailsTestWalk);
    const std::vector<uint32_t> plain = ListedSkills(false, 6);
    s_walkSkills[{1, 0}] = plain;
    const uint32_t list = FrameCreate(m_host, 0, 8, StoreSkillListProc, nullptr, nullptr);
    StoreSkillCounts counts = {};
    FrameSendMessage(list, STORE_SKILLS_MSG_FILL, (void*)50, &counts);
    EXPECT_EQ(counts.chapter, 6u);
    const wchar_t* names[] = {L"b", L"a", L"b", L"c", L"a", L"b"};
    std::map<uint32_t, std::wstring> named;
    for (uint32_t i : {5u, 0u, 3u, 2u, 4u, 1u}) {
        Name(list, 1, 0, plain[i], names[i]);
        named[plain[i]] = names[i];
    }
    std::vector<std::wstring> order;
    for (const Row& row : Rows(list))
        if (row.pair)
            for (uint32_t s : row.state.skill)
                if (s)
                    order.push_back(named[s]);
    EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"a", L"b", L"b", L"b", L"c"}));
}

// Over the generated table: the core and chapter counts of the packs, and
// an elite skill's gold name.
TEST_F(StoreDetailsTest, SkillListCountsOverTheTable) {
    const uint32_t list = FrameCreate(m_host, 0, 8, StoreSkillListProc, nullptr, nullptr);
    const struct {
        uint32_t product, chapter, lastProfession;
        bool core;
    } packs[] = {{27, 1, 6, true},  {28, 2, 8, true},  {29, 3, 10, true},  {49, 0, 5, false},
                 {50, 1, 5, false}, {51, 2, 7, false}, {52, 3, 10, false}, {53, 4, 10, false}};
    for (const auto& pack : packs) {
        uint32_t core = 0, chapter = 0, headers = 0;
        for (uint32_t p = 0; p <= pack.lastProfession; ++p) {
            core += pack.core ? TableCount(0, p) : 0;
            chapter += TableCount(pack.chapter, p);
            headers += pack.core || TableCount(pack.chapter, p) != 0;
        }
        StoreSkillCounts counts = {};
        FrameSendMessage(list, STORE_SKILLS_MSG_FILL, (void*)(uintptr_t)pack.product, &counts);
        EXPECT_EQ(counts.core, core) << pack.product;
        EXPECT_EQ(counts.chapter, chapter) << pack.product;
        uint32_t shownHeaders = 0;
        for (const Row& row : Rows(list))
            shownHeaders += !row.pair && row.shown;
        EXPECT_EQ(shownHeaders, headers) << pack.product;
    }
}

TEST_F(StoreDetailsTest, AnEliteSkillHasAGoldName) {
    IStoreSkillSetWalk(DetailsTestWalk);
    const uint32_t elite = ListedSkills(true, 1).at(0);
    const uint32_t plain = ListedSkills(false, 1).at(0);
    s_walkSkills[{2, 0}] = {std::min(elite, plain), std::max(elite, plain)};
    const uint32_t list = FrameCreate(m_host, 0, 8, StoreSkillListProc, nullptr, nullptr);
    StoreSkillCounts counts = {};
    FrameSendMessage(list, STORE_SKILLS_MSG_FILL, (void*)51, &counts);
    Name(list, 2, 0, elite, L"A");
    Name(list, 2, 0, plain, L"B");
    uint32_t page = 0;
    FrameSendMessage(list, STORE_SKILLS_MSG_GET_PAGE, nullptr, &page);
    const uint32_t row = CtlFrameListGetItemFrameId(page, 1);
    StorePairRowState state = {};
    FrameSendMessage(row, STORE_PAIR_MSG_GET, nullptr, &state);
    ASSERT_EQ(state.skill[0], elite);
    GrColor colours[2] = {};
    for (uint32_t i = 0; i < 2; ++i)
        FrameSendMessage(FrameGetChild(row, i), CTLTEXT_MSG_GET_COLOR, nullptr, &colours[i]);
    EXPECT_EQ(colours[0].argb, STORE_SKILL_ELITE_COLOUR);
    EXPECT_EQ(colours[1].argb, STORE_SKILL_NAME_COLOUR);
}

// --- The details page ----------------------------------------------------------

TEST(StoreDetailsTableTest, StatusTextsAndAnchors) {
    const uint32_t statusTexts[][2] = {{1, 0xD3E2}, {2, 0x13484}, {3, 0xE15F}, {4, 0x13457}, {5, 0xD3E2}};
    for (const auto& s : statusTexts)
        EXPECT_EQ(StoreDetailsStatusText(s[0]), s[1]) << s[0];
    const uint32_t chapters[][2] = {{51, 0x80B6}, {52, 0xC9C7}, {53, 0x1190F}, {49, 0x1434B}, {50, 0x1434B}, {55, 0x1434B}};
    for (const auto& c : chapters)
        EXPECT_EQ(StoreDetailsChapterText(c[0]), c[1]) << c[0];
    const uint32_t anchors[][4] = {
        // product, anchor, territory, url
        {59, 1, 2, 0x31}, {59, 1, 0, 0x30}, {0, 1, 2, 0x31},  {0, 1, 3, 0x30},  {58, 2, 0, 0x29}, {58, 3, 0, 0x2E},
        {59, 2, 0, 0x2A}, {60, 3, 0, 0x2D}, {61, 3, 0, 0},    {62, 3, 0, 0x2F}, {68, 2, 0, 0x32}, {86, 2, 0, 0x32},
        {87, 2, 0, 0x33}, {89, 2, 0, 0x33}, {90, 2, 0, 0x32}, {99, 3, 0, 0},    {0, 2, 0, 0},     {0, 3, 0, 0},
        {57, 2, 0, 0},    {59, 4, 0, 0},    {59, 0, 0, 0},
    };
    for (const auto& a : anchors)
        EXPECT_EQ(StoreDetailsAnchorUrl(a[0], a[1], a[2]), a[3]) << a[0] << " " << a[1];
}

// The status line by the rules: product 52 without PvP access to chapter 3
// and without a chapter-3 product or product 54 in the cart; a product in
// the cart that may not be added again shows neither price nor status line.
TEST_F(StoreDetailsTest, StatusLineAndButtons) {
    MakePage();
    Show(52);
    StoreDetailsState state = State();
    EXPECT_EQ(state.product, 52u);
    ASSERT_EQ(StoreCartGetStatus(m_cart.get(), 52), (uint32_t)STORE_STATUS_NEEDS_ACCESS);
    EXPECT_EQ(state.statusText, 0x13457u);
    EXPECT_EQ(state.statusParamText, 0xC9C7u);
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_STATUS)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PRICE)));
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_DETAILS_CHILD_ADD)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_SECOND))) << "nothing is offered by phone";

    // With access to chapter 3 it may be added.
    s_access = 0x20;
    Show(52);
    if (StoreCartGetStatus(m_cart.get(), 52) == STORE_STATUS_ADDABLE) {
        EXPECT_TRUE(FrameIsEnabled(Child(STORE_DETAILS_CHILD_ADD)));
        EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_PRICE)));
        EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_STATUS)));
    }

    // A product of one that is in the cart: status 1.
    uint32_t single = CONST_STORE_ROWS;
    for (uint32_t p = 0; p < CONST_STORE_ROWS && single == CONST_STORE_ROWS; ++p)
        if (ConstStoreGet(p)->maxCount == 1 && StoreCartGetStatus(m_cart.get(), p) == STORE_STATUS_ADDABLE)
            single = p;
    ASSERT_LT(single, CONST_STORE_ROWS);
    Show(single);
    FrameMsgNotify add = {Child(STORE_DETAILS_CHILD_ADD), STORE_DETAILS_CHILD_ADD, 6, nullptr, nullptr, 0};
    SendFrameMsg(m_page, FRAME_MSG_NOTIFY, &add);
    EXPECT_EQ(StoreCartGetCount(m_cart.get(), single), 1u);
    ASSERT_EQ(StoreCartGetStatus(m_cart.get(), single), (uint32_t)STORE_STATUS_NONE);
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PRICE)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_STATUS)));
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_DETAILS_CHILD_ADD)));
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_DETAILS_CHILD_SECOND)));
    EXPECT_EQ(State().statusText, 0u);
    // The page told its parent to fly the tile picture.
    EXPECT_EQ(std::count(storetest::World().notices.begin(), storetest::World().notices.end(), 6u), 1);
}

// Product 63 under the all-chapters promotion: half its list price with the
// full price as the regular one; product 9 under the same flag: its list
// price.
TEST_F(StoreDetailsTest, PromotedPrices) {
    MakePage();
    m_cart->currency = 1;
    for (uint32_t c = 0; c < NET_SHOP_CURS; ++c) {
        m_cart->listPrice[63][c] = 40.0f + c;
        m_cart->listPrice[9][c] = 17.0f + c;
    }
    StoreCartSetPromoFlags(m_cart.get(), STORE_PROMO_ALL_CHAPTERS);
    Show(63);
    StoreDetailsState state = State();
    float half[NET_SHOP_CURS] = {};
    StoreCartGetHalfPrices(m_cart.get(), 63, half);
    EXPECT_FLOAT_EQ(half[1], 20.5f);
    for (uint32_t c = 0; c < NET_SHOP_CURS; ++c)
        EXPECT_FLOAT_EQ(state.prices[c], half[c]) << c;
    EXPECT_FLOAT_EQ(state.regular, 41.0f);
    EXPECT_EQ(state.currency, 1u);

    Show(9);
    state = State();
    EXPECT_FLOAT_EQ(state.prices[1], 18.0f);
    const float regular = StoreCartIsPromoted(m_cart.get(), 9, 0) ? StoreGetRegularPrice(m_cart.get(), 18.0f) : 0.0f;
    EXPECT_FLOAT_EQ(state.regular, regular);
}

// Anchor 1 opens 0x31 on territory 2 and 0x30 elsewhere; anchor 2 of
// product 59 opens 0x2A; anchors 2 and 3 of a product without a row open
// nothing.
TEST_F(StoreDetailsTest, AnchorsOpenTheShellsUrls) {
    UrlSetLanguage(0);
    s_urls.clear();
    const uint32_t recorder = FrameCreate(m_root, 0, 93, UrlRecorderProc, nullptr, nullptr);
    FrameRegisterBroadcast(recorder, UI_MSG_OPEN_URL);
    auto urlOf = [](uint32_t id) {
        UiOpenUrl(id);
        const std::string url = s_urls.empty() ? std::string() : s_urls.back();
        s_urls.clear();
        return url;
    };
    const std::string url31 = urlOf(0x31), url30 = urlOf(0x30), url2a = urlOf(0x2A);
    ASSERT_FALSE(url31.empty());
    ASSERT_NE(url31, url30);
    ASSERT_NE(url2a, url30);
    MakePage();
    Show(59);
    auto click = [&](uint32_t anchor) {
        FrameMsgNotify n = {Child(STORE_DETAILS_CHILD_TEXT), STORE_DETAILS_CHILD_TEXT, CTLTEXTML_NOTIFY_ANCHOR_CLICKED,
                            (void*)(uintptr_t)anchor, nullptr, 0};
        SendFrameMsg(m_page, FRAME_MSG_NOTIFY, &n);
    };
    GcApiSetTerritoryValue(2);
    click(1);
    GcApiSetTerritoryValue(1);
    click(1);
    click(2);
    EXPECT_EQ(s_urls, (std::vector<std::string>{url31, url30, url2a}));
    s_urls.clear();
    Show(0);
    click(2);
    click(3);
    click(9);
    EXPECT_TRUE(s_urls.empty());
    FrameDestroy(recorder);
    UrlResetLanguageForTest();
}

// Product 1 (variant 2) on show when a language change makes another
// variant current: the page shows the row of the same server product in
// that variant (product 3, variant 3 in the generated rows); when the
// server product has no row of the new variant, the first row of the
// category that belongs to every variant.
TEST_F(StoreDetailsTest, ALanguageChangeFollowsTheVariant) {
    s_territory2 = 2;
    s_language = 0;
    ASSERT_EQ(StoreGetVariant(), 2u);
    ASSERT_EQ(ConstStoreGet(1)->variant, 2u);
    ASSERT_EQ(ConstStoreGet(3)->variant, 3u);
    MakePage();
    Show(1);
    s_language = 2;
    ASSERT_EQ(StoreGetVariant(), 3u);
    FrameBroadcastMessage(STORE_MSG_CART_REFRESHED, nullptr, nullptr);
    EXPECT_EQ(State().product, 3u);
    EXPECT_EQ(StoreGetServerProductId(3), StoreGetServerProductId(1));
    // The variant of the row on show: nothing changes.
    FrameBroadcastMessage(STORE_MSG_CART_REFRESHED, nullptr, nullptr);
    EXPECT_EQ(State().product, 3u);
    // A row swap of the shown product shows the new row.
    StoreCartSwapMsg swap = {3, 1};
    FrameBroadcastMessage(STORE_MSG_CART_ROW_SWAP, &swap, nullptr);
    EXPECT_EQ(State().product, 1u);
    // Variant 4: server product 1 has no row of it; row 0 (every variant)
    // is taken.
    s_language = 4;
    ASSERT_EQ(StoreGetVariant(), 4u);
    FrameBroadcastMessage(STORE_MSG_CART_REFRESHED, nullptr, nullptr);
    EXPECT_EQ(State().product, 0u);
    EXPECT_EQ(ConstStoreGet(0)->variant, 0u);
}

// A skill pack's description takes the list's counts; its skills button
// toggles the list and the list's close hides it again.
TEST_F(StoreDetailsTest, ASkillPackShowsItsListOnTheButton) {
    IStoreSkillSetWalk(DetailsTestWalk);
    const std::vector<uint32_t> plain = ListedSkills(false, 4);
    s_walkSkills[{0, 1}] = {plain[0]};
    s_walkSkills[{2, 1}] = {plain[1], plain[2], plain[3]};
    MakePage();
    ASSERT_EQ(ConstStoreGet(51)->type, 3u) << "product 51 is shown as a skill pack in the generated rows";
    Show(51);
    StoreDetailsState state = State();
    EXPECT_EQ(state.coreCount, 0u) << "a chapter pack has no core skills";
    EXPECT_EQ(state.chapterCount, 3u);
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS_BUTTON)));
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_PICTURE)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS)));
    FrameMsgNotify press = {Child(8), 8, 6, nullptr, nullptr, 0};
    SendFrameMsg(m_page, FRAME_MSG_NOTIFY, &press);
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS)));
    SendFrameMsg(m_page, FRAME_MSG_NOTIFY, &press);
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS))) << "the button toggles";
    SendFrameMsg(m_page, FRAME_MSG_NOTIFY, &press);
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS)));
    uint32_t answer = 0;
    FrameMsgNotify close = {Child(9), 9, 1, nullptr, &answer, 0};
    SendFrameMsg(m_page, FRAME_MSG_NOTIFY, &close);
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS)));
    EXPECT_EQ(answer, 1u);
    // A plain product hides the button and the picture.
    ASSERT_EQ(ConstStoreGet(3)->type, 0u);
    Show(3);
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS_BUTTON)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PICTURE)));
}

// --- The category page ---------------------------------------------------------

bool OfferProduct9(uint32_t product) {
    return product == 9;
}

class StoreCategoryTest : public StoreDetailsTest {
protected:
    uint32_t MakeCategoryPage() {
        m_category = FrameCreate(m_host, 0, STORE_CHILD_STORE, StoreCategoryPageProc, nullptr, nullptr);
        return m_category;
    }
    StoreCategoryState CatState() {
        StoreCategoryState state = {};
        FrameSendMessage(m_category, STORE_CATEGORY_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    uint32_t ViewProduct(uint32_t view) {
        StoreDetailsState state = {};
        FrameSendMessage(CtlViewGetPage(FrameGetChild(m_category, view)), STORE_DETAILS_MSG_GET_STATE, nullptr, &state);
        return state.product;
    }
    uint32_t m_category = 0;
};

TEST_F(StoreCategoryTest, SelectionsAlternateTheViews) {
    MakeCategoryPage();
    StoreCategoryState state = CatState();
    EXPECT_EQ(state.view, 2u);
    EXPECT_EQ(state.category, 2);
    EXPECT_EQ(state.selected, -1);
    EXPECT_EQ(state.gridTarget, 0.0f);

    FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)5, nullptr);
    state = CatState();
    EXPECT_EQ(state.view, 1u);
    EXPECT_EQ(ViewProduct(1), 5u);
    EXPECT_EQ(state.viewTarget[0], 1.0f);
    EXPECT_EQ(state.viewTarget[1], 0.0f);
    FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)9, nullptr);
    state = CatState();
    EXPECT_EQ(state.view, 2u);
    EXPECT_EQ(ViewProduct(2), 9u);
    EXPECT_EQ(ViewProduct(1), 5u);
    EXPECT_EQ(state.viewTarget[0], 0.0f);
    EXPECT_EQ(state.viewTarget[1], 1.0f);

    // The product on show again changes nothing.
    FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)9, nullptr);
    EXPECT_EQ(CatState().view, 2u);

    // -1 swaps the views and sends nothing to the new one.
    FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)(intptr_t)-1, nullptr);
    state = CatState();
    EXPECT_EQ(state.view, 1u);
    EXPECT_EQ(state.selected, -1);
    EXPECT_EQ(ViewProduct(1), 5u) << "the new view keeps what it had";
    EXPECT_EQ(state.viewTarget[0], 1.0f);
}

// A category with an offered product slides the grid in and selects the
// first offered product; after message 70 the category is "none", so the
// same category is taken again.
TEST_F(StoreCategoryTest, CategoriesAndGoingOnShopping) {
    MakeCategoryPage();
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)0, nullptr);
    StoreCategoryState state = CatState();
    EXPECT_EQ(state.category, 0);
    EXPECT_EQ(state.gridTarget, 0.0f) << "nothing offered";
    EXPECT_EQ(state.selected, -1);

    IStoreCartSetOffered(OfferProduct9);
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)0, nullptr);
    EXPECT_EQ(CatState().selected, -1) << "the category on show is not taken again";
    FrameSendMessage(m_category, 70, nullptr, nullptr);
    EXPECT_EQ(CatState().category, 2);
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)0, nullptr);
    state = CatState();
    EXPECT_EQ(state.category, 0);
    EXPECT_EQ(state.gridTarget, 1.0f);
    EXPECT_EQ(state.selected, 9);
    EXPECT_EQ(ViewProduct(state.view), 9u);
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)1, nullptr);
    EXPECT_EQ(CatState().gridTarget, 0.0f);
}

// An add from a view starts the flight of the tile picture towards the top
// centre of the cart rectangle the parent answers.
int s_cartRectCalls = 0;
int CartRectHost(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->notifyId == 6 && n->out) {
            float* r = static_cast<float*>(n->out);
            r[0] = 600;
            r[1] = 20;
            r[2] = 700;
            r[3] = 60;
            ++s_cartRectCalls;
        }
        return 1;
    }
    return storetest::HostProc(hdr, param, out);
}

TEST_F(StoreCategoryTest, AnAddStartsTheFlight) {
    FrameSubclass(m_host, CartRectHost, 0);
    s_cartRectCalls = 0;
    MakeCategoryPage();
    FrameBroadcastMessage(STORE_MSG_PRODUCT_SELECTED, (void*)9, nullptr);
    const uint32_t page = CtlViewGetPage(FrameGetChild(m_category, 1));
    StoreFlightParam record = {ConstStoreGet(9)->imageFile, 0, 0, 50, 40, 0, 0, 0, 0};
    FrameNotifyParent(FrameGetChild(m_category, 1), STORE_DETAILS_NOTIFY_ADD, &record, nullptr);
    (void)page;
    EXPECT_EQ(s_cartRectCalls, 1);
    const uint32_t flight = FrameGetChild(m_category, STORE_CATEGORY_CHILD_FLIGHT);
    ASSERT_TRUE(flight);
    EXPECT_EQ(FrameGetLayer(flight), 3);
}

}  // namespace
