// Input method support: watches the IME messages of the game window, keeps
// its own copy of the focused edit text with the composition in it, reads
// the IME's candidate lists and reading strings, follows the layout's
// language and the IME's open state, and hands all of it to the event layer
// as OS input records of kinds 4 to 12. IMM32 is loaded by name; where the
// Text Services Framework is in charge (ostsf.cpp) every entry point hands
// over to it.
//
// Threads: everything runs on the thread that owns the game window; the
// module state is not locked.
#include <windows.h>
#include <imm.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osreg.h"
#include "base/os/win32/ime/osime_int.h"
#include "base/os/win32/osinput_int.h"
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned COMP_CHARS_MAX = 255;   // composition and result strings
// ReadClauses stops writing at this count, so a composition with more clauses loses the later ones
// instead of running past the fixed array in ImeCompState.
constexpr unsigned RUNS_MAX = 256;
constexpr uint32_t NONE32 = 0xFFFFFFFFu;
// The top three bits of the layout handle. SwitchModes asks for all three to be set, while ImeInit
// and SimplifiedCharCheck only ask whether at least one is.
constexpr uint32_t LAYOUT_IME_BITS = 0xE0000000u;

}  // namespace

// The copy of the edit text and where the composition sits in it. start, end and the runs are
// character offsets into text; start to end is the range the next composition or result string
// replaces. ImeSetSelection stores offsets without checking them against the text, so
// UpdateComposition clamps start and end before using them.
struct ImeCompState {
    TArray<wchar_t> text;  // always ends with a 0, which the count includes
    unsigned start = 0;
    unsigned end = 0;
    unsigned caret = 0;
    bool composing = false;
    bool blockCaret = false;
    // Only the first runCount entries of runs hold data.
    unsigned runCount = 0;
    ImeAttrRun runs[RUNS_MAX];
};

namespace {

ImeState s_ime;

bool s_realSysInit;
ImeSystem s_realSys;

bool GetImeFileVersionReal(const char* file, VS_FIXEDFILEINFO* info) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    // The block is read into a fixed stack buffer, so a version resource above 8192 bytes counts
    // as a failure, just like a missing one.
    if (!size || size > 8192)
        return false;
    uint8_t block[8192];
    if (!GetFileVersionInfoA(file, 0, size, block))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // fixed points into the stack buffer, so the structure has to be copied to the caller before
    // this function returns. The length check rejects a root block too short to hold it.
    if (!VerQueryValueA(block, "\\", (void**)&fixed, &len) || !fixed || len < sizeof(*fixed))
        return false;
    *info = *fixed;
    return true;
}

// System calls go through a table so that one set by ImeSetTestHooks can stand in for them. The
// real table is filled on first use and kept, as it lies outside s_ime and survives a reset of
// that state.
const ImeSystem* Sys() {
    if (s_ime.sys)
        return s_ime.sys;
    if (!s_realSysInit) {
        s_realSys.GetKeyboardLayout = ::GetKeyboardLayout;
        s_realSys.GetKeyState = ::GetKeyState;
        s_realSys.GetImeFileVersion = GetImeFileVersionReal;
        s_realSysInit = true;
    }
    return &s_realSys;
}

uint32_t LayoutBits(HKL layout) {
    // Keeps the low 32 bits of the handle: the language id in the low word, the device part in the
    // high word. A 64-bit handle sign-extended from 0xE0010411 gives 0xE0010411 again.
    return (uint32_t)(uintptr_t)layout;
}

HKL CurrentLayout() {
    // Thread 0 means the calling thread, so the answer is only right on the thread that owns the
    // window.
    return Sys()->GetKeyboardLayout(0);
}

// ------------------------------------------------------------ IME info

const struct {
    // Replacement indexes for IMEs known by file name. ReadImeInfo applies them only when the
    // layout's own index is above 5; StateIndicator and SimplifiedCharCheck then test for values
    // such as 16, 33 and 34.
    const char* name;
    uint32_t index;
} s_indexedImes[] = {
    {"winabc.ime", 16}, {"chenhu4.ime", 32}, {"pyjj4.ime", 33},
    {"unispim.ime", 34}, {"unispim5.ime", 34},
};

const char* const s_chtFiles[] = {"TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME"};
const char* const s_chsFiles[] = {"PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME"};

// Any language other than 0x0404 is checked against the second list, which is right only because
// ReadImeInfo has already turned away everything but 0x0404 and 0x0804.
bool KnownVersion(uint32_t langId, uint32_t version) {
    if (langId == 0x0404) {
        return version == ImeVer(4, 2) || version == ImeVer(4, 3) || version == ImeVer(4, 4) ||
               version == ImeVer(5, 0) || version == ImeVer(5, 1) || version == ImeVer(5, 2) ||
               version == ImeVer(6, 0);
    }
    return version == ImeVer(4, 1) || version == ImeVer(4, 2) || version == ImeVer(5, 3) ||
           version == ImeVer(6, 0);
}

// Fills the result step by step and returns what it has at the first failure. The index is there
// for every layout, the version only for the two Chinese ones, and recognised stays false unless
// the version could be read.
ImeInfo ReadImeInfo(HKL layout) {
    ImeInfo info = {};
    const uint32_t bits = LayoutBits(layout);
    const uint32_t langId = bits & 0xFFFF;
    // The device word without its top three bits: 0xE0100804 gives 0xE010, and masked with 0x1FFF
    // that is 16.
    info.index = (bits >> 16) & 0x1FFF;
    if (langId != 0x0404 && langId != 0x0804)
        return info;
    const ImeImm* imm = s_ime.imm;
    if (!imm || !imm->ImmGetIMEFileNameA)
        return info;
    char file[MAX_PATH + 1] = {};
    if (!imm->ImmGetIMEFileNameA(layout, file, MAX_PATH))
        return info;
    file[MAX_PATH] = 0;
    if (info.index > 5) {
        for (const auto& entry : s_indexedImes) {
            if (!StrCmpIA(file, entry.name, 5)) {
                info.index = entry.index;
                break;
            }
        }
    }
    VS_FIXEDFILEINFO version = {};
    if (!Sys()->GetImeFileVersion(file, &version))
        return info;
    const uint32_t major = HIWORD(version.dwFileVersionMS);
    const uint32_t minor = LOWORD(version.dwFileVersionMS);
    // Major version in the top byte, minor in the next, language id in the low word: version 5.1
    // for 0x0404 becomes 0x05010404. A minor version above 255 loses its high bits.
    info.versionCode = major << 24 | (minor & 0xFF) << 16 | langId;
    info.fileVersionLS = version.dwFileVersionLS;
    // An IME that exports GetReadingString is recognised whatever its name or version. Without the
    // export, both the file name and the version must be on the lists. This makes the result
    // depend on LoadReadingFunctions having run for the same layout.
    if (s_ime.getReadingString) {
        info.recognised = true;
        return info;
    }
    bool named = false;
    for (const char* name : langId == 0x0404 ? s_chtFiles : s_chsFiles)
        named = named || !StrCmpIA(file, name);
    info.recognised = named && KnownVersion(langId, ImeVersionOf(info));
    return info;
}

// Cached for s_ime.layout, not for the thread's current layout, so TakeLayout must have stored a
// new layout before this can describe it. The reference is to the cache itself, and its contents
// change when a later call reads another layout.
const ImeInfo& Info() {
    const HKL layout = s_ime.layout;
    if (!s_ime.infoValid || s_ime.infoLayout != layout) {
        s_ime.info = ReadImeInfo(layout);
        s_ime.infoLayout = layout;
        s_ime.infoValid = true;
    }
    return s_ime.info;
}

// ------------------------------------------------------------ loading

