// Mannequins against the recording fake: the table growing to an index, the
// refusal of indices from 64 (server data), the figure's composite, items,
// files, placement, idle sequence and scale, its release, and drawing within
// 5000 units of the eye.
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avmannequin_int.h"
#include "game/agentview/avtestview.h"
#include "testsupport/logcapture.h"

namespace {

// Checks the mannequins through two recordings: this list takes the calls made through the
// mannequins' own hooks, while the fake records composites, models and draws. The creation hook
// passes on to the fake, so every figure built here is counted as open and must be closed by the
// end of its test. The fixture installs the hooks and clears both recordings before each test, and
// its helpers build a figure with predictable items and return the calls of one draw.
std::vector<std::string> s_avmqCalls;

// Logs the call, then lets the fake make the composite, so one creation shows up in both
// recordings.
HComposite AvmqCreate(uint32_t flags, uint32_t resolution, uint32_t appearance, const float position[3],
                      HModel* model, float* scale) {
    s_avmqCalls.push_back("CreatePlayer " + std::to_string(flags) + " " + std::to_string(resolution) + " " +
                          std::to_string(appearance));
    // The fake's composites: named, counted open, with a model token.
    return IAvHooks()->charCreateComposite(0, appearance, 0, flags, position, model, scale);
}
void AvmqSetItem(HComposite, uint32_t compositeId, uint32_t color, uint32_t dye) {
    s_avmqCalls.push_back("SetItem " + std::to_string(compositeId) + " " + std::to_string(color) + " " +
                          std::to_string(dye));
}
// Each item needs two files: id x 10 and id x 10 + 1.
uint32_t AvmqManifest(uint32_t count, const uint32_t* ids, uint32_t* files, uint32_t capacity) {
    // Counts on past the capacity, so a call with no buffer and capacity 0 returns the full number
    // and writes nothing. Items 7 and 9 give 4 first, then 70, 71, 90 and 91.
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < 2; ++k, ++n)
            if (n < capacity)
                files[n] = ids[i] * 10 + k;
    return n;
}
int32_t AvmqDownload(uint32_t count, const uint32_t* files, uint32_t flags) {
    std::string line = "Download " + std::to_string(flags);
    for (uint32_t i = 0; i < count; ++i)
        line += " " + std::to_string(files[i]);
    s_avmqCalls.push_back(line);
    return 0;
}
void AvmqPlay(HModel, uint32_t id, uint32_t) {
    char text[32];
    snprintf(text, sizeof(text), "Play 0x%X", id);
    s_avmqCalls.push_back(text);
}

// Filled by position, so the order must match the fields of the struct.
const AvMannequinTestHooks s_avmqHooks = {AvmqCreate, AvmqSetItem, AvmqManifest, AvmqDownload, AvmqPlay};

class AvMannequinTest : public avtest::AvFixture {
protected:
    void SetUp() override {
        // Set before the fixture's own set-up, which may already depend on it.
        fake.charModels = true;
        AvFixture::SetUp();
        AvMannequinSetTestHooks(&s_avmqHooks);
        s_avmqCalls.clear();
        // Comes last, so that calls made while setting up do not appear in a test's expectations.
        fake.Clear();
    }
    void TearDown() override {
        // Figures a test leaves standing are released in here, so the count of open composites
        // means something only afterwards.
        AvFixture::TearDown();
        EXPECT_EQ(fake.compositesOpen, 0) << "every figure released";
        AvMannequinSetTestHooks(nullptr);
    }
    // Colour and dye are derived from the id, as id + 1 and id + 2, so swapped arguments would
    // show: item 7 must arrive as 7 8 9.
    void Create(uint32_t index, std::vector<uint32_t> ids = {}) {
        std::vector<uint32_t> colours;
        std::vector<uint8_t> dyes;
        for (uint32_t id : ids) {
            colours.push_back(id + 1);
            dyes.push_back((uint8_t)(id + 2));
        }
        AvMannequinCreate(index, 0x1234, (uint32_t)ids.size(), ids.data(), colours.data(), dyes.data());
    }
    std::vector<std::string> Drawn(const MathVec3& eye) {
        // Cleared first, so that the returned calls are the draws alone and not those that built
        // the figures.
        fake.Clear();
        TArray<HGrModel> list;
        AvMannequinCollect(eye, 5000.0f, 0.016f, &list);
        return fake.calls;
    }
};

