// The guild cape page and its pickers on the root frame with the real guild,
// item and character clients: the pickers' stepping, colours and emblem
// strip, the page's modes and Accept rules, and message 54 on the recording
// connection.
#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/random.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frame_int.h"
#include "game/const/constdeck.h"
#include "game/guild/guildcli_int.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmdoll_int.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/game/controls/gmctlcolorpick.h"
#include "game/ui/game/vendor/vnguild.h"
#include "base/rtl/prop.h"

using namespace vendortest;

namespace {

// Keeps the child's code and the notification id. The notification's own parameter is dropped, so
// a test that needs the new value asks the picker for it with Get.
struct Notice {
    uint32_t code;
    uint32_t notifyId;
};
// Filled by RecordingParentProc and shared by the tests. SetUp empties it, and a test empties it
// again just before the step whose notifications it counts, so that earlier ones are not mistaken
// for new ones.
std::vector<Notice> s_notices;

// A parent that records its children's notifications.
int RecordingParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Notifications end here with result 1 and do not reach FrameDefProc; other messages take the
    // default path.
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        s_notices.push_back({notify->childCode, notify->notifyId});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Index of the player's guild in the client's guild table. It has to stay below the 8 slots made
// in SetUp, and it must not be 0, because the tests use own guild index 0 for a player without a
// guild.
const uint32_t GUILD = 3;

// What the page tells its doll: the capes it dresses it in (message 89)
// and the framings (message 90), recorded by a class pushed on the doll.
std::vector<std::vector<uint32_t>> s_dollCapes;
std::vector<uint32_t> s_dollViews;
// Records and then hands each message on to FrameDefProc, so that watching the doll takes no
// message away from it.
int DollRecorderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == GM_AGENT_DOLL_MSG_TEAM_COLORS) {
        const auto* cape = static_cast<const uint32_t*>(param);
        // A null cape is recorded as an empty vector, so it still counts as one entry and can be
        // told from a cape of zeros.
        s_dollCapes.push_back(cape ? std::vector<uint32_t>(cape, cape + VN_CAPE_WORDS) : std::vector<uint32_t>{});
    } else if (hdr->msgId == GM_AGENT_DOLL_MSG_CAMERA && param) {
        const auto* camera = static_cast<const GmDollCamera*>(param);
        // Packs the framing into one number: mode times 10 plus the immediate flag. Mode 6 without
        // the flag gives 60, mode 1 without it gives 10.
        s_dollViews.push_back(camera->mode * 10 + camera->immediate);
    }
    return FrameDefProc(hdr, param, out);
}

// The doll's composites stand in for nothing: no character art is loaded.
HComposite const FAKE_COMPOSITE = reinterpret_cast<HComposite>(uintptr_t{0x5100});
// Both handles are made-up non-null values. The stubs in SetUp return them or ignore them, and
// none of them reads through the address.
HModel const FAKE_MODEL = reinterpret_cast<HModel>(uintptr_t{0x5300});
// Static, because GmDollSetEnv is given its address; it has to outlive the dolls that a test
// creates.
GmDollEnv s_dollEnv;

