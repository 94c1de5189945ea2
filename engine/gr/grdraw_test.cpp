// Drawing models: the render queue's filters and counts, the sort groups,
// the draw batches as the back end receives them, the lights of each batch,
// and the model queries of the back end's table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/gr/grview_int.h"

using namespace grtest;

namespace {

constexpr float PI = 3.14159265358979f;
// The shader flag that makes an item take lights. Place clears all shader flags, so a test that
// wants a lit item sets this on the submodel after placing it.
constexpr uint32_t LIT = 0x80000;
const uint8_t WHITE_LIGHT[3] = {255, 255, 255};

// One draw item as the batch wrote it.
struct Drawn {
    // The command word of the sub-record, DDI_CMD_DRAW_GEOSET or DDI_CMD_DRAW_DYNASET. Both are
    // read through the one layout DdiCmdDrawGeometry.
    uint32_t type;
    uint32_t model;  // index among the fixture's models
    // Items of an opaque group share one number, while translucent items count up one by one.
    uint32_t order;
    // One bit for each light slot of the batch that reaches this item; 0 when the item takes no
    // lights.
    uint32_t lightMask;
    uint32_t color;
};

// One DDI_CMD_DRAW_BATCH record of queue 2, taken apart by Batches. Most tests compare the
// summary, and go to the words only where exact contents matter.
struct Batch {
    // The first four words: 16, the command, the global ambient color, and the size in bytes of
    // the whole record with its sub-records.
    W header;
    std::string summary;  // "S<shader> T<collage> D<model>/<order> ..."
    std::vector<Drawn> drawn;
    // Shader, texture and draw sub-records share this list in the order they were written, so an
    // index here is not an index into drawn.
    std::vector<W> records;  // the sub-records as words
};

// Sets up a device, a fixed view and one shared material, and owns every handle a test stores in
// its lists. The transform stacks, the light slots and the selected light zone outlive a single
// test, so they are reset both before and after each one.
class GrDrawTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        IGrTransformResetAll();
        m_device = QuietDevice();
        GrLightForgetSlots();
        GrLightZoneSelectGlobal();
        // The eye at the origin looking along +z, 90 degrees, depth 100.
        const MathVec3 eye{0, 0, 0}, target{0, 0, 1}, up{0, 1, 0};
        // View and projection have to be loaded before any model is placed, because Place attaches
        // the view to each model as it makes it.
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 100, 1, GR_PERSPECTIVE_VERTICAL);
        const GrColor white{0xFFFFFFFF};
        m_material = GrBuildMaterialColor(&white, 0, 0);
    }
    void TearDown() override {
        // Several tests draw without ending the sub-frame, which leaves their models counted as
        // queued. That count is dropped here, before the handles are closed.
        IGrModelsReleaseRendered(m_device->m_ddiId);
        // A test that closes its models early must also clear m_models, or this loop would close
        // the same handles a second time.
        for (HGrModel model : m_models)
            HandleClose(model);
        for (HGrGeoset geoset : m_geosets)
            HandleClose(geoset);
        for (HGrLight light : m_lights)
            HandleClose(light);
        for (HGrLightZone zone : m_zones)
            HandleClose(zone);
        HandleClose(m_material);
        GrLightZoneSelectGlobal();
        GrLightForgetSlots();
        IGrTransformResetAll();
        GrTest::TearDown();
    }

    // A square of geometry (a unit square facing the eye, or a dynaset) at
    // (x, y, z), drawn in group with the shader and collage ids given.
    HGrModel Place(HGrGeoset geometry, float x, float y, float z, uint32_t group, uint32_t shader,
                   uint32_t collage) {
        // One geoset and one material give a model with the single submodel that Sub returns.
        HGrModel model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
        EXPECT_TRUE(model);
        m_models.push_back(model);
        const MathVec3 offset{x, y, z};
        // Overwrites the top of the model stack, so nothing carries over from the last placed
        // model. The translation stays there afterwards for whoever reads the stack next.
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
        GrModelSetTransform(model, 0);
        GrModelAttachView(model);
        // The sort fields are written straight into the submodel, in place of what the material
        // gave it, so a test can pick any group and ids without building matching materials. The
        // view state id is left as it is.
        GrSubmodel& sub = Sub(model);
        sub.sortOrder = group;
        sub.shaderId = shader;
        sub.shaderFlags = 0;
        sub.collageId = collage;
        sub.instanceFlags = 0;
        return model;
    }
    // Places a fresh square at depth z. The default x and the fixed y of -0.5 center the unit
    // square on the view axis. Each call also makes a geoset that lives until TearDown, so a test
    // with very many items calls Place with one shared square instead.
    HGrModel Item(float z, uint32_t group, uint32_t shader, uint32_t collage = 1, float x = -0.5f) {
        return Place(Square(), x, -0.5f, z, group, shader, collage);
    }
    HGrGeoset Square() {
        const float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // Two triangles for the front and the same two wound the other way for the back, so one
        // square counts as four triangles but only four vertices.
        const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0};
        m_geosets.push_back(GrGeosetCreate(4, GR_FVF_POSITION, vertices, 12, indices, 0));
        return m_geosets.back();
    }
    // A dynaset of nine vertices of the format and no indices.
    HGrGeoset NineVertices(uint32_t fvf) {
        HGrDynaset dynaset = GrDynasetCreate(fvf, 0);
        // A dynaset handle stands in for a geoset handle both when a model is made and when
        // TearDown closes the list, hence the cast.
        m_geosets.push_back(reinterpret_cast<HGrGeoset>(dynaset));
        // Three floats of position take 12 bytes, and three more for the normal make 24. A format
        // with any further element would need its own stride here.
        const uint32_t stride = fvf & GR_FVF_NORMAL ? 24 : 12;
        auto* bytes = static_cast<uint8_t*>(GrDynasetLockVertices(dynaset, 9));
        // Clears the whole block first, so the normals, which the loop does not write, are zero
        // instead of leftover memory.
        std::memset(bytes, 0, 9 * stride);
        for (uint32_t i = 0; i < 9; ++i) {
            // A grid of three by three points in the unit square. Vertex 5, for example, has
            // column 2 and row 1 and lies at (1, 0.5, 0).
            const float p[3] = {float(i % 3) * 0.5f, float(i / 3) * 0.5f, 0};
            std::memcpy(bytes + i * stride, p, sizeof(p));
        }
        // The two corners passed are the least and greatest positions of the grid above, and have
        // to change with it.
        GrDynasetUnlockVertices(dynaset, MathVec3{0, 0, 0}, MathVec3{1, 1, 0});
        return reinterpret_cast<HGrGeoset>(dynaset);
    }
    // Returns the live submodel, not a copy. Writes through it change what the next draw queues,
    // and depths read through it are those the last draw set.
    static GrSubmodel& Sub(HGrModel model) { return IGrModelFromHandle(model)->m_submodel[0]; }

    void Draw(const std::vector<HGrModel>& models, uint32_t flags) {
        GrDeviceDrawModels(m_device, uint32_t(models.size()), models.data(), flags);
    }

    // The draw batches waiting in queue 2; other records are counted apart.
    std::vector<Batch> Batches(uint32_t* lightRecords = nullptr) const {
        // Maps the ids in the records back to positions in m_models, so that expected strings do
        // not depend on which ids the models happened to get.
        std::map<uint32_t, uint32_t> index;
        for (size_t i = 0; i < m_models.size(); ++i)
            index[IGrModelFromHandle(m_models[i])->m_ddiId] = uint32_t(i);
        std::vector<Batch> out;
        if (lightRecords)
            *lightRecords = 0;
        // Works on a copy of the queue and removes nothing, so it can be called again before the
        // sub-frame ends. Batches of an earlier draw would show up as well, which is why tests
        // that draw repeatedly end the sub-frame in between.
        const std::vector<uint8_t> bytes(m_device->m_queues[2].begin(), m_device->m_queues[2].end());
        for (const auto& record : CRecordingDdi::Records(bytes)) {
            const W words = RecDdiWords(record);
            if (words.at(1) == DDI_CMD_LIGHTS && lightRecords)
                ++*lightRecords;
            if (words.at(1) != DDI_CMD_DRAW_BATCH)
                continue;
            Batch batch;
            batch.header.assign(words.begin(), words.begin() + 4);
            EXPECT_EQ(words[3], record.size());
            // Sub-records start right behind the four header words. Each begins with its own size
            // in bytes and its type, and the size leads to the next one.
            size_t at = 16;
            while (at < record.size()) {
                uint32_t size, type;
                std::memcpy(&size, &record[at], 4);
                std::memcpy(&type, &record[at + 4], 4);
                const std::vector<uint8_t> sub(record.begin() + ptrdiff_t(at),
                                               record.begin() + ptrdiff_t(at + size));
                const W w = RecDdiWords(sub);
                batch.records.push_back(w);
                if (!batch.summary.empty())
                    batch.summary += ' ';
                if (type == DDI_CMD_DRAW_SHADER) {
                    batch.summary += "S" + std::to_string(w[2]);
                } else if (type == DDI_CMD_DRAW_TEXTURES) {
                    batch.summary += "T" + std::to_string(w[2]);
                } else {
                    // Copied out of the bytes instead of cast in place, since the structure holds
                    // a pointer and the byte vector promises no alignment for the record inside
                    // it.
                    DdiCmdDrawGeometry draw;
                    std::memcpy(&draw, sub.data(), sizeof(draw));
                    // Throws if the batch names a model that is not in m_models, so every model a
                    // test draws has to be in that list.
                    const uint32_t model = index.at(draw.modelId);
                    batch.drawn.push_back({type, model, draw.order, draw.lightMask, draw.color});
                    batch.summary += "D" + std::to_string(model) + "/" + std::to_string(draw.order);
                }
                at += size;
            }
            out.push_back(batch);
        }
        return out;
    }

    GrDevice* m_device = nullptr;
    HGrMaterial m_material = nullptr;
    std::vector<HGrModel> m_models;
    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
};