void FreeImeFile() {
    if (s_ime.imeFile)
        FreeLibrary(s_ime.imeFile);
    // The two function pointers lead into the library just released, so they are cleared together
    // with its handle. With a fake table there is no handle and only the pointers are dropped.
    s_ime.imeFile = nullptr;
    s_ime.getReadingString = nullptr;
    s_ime.showReadingWindow = nullptr;
}

// The reading-string functions of the IME of `layout`; the previous file is
// freed.
void LoadReadingFunctions(HKL layout) {
    FreeImeFile();
    // ReadImeInfo looks at getReadingString, which is about to change, so an answer cached for the
    // same layout can no longer be relied on.
    s_ime.infoValid = false;
    if (s_ime.fakeImm) {
        s_ime.getReadingString = s_ime.fakeImm->GetReadingString;
        s_ime.showReadingWindow = s_ime.fakeImm->ShowReadingWindow;
        return;
    }
    if (!s_ime.imm || !s_ime.imm->ImmGetIMEFileNameA)
        return;
    char file[MAX_PATH + 1] = {};
    if (!s_ime.imm->ImmGetIMEFileNameA(layout, file, MAX_PATH))
        return;
    file[MAX_PATH] = 0;
    s_ime.imeFile = LoadLibraryA(file);
    if (!s_ime.imeFile)
        return;
    // Either export may be missing. The pointer is then null, and ReadImeInfo falls back to names
    // and versions while the language-change handler skips the call that hides the reading window.
    s_ime.getReadingString = (decltype(s_ime.getReadingString))(void*)GetProcAddress(
        s_ime.imeFile, "GetReadingString");
    s_ime.showReadingWindow = (decltype(s_ime.showReadingWindow))(void*)GetProcAddress(
        s_ime.imeFile, "ShowReadingWindow");
}

template <class F>
void OsImeResolve(HMODULE module, F*& fn, const char* name) {
    // A missing export leaves the pointer null rather than failing the load, so every optional
    // function has to be tested before it is called.
    fn = (F*)(void*)GetProcAddress(module, name);
}

// Does nothing when a table is already in use, so it can be called again after FreeImm to load
// afresh. On success s_ime.imm points either to the fake table or to s_ime.loaded, which is part
// of s_ime itself. If the library can't be loaded, s_ime.imm stays null and the IMM32 paths switch
// themselves off.
void LoadImm() {
    if (s_ime.imm)
        return;
    if (s_ime.fakeImm) {
        s_ime.imm = s_ime.fakeImm;
    } else {
        if (!s_ime.immModule)
            s_ime.immModule = LoadLibraryA("imm32.dll");
        HMODULE m = s_ime.immModule;
        if (!m)
            return;
        ImeImm& t = s_ime.loaded;
        // Clearing the table first matters for the pairs below: only the wide or the narrow
        // function of each is looked up, and the other must read as null because OsImeNarrow and
        // ReadCompBytes choose by that.
        MemZero(&t, sizeof(t));
        OsImeResolve(m, t.ImmGetContext, "ImmGetContext");
        OsImeResolve(m, t.ImmLockIMC, "ImmLockIMC");
        OsImeResolve(m, t.ImmUnlockIMC, "ImmUnlockIMC");
        OsImeResolve(m, t.ImmReleaseContext, "ImmReleaseContext");
        OsImeResolve(m, t.ImmAssociateContext, "ImmAssociateContext");
        OsImeResolve(m, t.ImmCreateContext, "ImmCreateContext");
        OsImeResolve(m, t.ImmDestroyContext, "ImmDestroyContext");
        OsImeResolve(m, t.ImmLockIMCC, "ImmLockIMCC");
        OsImeResolve(m, t.ImmUnlockIMCC, "ImmUnlockIMCC");
        OsImeResolve(m, t.ImmGetIMCCSize, "ImmGetIMCCSize");
        OsImeResolve(m, t.ImmGetConversionStatus, "ImmGetConversionStatus");
        OsImeResolve(m, t.ImmGetOpenStatus, "ImmGetOpenStatus");
        // Version 4.0 of the 9x family has only the narrow functions.
        const DWORD version = GetVersion();
        if (OsIsWin9x() && LOBYTE(LOWORD(version)) == 4 && HIBYTE(LOWORD(version)) == 0) {
            OsImeResolve(m, t.ImmGetCompositionStringA, "ImmGetCompositionStringA");
            OsImeResolve(m, t.ImmGetCandidateListA, "ImmGetCandidateListA");
        } else {
            OsImeResolve(m, t.ImmGetCompositionStringW, "ImmGetCompositionStringW");
            OsImeResolve(m, t.ImmGetCandidateListW, "ImmGetCandidateListW");
        }
        OsImeResolve(m, t.ImmGetIMEFileNameA, "ImmGetIMEFileNameA");
        OsImeResolve(m, t.ImmGetVirtualKey, "ImmGetVirtualKey");
        OsImeResolve(m, t.ImmNotifyIME, "ImmNotifyIME");
        OsImeResolve(m, t.ImmDisableTextFrameService, "ImmDisableTextFrameService");
        OsImeResolve(m, t.CtfImmRestoreToolbarWnd, "CtfImmRestoreToolbarWnd");
        OsImeResolve(m, t.CtfImmHideToolbarWnd, "CtfImmHideToolbarWnd");
        s_ime.imm = &t;
    }
    const ImeImm* imm = s_ime.imm;
    // The argument -1 turns the text frame service off for all threads of the process. It is done
    // only when the framework was not started by ImeInit, since otherwise SwitchModes may still
    // hand over to it.
    if (!s_ime.tsfAvailable && imm->ImmDisableTextFrameService)
        imm->ImmDisableTextFrameService((DWORD)-1);
    if (imm->CtfImmHideToolbarWnd && imm->CtfImmRestoreToolbarWnd) {
        const DWORD flags = imm->CtfImmHideToolbarWnd();
        // Bit 0 of the result decides whether the hiding is kept. If it is set, the flags are
        // stored for RestoreToolbar; if not, the call is undone at once and the focus handlers
        // leave the toolbar alone.
        if (flags & 1) {
            s_ime.toolbarHidden = true;
            s_ime.toolbarFlags = flags;
        } else {
            imm->CtfImmRestoreToolbarWnd(flags);
        }
    }
}

// Leaves toolbarHidden set on purpose of the pairing with ImeFocusGained, which reads it to hide
// the toolbar again. FreeImm clears it itself.
void RestoreToolbar() {
    if (s_ime.toolbarHidden && s_ime.imm && s_ime.imm->CtfImmRestoreToolbarWnd)
        s_ime.imm->CtfImmRestoreToolbarWnd(s_ime.toolbarFlags);
}

void FreeImm() {
    // Must come first: it calls through s_ime.imm, and the pointers in that table are dead once
    // the library is released. For the same reason callers have to detach and destroy their input
    // contexts before they call FreeImm.
    RestoreToolbar();
    s_ime.toolbarHidden = false;
    FreeImeFile();
    s_ime.imm = nullptr;
    if (s_ime.immModule)
        FreeLibrary(s_ime.immModule);
    s_ime.immModule = nullptr;
}

// The input context of the window, released when the scope ends; null
// without IMM32.
class ContextLock {
public:
    // A null window falls back to the attached one. The context can be null even with IMM32
    // loaded, so users test Get() before reading anything.
    explicit ContextLock(HWND window) : m_window(window ? window : s_ime.window) {
        const ImeImm* imm = s_ime.imm;
        if (imm && imm->ImmGetContext)
            m_himc = imm->ImmGetContext(m_window);
    }
    ~ContextLock() {
        // s_ime.imm is read again here without a null test, so FreeImm must not run while a lock
        // holding a context is alive.
        if (m_himc && s_ime.imm->ImmReleaseContext)
            s_ime.imm->ImmReleaseContext(m_window, m_himc);
    }
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
    HIMC Get() const { return m_himc; }

private:
    HWND m_window;
    HIMC m_himc = nullptr;
};