// Fixture for the picker and page tests. Picker tests hang a single picker on a recording parent;
// page tests open the vendor window through OpenPage and read the page by messages. Both work on a
// fresh guild context, so a test sets guild, rank and gold itself.
class GuildCapeTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so its failure has to be
        // checked here before the contexts are used.
        if (HasFatalFailure())
            return;
        s_notices.clear();
        // The guild context in the slot is replaced by a new one, so that guilds, own guild index
        // and rank set by a previous test cannot carry over.
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        // Makes the slots up front; OwnGuild assigns to slot 3 directly and does not grow the
        // table.
        Ctx()->guilds.resize(8);
        // A fixed seed makes designs drawn during a test repeat from run to run. Tests that
        // compare exact draws seed again right before them.
        RandomSeed(1, 2);
        // Starts from the environment without composites and then overrides the entries below,
        // which gives the doll a model with fixed answers.
        s_dollEnv = IGmDollEnvWithoutComposites();
        s_dollEnv.createPlayer = [](uint32_t, uint32_t, uint32_t, HModel* model) {
            *model = FAKE_MODEL;
            return FAKE_COMPOSITE;
        };
        s_dollEnv.getModel = [](HComposite) { return FAKE_MODEL; };
        // Handing back the same handle is enough, since closeModel does nothing and there is no
        // count of copies to keep even.
        s_dollEnv.duplicate = [](HComposite c) { return c; };
        s_dollEnv.closeModel = [](HModel) {};
        s_dollEnv.isLoaded = [](HModel) { return false; };
        s_dollEnv.hasTransforms = [](HModel) { return false; };
        s_dollEnv.pose = [](HModel) {};
        s_dollEnv.getScale = [](HModel) { return 1.0f; };
        s_dollEnv.setScale = [](HModel, float) {};
        // A fixed cylinder, 36 in radius and 100 high from a bottom of 0, gives the doll finite,
        // non-zero measures to work with.
        s_dollEnv.getCylinder = [](HModel, uint32_t, float* radius, float* top, float* bottom) {
            *radius = 36;
            *top = 100;
            *bottom = 0;
        };
        s_dollEnv.getBounds = [](HModel, uint32_t, MathVec3*, float*) { return 0; };
        s_dollEnv.getLinkPoint = [](HModel, uint32_t, MathVec3*, MathVec3*) { return false; };
        s_dollEnv.setFade = [](HModel, uint8_t) {};
        s_dollEnv.draw = [](HModel, float, TArray<HGrModel>*) {};
        // Has to happen before a page is opened, because the page creates its doll while it is
        // being built.
        GmDollSetEnv(&s_dollEnv);
        s_dollCapes.clear();
        s_dollViews.clear();
    }
    void TearDown() override {
        // The frames go first. Their dolls may still call the environment while they are
        // destroyed, and the window is a child of m_view, so both the stubs and the base fixture
        // must still be in place.
        if (m_parent)
            FrameDestroy(m_parent);
        // m_view is tested because TearDown also runs after a SetUp that failed. A window that the
        // test has already closed gives child 0 and is skipped.
        if (const uint32_t window = m_view ? FrameGetChild(m_view, VENDOR_WINDOW_CODE) : 0)
            FrameDestroy(window);
        GmDollSetEnv(nullptr);
        VendorTest::TearDown();
    }
    static GuildCliContext* Ctx() { return IGuildCliGetContext(); }
    // The player's guild, with a cape from level 20.
    static GuildClient::Guild* OwnGuild(uint32_t level, const std::vector<uint32_t>& cape = {}) {
        auto g = std::make_unique<GuildClient::Guild>();
        // Zeroes the record before any field is set, so a cape list that is empty or shorter than
        // GUILD_CAPE_WORDS leaves the remaining words at 0.
        std::memset(g.get(), 0, sizeof(GuildClient::Guild));
        g->index = GUILD;
        g->level = level;
        g->faction = GUILD_FACTION_NONE;
        wcscpy(g->name, L"Nordwacht");
        // Words beyond GUILD_CAPE_WORDS are ignored.
        for (size_t i = 0; i < cape.size() && i < GUILD_CAPE_WORDS; ++i)
            g->cape[i] = cape[i];
        // Taken before the move below, after which g is empty. The table owns the guild from then
        // on, and a later OwnGuild call replaces it, so the returned pointer must not be kept
        // across calls.
        GuildClient::Guild* raw = g.get();
        Ctx()->guilds[GUILD] = std::move(g);
        // Changes just the data. No message goes out, so a page that is already open learns of the
        // guild when the test broadcasts one.
        Ctx()->ownGuildIndex = GUILD;
        return raw;
    }
    // Created on first use, so page tests, which never ask for it, have no recording parent.
    // TearDown destroys it together with its pickers.
    uint32_t Parent() {
        if (!m_parent)
            m_parent = FrameCreate(m_root, 0, 60, RecordingParentProc, nullptr, L"PickerParent");
        return m_parent;
    }
    // The three kinds of picker are created under the same child code. That does no harm here,
    // because the tests address a picker by the returned frame id and look at the notification id,
    // not at the child code.
    uint32_t Picker(FrameProc proc, const uint32_t* cape) {
        return FrameCreate(Parent(), 0, VN_TABARD_CHILD_COLOR, proc, const_cast<uint32_t*>(cape), nullptr);
    }
    static std::vector<uint32_t> Get(uint32_t picker) {
        // The fill value shows which words a picker writes: a word that still holds 0xEEEEEEEE
        // after the call was left alone.
        std::vector<uint32_t> cape(VN_CAPE_WORDS, 0xEEEEEEEEu);
        FrameSendMessage(picker, VN_PICKER_MSG_GET, cape.data(), nullptr);
        return cape;
    }
    static int32_t Slider(uint32_t colorPicker) {
        // Stays -1 if the slider does not answer, which no expected brightness matches.
        int32_t value = -1;
        FrameSendMessage(FrameGetChild(colorPicker, VN_COLOR_CHILD_BRIGHTNESS), CTL_SLIDER_MSG_GET_VALUE, nullptr,
                         &value);
        return value;
    }
    // Returns the code of the one marked cell, or 0xFFFFFFFF if none is marked. It also checks on
    // each call that no second cell is marked and that the strip has as many cells as there are
    // valid emblems.
    static uint32_t Marked(uint32_t emblemPicker) {
        uint32_t list = 0, count = 0, marked = 0xFFFFFFFFu;
        FrameSendMessage(FrameGetChild(emblemPicker, VN_EMBLEM_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        // Probes past the 172 valid emblems, so that surplus cells up to code 199 would be counted
        // and fail the check below.
        for (uint32_t code = 0; code < 200; ++code) {
            const uint32_t cell = CtlFrameListGetItemFrameId(list, code);
            if (!cell)
                continue;
            ++count;
            if (Query(cell, VN_EMBLEM_CELL_MSG_IS_SELECTED)) {
                EXPECT_EQ(marked, 0xFFFFFFFFu) << "two cells marked";
                marked = code;
            }
        }
        EXPECT_EQ(count, ConstGuildGetValidEmblemCount());
        return marked;
    }
    // Opens the vendor window with a guild cape offer at the given fee and returns its page frame.
    // An assertion raised while the page is built is caught and reported as a test failure. The
    // window stays open until the test or TearDown destroys it.
    uint32_t OpenPage(uint32_t fee = 500) {
        Offer offer(CHAR_TRANSACTION_GUILD_TABARD, VT_NPC, 1);
        offer.record.value = fee;
        // The offer is a local, so it lives through the call that opens the window and no longer.
        const auto failure = vhtest::CatchAssertion([&] { GmViewOpenVendor(m_view, offer.Get()); });
        EXPECT_FALSE(failure) << failure->expression;
        const uint32_t window = FrameGetChild(m_view, VENDOR_WINDOW_CODE);
        EXPECT_TRUE(window);
        return CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
    }
    // Starts from zeros, so a word that the page does not write reads as 0.
    static std::vector<uint32_t> PageCape(uint32_t page) {
        std::vector<uint32_t> cape(VN_CAPE_WORDS, 0);
        FrameSendMessage(page, VN_TABARD_MSG_GET_CAPE, cape.data(), nullptr);
        return cape;
    }
    static bool AcceptEnabled(uint32_t page) { return FrameIsEnabled(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT)); }

    uint32_t m_parent = 0;
};

