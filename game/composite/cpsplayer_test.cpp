// Player composites over a small data file built here: scales, the asset
// search, body parts and items on the components, costumes hiding the head,
// colour changes that only re-paint, and item refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/gr/grtex2d.h"
#include "game/composite/composite.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpsplayer.h"
#include "game/composite/cpsplayer_int.h"
#include "game/composite/cpstex_int.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/consteffect.h"
#include "game/const/constitem.h"
#include "game/item/itemtest.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

const float kCpsPlayerOrigin[3] = {0, 0, 0};

// The geometry lists the rebuilds gave.
std::vector<std::vector<uint32_t>> s_cpsPlayerLists;
// Copies the ids into a list of its own, one list per rebuild, so a test can compare them after
// the call has returned. The player is ignored, so lists of several players would land in the same
// vector in call order.
void RecordCpsPlayerGeometry(const void*, const uint32_t* ids, uint32_t count) {
    s_cpsPlayerLists.emplace_back(ids, ids + count);
}
// Installed by pointer, so it must outlive the test that installs it; static storage gives that,
// and TearDown takes the pointer out again.
const CompositePlayerTestHooks s_cpsPlayerTestHooks = {RecordCpsPlayerGeometry};

// Blits into a model's blit textures: (target texture id, x, y).
std::vector<std::pair<uint32_t, std::pair<int32_t, int32_t>>> s_cpsPlayerBlts;
// Drops every operation but blits and keys them by texture id, not by handle. A test can therefore
// close the handle it got from the model and still match the recorded blits against it.
void RecordCpsPlayerTex(const CompositeTexCall& call) {
    if (call.op == COMPOSITE_TEX_BLT)
        s_cpsPlayerBlts.push_back({IGrTextureGetId(call.target), {call.pos[0], call.pos[1]}});
}
const CompositeTexTestHooks s_cpsPlayerTexHooks = {RecordCpsPlayerTex};

// Geometry file ids of the data below, one per part.
enum : uint32_t {
    GEO_SKELETON = 0x71000,
    GEO_FACE = 0x71010,
    GEO_HAIR = 0x71020,
    // Body part t, of type 3 + t, has geometry GEO_BODY3 + t, but a rebuild does not list them by
    // type: kCpsBody shows the order 3, 5, 6, 4.
    GEO_BODY3 = 0x71030,  // types 3, 4, 5, 6: + 0 .. 3
    GEO_ITEM = 0x71040,   // a normal item of kind 15 (component 3)
    GEO_OVERLAY = 0x71050,
    GEO_HELMET = 0x71060,  // kind 17 (component 2)
    GEO_HAIR_ITEM = 0x71070,  // kind 12 (component 2)
    GEO_MASK = 0x71080,    // kind 19 (component 1)
    // Each record with images uses four even ids, two per sex, and moves the counter on by 8. The
    // face takes 0x72000, 0x72002, 0x72004 and 0x72006, and the hair starts at 0x72008. The odd
    // ids stay free, since an image's half-resolution file is the next id, as 500 and 501 in the
    // manifest test.
    IMG_BASE = 0x72000,    // images: even ids from here
};

// Composite ids of the data below.
enum : uint32_t {
    // An id is the position of its record in CpsPlayerDataFile, counting record 0. A record added
    // or moved there shifts the ids after it, so the two must be changed together.
    ID_SKELETON = 1,
    ID_NO_SKELETON = 2,  // race 1's skeleton: no files
    ID_FACE = 3,
    ID_HAIR = 4,
    ID_BODY = 5,          // 5..8: types 3, 4, 5, 6
    ID_ITEM = 9,
    ID_OVERLAY = 10,
    ID_TEXTURE_ONLY = 11,
    ID_HELMET = 12,
    ID_HAIR_ITEM = 13,
    ID_HAIR_ITEM_OTHER = 14,  // kind 12 of profession 4
    ID_MASK = 15,
    ID_DEV = 16,
    ID_EMBLEM = 17,
};