TEST_F(AvMannequinTest, ACreatedIndexGrowsTheTableWithNullsBeforeIt) {
    EXPECT_EQ(AvMannequinCount(), 0u);
    const float direction[2] = {0, 1};
    const MathVec3 p = {100, 200, -5};
    // Set before the create, which reads the stored point; the expected model position 100 200 -5
    // comes from here.
    AvMannequinSetPlacement(10, &p, direction);
    Create(10, {7, 9});
    EXPECT_EQ(AvMannequinCount(), 11u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_FALSE(AvMannequinExists(i)) << i;
    EXPECT_TRUE(AvMannequinHasFigure(10));
    // The recording is in decimal: 4660 is the appearance 0x1234, and 16 is the download flag
    // 0x10.
    EXPECT_EQ(s_avmqCalls, (std::vector<std::string>{"CreatePlayer 2 0 4660", "SetItem 7 8 9", "SetItem 9 10 11",
                                                     "Download 16 70 71 90 91", "Play 0x8985FC38"}));
    // The scale follows the position, and the idle sequence between them goes to the other
    // recording.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"Composite 0 0x1234 0 2", "ModelSetPosition m1 100 200 -5",
                                                    "ModelSetScale m1 2.5"}));
}

// Indices come with server data: 64 and more are refused with a line in
// both calls, 63 is the last.
TEST_F(AvMannequinTest, IndicesFrom64AreRefused) {
    const float direction[2] = {1, 0};
    const MathVec3 p = {0, 0, 0};
    for (uint32_t index : {64u, 65u, 0xFFFFFFFFu}) {
        // A new capture for each index, so that every count of one line starts from none.
        vhtest::LogCapture log;
        AvMannequinSetPlacement(index, &p, direction);
        Create(index, {3});
        EXPECT_EQ(log.Count(LOG_WARNING, L"AvMannequinSetPlacement: mannequin"), 1u) << index;
        EXPECT_EQ(log.Count(LOG_WARNING, L"AvMannequinCreate: mannequin"), 1u) << index;
        // The refusal happens before the table grows, so even 64 leaves it empty.
        EXPECT_EQ(AvMannequinCount(), 0u);
        EXPECT_TRUE(s_avmqCalls.empty());
    }
    Create(63, {3});
    EXPECT_EQ(AvMannequinCount(), 64u);
    EXPECT_TRUE(AvMannequinHasFigure(63));
}

// The second create must close the first figure's model and composite; otherwise two composites
// would be open instead of one.
TEST_F(AvMannequinTest, ACreateAgainOrADestroyReleasesTheFigure) {
    Create(2);
    Create(2, {5});
    EXPECT_EQ(fake.Count("CompositeClose c1"), 1u);
    EXPECT_EQ(fake.Count("ModelClose m1"), 1u);
    EXPECT_EQ(fake.compositesOpen, 1);
    fake.Clear();
    AvMannequinDestroy(2);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ModelClose m2", "CompositeClose c2"}));
    EXPECT_TRUE(AvMannequinExists(2)) << "the entry stays";
    EXPECT_FALSE(AvMannequinHasFigure(2));
    fake.Clear();
    // Four calls that must do nothing: an entry already emptied, a slot that was never filled, the
    // first index past the limit and the largest value.
    AvMannequinDestroy(2);
    AvMannequinDestroy(1);
    AvMannequinDestroy(64);
    AvMannequinDestroy(0xFFFFFFFF);
    EXPECT_TRUE(fake.calls.empty());
}

// From the origin only the figure at 4999 is within reach. From x = 2 the distances are 4997 and
// 4999, so both are drawn.
TEST_F(AvMannequinTest, OnlyFiguresWithin5000UnitsAreDrawn) {
    const float direction[2] = {1, 0};
    const MathVec3 near = {4999, 0, 0}, far = {5001, 0, 0};
    AvMannequinSetPlacement(0, &near, direction);
    AvMannequinSetPlacement(1, &far, direction);
    Create(0);
    Create(1);
    // Also leaves index 2 as a null slot, so the draw loop has to pass both a gap and an entry
    // without a model.
    AvMannequinSetPlacement(3, &near, direction);  // an entry without a figure
    EXPECT_EQ(Drawn({0, 0, 0}), (std::vector<std::string>{"ModelDraw m1"}));
    EXPECT_EQ(Drawn({2, 0, 0}), (std::vector<std::string>{"ModelDraw m1", "ModelDraw m2"}));
}

TEST_F(AvMannequinTest, TheEndReleasesEveryFigure) {
    Create(0, {1});
    Create(5, {2});
    fake.Clear();
    AvShutdown();
    // Counts the closes of both composites, whatever their names, with the unused slots 1 to 4
    // between them.
    EXPECT_EQ(fake.Count("CompositeClose"), 2u);
    EXPECT_EQ(fake.compositesOpen, 0);
    EXPECT_EQ(AvMannequinCount(), 0u);
    // Started again because the fixture's tear-down expects a running module.
    AvInit();
}

}  // namespace