// The small arrows step through patterns and variants as one ring of 9 x 32 designs: 3/31 is
// number 127, and one step right gives 128, which is 4/0. The large arrows move the pattern alone,
// wrap between 8 and 0, and keep the variant.
TEST(VnPatternStepTest, ArrowsWrapAroundPatternsAndVariants) {
    struct Case {
        uint32_t button, pattern, variant, wantPattern, wantVariant;
    } cases[] = {
        {VN_PATTERN_CHILD_LEFT, 0, 0, 8, 31},     {VN_PATTERN_CHILD_RIGHT, 8, 31, 0, 0},
        {VN_PATTERN_CHILD_LEFT, 3, 5, 3, 4},      {VN_PATTERN_CHILD_RIGHT, 3, 5, 3, 6},
        {VN_PATTERN_CHILD_RIGHT, 3, 31, 4, 0},    {VN_PATTERN_CHILD_LEFT, 4, 0, 3, 31},
        {VN_PATTERN_CHILD_LEFT_LARGE, 0, 17, 8, 17}, {VN_PATTERN_CHILD_RIGHT_LARGE, 8, 17, 0, 17},
        {VN_PATTERN_CHILD_RIGHT_LARGE, 2, 0, 3, 0},
    };
    for (const Case& c : cases) {
        uint32_t pattern = c.pattern, variant = c.variant;
        // Steps both values in place, so copies are passed and the case keeps its start values for
        // the failure text.
        VnPatternStep(c.button, &pattern, &variant);
        EXPECT_EQ(pattern, c.wantPattern) << c.button << " at " << c.pattern << "/" << c.variant;
        EXPECT_EQ(variant, c.wantVariant) << c.button << " at " << c.pattern << "/" << c.variant;
    }
}