// ------------------------------------------------------------ composition state

ImeCompState& Comp() {
    // Created on first use with a lone terminator. That keeps the count at 1 or more, which
    // TextLength needs, as its subtraction would wrap around on an empty array.
    if (!s_ime.comp) {
        s_ime.comp = new ImeCompState;
        s_ime.comp->text.SetCount(1, 1);
        s_ime.comp->text.Ptr()[0] = 0;
    }
    return *s_ime.comp;
}

unsigned TextLength() {
    return Comp().text.Count() - 1;
}

// Puts `chars` in place of the text between start and end (both clamped to
// the text).
void ReplaceText(unsigned start, unsigned end, const wchar_t* chars, unsigned count) {
    // The characters must lie outside the stored text, because the tail is moved before they are
    // copied in. With "abcd" (5 with its 0), replacing 1 to 3 by three characters gives a tail of
    // 2 and a new total of 6, and the tail moves from 3 to 4.
    ImeCompState& c = Comp();
    const unsigned length = TextLength();
    if (start > length)
        start = length;
    if (end > length)
        end = length;
    // A reversed range turns into a plain insertion at start.
    if (end < start)
        end = start;
    const unsigned total = c.text.Count();
    const unsigned tail = total - end;  // the rest, its 0 included
    const unsigned newTotal = total - (end - start) + count;
    // When the text grows, the array is enlarged before the tail moves up into the new space. When
    // it shrinks, the tail moves down first, because truncating earlier would cut it off.
    if (newTotal > total) {
        c.text.SetCount(newTotal, newTotal);
        c.text.Move(start + count, end, tail);
    } else {
        c.text.Move(start + count, end, tail);
        c.text.Truncate(newTotal);
    }
    MemCopy(c.text.Ptr() + start, chars, count * sizeof(wchar_t));
}

// ------------------------------------------------------------ code pages

void SetCodePage(HKL layout) {
    char text[8] = {};
    // The code page comes from the language id in the layout, not from the system setting: 0x0411
    // gives 932. If the lookup fails, codePage stays 0, which is CP_ACP, the system's default ANSI
    // page.
    const LCID lcid = MAKELCID(LayoutBits(layout) & 0xFFFF, SORT_DEFAULT);
    UINT codePage = 0;
    if (GetLocaleInfoA(lcid, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof(text))) {
        text[sizeof(text) - 1] = 0;
        codePage = (UINT)StrToIntA(text, nullptr, 10);
    }
    if (codePage == s_ime.codePage)
        return;
    s_ime.codePage = codePage;
    // Widen looks up each byte here to split the text into characters, so the table must change
    // together with codePage. That is why the early return above compares the code page only.
    for (unsigned b = 0; b < 256; ++b)
        s_ime.leadByte[b] = IsDBCSLeadByteEx(codePage, (BYTE)b) != FALSE;
}

// Widens narrow text of the layout's code page; charOfByte (when given)
// receives, for every byte, the index of the character it belongs to.
std::wstring Widen(const char* bytes, unsigned n, std::vector<unsigned>* charOfByte) {
    std::wstring out;
    if (charOfByte)
        charOfByte->assign(n + 1, 0);
    unsigned i = 0;
    while (i < n) {
        // A lead byte at the very end has no partner and is converted alone, so the read never
        // goes past n.
        const unsigned width = (s_ime.leadByte[(uint8_t)bytes[i]] && i + 1 < n) ? 2 : 1;
        wchar_t ch[2] = {};
        // A failed conversion yields a question mark instead of nothing. Each step therefore adds
        // exactly one wide character, which keeps the map in line with the output.
        if (MultiByteToWideChar(s_ime.codePage, 0, bytes + i, (int)width, ch, 2) < 1)
            ch[0] = L'?';
        if (charOfByte) {
            for (unsigned k = 0; k < width; ++k)
                (*charOfByte)[i + k] = (unsigned)out.size();
        }
        out.push_back(ch[0]);
        i += width;
    }
    // The entry for offset n lets a cursor standing after the last byte map to the end of the
    // text.
    if (charOfByte)
        (*charOfByte)[n] = (unsigned)out.size();
    return out;
}

// ------------------------------------------------------------ reading IMM32

// The composition strings of one GCS_ index, widened. For the narrow
// functions, charOfByte maps byte offsets to characters.
bool ReadCompBytes(HIMC himc, DWORD index, std::vector<uint8_t>* bytes) {
    const ImeImm* imm = s_ime.imm;
    auto fn = imm->ImmGetCompositionStringW ? imm->ImmGetCompositionStringW
                                            : imm->ImmGetCompositionStringA;
    if (!fn)
        return false;
    // With no buffer the call returns the size in bytes; IMM32 reports errors as negative values.
    // A size of 0 is a success with an empty vector, which is how an emptied composition arrives.
    const LONG size = fn(himc, index, nullptr, 0);
    if (size < 0)
        return false;
    bytes->assign((size_t)size, 0);
    // The second call must deliver the announced size. Anything else is treated as a failure, so a
    // half-filled buffer isn't used.
    if (size && fn(himc, index, bytes->data(), (DWORD)size) != size)
        return false;
    return true;
}

bool OsImeNarrow() {
    // Needs s_ime.imm to be set. Its callers get here only with a context in hand, which implies a
    // table.
    return !s_ime.imm->ImmGetCompositionStringW;
}

// A composition or result string, at most COMP_CHARS_MAX characters. For the
// narrow functions, charOfByte maps byte offsets to characters.
bool ReadCompString(HIMC himc, DWORD index, std::wstring* out, std::vector<unsigned>* charOfByte) {
    std::vector<uint8_t> bytes;
    if (!ReadCompBytes(himc, index, &bytes))
        return false;
    if (OsImeNarrow()) {
        *out = Widen((const char*)bytes.data(), (unsigned)bytes.size(), charOfByte);
    } else {
        out->assign((const wchar_t*)bytes.data(), bytes.size() / sizeof(wchar_t));
    }
    // The cut affects the text but not charOfByte, whose entries can then point past the end.
    // UpdateComposition therefore clamps the cursor again after mapping it.
    if (out->size() > COMP_CHARS_MAX)
        out->resize(COMP_CHARS_MAX);
    return true;
}

uint32_t AttrValue(uint8_t attr) {
    // Attributes beyond the last one the code knows are folded into a single value, so the event
    // layer never sees an unexpected number.
    return attr <= ATTR_FIXEDCONVERTED ? (uint32_t)attr : (uint32_t)IME_ATTR_OTHER;
}