// The data file: professions 0 and 3 in every race; race 1 of profession
// 3 has a skeleton without geometry.
std::vector<uint8_t> CpsPlayerDataFile() {
    std::vector<std::vector<uint16_t>> lists(3 * 11 * 20);
    // The lists lie flat in race, profession, type order, 3 * 11 * 20 = 660 of them. Race 2,
    // profession 3, type 10 is (2 * 11 + 3) * 20 + 10 = 510.
    auto list = [&](uint32_t race, uint32_t prof, uint32_t type) -> std::vector<uint16_t>& {
        return lists[(race * 11 + prof) * 20 + type];
    };
    for (uint32_t race = 0; race < 3; ++race) {
        for (uint32_t prof : {0u, 3u}) {
            // Only race 1 of profession 3 gets the skeleton without files. That one hole is what
            // the fallback test relies on; races 0 and 2 of the same profession stay complete.
            list(race, prof, 1).push_back(race == 1 && prof == 3 ? ID_NO_SKELETON : ID_SKELETON);
            // Types 10 and 11 hold the same face, and 12 and 13 the same hair, so the expected
            // geometry does not depend on which of the two is read.
            list(race, prof, 10).push_back(ID_FACE);
            list(race, prof, 11).push_back(ID_FACE);
            list(race, prof, 12).push_back(ID_HAIR);
            list(race, prof, 13).push_back(ID_HAIR);
            for (uint32_t t = 0; t < 4; ++t)
                list(race, prof, 3 + t).push_back((uint16_t)(ID_BODY + t));
            list(race, prof, 9).push_back(ID_EMBLEM);
        }
    }
    // The leading byte is 3 where the lists of three races follow. CpsApiManifestTable starts with
    // 0 and goes straight on to its records.
    std::vector<uint8_t> bytes{3};
    auto u16 = [&](uint32_t v) {
        bytes.push_back((uint8_t)v);
        bytes.push_back((uint8_t)(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    };
    // All 660 lists are written, the empty ones as a bare count of 0. A list has no index in the
    // file, so leaving one out would shift every list after it.
    for (const auto& ids : lists) {
        u16((uint32_t)ids.size());
        for (uint16_t id : ids)
            u16(id);
    }
    uint32_t image = IMG_BASE;
    // A record of a kind and profession with the same geometry for both
    // sexes (0: none) and, when images is set, an armour and a skin layer.
    auto record = [&](uint32_t kind, uint32_t prof, uint32_t extra, uint32_t geometry, bool images) {
        uint32_t files[11] = {};
        for (uint32_t base : {0u, 5u}) {
            files[base] = geometry;
            if (images) {
                files[base + 1] = image;
                files[base + 3] = image + 2;
                image += 4;
            }
        }
        uint32_t mask = 0;
        for (uint32_t i = 0; i < 11; ++i)
            if (files[i])
                mask |= 1u << i;
        // The kind starts at bit 22 and the profession at bit 18, above the slot mask.
        // ID_HAIR_ITEM, kind 12 of profession 3 with all six files, is 0x3000000 | 0xC0000 | 0x16B
        // = 0x30C016B.
        u32((kind << 22) | (prof << 18) | extra | mask);
        for (uint32_t f : files)
            if (f)
                u32(f);
    };
    // A header with an empty mask and no files. It takes up id 0, so the first real record is id 1
    // and 0 can mean no composite.
    u32(0);  // record 0
    record(1, 3, 0, GEO_SKELETON, false);
    // The mask is 0, so this skeleton has an id and a place in its list but no file to load.
    record(1, 3, 0, 0, false);
    record(10, 3, 0, GEO_FACE, true);
    record(12, 3, 0, GEO_HAIR, true);
    for (uint32_t t = 0; t < 4; ++t)
        record(3 + t, 3, 0, GEO_BODY3 + t, true);
    record(15, 3, 0, GEO_ITEM, true);
    record(15, 3, COMPOSITE_HEADER_OVERLAY, GEO_OVERLAY, true);
    // Images without geometry: the item paints over the body part on its component, and the body
    // part's own geometry has to stay.
    record(15, 3, 0, 0, true);
    record(17, 3, 0, GEO_HELMET, true);
    record(12, 3, 0, GEO_HAIR_ITEM, true);
    record(12, 4, 0, GEO_HAIR_ITEM, true);
    record(19, 3, 0, GEO_MASK, true);
    // Shares kind, profession and geometry with ID_ITEM, so the development flag is the only thing
    // a refusal can come from.
    record(15, 3, COMPOSITE_HEADER_DEV, GEO_ITEM, true);
    record(9, 3, 0, 0, true);
    return bytes;
}

// An appearance word.
uint32_t CpsAppearance(uint32_t profession, uint32_t race, uint32_t sex, int32_t height,
                       uint32_t hairColor = 0, uint32_t skinColor = 0) {
    // Sex is bit 0, the height starts at bit 1, the skin colour at 5, the hair colour at 10, the
    // profession at 20 and the race at 30. Masking makes the height a four-bit two's complement
    // value: -8 is stored as 8, -1 as 15. Profession 3, race 0, sex 1, height -8 gives 0x300011.
    // Face and hair style stay 0.
    return (profession << 20) | (race << 30) | sex | ((uint32_t)(height & 0xF) << 1) |
           (hairColor << 10) | (skinColor << 5);
}

// Each test runs on a freshly parsed data file with the geometry hook installed. Setting an item
// or a slot only marks a player as pending; Flush then runs the rebuild and returns what the hook
// saw. The texture hook is left to the tests that need it, and TearDown removes both.
class CompositePlayerTest : public itemtest::ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        TimeSetReal(TimeSecondsToFileTime(800000000), 0);
        const std::vector<uint8_t> data = CpsPlayerDataFile();
        // A fatal failure here ends SetUp and skips the test body, but gtest still calls TearDown,
        // which copes with an empty m_composites.
        ASSERT_TRUE(CompositeDataParse(data.data(), (uint32_t)data.size()));
        s_cpsPlayerLists.clear();
        s_cpsPlayerBlts.clear();
        CompositePlayerSetTestHooks(&s_cpsPlayerTestHooks);
    }
    void TearDown() override {
        // The players go first, while the hooks, the texture cache and the composite data they
        // were built from are still there.
        for (CCompositeBase* composite : m_composites)
            composite->DecRef();
        m_composites.clear();
        CompositePlayerSetTestHooks(nullptr);
        CompositeTexSetTestHooks(nullptr);
        CompositeTextureCacheClear();
        CompositeDataFree();
        ItemTest::TearDown();
    }
    // Takes a reference that TearDown gives back, so a test can use the raw pointer to its end
    // without releasing it. The player comes back still pending: its first geometry list appears
    // at the next Flush.
    CCompositePlayer* Player(uint32_t appearance, float* scale = nullptr) {
        CCompositePlayer* player = CompositePlayerCreate(0, 0, appearance, kCpsPlayerOrigin, scale);
        player->IncRef();
        m_composites.push_back(player);
        return player;
    }
    // A composite item in the item client.
    void CompositeItem(uint32_t itemId, uint32_t compositeId) {
        bool existed = false;
        // Gives the item the identity colour, no dye and the composite flag. Tests then put
        // itemId, not compositeId, into a slot, and the player finds the composite through the
        // item client.
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, compositeId, 0, 0, ITEM_COLOR_IDENTITY, 0, 0,
                                        ITEM_FLAG_COMPOSITE, 0, &existed));
    }
    // Runs the pending composites; the geometry list of the rebuild (empty
    // when none was given to the model).
    std::vector<uint32_t> Flush() {
        s_cpsPlayerLists.clear();
        CompositeBaseFlushPending();
        return s_cpsPlayerLists.empty() ? std::vector<uint32_t>{} : s_cpsPlayerLists.back();
    }

    std::vector<CCompositeBase*> m_composites;
};

