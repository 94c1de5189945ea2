// The character figure against recording composite and model services:
// appearance changes in place or by a new composite, the choice of sequence,
// the fade, the random restart, the size range and the starter items.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "game/const/constitem.h"
#include "game/ui/char/uichmodel_int.h"
#include "testsupport/vh_test.h"

namespace {

// Appearance bits: slot 0 at bit 15 (5 bits), slot 3 (profession) at bit 20
// (4 bits), slot 5 (body size) at bit 1 (4 bits).
constexpr uint32_t kSlot0Shift = 15, kProfShift = 20, kSizeMask = 0xFu << 1;
// Equals the hash UichmodelCreate puts in list 1, so seeing it in getSequences shows that the idle
// list or its fallback was used.
constexpr uint32_t kIdle = 0x8985FC38;

// One recorded service call. The meaning of a and b depends on the service: item and dye for
// "equip", sequence index and flags for "play", milliseconds in a for "draw".
struct Call {
    std::string what;
    uintptr_t handle;
    uint32_t a, b;
};

// Holds both the log of calls and the answers the fake services give. The open counters rise on
// create or duplicate and fall on close, so 0 at the end of a test means each handle was closed as
// often as it was taken.
struct Recorder {
    std::vector<Call> calls;
    std::deque<uint32_t> randoms;
    uintptr_t nextHandle = 0x100;
    // Each hash resolves to the indices 10, 11 and 12, so a played index shows which random number
    // chose the variant.
    uint32_t seqCount = 3, seqFirst = 10;
    float seqLength = 2.0f;
    float animScale = 1.0f;
    float height = 0;
    std::vector<uint32_t> palette;
    uint32_t openGr = 0;
    uint32_t openComposites = 0, openModels = 0;
    uintptr_t controlled = 0;
    bool loadFails = false;

    uint32_t Count(const std::string& what) const {
        uint32_t n = 0;
        for (const Call& c : calls)
            n += c.what == what;
        return n;
    }
    // Searches from the newest call and returns null if there is none. The pointer goes into the
    // vector and may dangle after the next recorded call, so copy the entry to keep it longer.
    const Call* Last(const std::string& what) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->what == what)
                return &*it;
        return nullptr;
    }
};
// The fake services are captureless lambdas stored as plain function pointers, so they reach the
// recorder of the running test through this global.
Recorder* s_rec;

template <class H>
H Fake(uintptr_t v) {
    return reinterpret_cast<H>(v);
}
uintptr_t Id(const void* h) {
    return reinterpret_cast<uintptr_t>(h);
}

