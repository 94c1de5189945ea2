// The IME's candidate lists and reading window: reads them from IMM32 (or,
// for IMEs without GetReadingString, from the IME's private data) and builds
// the records the event layer gets. Runs on the game window's thread, as the
// rest of the IMM32 path (osime.cpp).
#include <windows.h>
#include <imm.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osreg.h"
#include "base/os/win32/ime/osime_int.h"
#include "base/rtl/mem.h"

namespace {

constexpr uint32_t OS_IME_CAND_NONE32 = 0xFFFFFFFFu;

struct CandList {
    uint32_t count = 0;
    uint32_t selection = 0;
    uint32_t pageStart = 0;
    uint32_t pageSize = 0;
    std::vector<std::wstring> items;
};

// Reads candidate list 0; false when it cannot be read. The list comes from
// the IME and is checked before use: offsets outside the block or a count
// larger than the block can hold give no list, a string without its 0 ends
// at the block's end.
bool ReadCandidates(HIMC himc, CandList* list) {
    const ImeImm* imm = IImeGetState().imm;
    const bool narrow = !imm->ImmGetCandidateListW;
    auto fn = narrow ? imm->ImmGetCandidateListA : imm->ImmGetCandidateListW;
    if (!fn)
        return false;
    const DWORD size = fn(himc, 0, nullptr, 0);
    const DWORD header = offsetof(CANDIDATELIST, dwOffset);
    if (size < header)
        return false;
    std::vector<uint8_t> block(size, 0);
    if (fn(himc, 0, (LPCANDIDATELIST)block.data(), size) < header)
        return false;
    const CANDIDATELIST* cl = (const CANDIDATELIST*)block.data();
    if (cl->dwCount > (size - header) / sizeof(DWORD))
        return false;
    list->count = cl->dwCount;
    list->selection = cl->dwSelection;
    list->pageStart = cl->dwPageStart;
    list->pageSize = cl->dwPageSize;
    list->items.resize(cl->dwCount);
    for (uint32_t i = 0; i < cl->dwCount; ++i) {
        const DWORD offset = cl->dwOffset[i];
        if (offset < header || offset >= size)
            return false;
        if (narrow) {
            const char* s = (const char*)block.data() + offset;
            unsigned n = 0;
            while (offset + n < size && s[n])
                ++n;
            list->items[i] = IImeWiden(s, n, nullptr);
        } else {
            const wchar_t* s = (const wchar_t*)(block.data() + offset);
            const unsigned limit = (size - offset) / sizeof(wchar_t);
            unsigned n = 0;
            while (n < limit && s[n])
                ++n;
            list->items[i].assign(s, n);
        }
    }
    return true;
}

unsigned CutLength(const std::wstring& s) {
    unsigned n = 0;
    while (n < s.size() && n < IME_CANDIDATE_CHARS_MAX && s[n] > 32)
        ++n;
    return n;
}

}  // namespace

ImeCandidateInfo* IImeBuildCandidateInfo(HIMC himc) {
    CandList list;
    if (!ReadCandidates(himc, &list))
        return nullptr;
    const ImeLang lang = IImeGetState().lang;
    const ImeInfo& info = IImeInfo();
    uint32_t pageSize = list.pageSize > 9 ? 10 : list.pageSize;
    // A page size of 0 from the IME would leave no page to show.
    if (!pageSize)
        pageSize = IME_CANDIDATE_PAGE_MAX;
    uint32_t first = list.pageStart;
    if (lang == IME_LANG_JPN && list.selection != list.pageStart)
        first = list.selection - list.selection % pageSize;
    if (lang == IME_LANG_CHS && (info.recognised || info.index == 4)) {
        // Pages cut by length: a page ends before the candidate that would
        // take it past 9 characters; the page shown holds the selection.
        uint32_t pageStart = 0;
        uint32_t chars = 0;
        uint32_t i = 0;
        for (; i < list.count; ++i) {
            const unsigned len = CutLength(list.items[i]);
            if (i > pageStart && chars + len > 9) {
                if (list.selection < i)
                    break;
                pageStart = i;
                chars = 0;
            }
            chars += len;
        }
        first = pageStart;
        pageSize = i - pageStart;
    }
    auto* block = (ImeCandidateInfo*)MEM_ALLOC(sizeof(ImeCandidateInfo), MEM_FLAG_ZERO);
    block->listStyle = IImeGetState().listStyle;
    block->count = list.count;
    block->labelFlag = IImeGetState().labelFlag;
    block->selection = list.selection;
    if (lang == IME_LANG_KOR ||
        ((lang == IME_LANG_CHT || lang == IME_LANG_CHS) && !info.recognised))
        block->selection = OS_IME_CAND_NONE32;
    block->pageStart = first;
    block->pageSize = pageSize;
    unsigned used = 0;
    uint32_t copied = 0;
    for (uint32_t i = first; i < list.count && i - first < pageSize && copied < IME_CANDIDATE_PAGE_MAX;
         ++i, ++copied) {
        const std::wstring& item = list.items[i];
        used += ImeCutCandidate(block->strings + used, item.data(), (unsigned)item.size()) + 1;
    }
    block->curPageSize = copied;
    block->stringBytes = used * sizeof(wchar_t);
    return block;
}