// The list of a player of profession 3 without items: face, hair, then body types 3, 5, 6 and 4.
// The order is part of what the tests compare.
const std::vector<uint32_t> kCpsBody = {GEO_FACE,      GEO_HAIR,      GEO_BODY3,
                                        GEO_BODY3 + 2, GEO_BODY3 + 3, GEO_BODY3 + 1};

// Heights -8 to 7 are 15 equal steps over a range of 0.16. Profession 3, sex 0 starts at 0.87, so
// height -1, seven steps up, gives 0.87 + 7 * 0.16 / 15, about 0.9447. The same value must come
// from the creation call, the model and the bare function.
TEST_F(CompositePlayerTest, ScaleFollowsProfessionSexAndHeight) {
    struct Case {
        uint32_t profession, sex;
        int32_t height;
        float scale;
    };
    const Case cases[] = {
        {3, 1, -8, 0.81f}, {3, 1, 7, 0.97f}, {3, 0, -8, 0.87f},
        {3, 0, 7, 1.03f},  {3, 0, -1, 0.95f - 0.08f + 7 * 0.16f / 15},
    };
    for (const Case& c : cases) {
        float scale = 0;
        CCompositePlayer* player = Player(CpsAppearance(c.profession, 0, c.sex, c.height), &scale);
        EXPECT_NEAR(scale, c.scale, 1e-5f) << c.profession << " " << c.sex << " " << c.height;
        EXPECT_NEAR(ModelGetUniformScale(player->m_model), c.scale, 1e-5f);
        EXPECT_NEAR(CompositePlayerScale(c.profession, c.sex, c.height), c.scale, 1e-5f);
    }
}

TEST_F(CompositePlayerTest, BodyPartsAndItemsMakeTheGeometryList) {
    struct Case {
        const char* what;
        uint32_t compositeId;
        std::vector<uint32_t> list;
    };
    const Case cases[] = {
        {"no item", 0, kCpsBody},
        {"a normal item replaces the body part", ID_ITEM,
         {GEO_FACE, GEO_HAIR, GEO_ITEM, GEO_BODY3 + 2, GEO_BODY3 + 3, GEO_BODY3 + 1}},
        {"an overlay keeps it and follows it", ID_OVERLAY,
         {GEO_FACE, GEO_HAIR, GEO_BODY3, GEO_OVERLAY, GEO_BODY3 + 2, GEO_BODY3 + 3, GEO_BODY3 + 1}},
        {"a texture-only item keeps it", ID_TEXTURE_ONLY, kCpsBody},
    };
    for (const Case& c : cases) {
        // A new player for each case, since an item set in one case would stay on its component in
        // the next. The earlier players have been flushed by then, so only the new one gives a
        // list.
        CCompositePlayer* player = Player(CpsAppearance(3, 0, 0, 0));
        if (c.compositeId)
            player->SetItem(c.compositeId, ITEM_COLOR_IDENTITY, 0, 0);
        EXPECT_EQ(Flush(), c.list) << c.what;
        EXPECT_FALSE(CompositeBaseIsPending(player)) << c.what;
    }
}

TEST_F(CompositePlayerTest, ItemImagesArePaintedAfterTheBody) {
    // Installed before the player is built, so the body's own blits are recorded along with the
    // item's.
    CompositeTexSetTestHooks(&s_cpsPlayerTexHooks);
    CCompositePlayer* player = Player(CpsAppearance(3, 0, 0, 0));
    player->SetItem(ID_TEXTURE_ONLY, ITEM_COLOR_IDENTITY, 0, 0);
    Flush();
    HGrTexture armour = nullptr;
    // Hands out a texture handle that the test must close. Only the id is kept, and that is enough
    // to match the recorded blits.
    ModelGetTexture(player->m_model, MODEL_TEX_BLITID_ARMOR, &armour, nullptr);
    ASSERT_TRUE(armour);
    const uint32_t armourId = IGrTextureGetId(armour);
    HandleClose(armour);
    // Component 3's armour regions get the body's image and then the item's.
    uint32_t count = 0;
    const CompositeRect* rects = ConstCompositeGetComponentRects(3, 0, 1, 3, &count);
    ASSERT_GT(count, 0u);
    uint32_t hits = 0;
    // Counts blits into the armour texture whose corner is that of the component's first
    // rectangle. The body record and the item record each have an armour image, so at least two
    // must land there.
    for (const auto& blt : s_cpsPlayerBlts)
        if (blt.first == armourId && blt.second.first == (int32_t)rects[0].x0 &&
            blt.second.second == (int32_t)rects[0].y0)
            ++hits;
    EXPECT_GE(hits, 2u) << "body and item both painted into the region";
}

