/*
 * Exercises the model calls through their handles, then reads the CIGrModel object behind each
 * handle, so that both the visible result and the stored state are checked. The fixture builds
 * models from unit squares and plain colour materials and closes the handles it keeps after each
 * test. Tests that place a model first set the current matrix of a transform stack and then call
 * the setter that copies it into the model, so the order of those two calls matters. Caller faults
 * are expected as assertions with a given text. Render list and cache membership is imitated by
 * writing the model's counters, which must be back at zero before the model is closed.
 */
#include "engine/gr/grmodel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/gr/gr_test.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

using namespace grtest;

namespace {

const GrColor OPAQUE_WHITE{0xFFFFFFFF};
// Alpha 0x80 makes a material of this colour translucent, which the sort order and ray tests
// depend on.
const GrColor HALF_RED{0x80FF0000};

// Keeps the handles that the helpers create, so a test can return early on a failed ASSERT and
// still have them closed. A handle that a test closes itself must not go into these lists, or it
// would be closed twice.
class GrModelTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_device = QuietDevice();
    }
    // Closes the models before the geometry and materials they hold references to. A model whose
    // render or cache count a test left above zero would be fatal here.
    void TearDown() override {
        for (HGrModel model : m_models)
            HandleClose(model);
        for (HGrGeoset geoset : m_geosets)
            HandleClose(geoset);
        for (HGrMaterial material : m_materials)
            HandleClose(material);
        for (HGrDynaset dynaset : m_dynasets)
            HandleClose(dynaset);
        GrTest::TearDown();
    }

    // A unit square at z = 0 over (0, 0)..(1, 1), both faces.
    HGrGeoset Square() {
        const float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // Four triangles: two for one face and the same two with reversed winding, so a ray meets
        // a front face from either side.
        const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0};
        m_geosets.push_back(GrGeosetCreate(4, GR_FVF_POSITION, vertices, 12, indices, 0));
        return m_geosets.back();
    }
    HGrMaterial Material(const GrColor& color) {
        m_materials.push_back(GrBuildMaterialColor(&color, 0, 0));
        return m_materials.back();
    }
    // Hands the model over to the fixture, which closes it in TearDown. The handle stays usable by
    // the test until then.
    HGrModel Keep(HGrModel model) {
        EXPECT_TRUE(model);
        m_models.push_back(model);
        return model;
    }
    // A model of one square per material.
    HGrModel Model(const std::vector<GrColor>& materials, const uint32_t* enabled = nullptr,
                   const GrColor* colors = nullptr) {
        // Each submodel gets a square geoset of its own, so the array index of a material, a
        // geoset and a submodel is the same number.
        std::vector<HGrGeoset> geosets;
        std::vector<HGrMaterial> mats;
        for (const GrColor& c : materials) {
            geosets.push_back(Square());
            mats.push_back(Material(c));
        }
        return Keep(GrModelCreate((uint32_t)materials.size(), geosets.data(), mats.data(), enabled, colors));
    }
    // A reference into the model's own array, not a copy, so reading it again after a setter shows
    // the new value.
    static GrSubmodel& Sub(HGrModel model, uint32_t i) { return IGrModelFromHandle(model)->m_submodel[i]; }

    GrDevice* m_device = nullptr;
    std::vector<HGrModel> m_models;
    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrDynaset> m_dynasets;
};

