// The composite base and monster composites: equip slots, costumes, linked
// items and their scale, the pending list, and monsters' scales and shared
// hue-shifted skins. Items come from the real item client.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/gr/grtex2d.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpsmonster.h"
#include "game/composite/cpstex_int.h"
#include "game/const/consteffect.h"
#include "game/const/constitem.h"
#include "game/item/itemtest.h"
#include "game/mission/missioncli_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// Drives composites through their public calls and checks both the slot bookkeeping and the models
// that result. The fixture registers items with the item client, writes placeholder files for
// those that must link, and remembers files and composites so that TearDown can release them. A
// typical test makes items, passes a composite to Own, calls CompositeBaseSetSlot, and flushes
// before it looks at models, because links change only in the flush. CRecordingComposite serves
// where the order of the slot hooks matters, and the monster tests record texture calls through a
// hook instead.
const float kCpsOrigin[3] = {0, 0, 0};

// A composite of a profession that records its slot operations as
// "add 3", "remove 3", "update 3".
class CRecordingComposite : public CCompositeBase {
public:
    CRecordingComposite(HModel model, uint32_t profession)
        : CCompositeBase(model), m_profession(profession) {}
    // Each override notes the call first and then runs the base version, so the link points behave
    // as in a plain composite.
    void SlotAdded(uint32_t slot) override {
        ops.push_back("add " + std::to_string(slot));
        CCompositeBase::SlotAdded(slot);
    }
    void SlotRemoved(uint32_t slot) override {
        ops.push_back("remove " + std::to_string(slot));
        CCompositeBase::SlotRemoved(slot);
    }
    void SlotUpdated(uint32_t slot) override {
        ops.push_back("update " + std::to_string(slot));
        CCompositeBase::SlotUpdated(slot);
    }
    // Read anew at each CompositeBaseSetSlot; a value from 1 to 10 turns the costume rules on.
    uint32_t Profession() override { return m_profession; }

    // Tests clear this after their preparations, so that the list holds just the calls under test.
    std::vector<std::string> ops;

private:
    uint32_t m_profession;
};

class CompositeBaseTest : public itemtest::ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        // The models and the log read the context's clock.
        TimeSetReal(TimeSecondsToFileTime(800000000), 0);
    }
    void TearDown() override {
        // Composites go first, since they hold model handles; their files, the texture hook and
        // the caches follow. Resetting the hook and the caches keeps one test's recorder and skins
        // out of the next.
        for (CCompositeBase* composite : m_composites)
            composite->DecRef();
        m_composites.clear();
        for (uint32_t fileId : m_files)
            ArchiveDeleteFile(nullptr, fileId);
        CompositeTexSetTestHooks(nullptr);
        CompositeTextureCacheClear();
        ItemTest::TearDown();
    }
    template <class T>
    T* Own(T* composite) {
        // A new composite starts without a reference, so this one keeps it alive and the DecRef in
        // TearDown destroys it. The pointer type is kept, which lets tests reach members such as
        // ops.
        composite->IncRef();
        m_composites.push_back(composite);
        return composite;
    }
    // A model file in the archive (any bytes: the model is the placeholder).
    void StoreModelFile(uint32_t fileId) {
        HFile file = FileHandleOpenId(fileId, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        const char bytes[] = "not a model";
        // sizeof counts the closing zero too, so 12 bytes are written.
        EXPECT_TRUE(FileHandleWrite(file, bytes, sizeof(bytes)));
        HandleClose(file);
        // Remembered only after a successful open, since the ASSERT_TRUE above leaves this helper
        // early when the file cannot be opened.
        m_files.push_back(fileId);
    }
    // An item whose file is in the archive.
    void LinkedItem(uint32_t itemId, uint32_t type, uint32_t dyeWord = ITEM_COLOR_IDENTITY) {
        // The file id is 0x70000 plus the item id, so item 21 uses 0x70015 and items with
        // different ids never share a file.
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 0x70000 + itemId, type, 0, dyeWord, 0, 0, 0, 0,
                                        &existed));
        StoreModelFile(0x70000 + itemId);
    }
    // Registers the item without writing a file. That is enough for types with no link point,
    // whose file is never looked up, and it is how a missing file is produced on purpose.
    void Item(uint32_t itemId, uint32_t fileId, uint32_t type, uint32_t dyeWord) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, fileId, type, 0, dyeWord, 0, 0, 0, 0, &existed));
    }
    HModel Character(float scale) {
        HModel model = ModelCreate(L"cpsbase_character.mdl", kCpsOrigin, 0, nullptr);
        // Sets the current scale only. The base scale has to stay 1.0, or CompositeLinkScale would
        // return it and never look at the span.
        ModelSetScale(model, scale);
        return model;
    }

    std::vector<CCompositeBase*> m_composites;
    std::vector<uint32_t> m_files;
};