TEST_F(CompositePlayerTest, HoodCostumeHidesTheHeadUntilRemoved) {
    // The costume ids 2784 and 2801 lie beyond the 18 records of this table. They act by their
    // number alone and bring no geometry, so the lists below show just what they hide.
    CompositeItem(801, 2784);  // headgear costume
    CompositeItem(802, COMPOSITE_COSTUME_BODY_HOOD);
    CompositeItem(803, ID_HELMET);
    CCompositePlayer* player = Player(CpsAppearance(3, 0, 0, 0));
    // Runs the first build now, so the next Flush shows the effect of the costumes and the helmet.
    Flush();
    CompositeBaseSetSlot(player, COMPOSITE_SLOT_COSTUME_HAT, 801, 0);
    CompositeBaseSetSlot(player, COMPOSITE_SLOT_COSTUME_BODY, 802, 0);
    CompositeBaseSetSlot(player, 4, 803, 0);
    // A hidden item stays on its component; only the visibility bit is cleared. That is how the
    // helmet comes back below without being put in its slot again.
    EXPECT_EQ(player->m_componentItem[2].m_id, (uint32_t)ID_HELMET);
    // Bits 0 to 2 are the face, component 1 and the hair. The hood clears all three in both masks,
    // so neither base parts nor items show on the head.
    EXPECT_EQ(player->m_baseVisible & 0x7, 0);
    EXPECT_EQ(player->m_itemVisible & 0x7, 0);
    EXPECT_EQ(Flush(), (std::vector<uint32_t>{GEO_BODY3, GEO_BODY3 + 2, GEO_BODY3 + 3,
                                              GEO_BODY3 + 1}))
        << "no face, hair or helmet under the hood";

    // Item id 0 empties the slot. Of the two costumes only the headgear is left, and it hides bit
    // 0 alone: 0x7 becomes 0x6. The list has the helmet but no hair, because the helmet replaces
    // the hair on component 2.
    CompositeBaseSetSlot(player, COMPOSITE_SLOT_COSTUME_BODY, 0, 0);
    EXPECT_EQ(player->m_baseVisible & 0x7, 0x6) << "the headgear costume keeps the face hidden";
    EXPECT_EQ(Flush(), (std::vector<uint32_t>{GEO_HELMET, GEO_BODY3, GEO_BODY3 + 2, GEO_BODY3 + 3,
                                              GEO_BODY3 + 1}));

    CompositeBaseSetSlot(player, COMPOSITE_SLOT_COSTUME_HAT, 0, 0);
    EXPECT_EQ(player->m_baseVisible & 0x7, 0x7);
    EXPECT_EQ(Flush(), (std::vector<uint32_t>{GEO_FACE, GEO_HELMET, GEO_BODY3, GEO_BODY3 + 2,
                                              GEO_BODY3 + 3, GEO_BODY3 + 1}));
}

TEST_F(CompositePlayerTest, HairColourRepaintsTheHeadWithoutGeometry) {
    CompositeTexSetTestHooks(&s_cpsPlayerTexHooks);
    CCompositePlayer* player = Player(CpsAppearance(3, 0, 0, 0, 0));
    Flush();
    // Drops the blits of the first build, which painted the whole body and would fail the check
    // below.
    s_cpsPlayerBlts.clear();
    float scale = 0;
    // Only the hair colour differs between the two words, so the change is applied in place.
    ASSERT_EQ(CompositePlayerSetAppearance(player, CpsAppearance(3, 0, 0, 0, 1), &scale), 1);
    // No component needs new geometry, yet the player is pending: the re-paint waits for the flush
    // as a rebuild does.
    EXPECT_EQ(player->m_changedMask, 0);
    EXPECT_TRUE(CompositeBaseIsPending(player));
    EXPECT_TRUE(Flush().empty()) << "no geometry rebuilt";

    // Every blit into the model's textures lies in the regions of
    // components 0-2.
    std::set<std::pair<uint32_t, std::pair<int32_t, int32_t>>> head, body;
    // Collects the corner of each rectangle of components 0 to 6 in both blit textures, those of 0
    // to 2 as head and the rest as body. Corners are paired with the texture id, since the same
    // position can occur in both textures.
    for (uint32_t blit : {0u, 1u}) {
        HGrTexture texture = nullptr;
        ModelGetTexture(player->m_model, blit, &texture, nullptr);
        ASSERT_TRUE(texture);
        const uint32_t id = IGrTextureGetId(texture);
        HandleClose(texture);
        for (uint32_t c = 0; c < 7; ++c) {
            uint32_t count = 0;
            const CompositeRect* rects = ConstCompositeGetComponentRects(3, 0, blit, c, &count);
            for (uint32_t i = 0; i < count; ++i)
                (c <= 2 ? head : body).insert({id, {(int32_t)rects[i].x0, (int32_t)rects[i].y0}});
        }
    }
    uint32_t inModel = 0;
    for (const auto& blt : s_cpsPlayerBlts) {
        if (!head.count(blt) && !body.count(blt))
            continue;  // a work texture of the dyeing
        ++inModel;
        EXPECT_TRUE(head.count(blt)) << blt.first << " " << blt.second.first << ","
                                     << blt.second.second;
    }
    // Without this the loop would also pass when every blit had been skipped as a work texture.
    EXPECT_GT(inModel, 0u);

    // Race, sex and profession are not changed in place.
    for (uint32_t word : {CpsAppearance(0, 0, 0, 0, 1), CpsAppearance(3, 2, 0, 0, 1),
                          CpsAppearance(3, 0, 1, 0, 1)})
        EXPECT_EQ(CompositePlayerSetAppearance(player, word, nullptr), 0) << std::hex << word;
    EXPECT_EQ(player->m_appearance, CpsAppearance(3, 0, 0, 0, 1));
}