// Builds the same two-submodel model with and without the optional arrays and compares each stored
// field with its source: the arguments, the model's id or the material's binding.
TEST_F(GrModelTest, CreationTakesEnabledFlagsColoursAndTheMaterialBinding) {
    const uint32_t enabled[2] = {0, 1};
    const GrColor colors[2] = {{0x11223344}, {0x55667788}};
    struct Case {
        const uint32_t* enabled;
        const GrColor* colors;
        // With null arrays the flags default to 1 and the colours to opaque white; otherwise the
        // values are stored as they are given.
        uint32_t wantEnabled[2];
        uint32_t wantColor[2];
    } cases[] = {
        {nullptr, nullptr, {1, 1}, {0xFFFFFFFF, 0xFFFFFFFF}},
        {enabled, colors, {0, 1}, {0x11223344, 0x55667788}},
    };
    for (const Case& c : cases) {
        HGrModel model = Model({OPAQUE_WHITE, HALF_RED}, c.enabled, c.colors);
        CIGrModel* ptr = IGrModelFromHandle(model);
        EXPECT_EQ(ptr->m_key, 0u);
        ASSERT_EQ(ptr->m_submodel.Count(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            const GrSubmodel& sub = ptr->m_submodel[i];
            EXPECT_EQ(sub.enabled, c.wantEnabled[i]);
            EXPECT_EQ(sub.color, c.wantColor[i]);
            EXPECT_EQ(sub.modelId, ptr->m_ddiId);
            EXPECT_EQ(sub.index, i);
            // The view state id is written only when a submodel is queued, which never happens
            // here, so it still holds the no-id value.
            EXPECT_EQ(sub.viewStateId, GR_SUBMODEL_NO_ID);
            EXPECT_EQ(sub.dynasetId, GR_SUBMODEL_NO_ID);
            EXPECT_EQ(sub.geosetId, sub.geoset->m_ddiId);
            // The drawn and the cast geoset are one object at creation, though the submodel holds
            // a separate reference for each.
            EXPECT_EQ(sub.geoset, sub.castGeoset);
            uint32_t shaderId, shaderFlags, collageId, instanceFlags, sortOrder;
            // Asks the material itself for its binding, so the test needs no fixed shader ids or
            // sort orders.
            IGrMaterialGetBinding(sub.material, &shaderId, &shaderFlags, &collageId, &instanceFlags,
                                  &sortOrder);
            EXPECT_EQ(sub.shaderId, shaderId);
            EXPECT_EQ(sub.shaderFlags, shaderFlags);
            EXPECT_EQ(sub.sortOrder, sortOrder);
        }
        // The translucent material sorts after the opaque one.
        EXPECT_LT(ptr->m_submodel[0].sortOrder, ptr->m_submodel[1].sortOrder);
    }
}

// Follows the reference counts from creation through cloning to closing: a leaked reference leaves
// a count too high at the end, a missing one too low.
TEST_F(GrModelTest, ModelsHoldTheirGeometryAndMaterials) {
    HGrGeoset geoset = Square();
    HGrMaterial material = Material(OPAQUE_WHITE);
    m_dynasets.push_back(GrDynasetCreate(GR_FVF_POSITION, 0));
    // Taken before the model exists, so the later checks count only what the models add, whatever
    // the handles themselves hold.
    const long geosetRefs = IGrGeosetFromHandle(geoset)->RefCount();
    const long materialRefs = IGrMaterialFromHandle(material)->RefCount();
    // Creation takes geosets and dynamic geometry in one array of geoset handles, hence the cast.
    // Submodel 0 becomes a geoset submodel and submodel 1 a dynaset submodel.
    const HGrGeoset geometry[2] = {geoset, (HGrGeoset)m_dynasets[0]};
    const HGrMaterial materials[2] = {material, material};
    // Not given to Keep, because the test must close this model itself to see the counts fall
    // back.
    HGrModel model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
    ASSERT_TRUE(model);
    EXPECT_EQ(IGrGeosetFromHandle(geoset)->RefCount(), geosetRefs + 2);  // drawn and cast
    // Both submodels use the one material and each takes a reference, so the count rises by 2.
    EXPECT_EQ(IGrMaterialFromHandle(material)->RefCount(), materialRefs + 2);
    EXPECT_EQ(Sub(model, 1).geoset, nullptr);
    EXPECT_EQ(Sub(model, 1).dynasetId, IGrDynasetFromHandle(m_dynasets[0])->m_ddiId);
    // A dynaset submodel has no geoset, and the query answers with its dynamic geometry first.
    EXPECT_EQ(IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 1),
              IGrDynasetFromHandle(m_dynasets[0]));
    HGrModel clone = GrModelClone(model);
    // The clone takes its own drawn and cast references: 2 for the model and 2 for the clone make
    // 4.
    EXPECT_EQ(IGrGeosetFromHandle(geoset)->RefCount(), geosetRefs + 4);
    HandleClose(clone);
    HandleClose(model);
    EXPECT_EQ(IGrGeosetFromHandle(geoset)->RefCount(), geosetRefs);
    EXPECT_EQ(IGrMaterialFromHandle(material)->RefCount(), materialRefs);
}