// The clause runs of a Japanese composition of `length` characters.
void ReadClauses(HIMC himc, unsigned length, const std::vector<unsigned>& charOfByte) {
    std::vector<uint8_t> attrBytes;
    std::vector<uint8_t> clauseBytes;
    if (!ReadCompBytes(himc, GCS_COMPATTR, &attrBytes) ||
        !ReadCompBytes(himc, GCS_COMPCLAUSE, &clauseBytes))
        return;
    const bool narrow = OsImeNarrow();
    // The wide function already gives character offsets. Narrow ones are byte offsets and go
    // through the map; one beyond the map counts as the end of the composition.
    auto toChar = [&](uint32_t offset) -> uint32_t {
        if (!narrow)
            return offset;
        return offset < charOfByte.size() ? charOfByte[offset] : length;
    };
    // One attribute per character: the narrow functions give one per byte,
    // and a lead byte speaks for its character.
    std::vector<uint8_t> attrs;
    if (narrow) {
        // With a map of 0, 1, 1, 2 and byte attributes 0, 1, 1, offset 0 and offset 1 each add an
        // entry and offset 2 is skipped, leaving 0, 1 for two characters.
        for (unsigned b = 0; b < attrBytes.size(); ++b) {
            if (!b || toChar(b) != toChar(b - 1))
                attrs.push_back(attrBytes[b]);
        }
    } else {
        attrs = attrBytes;
    }
    // The clause data is a list of 32-bit offsets that normally closes with the length of the
    // string. For 0, 2, 5 and a length of 5, the loop makes the runs 0 to 2 and 2 to 5, and the
    // closing 5 ends it because no attribute exists at that position.
    const unsigned clauses = (unsigned)(clauseBytes.size() / 4);
    if (!clauses)
        return;
    auto clauseAt = [&](unsigned i) {
        uint32_t value;
        // Copied out rather than read through a cast pointer, as the data sits in a byte vector.
        MemCopy(&value, clauseBytes.data() + 4 * i, 4);
        return toChar(value);
    };
    ImeCompState& c = Comp();
    unsigned runs = 0;
    for (unsigned i = 0; i < clauses && runs < RUNS_MAX; ++i) {
        const uint32_t start = clauseAt(i);
        if (start >= attrs.size())
            break;
        if (start == length)
            continue;
        ImeAttrRun run;
        run.start = start;
        if (i + 1 < clauses) {
            uint32_t next = clauseAt(i + 1);
            if (next > length)
                next = length;
            // An offset that goes backwards gives an empty run instead of one with its end before
            // its start.
            run.end = next < start ? start : next;
            run.attr = AttrValue(attrs[start]);
        } else {
            // Reached when the last offset lies inside the text, so no closing offset follows. The
            // run then covers the rest and is marked as plain input.
            run.end = length;
            run.attr = IME_ATTR_INPUT;
        }
        c.runs[runs++] = run;
    }
    // Up to here the runs count from the start of the composition; now they become offsets into
    // the whole text. With c.start at 10, a run 2 to 5 becomes 12 to 15. UpdateComposition leaves
    // c.start at the start of the composition for this.
    for (unsigned i = 0; i < runs; ++i) {
        c.runs[i].start += c.start;
        c.runs[i].end += c.start;
    }
    c.runCount = runs;
}

// Sends the composition string as a reading, all of it on one line and without an error position.
// The block travels with the posted WM_APP + 2 message, and ImeTranslateMessage passes it on as
// the payload of the record.
void PostReadingOfComposition(HIMC himc) {
    std::wstring text;
    if (!ReadCompString(himc, GCS_COMPSTR, &text, nullptr))
        return;
    void* block = ImeBuildReading(1, text.data(), (unsigned)text.size(), NONE32);
    OsQueuedMsg queued = {s_ime.window, WM_APP + 2, 0, 0, block};
    OsInputPostRaw(queued);
}

void UpdateComposition(HWND window, LPARAM flags) {
    if (!(flags & (GCS_RESULTSTR | GCS_COMPSTR)))
        return;
    ContextLock context(window);
    if (!context.Get())
        return;
    ImeCompState& c = Comp();
    // The control's selection may lie outside the text it last sent.
    c.start = std::min(c.start, TextLength());
    c.end = std::min(std::max(c.end, c.start), TextLength());
    const ImeLang lang = s_ime.lang;
    // One message can carry both strings, and the result has to go first. If the composition spans
    // 4 to 7 and a result of two characters arrives, they replace it and start and end both become
    // 6. A new composition of three characters then goes in at 6 to 9 instead of overwriting the
    // committed text.
    if (flags & GCS_RESULTSTR) {
        std::wstring result;
        if (ReadCompString(context.Get(), GCS_RESULTSTR, &result, nullptr)) {
            ReplaceText(c.start, c.end, result.data(), (unsigned)result.size());
            c.start = c.end = c.start + (unsigned)result.size();
            c.composing = false;
        }
    }
    if (!(flags & GCS_COMPSTR))
        return;
    // For a Traditional Chinese IME that isn't recognised, the composition goes out as a reading
    // and the copy of the edit text stays as it is.
    if (lang == IME_LANG_CHT && !Info().recognised) {
        PostReadingOfComposition(context.Get());
        return;
    }
    std::wstring text;
    std::vector<unsigned> charOfByte;
    if (!ReadCompString(context.Get(), GCS_COMPSTR, &text, &charOfByte))
        return;
    const ImeImm* imm = s_ime.imm;
    auto fn = imm->ImmGetCompositionStringW ? imm->ImmGetCompositionStringW
                                            : imm->ImmGetCompositionStringA;
    // The cursor position is the return value itself, so no buffer is passed. It is a byte offset
    // with the narrow function and is mapped to a character below; an error puts it at 0.
    LONG cursor = fn(context.Get(), GCS_CURSORPOS, nullptr, 0);
    if (OsImeNarrow() && cursor >= 0)
        cursor = (LONG)((size_t)cursor < charOfByte.size() ? charOfByte[(size_t)cursor] : text.size());
    if (cursor < 0)
        cursor = 0;
    if ((size_t)cursor > text.size())
        cursor = (LONG)text.size();
    const unsigned length = (unsigned)text.size();
    // start to end is the previous composition, or the selection when this is the first one, so
    // each update replaces the last instead of adding to it.
    ReplaceText(c.start, c.end, text.data(), length);
    c.caret = c.start + (unsigned)cursor;
    c.blockCaret = lang == IME_LANG_KOR;
    c.end = c.start + length;
    c.composing = true;
    if (lang == IME_LANG_JPN)
        ReadClauses(context.Get(), length, charOfByte);
}

// A candidate list in a form independent of the wide or narrow call.
// ------------------------------------------------------------ state records

uint32_t StateIndicator(HKL layout) {
    // Traditional Chinese uses the raw index from the layout, so 0xE0080404 gives 8. Simplified
    // Chinese uses the index from Info(), which may have been replaced by file name: pyjj4.ime
    // becomes 33 and so 7. The value 0 means no indicator.
    const uint32_t index = (LayoutBits(layout) >> 16) & 0x1FFF;
    switch (s_ime.lang) {
        case IME_LANG_CHT:
            if (index >= 1 && index <= 9)
                return index;
            if (index == 31)
                return 10;
            if (index == 32)
                return 11;
            return 0;
        case IME_LANG_CHS:
            switch (Info().index) {
                case 1: case 2: case 3: case 4: case 5: return Info().index;
                case 14: return 6;
                case 16: return 4;
                case 33: return 7;
                case 34: return 8;
                default: return 0;
            }
        default:
            return 0;
    }
}

void TakeLayout(HKL layout) {
    if (layout == s_ime.layout)
        return;
    // The layout has to be stored before Info() is called below, as the cache is keyed to it. For
    // Simplified Chinese the list style also depends on the reading functions, so ImeInit and the
    // language-change handler load those before coming here. A repeated call with the same layout
    // changes nothing.
    s_ime.layout = layout;
    s_ime.lang = ImeLangFromLayout(layout);
    switch (s_ime.lang) {
        case IME_LANG_JPN:
        case IME_LANG_CHT:
            s_ime.listStyle = 1;
            break;
        case IME_LANG_CHS:
            s_ime.listStyle = Info().recognised ? 0 : 1;
            break;
        case IME_LANG_KOR:
            s_ime.listStyle = 0;
            break;
        default:
            break;
    }
    // 0 only for Traditional Chinese with layout index 6; every other layout gets 1.
    s_ime.labelFlag =
        (s_ime.lang == IME_LANG_CHT && ((LayoutBits(layout) >> 16) & 0x1FFF) == 6) ? 0 : 1;
    SetCodePage(layout);
}