// --- Sorting -----------------------------------------------------------------------

TEST_F(GrDrawTest, EachGroupComesOutInItsOrderWithItsOrderNumbers) {
    struct Spec {
        float z;
        uint32_t group, shader, collage;
    };
    // The expected strings name items by their place in the list. In the first case shader 9 has
    // its nearest item at 5 and shader 7 at 10, so item 2 comes out first although 9 is the larger
    // id. A shader or collage is written only where it changes, as in the last case, where T3 is
    // not repeated for item 0.
    const struct Case {
        const char* name;
        std::vector<Spec> items;
        std::string expected;
    } cases[] = {
        // Opaque: the shader of the nearest item first, whatever its id;
        // equal nearest distances by shader id; one order number.
        {"nearest shader first", {{10, 2, 7, 1}, {20, 2, 7, 4}, {5, 2, 9, 2}},
         "S9 T2 D2/1 S7 T1 D0/1 T4 D1/1"},
        {"equal distances by shader id", {{5, 2, 9, 2}, {5, 2, 7, 1}}, "S7 T1 D1/1 S9 T2 D0/1"},
        // Within one shader, the nearest collage first.
        {"nearest collage within a shader", {{30, 3, 4, 8}, {6, 3, 4, 9}}, "S4 T9 D1/1 T8 D0/1"},
        // Translucent: farthest first, equal depths by shader id, one order
        // number each.
        {"translucent farthest first", {{3, 11, 1, 1}, {9, 11, 6, 1}, {9, 11, 5, 1}},
         "S5 T1 D2/1 S6 D1/2 S1 D0/3"},
        // Groups 2 and 12 chain in group order with one order number each;
        // group 12 goes by ids alone.
        {"groups chain", {{40, 12, 8, 3}, {2, 12, 3, 3}, {50, 2, 5, 1}},
         "S5 T1 D2/1 S3 T3 D1/2 S8 D0/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HGrModel> models;
        for (const Spec& s : c.items)
            models.push_back(Item(s.z, s.group, s.shader, s.collage));
        Draw(models, 0);
        const std::vector<Batch> batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].summary, c.expected);
        EXPECT_EQ(batches[0].header[1], uint32_t(DDI_CMD_DRAW_BATCH));
        EXPECT_EQ(batches[0].header[0], 16u);
        EXPECT_EQ(batches[0].header[2], GrLightGetGlobalAmbient());
        // Ends the sub-frame before the models are closed: it releases the queued models and
        // leaves queue 2 empty for the next case.
        ASSERT_TRUE(GrDeviceEndSubFrame(m_device));
        for (HGrModel model : m_models)
            HandleClose(model);
        // Starts the numbering over, so that D0 is again the first item of the next case.
        m_models.clear();
    }
}