TEST_F(CompositePlayerTest, ItemsAreRefusedForAnotherProfessionOrWithoutComponent) {
    CCompositePlayer* player = Player(CpsAppearance(3, 0, 0, 0));
    Flush();
    // Starts after the first build, so the counts below cover the SetItem calls alone.
    vhtest::LogCapture log;
    player->SetItem(ID_HAIR_ITEM, ITEM_COLOR_IDENTITY, 0, 0);
    EXPECT_EQ(player->m_componentItem[2].m_id, (uint32_t)ID_HAIR_ITEM) << "kind 12 is component 2";
    // The refusal comes before the component is touched: ID_HAIR_ITEM of the call above is still
    // there.
    player->SetItem(ID_HAIR_ITEM_OTHER, ITEM_COLOR_IDENTITY, 0, 0);
    EXPECT_EQ(player->m_componentItem[2].m_id, (uint32_t)ID_HAIR_ITEM);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Composite item 14 is not compatible with character "
                                        L"profession 3"),
              1u);
    player->SetItem(ID_DEV, ITEM_COLOR_IDENTITY, 0, 0);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Composite::ValidateComposite(): Composite item 16 "
                                        L"marked with DEV flag"),
              1u);
    // A skeleton is kind 1, which takes no component, so there is nowhere to put it.
    player->SetItem(ID_SKELETON, ITEM_COLOR_IDENTITY, 0, 0);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"CICompositePlayer::SetItem(): Undefined component for "
                                        L"composite item 1."),
              1u);
    // An id the table lacks (the server's item data) is logged, not fatal.
    player->SetItem(60000, ITEM_COLOR_IDENTITY, 0, 0);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"CICompositePlayer::SetItem(): Composite item 60000"), 1u);
    // Removing the hair item also empties component 1.
    player->SetItem(ID_MASK, ITEM_COLOR_IDENTITY, 0, 0);
    EXPECT_EQ(player->m_componentItem[1].m_id, (uint32_t)ID_MASK);
    CompositeItem(804, ID_HAIR_ITEM);
    // Goes through a slot this time, because emptying the slot is what clears the component. The
    // mask was set directly and has no slot, yet it goes with the hair item.
    CompositeBaseSetSlot(player, 4, 804, 0);
    CompositeBaseSetSlot(player, 4, 0, 0);
    EXPECT_EQ(player->m_componentItem[2].m_id, 0u);
    EXPECT_EQ(player->m_componentItem[1].m_id, 0u);
}

TEST_F(CompositePlayerTest, MissingSkeletonFallsBackToTheNextRace) {
    vhtest::LogCapture log;
    CCompositePlayer* player = Player(CpsAppearance(3, 1, 0, 0));
    EXPECT_EQ(player->m_race, 2u);
    EXPECT_EQ(player->m_profession, 3u);
    const auto lines = log.Lines();
    // Keeps only the lines that begin with the prefix, and then compares the whole list. A further
    // substitution or a different order would fail, not just a missing line.
    std::vector<std::wstring> composite;
    for (const auto& line : lines)
        if (line.second.rfind(L"Composite: ", 0) == 0)
            composite.push_back(line.second);
    EXPECT_EQ(composite, (std::vector<std::wstring>{
                             L"Composite: Missing skeleton [race 1, sex 0, profession 3]",
                             L"Composite: Substituting [race 2, sex 0, profession 3]"}));
}