// Returns 1 when osMsg was filled and 0 when there is no context or no way to ask for the open
// state. The layout is taken over in both cases.
int MakeStateRecord(HKL layout, HWND window, OsMsg* osMsg) {
    TakeLayout(layout);
    ContextLock context(window);
    const ImeImm* imm = s_ime.imm;
    if (!context.Get() || !imm->ImmGetOpenStatus)
        return 0;
    bool open = imm->ImmGetOpenStatus(context.Get()) != FALSE;
    DWORD conversion = 0;
    DWORD sentence = 0;
    if (imm->ImmGetConversionStatus)
        imm->ImmGetConversionStatus(context.Get(), &conversion, &sentence);
    const ImeLang lang = s_ime.lang;
    // For Korean and Chinese, an IME that is open but not in native mode counts as closed.
    // Japanese is left out and keeps the plain open status.
    if (open && (lang == IME_LANG_KOR || lang == IME_LANG_CHT || lang == IME_LANG_CHS) &&
        !(conversion & IME_CMODE_NATIVE))
        open = false;
    osMsg->kind = OSMSG_IME_STATE;
    osMsg->x = 0;
    // Bit 0 is the open flag and the indicator sits above bit 15: open with indicator 7 gives
    // 0x00070001. A closed IME is 0, without an indicator.
    osMsg->value = open ? (1u | StateIndicator(layout) << 16) : 0;
    osMsg->flag = lang;
    return 1;
}

void CopyComposition(OsMsg* osMsg) {
    // The record gets its own block with the text and the runs in it, so later changes to the
    // state don't reach a record already handed out.
    const ImeCompState& c = Comp();
    osMsg->kind = OSMSG_IME_COMPOSITION;
    osMsg->payload = ImeBuildComposition(c.start, c.end, c.caret, c.composing, c.blockCaret,
                                         c.text.Ptr(), c.text.Count(), c.runs, c.runCount);
}

// ------------------------------------------------------------ filtering

bool IsKeypadChar(LPARAM lParam) {
    // Bits 16 to 23 of lParam hold the scan code and bit 24 the extended flag. The flag separates
    // keys that share a code: 0x35 is the main slash without it and the keypad slash with it,
    // while 0x53 is the keypad's decimal key without it and Delete with it.
    const unsigned scan = (unsigned)(lParam >> 16) & 0xFF;
    const bool extended = (lParam & 0x01000000) != 0;
    if (scan == 0x35)
        return extended;  // keypad '/'
    return !extended && (scan == 0x37 || scan == 0x4A || scan == 0x4E || scan == 0x53);
}

bool IsKeypadDigit(LPARAM lParam) {
    const unsigned scan = (unsigned)(lParam >> 16) & 0xFF;
    const bool extended = (lParam & 0x01000000) != 0;
    // The keypad digits lie between 0x47 and 0x52, with minus (0x4A) and plus (0x4E) in between.
    // The extended flag marks the separate arrow and navigation keys with the same codes.
    return !extended && scan >= 0x47 && scan <= 0x52 && scan != 0x4A && scan != 0x4E;
}

// Whether a character typed in Simplified Chinese is posted as an IME
// character as well.
bool SimplifiedCharCheck(HWND window, WPARAM wParam, LPARAM lParam) {
    ASSERT(s_ime.lang == IME_LANG_CHS);
    const ImeInfo& info = Info();
    if (!(LayoutBits(s_ime.layout) & LAYOUT_IME_BITS) || info.recognised || info.index == 33 ||
        info.index == 34)
        return false;
    // The high bit means the key is down, while the low bit tested for VK_CAPITAL below is the
    // toggle state.
    if (Sys()->GetKeyState(VK_SHIFT) & 0x8000)
        return false;
    const wchar_t ch = (wchar_t)wParam;
    const bool keypadSign = ch >= L'*' && ch <= L'/' && IsKeypadChar(lParam);
    // With index 4, Caps Lock answers yes before the open status is asked for. With index 5,
    // digits from the keypad are turned away as well as its signs.
    if (info.index == 4) {
        if (keypadSign)
            return false;
        if (Sys()->GetKeyState(VK_CAPITAL) & 1)
            return true;
    } else if (info.index == 5) {
        if (keypadSign || (ch >= L'0' && ch <= L'9' && IsKeypadDigit(lParam)))
            return false;
    }
    ContextLock context(window);
    const ImeImm* imm = s_ime.imm;
    if (!context.Get() || !imm->ImmGetOpenStatus || !imm->ImmGetOpenStatus(context.Get()))
        return false;
    DWORD conversion = 0;
    DWORD sentence = 0;
    if (imm->ImmGetConversionStatus)
        imm->ImmGetConversionStatus(context.Get(), &conversion, &sentence);
    // If the conversion status can't be read it stays 0, and the character is posted.
    return conversion != 0x500;
}

int SetContextAnswer(HWND window) {
    return (GetWindowLongA(window, GWL_STYLE) & WS_POPUP) ? 1 : 0;
}

// The accepted values depend on the version: 16 is answered with 1 for version 5.1 but with 0 for
// 4.2, which takes only 1 and 2. Versions outside both ranges get 0, as do IMEs that aren't
// recognised.
int PrivateAnswer(LPARAM lParam) {
    const ImeInfo& info = Info();
    if (!info.recognised)
        return 0;
    const uint32_t version = ImeVersionOf(info);
    if (version >= ImeVer(4, 1) && version <= ImeVer(4, 4))
        return (lParam == 1 || lParam == 2) ? 1 : 0;
    if (version >= ImeVer(5, 0) && version <= ImeVer(6, 0))
        return (lParam == 16 || lParam == 17 || lParam == 26 || lParam == 27 || lParam == 28) ? 1
                                                                                              : 0;
    return 0;
}

bool ImmMode() {
    return !s_ime.tsfMode;
}

// A layout change while the framework is available: decides who is in
// charge. True when the framework took over (no record is made).
bool SwitchModes(HKL layout) {
    // A layout without all three bits goes to the framework. The hand-over happens once, but the
    // focus and state calls after it run at every such change, since the new layout has to be
    // reported each time.
    if ((LayoutBits(layout) & LAYOUT_IME_BITS) != LAYOUT_IME_BITS) {
        if (!s_ime.tsfMode) {
            const ImeImm* imm = s_ime.imm;
            if (imm && s_ime.window) {
                // The window gets its former context back before the module's own is destroyed, so
                // it never holds a dead one. Both calls need the table and so come before FreeImm.
                if (imm->ImmAssociateContext)
                    imm->ImmAssociateContext(s_ime.window, s_ime.previous);
                if (s_ime.created && imm->ImmDestroyContext)
                    imm->ImmDestroyContext(s_ime.created);
            }
            s_ime.created = nullptr;
            s_ime.previous = nullptr;
            FreeImm();
            s_ime.tsfMode = true;
        }
        CtfFocusDocument(s_ime.enabled);
        if (s_ime.enabled)
            CtfSendImeState();
        return true;
    }
    // Returning to an IME layout loads IMM32 again, since the hand-over released it. The window's
    // context is set aside in previous and a new one is created, but attached only if input is
    // enabled. False tells ImeTranslateMessage to go on and make the state record.
    if (s_ime.tsfMode) {
        s_ime.tsfMode = false;
        LoadImm();
        const ImeImm* imm = s_ime.imm;
        if (imm && s_ime.window && imm->ImmAssociateContext) {
            s_ime.previous = imm->ImmAssociateContext(s_ime.window, nullptr);
            if (imm->ImmCreateContext)
                s_ime.created = imm->ImmCreateContext();
            if (s_ime.enabled)
                imm->ImmAssociateContext(s_ime.window, s_ime.created);
        }
    }
    return false;
}