// Items whose keys are equal keep the order they were submitted in, in groups
// large and small and whatever the keys' sizes.
TEST_F(GrDrawTest, ItemsWithEqualKeysKeepTheirSubmissionOrder) {
    // Item i of a case is classes[i % classes.size()]; the classes are listed
    // in the order their group sorts them.
    struct Class {
        float z;
        uint32_t shader, collage;
    };
    const struct Case {
        const char* name;
        uint32_t group;
        std::vector<Class> classes;
    } cases[] = {
        {"nearest: by shader at one distance", 2, {{30, 4, 1}, {30, 5, 1}, {30, 6, 1}}},
        {"farthest: two depths", 11, {{60, 7, 2}, {20, 7, 2}}},
        {"farthest: keys wider than 64 bits", 11, {{90, 70003, 1}, {2, 1, 70002}}},
        {"state: by collage", 12, {{10, 3, 5}, {50, 3, 6}, {30, 3, 9}}},
    };
    for (const Case& c : cases) {
        // The first case also with enough items for the radix sort's wide
        // digits.
        const std::vector<uint32_t> counts =
            &c == &cases[0] ? std::vector<uint32_t>{40, 300, 4500} : std::vector<uint32_t>{40, 300};
        for (const uint32_t count : counts) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " items");
            const auto classes = uint32_t(c.classes.size());
            // Submitted round robin over the classes, so that no class is in
            // one piece.
            std::vector<HGrModel> models;
            for (uint32_t i = 0; i < count; ++i) {
                // Each round visits every class once and starts one class further on than the
                // last. With three classes, items 0 to 5 take classes 0, 1, 2, 1, 2, 0. This works
                // because 7 shares no factor with two or three classes; a case with seven classes
                // would need another multiplier.
                const Class& k = c.classes[(i * 7 + i / classes) % classes];
                models.push_back(Item(k.z, c.group, k.shader, k.collage));
            }
            Draw(models, 0);
            const std::vector<Batch> batches = Batches();
            ASSERT_EQ(batches.size(), 1u);
            std::vector<uint32_t> expected;
            // Classes are listed in sort order and items are added in submission order within
            // each, so this is the one order that a stable sort can give.
            for (uint32_t k = 0; k < classes; ++k) {
                for (uint32_t i = 0; i < count; ++i) {
                    if ((i * 7 + i / classes) % classes == k)
                        expected.push_back(i);
                }
            }
            std::vector<uint32_t> drawn;
            for (const Drawn& d : batches[0].drawn)
                drawn.push_back(d.model);
            EXPECT_EQ(drawn, expected);
            ASSERT_TRUE(GrDeviceEndSubFrame(m_device));
            for (HGrModel model : m_models)
                HandleClose(model);
            m_models.clear();
        }
    }
}

// Scenes of every sorted group at once, with few depths (long runs of items
// alike in their depth, ordered by their ids; in a large scene, runs longer
// than the keys' top bits can part), many depths, or few items:
// the order is each group's rule, read from the depths the queue set and
// applied here by comparing, equal keys in submission order.
TEST_F(GrDrawTest, MixedGroupsComeOutInTheOrderOfTheirRules) {
    const struct Case {
        const char* name;
        // How many items the case submits, spread at random over groups 1 to 15.
        uint32_t count;
        uint32_t depths;  // how many depths the items take
        uint32_t shaders, collages;
    } cases[] = {
        {"few depths, long runs", 2500, 2, 40, 30},
        {"few depths, few ids", 2500, 3, 3, 2},
        {"few depths, one shader and collage: runs alike but for the index", 2500, 2, 1, 1},
        {"many items, few depths: long runs below the widest top digits", 40000, 3, 40, 30},
        {"many depths", 2500, 2000, 40, 30},
        {"few items", 60, 5, 6, 4},
    };
    // One geoset serves all the models, so that even the case of 40000 items makes only this one.
    HGrGeoset square = Square();
    // The fixed seed gives the same scenes in every run, so a failure can be repeated.
    uint32_t random = 12345;
    const auto next = [&random](uint32_t below) {
        random = random * 1664525u + 1013904223u;
        // Drops the low eight bits, because the low bits of such a generator repeat after very few
        // steps, and then reduces the rest to the range from 0 to below - 1.
        return (random >> 8) % below;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HGrModel> models;
        for (uint32_t i = 0; i < c.count; ++i) {
            // Spreads the depths evenly from 5 up to, but not including, 95. Two depths give 5 and
            // 50; three give 5, 35 and 65.
            const float z = 5 + 90 * float(next(c.depths)) / float(c.depths);
            // Groups run from 1 to 15; group 16 is left out because it is drawn only in its own
            // pass. C++ does not fix the order in which the three random arguments are evaluated,
            // so the check below reads group and ids back from the submodels instead of assuming
            // them.
            models.push_back(Place(square, -0.5f, -0.5f, z, 1 + next(15), next(c.shaders), next(c.collages)));
        }
        Draw(models, 0);
        // The nearest depth of each shader and collage among all items.
        std::map<uint32_t, float> shaderNearest, collageNearest;
        for (HGrModel model : models) {
            const GrSubmodel& sub = Sub(model);
            for (auto* table : {&shaderNearest, &collageNearest}) {
                const uint32_t id = table == &shaderNearest ? sub.shaderId : sub.collageId;
                // The first item of an id enters its own depth, and later ones can only lower it.
                // Items of all groups feed the same two tables, so a translucent item can set the
                // nearest distance that orders an opaque shader.
                auto found = table->emplace(id, sub.depth).first;
                found->second = std::min(found->second, sub.depth);
            }
        }
        std::vector<uint32_t> expected(c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            expected[i] = i;
        // The sort has to be stable: items equal in every key then stay in submission order, which
        // is the order the queue has to give them too.
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            const GrSubmodel& x = Sub(models[a]);
            const GrSubmodel& y = Sub(models[b]);
            if (x.sortOrder != y.sortOrder)
                return x.sortOrder < y.sortOrder;
            const auto ids = [](const GrSubmodel& s) { return std::make_tuple(s.shaderId, s.collageId, s.viewStateId); };
            // Groups 1 to 3 go nearest first. The id follows each distance in the key, so two
            // shaders or collages at the same nearest distance are not mixed with each other.
            if (x.sortOrder <= 3) {
                return std::make_tuple(shaderNearest[x.shaderId], x.shaderId, collageNearest[x.collageId],
                                       x.collageId, x.viewStateId) <
                       std::make_tuple(shaderNearest[y.shaderId], y.shaderId, collageNearest[y.collageId],
                                       y.collageId, y.viewStateId);
            }
            // Groups 12 to 14 leave depth out and go by shader, collage and view state alone.
            if (x.sortOrder >= 12 && x.sortOrder <= 14)
                return ids(x) < ids(y);
            // What remains, groups 4 to 11 and 15, goes farthest first, with the ids deciding only
            // between items at exactly the same depth.
            if (x.depth != y.depth)
                return x.depth > y.depth;
            return ids(x) < ids(y);
        });
        const std::vector<Batch> batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        std::vector<uint32_t> drawn;
        // Turns a position in m_models into a position within this case, whose models are the last
        // c.count in the list.
        for (const Drawn& d : batches[0].drawn)
            drawn.push_back(d.model - uint32_t(m_models.size() - c.count));
        EXPECT_EQ(drawn, expected);
        ASSERT_TRUE(GrDeviceEndSubFrame(m_device));
        for (HGrModel model : m_models)
            HandleClose(model);
        m_models.clear();
    }
}