// The first two calls leave out a whole array, the last two pass an array whose single entry is
// null. Each must return a null model and not assert, unlike an index out of range.
TEST_F(GrModelTest, MissingArraysOrHandlesGiveNoModel) {
    HGrGeoset geoset = Square();
    HGrMaterial material = Material(OPAQUE_WHITE);
    const HGrGeoset noGeoset = nullptr;
    const HGrMaterial noMaterial = nullptr;
    EXPECT_FALSE(GrModelCreate(1, nullptr, &material, nullptr, nullptr));
    EXPECT_FALSE(GrModelCreate(1, &geoset, nullptr, nullptr, nullptr));
    EXPECT_FALSE(GrModelCreate(1, &noGeoset, &material, nullptr, nullptr));
    EXPECT_FALSE(GrModelCreate(1, &geoset, &noMaterial, nullptr, nullptr));
}

// Walks one model through the setters in turn, so each expectation builds on the state the
// previous call left.
TEST_F(GrModelTest, ColoursFlagBytesAndEnabledFlags) {
    const GrColor colors[2] = {{0x11223344}, {0xAABBCCDD}};
    HGrModel model = Model({OPAQUE_WHITE, OPAQUE_WHITE}, nullptr, colors);
    // 60 is 0x3C and replaces only the top byte, the alpha, of each submodel: 0x11223344 becomes
    // 0x3C223344 and 0xAABBCCDD becomes 0x3CBBCCDD.
    GrModelSetSubmodelFlagByte(model, 60);
    EXPECT_EQ(Sub(model, 0).color, 0x3C223344u);
    EXPECT_EQ(Sub(model, 1).color, 0x3CBBCCDDu);
    const GrColor one{0x01020304};
    // Replaces all four bytes of submodel 1, the alpha set just before included, and leaves
    // submodel 0 alone.
    GrModelSetSubmodelColor(model, 1, &one);
    EXPECT_EQ(Sub(model, 0).color, 0x3C223344u);
    EXPECT_EQ(Sub(model, 1).color, 0x01020304u);
    GrModelSetColor(model, &HALF_RED);
    EXPECT_EQ(Sub(model, 0).color, HALF_RED.argb);
    EXPECT_EQ(Sub(model, 1).color, HALF_RED.argb);

    GrModelSetSubmodelParam(model, 0);
    // The flags are 0 or 1, so the sum is 0 only when both submodels are disabled.
    EXPECT_EQ(Sub(model, 0).enabled + Sub(model, 1).enabled, 0u);
    GrModelSetSubmodelParamAt(model, 1, 1);
    EXPECT_EQ(Sub(model, 0).enabled, 0u);
    EXPECT_EQ(Sub(model, 1).enabled, 1u);
    // With two submodels the valid indices are 0 and 1, so 2 is the first one refused.
    EXPECT_ASSERTS(GrModelSetSubmodelParamAt(model, 2, 1), "index < m_submodel.Count()");
    EXPECT_ASSERTS(GrModelSetSubmodelColor(model, 2, &one), "index < m_submodel.Count()");
}

// Sets the ids out of order and one of them twice, to show that a submodel's constants stay sorted
// and hold a single entry for an id.
TEST_F(GrModelTest, ShaderConstantsStayOnePerIdSortedById) {
    HGrModel model = Model({OPAQUE_WHITE, OPAQUE_WHITE});
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 10, 11, 12};
    // Four calls leave three entries: 7 goes in with a, 3 is placed before it with b, the second 7
    // overwrites a with c, and 12 goes to the end with a.
    GrModelSetSubmodelConstant(model, 1, 7, a);
    GrModelSetSubmodelConstant(model, 1, 3, b);
    GrModelSetSubmodelConstant(model, 1, 7, c);
    GrModelSetSubmodelConstant(model, 1, 12, a);
    const TArray<GrSubmodelConstant>& constants = Sub(model, 1).constants;
    ASSERT_EQ(constants.Count(), 3u);
    const uint32_t ids[3] = {3, 7, 12};
    const float* values[3] = {b, c, a};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(constants[i].id, ids[i]);
        EXPECT_EQ(memcmp(constants[i].value, values[i], sizeof(a)), 0) << i;
    }
    EXPECT_EQ(Sub(model, 0).constants.Count(), 0u);
    // A clone has its own copy.
    HGrModel clone = Keep(GrModelClone(model));
    // Id 1 is new to the model, so a clone sharing the model's storage would now show four
    // constants, not three.
    GrModelSetSubmodelConstant(model, 1, 1, a);
    EXPECT_EQ(Sub(clone, 1).constants.Count(), 3u);
}