// Row 0 takes count / 2 cells and row 1 the rest. With 5 emblems, cells 0 and 1 are in row 0 and
// cells 2 to 4 in row 1; with a single emblem row 0 is empty and cell 0 lands in row 1.
TEST(VnEmblemStripTest, FirstRowHoldsHalfRoundedDown) {
    struct Case {
        uint32_t count, n, row, column;
    } cases[] = {
        {172, 0, 0, 0}, {172, 85, 0, 85}, {172, 86, 1, 0}, {172, 171, 1, 85},
        {5, 1, 0, 1},   {5, 2, 1, 0},     {5, 4, 1, 2},    {1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        uint32_t row, column;
        VnEmblemCellPlace(c.count, c.n, &row, &column);
        EXPECT_EQ(row, c.row) << c.count << "/" << c.n;
        EXPECT_EQ(column, c.column) << c.count << "/" << c.n;
    }
}

TEST(VnCapeRangeTest, ServerCapesAreBroughtIntoRangeAndRequestsChecked) {
    // Each limited word but the second and third colours and the flags sits at its highest allowed
    // value, so the clamp must change nothing and report false.
    uint32_t fine[VN_CAPE_WORDS] = {255, 0, 17, 8, 31, 171, 3};
    EXPECT_FALSE(VnCapeClamp(fine));
    EXPECT_TRUE(VnCapeFitsRequest(fine));
    // 256, 9, 32 and 172 are each one past the highest valid value. They become 0, not the nearest
    // valid value, while the flags word 300 passes through the clamp untouched.
    uint32_t wild[VN_CAPE_WORDS] = {256, 1, 2, 9, 32, 172, 300};
    EXPECT_TRUE(VnCapeClamp(wild));
    const uint32_t want[VN_CAPE_WORDS] = {0, 1, 2, 0, 0, 0, 300};
    EXPECT_EQ(std::memcmp(wild, want, sizeof(want)), 0);
    EXPECT_FALSE(VnCapeFitsRequest(wild)) << "flags above a byte";
    // The emblem is the sole word out of range here, so the refusal can come from nothing else.
    uint32_t emblem173[VN_CAPE_WORDS] = {0, 0, 0, 0, 0, 173, 0};
    EXPECT_FALSE(VnCapeFitsRequest(emblem173));
}

// Covers the defaults without a cape, loading one, and the difference between choosing which
// colour to edit, which is silent, and changing a colour, which notifies.
TEST_F(GuildCapeTest, ColourPickerStartsAtBrightnessEightAndSwitchesQuietly) {
    const uint32_t picker = Picker(VnGuildTabardColorProc, nullptr);
    const auto cape = Get(picker);
    // Colour id 0 times 16 plus brightness 8.
    EXPECT_EQ(cape[VN_CAPE_BACKGROUND], 8u);
    EXPECT_EQ(cape[VN_CAPE_PATTERN_COLOR], 8u);
    EXPECT_EQ(cape[VN_CAPE_EMBLEM_COLOR], 8u);
    EXPECT_EQ(cape[VN_CAPE_PATTERN], 0xEEEEEEEEu) << "the colour picker writes only its words";
    EXPECT_EQ(Slider(picker), 8);

    // Load emblem colour brightness 3, background 12, pattern 5.
    const uint32_t start[VN_CAPE_WORDS] = {0x2C, 0x45, 0x73, 0, 0, 0, 0};
    // A packed colour has its id in the high four bits and its brightness in the low four: 0x2C is
    // colour 2 at brightness 12.
    FrameSendMessage(picker, VN_PICKER_MSG_SET, const_cast<uint32_t*>(start), nullptr);
    EXPECT_EQ(Slider(picker), 3) << "the emblem colour is edited first";
    // Emptied here so that the later check covers the two switches and nothing before them.
    s_notices.clear();
    Click(FrameGetChild(picker, VN_COLOR_CHILD_BACKGROUND));
    EXPECT_EQ(Slider(picker), 12);
    uint32_t swatch = 0xFF;
    FrameSendMessage(FrameGetChild(picker, VN_COLOR_CHILD_PICK), GM_CTL_COLOR_MSG_GET_SELECTED, nullptr, &swatch);
    EXPECT_EQ(swatch, 2u) << "the swatches show the background's colour id";
    Click(FrameGetChild(picker, VN_COLOR_CHILD_PATTERN));
    EXPECT_EQ(Slider(picker), 5);
    EXPECT_TRUE(s_notices.empty()) << "switching the edited colour tells the page nothing";

    // A swatch picked by the player changes the pattern colour and notifies.
    FrameSendMessage(FrameGetChild(picker, VN_COLOR_CHILD_PICK), GM_CTL_COLOR_MSG_SELECT, reinterpret_cast<void*>(9),
                     nullptr);
    ASSERT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_notices[0].notifyId, VN_PICKER_NOTIFY_CHANGED);
    // The new id 9 replaces 4 while brightness 5 is kept, giving 149.
    EXPECT_EQ(Get(picker)[VN_CAPE_PATTERN_COLOR], 9u * 16 + 5);
    EXPECT_EQ(Get(picker)[VN_CAPE_BACKGROUND], 0x2Cu);
}