TEST_F(GrDrawTest, TexturesCarryTheNearestDistanceOfTheirCollageUnlessTheTablesAreKept) {
    HGrModel near = Item(10, 4, 1, 5);
    HGrModel far = Item(60, 4, 2, 5);
    Draw({near, far}, 0);
    // Read only after the draw, since it is the draw that sets the depth.
    const float nearest = Sub(near).depth;
    EXPECT_GT(nearest, 0.0f);
    EXPECT_LT(nearest, Sub(far).depth);
    std::vector<Batch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    // Farthest first; one texture record for the shared collage.
    ASSERT_EQ(batches[0].summary, "S2 T5 D1/1 S1 D0/2");
    // Record 1 is the texture record and its word 3 the distance as float bits. It holds the near
    // item's distance although the far item is the first one drawn with it.
    EXPECT_EQ(batches[0].records[1][3], RecDdiFloatBits(nearest));
    ASSERT_TRUE(GrDeviceEndSubFrame(m_device));

    // Kept tables hold the last call's entries: the far item's collage still
    // reports the near item's distance, and a collage id never seen reads 0.
    static uint32_t s_fresh = 100000;
    // The distance tables outlive a draw, so an id used before might still have an entry. The
    // static counter gives a new id even when the test is run again in the same process.
    const uint32_t fresh = ++s_fresh;
    HGrModel other = Item(80, 4, 3, fresh);
    Draw({far, other}, GR_DRAW_KEEP_DISTANCES);
    batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].summary, "S3 T" + std::to_string(fresh) + " D2/1 S2 T5 D1/2");
    // Record 1 belongs to the fresh collage and record 4 to collage 5: each of the two items
    // brings a shader, a texture and a draw record.
    EXPECT_EQ(batches[0].records[1][3], RecDdiFloatBits(0));
    EXPECT_EQ(batches[0].records[4][3], RecDdiFloatBits(nearest));
}

TEST_F(GrDrawTest, OneShaderAndCollageGiveOneRecordEachAndTheRecordsAreExact) {
    HGrModel first = Item(10, 2, 7, 3);
    HGrModel second = Item(20, 2, 7, 3);
    const float constant[4] = {1, 2, 3, 4};
    GrModelSetSubmodelConstant(second, 0, 42, constant);
    // Colors and flags are set on the submodels directly, with different values for the two items,
    // so that a record filled from the wrong item would show.
    Sub(second).color = 0xFF01FF80;
    Sub(second).instanceFlags = 0x2000;
    Sub(first).color = 0x80402010;
    Draw({first, second}, 0);
    const std::vector<Batch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].summary, "S7 T3 D0/1 D1/1");
    const std::vector<W>& r = batches[0].records;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], (W{16, DDI_CMD_DRAW_SHADER, 7, 0}));
    EXPECT_EQ(r[1], (W{16, DDI_CMD_DRAW_TEXTURES, 3, RecDdiFloatBits(Sub(first).depth)}));
    const uint32_t size = sizeof(DdiCmdDrawGeometry);
    // The batch header, one shader record and one texture record take 16 bytes each, followed by
    // the two draws. A repeated shader or texture record would make this larger.
    EXPECT_EQ(batches[0].header[3], 16 + 16 + 16 + 2 * size);
    const GrSubmodel& a = Sub(first);
    const GrSubmodel& b = Sub(second);
    const W expectedFirst = {size,        DDI_CMD_DRAW_GEOSET, a.modelId, 0, a.geosetId, a.viewStateId, 0,
                             0x80402010u, 1,                   0};
    // The second item's color is expected with each byte halved and rounded down: 0xFF becomes
    // 0x7F, 0x01 becomes 0x00 and 0x80 becomes 0x40. The first item's color goes out unchanged.
    const W expectedSecond = {size,        DDI_CMD_DRAW_GEOSET, b.modelId, 0, b.geosetId, b.viewStateId,
                              0x2000,      0x7F007F40u,          1,         0};
    // Only the first ten words are compared this way. The constants pointer behind them differs
    // from run to run and is checked through the structure below.
    EXPECT_EQ(W(r[2].begin(), r[2].begin() + 10), expectedFirst);
    EXPECT_EQ(W(r[3].begin(), r[3].begin() + 10), expectedSecond);
    EXPECT_NE(a.viewStateId, GR_SUBMODEL_NO_ID);
    // The constants pointer and count, then nothing but zeros.
    DdiCmdDrawGeometry draw;
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), r[3].data(), size);
    std::memcpy(&draw, bytes.data(), size);
    // The record points at the submodel's own array and does not carry a copy, so the constants
    // must stay in place for as long as the draw is queued.
    EXPECT_EQ(draw.constants, b.constants.Ptr());
    EXPECT_EQ(draw.constantCount, 1u);
    std::memcpy(&draw, r[2].data(), size);
    EXPECT_EQ(draw.constants, nullptr);
    EXPECT_EQ(draw.constantCount, 0u);
    // Starts at the word after the count and runs to the end of the structure, so padding is
    // covered too and equal draws give equal bytes.
    for (size_t w = offsetof(DdiCmdDrawGeometry, constantCount) / 4 + 1; w < size / 4; ++w)
        EXPECT_EQ(r[2][w], 0u) << "padding word " << w;
}