// Runs the same check on both arrays, which differ only in their setter, their getter and the
// stack they read.
TEST_F(GrModelTest, TextureTransformsAndExtraMatricesGrowZeroFilled) {
    HGrModel model = Model({OPAQUE_WHITE});
    const MathVec3 offset{2, 3, 4};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    // A translation makes the current matrix differ from both zero and identity, so stored entries
    // can be told from filler.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrTransformSetIdentity(GR_TRANSFORM_EXTRA);
    GrTransformTranslate(GR_TRANSFORM_EXTRA, &offset);
    using Setter = void (*)(HGrModel, uint32_t);
    using Getter = void (*)(CIGrModel*, uint32_t*, const GrMatrix**);
    const struct {
        Setter set;
        Getter get;
        uint32_t stack;
    } cases[] = {
        {GrModelSetTextureTransform, IGrModelGetTextureTransforms, GR_TRANSFORM_TEXTURE},
        {GrModelSetTransform4, IGrModelGetExtraMatrices, GR_TRANSFORM_EXTRA},
    };
    for (const auto& c : cases) {
        // Index 1 grows the array to 2 entries and index 5 then grows it to 6. The entry stored
        // first must survive the second growth.
        c.set(model, 1);
        c.set(model, 5);
        uint32_t count = 0;
        const GrMatrix* matrices = nullptr;
        c.get(IGrModelFromHandle(model), &count, &matrices);
        ASSERT_EQ(count, 6u);
        const GrMatrix zero{};
        const GrMatrix* current = GrTransformGetCurrent(c.stack);
        for (uint32_t i = 0; i < 6; ++i) {
            // Entries 0, 2, 3 and 4 were never stored and must be all zero, not identity.
            const GrMatrix& want = (i == 1 || i == 5) ? *current : zero;
            EXPECT_EQ(memcmp(&matrices[i], &want, sizeof(GrMatrix)), 0) << c.stack << " " << i;
        }
    }
}

// Takes a translation from the model stack into the model and back, then resets the model's copy.
TEST_F(GrModelTest, WorldTransformsStoreLoadAndReset) {
    HGrModel model = Model({OPAQUE_WHITE});
    const MathVec3 offset{5, 6, 7};
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
    GrModelSetTransform(model, 0);
    // Clears the stack's current matrix, so the translation read back below can only have come
    // from the model.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelLoadTransform(model, 0);
    // The translation is in the fourth column: m[0][3] holds x and m[2][3] holds z.
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_MODEL)->m[0][3], 5.0f);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_MODEL)->m[2][3], 7.0f);
    IGrModelResetTransform(IGrModelFromHandle(model), 0);
    EXPECT_EQ(IGrModelGetWorldMatrix(IGrModelFromHandle(model), 0)->m[0][3], 0.0f);
    // A model of one square has the single transform 0, so index 1 is already out of range.
    EXPECT_ASSERTS(GrModelLoadTransform(model, 1), "index < m_worldToCombined.Count()");
}

