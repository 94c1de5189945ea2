// The chat filter: ChatFilterText over typical chat lines with a 500-entry
// user list ("ChatFilter.ini") and a 500-entry archive list, beside a plain
// case-folding std::search of the same 1,000 words over the same lines, in
// one run. The built-in filter is left out of both sides.
#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "game/comm/comm_int.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned WORDS = 500;
constexpr unsigned LINES = 200;

// Kept at namespace scope because the path hooks are plain lambdas without captures and can reach
// the folder no other way.
std::wstring s_folder;

// Spells n + 1 in base 8, lowest digit first, one syllable per digit, after a prefix that keeps
// the two lists apart. Starting from n + 1 gives even n = 0 a syllable: Word(0, 0) is "xro", and
// Word(1, 7), with digits 0 and 1, is "zkaro", which the third typical line holds as "Zkaro" to
// exercise case folding.
std::wstring Word(unsigned list, unsigned n) {
    static const wchar_t* syllables[] = {L"ka", L"ro", L"mi", L"tus", L"ven", L"ol", L"dra", L"qui"};
    std::wstring w = list ? L"z" : L"x";
    for (unsigned k = n + 1; k; k /= 8)
        w += syllables[k % 8];
    return w;
}

void WriteIni(const fs::path& path, unsigned list) {
    // Binary mode matters: a newline translation would insert single bytes and shift every later
    // two-byte unit.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::wstring body = L"[ChatFilter]\r\n";
    for (unsigned n = 0; n < WORDS; ++n)
        body += Word(list, n) + L"=Censor\r\n";
    // Byte order mark for little-endian UTF-16, so each character below goes out low byte first.
    out.put((char)0xFF).put((char)0xFE);
    for (wchar_t c : body)
        out.put((char)(c & 0xFF)).put((char)(c >> 8));
}

std::vector<std::wstring> Lines() {
    static const wchar_t* typical[] = {
        L"anyone up for the north gate run? need a healer and two damage",
        L"WTS rare gold sword 20k pm me",
        L"lol that boss just wiped us again, Zkaro was right there",
        L"guild hall tonight at 8, bring your capes",
        L"selling 250 iron ingots cheap, whisper for prices",
        L"thanks for the trade, have a good one",
    };
    std::vector<std::wstring> lines;
    for (unsigned n = 0; n < LINES; ++n) {
        std::wstring line = typical[n % 6];
        if (n % 5 == 0)
            line += L" " + Word(n % 2, (n * 37) % WORDS);
        lines.push_back(line);
    }
    return lines;
}

// Dashes out the first match of each word, in list order and in place. Order shows in the result:
// "zmi" comes before "zmiquimi", so that word becomes "---quimi" and the longer entry no longer
// matches.
void Reference(std::vector<wchar_t>* text, const std::vector<std::wstring>& words) {
    auto same = [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); };
    for (const std::wstring& w : words) {
        // The text must end in a terminator, which the search leaves out.
        auto end = text->end() - 1;
        auto it = std::search(text->begin(), end, w.begin(), w.end(), same);
        if (it != end)
            std::fill(it, it + (ptrdiff_t)w.size(), L'-');
    }
}

}  // namespace

BENCH(chatfilter) {
    s_folder = (fs::temp_directory_path() / L"vh_bench_chatfilter").wstring();
    fs::create_directories(fs::path(s_folder));
    WriteIni(fs::path(s_folder) / L"ChatFilter.ini", 0);
    WriteIni(fs::path(s_folder) / L"archive.ini", 1);
    CommServices hooks = {};
    hooks.builtinFilter = [](wchar_t*, unsigned) {};
    hooks.userDataPath = [](wchar_t* path, unsigned chars) {
        const std::wstring p = s_folder;
        // Leaves room for the terminator and cuts a longer path; chars must be at least 1.
        const size_t n = std::min<size_t>(p.size(), chars - 1);
        std::copy(p.begin(), p.begin() + (ptrdiff_t)n, path);
        path[n] = 0;
    };
    hooks.archiveListPath = [](wchar_t* path, unsigned chars) {
        const std::wstring p = s_folder + L"\\archive.ini";
        const size_t n = std::min<size_t>(p.size(), chars - 1);
        std::copy(p.begin(), p.begin() + (ptrdiff_t)n, path);
        path[n] = 0;
    };
    hooks.initState = [] { return (int32_t)0; };
    CommSetTestHooks(&hooks);
    IChatFilterReset();

    // User words first, then archive words, the order in which Reference applies them.
    std::vector<std::wstring> words;
    for (unsigned list = 0; list < 2; ++list)
        for (unsigned n = 0; n < WORDS; ++n)
            words.push_back(Word(list, n));
    const std::vector<std::wstring> lines = Lines();
    std::vector<std::wstring> ours(lines.size()), theirs(lines.size());
    BenchCompare("ChatFilterText, 500 user and 500 archive words, 200 lines",
                 "case-folding std::search of the same words",
                 BenchPerItem("us/line", LINES, 1e6),
                 [&] {
                     for (size_t k = 0; k < lines.size(); ++k) {
                         // Filtering overwrites the text, so every round starts from a fresh copy.
                         std::vector<wchar_t> text(lines[k].begin(), lines[k].end());
                         text.push_back(0);
                         ChatFilterText(text.data(), 1);
                         ours[k] = text.data();
                     }
                 },
                 [&] {
                     for (size_t k = 0; k < lines.size(); ++k) {
                         std::vector<wchar_t> text(lines[k].begin(), lines[k].end());
                         text.push_back(0);
                         Reference(&text, words);
                         theirs[k] = text.data();
                     }
                 },
                 [&] { return ours == theirs && ours[0] != lines[0]; });
    CommSetTestHooks(nullptr);
    IChatFilterReset();
    // With an error code, a failed cleanup does not throw.
    std::error_code error;
    fs::remove_all(fs::path(s_folder), error);
}