TEST_F(GrDrawTest, TheLastGroupIsDrawnOnlyInItsOwnPassAndNothingDrawableQueuesNothing) {
    HGrModel normal = Item(10, 2, 1);
    HGrModel last = Item(10, 16, 2);
    HGrModel hidden = Item(10, 2, 3);
    // With this parameter at 0 the submodel is left out of the draw, as the fourth case below
    // expects.
    GrModelSetSubmodelParam(hidden, 0);
    // The eye looks along +z, so an item at -10 lies wholly behind it.
    HGrModel behind = Item(-10, 2, 4);
    const struct Case {
        std::vector<HGrModel> models;
        uint32_t flags;
        std::string expected;  // empty: no batch at all
    } cases[] = {
        {{normal, last}, 0, "S1 T1 D0/1"},
        {{normal, last}, GR_DRAW_LAST_GROUP, "S2 T1 D1/1"},
        {{normal}, GR_DRAW_LAST_GROUP, ""},
        {{hidden, behind}, 0, ""},
        {{}, 0, ""},
    };
    for (const Case& c : cases) {
        Draw(c.models, c.flags);
        const std::vector<Batch> batches = Batches();
        if (c.expected.empty()) {
            // The queue must be empty altogether; a batch header without any draws would fail
            // here.
            EXPECT_TRUE(m_device->m_queues[2].empty()) << c.flags;
        } else {
            ASSERT_EQ(batches.size(), 1u);
            EXPECT_EQ(batches[0].summary, c.expected);
        }
        ASSERT_TRUE(GrDeviceEndSubFrame(m_device));
    }
}

// --- Lights ------------------------------------------------------------------------

TEST_F(GrDrawTest, ABatchEndsWhenItsLightSlotsRunOutAndTheNextStartsEmpty) {
    // A zone without the global lights, so that the lights made below are the only ones these
    // items can meet.
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL);
    m_zones.push_back(zone);
    std::vector<HGrModel> models;
    for (uint32_t i = 0; i < 33; ++i) {
        // Squares one unit wide are placed 2.5 apart, from x = -40 for the first to x = 40 for the
        // last.
        const float x = -40.0f + 2.5f * float(i);
        HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_OMNI, WHITE_LIGHT, 1.0f);
        m_lights.push_back(light);
        // The light sits in the middle of its square and its range ends at 1, so it covers x - 0.5
        // to x + 1.5. The next square starts at x + 2.5, so each item meets one light and needs a
        // slot of its own.
        const MathVec3 position{x + 0.5f, 0, 50};
        GrLightSetPosition(light, &position, false);
        GrLightSetRange(light, 0, 1);
        HGrModel model = Item(50, 2, 1, 1, x);
        GrModelsSetLightZone(1, &model, zone);
        Sub(model).shaderFlags = LIT;
        models.push_back(model);
    }
    Draw(models, 0);
    uint32_t lightRecords = 0;
    const std::vector<Batch> batches = Batches(&lightRecords);
    // The mask has 32 bits, so the first 32 items fill the batch and item 33 opens another. All of
    // them share one shader and collage, which leaves the lights as the only cause of the split.
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].drawn.size(), 32u);
    ASSERT_EQ(batches[1].drawn.size(), 1u);
    // One record for each light. They stand in the queue as records of their own, beside the
    // batches and not inside them.
    EXPECT_EQ(lightRecords, 33u);
    uint32_t used = 0;
    // Each mask must be a single bit that no earlier item used; together with the full mask below,
    // this shows that all 32 slots were given out exactly once.
    for (const Drawn& d : batches[0].drawn) {
        EXPECT_EQ(__builtin_popcount(d.lightMask), 1) << d.model;
        EXPECT_FALSE(used & d.lightMask) << d.model;
        used |= d.lightMask;
    }
    EXPECT_EQ(used, 0xFFFFFFFFu);
    EXPECT_EQ(__builtin_popcount(batches[1].drawn[0].lightMask), 1);
    // The second batch repeats its shader and textures.
    EXPECT_EQ(batches[1].summary.substr(0, 5), "S1 T1");
}

TEST_F(GrDrawTest, OnlyLitItemsWithNormalsTakeLights) {
    HGrLight light = GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE_LIGHT, 1.0f);
    m_lights.push_back(light);
    const struct Case {
        const char* name;
        // The format of the dynaset to draw. The geoset from Square has positions only and is
        // still expected to be lit, so the lack of normals counts only for dynasets.
        uint32_t fvf;  // 0: a geoset
        uint32_t shaderFlags;
        bool lit;
    } cases[] = {
        {"geoset, lit shader", 0, LIT, true},
        {"geoset, unlit shader", 0, 0, false},
        {"dynaset with normals, lit shader", GR_FVF_POSITION | GR_FVF_NORMAL, LIT, true},
        {"dynaset without normals, lit shader", GR_FVF_POSITION, LIT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrModel model = c.fvf ? Place(NineVertices(c.fvf), -0.5f, -0.5f, 10, 2, 1, 1) : Item(10, 2, 1);
        Sub(model).shaderFlags = c.shaderFlags;
        Draw({model}, 0);
        const std::vector<Batch> batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0].drawn.size(), 1u);
        EXPECT_EQ(batches[0].drawn[0].type, c.fvf ? uint32_t(DDI_CMD_DRAW_DYNASET) : uint32_t(DDI_CMD_DRAW_GEOSET));
        // Only whether there is a light is compared, not which slot it got.
        EXPECT_EQ(batches[0].drawn[0].lightMask != 0, c.lit);
        ASSERT_TRUE(GrDeviceEndSubFrame(m_device));
    }
}