TEST_F(GrModelTest, AClonesKeyAndCategoryStartAtZeroAndItSharesTheView) {
    HGrModel model = Model({OPAQUE_WHITE});
    // The key and the category are given nonzero values first, so that a zero in the clone shows
    // they were not copied.
    GrModelSetSortKey(model, 0x66726D65);
    GrModelSetRenderFlags(model, 5);
    GrModelAttachView(model);
    HGrModel clone = Keep(GrModelClone(model));
    CIGrModel* from = IGrModelFromHandle(model);
    CIGrModel* to = IGrModelFromHandle(clone);
    EXPECT_EQ(IGrModelGetSortKey(from->m_ddiId), 0x66726D65u);
    EXPECT_EQ(IGrModelGetSortKey(to->m_ddiId), 0u);
    EXPECT_EQ(to->m_category, 0u);
    EXPECT_NE(to->m_ddiId, from->m_ddiId);
    // Submodels carry their model's id, so cloning has to write the new id into them; otherwise
    // they would still name the source model.
    EXPECT_EQ(to->m_submodel[0].modelId, to->m_ddiId);
    EXPECT_EQ(to->m_view, from->m_view);
    // Rules out that the two views compared equal only because both were null.
    EXPECT_TRUE(to->m_view);
    // Categories run from 0 to 31, one bit each in the 32-bit category mask, so 32 is the first
    // refused.
    EXPECT_ASSERTS(GrModelSetRenderFlags(model, 32), "category < 32");
}

// Checks that a model owns handles to its light zones, and that a clone gets an extra zone handle
// of its own.
TEST_F(GrModelTest, LightZonesAreHeldAndCopied) {
    HGrModel model = Model({OPAQUE_WHITE});
    HGrLightZone zone = GrLightZoneCreate(0);
    GrModelsSetLightZone(1, &model, zone);
    CIGrModel* ptr = IGrModelFromHandle(model);
    EXPECT_TRUE(ptr->m_lightSource);
    HandleClose(zone);  // the model keeps the zone alive
    // Written straight into the field. The model owns the handle from here on, so it is given a
    // duplicate and not the light source's own handle.
    ptr->m_extraLightZone = IGrLightZoneDuplicate(ptr->m_lightSource);
    HGrModel clone = Keep(GrModelClone(model));
    CIGrModel* to = IGrModelFromHandle(clone);
    EXPECT_TRUE(to->m_lightSource);
    ASSERT_TRUE(to->m_extraLightZone);
    EXPECT_NE(to->m_extraLightZone, ptr->m_extraLightZone);
    // A null zone detaches the light source.
    GrModelsSetLightZone(1, &model, nullptr);
    EXPECT_FALSE(ptr->m_lightSource);
}

// Covers both counters: a nonzero render count makes the structural setters assert, and the cached
// count must match each release with an earlier add.
TEST_F(GrModelTest, QueuedOrCachedModelsAreFrozen) {
    HGrModel model = Model({OPAQUE_WHITE});
    CIGrModel* ptr = IGrModelFromHandle(model);
    // Imitates a device render list holding the model, without drawing anything.
    ptr->m_renderRefCount = 1;
    EXPECT_ASSERTS(GrModelAttachView(model), "m_renderRefCount == 0");
    EXPECT_ASSERTS(GrModelsSetLightZone(1, &model, nullptr), "m_renderRefCount == 0");
    EXPECT_ASSERTS(GrModelSetMaterial(model, m_materials[0]), "m_renderRefCount == 0");
    EXPECT_ASSERTS(GrModelSetSubmodelGeoset(model, 0, m_geosets[0]), "m_renderRefCount == 0");
    // Must be zero again before TearDown closes the model.
    ptr->m_renderRefCount = 0;

    // The cached count counts holders and is not a flag: two adds and one release leave 1, the
    // second release leaves 0, and a third has nothing to release and asserts.
    GrModelsAddCached(1, &model);
    GrModelsAddCached(1, &model);
    GrModelsReleaseCached(1, &model);
    EXPECT_EQ(ptr->m_cachedCount, 1u);
    GrModelsReleaseCached(1, &model);
    EXPECT_ASSERTS(GrModelsReleaseCached(1, &model), "m_cachedCount");
}

