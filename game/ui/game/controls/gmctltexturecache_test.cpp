// The skill icon texture cache against a reference model of a counted
// least-recently-used map, checked after every operation, and the loads it
// queues on the graphics fake.
#include "game/ui/game/controls/gmctltexturecache.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

// The reference: records from the least to the most recently used, each
// with its reference count.
struct LruModelEntry {
    uint32_t fileId;
    uint32_t references;
};

// Position in the vector is the age: the front is the least recently used record, the back the
// newest. A file id occurs once, because a record is appended only after Lookup has failed to find
// it. Release and Get need a record that exists, since neither checks for a missing one.
class LruModel {
public:
    void AddRef(uint32_t fileId, bool withTexture) {
        LruModelEntry* entry = Lookup(fileId);
        // A new record starts at zero and the shared increment below counts it, so the first
        // AddRef leaves it at 1.
        if (!entry) {
            m_entries.push_back({fileId, 0});
            entry = &m_entries.back();
        }
        ++entry->references;
        // Only a call that asks for the texture counts as a use. The increment has to come first:
        // MakeNewest erases and appends, after which entry may point at another record.
        if (withTexture)
            MakeNewest(fileId);
    }
    void Get(uint32_t fileId) { MakeNewest(fileId); }
    // The record stays in place even at zero references, where only Trim may take it. The count is
    // unsigned, so callers must not release below zero.
    void Release(uint32_t fileId) { --Lookup(fileId)->references; }
    // An existing record keeps its place and count. A new one enters at the newest end with no
    // reference, so the next Trim may drop it.
    void Find(uint32_t fileId) {
        if (!Lookup(fileId))
            m_entries.push_back({fileId, 0});
    }
    void Trim(uint32_t limit) {
        // The walk starts at the oldest record. After an erase the index stays, because the next
        // record has moved into it. Records in use are stepped over, so more than limit may
        // remain. With 51 to 55 cached, 52 referenced and a limit of 3, it drops 51, passes 52,
        // drops 53 and stops at 52, 54, 55.
        for (size_t i = 0; i < m_entries.size() && m_entries.size() > limit;) {
            if (m_entries[i].references)
                ++i;
            else
                m_entries.erase(m_entries.begin() + (long)i);
        }
    }
    // The pointer holds only until the next insertion, erase or move in the vector.
    LruModelEntry* Lookup(uint32_t fileId) {
        for (LruModelEntry& entry : m_entries)
            if (entry.fileId == fileId)
                return &entry;
        return nullptr;
    }
    const std::vector<LruModelEntry>& Entries() const { return m_entries; }

private:
    void MakeNewest(uint32_t fileId) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [fileId](const LruModelEntry& e) { return e.fileId == fileId; });
        // Copied before the erase, which invalidates the iterator.
        const LruModelEntry entry = *it;
        m_entries.erase(it);
        m_entries.push_back(entry);
    }

    std::vector<LruModelEntry> m_entries;
};

class GmCtlTextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        // Taken before the cache exists, so the comparison in TearDown also covers whatever
        // creating the cache made.
        m_liveAtStart = vhtest::FakeGrLiveObjects();
        m_cache = GmCtlTextureCacheCreate();
    }
    void TearDown() override {
        // Destroy asserts on a record that is still referenced, so each test must have released
        // its references by now. The live count is read only after the cache is gone.
        if (m_cache)
            GmCtlTextureCacheDestroy(m_cache);
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), m_liveAtStart) << "every texture is closed with the cache";
    }

    // The cache's order and references equal the model's.
    void ExpectMatches(const std::string& step) {
        std::vector<uint32_t> order(64);
        const uint32_t count = GmCtlTextureCacheOrder(m_cache, order.data(), (uint32_t)order.size());
        // The count is clamped to the buffer, so a larger result cannot pad the order with zeros.
        // The full count is compared separately below.
        order.resize(std::min<uint32_t>(count, (uint32_t)order.size()));
        std::vector<uint32_t> expected;
        for (const LruModelEntry& entry : m_model.Entries())
            expected.push_back(entry.fileId);
        EXPECT_EQ(order, expected) << step;
        EXPECT_EQ(GmCtlTextureCacheCount(m_cache), expected.size()) << step;
        // Walking the model's ids is enough, as an id that only the cache holds already fails the
        // order comparison.
        for (const LruModelEntry& entry : m_model.Entries())
            EXPECT_EQ(GmCtlTextureCacheReferences(m_cache, entry.fileId), entry.references)
                << step << ", file " << entry.fileId;
    }

    // One operation on both, then the comparison.
    enum Op { ADD_REF, ADD_REF_TEXTURE, GET, RELEASE, FIND, TRIM };
    // The value is a file id, except for TRIM, where it is the limit. GET and RELEASE need a
    // record with a reference, or the cache asserts.
    void Apply(Op op, uint32_t value) {
        HGrTexture texture = nullptr;
        switch (op) {
        case ADD_REF:
            GmCtlTextureCacheAddRef(m_cache, value, nullptr);
            m_model.AddRef(value, false);
            break;
        case ADD_REF_TEXTURE:
            GmCtlTextureCacheAddRef(m_cache, value, &texture);
            m_model.AddRef(value, true);
            break;
        case GET:
            GmCtlTextureCacheGet(m_cache, value, &texture);
            m_model.Get(value);
            break;
        case RELEASE:
            GmCtlTextureCacheRelease(m_cache, value);
            m_model.Release(value);
            break;
        case FIND:
            EXPECT_NE(GmCtlTextureCacheFind(m_cache, value), nullptr);
            m_model.Find(value);
            break;
        case TRIM:
            GmCtlTextureCacheTrim(m_cache, value);
            m_model.Trim(value);
            break;
        }
        // The handle given out belongs to the test. Left open, it would keep a texture alive and
        // fail the live count in TearDown.
        if (op == ADD_REF_TEXTURE || op == GET) {
            EXPECT_NE(texture, nullptr);
            HandleCloseSafe(texture);
        }
        // Indexed by Op, so the names must keep the order of the enum.
        static const char* const NAMES[] = {"AddRef", "AddRef+out", "Get", "Release", "Find", "Trim"};
        ExpectMatches(std::string(NAMES[op]) + "(" + std::to_string(value) + ")");
    }

    // Releases what the model still holds, so that the cache can go.
    void ReleaseAll() {
        // The counts are read from the model but not lowered there, so the model no longer matches
        // the cache afterwards and must be replaced or left unused.
        for (const LruModelEntry& entry : m_model.Entries())
            for (uint32_t i = 0; i < entry.references; ++i)
                GmCtlTextureCacheRelease(m_cache, entry.fileId);
    }

    GmCtlTextureCache* m_cache = nullptr;
    LruModel m_model;
    uint32_t m_liveAtStart = 0;
};