// --- The render queue ----------------------------------------------------------------

TEST_F(GrDrawTest, QueueingFiltersByCategoryAndCountsTriangles) {
    // One list for each sort group. The queue calls below append to these lists and add to the
    // counters without clearing them, so every expected value includes the calls before it.
    TArray<GrSubmodel*> lists[GR_SORTS];
    float counters[GR_CATEGORY_COUNTERS] = {};
    const uint32_t device = m_device->m_ddiId;
    HGrModel square = Item(10, 3, 1);
    HGrModel dynamic = Place(NineVertices(GR_FVF_POSITION), -0.5f, -0.5f, 10, 3, 1, 1);
    CIGrModel* squarePtr = IGrModelFromHandle(square);
    CIGrModel* dynamicPtr = IGrModelFromHandle(dynamic);
    IGrModelSetCategory(squarePtr, 5);
    IGrModelSetCategory(dynamicPtr, 5);

    // These counters are global and keep running, so the test looks only at how far they have
    // moved.
    const uint32_t triangles = g_grCounters[12];
    const uint32_t vertices = g_grCounters[13];
    // The mask has every bit set but bit 5, the category of both models, so nothing may be queued
    // or counted.
    IGrModelQueueSubmodels(squarePtr, device, counters, 0xFFFFFFDF, 0, lists);
    EXPECT_EQ(lists[3].Count(), 0u);
    IGrModelQueueSubmodels(squarePtr, device, counters, 0xFFFFFFFF, 0, lists);
    ASSERT_EQ(lists[3].Count(), 1u);
    // The list holds a pointer to the submodel inside the model, so the model has to outlive the
    // list.
    EXPECT_EQ(lists[3][0], &squarePtr->m_submodel[0]);
    EXPECT_EQ(counters[5], 4.0f);  // two faces of two triangles
    // Nine vertices without indices are three triangles.
    IGrModelQueueSubmodels(dynamicPtr, device, counters, 0xFFFFFFFF, 0, lists);
    EXPECT_EQ(lists[3].Count(), 2u);
    EXPECT_EQ(counters[5], 7.0f);
    // Four triangles of the square and three of the dynaset; the vertices below are 4 and 9. The
    // call that was masked out added nothing to either.
    EXPECT_EQ(g_grCounters[12] - triangles, 7u);
    EXPECT_EQ(g_grCounters[13] - vertices, 13u);

    // A category without a device counter is still queued.
    IGrModelSetCategory(squarePtr, 20);
    IGrModelQueueSubmodels(squarePtr, device, counters, 0xFFFFFFFF, 0, lists);
    EXPECT_EQ(lists[3].Count(), 3u);
    EXPECT_EQ(counters[5], 7.0f);
}

// A material image of four textures whose GRMT gives each quality level its
// own texture mask.
std::vector<uint8_t> FourTextureImage(const uint32_t masks[4]) {
    std::vector<uint8_t> out;
    // Writes the low byte first whatever the machine's own byte order.
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(AMAT_SIGNATURE);
    u32(AMAT_VERSION);
    u32(AMAT_CHUNK_GRMT);
    // The chunk's size in bytes without its tag and size words: eight single bytes and four masks
    // of four bytes each. It has to change if either part does.
    u32(24);
    // One coordinate set, four textures, no transforms, sort index 1.
    out.insert(out.end(), {1, 4, 0, 1, 0, 0, 0, 0});
    for (int q = 0; q < 4; ++q)
        u32(masks[q]);
    u32(AMAT_CHUNK_DX9S);
    u32(4);
    u32(0x11223344);
    return out;
}

TEST_F(GrDrawTest, QueueingMarksTheTexturesOfTheQualityLevel) {
    std::vector<HGrTexture> textures;
    for (uint32_t i = 0; i < 4; ++i) {
        const GrColor color{0xFF203040u + i};
        textures.push_back(GrBuildTextureColorEx(&color, 0));
    }
    // Bit i stands for texture i, so 0x5 means textures 0 and 2, and 0xA means textures 1 and 3.
    // No two levels share a mask, so a wrong level cannot pass by chance.
    const uint32_t masks[4] = {0x1, 0x2, 0x5, 0xA};
    const std::vector<uint8_t> image = FourTextureImage(masks);
    HGrMaterial amat =
        GrMaterialCreateFromData((uint32_t)image.size(), image.data(), 4, textures.data(), 0, nullptr, 0);
    ASSERT_TRUE(amat);
    // The temporary vector lives until the end of this statement, which covers the call. Only the
    // first two textures are used, hence the expected 0x3.
    HGrMaterial layers = GrMaterialCreate(2, textures.data(), std::vector<uint32_t>{1, 2}.data(),
                                          nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(layers);
    const uint32_t device = m_device->m_ddiId;
    // The textures marked for the device, read from the use record it sends
    // (none when nothing was marked).
    size_t useRecords = 0;
    // Sends the pending marks, reads them back from queue 1 and clears them, so each call reports
    // only what was marked since the last one. Bit i of the result stands for textures[i].
    auto marked = [&]() {
        IGrIdFlushRequests(device);
        W words;
        size_t count = 0;
        for (const auto& record : CRecordingDdi::Records({m_device->m_queues[1].begin(), m_device->m_queues[1].end()})) {
            // The queue still holds the records of earlier calls. Only a use record beyond the
            // number seen last time is read; without one, words stays empty and the result is 0.
            if (RecDdiWords(record).at(1) == DDI_CMD_TEXTURE_USE && ++count > useRecords)
                words = RecDdiWords(record);
        }
        useRecords = count;
        IGrIdClearRequests(device);
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t id = IGrTextureGetId(textures[i]);
            // The id bits start at word 3, with 32 ids to a word: id 70 would be bit 6 of word 5.
            // The size is tested first, since a record may end before the word of a high id.
            if (words.size() > 3 + id / 32 && (words[3 + id / 32] >> (id % 32) & 1))
                bits |= 1u << i;
        }
        return bits;
    };
    struct Case {
        const char* what;
        HGrMaterial material;
        uint32_t quality;
        uint32_t want;  // bit i: texture i marked
    };
    const Case cases[] = {
        {"quality 0", amat, 0, 0x1},
        {"quality 1", amat, 1, 0x2},
        {"quality 2", amat, 2, 0x5},
        {"quality 3", amat, 3, 0xA},
        {"beyond the levels: all", amat, 4, 0xF},
        {"texture layers: all at any level", layers, 0, 0x3},
        {"the device's level", amat, GR_QUALITY_ASK_DEVICE,
         masks[std::min(GrDeviceGetShaderQuality(device), 3u)]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HGrGeoset square = Square();
        HGrModel model = GrModelCreate(1, &square, &c.material, nullptr, nullptr);
        ASSERT_TRUE(model);
        m_models.push_back(model);
        const MathVec3 offset{-0.5f, -0.5f, 10};
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
        GrModelSetTransform(model, 0);
        GrModelAttachView(model);
        TArray<GrSubmodel*> lists[GR_SORTS];
        float counters[GR_CATEGORY_COUNTERS] = {};
        // Goes to the queue function directly, since Draw has no way to pass a quality level.
        IGrModelQueue(device, IGrModelFromHandle(model), counters, 0xFFFFFFFF, 0, lists, c.quality);
        EXPECT_EQ(marked(), c.want);
        // A model the category mask skips marks nothing.
        IGrModelSetCategory(IGrModelFromHandle(model), 5);
        IGrModelQueue(device, IGrModelFromHandle(model), counters, 0xFFFFFFDF, 0, lists, c.quality);
        EXPECT_EQ(marked(), 0u);
    }
    HandleClose(amat);
    HandleClose(layers);
    for (HGrTexture texture : textures)
        HandleClose(texture);
}

TEST_F(GrDrawTest, ABoundReachingBehindTheEyeIsQueuedAtDepthZero) {
    // A triangle reaching from z = -2 to z = 6 with the eye at the origin, so its bound lies on
    // both sides of the eye.
    const float vertices[3][3] = {{-1, -1, -2}, {1, -1, 6}, {1, 1, 6}};
    const uint16_t indices[3] = {0, 1, 2};
    m_geosets.push_back(GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0));
    HGrModel model = Place(m_geosets.back(), 0, 0, 0, 2, 1, 1);
    // A value other than 0, so the check at the end can pass only if the draw wrote the depth.
    Sub(model).depth = 0.5f;
    Draw({model}, 0);
    ASSERT_EQ(Batches().size(), 1u);
    EXPECT_EQ(Sub(model).depth, 0.0f);
}