// Replacing geometry updates the model's combiner data, and the world transforms already stored
// must come through that unchanged.
TEST_F(GrModelTest, GeometryAndMaterialChangesKeepTheWorldTransforms) {
    HGrModel model = Model({OPAQUE_WHITE});
    const MathVec3 offset{5, 0, 0};
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
    GrModelSetTransform(model, 0);
    HGrGeoset other = Square();
    const long refs = IGrGeosetFromHandle(other)->RefCount();
    GrModelSetSubmodelGeoset(model, 0, other);
    // The new geoset is taken twice, as the drawn and as the cast geometry.
    EXPECT_EQ(IGrGeosetFromHandle(other)->RefCount(), refs + 2);
    EXPECT_EQ(IGrModelGetWorldMatrix(IGrModelFromHandle(model), 0)->m[0][3], 5.0f);
    HGrMaterial translucent = Material(HALF_RED);
    GrModelSetMaterial(model, translucent);
    EXPECT_EQ(Sub(model, 0).material, IGrMaterialFromHandle(translucent));
    // Sort orders start at 1, so a higher value shows that the submodel took over the translucent
    // material's binding and not just its pointer.
    EXPECT_GT(Sub(model, 0).sortOrder, 1u);
}

// Combines the skip flag with hiding the opaque square, so that each case leaves a known set of
// squares to hit.
TEST_F(GrModelTest, RaysHitEnabledGeosetsAndMayPassTranslucentOnes) {
    // Submodel 0 opaque, submodel 1 translucent, both squares at z = 0.
    HGrModel model = Model({OPAQUE_WHITE, HALF_RED});
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(model, 0);
    // The ray starts 10 above the middle of the squares and points straight down, so a hit is at
    // distance 10.
    const MathVec3 origin{0.5f, 0.5f, 10}, down{0, 0, -1};
    struct Case {
        uint32_t flags;
        uint32_t enabled0;
        // 0 casts a plain ray. 0.1 is the slope of a cone, which has widened to a radius of 1 by
        // distance 10.
        float radius;
        bool hit;
    } cases[] = {
        {0, 1, 0, true},
        {GR_RAY_SKIP_TRANSLUCENT, 1, 0, true},
        {0, 0, 0, true},                         // the translucent one still counts
        {GR_RAY_SKIP_TRANSLUCENT, 0, 0, false},  // nothing left to hit
        {0, 1, 0.1f, true},
    };
    for (const Case& c : cases) {
        // Submodel 1 stays enabled throughout, so only this flag and the ray flags decide what is
        // left to hit.
        GrModelSetSubmodelParamAt(model, 0, c.enabled0);
        // Also the limit of the search: a hit must be nearer than 100 to lower it. It is reset for
        // each case because a hit overwrites it.
        float dist = 100;
        EXPECT_EQ(GrModelIntersectRay(model, origin, down, c.radius, &dist, c.flags), c.hit)
            << c.flags << " " << c.enabled0;
        if (c.hit)
            EXPECT_NEAR(dist, 10.0f, 1e-3f);
        else
            EXPECT_EQ(dist, 100.0f);
    }
    // Aimed away, nothing is hit.
    const MathVec3 up{0, 0, 1};
    float dist = 100;
    EXPECT_FALSE(GrModelIntersectRay(model, origin, up, 0, &dist, 0));
    // Its length is 1.5, and the direction has to be a unit vector for the distances to be true
    // lengths.
    const MathVec3 longer{0, 0, -1.5f};
    EXPECT_ASSERTS(GrModelIntersectRay(model, origin, longer, 0, &dist, 0), "Invalid unit vector");
}

// One-sided on purpose: a bound may be up to half a percent too large but never too small. exact
// must not be negative, since the upper limit would then lie below the lower one.
bool Reaches(float value, float exact) {
    return value >= exact && value <= exact * 1.005f;
}