namespace {

// Where an IME version keeps its reading string in the input context's
// private data: the reading block is found through one or two pointers, and
// holds the length, the error position and the string at fixed offsets.
struct PrivateLayout {
    uint32_t privateOffset;  // the first pointer, in the private data
    int32_t blockOffset;     // the second pointer in the block it names; -1 for none
    uint32_t lengthOffset;
    uint32_t errorOffset;
    uint32_t stringOffset;
    bool narrow;
};

bool ReadingLayout(const ImeInfo& info, PrivateLayout* layout) {
    const uint32_t version = ImeVersionOf(info);
    const bool simplified = (info.versionCode & 0xFFFF) == 0x0804;
    if (simplified && version == ImeVer(4, 1)) {
        *layout = {info.fileVersionLS < 2 ? 28u : 32u, -1, 0x9C, 0xA0, 0x38, false};
    } else if (simplified && version == ImeVer(4, 2)) {
        if (OsIsWin9x())
            *layout = {32, -1, 0x50, 0x54, 0x40, true};
        else
            *layout = {32, -1, 0x60, 0x64, 0x40, false};
    } else if (!simplified && (version == ImeVer(4, 2) || version == ImeVer(4, 3) || version == ImeVer(4, 4))) {
        *layout = {24, -1, 0x9C, 0xA0, 0x38, false};
    } else if (!simplified && version == ImeVer(5, 0)) {
        *layout = {12, 0x20, 0x50, 0x54, 0x40, true};
    } else if ((!simplified && (version == ImeVer(5, 1) || version == ImeVer(5, 2))) ||
               (simplified && (version == ImeVer(5, 3) || version == ImeVer(6, 0)))) {
        *layout = {4, 0x18, 0x60, 0x64, 0x40, false};
    } else {
        return false;
    }
    return true;
}

bool TraditionalKeyboardHorizontal(const ImeInfo& info);

// Whether the reading window of an IME without GetReadingString is laid out
// horizontally.
bool ReadingHorizontal(const ImeInfo& info) {
    const uint32_t layout = (uint32_t)(uintptr_t)IImeGetState().layout;
    if (layout == 0xE0040804 || layout == 0xE0090404 || layout == 0xE00E0804 || !info.versionCode)
        return true;
    if (IImeGetState().lang != IME_LANG_CHT)
        return false;
    return TraditionalKeyboardHorizontal(info);
}

// The keyboard mapping that a Traditional Chinese IME keeps in the registry
// tells how its reading window is laid out.
bool TraditionalKeyboardHorizontal(const ImeInfo& info) {
    ASSERT(IImeGetState().lang == IME_LANG_CHT);
    const uint32_t version = ImeVersionOf(info);
    const bool before51 = version < ImeVer(5, 1);
    const wchar_t* key = before51 ? L"software\\microsoft\\windows\\currentversion\\TINTLGNT"
                                  : L"software\\microsoft\\windows\\currentversion\\MSTCIPH";
    OsRegKey open = OsRegOpenKey(OS_REG_CURRENT_USER, key, OS_REG_ACCESS_READ);
    if (!open)
        return false;
    uint32_t mapping = 0;
    const bool read = OsRegGetDword(open, L"keyboard mapping", &mapping);
    OsRegCloseKey(open);
    if (!read)
        return false;
    const uint32_t low = mapping & 0xFF;
    if (low == 0x22 || low == 0x23)
        return true;
    return low == 0x24 && (version == ImeVer(5, 1) || version == ImeVer(5, 2));
}

// The reading string kept in the IME's private data. The private block's
// size is checked before each pointer is read from it; the reading block
// belongs to the IME, and the string is never taken past the field that
// follows it.
void* ReadPrivateReading(HIMC himc) {
    const ImeInfo& info = IImeInfo();
    PrivateLayout layout;
    const ImeImm* imm = IImeGetState().imm;
    if (!ReadingLayout(info, &layout) || !imm->ImmLockIMC || !imm->ImmUnlockIMC ||
        !imm->ImmLockIMCC || !imm->ImmUnlockIMCC || !imm->ImmGetIMCCSize)
        return nullptr;
    ImeInputContext* context = imm->ImmLockIMC(himc);
    if (!context)
        return nullptr;
    void* result = nullptr;
    const HIMCC privateHandle = context->hPrivate;
    const uint8_t* priv = privateHandle ? (const uint8_t*)imm->ImmLockIMCC(privateHandle) : nullptr;
    if (priv) {
        const DWORD size = imm->ImmGetIMCCSize(privateHandle);
        const uint8_t* block = nullptr;
        if (size >= layout.privateOffset + sizeof(void*))
            MemCopy(&block, priv + layout.privateOffset, sizeof(block));
        if (block && layout.blockOffset >= 0) {
            const uint8_t* inner = nullptr;
            MemCopy(&inner, block + layout.blockOffset, sizeof(inner));
            block = inner;
        }
        if (block) {
            uint32_t length;
            uint32_t error;
            MemCopy(&length, block + layout.lengthOffset, 4);
            MemCopy(&error, block + layout.errorOffset, 4);
            const uint32_t room = layout.lengthOffset - layout.stringOffset;
            if (layout.narrow) {
                if (length > room)
                    length = room;
                std::vector<unsigned> charOfByte;
                const std::wstring text =
                    IImeWiden((const char*)block + layout.stringOffset, length, &charOfByte);
                // The first character that starts at or after the error.
                uint32_t errorIndex = OS_IME_CAND_NONE32;
                for (uint32_t b = 0; b < length; ++b) {
                    if ((!b || charOfByte[b] != charOfByte[b - 1]) && b >= error) {
                        errorIndex = charOfByte[b];
                        break;
                    }
                }
                result = ImeBuildReading(ReadingHorizontal(info), text.data(), (unsigned)text.size(),
                                         errorIndex);
            } else {
                if (length > room / sizeof(wchar_t))
                    length = room / sizeof(wchar_t);
                std::vector<wchar_t> chars(length + 1, 0);
                MemCopy(chars.data(), block + layout.stringOffset, length * sizeof(wchar_t));
                result = ImeBuildReading(ReadingHorizontal(info), chars.data(), length,
                                         error < length ? error : OS_IME_CAND_NONE32);
            }
        }
        imm->ImmUnlockIMCC(privateHandle);
    }
    imm->ImmUnlockIMC(himc);
    return result;
}

}  // namespace

void* IImeBuildReadingInfo(HIMC himc) {
    if (!IImeGetState().getReadingString)
        return ReadPrivateReading(himc);
    INT error = -1;
    BOOL vertical = FALSE;
    UINT maxLength = 0;
    const UINT length = IImeGetState().getReadingString(himc, 0, nullptr, &error, &vertical, &maxLength);
    std::vector<wchar_t> chars(length + 1, 0);
    UINT got = length;
    if (length) {
        got = IImeGetState().getReadingString(himc, length, chars.data(), &error, &vertical, &maxLength);
        if (got > length)
            got = length;
    }
    const uint32_t errorIndex = (error >= 0 && (UINT)error < got) ? (uint32_t)error : OS_IME_CAND_NONE32;
    return ImeBuildReading(vertical ? 0 : 1, chars.data(), got, errorIndex);
}