TEST_F(GuildCapeTest, ColourRandomizeLeavesTheSliderUntilTheNextSwitch) {
    const uint32_t picker = Picker(VnGuildTabardColorProc, nullptr);
    // Seeded after the picker exists, so that the first draw belongs to the randomizing itself.
    RandomSeed(1, 2);
    s_notices.clear();
    FrameSendMessage(picker, VN_PICKER_MSG_RANDOMIZE, nullptr, nullptr);
    EXPECT_TRUE(s_notices.empty());
    // The emblem's brightness has already changed to 15 at this point; the slider shows the old
    // value because randomizing refreshes the swatches and not the slider.
    EXPECT_EQ(Slider(picker), 8);
    const auto cape = Get(picker);
    // The reference's first design for seeds 1, 2: background 0, pattern
    // colour 222, emblem colour 159.
    EXPECT_EQ(cape[VN_CAPE_BACKGROUND], 0u);
    EXPECT_EQ(cape[VN_CAPE_PATTERN_COLOR], 222u);
    EXPECT_EQ(cape[VN_CAPE_EMBLEM_COLOR], 159u);
    // The emblem is already the edited colour. The click still reloads the slider, since the
    // picker does not compare the clicked button with the current one.
    Click(FrameGetChild(picker, VN_COLOR_CHILD_EMBLEM));
    EXPECT_EQ(Slider(picker), 159 & 15);
}

