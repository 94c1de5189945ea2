#include <map>
#include <string>
#include <vector>

#include "game/ui/game/chat/gmchatlog.h"
#include "testsupport/vh_test.h"

namespace {

constexpr float LINE_HEIGHT = 18.4f;  // not a whole number of pixels
constexpr float VIEW_HEIGHT = 200.0f;

struct LogFixture {
    CGmChatLog log{VIEW_HEIGHT};
    uint32_t now = 1000;
    uint32_t filtered = 0;

    uint32_t Add(uint32_t commType = 3, bool restored = false, bool empty = false) {
        return log.Add(commType, restored, empty, LINE_HEIGHT, now, filtered);
    }
    void Fill(uint32_t lines, uint32_t commType = 3) {
        for (uint32_t i = 0; i < lines; ++i)
            Add(commType);
    }
};

TEST(GmChatLogLines, ReusesTheOldestItem) {
    LogFixture f;
    f.Fill(CHAT_LOG_SIZE);
    EXPECT_EQ(f.log.Count(), CHAT_LOG_SIZE);
    EXPECT_EQ(f.log.CodeAt(0), 0u);
    EXPECT_EQ(f.log.CodeAt(CHAT_LOG_SIZE - 1), CHAT_LOG_SIZE - 1);
    // The 513th and 514th lines take items 0 and 1, now the newest.
    EXPECT_EQ(f.Add(), 0u);
    EXPECT_EQ(f.Add(), 1u);
    EXPECT_EQ(f.log.Count(), CHAT_LOG_SIZE);
    EXPECT_EQ(f.log.CodeAt(0), 2u);
    EXPECT_EQ(f.log.CodeAt(CHAT_LOG_SIZE - 2), 0u);
    EXPECT_EQ(f.log.CodeAt(CHAT_LOG_SIZE - 1), 1u);
    EXPECT_ASSERTS(f.log.CodeAt(CHAT_LOG_SIZE), "place < m_itemCount");
}

// With the filter bar open and the view scrolled up, the lines in view stay
// put while the oldest item is reused; at the end, the view follows.
TEST(GmChatLogLines, ScrolledUpViewStaysPut) {
    LogFixture f;
    f.log.SetFilterBar(true, 0);
    f.Fill(CHAT_LOG_SIZE);
    EXPECT_FLOAT_EQ(f.log.ScrollPos(), f.log.ScrollMax());
    f.log.ScrollTo(50 * LINE_HEIGHT + 3);
    const uint32_t top = f.log.TopLine();
    const float intoTop = f.log.ScrollPos() - 50 * LINE_HEIGHT;
    for (int i = 0; i < 5; ++i) {
        f.Add();
        EXPECT_EQ(f.log.TopLine(), top) << i;
    }
    // Moved by whole pixels: the top line keeps within a pixel of its place.
    const float place = 45 * LINE_HEIGHT;
    EXPECT_NEAR(f.log.ScrollPos() - place, intoTop, 5 * 0.5f + 0.01f);

    // Back at the end, a new line is followed.
    f.log.ScrollTo(f.log.ScrollMax());
    f.Add();
    EXPECT_FLOAT_EQ(f.log.ScrollPos(), f.log.ScrollMax());

    // With the bar hidden, every new line scrolls to the end.
    f.log.SetFilterBar(false, 0);
    f.log.ScrollTo(0);
    f.Add();
    EXPECT_FLOAT_EQ(f.log.ScrollPos(), f.log.ScrollMax());
}

TEST(GmChatLogLines, FiltersAndEmptyLines) {
    LogFixture f;
    f.filtered = 1u << 9;
    const uint32_t guild = f.Add(9);
    const uint32_t all = f.Add(3);
    const uint32_t empty = f.Add(3, false, true);
    // Comm type 7 is never added.
    EXPECT_EQ(f.Add(7), CHAT_LOG_SIZE);
    EXPECT_EQ(f.log.Count(), 3u);
    EXPECT_FALSE(f.log.IsShown(guild));
    EXPECT_TRUE(f.log.IsShown(all));
    EXPECT_FALSE(f.log.IsShown(empty));

    // Opening the bar keeps the filtered type hidden.
    f.log.SetFilterBar(true, f.filtered);
    EXPECT_FALSE(f.log.IsShown(guild));
    EXPECT_FALSE(f.log.IsShown(empty));

    // Faded lines come back at full opacity when the filters change.
    f.log.SetFilterBar(false, f.filtered);
    f.now += GM_CHAT_LINE_FADE_DELAY_MS + GM_CHAT_LINE_FADE_MS;
    f.log.Tick(f.now);
    EXPECT_FLOAT_EQ(f.log.Opacity(all, f.now), 0.0f);
    f.filtered = 0;
    f.log.FiltersChanged(f.filtered);
    EXPECT_TRUE(f.log.IsShown(guild));
    EXPECT_TRUE(f.log.IsShown(all));
    EXPECT_FALSE(f.log.IsShown(empty));
    EXPECT_FLOAT_EQ(f.log.Opacity(guild, f.now), 1.0f);
    EXPECT_FLOAT_EQ(f.log.Opacity(all, f.now), 1.0f);

    // A line found empty after it was set is hidden.
    f.log.MarkEmpty(all);
    EXPECT_FALSE(f.log.IsShown(all));
    f.log.FiltersChanged(0);
    EXPECT_FALSE(f.log.IsShown(all));
}

TEST(GmChatLogLines, FadeTimes) {
    LogFixture f;
    const uint32_t start = f.now;
    const uint32_t fresh = f.Add();
    const uint32_t restored = f.Add(3, true);
    EXPECT_FLOAT_EQ(f.log.Opacity(fresh, f.now), 1.0f);
    EXPECT_FLOAT_EQ(f.log.Opacity(restored, f.now), 0.0f);
    const struct {
        uint32_t afterMs;
        bool faded;
        float opacity;
    } steps[] = {
        {0, false, 1.0f},
        {GM_CHAT_LINE_FADE_DELAY_MS - 1, false, 1.0f},
        {GM_CHAT_LINE_FADE_DELAY_MS, true, 1.0f},
        {GM_CHAT_LINE_FADE_DELAY_MS + 1250, true, 0.5f},
        {GM_CHAT_LINE_FADE_DELAY_MS + 2500, true, 0.0f},
        {GM_CHAT_LINE_FADE_DELAY_MS + 9000, true, 0.0f},
    };
    for (const auto& s : steps) {
        f.log.Tick(start + s.afterMs);
        EXPECT_EQ(f.log.IsFaded(fresh), s.faded) << s.afterMs;
        EXPECT_NEAR(f.log.Opacity(fresh, start + s.afterMs), s.opacity, 1e-4) << s.afterMs;
    }
    // Hidden once faded while the bar is closed; the open bar shows it again
    // at full opacity, and a line that fades while it is open stays opaque.
    f.log.SetFilterBar(false, 0);
    EXPECT_FALSE(f.log.IsShown(fresh));
    f.log.SetFilterBar(true, 0);
    EXPECT_TRUE(f.log.IsShown(fresh));
    EXPECT_FLOAT_EQ(f.log.Opacity(fresh, f.now), 1.0f);
    const uint32_t late = f.Add();
    f.log.Tick(f.now + GM_CHAT_LINE_FADE_DELAY_MS + 5000);
    EXPECT_TRUE(f.log.IsFaded(late));
    EXPECT_FLOAT_EQ(f.log.Opacity(late, f.now + GM_CHAT_LINE_FADE_DELAY_MS + 5000), 1.0f);
    // The clock may wrap.
    LogFixture w;
    w.now = 0xFFFFFF00u;
    const uint32_t line = w.Add();
    w.log.Tick(w.now + GM_CHAT_LINE_FADE_DELAY_MS);
    EXPECT_TRUE(w.log.IsFaded(line));
}

// The timestamp toggle sets every line again from the store: after 600
// lines (log and store both wrapped, with comm type 7 lines stored nowhere)
// each line gets its own text back.
TEST(GmChatLogLines, TimestampToggleKeepsEveryText) {
    LogFixture f;
    std::vector<std::wstring> store;     // the chat-log store: the last 512, oldest first
    std::map<uint32_t, std::wstring> shownText;  // item code -> text
    for (uint32_t i = 0; i < 600; ++i) {
        const std::wstring text = L"line " + std::to_wstring(i);
        const uint32_t type = i % 50 == 7 ? 7 : 3;
        if (type == 7)
            continue;  // neither stored nor shown
        store.push_back(text);
        if (store.size() > CHAT_LOG_SIZE)
            store.erase(store.begin());
        shownText[f.Add(type)] = text;
    }
    ASSERT_EQ(f.log.Count(), CHAT_LOG_SIZE);
    uint32_t wrongUnderModulo = 0;
    for (uint32_t place = 0; place < f.log.Count(); ++place) {
        const uint32_t code = f.log.CodeAt(place);
        const int64_t index = GmChatLogStoreIndex(place, f.log.Count(), (uint32_t)store.size());
        ASSERT_GE(index, 0);
        EXPECT_EQ(store[(size_t)index], shownText[code]) << place;
        // Entry i going to item i mod 512 would put other texts here.
        if (store[place] != shownText[place])
            ++wrongUnderModulo;
    }
    EXPECT_GT(wrongUnderModulo, 0u);
}

}  // namespace
