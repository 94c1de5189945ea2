// DDI id managers and the per-device id tables.
#include "base/rtl/log.h"
#include "engine/gr/gr_test.h"
#include "testsupport/logcapture.h"

using namespace grtest;

namespace {

class GrIdTest : public GrTest {};

// A bare id object: building one takes an id from the manager and destroying it gives the id back,
// so the test can drive the manager through object lifetimes.
class CTestObject : public CGrIdObject {
public:
    explicit CTestObject(uint32_t type) : CGrIdObject(type) {}
};

TEST_F(GrIdTest, IdsStartAtOneAndTheLastFreedIsReused) {
    auto* a = new CTestObject(DDI_ID_VIEW);
    auto* b = new CTestObject(DDI_ID_VIEW);
    EXPECT_NE(a->m_ddiId, 0u);
    EXPECT_NE(b->m_ddiId, a->m_ddiId);
    EXPECT_EQ(IGrIdFromIndex(DDI_ID_VIEW, a->m_ddiId), a);
    EXPECT_EQ(IGrIdFromIndex(DDI_ID_VIEW, 0), nullptr);
    const uint32_t freed = a->m_ddiId;
    // Taking a reference and dropping it brings the count back to zero, which destroys the object
    // and returns its id; a must not be used after this.
    a->IncRef();
    a->DecRef();
    EXPECT_FALSE(IGrIdIsValid(DDI_ID_VIEW, freed));
    // The freed id is still in range but its slot is empty, so it trips the second check, while
    // 1000000 fails the range check.
    EXPECT_ASSERTS(IGrIdFromIndex(DDI_ID_VIEW, freed), "!index || m_refArray[index]");
    EXPECT_ASSERTS(IGrIdFromIndex(DDI_ID_VIEW, 1000000), "index < m_refArray.Count()");
    auto* c = new CTestObject(DDI_ID_VIEW);
    EXPECT_EQ(c->m_ddiId, freed);
    {
        vhtest::LogCapture log;
        EXPECT_ASSERTS(IGrIdDeref(DDI_ID_MODEL, 0), "ptr");
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Dereferenced id object of type 5 is null."), 1u);
    }
    for (CTestObject* object : {b, c}) {
        object->IncRef();
        object->DecRef();
    }
}

TEST_F(GrIdTest, ReleaseQueuesOneDestroyRecordForTheDevicesHoldingTheId) {
    GrDevice* first = QuietDevice();
    GrDevice* second = QuietDevice();
    const uint32_t firstId = GrDeviceGetId(first), secondId = GrDeviceGetId(second);
    IGrIdMarkDevice(secondId, DDI_ID_GEOSET, 100);
    // Id 100 is bit 4 of word 3 (100 / 32 = 3), so the held set must grow to words 0 to 3.
    EXPECT_EQ(IGrIdHeldWords(secondId, DDI_ID_GEOSET), 4u);
    EXPECT_EQ(IGrIdHeldWords(firstId, DDI_ID_GEOSET), 0u);

    IGrIdMark(DDI_ID_GEOSET, 100);
    IGrIdMark(DDI_ID_GEOSET, 100);  // no device holds it any more
    EXPECT_TRUE(GrDeviceFlushQueues(first));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(GrDeviceFlushQueues(second));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].device, secondId);
    // The leading 16 is the record's size in bytes: four 32-bit words, itself included.
    EXPECT_EQ(Words(0), (Records{{16, DDI_CMD_DESTROY_ID, DDI_ID_GEOSET, 100}}));
    EXPECT_ASSERTS(IGrIdMarkDevice(secondId, DDI_IDS, 1), "type < DDI_IDS");
}

TEST_F(GrIdTest, TextureUpdatesGoToEveryDeviceHoldingTheTexture) {
    GrDevice* first = QuietDevice();
    GrDevice* second = QuietDevice();
    IGrIdMarkDevice(GrDeviceGetId(first), DDI_ID_TEXTURE, 33);
    IGrIdMarkRect(33, 1, 2, 3, 4);
    IGrIdMarkRect(34, 1, 2, 3, 4);  // held by none
    // The device without the texture is flushed first and must make no call, so the single call
    // recorded comes from the other one.
    EXPECT_TRUE(GrDeviceFlushQueues(second));
    EXPECT_TRUE(GrDeviceFlushQueues(first));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(Words(0), (Records{{28, DDI_CMD_UPDATE_TEXTURE, 33, 1, 2, 3, 4}}));
    IGrIdMarkRect(33, 0, 0, 1, 1);  // the device still holds it
    EXPECT_TRUE(GrDeviceFlushQueues(first));
    EXPECT_EQ(rec.calls.size(), 2u);
}

TEST_F(GrIdTest, RequestedTexturesFollowTheMaskBelowThirtyTwoEntries) {
    GrDevice* device = QuietDevice();
    const uint32_t id = GrDeviceGetId(device);
    uint32_t ids[40];
    for (uint32_t& entry : ids)
        entry = DDI_INVALID_ID;
    ids[0] = 5;
    ids[1] = 7;
    ids[2] = 40;
    // Mask 0b101 picks entries 0 and 2, ids 5 and 40, and skips 7. Id 5 is bit 5 of word 0 and id
    // 40 is bit 8 of word 1, hence two words in the record.
    GrTextureMarkUsed(id, 3, ids, 0b101, 0);
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    EXPECT_EQ(Words(0), (Records{{20, DDI_CMD_TEXTURE_USE, 2, 1u << 5, 1u << 8}}));

    // With 40 entries the mask is ignored, so id 7 joins; the 37 invalid entries are still
    // skipped.
    GrTextureMarkUsed(id, 40, ids, 0b101, 0);
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    EXPECT_EQ(Words(1), (Records{{20, DDI_CMD_TEXTURE_USE, 2, 1u << 5 | 1u << 7, 1u << 8}}));

    EXPECT_TRUE(GrDeviceFlushQueues(device));  // the flush cleared the set
    EXPECT_EQ(rec.calls.size(), 2u);
    EXPECT_ASSERTS(GrTextureMarkUsed(id, 3, ids, 1, -1), "depth >= 0");
}

}  // namespace