const UichmodelEnv kFakeEnv = {
    [](uint32_t appearance, const float*, HModel* model) {
        // The composite and its model get consecutive handles, so a test can name the model as the
        // composite's handle + 1.
        const uintptr_t c = s_rec->nextHandle++;
        *model = Fake<HModel>(s_rec->nextHandle++);
        ++s_rec->openComposites;
        ++s_rec->openModels;
        s_rec->calls.push_back({"createPlayer", c, appearance, 0});
        return Fake<HComposite>(c);
    },
    [](HComposite c, uint32_t appearance, float* scale) {
        // Recorded before the lookup, so refused changes are in the log as well. The scale is 1
        // plus the raw size bits over 16: stored size 8 gives 1.5 and 7 gives 1.4375.
        s_rec->calls.push_back({"setAppearance", Id(c), appearance, 0});
        if (scale)
            *scale = 1.0f + (float)((appearance & kSizeMask) >> 1) / 16.0f;
        // The recorded composite keeps everything but the profession in place.
        const Call* made = nullptr;
        for (const Call& call : s_rec->calls)
            if (call.what == "createPlayer" && call.handle == Id(c))
                made = &call;
        // Compares with the word the composite was created from: the same profession returns 1
        // (taken in place), another returns 0, which makes the figure rebuild. The composite must
        // therefore come from the fake createPlayer.
        return (made->a >> kProfShift & 0xF) == (appearance >> kProfShift & 0xF) ? 1 : 0;
    },
    [](HComposite c) { s_rec->controlled = Id(c); },
    [](HComposite c, uint32_t item, uint32_t dye, uint32_t flags) {
        s_rec->calls.push_back({"equip", Id(c), item, dye});
        (void)flags;
    },
    [](HComposite c) { s_rec->calls.push_back({"clearItems", Id(c), 0, 0}); },
    [](HComposite c, uint32_t index, uint32_t value) {
        s_rec->calls.push_back({"setSlot", Id(c), index, value});
    },
    [](HComposite c) {
        --s_rec->openComposites;
        s_rec->calls.push_back({"closeComposite", Id(c), 0, 0});
    },
    [](HModel m) {
        --s_rec->openModels;
        s_rec->calls.push_back({"closeModel", Id(m), 0, 0});
    },
    [](HModel m, uint32_t hash, uint32_t* count, uint32_t* first) {
        s_rec->calls.push_back({"getSequences", Id(m), hash, 0});
        *count = s_rec->seqCount;
        *first = s_rec->seqFirst;
    },
    [](HModel, uint32_t) { return s_rec->seqLength; },
    [](HModel m, uint32_t index, uint32_t flags) {
        s_rec->calls.push_back({"play", Id(m), index, flags});
    },
    [](HModel m, uint8_t level) { s_rec->calls.push_back({"fade", Id(m), level, 0}); },
    [](HModel m, float seconds, TArray<HGrModel>* list) {
        // Seconds are logged as whole milliseconds, rounded, so times can be compared as integers:
        // 0.98 s becomes 980.
        s_rec->calls.push_back({"draw", Id(m), (uint32_t)(seconds * 1000.0f + 0.5f), 0});
        // Two handles per draw, hence the count of 2 that tests expect for one visible frame.
        list->Add(Fake<HGrModel>(0x9000));
        list->Add(Fake<HGrModel>(0x9001));
    },
    [](HModel m, const MathVec3&, const MathVec3&) { s_rec->calls.push_back({"place", Id(m), 0, 0}); },
    [](HModel m, uint32_t flag, bool on) { s_rec->calls.push_back({"flag", Id(m), flag, on}); },
    [](HModel) { return true; },
    [](HModel) { return s_rec->animScale; },
    [](HModel m, uint32_t key, TArray<MathVec3>*, TArray<MathVec3>*) {
        s_rec->calls.push_back({"query", Id(m), key, 0});
    },
    [](HModel, uint32_t count, const HGrModel*) {
        s_rec->calls.push_back({"height", 0, count, 0});
        return s_rec->height;
    },
    [](uint32_t fileId) {
        s_rec->calls.push_back({"load", 0, fileId, 0});
        if (s_rec->loadFails)
            return HModel{};
        ++s_rec->openModels;
        return Fake<HModel>(s_rec->nextHandle++);
    },
    [](HModel p, HModel c) { s_rec->calls.push_back({"link", Id(p), (uint32_t)Id(c), 0}); },
    [](HModel p, HModel c) { s_rec->calls.push_back({"unlink", Id(p), (uint32_t)Id(c), 0}); },
    [](HGrModel g) {
        // The same handle comes back and only the counter moves, which is enough to check that
        // duplicates and closes balance.
        ++s_rec->openGr;
        return g;
    },
    [](HGrModel) { --s_rec->openGr; },
    []() {
        // Each draw is logged, even when the queue is empty and 0 is returned, so tests can count
        // how many random numbers a path uses.
        s_rec->calls.push_back({"random", 0, 0, 0});
        if (s_rec->randoms.empty())
            return 0u;
        const uint32_t v = s_rec->randoms.front();
        s_rec->randoms.pop_front();
        return v;
    },
    [](uint32_t i) { return i < s_rec->palette.size() ? s_rec->palette[i] : ITEM_COLORS; },
    [](uint32_t chapter, uint32_t profession, uint32_t type) {
        // Types 0, 1 and 3 have an item; type 2 none.
        return type == 2 ? 0u : chapter * 1000 + profession * 10 + type;
    },
};

// Installs the fake table for one test and restores the previous one afterwards. Figures must be
// destroyed inside the test, while the fake table that issued their handles is still in place.
class UichmodelTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_rec = &rec;
        old = UichmodelSetEnv(&kFakeEnv);
    }
    void TearDown() override {
        UichmodelSetEnv(old);
        s_rec = nullptr;
    }
    // A figure with a model whose animation has run for a while.
    Uichmodel* Shown(uint32_t appearance) {
        // The random queue is empty here unless the test filled it, so the first idle hash and
        // variant 10 are chosen. The single update leaves the time at 0.75 s and one drawn frame
        // held.
        Uichmodel* m = UichmodelCreate();
        UichmodelSetAppearance(m, appearance);
        UichmodelUpdate(m, 0.75f, nullptr);
        return m;
    }
    Recorder rec;
    const UichmodelEnv* old = nullptr;
};