TEST_F(GrModelTest, BoundModelsHoldEveryMovedSubmodelInACylinder) {
    // Unit squares: sphere centre (0.5, 0.5, 0), radius the half diagonal
    // sqrt(0.5). One model at the origin, one moved to (10, 0, 5). The
    // table square roots never fall short and stay within half a percent.
    HGrModel near = Model({OPAQUE_WHITE, OPAQUE_WHITE});
    HGrModel far = Model({OPAQUE_WHITE});
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(near, 0);
    // The offset is applied after near has stored its identity matrix, so it moves only far.
    const MathVec3 offset{10, 0, 5};
    GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
    GrModelSetTransform(far, 0);
    const float r = std::sqrt(0.5f);
    const HGrModel both[2] = {near, far};
    // Starting values that no expected result matches, so an output left unwritten fails the
    // checks.
    float radius = -1, range[2] = {0, 0};
    GrBoundModels(2, both, MathVec2{0.5f, 0.5f}, &radius, range);
    // far's sphere centre is at (10.5, 0.5, 5), 10 away from the axis at (0.5, 0.5), so the
    // cylinder must reach 10 + 0.707.
    EXPECT_PRED2(Reaches, radius, 10 + r);
    // The lowest point is near's, at -r. It is negated because Reaches compares only positive
    // values.
    EXPECT_PRED2(Reaches, -range[0], r);
    EXPECT_PRED2(Reaches, range[1], 5 + r);
    // A count of 1 takes near alone, whose centre lies on the axis, so only the sphere's own
    // radius remains.
    GrBoundModels(1, both, MathVec2{0.5f, 0.5f}, &radius, range);
    EXPECT_PRED2(Reaches, radius, r);
    EXPECT_PRED2(Reaches, range[1], r);

    // Moving a model refreshes its bounds.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    // Puts far back at the origin. Bounds left over from the earlier call would still give a
    // radius above 10.
    GrModelSetTransform(far, 0);
    GrBoundModels(2, both, MathVec2{0.5f, 0.5f}, &radius, range);
    EXPECT_PRED2(Reaches, radius, r);
    EXPECT_PRED2(Reaches, range[1], r);

    // Spheres of radius 0 count for nothing: radius 0 and an empty range.
    const float point[3] = {3, 4, 5};
    const uint16_t indices[3] = {0, 0, 0};
    m_geosets.push_back(GrGeosetCreate(1, GR_FVF_POSITION, point, 3, indices, 0));
    HGrMaterial material = Material(OPAQUE_WHITE);
    HGrModel dot = Keep(GrModelCreate(1, &m_geosets.back(), &material, nullptr, nullptr));
    GrBoundModels(1, &dot, MathVec2{0, 0}, &radius, range);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(range[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(range[1], -std::numeric_limits<float>::infinity());
    // No models at all gives the same empty result, and the null array is not an error at count 0.
    GrBoundModels(0, nullptr, MathVec2{0, 0}, &radius, range);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(range[0], std::numeric_limits<float>::infinity());
}

// Calls the check directly, without releasing the model, so one model can serve both cases and
// still be closed normally.
TEST_F(GrModelTest, AModelClosedWhileQueuedOrCachedIsFatal) {
    const struct {
        uint32_t queued, cached;
        const char* text;
    } cases[] = {
        {1, 0, "Model closed while in render queue"},
        {0, 1, "Model closed while cached"},
    };
    HGrModel model = Model({OPAQUE_WHITE});
    CIGrModel* ptr = IGrModelFromHandle(model);
    for (const auto& c : cases) {
        ptr->m_renderRefCount = c.queued;
        ptr->m_cachedCount = c.cached;
        EXPECT_ASSERTS(IGrModelCheckClose(ptr), c.text);
    }
    // With both counts at zero the check must pass, and TearDown can then close the model.
    ptr->m_renderRefCount = 0;
    ptr->m_cachedCount = 0;
    IGrModelCheckClose(ptr);
}

// Merges two copies of a textured square and reads the resulting vertices and indices back, once
// for each set of texture generation modes.
TEST_F(GrModelTest, MergedModelsPlaceTheirPartsAndGenerateTextureCoordinates) {
    struct Vertex {
        float x, y, z, u, v;
    };
    const Vertex square[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset parts[2];
    for (HGrGeoset& part : parts) {
        part = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, square, 6, indices, 0);
        m_geosets.push_back(part);
    }
    // The fourth number of a row is the translation: part 0 moves to (3, 4, 0) and part 1 to (7,
    // 8, 0), without rotation or scale.
    const float xRows[2][4] = {{1, 0, 0, 3}, {1, 0, 0, 7}};
    const float yRows[2][4] = {{0, 1, 0, 4}, {0, 1, 0, 8}};
    const float zRows[2][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    // Texture set 0 of part 1 is shifted by (0.5, 0).
    const MathVec3 xTex[2] = {{1, 0, 0}, {1, 0, 0.5f}};
    const MathVec3 yTex[2] = {{0, 1, 0}, {0, 1, 0}};
    HGrMaterial material = Material(OPAQUE_WHITE);
    const struct {
        // Four bits for each texture set, set 0 lowest: 0x10 asks for mode 1 in set 1, 0x20 for
        // mode 2 in set 1, and 0x11 for mode 1 in both sets.
        uint32_t modes;
        float set1[2][2];  // set 1 of each part
    } cases[] = {
        {0x10, {{3, 4}, {7, 8}}},
        {0x20, {{0, 0}, {0, 0}}},
        {0x11, {{3, 4}, {7, 8}}},  // set 0 is the parts' own: kept converted
    };
    for (const auto& c : cases) {
        HGrModel model = Keep(GrModelCreateMerged(2, parts, material, xRows, yRows, zRows, xTex, yTex, c.modes));
        const GrSubmodel& sub = Sub(model, 0);
        ASSERT_EQ(IGrModelFromHandle(model)->m_submodel.Count(), 1u);
        uint32_t count = 0, fvf = 0;
        const void* data = nullptr;
        IGrGeosetGetVertices(sub.geosetId, &count, &data, &fvf);
        // Four vertices from each part, in part order, which the loop below relies on to tell the
        // parts apart.
        ASSERT_EQ(count, 8u);
        // The parts have no normals of their own, but the merged format includes them.
        EXPECT_TRUE(fvf & GR_FVF_NORMAL);
        // An ASSERT, because reading set 1 below would otherwise run past the vertex.
        ASSERT_GE(GR_FVF_TEXCOORD_COUNT(fvf), 2u);
        const uint32_t stride = GrFvfGetVertexSize(fvf);
        const uint32_t sets = GR_FVF_TEXCOORD_COUNT(fvf);
        uint32_t indexCount = 0, used = 0;
        const uint16_t* merged = nullptr;
        IGrGeosetGetIndices(sub.geosetId, &indexCount, &merged, &used);
        ASSERT_EQ(indexCount, 12u);
        // Index 6 is the first one of part 1. It was 0 there and is raised by the 4 vertices of
        // part 0.
        EXPECT_EQ(merged[6], 4u);  // part 1's indices follow its vertices
        for (uint32_t v = 0; v < 8; ++v) {
            const uint32_t part = v / 4;
            const auto* bytes = static_cast<const uint8_t*>(data) + (size_t)v * stride;
            const auto* position = reinterpret_cast<const float*>(bytes);
            // The texture sets end the vertex, 8 bytes each, so they are found from the back: with
            // two sets, set 0 starts 16 bytes before the end.
            const auto* set0 = reinterpret_cast<const float*>(bytes + stride - 8 * sets);
            const auto* set1 = set0 + 2;
            // For v = 5, corner 1 of part 1, x is 1 + 7 = 8 and y is 0 + 8 = 8.
            EXPECT_EQ(position[0], square[v % 4].x + xRows[part][3]) << v;
            EXPECT_EQ(position[1], square[v % 4].y + yRows[part][3]) << v;
            // The third number of a texture row is its translation, so corner 1 of part 1 gets u =
            // 1 + 0.5 = 1.5. This holds for 0x11 too, since mode 1 does not replace a set the part
            // already has.
            EXPECT_EQ(set0[0], square[v % 4].u + xTex[part].z) << c.modes << " " << v;
            EXPECT_EQ(set0[1], square[v % 4].v) << c.modes << " " << v;
            EXPECT_EQ(set1[0], c.set1[part][0]) << c.modes << " " << v;
            EXPECT_EQ(set1[1], c.set1[part][1]) << c.modes << " " << v;
        }
    }
    // A missing row array is a caller fault.
    EXPECT_ASSERTS(GrModelCreateMerged(2, parts, material, xRows, yRows, zRows, nullptr, yTex, 0),
                   "xTextureTransform");
}

}  // namespace
