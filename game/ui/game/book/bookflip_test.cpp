// The flipping book's page turner on its own: the hit regions, what a press
// starts, when a release completes a turn and which sound it plays, the
// chains of a goto, and the spring against the Python reference
// (tools/refs/gen_book_spring_reference.py).
#include <gtest/gtest.h>

#include <vector>

#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/ui/game/book/bookflip_reference.inc"

std::vector<uint32_t> s_bookFlipSounds;

class BookFlipTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_bookFlipSounds.clear();
        static const BookTestHooks hooks = {[](uint32_t fileId) { s_bookFlipSounds.push_back(fileId); }, nullptr,
                                            nullptr, nullptr, nullptr};
        BookSetTestHooks(&hooks);
    }
    void TearDown() override { BookSetTestHooks(nullptr); }

    // A book of pageCount pages (the contents page counted) at rest on page.
    static BookTurner AtRest(uint32_t pageCount, int32_t page) {
        BookTurner t;
        t.m_pageCount = pageCount;
        BookFlipperJump(&t, page);
        return t;
    }
    // Runs the spring at 60 ticks a second until the turner rests; returns
    // the pages at rest after each landing.
    static std::vector<int32_t> Settle(BookTurner* t) {
        std::vector<int32_t> fronts;
        for (int tick = 0; tick < 2000 && (t->m_pageFront != t->m_pageTarget || t->position != t->target); ++tick) {
            const int32_t before = t->m_pageFront;
            BookFlipperUpdate(t, 1.0f / 60);
            if (t->m_pageFront != before)
                fronts.push_back(t->m_pageFront);
        }
        EXPECT_EQ(t->m_pageFront, t->m_pageTarget);
        EXPECT_EQ(t->position, t->target);
        return fronts;
    }
};