// The cases of the cache's contract as sequences, each step checked against
// the model: what a trim keeps, what Find inserts, which calls refresh.
TEST_F(GmCtlTextureCacheTest, SequencesFollowTheModel) {
    const struct {
        const char* name;
        std::vector<std::pair<Op, uint32_t>> steps;
        // A literal result, so that an error shared by the cache and the model still shows.
        uint32_t countAtEnd;
    } cases[] = {
        {"two references and one release survive a trim to 0",
         {{ADD_REF, 11}, {ADD_REF, 11}, {RELEASE, 11}, {TRIM, 0}}, 1},
        {"Find inserts an unreferenced record that a trim to 0 drops",
         {{FIND, 21}, {FIND, 21}, {TRIM, 0}}, 0},
        {"a limit above the count does nothing",
         {{FIND, 31}, {ADD_REF, 32}, {FIND, 33}, {TRIM, 4}, {TRIM, 3}}, 3},
        {"AddRef without out keeps the order, with out and Get refresh it",
         {{ADD_REF, 41}, {ADD_REF, 42}, {ADD_REF, 43}, {ADD_REF, 41}, {ADD_REF_TEXTURE, 42}, {GET, 41},
          {RELEASE, 41}, {RELEASE, 41}, {RELEASE, 42}, {RELEASE, 42}, {TRIM, 1}}, 1},
        {"a trim frees the oldest first and skips the referenced in place",
         {{FIND, 51}, {ADD_REF, 52}, {FIND, 53}, {FIND, 54}, {FIND, 55}, {TRIM, 3}, {FIND, 56}, {TRIM, 2}}, 2},
        {"a release leaves the record cached",
         {{ADD_REF_TEXTURE, 61}, {RELEASE, 61}, {TRIM, 1}}, 1},
    };
    // In the refresh case the order goes from 41, 42, 43 to 41, 43, 42 with the AddRef of 42, and
    // to 43, 42, 41 with the Get. After the releases only 43 is referenced, so the trim to 1
    // passes it and drops 42 and 41.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [op, value] : c.steps)
            Apply(op, value);
        EXPECT_EQ(GmCtlTextureCacheCount(m_cache), c.countAtEnd);
        ReleaseAll();
        // A new cache and an empty model for each case, so no record or count carries over.
        GmCtlTextureCacheDestroy(m_cache);
        m_cache = GmCtlTextureCacheCreate();
        m_model = LruModel();
    }
}

// Many random operations over a few file ids (so that records meet again)
// with the model checked after each.
TEST_F(GmCtlTextureCacheTest, RandomOperationsFollowTheModel) {
    // The fixed seed repeats the same sequence on every run. The loop ends at the first failed
    // step, whose name is then the one to look at.
    std::mt19937 random(20261217);
    for (int step = 0; step < 3000 && !HasFailure(); ++step) {
        const uint32_t fileId = 1 + random() % 24;
        LruModelEntry* entry = m_model.Lookup(fileId);
        switch (random() % 6) {
        case 0:
            Apply(ADD_REF, fileId);
            break;
        case 1:
            Apply(ADD_REF_TEXTURE, fileId);
            break;
        case 2:
            // Get and Release are fatal without a reference, so such a draw does nothing in this
            // step.
            if (entry && entry->references)
                Apply(GET, fileId);
            break;
        case 3:
            if (entry && entry->references)
                Apply(RELEASE, fileId);
            break;
        case 4:
            Apply(FIND, fileId);
            break;
        default:
            // Limits run from 0 to 19 against 24 possible ids, so trims both free records and find
            // nothing to do.
            Apply(TRIM, random() % 20);
            break;
        }
    }
    // Without this the Destroy in TearDown would assert.
    ReleaseAll();
}

// Misuse is fatal with the cache's own texts; the cache is still whole
// afterwards.
TEST_F(GmCtlTextureCacheTest, MisuseIsFatal) {
    EXPECT_ASSERTS(GmCtlTextureCacheRelease(m_cache, 7), "textureRecord");
    // Find makes the record without a reference, so the same Release now gets past the record
    // check and fails on the count.
    GmCtlTextureCacheFind(m_cache, 7);
    EXPECT_ASSERTS(GmCtlTextureCacheRelease(m_cache, 7), "m_referenceCount");
    HGrTexture texture = nullptr;
    EXPECT_ASSERTS(GmCtlTextureCacheGet(m_cache, 8, &texture), "textureRecord");
    EXPECT_ASSERTS(GmCtlTextureCacheGet(m_cache, 7, &texture), "textureRecord->GetReferenceCount()");
    // With a reference held, the null out pointer is what is left to fail in Get, and the same
    // reference makes Destroy refuse.
    GmCtlTextureCacheAddRef(m_cache, 7, nullptr);
    EXPECT_ASSERTS(GmCtlTextureCacheGet(m_cache, 7, nullptr), "texture");
    EXPECT_ASSERTS(GmCtlTextureCacheDestroy(m_cache), "!imageRecord->GetReferenceCount()");
    EXPECT_TRUE(GmCtlTextureCacheHolds(m_cache, 7));
    GmCtlTextureCacheRelease(m_cache, 7);
}

