// String files from the archive: the cache parses hostile files and decodes
// their records (packed, plain and enciphered) without an assertion, a read
// past the file or a leak. Every decode calls back at most once, and only
// with text free of control characters other than line feeds.
//
// Input: a flags byte (bit 0: give the segments a key; bits 1-3: the
// language's first text id in the file, times 1), then the file's bytes.
#include <vector>

#include "base/os/osclock.h"
#include "base/os/host/hostfile.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/text/text_int.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

struct Result {
    unsigned calls = 0;
};

void Collect(void* param, const wchar_t* text) {
    ++static_cast<Result*>(param)->calls;
    for (const wchar_t* p = text; *p; ++p)
        FUZZ_CHECK(*p >= 32 || *p == L'\n');
}

// One handle held across the run: the handle layer frees its record chunk
// when the last handle closes and builds a new one at the next open, which
// on every file open took a third of the target's time. Held for the run,
// the chunk is built once and freed once a run.
class CHeldObject : public CHandleObject {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HandleRec* held = HandleCreateRec(new CHeldObject, "fuzz", HANDLE_KEY_ANY, nullptr, nullptr);
    CFuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const std::vector<uint8_t> file = input.Rest();
    HostFileClearAll();
    HostFileSet(L"strings", file.data(), file.size());

    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TextSetDownloadFunc(nullptr, 16);
    const wchar_t* path = L"strings";
    TextSetLanguageFiles(0, 1, &path);

    Result results[16];
    const uint32_t first = (flags >> 1) & 7;
    for (uint32_t id = first; id < 16; ++id) {
        TextWordArray coded;
        ITextWriteValue(id, &coded);
        if (flags & 1)
            ITextWriteValue(0x1234567890ABCDEFull + id, &coded);
        coded.Add((wchar_t)(WORD_VALUE_BASE + 1));
        ITextWriteValue(id * 999, &coded);
        coded.Add((wchar_t)(WORD_VALUE_BASE + 7));
        coded.Add(L'x');
        coded.Add(TERM_INTERMEDIATE);
        coded.Add(TERM_FINAL);
        TextDecode(coded.Ptr(), Collect, &results[id]);
        FUZZ_CHECK(results[id].calls <= 1);
    }
    TextUpdate(1000);
    for (const Result& r : results)
        FUZZ_CHECK(r.calls <= 1);
    TextReleaseBuffers();
    PropContextDestroy(context);
    HandleCloseRec(held);
    return 0;
}