TEST_F(GuildCapeTest, PatternPickerStepsAndCopiesTheGuildCapesFlags) {
    const uint32_t picker = Picker(VnGuildTabardPatternProc, nullptr);
    // Without a start cape the picker begins at pattern 0, variant 0. The emblem word is not its
    // own and keeps the fill value.
    auto cape = Get(picker);
    EXPECT_EQ(cape[VN_CAPE_PATTERN], 0u);
    EXPECT_EQ(cape[VN_CAPE_VARIANT], 0u);
    EXPECT_EQ(cape[VN_CAPE_FLAGS], 0u) << "no guild: flags 0";
    EXPECT_EQ(cape[VN_CAPE_EMBLEM], 0xEEEEEEEEu);

    s_notices.clear();
    // One step left from 0/0 wraps to the last design, and the step right afterwards comes back.
    Click(FrameGetChild(picker, VN_PATTERN_CHILD_LEFT));
    cape = Get(picker);
    EXPECT_EQ(cape[VN_CAPE_PATTERN], 8u);
    EXPECT_EQ(cape[VN_CAPE_VARIANT], 31u);
    ASSERT_EQ(s_notices.size(), 1u);
    Click(FrameGetChild(picker, VN_PATTERN_CHILD_RIGHT));
    cape = Get(picker);
    EXPECT_EQ(cape[VN_CAPE_PATTERN], 0u);
    EXPECT_EQ(cape[VN_CAPE_VARIANT], 0u);

    // The picker was created before there was a guild, so these two checks show that the flags are
    // looked up when the cape is asked for, not stored at creation.
    OwnGuild(10, {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(Get(picker)[VN_CAPE_FLAGS], 0u) << "a guild below level 20 has no cape";
    OwnGuild(20, {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(Get(picker)[VN_CAPE_FLAGS], 7u);

    // The start cape supplies pattern and variant.
    const uint32_t start[VN_CAPE_WORDS] = {0, 0, 0, 6, 20, 0, 0};
    const uint32_t loaded = Picker(VnGuildTabardPatternProc, start);
    EXPECT_EQ(Get(loaded)[VN_CAPE_PATTERN], 6u);
    EXPECT_EQ(Get(loaded)[VN_CAPE_VARIANT], 20u);
}

TEST_F(GuildCapeTest, EmblemStripHasOneCellPerValidEmblemAndMarksTheSelection) {
    // The emblem codes and bounds below assume this count, so the test stops here if it differs.
    ASSERT_EQ(ConstGuildGetValidEmblemCount(), 172u);
    const uint32_t plain = Picker(VnGuildTabardEmblemProc, nullptr);
    EXPECT_EQ(Marked(plain), 0u);
    EXPECT_EQ(Get(plain)[VN_CAPE_EMBLEM], 0u);
    // Removed before the next picker takes the same child code.
    FrameDestroy(plain);

    const uint32_t start[VN_CAPE_WORDS] = {0, 0, 0, 0, 0, 150, 0};
    const uint32_t picker = Picker(VnGuildTabardEmblemProc, start);
    EXPECT_EQ(Marked(picker), 150u);
    EXPECT_EQ(Get(picker)[VN_CAPE_EMBLEM], 150u);

    // Randomizing never keeps the emblem, never names 172 or 173 and does
    // not notify.
    s_notices.clear();
    // Many rounds, because a repeated emblem or one past the end would turn up in just a few of
    // the draws.
    for (uint32_t round = 0; round < 400; ++round) {
        const uint32_t before = Query(picker, VN_EMBLEM_MSG_GET_SELECTION);
        FrameSendMessage(picker, VN_PICKER_MSG_RANDOMIZE, nullptr, nullptr);
        const uint32_t after = Query(picker, VN_EMBLEM_MSG_GET_SELECTION);
        ASSERT_NE(after, before);
        ASSERT_LT(after, 172u);
    }
    EXPECT_TRUE(s_notices.empty());
    // The marked cell has to follow the selection, even though no notification was sent.
    EXPECT_EQ(Marked(picker), Query(picker, VN_EMBLEM_MSG_GET_SELECTION));
}

// The strip is scrolled to the chosen emblem by the picker's timer once it
// has a scroll range: a timer before the first layout leaves it.
TEST_F(GuildCapeTest, EmblemFarRightIsScrolledIntoViewOnceTheStripHasItsSize) {
    const uint32_t start[VN_CAPE_WORDS] = {0, 0, 0, 0, 0, 150, 0};
    const uint32_t picker = Picker(VnGuildTabardEmblemProc, start);
    const uint32_t view = FrameGetChild(picker, VN_EMBLEM_CHILD_VIEW);
    // Sends the timer message straight to the picker, so the test decides when it fires and does
    // not wait for real time.
    auto fire = [&] {
        FrameMsgTimer timer = {VN_EMBLEM_TIMER, VN_EMBLEM_TIMER_SECONDS};
        IFrameSend(FrameFromId(picker), FRAME_MSG_TIMER, &timer, nullptr);
    };
    auto scroll = [&] {
        CtlViewScrollData data = {};
        FrameSendMessage(view, CTL_VIEW_MSG_GET_SCROLL_DATA_H, nullptr, &data);
        return data;
    };
    // No layout has run yet, so the range is 0 and there is nowhere to scroll to.
    fire();
    EXPECT_EQ(scroll().rangeMax, 0);
    EXPECT_EQ(scroll().pos, 0);

    // The late first layout: a strip 256 wide and two cells high.
    FrameSetRect(Parent(), {0, 0}, {400, 300});
    FrameSetRect(picker, {0, 0}, {256, 128 + 24});
    FrameSetRect(view, {0, 0}, {256, 128 + 24});
    FrameLayoutPass();
    // Without a range the position check below would say nothing about the timer.
    ASSERT_GT(scroll().rangeMax, 0);
    fire();
    // Emblem 150 is cell 64 of the second row (86 and 86): its left edge
    // 64 x 64 units into the strip.
    EXPECT_EQ(scroll().pos, 64 * 64);
    EXPECT_EQ(Marked(picker), 150u);
}

// Follows one open page from no guild to a guild and back; the page has to switch modes on the
// broadcasts without being opened again.
TEST_F(GuildCapeTest, PageWithoutGuildWaitsForOneAndThenBuildsTheEditor) {
    const uint32_t page = OpenPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(Query(page, VN_TABARD_MSG_GET_MODE), VN_TABARD_MODE_EMPTY);
    EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_CANCEL));
    EXPECT_FALSE(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT));

    OwnGuild(5);
    // Rank 5 and 1000 gold against the default fee of 500 satisfy the other Accept rules, so the
    // button depends on the design alone.
    Ctx()->playerRank = 5;
    Gold(1000);
    // The editor is built inside this broadcast, so an assertion from its construction is caught
    // here and reported.
    const auto failure = vhtest::CatchAssertion([] { FrameBroadcastMessage(GUILD_MSG_OWN_SET, nullptr, nullptr); });
    ASSERT_FALSE(failure) << failure->expression;
    EXPECT_EQ(Query(page, VN_TABARD_MSG_GET_MODE), VN_TABARD_MODE_FULL);
    EXPECT_TRUE(FrameGetChild(page, VN_TABARD_CHILD_DOLL));
    EXPECT_TRUE(AcceptEnabled(page)) << "a guild without a cape: any design may be stored";

    // The index is cleared before the broadcast, because the page should find no guild when it
    // handles the message.
    Ctx()->ownGuildIndex = 0;
    FrameBroadcastMessage(GUILD_MSG_OWN_LEFT, nullptr, nullptr);
    EXPECT_EQ(Query(page, VN_TABARD_MSG_GET_MODE), VN_TABARD_MODE_EMPTY);
    EXPECT_FALSE(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT));
}