// Each load opens the archive path of the file id; with a conversion format
// each also queues an empty texture of that format and a copy into it, and
// only the converted texture is kept.
TEST_F(GmCtlTextureCacheTest, LoadsQueueTheConversion) {
    auto loads = [] {
        std::vector<std::string> calls;
        // Keeps the texture calls only. For a file load the text between the bracket and the last
        // space is replaced by "..", so the path is not compared but the last argument is.
        for (const std::string& call : vhtest::FakeGrCalls())
            if (call.rfind("GrTexture", 0) == 0)
                calls.push_back(call.substr(0, call.find('(')) == "GrTextureCreateFromFile"
                                    ? "GrTextureCreateFromFile(.., " + call.substr(call.rfind(' ') + 1)
                                    : call);
        return calls;
    };
    const uint32_t live = vhtest::FakeGrLiveObjects();
    GmCtlTextureCacheFind(m_cache, 100);
    EXPECT_EQ(loads(), std::vector<std::string>{"GrTextureCreateFromFile(.., 48)"});
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live + 1);

    const GmCtlTextureFormat dxt1 = {15, 64, 64};
    GmCtlTextureCacheSetFormat(m_cache, &dxt1);
    // The reset empties the call list but not the live count: the live + 3 below still includes
    // the texture of 100.
    vhtest::FakeGrReset();
    GmCtlTextureCacheFind(m_cache, 100);
    EXPECT_TRUE(loads().empty()) << "a cached icon is not loaded again";
    GmCtlTextureCacheFind(m_cache, 101);
    GmCtlTextureCacheAddRef(m_cache, 102, nullptr);
    const std::vector<std::string> converted = {
        "GrTextureCreateFromFile(.., 48)", "GrTextureCreateEmpty(15, 64x64, 0, 48)", "GrTextureCopy(0, 0, 0)"};
    // Find and AddRef of an id not yet cached each run the whole sequence, load, create, copy, one
    // after the other.
    std::vector<std::string> twice = converted;
    twice.insert(twice.end(), converted.begin(), converted.end());
    EXPECT_EQ(loads(), twice);
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live + 3) << "the loaded texture is closed after the copy";

    GmCtlTextureCacheSetFormat(m_cache, nullptr);
    vhtest::FakeGrReset();
    GmCtlTextureCacheFind(m_cache, 103);
    EXPECT_EQ(loads(), std::vector<std::string>{"GrTextureCreateFromFile(.., 48)"});
    // Only 102 was taken with AddRef; the ids that were merely found have no reference to give
    // back.
    GmCtlTextureCacheRelease(m_cache, 102);
}

// The handles the cache gives out are the cached texture's, and they outlive
// a trim that frees the record.
TEST_F(GmCtlTextureCacheTest, HandlesAreTheCachedTexture) {
    HGrTexture first = nullptr;
    HGrTexture second = nullptr;
    GmCtlTextureCacheAddRef(m_cache, 5, &first);
    GmCtlTextureCacheGet(m_cache, 5, &second);
    EXPECT_EQ(HandleGetObject(first, HANDLE_KEY("grtx")), HandleGetObject(second, HANDLE_KEY("grtx")));
    // Get added no reference, so this one release makes the record free to trim.
    GmCtlTextureCacheRelease(m_cache, 5);
    GmCtlTextureCacheTrim(m_cache, 0);
    EXPECT_FALSE(GmCtlTextureCacheHolds(m_cache, 5));
    HandleClose(first);
    HandleClose(second);
}

}  // namespace