// The word has room for values the tables lack: here they cover 11 professions and 3 races, while
// 12, 15 and race 3 all fit their bits. Such a word must still give a player with indices inside
// the tables, with one warning and no assertion.
TEST_F(CompositePlayerTest, ServerProfessionOrRaceBeyondTheTablesBuildsAsTheFirst) {
    struct Case {
        uint32_t appearance;
        const wchar_t* line;
    };
    const Case cases[] = {
        {CpsAppearance(12, 0, 0, 0), L"Composite: Invalid appearance [race 0, sex 0, profession 12]"},
        {CpsAppearance(15, 0, 1, 0), L"Composite: Invalid appearance [race 0, sex 1, profession 15]"},
        {CpsAppearance(3, 3, 0, 0), L"Composite: Invalid appearance [race 3, sex 0, profession 3]"},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        CCompositePlayer* player = nullptr;
        // An assertion is caught and reported with its expression. The pointer lives outside the
        // lambda so the checks after it can read the player.
        auto failure = vhtest::CatchAssertion([&] { player = Player(c.appearance); });
        ASSERT_FALSE(failure) << failure->expression;
        EXPECT_EQ(log.Count(LOG_WARNING, c.line), 1u);
        EXPECT_LT(player->m_profession, CHAR_PROFESSIONS);
        EXPECT_LT(player->m_race, CHAR_APPEARANCE_RACES);
    }
}

}  // namespace