TEST_F(GuildCapeTest, GuildWithoutCapeStartsFromTheReferenceDraws) {
    // Each case holds two seeds, the six drawn words of the opening design and the six after one
    // press of the random button. The flags word is not drawn and is checked separately.
    static const struct Case {
        uint32_t seed1, seed2;
        uint32_t first[6], second[6];
    } cases[] = {
#include "game/ui/game/vendor/vnguildtabard_draws.inc"
    };
    OwnGuild(5);
    for (const Case& c : cases) {
        // Has to come right before OpenPage, since the opening design is drawn while the page is
        // built.
        RandomSeed(c.seed1, c.seed2);
        const uint32_t page = OpenPage();
        ASSERT_TRUE(page);
        auto cape = PageCape(page);
        for (uint32_t word = 0; word < 6; ++word)
            EXPECT_EQ(cape[word], c.first[word]) << "seed " << c.seed1 << " word " << word;
        // Not seeded again: the second design continues the random sequence where the first one
        // stopped.
        Click(FrameGetChild(page, VN_TABARD_CHILD_RANDOM));
        cape = PageCape(page);
        for (uint32_t word = 0; word < 6; ++word)
            EXPECT_EQ(cape[word], c.second[word]) << "seed " << c.seed1 << " word " << word;
        EXPECT_EQ(cape[VN_CAPE_FLAGS], 0u);
        // Closes the window, so that the next case builds a new page and draws its opening design
        // afresh.
        FrameDestroy(FrameGetChild(m_view, VENDOR_WINDOW_CODE));
    }
}

