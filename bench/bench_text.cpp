// The coded game text: a warm-cache decode of a string with three
// parameters, and the grammar fix-up pass, each beside a plain swprintf that
// writes the same finished text.
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "engine/text/text_int.h"

namespace {

// One string file in memory: record 0 empty, record 1 the text (plain).
std::vector<uint8_t> s_file;

void* Open(const wchar_t*) {
    return &s_file;
}
bool IsLoaded(void*) {
    return true;
}
const void* Lock(void*, unsigned* bytes) {
    *bytes = (unsigned)s_file.size();
    return s_file.data();
}
void Unlock(void*, const void*) {}
void Close(void*) {}
uint32_t FileId(const wchar_t*) {
    return 0;
}
const TextTestHooks s_hooks = {Open, IsLoaded, Lock, Unlock, Close, FileId};

void AddRecord(const wchar_t* text) {
    const size_t units = std::wcslen(text);
    const uint16_t bytes = (uint16_t)(6 + 2 * units);
    const uint8_t header[6] = {(uint8_t)bytes, (uint8_t)(bytes >> 8), 0, 0, 16, 0};
    s_file.insert(s_file.end(), header, header + 6);
    for (size_t i = 0; i < units; ++i) {
        s_file.push_back((uint8_t)text[i]);
        s_file.push_back((uint8_t)(text[i] >> 8));
    }
}

std::wstring s_result;

void Keep(void*, const wchar_t* text) {
    s_result = text;
}

}  // namespace

BENCH(text_decode) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    TextSetTestHooks(&s_hooks);
    s_file.clear();
    AddRecord(L"");
    AddRecord(L"%str1% gains %num1% point[s] from [the] %str2%.");
    TextSetDownloadFunc(nullptr, 1024);
    const wchar_t* path = L"strings";
    TextSetLanguageFiles(0, 1, &path);

    TextWordArray coded;
    TextBufferEncode(&coded, 1, {{7, L"Anna"}, {1, 1234u}, {8, L"sword"}});
    TextDecode(coded.Ptr(), Keep, nullptr);  // loads the string
    wchar_t buffer[256] = {};
    BenchCompare(
        "TextDecode, 3 parameters, warm", "swprintf of the same text", BenchRate("M texts/s", 1e-6),
        [&] {
            s_result.clear();
            TextDecode(coded.Ptr(), Keep, nullptr);
            BenchKeep(s_result);
        },
        [&] {
            std::swprintf(buffer, 256, L"%ls gains %u,%03u points from the %ls.", L"Anna", 1u, 234u, L"sword");
            BenchKeep(buffer);
        },
        [&] { return s_result == buffer; });

    TextSetTestHooks(nullptr);
    PropContextDestroy(context);
    PropContextSet(previous);
}

BENCH(text_fixup) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContext* previous = PropContextGet();
    PropContextSet(context);

    // About 4 KB of final text as a decode hands it over: tags, numbers,
    // escapes and words in one literal run.
    const wchar_t* piece = L"Gain 5[plur] point[s] from [the] [proper]Anna, [an] apple and "
                           L"1[sep]234[plur] coin[s] \\[really\\]. ";
    // What each piece must become: a plural after a number other than one,
    // no article before a proper name, "an" kept, the thousands separator,
    // the escaped brackets as brackets.
    const std::wstring finishedPiece = L"Gain 5 points from Anna, an apple and 1,234 coins [really]. ";
    std::wstring source(1, (wchar_t)CONCAT_LITERAL);
    std::wstring expected;
    while (source.size() < 2048) {
        source += piece;
        expected += finishedPiece;
    }
    source += (wchar_t)TERM_INTERMEDIATE;
    const double kb = source.size() * 2 / 1024.0;

    TextWordArray out;
    const double seconds = BenchTime([&] {
        out.SetCount(0, 0);
        TextFixup(&out, source.c_str(), 0, false);
        BenchKeep(out);
    });
    const std::wstring finished = out.Ptr();
    BenchReport("TextFixup (KB of text/s)", kb / seconds, "KB/s", finished == expected);

    std::vector<wchar_t> buffer(finished.size() + 1);
    const double printSeconds = BenchTime([&] {
        std::swprintf(buffer.data(), buffer.size(), L"%ls", finished.c_str());
        BenchKeep(buffer);
    });
    BenchReport("swprintf of the finished text (KB of source/s)", kb / printSeconds, "KB/s",
                finished == buffer.data());

    PropContextDestroy(context);
    PropContextSet(previous);
}