namespace {

TEST_F(CompositePlayerTest, SummaryPacksTheCompositeItemsOfItsSlots) {
    CCompositePlayer* player = Player(CpsAppearance(3, 0, 0, 0));
    bool existed = false;
    // Slot 4: own dye byte 0 (reads 43); slot 2: not a composite; slot 6:
    // own dye 7; slot 3: no own dye.
    ASSERT_TRUE(ItemCliItemSetBasic(811, ID_HELMET, 0, 0, 0x1234, 0, 0,
                                    ITEM_FLAG_COMPOSITE | COMPOSITE_ITEM_FLAG_DYE, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(812, 0x9000, 0, 0, ITEM_COLOR_IDENTITY, 0, 0, 0, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(813, ID_OVERLAY, 0, 7, 0x0042, 0, 0,
                                    ITEM_FLAG_COMPOSITE | COMPOSITE_ITEM_FLAG_DYE, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(814, ID_ITEM, 0, 9, ITEM_COLOR_IDENTITY, 0, 0,
                                    ITEM_FLAG_COMPOSITE, 0, &existed));
    CompositeBaseSetSlot(player, 3, 814, 0);
    CompositeBaseSetSlot(player, 6, 813, 0);
    CompositeBaseSetSlot(player, 2, 812, 0);
    CompositeBaseSetSlot(player, 4, 811, 0);
    CompositeSummary summary;
    // Filled with a pattern, so the zeros expected in the two unused entries show that they were
    // written.
    memset(&summary, 0xAB, sizeof(summary));
    CompositePlayerGetSummary(player, &summary);
    EXPECT_EQ(summary.appearance, CpsAppearance(3, 0, 0, 0));
    ASSERT_EQ(summary.count, 3u);
    // Items come out in the order of slots 4, 6, 3, neither by number nor in the order they were
    // set. Slot 2 holds no composite and leaves no gap, so the count is 3.
    const uint32_t ids[5] = {ID_HELMET, ID_OVERLAY, ID_ITEM, 0, 0};
    const uint32_t colors[5] = {0x1234, 0x0042, ITEM_COLOR_IDENTITY, 0, 0};
    const uint32_t dyes[5] = {43, 7, 0, 0, 0};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(summary.compositeId[i], ids[i]) << i;
        EXPECT_EQ(summary.color[i], colors[i]) << i;
        EXPECT_EQ(summary.dye[i], dyes[i]) << i;
    }
}

}  // namespace

namespace {

TEST_F(CompositePlayerTest, HandlesReachPlayersAndTheTableAnswersForAnyId) {
    HModel model = nullptr;
    float scale = 0;
    HComposite player = CompositeCreatePlayer(0, 0, CpsAppearance(3, 0, 1, -8), kCpsPlayerOrigin,
                                              &model, &scale);
    ASSERT_TRUE(player);
    ASSERT_TRUE(model);
    EXPECT_NEAR(scale, 0.81f, 1e-5f);
    // A second handle to the same model, closed separately from the one creation gave.
    HModel again = CompositeGetModel(player);
    EXPECT_NEAR(ModelGetUniformScale(again), 0.81f, 1e-5f);
    EXPECT_EQ(CompositeSetAppearance(player, CpsAppearance(3, 0, 1, 7), &scale), 1);
    EXPECT_NEAR(scale, 0.97f, 1e-5f);
    CompositeSetItem(player, ID_HAIR_ITEM, ITEM_COLOR_IDENTITY, 0);
    CompositeBaseFlushPending();
    HandleClose(again);
    HandleClose(model);
    HandleClose(player);

    struct Case {
        uint32_t id;
        uint32_t kind;
        uint32_t profession;
    };
    const Case cases[] = {{0, COMPOSITE_KIND_NONE, 0},
                          {60000, COMPOSITE_KIND_NONE, 0},
                          {ID_HAIR_ITEM, 12, 3},
                          {ID_HAIR_ITEM_OTHER, 12, 4},
                          {ID_HELMET, 17, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(CompositeGetKind(c.id), c.kind) << c.id;
        EXPECT_EQ(CompositeIsKindForProfession(c.id, c.profession, c.kind),
                  c.kind != COMPOSITE_KIND_NONE ? 1 : 0)
            << c.id;
        // One profession further must fail even where the kind matches: ID_HAIR_ITEM is kind 12 of
        // profession 3, so asking for 4 gives 0.
        EXPECT_EQ(CompositeIsKindForProfession(c.id, c.profession + 1, c.kind), 0) << c.id;
    }
    uint32_t count = 0;
    const uint16_t* ids = CompositeGetIdList(1, 1, 3, &count);
    ASSERT_EQ(count, 1u);
    // The list answers with the id as stored, although that skeleton has no files.
    EXPECT_EQ(ids[0], (uint16_t)ID_NO_SKELETON);
    EXPECT_EQ(CompositePlayerGetItemGeometry(ID_HELMET, 1), (uint32_t)GEO_HELMET);
    EXPECT_EQ(CompositePlayerGetItemGeometry(ID_FACE, 0), 0u) << "not an item";
}

}  // namespace

namespace {

// A table of its own: 1 an item (kind 14) with geometry 700 and the image
// 500; 2 a development item; 3 a body part (kind 13) with geometry 800;
// 4 an item with geometry for sex 1 only.
std::vector<uint8_t> CpsApiManifestTable() {
    // No lists follow the leading 0. The mask picks the file slots as in CpsPlayerDataFile: 0x3 is
    // geometry and first image of sex 0, 0x1 its geometry alone, and 0x20 the geometry of sex 1.
    std::vector<uint8_t> bytes{0};
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(0);
    u32((14u << 22) | 0x3);
    u32(700);
    u32(500);
    u32((14u << 22) | COMPOSITE_HEADER_DEV | 0x1);
    u32(900);
    u32((13u << 22) | 0x1);
    u32(800);
    u32((14u << 22) | 0x20);
    u32(0x74010);
    return bytes;
}

TEST_F(CompositePlayerTest, TheTableAnswersKindsItemsAndManifests) {
    const std::vector<uint8_t> table = CpsApiManifestTable();
    // Takes the place of the table SetUp loaded, so ids 1 to 4 now mean the records above.
    ASSERT_TRUE(CompositeDataParse(table.data(), (uint32_t)table.size()));
    struct Case {
        uint32_t id, kind;
        int item;
    };
    // Ids 0 to 4 have records, so 5 is the first past the end. It must answer like 60000, with
    // kind 20 and no item.
    const Case cases[] = {{0, 20, 0}, {1, 14, 1}, {3, 13, 0}, {5, 20, 0}, {60000, 20, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CompositeGetKind(c.id), c.kind) << c.id;
        EXPECT_EQ(CompositeIsItem(c.id), c.item) << c.id;
    }

    uint32_t files[8] = {};
    EXPECT_EQ(CompositeGetAllManifestFiles(files, 8), 4u);
    EXPECT_EQ(std::vector<uint32_t>(files, files + 4), (std::vector<uint32_t>{700, 501, 800, 0x74010}))
        << "images as their half-resolution files, development items nothing";

    vhtest::LogCapture log;
    const uint32_t ids[] = {1, 2, 3, 60000};
    // Item 1 gives 700 and 500, the development item nothing, and body part 3 its 800 in spite of
    // the warning. Id 60000 only warns, so the count is 3. Images keep their full-resolution id
    // here, unlike in the list of all files.
    EXPECT_EQ(CompositeGetManifestFiles(4, ids, files, 8), 3u);
    EXPECT_EQ(std::vector<uint32_t>(files, files + 3), (std::vector<uint32_t>{700, 500, 800}));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Non-item composite 3 requested for manifest"), 1u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Non-item composite 60000 requested for manifest"), 1u);
    // A short list gets what fits; the count is the whole.
    uint32_t one[1] = {};
    EXPECT_EQ(CompositeGetManifestFiles(1, ids, one, 1), 2u);
    EXPECT_EQ(one[0], 700u);
}

TEST_F(CompositePlayerTest, TheControlledPlayerIsHeldAndSummarised) {
    CompositeSummary summary;
    memset(&summary, 0xAB, sizeof(summary));
    EXPECT_EQ(CompositeGetSummary(nullptr, &summary), 0);
    // The structure read as plain words: appearance, count and three arrays of five, 17 in all.
    // Each must be zero after a failed call, though the memory held 0xAB before.
    const std::vector<uint32_t> words((const uint32_t*)&summary, (const uint32_t*)&summary + 17);
    EXPECT_EQ(words, std::vector<uint32_t>(17, 0));

    const uint32_t before = CompositeBaseCount();
    HComposite player =
        CompositeCreatePlayer(0, 0, CpsAppearance(3, 0, 0, 0), kCpsPlayerOrigin, nullptr, nullptr);
    CompositeSetControlledPlayer(player);
    // Setting the same player twice must leave one hold on it, or the count would not return to
    // its old value once the controlled player is cleared.
    CompositeSetControlledPlayer(player);
    HandleClose(player);
    EXPECT_EQ(CompositeBaseCount(), before + 1) << "the controlled player stays alive";
    EXPECT_EQ(CompositeGetSummary(nullptr, &summary), 1);
    EXPECT_EQ(summary.appearance, CpsAppearance(3, 0, 0, 0));
    EXPECT_EQ(summary.count, 0u);
    CompositeSetControlledPlayer(nullptr);
    EXPECT_EQ(CompositeBaseCount(), before);
    EXPECT_EQ(CompositeGetSummary(nullptr, &summary), 0);
}

TEST_F(CompositePlayerTest, HandlesOfAnotherTypeAreAProgramError) {
    HModel model = nullptr;
    HComposite monster = CompositeCreateMonster(0x75000, 0, kCpsPlayerOrigin, &model, nullptr);
    ASSERT_TRUE(monster && model);
    EXPECT_EQ(CompositeSetAppearance(monster, 0, nullptr), 0) << "a monster has no appearance";
    // A model handle passed as a composite must stop at the handle's type check. Only the start of
    // the expression is compared, as the rest is not part of the test.
    auto failure = vhtest::CatchAssertion(
        [&] { CompositeGetModel(reinterpret_cast<HComposite>(model)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression.rfind("accessKey (0x636f6d70) != rec->accessKey", 0), 0u)
        << failure->expression;
    HandleClose(model);
    HandleClose(monster);
}

TEST_F(CompositePlayerTest, UiTexturesFallBackWithoutGeometryOrPicture) {
    const std::vector<uint8_t> table = CpsApiManifestTable();
    ASSERT_TRUE(CompositeDataParse(table.data(), (uint32_t)table.size()));
    // Composite 4 has geometry for sex 1 only: without a controlled player
    // (sex 0) the white square, logged once per load.
    {
        vhtest::LogCapture log;
        // Slot 0 is empty for composite 4, so sex 0 has no geometry. The search ends before a
        // model file is looked up, hence no line about a model.
        HGrTexture white = CompositeLoadUiTextureByFlags(4, ITEM_FLAG_COMPOSITE);
        EXPECT_TRUE(white);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"LoadUiTexture(): Composite 4 does not have geometry."), 1u);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"LoadUiTexture(): Model"), 0u);
        HandleCloseSafe(white);
    }
    // A controlled player of sex 1 finds it: no picture in the archive, the
    // fallback.
    const std::vector<uint8_t> parts = CpsPlayerDataFile();
    // Creating a player needs the base parts of the full data file, so it is loaded for that step
    // and the small table put back after it. The controlled player lives through the change and
    // supplies sex 1.
    ASSERT_TRUE(CompositeDataParse(parts.data(), (uint32_t)parts.size()));
    HComposite player =
        CompositeCreatePlayer(0, 0, CpsAppearance(3, 0, 1, 0), kCpsPlayerOrigin, nullptr, nullptr);
    CompositeSetControlledPlayer(player);
    HandleClose(player);
    ASSERT_TRUE(CompositeDataParse(table.data(), (uint32_t)table.size()));
    struct Case {
        const char* what;
        uint32_t id, flags;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"a model file without a picture", 0x74020, 0,
         L"LoadUiTexture(): Model (fileId = 0x74020) missing ui texture."},
        {"a composite id of the controlled player's sex", 4, ITEM_FLAG_COMPOSITE,
         L"LoadUiTexture(): Model (fileId = 0x74010) missing ui texture."},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        // With flags 0 the id is taken as a model file; with the composite flag it is looked up
        // first, and 4 becomes 0x74010 for sex 1. Either way a missing picture still gives a
        // texture.
        HGrTexture texture = CompositeLoadUiTextureDyed(c.id, c.flags, 0x1234, 7);
        EXPECT_TRUE(texture) << c.what;
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.line), 1u) << c.what;
        HandleCloseSafe(texture);
    }
    // Lets go of the player before TearDown frees the composite data.
    CompositeSetControlledPlayer(nullptr);
}