TEST_F(GuildCapeTest, AcceptFollowsRankGoldDesignAndPendingRequest) {
    const std::vector<uint32_t> current = {0x12, 0x34, 0x56, 2, 9, 40, 1};
    // Level 20 is needed for the cape to count; below it the page would treat the guild as having
    // none.
    OwnGuild(20, current);
    Ctx()->playerRank = 4;
    Gold(1000);
    const uint32_t page = OpenPage(500);
    ASSERT_TRUE(page);
    EXPECT_EQ(PageCape(page), current) << "the editor starts from the guild's cape";
    const uint32_t doll = FrameGetChild(page, VN_TABARD_CHILD_DOLL);
    ASSERT_TRUE(doll);
    // Pushed on after the page is built, so capes sent to the doll during construction are not
    // recorded and the count below starts at zero.
    FrameSubclass(doll, DollRecorderProc, 0);
    // Zoom alternates the close and the whole framing, the close one first.
    for (int press = 0; press < 4; ++press)
        Click(FrameGetChild(page, VN_TABARD_CHILD_ZOOM));
    const std::vector<uint32_t> views = {60, 10, 60, 10};
    EXPECT_EQ(s_dollViews, views);
    EXPECT_FALSE(AcceptEnabled(page)) << "rank 4, and the design equals the cape";

    // One small step right takes 2/9 to 2/10, so the design now differs and rank is the remaining
    // obstacle.
    Click(FrameGetChild(FrameGetChild(page, VN_TABARD_CHILD_PATTERN), VN_PATTERN_CHILD_RIGHT));
    EXPECT_EQ(PageCape(page)[VN_CAPE_VARIANT], 10u);
    ASSERT_EQ(s_dollCapes.size(), 1u) << "a picker's change dresses the doll";
    EXPECT_EQ(s_dollCapes[0], PageCape(page));
    EXPECT_FALSE(AcceptEnabled(page)) << "rank 4";
    // Set in the context before the broadcast, so that the stored rank and the one in the message
    // agree.
    Ctx()->playerRank = 5;
    uint32_t rank = 5;
    FrameBroadcastMessage(GUILD_MSG_RANK, &rank, nullptr);
    EXPECT_TRUE(AcceptEnabled(page)) << "a rank change re-evaluates at once";

    // The fee is 500: 499 is one short, and exactly 500 is enough.
    Gold(499);
    FrameBroadcastMessage(ITEM_UI_GOLD, nullptr, nullptr);
    EXPECT_FALSE(AcceptEnabled(page));
    Gold(500);
    FrameBroadcastMessage(ITEM_UI_GOLD, nullptr, nullptr);
    EXPECT_TRUE(AcceptEnabled(page));

    // Back to the guild's own design: nothing to store.
    Click(FrameGetChild(FrameGetChild(page, VN_TABARD_CHILD_PATTERN), VN_PATTERN_CHILD_LEFT));
    EXPECT_FALSE(AcceptEnabled(page));
    // The large arrow takes pattern 2 to 1 and leaves variant 9, which is the design expected in
    // the request below.
    Click(FrameGetChild(FrameGetChild(page, VN_TABARD_CHILD_PATTERN), VN_PATTERN_CHILD_LEFT_LARGE));
    ASSERT_TRUE(AcceptEnabled(page));

    // Empties the recording, so that the next call returns just what Accept sends.
    Sent();
    Click(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The message number, the fee and then the seven cape words in record order, with the flags
    // taken from the guild's cape.
    const std::vector<uint32_t> want = {54, 500, 0x12, 0x34, 0x56, 1, 9, 40, 1};
    EXPECT_EQ(sent[0], want);
    EXPECT_FALSE(AcceptEnabled(page)) << "pending";
    // A second press while the request is pending must not send it again.
    Click(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT));
    EXPECT_TRUE(Sent().empty());

    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_GUILD_TABARD, 3);
    EXPECT_TRUE(AcceptEnabled(page)) << "a refusal lets the leader try again";
    EXPECT_TRUE(FrameGetChild(page, 10)) << "the error box";
    // After the refusal the same design goes out once more, and this time it is answered with a
    // close.
    Click(FrameGetChild(page, VN_TABARD_CHILD_ACCEPT));
    EXPECT_EQ(Sent().size(), 1u);
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_GUILD_TABARD);
    EXPECT_FALSE(FrameGetChild(m_view, VENDOR_WINDOW_CODE)) << "success closes the vendor window";
}

TEST_F(GuildCapeTest, OutOfRangeCapeIsBroughtIntoRangeForThePickers) {
    // Pattern 12, variant 40 and emblem 173 are out of range and become 0; the colours and flags
    // are valid and stay.
    OwnGuild(20, {0x12, 0x34, 0x56, 12, 40, 173, 1});
    Ctx()->playerRank = 5;
    Gold(1000);
    // With a fee of 0, gold cannot be what decides the button.
    const uint32_t page = OpenPage(0);
    ASSERT_TRUE(page);
    const std::vector<uint32_t> want = {0x12, 0x34, 0x56, 0, 0, 0, 1};
    EXPECT_EQ(PageCape(page), want);
    EXPECT_EQ(Marked(FrameGetChild(page, VN_TABARD_CHILD_EMBLEM)), 0u);
    EXPECT_TRUE(AcceptEnabled(page)) << "the design differs from the cape the server holds";
}

}  // namespace
