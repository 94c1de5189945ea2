// Internal to the input method layer: the IMM32 function table, the module
// state that the IMM32 path and the Text Services Framework path share, and
// the test seams.
#pragma once

#include <windows.h>
#include <imm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/os/osinput.h"

// The IMM32 input context as the IME-private data readers see it (the
// layout of the system's INPUTCONTEXT, which the public headers leave out).
struct ImeInputContext {
    HWND hWnd;
    BOOL fOpen;
    POINT ptStatusWndPos;
    POINT ptSoftKbdPos;
    DWORD fdwConversion;
    DWORD fdwSentence;
    union {
        LOGFONTA A;
        LOGFONTW W;
    } lfFont;
    COMPOSITIONFORM cfCompForm;
    CANDIDATEFORM cfCandForm[4];
    HIMCC hCompStr;
    HIMCC hCandInfo;
    HIMCC hGuideLine;
    HIMCC hPrivate;
    DWORD dwNumMsgBuf;
    HIMCC hMsgBuf;
    DWORD fdwInit;
    DWORD dwReserve[3];
};

// The functions of IMM32 and of the current IME file, resolved by name at
// run time; a null entry is a function the system lacks, and whatever needs
// it does nothing. Tests put a table of fakes in its place.
struct ImeImm {
    HIMC(WINAPI* ImmGetContext)(HWND);
    ImeInputContext*(WINAPI* ImmLockIMC)(HIMC);
    BOOL(WINAPI* ImmUnlockIMC)(HIMC);
    BOOL(WINAPI* ImmReleaseContext)(HWND, HIMC);
    HIMC(WINAPI* ImmAssociateContext)(HWND, HIMC);
    HIMC(WINAPI* ImmCreateContext)();
    BOOL(WINAPI* ImmDestroyContext)(HIMC);
    LPVOID(WINAPI* ImmLockIMCC)(HIMCC);
    BOOL(WINAPI* ImmUnlockIMCC)(HIMCC);
    DWORD(WINAPI* ImmGetIMCCSize)(HIMCC);
    BOOL(WINAPI* ImmGetConversionStatus)(HIMC, LPDWORD, LPDWORD);
    BOOL(WINAPI* ImmGetOpenStatus)(HIMC);
    // Exactly one pair is set: the wide functions, or on version 4.0 of the
    // Windows 9x family the narrow ones.
    LONG(WINAPI* ImmGetCompositionStringW)(HIMC, DWORD, LPVOID, DWORD);
    DWORD(WINAPI* ImmGetCandidateListW)(HIMC, DWORD, LPCANDIDATELIST, DWORD);
    LONG(WINAPI* ImmGetCompositionStringA)(HIMC, DWORD, LPVOID, DWORD);
    DWORD(WINAPI* ImmGetCandidateListA)(HIMC, DWORD, LPCANDIDATELIST, DWORD);
    UINT(WINAPI* ImmGetIMEFileNameA)(HKL, LPSTR, UINT);
    UINT(WINAPI* ImmGetVirtualKey)(HWND);
    BOOL(WINAPI* ImmNotifyIME)(HIMC, DWORD, DWORD, DWORD);
    BOOL(WINAPI* ImmDisableTextFrameService)(DWORD);
    void(WINAPI* CtfImmRestoreToolbarWnd)(DWORD);
    DWORD(WINAPI* CtfImmHideToolbarWnd)();
    // From the current IME's own file.
    UINT(WINAPI* GetReadingString)(HIMC, UINT, LPWSTR, PINT, BOOL*, PUINT);
    BOOL(WINAPI* ShowReadingWindow)(HIMC, BOOL);
};

// The system calls around the IME that tests answer themselves.
struct ImeSystem {
    HKL(WINAPI* GetKeyboardLayout)(DWORD);
    SHORT(WINAPI* GetKeyState)(int);
    // The IME file's version block: fills the fixed file version of `file`
    // (a file name as the IME reports it); false when it cannot be read or
    // its block is larger than 8192 bytes.
    bool (*GetImeFileVersion)(const char* file, VS_FIXEDFILEINFO* info);
};

// The language of a keyboard layout handle.
ImeLang ImeLangFromLayout(HKL layout);
// The current language of the input method layer.
ImeLang ImeCurrentLang();

// The candidate cut: the characters of `source` before its first one of
// code 32 or below, at most IME_CANDIDATE_CHARS_MAX, are copied with a 0 to
// dest; returns the characters copied without the 0. `limit` is the number
// of characters of source that may be read.
unsigned ImeCutCandidate(wchar_t* dest, const wchar_t* source, unsigned limit);

// Posts a complete record (WM_APP + 4); the translator copies it out.
void ImePostRecord(const OsMsg& record);
// Posts one of the IME layer's own messages (WM_APP + 5 to + 10) with a
// payload block that the translator hands on.
void ImePostPayload(unsigned message, void* payload);

