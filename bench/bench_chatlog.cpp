// The chat log at its 512-line wrap, with the filter bar open and the view
// scrolled up (the costly case: every new line reuses the oldest item and
// moves the scroll position), beside appending the same strings to a
// std::deque that keeps its last 512. Each line of ours is also rewritten
// into its markup (player text quoted, a build link in every fourth line),
// as the log does when a line is set.
#include <deque>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatlog.h"

namespace {

void BenchChatFilter(std::wstring*, void*) {}
int BenchChatType(const wchar_t* code, void*) {
    return code[0] == L'S' ? 0 : -1;
}
const wchar_t* BenchChatDisclaimer(uint32_t, void*) {
    return L"Skills: ";
}

std::vector<std::wstring> BenchChatLines(uint32_t count) {
    std::vector<std::wstring> lines;
    for (uint32_t i = 0; i < count; ++i) {
        std::wstring typed = L"line " + std::to_wstring(i) + L" <b>not bold</b> from a player";
        if (i % 4 == 0)
            typed += L" [Fire Build;S" + std::to_wstring(i) + L"]";
        lines.push_back(L"<a=1>Player " + std::to_wstring(i % 37) + L"</a>: <quote>" + typed);
    }
    return lines;
}

}  // namespace

BENCH(chatlog) {
    constexpr uint32_t LINES = 2048;
    const std::vector<std::wstring> lines = BenchChatLines(LINES);
    const GmChatLineHooks hooks = {BenchChatFilter, BenchChatType, BenchChatDisclaimer, nullptr};

    CGmChatLog log(300.0f);
    std::vector<std::wstring> itemText(CHAT_LOG_SIZE);
    log.SetFilterBar(true, 0);
    std::vector<GmChatLineLink> links;
    for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i)
        itemText[log.Add(3, false, false, 18.4f, 0, 0)] = GmChatLineRewrite(lines[i].c_str(), 3, hooks, &links);
    log.ScrollTo(log.ScrollMax() / 2);

    std::deque<std::wstring> deque;
    uint32_t ourNext = 0, theirNext = 0;
    uint32_t newestCode = 0;
    auto ours = [&] {
        for (uint32_t i = 0; i < 256; ++i) {
            const std::wstring& decoded = lines[ourNext++ % LINES];
            newestCode = log.Add(3, false, false, 18.4f, 0, 0);
            itemText[newestCode] = GmChatLineRewrite(decoded.c_str(), 3, hooks, &links);
            if (log.ScrollPos() < 200)
                log.ScrollTo(log.ScrollMax() / 2);
        }
    };
    auto theirs = [&] {
        for (uint32_t i = 0; i < 256; ++i) {
            deque.push_back(lines[theirNext++ % LINES]);
            if (deque.size() > CHAT_LOG_SIZE)
                deque.pop_front();
        }
    };
    // Each side holds its last line as the newest (the rounds of the two
    // sides need not be as many), ours rewritten as a fresh rewrite gives it,
    // and our view still lies inside the log, scrolled up.
    auto same = [&] {
        std::vector<GmChatLineLink> check;
        const std::wstring expected = GmChatLineRewrite(lines[(ourNext - 1) % LINES].c_str(), 3, hooks, &check);
        return log.Count() == CHAT_LOG_SIZE && log.CodeAt(CHAT_LOG_SIZE - 1) == newestCode &&
               itemText[newestCode] == expected && deque.size() == CHAT_LOG_SIZE &&
               deque.back() == lines[(theirNext - 1) % LINES] && log.ScrollPos() < log.ScrollMax();
    };
    BenchCompare("256 lines added at the wrap, bar open, scrolled up", "std::deque<std::wstring> of the last 512",
                 BenchPerItem("us/line", 256, 1e6), ours, theirs, same);
}