TEST_F(UichmodelTest, FirstAppearanceBuildsCompositeAndPlaysIdleWithoutBlend) {
    Uichmodel* m = UichmodelCreate();
    // The first number picks the hash (0 % 1 = 0), the second the variant: 2 % 3 + 10 = 12.
    rec.randoms = {0, 2};
    EXPECT_EQ(UichmodelSetAppearance(m, 3u << kProfShift), 1);
    EXPECT_EQ(rec.Count("createPlayer"), 1u);
    ASSERT_NE(rec.Last("getSequences"), nullptr);
    EXPECT_EQ(rec.Last("getSequences")->a, kIdle);
    ASSERT_NE(rec.Last("play"), nullptr);
    EXPECT_EQ(rec.Last("play")->a, 12u) << "variant random % count + first";
    EXPECT_EQ(rec.Last("play")->b, 0u);
    UichmodelDestroy(m);
    EXPECT_EQ(rec.openComposites, 0u);
    EXPECT_EQ(rec.openModels, 0u);
}

// A change that keeps the profession must leave the composite and the running sequence alone;
// another profession must close the composite and start idle again, blended, on a new model.
TEST_F(UichmodelTest, AppearanceChangeKeepsOrRebuildsTheComposite) {
    struct Case {
        const char* name;
        uint32_t change;
        bool rebuilt;
    } cases[] = {
        {"slot 0", 5u << kSlot0Shift, false},
        {"body size", 3u << 1, false},
        {"profession", 2u << kProfShift, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh recorder clears log and counters for the next case, while s_rec keeps
        // pointing at the same object.
        rec = Recorder();
        const uint32_t base = 1u << kProfShift;
        Uichmodel* m = Shown(base);
        // A copy, because later calls grow the log and could move the entry.
        const Call first = *rec.Last("createPlayer");
        const uint32_t plays = rec.Count("play");
        // The change is applied by xor: profession 1 ^ 2 gives 3, which differs from 1 and so
        // forces the rebuild.
        UichmodelSetAppearance(m, base ^ c.change);
        EXPECT_EQ(rec.Count("createPlayer"), c.rebuilt ? 2u : 1u);
        if (!c.rebuilt) {
            EXPECT_EQ(rec.Count("closeComposite"), 0u);
            EXPECT_EQ(rec.Count("play"), plays) << "the animation runs on";
        } else {
            ASSERT_NE(rec.Last("closeComposite"), nullptr);
            EXPECT_EQ(rec.Last("closeComposite")->handle, first.handle);
            ASSERT_EQ(rec.Count("play"), plays + 1);
            EXPECT_EQ(rec.Last("getSequences")->a, kIdle);
            EXPECT_EQ(rec.Last("play")->b, 2u) << "blended";
            EXPECT_NE(rec.Last("play")->handle, first.handle + 1) << "on the new model";
            // The stored time carries over: the next frame draws at 0.75 + 0.25.
            UichmodelUpdate(m, 0.25f, nullptr);
            EXPECT_EQ(rec.Last("draw")->a, 1000u);
        }
        UichmodelDestroy(m);
        EXPECT_EQ(rec.openComposites, 0u);
        EXPECT_EQ(rec.openModels, 0u);
        EXPECT_EQ(rec.openGr, 0u);
    }
}

// Random 7 on the one-hash list 3 gives 7 % 1 = 0, and random 4 on the three hashes of list 5
// gives 4 % 3 = 1, the second hash. The queued 1 that follows picks variant 1 % 3 + 10 = 11.
TEST_F(UichmodelTest, SequenceListChoice) {
    const uint32_t three[] = {0xA1, 0xA2, 0xA3};
    struct Case {
        const char* name;
        uint32_t list;
        uint32_t random;
        uint32_t hash;
    } cases[] = {
        {"empty list 0 falls back to list 1", 0, 0, kIdle},
        {"empty list 2 falls back to list 1", 2, 0, kIdle},
        {"list 3", 3, 7, 0x7F6FAA22},
        {"list 6", 6, 0, 0x372E7A83},
        {"list 5 with three hashes, random 4", 5, 4, 0xA2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = Recorder();
        Uichmodel* m = Shown(0);
        UichmodelSetSequences(m, 5, 3, three);
        // A fallback takes the first hash without a draw: the only draw
        // left picks the variant.
        const bool fallback = c.list == 0 || c.list == 2;
        rec.randoms = fallback ? std::deque<uint32_t>{1} : std::deque<uint32_t>{c.random, 1};
        // Counted after the setup, which draws random numbers too.
        const uint32_t randoms = rec.Count("random");
        UichmodelPlaySequence(m, c.list, 0);
        EXPECT_EQ(rec.Count("random"), randoms + (fallback ? 1u : 2u));
        EXPECT_EQ(rec.Last("getSequences")->a, c.hash);
        EXPECT_EQ(rec.Last("play")->a, rec.seqFirst + 1);
        UichmodelDestroy(m);
    }
}

TEST_F(UichmodelTest, FallbackFollowsAReplacedIdleList) {
    Uichmodel* m = Shown(0);
    const uint32_t idle[] = {0xB1, 0xB2};
    UichmodelSetSequences(m, 1, 2, idle);
    // A random pick would take 1 % 2 = 1 and play 0xB2. The fallback leaves that 1 for the
    // variant, so 0xB1 is the expected hash.
    rec.randoms = {1, 0};
    UichmodelPlaySequence(m, 0, 0);
    EXPECT_EQ(rec.Last("getSequences")->a, 0xB1u) << "the first hash, no random pick";
    UichmodelDestroy(m);
}

// The steps are binary fractions, so alpha reaches 0.5, 0 and 1 exactly and the summed time has no
// rounding error.
TEST_F(UichmodelTest, FadedOutFigureDrawsNothingWhileTimeRuns) {
    Uichmodel* m = Shown(0);  // time 0.75
    TArray<HGrModel> out;
    UichmodelSetFade(m, 0);
    UichmodelUpdate(m, 0.125f, &out);
    EXPECT_EQ(rec.Last("fade")->a, 128u) << "alpha 0.5 after 4 * 0.125";
    EXPECT_EQ(out.Count(), 2u);
    const uint32_t draws = rec.Count("draw");
    out = TArray<HGrModel>();
    // The step of 4 * 0.5 = 2 exceeds the remaining 0.5, and the clamp stops at 0. The fade level
    // is still sent, but the draw is skipped.
    UichmodelUpdate(m, 0.5f, &out);
    EXPECT_EQ(rec.Last("fade")->a, 0u);
    // Alpha already equals its target, so this update only releases, finds nothing to draw and
    // adds 0.5 s to the time.
    UichmodelUpdate(m, 0.5f, &out);
    EXPECT_EQ(rec.Count("draw"), draws) << "nothing drawn at alpha 0";
    EXPECT_EQ(out.Count(), 0u);
    TArray<HGrModel> collected;
    UichmodelGetModels(m, &collected);
    EXPECT_EQ(collected.Count(), 0u);
    EXPECT_EQ(rec.openGr, 0u) << "last frame's models released";
    UichmodelSetFade(m, 1);
    UichmodelUpdate(m, 0.25f, &out);
    EXPECT_EQ(rec.Last("fade")->a, 255u);
    EXPECT_EQ(rec.Last("draw")->a, 2125u) << "0.75 + 0.125 + 0.5 + 0.5 + 0.25 s";
    EXPECT_EQ(out.Count(), 2u);
    UichmodelDestroy(m);
    EXPECT_EQ(rec.openGr, 0u);
}

// With a length of 2 s the restart point is random % 50 * 0.02 s: 99 % 50 = 49 gives 980 ms and
// 125 % 50 = 25 gives 500 ms.
TEST_F(UichmodelTest, RestartsOnceWithinTheFirstHalf) {
    struct Case {
        uint32_t random;
        uint32_t drawnMs;
    } cases[] = {{0, 0}, {49, 980}, {99, 980}, {150, 0}, {125, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.random);
        rec = Recorder();
        Uichmodel* m = Shown(0);
        UichmodelRestartAnimation(m);
        // Two requests before an update set the same flag, so they must cost one random number and
        // cause one restart.
        UichmodelRestartAnimation(m);
        const uint32_t randoms = rec.Count("random");
        rec.randoms = {c.random, 7};
        UichmodelUpdate(m, 0.1f, nullptr);
        EXPECT_EQ(rec.Count("random"), randoms + 1) << "one restart";
        EXPECT_EQ(rec.Last("draw")->a, c.drawnMs) << "length 2 s";
        EXPECT_LT(rec.Last("draw")->a, 1000u);
        UichmodelUpdate(m, 0.1f, nullptr);
        EXPECT_EQ(rec.Count("random"), randoms + 1);
        // After the restart the time simply advances again: 980 ms is followed by 1080 ms.
        EXPECT_EQ(rec.Last("draw")->a, c.drawnMs + 100);
        UichmodelDestroy(m);
    }
}

TEST_F(UichmodelTest, SizeRangeEvaluatesBothEndsAndRestores) {
    const uint32_t word = (4u << kProfShift) | (5u << 1) | (3u << kSlot0Shift);
    Uichmodel* m = UichmodelCreate();
    UichmodelSetAppearance(m, word);
    float range[2] = {-1, -1};
    float height = -1;
    // The starting values of -1 show that the early return still writes zeros to all three
    // outputs.
    UichmodelGetSizeRange(m, range, &height);
    EXPECT_EQ(range[0], 0.0f) << "not drawn yet";
    EXPECT_EQ(range[1], 0.0f);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(rec.Count("setAppearance"), 0u);

    UichmodelUpdate(m, 0.1f, nullptr);
    rec.height = 80;
    rec.animScale = 2;
    UichmodelGetSizeRange(m, range, &height);
    std::vector<uint32_t> words;
    for (const Call& c : rec.calls)
        if (c.what == "setAppearance")
            words.push_back(c.a);
    const uint32_t others = word & ~kSizeMask;
    // Stored in four bits from bit 1, size -8 is 8 << 1 = 0x10 and size 7 is 7 << 1 = 0x0E. The
    // original word must come last, or the figure would keep a trial size.
    EXPECT_EQ(words, (std::vector<uint32_t>{others | 0x10, others | 0x0E, word}));
    // Scales 1 + 8/16 and 1 + 7/16 from the fake.
    EXPECT_FLOAT_EQ(range[0], 1.5f * 80 / 2);
    // 1.4375 * 80 / 2 = 57.5, below the 60 of the other end: the fake scales by raw bits, so this
    // checks which scale lands in which output, not their order.
    EXPECT_FLOAT_EQ(range[1], 1.4375f * 80 / 2);
    EXPECT_FLOAT_EQ(height, 80);
    UichmodelGetSizeRange(m, range, nullptr);
    UichmodelDestroy(m);
}

// A dye the palette holds is used without a random number; otherwise one draw picks an entry: 7 %
// 3 = 1 gives 5 and 3 % 3 = 0 gives 2.
TEST_F(UichmodelTest, StarterItemsTakeTheRequestedOrARandomDye) {
    struct Case {
        const char* name;
        std::vector<uint32_t> palette;
        uint32_t dye;
        uint32_t random;
        uint32_t used;
    } cases[] = {
        {"in the palette", {2, 5, 9}, 5, 0, 5},
        {"last of the palette", {2, 5, 9}, 9, 0, 9},
        {"not held: random entry", {2, 5, 9}, 4, 7, 5},
        {"not held: random entry 0", {2, 5, 9}, 4, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = Recorder();
        rec.palette = c.palette;
        Uichmodel* m = Shown(6u << kProfShift);
        const uint32_t randoms = rec.Count("random");
        rec.randoms = {c.random};
        UichmodelEquipStarterItems(m, 2, c.dye);
        EXPECT_EQ(rec.Count("random"), randoms + (c.used == c.dye ? 0u : 1u));
        EXPECT_EQ(rec.Count("clearItems"), 1u);
        std::vector<uint32_t> items, dyes;
        bool clearedFirst = false;
        for (const Call& call : rec.calls) {
            // True only if no item had been equipped when the clear came; clearing later would
            // take the starter items off again.
            if (call.what == "clearItems")
                clearedFirst = items.empty();
            if (call.what == "equip") {
                items.push_back(call.a);
                dyes.push_back(call.b);
            }
        }
        EXPECT_TRUE(clearedFirst);
        // Chapter 2 and profession 6 give 2 * 1000 + 6 * 10 + type. Type 2 returns 0 and is
        // skipped, so 2062 is absent.
        EXPECT_EQ(items, (std::vector<uint32_t>{2060, 2061, 2063}));
        EXPECT_EQ(dyes, std::vector<uint32_t>(3, c.used));
        UichmodelDestroy(m);
    }
}

TEST_F(UichmodelTest, CurrentFigureOwnsTheControlledComposite) {
    Uichmodel* m = Shown(1u << kProfShift);
    UichmodelSetCurrent(m);
    const uintptr_t first = rec.Last("createPlayer")->handle;
    EXPECT_EQ(rec.controlled, first);
    // Profession 1 to 2 forces a rebuild, after which the controlled composite must be the new
    // one.
    UichmodelSetAppearance(m, 2u << kProfShift);
    EXPECT_EQ(rec.controlled, rec.Last("createPlayer")->handle) << "the new composite";
    EXPECT_NE(rec.controlled, first);
    UichmodelAddRef(m);
    // Drops the added reference only, so the figure and its controlled composite stay; the second
    // call ends both.
    UichmodelDestroy(m);
    EXPECT_NE(rec.controlled, 0u) << "one reference left";
    UichmodelDestroy(m);
    EXPECT_EQ(rec.controlled, 0u);
}

TEST_F(UichmodelTest, LinkedModelFollowsAndUnloadableIsDropped) {
    Uichmodel* m = Shown(1u << kProfShift);
    rec.loadFails = true;
    UichmodelLinkModel(m, 77);
    EXPECT_EQ(rec.Count("link"), 0u);
    rec.loadFails = false;
    // Succeeds only because the failed load left no linked model behind; otherwise the assert on
    // an existing link would fire.
    UichmodelLinkModel(m, 78);
    EXPECT_EQ(rec.Count("link"), 1u);
    UichmodelSetAppearance(m, 2u << kProfShift);
    EXPECT_EQ(rec.Count("unlink"), 1u);
    EXPECT_EQ(rec.Count("link"), 2u) << "moved to the new model";
    // Storing the choice is not enough: the hidden flag (4, on) is logged once it is applied.
    UichmodelSetVisible(m, false);
    UichmodelApplyVisibility(m);
    EXPECT_EQ(rec.Last("flag")->a, 4u);
    EXPECT_EQ(rec.Last("flag")->b, 1u);
    // The value comes before the index here, while the service takes the index first, so a is 2
    // and b is 9.
    UichmodelSetItemSlot(m, 9, 2);
    EXPECT_EQ(rec.Last("setSlot")->a, 2u);
    EXPECT_EQ(rec.Last("setSlot")->b, 9u);
    UichmodelDestroy(m);
    // Covers the replaced model, its successor and the linked model.
    EXPECT_EQ(rec.openModels, 0u);
    EXPECT_EQ(rec.openComposites, 0u);
}

TEST_F(UichmodelTest, WithoutModelDefaults) {
    Uichmodel* m = UichmodelCreate();
    EXPECT_EQ(UichmodelGetAnimScale(m), 1.0f);
    TArray<HGrModel> out;
    UichmodelUpdate(m, 0.5f, &out);
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_EQ(rec.Count("draw"), 0u);
    UichmodelDestroy(m);
}

TEST_F(UichmodelTest, BreachesAssert) {
    Uichmodel* m = UichmodelCreate();
    EXPECT_ASSERTS(UichmodelEquipItem(m, 1, 0, 0), "m_composite");
    // Lists run from 0 to 6, so 7 is the first index out of range.
    EXPECT_ASSERTS(UichmodelSetSequences(m, 7, 0, nullptr), "sequence < arrsize(m_sequence)");
    UichmodelDestroy(m);
}

}  // namespace

namespace {

// The real services: a linked model whose file id names no archive file is
// dropped, and a second link may follow.
TEST(UichmodelRealTest, UnloadableLinkedModelIsDropped) {
    const UichmodelEnv* old = UichmodelSetEnv(nullptr);
    Uichmodel* m = UichmodelCreate();
    // Id 0 is turned away before the path lookup, the other id by the lookup itself. If the first
    // were kept as linked, the second call would assert.
    for (uint32_t fileId : {0u, 0xFFFFFFFFu})
        UichmodelLinkModel(m, fileId);
    EXPECT_EQ(UichmodelGetAnimScale(m), 1.0f);
    float range[2] = {-1, -1};
    UichmodelGetSizeRange(m, range, nullptr);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 0.0f);
    // The count is shared by the whole process, so a figure left alive by an earlier test would
    // show up here as well.
    EXPECT_EQ(UichmodelGetLiveCount(), 1u);
    UichmodelDestroy(m);
    EXPECT_EQ(UichmodelGetLiveCount(), 0u);
    UichmodelSetEnv(old);
}

}  // namespace
