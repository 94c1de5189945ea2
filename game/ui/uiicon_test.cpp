/*
 * Runs the icon caches and the cell painting against recorders in place of real models and image
 * lists. The fake loaders append a line to s_loads and the fake paint operations append one to
 * s_paint; the tests compare these lines through Loads() and Paint(), which also empty the record,
 * so a comparison covers just the steps since the last one. The caches are reached by kind and
 * outlive a test, so the fixture installs the fake loaders before each test, then empties the
 * caches and restores the production loaders. One test puts the production loaders back and counts
 * log lines instead.
 */
#include "game/ui/uiicon.h"

#include <string>
#include <vector>

#include "engine/gr/grtex2d.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"

namespace {

// The fake loaders: every load is recorded, each key gets its own colour.
std::vector<std::string> s_loads;

// A one-colour texture whose colour follows from the arguments.
HGrTexture FakeTexture(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // The low 24 bits carry the mix and the alpha stays full: a = 1 with the rest 0 gives
    // 0xFF3779B1. The multiplier is odd, so ids below 2^24 that differ only in a cannot share a
    // colour.
    const GrColor color = {0xFF000000u | (((a * 0x9E3779B1u) ^ (b << 16) ^ (c << 8) ^ d) & 0xFFFFFFu)};
    return GrBuildTextureColor(&color);
}

HGrTexture FakeLoad(uint32_t id) {
    s_loads.push_back("id " + std::to_string(id));
    return FakeTexture(id, 0, 0, 0);
}

HGrTexture FakeLoadIndexed(uint32_t index, uint32_t extra) {
    // Index and extra are recorded apart: 12 with extra 1 reads "index 12+1", though the cache
    // files it under 12 * 340 + 1 = 4081.
    s_loads.push_back("index " + std::to_string(index) + "+" + std::to_string(extra));
    return FakeTexture(index, 0, 0, extra);
}

// SetLoaders stores just the pointer, so the table has to outlive its use by the caches.
const UiIconLoaders FAKE_LOADERS = {FakeLoad, FakeLoadIndexed};

// The painting as lines: "copy <overlay> mode <m>", "blt <source> @x,y",
// "adjust b c h s v".
std::vector<std::string> s_paint;
// Set by a test to the cache's own handle so that Source can recognise it; it holds no reference
// of its own.
HGrTexture s_skillTexture;
HGrTexture s_cellTexture;

// Tells textures apart by handle. Whatever is neither the latest cell texture nor the chosen
// skill's icon reads "other", such as the placeholder or a second skill's icon.
const char* Source(HGrTexture texture) {
    return texture == s_cellTexture ? "cell" : texture == s_skillTexture ? "skill" : "other";
}

// The lambdas stand in the member order of UiIconPaintOps: copy, bltCell, cellTexture,
// adjustColor, openTexture.
const UiIconPaintOps FAKE_OPS = {
    [](HFrameImageList, uint32_t, HFrameImageList src, uint32_t srcCell, uint32_t mode) {
        // The recorded line names the overlay cell but not its list, so the list is checked here.
        EXPECT_EQ(src, IUiIconOverlays());
        s_paint.push_back("copy " + std::to_string(srcCell) + " mode " + std::to_string(mode));
    },
    [](HFrameImageList, uint32_t, HGrTexture source, const int32_t pos[2]) {
        s_paint.push_back(std::string("blt ") + Source(source) + " @" + std::to_string(pos[0]) + "," +
                          std::to_string(pos[1]));
    },
    [](HFrameImageList, uint32_t) {
        // The handle is remembered so that the adjust and blt steps that follow on it are recorded
        // as "cell".
        s_cellTexture = FakeTexture(1, 2, 3, 4);
        return s_cellTexture;
    },
    [](HGrTexture texture, float b, float c, float h, float s, float v) {
        char text[96];
        // %g drops trailing zeros, hence "0.25" and "1" in the expected lines.
        std::snprintf(text, sizeof(text), "adjust %s %g %g %g %g %g", Source(texture), b, c, h, s, v);
        s_paint.push_back(text);
    },
    [](const wchar_t*, uint32_t flags) {
        // The file name is left out of the record; just the flags tell one kind of opening from
        // another.
        s_paint.push_back("open " + std::to_string(flags));
        return FakeTexture(9, 9, 9, 9);
    },
};

class UiIconTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_loads.clear();
        s_paint.clear();
        for (uint32_t kind = 0; kind < UI_ICON_KINDS; ++kind)
            IUiIconCache((UiIconKind)kind).SetLoaders(&FAKE_LOADERS);
    }
    void TearDown() override {
        // Swapping the loaders does not drop entries, so without this a later test would be served
        // textures the fakes made for the same ids.
        UiIconShutdown();
        IUiIconSetPaintOps(nullptr);
        for (uint32_t kind = 0; kind < UI_ICON_KINDS; ++kind)
            IUiIconCache((UiIconKind)kind).SetLoaders(IUiIconDefaultLoaders((UiIconKind)kind));
        UiRootFrameTest::TearDown();
    }
    static std::vector<std::string> Loads() {
        std::vector<std::string> loads;
        // Swapping with an empty vector takes the lines and clears the record in one step. A bare
        // call, as in SkillCacheHoldsSixtyFour, throws them away.
        loads.swap(s_loads);
        return loads;
    }
    static std::vector<std::string> Paint() {
        std::vector<std::string> paint;
        paint.swap(s_paint);
        return paint;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(UiIconTest, ItemCacheEvictsTheLeastRecentlyUsed) {
    UiIconCache& cache = IUiIconCache(UI_ICON_ITEM);
    for (uint32_t id = 1; id <= 54; ++id)
        HandleClose(UiIconGetItem(id));
    EXPECT_EQ(cache.Count(), 54u);
    EXPECT_EQ(Loads().size(), 54u);
    // Using 1 again makes 2 the least recently used; the last used costs nothing.
    HandleClose(UiIconGetItem(1));
    HandleClose(UiIconGetItem(1));
    EXPECT_EQ(Loads(), Lines{});
    // The order is now 2, 3, ... 54, 1: a hit moves the entry to the end of the use list.
    EXPECT_EQ(cache.KeyAt(0), 2u);
    // The 55th distinct icon evicts 2.
    HandleClose(UiIconGetItem(55));
    EXPECT_EQ(Loads(), (Lines{"id 55"}));
    EXPECT_EQ(cache.Count(), 54u);
    EXPECT_FALSE(cache.Contains(2));
    EXPECT_TRUE(cache.Contains(1));
    EXPECT_TRUE(cache.Contains(55));
    // Asking again for the icon just used evicts nothing.
    HandleClose(UiIconGetItem(55));
    EXPECT_EQ(Loads(), Lines{});
    // 3 is now at the head, so it would have been the one to go.
    EXPECT_TRUE(cache.Contains(3));
    // 2 is built again.
    HandleClose(UiIconGetItem(2));
    EXPECT_EQ(Loads(), (Lines{"id 2"}));
    EXPECT_FALSE(cache.Contains(3));
}

// A control's duplicate keeps the texture alive after the cache let go.
TEST_F(UiIconTest, EvictedTextureLivesWhileHeld) {
    HGrTexture held = UiIconGetItem(7);
    const uint32_t id = IGrTextureGetId(held);
    EXPECT_NE(id, 0u);
    // Ids 100 to 152 fill the remaining 53 places; 153 then pushes out 7, the oldest.
    for (uint32_t i = 100; i < 100 + 54; ++i)
        HandleClose(UiIconGetItem(i));
    EXPECT_FALSE(IUiIconCache(UI_ICON_ITEM).Contains(7));
    EXPECT_EQ(IGrTextureGetId(held), id);
    HandleClose(held);
}

TEST_F(UiIconTest, IndexedAndUnlockKeys) {
    // One PvP item with two extra values: two entries, two loads.
    HGrTexture a = UiIconGetPvpItem(12, 1);
    HGrTexture b = UiIconGetPvpItem(12, 2);
    HGrTexture again = UiIconGetPvpItem(12, 1);
    // The third call repeats the key of the first and so loads nothing.
    EXPECT_EQ(Loads(), (Lines{"index 12+1", "index 12+2"}));
    EXPECT_EQ(IUiIconCache(UI_ICON_PVP_ITEM).Count(), 2u);
    EXPECT_TRUE(IUiIconCache(UI_ICON_PVP_ITEM).Contains(12 * 340 + 2));
    EXPECT_EQ(IGrTextureGetId(a), IGrTextureGetId(again));
    EXPECT_NE(IGrTextureGetId(a), IGrTextureGetId(b));
    HandleClose(a);
    HandleClose(b);
    HandleClose(again);
    HandleClose(UiIconGetUnlock(12));
    // An unlock loads by plain id and lives in its own cache, so the same number 12 does not meet
    // the PvP item's entries.
    EXPECT_EQ(Loads(), (Lines{"id 12"}));
    EXPECT_EQ(IUiIconCache(UI_ICON_UNLOCK).Count(), 1u);
    EXPECT_EQ(IUiIconCache(UI_ICON_PVP_ITEM).Count(), 2u);
}

TEST_F(UiIconTest, SkillCacheHoldsSixtyFour) {
    for (uint32_t id = 1; id <= 64; ++id)
        HandleClose(UiIconGetSkill(id));
    EXPECT_EQ(IUiIconCache(UI_ICON_SKILL).Count(), 64u);
    // Discards the 64 lines of the filling, so that the next comparison sees the load of 65 alone.
    Loads();
    HandleClose(UiIconGetSkill(65));
    EXPECT_EQ(Loads(), (Lines{"id 65"}));
    EXPECT_EQ(IUiIconCache(UI_ICON_SKILL).Count(), 64u);
    EXPECT_FALSE(IUiIconCache(UI_ICON_SKILL).Contains(1));
}

TEST_F(UiIconTest, ForgetItem) {
    uint32_t broadcast = 0;
    // The frame procedure is a lambda without captures; a static pointer is how it reaches the
    // local variable.
    static uint32_t* s_broadcast;
    s_broadcast = &broadcast;
    const uint32_t listener = FrameCreate(m_root, 0, 77,
                                          [](const FrameMsgHdr* hdr, void* param, void* out) {
                                              // Registering while the frame is created has the
                                              // listener in place before the first
                                              // UiIconForgetItem below.
                                              if (hdr->msgId == FRAME_MSG_CREATE)
                                                  FrameRegisterBroadcast(hdr->frameId, UI_MSG_ITEM_ICON_CHANGED);
                                              if (hdr->msgId == UI_MSG_ITEM_ICON_CHANGED)
                                                  *s_broadcast = *static_cast<const uint32_t*>(param);
                                              return FrameDefProc(hdr, param, out);
                                          },
                                          nullptr, nullptr);
    // No entry: still broadcast.
    UiIconForgetItem(31);
    EXPECT_EQ(broadcast, 31u);
    HandleClose(UiIconGetItem(32));
    UiIconForgetItemQuiet(32);
    // Still the 31 from before: the quiet form drops the entry without telling anyone.
    EXPECT_EQ(broadcast, 31u);
    EXPECT_EQ(IUiIconCache(UI_ICON_ITEM).Count(), 0u);
    HandleClose(UiIconGetItem(32));
    UiIconForgetItem(32);
    EXPECT_EQ(broadcast, 32u);
    // Two loads of 32 prove that the quiet call really removed the entry. Forgetting itself loads
    // nothing, so 31 does not appear.
    EXPECT_EQ(Loads(), (Lines{"id 32", "id 32"}));
    FrameDestroy(listener);
}

TEST_F(UiIconTest, ZeroIdsAreFatal) {
    EXPECT_ASSERTS(UiIconGetItem(0), "itemId");
    EXPECT_ASSERTS(UiIconGetPvpItem(0, 3), "pvpIndex");
    EXPECT_ASSERTS(UiIconGetUnlock(0), "unlockIndex");
    EXPECT_ASSERTS(IUiIconCache(UI_ICON_SKILL).Get(0), "id");
    // An extra value does not make up for a zero index: the index is tested before the key is
    // formed.
    EXPECT_ASSERTS(IUiIconCache(UI_ICON_PVP_ITEM).GetIndexed(0, 5), "id");
    EXPECT_ASSERTS(UiIconCache(&FAKE_LOADERS, 0), "maxCount");
    // The assertions come before the lookup, so no loader has run.
    EXPECT_EQ(Loads(), Lines{});
}

// The production loaders through the composite system: models without a
// UI picture show the fallback icon, each key is loaded once.
TEST_F(UiIconTest, ProductionLoadersLoadEachKeyOnce) {
    for (uint32_t kind = 0; kind < UI_ICON_KINDS; ++kind)
        IUiIconCache((UiIconKind)kind).SetLoaders(IUiIconDefaultLoaders((UiIconKind)kind));
    vhtest::LogCapture log;
    HGrTexture a = UiIconGetPvpItem(1, 0);
    HGrTexture b = UiIconGetPvpItem(1, 1);
    HGrTexture c = UiIconGetUnlock(1);
    EXPECT_TRUE(a && b && c);
    const auto loads = [&log] {
        return log.Count(LOG_DIAGNOSTIC, L"LoadUiTexture(): ");
    };
    // Three distinct entries: PvP keys 340 and 341, and unlock 1 in its own cache.
    EXPECT_EQ(loads(), 3u);
    HGrTexture again = UiIconGetPvpItem(1, 0);
    EXPECT_EQ(loads(), 3u) << "a cached key loads nothing";
    // Out-of-range rows give no icon and no entry.
    EXPECT_EQ(UiIconGetPvpItem(ITEM_PVP_ITEM_COUNT, 0), nullptr);
    EXPECT_EQ(UiIconGetUnlock(ITEM_PVP_UNLOCK_COUNT + 4), nullptr);
    // Lookup returns a loader's null without making an entry, so the refused row leaves the count
    // at 2.
    EXPECT_EQ(IUiIconCache(UI_ICON_PVP_ITEM).Count(), 2u);
    // The repeated request also handed out a reference of its own, so it is closed like the
    // others.
    for (HGrTexture t : {a, b, c, again})
        HandleClose(t);
}

// Finds the lowest skill id that has an image file and whose elite flag matches, or 0 when there
// is none. The search starts at 1 because 0 stands for the empty slot.
uint32_t FindSkill(bool elite) {
    for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
        const SkillData* row = ConstSkillGet(id);
        if (((row->flags & SKILLFLAG_ELITE) != 0) == elite && row->imageFile && row->imageFile[0])
            return id;
    }
    return 0;
}