// Allocates an ImeCompositionInfo block for the text (count units, its 0
// included) and runs.
void* ImeBuildComposition(uint32_t start, uint32_t end, uint32_t caret, uint32_t composing,
                          uint32_t blockCaret, const wchar_t* text, unsigned count,
                          const ImeAttrRun* runs, unsigned runCount);
// Allocates an ImeReadingInfo block.
void* ImeBuildReading(uint32_t horizontal, const wchar_t* chars, unsigned count,
                      uint32_t errorIndex);

// The framework side's entry points that the IMM32 side calls (ostsf.cpp).
bool CtfInit();
void CtfAttachWindow(HWND window);
void CtfShutdown();
void CtfFocusDocument(bool edit);    // the edit or the empty document
void CtfSendImeState();
void CtfCandidateAbort();
void CtfCandidateSelect(uint32_t index);
BOOL CtfPeekMessage(MSG* msg);
BOOL CtfGetMessage(MSG* msg, int* consumed);
void CtfSetFullscreen(bool fullscreen);
void CtfTerminateComposition();
void CtfSetEditText(const wchar_t* text, unsigned count);
void CtfSetSelection(int caret, int selectionStart, int selectionEnd);
void CtfSetTextRect(int left, int top, int right, int bottom);
// Whether the IME layer lets the focused control take IME input.
bool ImeIsEnabled();

// ---- The IMM32 path's module state, shared by its files: osime.cpp (message
// translation, composition, layouts) and osimecand.cpp (candidate lists and
// the reading window). The game window's thread only.

// Identification of a Chinese IME.
struct ImeInfo {
    uint32_t versionCode;    // major << 24 | minor << 16 | language id
    uint32_t fileVersionLS;  // low part of the file version
    uint32_t index;
    bool recognised;
};

// The IME version of a version code, as major << 8 | minor.
constexpr uint32_t ImeVer(uint32_t major, uint32_t minor) {
    return major << 8 | minor;
}

inline uint32_t ImeVersionOf(const ImeInfo& info) {
    return info.versionCode >> 16;
}

struct ImeCompState;  // the edit text with the composition (osime.cpp)

struct ImeState {
    const ImeImm* imm;      // the table in use; null while IMM32 is not loaded
    ImeImm loaded;          // the functions resolved from the system's IMM32
    HMODULE immModule;
    const ImeImm* fakeImm;  // tests: the table that replaces the system's
    const ImeSystem* sys;
    // The current IME file's reading-string functions.
    HMODULE imeFile;
    UINT(WINAPI* getReadingString)(HIMC, UINT, LPWSTR, PINT, BOOL*, PUINT);
    BOOL(WINAPI* showReadingWindow)(HIMC, BOOL);

    HKL layout;
    ImeLang lang;
    UINT codePage;
    bool leadByte[256];

    bool tsfAvailable;
    bool tsfMode;
    bool enabled;
    bool candidateOpen;
    bool toolbarHidden;
    DWORD toolbarFlags;

    HWND window;
    HIMC created;
    HIMC previous;

    uint32_t listStyle;
    uint32_t labelFlag;

    ImeInfo info;
    HKL infoLayout;
    bool infoValid;

    ImeCompState* comp;  // made on first use
};

ImeState& IImeGetState();
// The identification of the current layout's IME (read once per layout).
const ImeInfo& IImeInfo();
// Widens narrow text of the layout's code page; charOfByte (when given)
// receives, for every byte, the index of the character it belongs to.
std::wstring IImeWiden(const char* bytes, unsigned n, std::vector<unsigned>* charOfByte);
// The candidate record of list 0 (allocated; null when the list cannot be
// read).
ImeCandidateInfo* IImeBuildCandidateInfo(HIMC himc);
// The reading record: from the IME's GetReadingString, or else from its
// private data (null when the IME's version is not known).
void* IImeBuildReadingInfo(HIMC himc);

// ---- Test seams.
struct ImeTestHooks {
    const ImeImm* imm;        // the IMM32 table (null: the real one)
    const ImeSystem* system;  // the system calls (null: the real ones)
    HWND window;              // the window the IMM32 path starts on
};
// Installs the hooks (their slots are copied; the tables they name must
// outlive their use; null restores the real ones), forgets all module state
// and starts the IMM32 path with the current layout, without the framework
// and with an empty edit text.
void ImeSetTestHooks(const ImeTestHooks* hooks);
// The composition state.
struct ImeCompStateView {
    const wchar_t* text;  // with its 0
    unsigned count;       // units, the 0 included
    unsigned start, end, caret;
    bool composing, blockCaret;
    unsigned runCount;
    const ImeAttrRun* runs;
};
ImeCompStateView ImeCompStateForTest();