// Stream `stream` of a file id in the archive, holding a few bytes.
void CpsApiStoreStream(uint32_t fileId, uint32_t stream) {
    wchar_t path[4] = {};
    ASSERT_TRUE(FileIdToPath(fileId, path));
    // The third character of the path selects the stream: stream 12 becomes 0x10C.
    path[2] = (wchar_t)(0x100 | stream);
    HFile file = FileHandleOpen(path, FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    const char bytes[] = "picture";
    EXPECT_TRUE(FileHandleWrite(file, bytes, sizeof(bytes)));
    HandleClose(file);
}

// A model file's own picture is used; a mask without its picture (the
// file's content) counts as no picture and falls back, without a fault.
TEST_F(CompositePlayerTest, UiTexturesTakeTheModelsPicture) {
    // File 0x74030 gets both streams and 0x74032 only stream 12, the mask, so just the second one
    // falls back and logs the line.
    CpsApiStoreStream(0x74030, 1);
    CpsApiStoreStream(0x74030, 12);
    CpsApiStoreStream(0x74032, 12);
    struct Case {
        uint32_t fileId;
        uint32_t fallbacks;
    };
    const Case cases[] = {{0x74030, 0}, {0x74032, 1}};
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        HGrTexture texture = nullptr;
        auto failure = vhtest::CatchAssertion([&] { texture = CompositeLoadUiTexture(c.fileId); });
        ASSERT_FALSE(failure) << failure->expression;
        EXPECT_TRUE(texture) << std::hex << c.fileId;
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"LoadUiTexture(): Model"), c.fallbacks) << std::hex << c.fileId;
        HandleCloseSafe(texture);
    }
    // Removes both files, so a later test does not find their streams in the archive.
    for (uint32_t fileId : {0x74030u, 0x74032u})
        ArchiveDeleteFile(nullptr, fileId);
}

}  // namespace