TEST_F(GrDrawTest, QueuedModelsAreFrozenUntilTheSubFrameEnds) {
    HGrModel model = Item(10, 2, 1);
    CIGrModel* ptr = IGrModelFromHandle(model);
    // The same model twice in one call counts twice, once for each place in the list.
    Draw({model, model}, 0);
    EXPECT_EQ(ptr->m_renderRefCount, 2u);
    EXPECT_ASSERTS(GrModelAttachView(model), "m_renderRefCount == 0");
    // Another device's release leaves them; an id that never drew is nothing.
    IGrModelsReleaseRendered(m_device->m_ddiId + 1000);
    EXPECT_EQ(ptr->m_renderRefCount, 2u);
    ASSERT_TRUE(GrDeviceEndSubFrame(m_device));
    EXPECT_EQ(ptr->m_renderRefCount, 0u);
    // The same call that asserted above must now go through, since the count is back at 0.
    GrModelAttachView(model);
    // A model without a view is a caller fault.
    HGrModel bare = GrModelCreate(1, &m_geosets[0], &m_material, nullptr, nullptr);
    m_models.push_back(bare);
    EXPECT_ASSERTS(Draw({bare}, 0), "m_frustum");
    IGrModelsReleaseRendered(m_device->m_ddiId);
}

TEST_F(GrDrawTest, AWarmFrameAllocatesNothing) {
    std::vector<HGrModel> models;
    // Covers all 16 groups, seven shaders, five collages and fifty depths, so the warm frames run
    // every kind of sort. Items of group 16 are submitted but not drawn in this pass.
    for (uint32_t i = 0; i < 200; ++i)
        models.push_back(Item(5.0f + float(i % 50), 1 + i % 16, i % 7, i % 5, float(i % 9) - 4.5f));
    // The first frames may allocate while their buffers grow to the size of this scene; the
    // measured frame then has to manage with those.
    for (int warm = 0; warm < 2; ++warm) {
        Draw(models, 0);
        EXPECT_EQ(Batches().size(), 1u);
        ASSERT_TRUE(GrDeviceEndSubFrame(m_device));
    }
    // The draw alone (the recording back end keeps copies of what it is
    // sent): no block is taken, not even for a moment.
    MemTakePeakBytesInUse();
    // The call before this one takes the old peak and starts a new one, so nothing that could
    // allocate may come between it and the draw.
    const size_t start = MemGetBytesInUse();
    Draw(models, 0);
    // Both figures are taken before any check runs, so that memory used by the checks is not
    // counted.
    const size_t peak = MemTakePeakBytesInUse();
    const size_t end = MemGetBytesInUse();
    EXPECT_FALSE(m_device->m_queues[2].empty());
    ASSERT_TRUE(GrDeviceEndSubFrame(m_device));
    // Comparing the end alone would miss a block that was taken and given back during the draw;
    // the peak shows it.
    EXPECT_EQ(peak, start);
    EXPECT_EQ(end, start);
}

// --- Back-end queries ------------------------------------------------------------------