TEST_F(UiIconTest, PaintSkillLaysTheFramesInOrder) {
    UiIconInit();
    EXPECT_ASSERTS(UiIconInit(), "!s_overlaysSkills");
    IUiIconSetPaintOps(&FAKE_OPS);
    HFrameImageList list = UiIconCreate(2, 0);
    const uint32_t elite = FindSkill(true);
    const uint32_t plain = FindSkill(false);
    ASSERT_TRUE(elite && plain);
    // Get returns the cache's own handle, so it is not closed here. Loading it before the painting
    // lets the recorder name this icon "skill".
    s_skillTexture = IUiIconCache(UI_ICON_SKILL).Get(elite);
    // Elite: normal frame, then the elite frame blended over it; flag 1
    // desaturates the finished cell.
    UiIconPaintSkill(list, 0, elite, UI_ICON_DIMMED);
    EXPECT_EQ(Paint(), (Lines{"blt skill @4,4", "copy 0 mode 2", "copy 2 mode 3", "adjust cell 0 1 0 0.25 1",
                              "blt cell @0,0"}));
    UiIconPaintSkill(list, 1, plain, UI_ICON_MARK_A | UI_ICON_MARK_B);
    // The marks are laid 4 before 3, whatever the order of the flags in the call.
    EXPECT_EQ(Paint(), (Lines{"blt other @4,4", "copy 0 mode 2", "copy 4 mode 3", "copy 3 mode 3"}));
    UiIconPaintSkill(list, 1, 0, 0);
    EXPECT_EQ(Paint(), (Lines{"copy 1 mode 2"}));
    // The placeholder is opened once and kept.
    UiIconPaintSkill(list, 1, 0, UI_ICON_PLACEHOLDER);
    UiIconPaintSkill(list, 1, 0, UI_ICON_PLACEHOLDER);
    // One "open" for two paintings: the second reuses the texture of the first.
    EXPECT_EQ(Paint(), (Lines{"open 0", "blt other @0,0", "copy 0 mode 2", "blt other @0,0", "copy 0 mode 2"}));
    UiIconPaintFile(list, 0, L"x");
    EXPECT_EQ(Paint(), (Lines{"open 80", "blt other @0,0", "copy 0 mode 2"}));
    EXPECT_ASSERTS(UiIconPaintFile(list, 0, L""), "filename && filename[0]");
    HandleClose(list);
}

}  // namespace