TEST_F(CompositeBaseTest, ItemTypesChooseTheirLinkPoints) {
    struct Case {
        uint32_t type;
        std::vector<uint32_t> points;
    };
    // The last row holds types outside the table, which must give no point at all.
    const Case cases[] = {
        {1, {1}}, {2, {1}}, {6, {1}}, {22, {1}}, {26, {1}}, {27, {1}}, {28, {1}}, {36, {1}},
        {42, {1}}, {5, {0}}, {12, {0}}, {15, {0}}, {35, {0}}, {16, {2}}, {24, {3}}, {32, {0, 1}},
        {0, {}}, {3, {}}, {11, {}}, {45, {}}, {255, {}},
    };
    for (const Case& c : cases) {
        // 99 is no link point, so an entry that is counted but never written would show up in the
        // comparison.
        uint32_t points[2] = {99, 99};
        const uint32_t count = CompositeLinkPointsOfType(c.type, points);
        EXPECT_EQ(std::vector<uint32_t>(points, points + count), c.points) << c.type;
    }
}

TEST_F(CompositeBaseTest, LinkedItemsScaleToTheCharactersSpan) {
    struct Case {
        float base, span, scale;
    };
    // Both edges of the band, 48 and 96, give 1.0. A span of 64.8 would be 0.9 by division but
    // lies inside the band, 43.2 is 0.6 and is raised to 0.8, and a base scale of 1.5 wins
    // whatever the span is.
    const Case cases[] = {
        {1.0f, 40, 0.8f},  {1.0f, 60, 1.0f},  {1.0f, 90, 1.0f},  {1.0f, 100, 1.2f},
        {1.0f, 48, 1.0f},  {1.0f, 96, 1.0f},  {1.0f, 47, 0.8f},  {1.0f, 64.8f, 1.0f},
        {1.0f, 43.2f, 0.8f}, {1.0f, 97, 1.2f}, {1.0f, 36, 0.8f}, {1.5f, 40, 1.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CompositeLinkScale(c.base, c.span), c.scale) << c.base << " " << c.span;

    // Through a character model: the placeholder's cylinder spans 72 units,
    // times the model's scale.
    LinkedItem(21, 2);
    // Dividing the wanted span by 72 gives the character's scale: 40 / 72 = 0.556, which
    // RebuildLinks turns back into a span of 40 and so a link scale of 0.8.
    for (const Case& c : {cases[0], cases[1], cases[2], cases[3]}) {
        SCOPED_TRACE(c.span);
        auto* composite = Own(new CCompositeBase(Character(c.span / 72.0f)));
        CompositeBaseSetSlot(composite, 1, 21, 0);
        CompositeBaseFlushPending();
        HModel link = CompositeBaseGetSlotModel(composite, 1);
        ASSERT_TRUE(link);
        // A tolerance is used because the span has been through a division and a multiplication.
        EXPECT_NEAR(ModelGetUniformScale(link), c.scale, 1e-5f);
        HandleClose(link);
    }
}

TEST_F(CompositeBaseTest, AnItemHeldInBothHandsIsLinkedTwice) {
    LinkedItem(7, 32);
    auto* composite = Own(new CCompositeBase(Character(1.0f)));
    // Clears the entry the constructor made, so that being pending further down can only come from
    // setting the slot.
    CompositeBaseFlushPending();
    EXPECT_FALSE(CompositeBaseIsPending(composite));

    CompositeBaseSetSlot(composite, 0, 7, 0);
    EXPECT_TRUE(CompositeBaseIsPending(composite));
    // Both points name slot 0, and the invalid mask is bit 0 plus bit 1, that is 3. No model
    // exists before the flush.
    EXPECT_EQ(composite->m_linkSlots[0], 0);
    EXPECT_EQ(composite->m_linkSlots[1], 0);
    EXPECT_EQ(composite->m_linkInvalid, 3u);
    CompositeBaseFlushPending();
    EXPECT_FALSE(CompositeBaseIsPending(composite));
    ASSERT_TRUE(composite->m_linkModels[0]);
    ASSERT_TRUE(composite->m_linkModels[1]);
    // Each hand gets a model of its own, created in its own pass of the rebuild loop.
    EXPECT_NE(composite->m_linkModels[0], composite->m_linkModels[1]);
    EXPECT_FALSE(composite->m_linkModels[2]);
    EXPECT_EQ(CompositeBaseGetSlotItem(composite, 0), 7u);
    HModel shown = CompositeBaseGetSlotModel(composite, 0);
    EXPECT_TRUE(shown);
    // CompositeBaseGetSlotModel hands out a new handle, which the test must close; the composite
    // keeps its own.
    HandleCloseSafe(shown);

    CompositeBaseSetSlot(composite, 0, 0, 0);
    // Emptying the slot only frees the points. The two models are closed in this flush.
    CompositeBaseFlushPending();
    EXPECT_FALSE(composite->m_linkModels[0]);
    EXPECT_FALSE(composite->m_linkModels[1]);
    EXPECT_EQ(composite->m_linkSlots[0], COMPOSITE_LINK_NONE);
    EXPECT_EQ(composite->m_linkSlots[1], COMPOSITE_LINK_NONE);
    EXPECT_FALSE(CompositeBaseGetSlotModel(composite, 0));
}

TEST_F(CompositeBaseTest, AMissingFileLeavesThePointEmpty) {
    Item(8, 0x7F000, 2, ITEM_COLOR_IDENTITY);  // not in the archive
    auto* composite = Own(new CCompositeBase(Character(1.0f)));
    CompositeBaseSetSlot(composite, 1, 8, 0);
    CompositeBaseFlushPending();
    EXPECT_FALSE(composite->m_linkModels[1]);
    // The point still belongs to slot 1, but its invalid bit is gone: a missing file counts as
    // handled and is not tried again by itself.
    EXPECT_EQ(composite->m_linkSlots[1], 1);
    EXPECT_EQ(composite->m_linkInvalid, 0u);
}

TEST_F(CompositeBaseTest, TheSameItemAndColourQueueNothing) {
    LinkedItem(9, 2);
    auto* composite = Own(new CRecordingComposite(Character(1.0f), 3));
    CompositeBaseSetSlot(composite, 1, 9, 0);
    // Builds the link and empties the pending list, so that a later entry is the work of the call
    // being tested.
    CompositeBaseFlushPending();
    composite->ops.clear();

    CompositeBaseSetSlot(composite, 1, 9, 0);
    EXPECT_FALSE(CompositeBaseIsPending(composite));
    EXPECT_TRUE(composite->ops.empty());
    // A colour override is a change of the data: the point is rebuilt.
    CompositeBaseSetSlot(composite, 1, 9, 0x1234);
    // The item id is the same, so the slot is updated in place, without a remove and an add.
    EXPECT_EQ(composite->ops, (std::vector<std::string>{"update 1"}));
    EXPECT_TRUE(CompositeBaseIsPending(composite));
    EXPECT_EQ(CompositeBaseGetSlotData(composite, 1).dyeWord, 0x1234);
    EXPECT_TRUE(CompositeBaseGetSlotData(composite, 1).flags & COMPOSITE_ITEM_FLAG_DYE);
    CompositeBaseFlushPending();
    // The stored data now holds 0x1234 and the dye flag, so the same override again finds no
    // difference.
    CompositeBaseSetSlot(composite, 1, 9, 0x1234);
    EXPECT_FALSE(CompositeBaseIsPending(composite));
    // Emptying an empty slot does nothing either.
    composite->ops.clear();
    CompositeBaseSetSlot(composite, 0, 0, 0);
    EXPECT_TRUE(composite->ops.empty());
    // Nine slots are numbered 0 to 8, so 9 is the first index out of range.
    EXPECT_ASSERTS(CompositeBaseSetSlot(composite, 9, 0, 0), "slot < arrsize(m_slotItemId)");
}

// A costume body replaces the parts of slots 5, 3, 6 and 2 and, while the
// mission's "CostumeRefreshFix" is on (its default), slot 4 is set again.
TEST_F(CompositeBaseTest, CostumesReplaceTheBodyParts) {
    const uint32_t prof = 3;
    const uint32_t bodySet = 5, hatSet = 9;
    // The costume items' files are parts of their sets (of another
    // profession), as the costume items of the tables are.
    Item(40, ConstCostumeGetBodyPart(bodySet, 0, 2), 0, 0x0101);
    Item(41, ConstCostumeGetHatPart(hatSet, 4), 0, 0x0202);
    // Items 52 to 56 go into slots 2 to 6. Their type 0 has no link point, so their files need not
    // exist.
    for (uint32_t slot = 2; slot <= 6; ++slot)
        Item(50 + slot, 0x71000 + slot, 0, ITEM_COLOR_IDENTITY);

    struct Case {
        const char* name;
        bool setFix;
        uint32_t fix;
        std::vector<std::string> ops;
    };
    // Slot 7 was empty, so it is only added. The covered slots held items, so each is removed and
    // added, in the order in which CompositeBaseSetSlot goes through them.
    const std::vector<std::string> bodyOps = {"add 7",    "remove 5", "add 5",    "remove 3",
                                              "add 3",    "remove 6", "add 6",    "remove 2",
                                              "add 2"};
    // Slot 4 is removed and added again although its part stays the same, since any covering part
    // counts as a change.
    std::vector<std::string> withHat = bodyOps;
    withHat.insert(withHat.end(), {"remove 4", "add 4"});
    const Case cases[] = {
        {"refresh fix at its default", false, 0, withHat},
        {"refresh fix on", true, 1, withHat},
        {"refresh fix off", true, 0, bodyOps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without settings, so that the first one really reads the default.
        IMissionCliGetContext()->configValues.clear();
        if (c.setFix)
            IMissionCliGetContext()->configValues["CostumeRefreshFix"] = c.fix;
        // No character model is needed, because the test never flushes and looks only at the slot
        // data.
        auto* composite = Own(new CRecordingComposite(nullptr, prof));
        for (uint32_t slot = 2; slot <= 6; ++slot)
            CompositeBaseSetSlot(composite, slot, 50 + slot, 0);
        // The headgear goes on after slot 4 has its item, so this call has to set slot 4 again for
        // the override to appear there.
        CompositeBaseSetSlot(composite, 8, 41, 0);
        EXPECT_EQ(composite->m_slotOverride[4], ConstCostumeGetHatPart(hatSet, prof));
        composite->ops.clear();

        CompositeBaseSetSlot(composite, 7, 40, 0);
        EXPECT_EQ(composite->ops, c.ops);
        // Pairs of equip slot and costume part, the same mapping as in CpsBaseBodyPartOfSlot.
        const uint32_t parts[4][2] = {{5, 0}, {3, 1}, {6, 2}, {2, 3}};
        for (const auto& p : parts) {
            const uint32_t part = ConstCostumeGetBodyPart(bodySet, p[1], prof);
            EXPECT_EQ(composite->m_slotOverride[p[0]], part) << p[0];
            const ItemData& data = CompositeBaseGetSlotData(composite, p[0]);
            EXPECT_EQ(data.fileId, part);
            EXPECT_EQ(data.flags & COMPOSITE_OVERRIDE_FLAGS, COMPOSITE_OVERRIDE_FLAGS);
            EXPECT_EQ(data.dyeWord, 0x0101) << "the costume's colour";
            // The slot still remembers the hidden item, which is what brings it back when the
            // costume comes off.
            EXPECT_EQ(CompositeBaseGetSlotItem(composite, p[0]), 50 + p[0]);
        }
        // Slot 4 is dyed from the headgear in slot 8, so the body costume's 0x0101 must not reach
        // it.
        EXPECT_EQ(CompositeBaseGetSlotData(composite, 4).dyeWord, 0x0202);
        // The costume slot itself keeps the item's own file, that of profession 2; only the
        // covered slots are translated to the wearer's profession.
        EXPECT_EQ(composite->m_slotOverride[7], ConstCostumeGetBodyPart(bodySet, 0, 2));

        // Taking the costume off shows the items again.
        CompositeBaseSetSlot(composite, 7, 0, 0);
        for (const auto& p : parts) {
            EXPECT_EQ(composite->m_slotOverride[p[0]], 0u);
            EXPECT_EQ(CompositeBaseGetSlotData(composite, p[0]).fileId, 0x71000 + p[0]);
        }
    }
    // The mission context outlives the test, so the setting must not stay in it.
    IMissionCliGetContext()->configValues.clear();
}

TEST_F(CompositeBaseTest, WithoutAProfessionCostumesAreKeptAsTheyAre) {
    Item(40, ConstCostumeGetBodyPart(5, 0, 2), 0, 0x0101);
    Item(52, 0x71002, 0, ITEM_COLOR_IDENTITY);
    auto* composite = Own(new CRecordingComposite(nullptr, COMPOSITE_NO_PROFESSION));
    CompositeBaseSetSlot(composite, 2, 52, 0);
    CompositeBaseSetSlot(composite, 7, 40, 0);
    // The costume is stored in slot 7, but no second add of slot 2 follows: without a profession
    // from 1 to 10 costumeChanged stays false.
    EXPECT_EQ(composite->ops, (std::vector<std::string>{"add 2", "add 7"}));
    EXPECT_EQ(CompositeBaseGetSlotData(composite, 2).fileId, 0x71002u);
}

TEST_F(CompositeBaseTest, TheLastCompositeEmptiesTheCaches) {
    // Held by hand instead of through Own, because the test has to release the two at different
    // moments.
    auto* first = new CCompositeBase(nullptr);
    first->IncRef();
    auto* second = new CCompositeBase(nullptr);
    second->IncRef();
    EXPECT_EQ(CompositeBaseCount(), 2u);
    HGrTexture texture = GrTextureCreateFromFile(L"cpsbase_skin.tga", GR_TEXTURE_ENABLE_MODIFICATION);
    CompositeHueCacheAdd(3, texture);
    // The cache holds the texture by itself; closing this handle leaves the entry in place.
    HandleClose(texture);
    first->DecRef();
    // One composite still exists, so its destructor has yet to empty the caches.
    EXPECT_EQ(CompositeHueCacheCount(), 1u);
    second->DecRef();
    EXPECT_EQ(CompositeHueCacheCount(), 0u);
    EXPECT_EQ(CompositeBaseCount(), 0u);
}

// --- Monsters -------------------------------------------------------------------

std::vector<CompositeTexCall> s_monsterCalls;
// The hook table takes a plain function, so the calls are kept in a variable outside the fixture,
// and the test must clear it first.
void RecordMonsterCall(const CompositeTexCall& call) {
    s_monsterCalls.push_back(call);
}
const CompositeTexTestHooks s_monsterHooks = {RecordMonsterCall};

uint32_t Look(int8_t hue, int8_t saturation, int8_t value, uint8_t scale) {
    // The signed values go through uint8_t first, as a negative one would otherwise set all the
    // bits above its own byte. Look(10, -20, 5, 100) packs 0x0A, 0xEC, 0x05 and 0x64 from the
    // lowest byte up, which is 0x6405EC0A.
    return (uint8_t)hue | ((uint8_t)saturation << 8) | ((uint8_t)value << 16) | ((uint32_t)scale << 24);
}

TEST_F(CompositeBaseTest, MonstersTakeTheScaleOfTheirLook) {
    struct Case {
        uint8_t percent;
        float scale;
    };
    // 0 comes from the server's class data: it reads as 100.
    const Case cases[] = {{100, 1.0f}, {150, 1.5f}, {50, 0.5f}, {0, 1.0f}, {255, 2.55f}};
    const CompositeMonsterClass cls = {0x72000, 0, 0};
    for (const Case& c : cases) {
        // No look can give -1, so the comparison also proves that the scale was written.
        float scale = -1;
        auto* monster = Own(CompositeMonsterCreateForClass(12, cls, Look(0, 0, 0, c.percent), nullptr,
                                                           0, false, kCpsOrigin, &scale));
        EXPECT_FLOAT_EQ(scale, c.scale) << (int)c.percent;
        EXPECT_FLOAT_EQ(ModelGetUniformScale(monster->m_model), c.scale) << (int)c.percent;
    }
    // Without a look the model stays at scale 1.0.
    auto* plain = Own(CompositeMonsterCreate(0x72000, 0, kCpsOrigin));
    EXPECT_FLOAT_EQ(ModelGetUniformScale(plain->m_model), 1.0f);
    auto* parts = Own(CompositeMonsterCreate(0x72000, 0x72001, kCpsOrigin));
    EXPECT_TRUE(parts->m_model);
}

TEST_F(CompositeBaseTest, MonstersOfOneClassShareTheirAdjustedSkin) {
    CompositeTexSetTestHooks(&s_monsterHooks);
    s_monsterCalls.clear();
    const CompositeMonsterClass cls = {0x72000, 0x72010, 0};
    auto* first = Own(CompositeMonsterCreateForClass(31, cls, Look(10, -20, 5, 100), nullptr, 0,
                                                     false, kCpsOrigin, nullptr));
    // An assertion rather than an expectation, because the following lines index the first call.
    ASSERT_EQ(s_monsterCalls.size(), 1u);
    EXPECT_EQ(s_monsterCalls[0].op, (uint32_t)COMPOSITE_TEX_ADJUST);
    EXPECT_FLOAT_EQ(s_monsterCalls[0].values[0], 0.0f);
    EXPECT_FLOAT_EQ(s_monsterCalls[0].values[1], 1.0f);
    // Hue is multiplied by 0.0628, while saturation and value are percentages around 1: -20 gives
    // 0.8 and 5 gives 1.05.
    EXPECT_FLOAT_EQ(s_monsterCalls[0].values[2], 10 * 0.0628f);
    EXPECT_FLOAT_EQ(s_monsterCalls[0].values[3], 0.8f);
    EXPECT_FLOAT_EQ(s_monsterCalls[0].values[4], 1.05f);
    EXPECT_EQ(CompositeHueCacheCount(), 1u);

    // Same class and colours but a scale of 120, which shows that the scale has no part in finding
    // the shared skin.
    auto* second = Own(CompositeMonsterCreateForClass(31, cls, Look(10, -20, 5, 120), nullptr, 0,
                                                      false, kCpsOrigin, nullptr));
    EXPECT_EQ(s_monsterCalls.size(), 1u) << "the second is not adjusted again";
    HGrTexture a = nullptr, b = nullptr;
    ModelGetTexture(first->m_model, 0, &a, nullptr);
    ModelGetTexture(second->m_model, 0, &b, nullptr);
    ASSERT_TRUE(a && b);
    // Equal ids mean that both models use one texture, not two that look alike.
    EXPECT_EQ(IGrTextureGetId(a), IGrTextureGetId(b));
    HandleClose(a);
    HandleClose(b);
    EXPECT_FLOAT_EQ(ModelGetUniformScale(second->m_model), 1.2f) << "scaled all the same";

    // Another class has a skin of its own; a class without a skin texture
    // that asks for a hue shift is logged.
    Own(CompositeMonsterCreateForClass(32, cls, Look(10, 0, 0, 100), nullptr, 0, false, kCpsOrigin,
                                       nullptr));
    EXPECT_EQ(CompositeHueCacheCount(), 2u);
    vhtest::LogCapture log;
    // Without a skin file there is nothing to adjust: the hue of 3 only leads to the message, and
    // the cache keeps its two entries.
    const CompositeMonsterClass bare = {0x72000, 0, 0};
    Own(CompositeMonsterCreateForClass(33, bare, Look(3, 0, 0, 100), nullptr, 0, false, kCpsOrigin,
                                       nullptr));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Monster class 33 specifies a hue shift but model does not "
                                        L"use MODEL_TEX_BLITID_SKIN.  FileId=72000."),
              1u);
    EXPECT_EQ(CompositeHueCacheCount(), 2u);
}

