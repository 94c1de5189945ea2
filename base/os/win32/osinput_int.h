// Internal to the platform layer: the raw input queue, the entry points of
// the IME layer that the translator calls, and the test seams of osinput.
#pragma once

#include <windows.h>

#include "base/os/osinput.h"
#include "base/rtl/array.h"

// The extended-key flag that the key table adds to a virtual key (the
// right-hand or cursor-block version of a key).
constexpr uint32_t VK_EXTENDED = 0x80000000u;

// One row of the key table.
struct OsKeyRow {
    uint32_t vKey;  // virtual key, possibly with VK_EXTENDED
    uint32_t code;  // OsKey
};

// The raw queue: OsQueuedMsg records back to back in a byte array that grows
// in 4096-byte steps. Compaction (once per presented frame) drops everything
// queued before the previous compaction that is still unread. A record's
// payload belongs to the queue until the record is read (the reader then
// frees it); the queue frees the payloads of the records it drops unread.
class COsMsgQueue {
public:
    COsMsgQueue();

    void Write(unsigned size, const void* record, bool markClose);
    // 1 and the next record copied out, or 0 when none is left.
    int Read(unsigned size, void* record);
    // Compacts; true when the queued WM_CLOSE was dropped unread, so that the
    // caller must destroy the window.
    bool Compact();

    unsigned Bytes() const { return m_bytes.Count(); }
    unsigned Allocated() const { return m_bytes.Alloc(); }
    unsigned ReadOffset() const { return m_readOffset; }
    int CloseOffset() const { return m_closeOffset; }
    // Empties the queue, freeing the payloads of the unread records.
    void Clear();

private:
    // Frees the payloads of the unread records before byte offset end.
    void FreeUnread(unsigned end);

    class CBytes : public TArray<uint8_t> {
    public:
        unsigned Alloc() const { return m_alloc; }
    };

    CBytes m_bytes;
    unsigned m_size = 0;        // the record size; 0 until the first write
    unsigned m_readOffset = 0;  // next record to read
    int m_closeOffset = -1;     // last queued WM_CLOSE, -1 for none
    unsigned m_marks[2] = {};   // byte counts of the last two compactions
    unsigned m_toggle = 0;      // which mark the next compaction uses
};

// ---- The IME layer's entry points.
// Non-zero: the window procedure returns 0 at once. May attach a payload.
int ImeFilterMessage(OsQueuedMsg* queuedMsg);
// WM_INPUTLANGCHANGE, WM_IME_* and WM_APP + 2; 1 when a record was written.
int ImeTranslateMessage(const OsQueuedMsg& queuedMsg, OsMsg* osMsg);
// WM_APP + 4 to WM_APP + 10, the IME layer's own posted records.
int ImeTranslatePosted(const OsQueuedMsg& queuedMsg, OsMsg* osMsg);
// PeekMessageA without removing; GetMessageA, with *consumed set when the
// IME layer took the message for itself.
BOOL ImePeekMessage(MSG* msg);
BOOL ImeGetMessage(MSG* msg, int* consumed);
void ImeFocusGained(HWND window);
void ImeFocusLost(HWND window);
void ImePageDown();
void ImePageUp();
void ImeSetEditText(const wchar_t* text, unsigned count);
void ImeSetTextRect(int left, int top, int right, int bottom);
void ImeSetSelection(int caret, int selectionStart, int selectionEnd);

// ---- Test seams.
// The process's raw queue.
COsMsgQueue& OsInputQueueForTest();
// Forgets the held buttons, the leave-tracking flag and the relative mode,
// and empties the raw queue.
void OsInputResetForTest();
uint32_t OsInputHeldButtonsForTest();
// The key table in its two sorted copies (by virtual key, by code).
const OsKeyRow* OsInputKeysByVKeyForTest(unsigned* count);
const OsKeyRow* OsInputKeysByCodeForTest(unsigned* count);
// Test seam: the locale as OsGetCodePageClass and OsGetDefaultLanguage
// answer it while the table is installed (kept by pointer and read each
// time; null asks the system again).
struct OsInputTestHooks {
    int codePageClass;
    int language;
};
void OsInputSetTestHooks(const OsInputTestHooks* hooks);
// The locale rules, apart from the system calls that feed them.
int OsLanguageFromLcid(uint32_t lcid);
int OsCodePageClassFrom(uint32_t codePage);
int OsTerritoryFromCountryText(const char* text);