TEST_F(GrDrawTest, TheBackEndReadsModelMatricesThroughTheQueryTable) {
    ASSERT_TRUE(rec.queries);
    HGrModel model = Item(10, 2, 1);
    GrModelSetSortKey(model, 0x66726D65);
    CIGrModel* ptr = IGrModelFromHandle(model);
    const uint32_t id = ptr->m_ddiId;
    // World: the translation (-0.5, -0.5, 10) of Item; texture and extra
    // matrices from their stacks.
    const float rows[3][4] = {{1, 2, 0, 7}, {3, 4, 0, 8}, {0, 0, 1, 0}};
    // The rows hold a 2 by 2 part of 1, 2 / 3, 4 with the translation 7, 8 in the last column. No
    // two of these numbers are equal, so a swapped or transposed element shows up in the checks
    // below.
    GrMatrix texture{};
    std::memcpy(texture.m, rows, sizeof(rows));
    GrTransformLoad(GR_TRANSFORM_TEXTURE, &texture);
    // Sets transform 1 only and leaves transform 0 as it was, which the last texture check relies
    // on.
    GrModelSetTextureTransform(model, 1);
    GrTransformLoad(GR_TRANSFORM_EXTRA, &texture);
    GrModelSetTransform4(model, 0);

    // The slots are untyped function pointers. Each has to be cast to the exact signature of its
    // query before the call, as the compiler cannot check the match.
    const DdiQueryProc* slot = rec.queries->slot;
    EXPECT_EQ(reinterpret_cast<uint32_t (*)(uint32_t)>(slot[DDI_QUERY_MODEL_GET_SORT_KEY])(id), 0x66726D65u);

    const void* own = nullptr;
    reinterpret_cast<void (*)(uint32_t, uint32_t, const void**)>(slot[DDI_QUERY_MODEL_GET_SUBMODEL_MATRIX])(
        id, 0, &own);
    uint32_t count = 0;
    const GrMatrix* range = nullptr;
    IGrModelGetCombinedRange(ptr, 0, &count, &range);
    EXPECT_EQ(own, range);

    const float* m4 = nullptr;
    count = 0;
    reinterpret_cast<void (*)(uint32_t, uint32_t, uint32_t*, const float**)>(
        slot[DDI_QUERY_MODEL_GET_SUBMODEL_MATRICES4])(id, 0, &count, &m4);
    ASSERT_EQ(count, 1u);
    // The four by four form is transposed against GrMatrix, so the translation stands in the last
    // four floats. The three by four form below keeps the rows, with the translation at the end of
    // each.
    const float world4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, -0.5f, 10, 1};
    EXPECT_EQ(std::vector<float>(m4, m4 + 16), std::vector<float>(world4, world4 + 16));
    const float* m3 = nullptr;
    IGrModelGetSubmodelMatrices(id, 0, &count, &m3);
    const float world3[12] = {1, 0, 0, -0.5f, 0, 1, 0, -0.5f, 0, 0, 1, 10};
    EXPECT_EQ(std::vector<float>(m3, m3 + 12), std::vector<float>(world3, world3 + 12));

    // Index 0x100 must give the same four floats as index 0, whereas 200 must assert below. The
    // four floats for -1 are left unchecked.
    const int32_t indices[3] = {0, -1, 0x100};
    const float* extra = nullptr;
    reinterpret_cast<void (*)(uint32_t, uint32_t, const int32_t*, const float**)>(
        slot[DDI_QUERY_MODEL_GET_EXTRA_MATRICES2])(id, 3, indices, &extra);
    // Four floats for each index: the 2 by 2 part, transposed.
    EXPECT_EQ(std::vector<float>(extra, extra + 4), (std::vector<float>{1, 3, 2, 4}));
    EXPECT_EQ(std::vector<float>(extra + 8, extra + 12), (std::vector<float>{1, 3, 2, 4}));
    const int32_t beyond[1] = {200};
    EXPECT_ASSERTS(IGrModelGetExtraMatrices2(id, 1, beyond, &extra), "index < transformCount");

    // Texture transform 1 in 2-D form and whole; transform 0 is all zero.
    const int32_t tex[3] = {1, 1, 0};
    // One flag for each entry of tex: 0 asks for the 2-D form and 1 for the whole matrix.
    const uint32_t full[3] = {0, 1, 0};
    const float* t4 = nullptr;
    reinterpret_cast<void (*)(uint32_t, uint32_t, const int32_t*, const uint32_t*, const float**)>(
        slot[DDI_QUERY_MODEL_GET_TEX_TRANSFORMS4])(id, 3, tex, full, &t4);
    // In the 2-D form the translation moves to the third row, where a coordinate (u, v, 1) picks
    // it up: (1, 1) goes to 1 + 2 + 7 = 10 and 3 + 4 + 8 = 15. The whole matrix keeps it in the
    // fourth row.
    const float flat[16] = {1, 3, 0, 0, 2, 4, 0, 0, 7, 8, 1, 0, 0, 0, 0, 1};
    const float whole[16] = {1, 3, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 7, 8, 0, 1};
    EXPECT_EQ(std::vector<float>(t4, t4 + 16), std::vector<float>(flat, flat + 16));
    EXPECT_EQ(std::vector<float>(t4 + 16, t4 + 32), std::vector<float>(whole, whole + 16));
    // The 2-D form supplies the ones on the last two diagonal places itself, so they appear even
    // for a transform that is all zero.
    EXPECT_EQ(std::vector<float>(t4 + 32, t4 + 48), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    // The depth plane of the submodel's points gives the view's depth of the
    // placed point: model point (0.5, 0.5, 0) lies at world (0, 0, 10).
    Draw({model}, 0);
    const uint32_t viewId = Sub(model).viewStateId;
    const float (*planes)[4] = nullptr;
    reinterpret_cast<void (*)(uint32_t, uint32_t, uint32_t, const float (**)[4])>(
        slot[DDI_QUERY_VIEW_GET_SUBMODEL_DEPTH_PLANES])(viewId, id, 0, &planes);
    ASSERT_TRUE(planes);
    // The same view's plane under an identity matrix, that is, in world space. It gives an
    // independent value to compare the model space plane with.
    float worldPlane[1][4];
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    IGrViewGetDepthPlanes(static_cast<const CGrView*>(IGrIdDeref(DDI_ID_VIEW, viewId)), 1, &identity,
                          worldPlane);
    const float* p = planes[0];
    // The plane applied to (0.5, 0.5, 0); p[2] drops out because z is 0. In world space the point
    // is (0, 0, 10), so only the z factor and the constant remain.
    const float inModel = p[0] * 0.5f + p[1] * 0.5f + p[3];
    const float inWorld = worldPlane[0][2] * 10 + worldPlane[0][3];
    EXPECT_NEAR(inModel, inWorld, 1e-4f);
    // The point is in front of the eye, so its depth must be positive; this also rules out a match
    // between two planes that are all zero.
    EXPECT_GT(inWorld, 0.0f);
}

}  // namespace