// Keys an IME must not act on while it processes keys, by Ctrl and Shift.
bool WithheldKey(UINT vKey, bool ctrl, bool shift) {
    // Letters and digits have their uppercase ASCII codes as virtual keys, hence '8' and 'Y'.
    // Ctrl+8 is withheld but 8 alone is not; with Ctrl and Shift together only F10 is.
    static const UINT ctrlOnly[] = {VK_BACK, '8', 'Y', VK_SPACE, VK_DELETE, VK_F7, VK_F9, VK_F10, VK_F11, VK_F12};
    static const UINT plain[] = {VK_APPS, VK_F2, VK_F3, VK_F4, VK_F5};
    static const UINT shiftOnly[] = {VK_F6, VK_F7, VK_F8};
    auto in = [vKey](const UINT* keys, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (keys[i] == vKey)
                return true;
        }
        return false;
    };
    if (ctrl && !shift)
        return in(ctrlOnly, sizeof(ctrlOnly) / sizeof(ctrlOnly[0]));
    if (!ctrl && !shift)
        return in(plain, sizeof(plain) / sizeof(plain[0]));
    if (!ctrl && shift)
        return in(shiftOnly, sizeof(shiftOnly) / sizeof(shiftOnly[0]));
    return vKey == VK_F10;
}