TEST_F(BookFlipTest, HitRegionsAreTestedInOrder) {
    const struct {
        FramePoint point;
        uint32_t element;
    } cases[] = {
        {{0, 0}, PAGE_ELEMENT_CORNER_LOWER_LEFT},     {{63.9f, 63.9f}, PAGE_ELEMENT_CORNER_LOWER_LEFT},
        {{64, 10}, PAGE_ELEMENT_HALF_LEFT},           {{448, 0}, PAGE_ELEMENT_CORNER_LOWER_RIGHT},
        {{511.9f, 63}, PAGE_ELEMENT_CORNER_LOWER_RIGHT}, {{10, 386}, PAGE_ELEMENT_CORNER_UPPER_LEFT},
        {{500, 449.9f}, PAGE_ELEMENT_CORNER_UPPER_RIGHT}, {{255.9f, 200}, PAGE_ELEMENT_HALF_LEFT},
        {{256, 200}, PAGE_ELEMENT_HALF_RIGHT},        {{447, 64}, PAGE_ELEMENT_HALF_RIGHT},
        {{512, 200}, PAGE_ELEMENTS},                  {{100, 450}, PAGE_ELEMENTS},
        {{-1, 200}, PAGE_ELEMENTS},                   {{100, -0.5f}, PAGE_ELEMENTS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BookFlipHitTest(c.point), c.element) << c.point.x << "," << c.point.y;
}

TEST_F(BookFlipTest, PressStartsATurnOnlyWhereThereIsALeafToTurn) {
    const struct {
        int32_t front;
        FramePoint point;
        bool starts;
        float position;
        int32_t turning;
    } cases[] = {
        {0, {300, 200}, true, 512, 1},    // forward from the contents page
        {0, {100, 200}, false, 0, -1},    // the left half of the contents page
        {0, {10, 10}, false, 0, -1},      // its lower left corner
        {4, {300, 200}, false, 0, -1},    // the right half of the last page
        {4, {500, 400}, false, 0, -1},    // its upper right corner
        {4, {100, 200}, true, 0, 3},      // backward from the last page
        {2, {470, 20}, true, 512, 3},     // a corner
        {2, {600, 200}, false, 0, -1},    // outside the book
    };
    for (const auto& c : cases) {
        BookTurner t = AtRest(5, c.front);
        BookFlipperMouseDown(&t, c.point, 100);
        EXPECT_EQ(t.grabbed != PAGE_ELEMENTS, c.starts) << c.front << " " << c.point.x;
        EXPECT_EQ(t.position, c.position) << c.front << " " << c.point.x;
        EXPECT_EQ(t.turningPage, c.turning) << c.front << " " << c.point.x;
        if (c.starts) {
            EXPECT_FLOAT_EQ(t.smoothTime, 0.15f);
            EXPECT_EQ(t.target, c.point.x);
            EXPECT_EQ(t.downTime, 100u);
        }
    }
    // During a turn a press is ignored.
    BookTurner t = AtRest(5, 1);
    BookFlipperGoto(&t, 3, false);
    BookFlipperMouseDown(&t, {300, 200}, 0);
    EXPECT_EQ(t.grabbed, PAGE_ELEMENTS);
}

TEST_F(BookFlipTest, ReleaseCompletesOnTheSameCornerOrPastTheLines) {
    const struct {
        const char* what;
        int32_t front;
        FramePoint press, release;
        uint32_t heldMs;
        bool completes;
        uint32_t sound;
    } cases[] = {
        {"corner back on itself far right", 2, {480, 30}, {470, 20}, 200, true, BOOK_SOUND_TURN},
        {"corner released on the other corner", 2, {480, 30}, {480, 420}, 200, false, BOOK_SOUND_TURN_CANCEL},
        {"half forward short of the line", 2, {400, 200}, {332.9f, 200}, 200, false, BOOK_SOUND_TURN_CANCEL},
        {"half forward past the line", 2, {400, 200}, {332.7f, 200}, 200, true, BOOK_SOUND_TURN},
        {"half backward short of the line", 2, {100, 200}, {179.2f, 200}, 200, false, BOOK_SOUND_TURN_CANCEL},
        {"half backward past the line", 2, {100, 200}, {179.3f, 200}, 200, true, BOOK_SOUND_TURN},
        {"slow completed turn", 2, {400, 200}, {100, 200}, 1000, true, BOOK_SOUND_TURN_CANCEL},
        {"quick completed turn", 2, {400, 200}, {100, 200}, 999, true, BOOK_SOUND_TURN},
        // Outside the book: the half by x.
        {"outside, left of the middle, forward", 2, {400, 200}, {-40, 600}, 10, true, BOOK_SOUND_TURN},
        {"outside, right, forward", 2, {400, 200}, {700, -30}, 10, false, BOOK_SOUND_TURN_CANCEL},
        {"outside, right, backward", 2, {100, 200}, {700, 500}, 10, true, BOOK_SOUND_TURN},
        {"corner released outside near it", 2, {10, 400}, {-5, 420}, 10, false, BOOK_SOUND_TURN_CANCEL},
    };
    for (const auto& c : cases) {
        s_bookFlipSounds.clear();
        BookTurner t = AtRest(5, c.front);
        BookFlipperMouseDown(&t, c.press, 5000);
        BookFlipperMouseMove(&t, c.release);
        EXPECT_EQ(t.target, c.release.x < 0 ? 0 : c.release.x > 512 ? 512 : c.release.x) << c.what;
        BookFlipperMouseUp(&t, c.release, 5000 + c.heldMs);
        const bool forward = c.press.x >= 256;
        const int32_t expected = c.completes ? c.front + (forward ? 1 : -1) : c.front;
        EXPECT_EQ(t.m_pageTarget, expected) << c.what;
        EXPECT_EQ(t.target, (forward == c.completes) ? 0.0f : 512.0f) << c.what;
        EXPECT_EQ(t.grabbed, PAGE_ELEMENTS) << c.what;
        EXPECT_EQ(s_bookFlipSounds, std::vector<uint32_t>{c.sound}) << c.what;
        // The leaf lands where it was released to: on the next page or back.
        Settle(&t);
        EXPECT_EQ(t.m_pageFront, expected) << c.what;
    }
}

TEST_F(BookFlipTest, FarGotosJumpAndTurnTheLastThreeLeaves) {
    // From the contents page to page 9: a jump to page 6, three leaves, one
    // riffle.
    BookTurner t = AtRest(19, 0);
    BookFlipperGotoNear(&t, 9);
    EXPECT_EQ(t.m_pageFront, 6);
    EXPECT_EQ(t.turningPage, 7);
    EXPECT_EQ(t.side, BOOK_SIDE_FORWARD);
    EXPECT_EQ(s_bookFlipSounds, std::vector<uint32_t>{BOOK_SOUND_RIFFLE});
    EXPECT_EQ(Settle(&t), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(s_bookFlipSounds, std::vector<uint32_t>{BOOK_SOUND_RIFFLE});
    EXPECT_EQ(t.turningPage, -1);

    // Back from 12 to the contents page: a jump to 3 and three leaves.
    s_bookFlipSounds.clear();
    t = AtRest(19, 12);
    BookFlipperGotoNear(&t, 0);
    EXPECT_EQ(t.m_pageFront, 3);
    EXPECT_EQ(t.side, BOOK_SIDE_BACKWARD);
    EXPECT_EQ(Settle(&t), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(s_bookFlipSounds, std::vector<uint32_t>{BOOK_SOUND_RIFFLE});

    // Page 2 to page 4: two leaves, each with the turn sound.
    s_bookFlipSounds.clear();
    t = AtRest(19, 2);
    BookFlipperGotoNear(&t, 4);
    EXPECT_EQ(t.m_pageFront, 2);
    EXPECT_EQ(s_bookFlipSounds, std::vector<uint32_t>{BOOK_SOUND_TURN});
    EXPECT_EQ(Settle(&t), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(s_bookFlipSounds, (std::vector<uint32_t>{BOOK_SOUND_TURN, BOOK_SOUND_TURN}));

    // Three pages away: no jump, three leaves, one riffle.
    s_bookFlipSounds.clear();
    t = AtRest(19, 2);
    BookFlipperGotoNear(&t, 5);
    EXPECT_EQ(Settle(&t), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(s_bookFlipSounds, std::vector<uint32_t>{BOOK_SOUND_RIFFLE});
}

TEST_F(BookFlipTest, AGotoStartsFromTheFarEdgeUnlessTheLeafIsMoving) {
    BookTurner t = AtRest(10, 3);
    BookFlipperGoto(&t, 4, false);
    EXPECT_EQ(t.position, 512.0f);
    EXPECT_EQ(t.target, 0.0f);
    EXPECT_FLOAT_EQ(t.smoothTime, 0.1f);
    BookFlipperUpdate(&t, 1.0f / 60);
    const float moving = t.position;
    ASSERT_LT(moving, 512.0f);
    ASSERT_GT(moving, 0.0f);
    // Back while the leaf still moves: it turns back from where it is.
    BookFlipperGoto(&t, 2, false);
    EXPECT_EQ(t.position, moving);
    EXPECT_EQ(t.target, 512.0f);
    EXPECT_EQ(t.turningPage, 2);

    t = AtRest(10, 3);
    BookFlipperGoto(&t, 2, false);
    EXPECT_EQ(t.position, 0.0f);
    EXPECT_EQ(t.target, 512.0f);
    // A jump puts the book at rest on the page at once, silently.
    s_bookFlipSounds.clear();
    BookFlipperGoto(&t, 8, true);
    EXPECT_EQ(t.m_pageFront, 8);
    EXPECT_EQ(t.side, BOOK_SIDE_NONE);
    EXPECT_TRUE(s_bookFlipSounds.empty());
    // Pages the reader itself asks for must exist.
    EXPECT_ASSERTS(BookFlipperGoto(&t, 10, false), "m_pageTarget < m_pageCount");
}

TEST_F(BookFlipTest, SpringPositionsEqualThePythonReference) {
    for (size_t c = 0; c < sizeof(BOOK_SPRING_REF_CASES) / sizeof(BOOK_SPRING_REF_CASES[0]); ++c) {
        const BookSpringRefCase& ref = BOOK_SPRING_REF_CASES[c];
        BookTurner t = AtRest(10, 1);
        t.smoothTime = ref.smoothTime;
        t.position = ref.position;
        t.velocity = ref.velocity;
        for (size_t tick = 0; tick < sizeof(ref.dt) / sizeof(ref.dt[0]); ++tick) {
            t.target = ref.target[tick];
            BookFlipperUpdate(&t, ref.dt[tick]);
            ASSERT_FLOAT_EQ(t.position, ref.positions[tick]) << "case " << c << " tick " << tick;
            ASSERT_FLOAT_EQ(t.velocity, ref.velocities[tick]) << "case " << c << " tick " << tick;
        }
    }
}

}  // namespace