TEST_F(CompositeBaseTest, ClassPartsBeyondEightAreTruncated) {
    const CompositeMonsterClass cls = {0x72000, 0, COMPOSITE_CLASS_PARTS};
    const uint32_t parts[9] = {0x73001, 0x73002, 0x73003, 0x73004, 0x73005,
                               0x73006, 0x73007, 0x73008, 0x73009};
    // One capture spans both creations. The count of 0 after the first shows that the single
    // warning found at the end comes from the second.
    vhtest::LogCapture log;
    // Passes 7 of the ids, which go through without the warning; all 9 are passed in the second
    // call and bring it once.
    Own(CompositeMonsterCreateForClass(40, cls, Look(0, 0, 0, 100), parts, 7, false, kCpsOrigin,
                                       nullptr));
    EXPECT_EQ(log.Count(LOG_WARNING, L"CharCliCharacterEnumCompositeData()"), 0u);
    Own(CompositeMonsterCreateForClass(40, cls, Look(0, 0, 0, 100), parts, 9, false, kCpsOrigin,
                                       nullptr));
    EXPECT_EQ(log.Count(LOG_WARNING,
                        L"CharCliCharacterEnumCompositeData() returned more than 7 composite ids "
                        L"and the model geometry was truncated."),
              1u);
}

}  // namespace