void NotifyIme(DWORD action, DWORD index, DWORD value) {
    const ImeImm* imm = s_ime.imm;
    // Works on the module's own context, not on whatever the window holds. Before one has been
    // created the request is dropped.
    if (imm && imm->ImmNotifyIME && s_ime.created)
        imm->ImmNotifyIME(s_ime.created, action, index, value);
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

ImeState& IImeGetState() {
    return s_ime;
}

const ImeInfo& IImeInfo() {
    return Info();
}

std::wstring IImeWiden(const char* bytes, unsigned n, std::vector<unsigned>* charOfByte) {
    return Widen(bytes, n, charOfByte);
}

ImeLang ImeLangFromLayout(HKL layout) {
    // A language id has the primary language in its low 10 bits and the sublanguage above them.
    // 0x0404 gives 4 and 1, Traditional Chinese; 0x0804 gives 4 and 2, Simplified. 0x0C04 gives 4
    // and 3 and therefore no IME language.
    const uint32_t langId = LayoutBits(layout) & 0xFFFF;
    const uint32_t primary = langId & 0x3FF;
    const uint32_t sub = langId >> 10;
    switch (primary) {
        case 0x12: return IME_LANG_KOR;
        case 0x11: return IME_LANG_JPN;
        case 0x04:
            if (sub == 1)
                return IME_LANG_CHT;
            if (sub == 2)
                return IME_LANG_CHS;
            return IME_LANG_NONE;
        default:
            return IME_LANG_NONE;
    }
}

ImeLang ImeCurrentLang() {
    return s_ime.lang;
}

bool ImeIsEnabled() {
    return s_ime.enabled;
}

// Copies up to the first space, control character or terminator, so "ab 1" becomes "ab" and
// returns 2. dest needs room for the smaller of the two limits plus one, as the terminator is
// written even when limit is 0.
unsigned ImeCutCandidate(wchar_t* dest, const wchar_t* source, unsigned limit) {
    unsigned n = 0;
    while (n < limit && n < IME_CANDIDATE_CHARS_MAX && source[n] > 32) {
        dest[n] = source[n];
        ++n;
    }
    dest[n] = 0;
    return n;
}

void ImePostRecord(const OsMsg& record) {
    // The record is copied to the heap because it outlives the caller's one in the queue.
    // ImeTranslatePosted takes it out again and frees the block. A payload pointer inside the
    // record is copied as it is.
    auto* block = (OsMsg*)MEM_ALLOC(sizeof(OsMsg), 0);
    *block = record;
    OsQueuedMsg queued = {s_ime.window, WM_APP + 4, 0, 0, block};
    OsInputPostRaw(queued);
}

void ImePostPayload(unsigned message, void* payload) {
    OsQueuedMsg queued = {s_ime.window, message, 0, 0, payload};
    OsInputPostRaw(queued);
}

void* ImeBuildComposition(uint32_t start, uint32_t end, uint32_t caret, uint32_t composing,
                          uint32_t blockCaret, const wchar_t* text, unsigned count,
                          const ImeAttrRun* runs, unsigned runCount) {
    // Header, text and runs share one block. The runs follow the text directly, so their place is
    // textBytes past the header: 6 bytes for a count of 3. A reader needs textBytes to find them.
    // The count includes the terminator when CopyComposition calls this.
    const size_t textBytes = (size_t)count * sizeof(wchar_t);
    const size_t runBytes = (size_t)runCount * sizeof(ImeAttrRun);
    auto* info = (ImeCompositionInfo*)MEM_ALLOC(sizeof(ImeCompositionInfo) + textBytes + runBytes, 0);
    info->start = start;
    info->end = end;
    info->caret = caret;
    info->composing = composing;
    info->blockCaret = blockCaret;
    info->runCount = runCount;
    info->textBytes = (uint32_t)textBytes;
    info->runBytes = (uint32_t)runBytes;
    uint8_t* tail = (uint8_t*)(info + 1);
    MemCopy(tail, text, textBytes);
    if (runBytes)
        MemCopy(tail + textBytes, runs, runBytes);
    return info;
}

void* ImeBuildReading(uint32_t horizontal, const wchar_t* chars, unsigned count,
                      uint32_t errorIndex) {
    // Each character takes two 16-bit values, itself and a 0, so "ab" is stored as a, 0, b, 0 with
    // readingBytes 8. A count of 0 gives just the header.
    auto* info = (ImeReadingInfo*)MEM_ALLOC(sizeof(ImeReadingInfo) + (size_t)count * 4, 0);
    info->horizontal = horizontal;
    info->count = count;
    info->errorIndex = errorIndex;
    info->readingBytes = count * 4;
    uint16_t* entries = (uint16_t*)(info + 1);
    for (unsigned i = 0; i < count; ++i) {
        entries[2 * i] = (uint16_t)chars[i];
        entries[2 * i + 1] = 0;
    }
    return info;
}

// ---------------------------------------------------------------- life cycle

void ImeInit() {
    const DWORD version = GetVersion();
    // The top bit of GetVersion is set on the 9x family, which rules it out before the major
    // version is compared. CtfInit is the last condition, so it runs only on systems that pass
    // both.
    if (!(version & 0x80000000u) && LOBYTE(LOWORD(version)) >= 6 && CtfInit()) {
        s_ime.tsfAvailable = true;
        s_ime.tsfMode = (LayoutBits(CurrentLayout()) & LAYOUT_IME_BITS) == 0;
    }
    if (!s_ime.tsfMode) {
        // The order matters: the IME's file name is asked for through IMM32, and TakeLayout may
        // need to know whether the reading functions were found.
        LoadImm();
        LoadReadingFunctions(CurrentLayout());
        TakeLayout(CurrentLayout());
    }
    Comp();
}

// Call after ImeInit, which decides the mode and loads the table. The window's own context is
// detached and kept for ImeShutdown; the new one is created but not attached until ImeEnable. In
// framework mode the contexts are made later, by SwitchModes.
void ImeAttachWindow(OsWindowHandle window) {
    s_ime.window = window;
    if (s_ime.tsfAvailable)
        CtfAttachWindow(window);
    if (ImmMode()) {
        const ImeImm* imm = s_ime.imm;
        if (imm && imm->ImmAssociateContext) {
            s_ime.previous = imm->ImmAssociateContext(window, nullptr);
            if (imm->ImmCreateContext)
                s_ime.created = imm->ImmCreateContext();
        }
    }
}

void ImeShutdown() {
    // Undoes ImeAttachWindow in reverse: the window gets its old context back, then the module's
    // own is destroyed, and FreeImm comes last because these calls need its table. In framework
    // mode the table is null and only the framework is shut down.
    const ImeImm* imm = s_ime.imm;
    if (imm && s_ime.window && imm->ImmAssociateContext)
        imm->ImmAssociateContext(s_ime.window, s_ime.previous);
    if (s_ime.tsfAvailable)
        CtfShutdown();
    if (imm && s_ime.created && imm->ImmDestroyContext)
        imm->ImmDestroyContext(s_ime.created);
    s_ime.created = nullptr;
    s_ime.previous = nullptr;
    delete s_ime.comp;
    s_ime.comp = nullptr;
    FreeImm();
    s_ime.tsfAvailable = false;
    s_ime.tsfMode = false;
    s_ime.window = nullptr;
}

void ImeSetFullscreen(int fullscreen) {
    if (s_ime.tsfMode)
        CtfSetFullscreen(fullscreen != 0);
}

// ---------------------------------------------------------------- commands

void ImeDisable(OsWindowHandle window) {
    // Recorded in both modes, because SwitchModes and ImeFocusGained use it later. In IMM32 mode a
    // null context cuts the window off from the IME, while the created context is kept for the
    // next ImeEnable.
    s_ime.enabled = false;
    if (s_ime.tsfMode) {
        CtfFocusDocument(false);
        return;
    }
    if (s_ime.imm && s_ime.imm->ImmAssociateContext)
        s_ime.imm->ImmAssociateContext(window, nullptr);
}

void ImeEnable(OsWindowHandle window) {
    s_ime.enabled = true;
    if (s_ime.tsfMode) {
        CtfFocusDocument(true);
        CtfSendImeState();
        return;
    }
    if (s_ime.imm && s_ime.imm->ImmAssociateContext)
        s_ime.imm->ImmAssociateContext(window, s_ime.created);
}

void ImeCandidateClose(uint32_t index) {
    if (s_ime.tsfMode)
        CtfCandidateAbort();
    else
        NotifyIme(NI_CLOSECANDIDATE, index, 0);
}

// With the framework in charge the list number isn't used; only the candidate is passed on.
void ImeCandidateSelect(uint32_t list, uint32_t candidate) {
    if (s_ime.tsfMode)
        CtfCandidateSelect(candidate);
    else
        NotifyIme(NI_SELECTCANDIDATESTR, list, candidate);
}

void ImeCandidateSelectPage(uint32_t list, uint32_t candidate) {
    if (s_ime.tsfMode)
        return;
    // Both requests name the same candidate, so it is selected and also becomes the first of its
    // page.
    NotifyIme(NI_SELECTCANDIDATESTR, list, candidate);
    NotifyIme(NI_SETCANDIDATE_PAGESTART, list, candidate);
}

void ImeCompositionCancel() {
    // In framework mode cancelling and completing are the same request. Only IMM32 tells them
    // apart, through CPS_CANCEL and CPS_COMPLETE.
    if (s_ime.tsfMode)
        CtfTerminateComposition();
    else
        NotifyIme(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}

void ImeCompositionComplete() {
    if (s_ime.tsfMode)
        CtfTerminateComposition();
    else
        NotifyIme(NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
}

// ---------------------------------------------------------------- the translator's side

int ImeFilterMessage(OsQueuedMsg* queuedMsg) {
    if (s_ime.tsfMode || !s_ime.imm)
        return 0;
    HWND window = queuedMsg->window;
    const LPARAM lParam = queuedMsg->lParam;
    switch (queuedMsg->message) {
        case WM_CHAR:
            if (s_ime.lang == IME_LANG_CHS &&
                SimplifiedCharCheck(window, queuedMsg->wParam, lParam)) {
                // Posted in addition to the character itself: the answer is 0 either way, whether
                // or not the extra message was queued.
                OsQueuedMsg ime = {window, WM_APP + 3, queuedMsg->wParam, lParam, nullptr};
                OsInputPostRaw(ime);
            }
            return 0;
        case WM_INPUTLANGCHANGE:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
            return 1;
        case WM_IME_COMPOSITION:
            UpdateComposition(window, lParam);
            return 1;
        case WM_IME_SETCONTEXT:
            return SetContextAnswer(window);
        case WM_IME_NOTIFY:
            switch (queuedMsg->wParam) {
                case IMN_OPENCANDIDATE:
                case IMN_CHANGECANDIDATE: {
                    // lParam is a set of bits, one for each candidate list, so 1 means the first
                    // list alone. Notices about other lists are not taken up.
                    if (lParam != 1)
                        return 0;
                    // Set before the block is built, so readings are held back while the list is
                    // open even if building it fails.
                    s_ime.candidateOpen = true;
                    ContextLock context(window);
                    if (!context.Get())
                        return 0;
                    queuedMsg->payload = IImeBuildCandidateInfo(context.Get());
                    return queuedMsg->payload ? 1 : 0;
                }
                case IMN_CLOSECANDIDATE:
                    if (lParam != 1)
                        return 0;
                    s_ime.candidateOpen = false;
                    return (s_ime.lang == IME_LANG_CHS && Info().index == 16) ? 0 : 1;
                case IMN_PRIVATE: {
                    if (!Info().recognised)
                        return 0;
                    // A reading is built only while no candidate list is open. The answer below
                    // depends on the IME version and lParam alone, not on whether a block was
                    // made.
                    if (!s_ime.candidateOpen) {
                        ContextLock context(window);
                        if (context.Get())
                            queuedMsg->payload = IImeBuildReadingInfo(context.Get());
                    }
                    return PrivateAnswer(lParam);
                }
                case IMN_CLOSESTATUSWINDOW:
                case IMN_OPENSTATUSWINDOW:
                case IMN_SETCONVERSIONMODE:
                case IMN_SETOPENSTATUS:
                    return SetContextAnswer(window);
                default:
                    return 1;
            }
        default:
            return 0;
    }
}

int ImeTranslateMessage(const OsQueuedMsg& queuedMsg, OsMsg* osMsg) {
    ASSERT(osMsg);
    HWND window = queuedMsg.window;
    // Has to run before the mode test below, because it can change the mode either way. When the
    // framework takes over it reports the state itself and no record is made here.
    if (queuedMsg.message == WM_INPUTLANGCHANGE && s_ime.tsfAvailable &&
        SwitchModes((HKL)queuedMsg.lParam))
        return 0;
    if (s_ime.tsfMode || !s_ime.imm)
        return 0;
    switch (queuedMsg.message) {
        case WM_INPUTLANGCHANGE: {
            const HKL layout = (HKL)queuedMsg.lParam;
            // Comes before MakeStateRecord, whose call to TakeLayout may ask whether the new IME
            // is recognised.
            LoadReadingFunctions(layout);
            if (s_ime.showReadingWindow) {
                ContextLock context(window);
                if (context.Get())
                    s_ime.showReadingWindow(context.Get(), FALSE);
            }
            return MakeStateRecord(layout, window, osMsg);
        }
        case WM_IME_ENDCOMPOSITION: {
            ImeCompState& c = Comp();
            // The range collapses to its end, so the next composition is inserted after the text
            // already there instead of replacing it. The text itself isn't touched.
            c.start = c.end;
            c.caret = 0;
            c.composing = false;
            c.blockCaret = false;
            c.runCount = 0;
            CopyComposition(osMsg);
            return 1;
        }
        case WM_IME_COMPOSITION:
            CopyComposition(osMsg);
            return 1;
        case WM_IME_SETCONTEXT:
            // A wParam of 0 means the window is being deactivated, so there is no state to report.
            if (!queuedMsg.wParam)
                return 0;
            return MakeStateRecord(CurrentLayout(), window, osMsg);
        case WM_IME_NOTIFY:
            switch (queuedMsg.wParam) {
                case IMN_CHANGECANDIDATE:
                case IMN_OPENCANDIDATE:
                    if (!queuedMsg.payload)
                        return 0;
                    osMsg->kind = queuedMsg.wParam == IMN_OPENCANDIDATE ? OSMSG_IME_CANDIDATE_OPEN
                                                                        : OSMSG_IME_CANDIDATE;
                    osMsg->payload = queuedMsg.payload;
                    return 1;
                case IMN_CLOSECANDIDATE:
                    osMsg->kind = OSMSG_IME_CANDIDATE_CLOSE;
                    osMsg->value = 0;
                    osMsg->flag = 0;
                    return 1;
                case IMN_SETCONVERSIONMODE:
                case IMN_SETOPENSTATUS:
                    return MakeStateRecord(CurrentLayout(), window, osMsg);
                case IMN_PRIVATE:
                    if (!queuedMsg.payload)
                        return 0;
                    osMsg->kind = OSMSG_IME_READING;
                    osMsg->payload = queuedMsg.payload;
                    return 1;
                default:
                    return 0;
            }
        case WM_APP + 2:
            if (!queuedMsg.payload)
                return 0;
            osMsg->kind = OSMSG_IME_READING;
            osMsg->payload = queuedMsg.payload;
            return 1;
        default:
            return 0;
    }
}

// Unlike ImeTranslateMessage this doesn't look at the mode, so records posted before a switch are
// still delivered.
int ImeTranslatePosted(const OsQueuedMsg& queuedMsg, OsMsg* osMsg) {
    ASSERT(osMsg);
    switch (queuedMsg.message) {
        case WM_APP + 4:
            *osMsg = *(const OsMsg*)queuedMsg.payload;
            // Frees only the block that carried the record. A payload named inside the record now
            // belongs to whoever receives it.
            MemFree(queuedMsg.payload);
            return 1;
        case WM_APP + 5: osMsg->kind = OSMSG_IME_COMPOSITION; break;
        case WM_APP + 6: osMsg->kind = OSMSG_IME_CANDIDATE_OPEN; break;
        case WM_APP + 7: osMsg->kind = OSMSG_IME_CANDIDATE; break;
        case WM_APP + 8:
            osMsg->kind = OSMSG_IME_CANDIDATE_CLOSE;
            osMsg->value = 0;
            osMsg->flag = 0;
            return 1;
        case WM_APP + 9: osMsg->kind = OSMSG_IME_READING; break;
        case WM_APP + 10: osMsg->kind = OSMSG_IME_10; return 1;
        default: return 0;
    }
    osMsg->payload = queuedMsg.payload;
    return 1;
}

BOOL ImePeekMessage(MSG* msg) {
    if (s_ime.tsfMode)
        return CtfPeekMessage(msg);
    return PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE);
}

BOOL ImeGetMessage(MSG* msg, int* consumed) {
    if (s_ime.tsfMode)
        return CtfGetMessage(msg, consumed);
    *consumed = 0;
    const BOOL got = GetMessageA(msg, nullptr, 0, 0);
    // GetMessage returns 0 for WM_QUIT and -1 on an error, and neither is a key to look at. For a
    // key the IME has taken, the message shows only VK_PROCESSKEY, and ImmGetVirtualKey gives the
    // real one. The message is returned in any case; *consumed just tells the caller that the key
    // is to be withheld.
    if (got > 0 && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
        msg->wParam == VK_PROCESSKEY && s_ime.imm && s_ime.imm->ImmGetVirtualKey) {
        const UINT vKey = s_ime.imm->ImmGetVirtualKey(msg->hwnd);
        const bool ctrl = (Sys()->GetKeyState(VK_CONTROL) & 0x8000) != 0;
        const bool shift = (Sys()->GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (WithheldKey(vKey, ctrl, shift))
            *consumed = 1;
    }
    return got;
}

void ImeFocusGained(HWND) {
    if (s_ime.tsfMode) {
        CtfFocusDocument(s_ime.enabled);
        return;
    }
    const ImeImm* imm = s_ime.imm;
    // Hides the toolbar again only if LoadImm hid it in the first place. ImeFocusLost is the
    // counterpart that brings it back.
    if (s_ime.toolbarHidden && imm && imm->CtfImmHideToolbarWnd)
        imm->CtfImmHideToolbarWnd();
}

void ImeFocusLost(HWND) {
    if (!s_ime.tsfMode)
        RestoreToolbar();
}

void ImePageDown() {
    // Injected as real keyboard input, so it goes to the window that has the focus when it is
    // processed.
    keybd_event(VK_NEXT, 0, 0, 0);
    keybd_event(VK_NEXT, 0, KEYEVENTF_KEYUP, 0);
}

void ImePageUp() {
    keybd_event(VK_PRIOR, 0, 0, 0);
    keybd_event(VK_PRIOR, 0, KEYEVENTF_KEYUP, 0);
}

void ImeSetEditText(const wchar_t* text, unsigned count) {
    if (s_ime.tsfMode) {
        CtfSetEditText(text, count);
        return;
    }
    ImeCompState& c = Comp();
    // The caller's count includes its terminator; the copy always ends
    // with one.
    unsigned chars = count;
    // A count of 3 for "ab" with its 0 and a count of 2 for "ab" without it both store two
    // characters and one terminator. A count of 0 leaves the terminator alone, so TextLength still
    // holds.
    if (chars && !text[chars - 1])
        --chars;
    c.text.SetCount(chars + 1, chars + 1);
    if (chars)
        MemCopy(c.text.Ptr(), text, chars * sizeof(wchar_t));
    c.text.Ptr()[chars] = 0;
}

void ImeSetTextRect(int left, int top, int right, int bottom) {
    if (s_ime.tsfMode)
        CtfSetTextRect(left, top, right, bottom);
}

void ImeSetSelection(int caret, int selectionStart, int selectionEnd) {
    if (s_ime.tsfMode) {
        CtfSetSelection(caret, selectionStart, selectionEnd);
        return;
    }
    ImeCompState& c = Comp();
    // Negative values become 0, as the fields are unsigned and would otherwise turn into huge
    // offsets. There is no upper check here, because the text may be sent later; UpdateComposition
    // limits start and end when it uses them.
    c.caret = caret < 0 ? 0 : (unsigned)caret;
    c.start = selectionStart < 0 ? 0 : (unsigned)selectionStart;
    c.end = selectionEnd < 0 ? 0 : (unsigned)selectionEnd;
}

// ---------------------------------------------------------------- test seams

void ImeSetTestHooks(const ImeTestHooks* hooks) {
    const ImeTestHooks none = {};
    if (!hooks)
        hooks = &none;
    const ImeImm* imm = hooks->imm;
    // The state is overwritten as a whole below, so everything it owns is released first. Null
    // hooks leave an empty state without a table, which ImeInit then has to fill.
    delete s_ime.comp;
    FreeImeFile();
    if (s_ime.immModule)
        FreeLibrary(s_ime.immModule);
    s_ime = ImeState();
    // The fake table, system table and window are set before the loading calls, because LoadImm
    // looks at the first and CurrentLayout at the second.
    s_ime.fakeImm = imm;
    s_ime.sys = hooks->system;
    s_ime.window = hooks->window;
    if (imm) {
        LoadImm();
        LoadReadingFunctions(CurrentLayout());
        TakeLayout(CurrentLayout());
    }
    Comp();
}

ImeCompStateView ImeCompStateForTest() {
    const ImeCompState& c = Comp();
    ImeCompStateView view;
    // text and runs point into the live state, so the view is good only until the next change to
    // the text or the next ImeSetTestHooks.
    view.text = c.text.Ptr();
    view.count = c.text.Count();
    view.start = c.start;
    view.end = c.end;
    view.caret = c.caret;
    view.composing = c.composing;
    view.blockCaret = c.blockCaret;
    view.runCount = c.runCount;
    view.runs = c.runs;
    return view;
}
