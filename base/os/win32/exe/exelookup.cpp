// Host-name lookups and the address records.
//
// A lookup hands the name to Winsock's asynchronous host lookup, which answers
// with a window message to the hidden window of the "ExeLookup" thread; that
// thread calls the lookup procedure without the lookup lock held.
//
// Winsock owns a record's host-entry buffer from the start of its task until
// the task's answer arrives, whether or not the lookup was cancelled: a
// cancel need not stop the task (Wine's does not), and its answer is still
// written into the buffer. A record whose lookup ended before that answer
// therefore stays in the list, ended, until the answer comes.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/exesocket.h"
#include "base/os/osstr.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/rtl/list.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned NAME_CHARS = 128;
constexpr UINT MSG_END_THREAD = WM_APP;
constexpr UINT MSG_ANSWER = WM_APP + 1;
constexpr LPARAM FAILED_ANSWER = (LPARAM)0xFFFFFFFF;

struct AddrLookupRecord {
    TLink<AddrLookupRecord> link;
    uint32_t id;
    HANDLE task;        // null once answered or cancelled
    HANDLE bufferTask;  // the task that may still write hostEntry; null once it answered
    bool ended;         // the procedure was called; only the task's answer is awaited
    AddrLookupProc proc;
    uint32_t port;  // host order
    void* param;
    wchar_t name[NAME_CHARS];
    char hostEntry[MAXGETHOSTSTRUCT];
};

CStaticCritSect s_lookupLock;  // guards everything below
// In start order; an ended record stays until its task answered.
LIST_DECLARE(AddrLookupRecord, link) s_lookups;
uint32_t s_nextLookupCancelId = 1;
HWND s_lookupWindow;
HANDLE s_lookupThread;

const wchar_t* const s_fmts[] = {L"%S", L"%S:%u"};

// Calls the lookup procedure; the record stays the caller's.
void EndLookup(AddrLookupRecord* record, int error) {
    const hostent* entry = (const hostent*)record->hostEntry;
    unsigned count = 0;
    ExeAddress* addresses = nullptr;
    if (!error && entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list) {
        while (entry->h_addr_list[count])
            ++count;
        if (count) {
            addresses = (ExeAddress*)MEM_ALLOC(count * sizeof(ExeAddress), MEM_FLAG_ZERO);
            for (unsigned i = 0; i < count; ++i) {
                addresses[i].family = AF_INET;
                addresses[i].port = htons((u_short)record->port);
                MemCopy(&addresses[i].address, entry->h_addr_list[i], 4);
            }
        }
    }
    record->proc(record->param, record->name, count, addresses);
    MemFree(addresses);
    IIoPerfDecrement(IOPERF_LOOKUPS_RUNNING);
}

// Handles WM_APP + 1 on the lookup thread.
void TakeAnswer(HANDLE task, int error) {
    AddrLookupRecord* found = nullptr;
    bool free = false;
    {
        CCritSectLock lock(&s_lookupLock.section);
        for (AddrLookupRecord* record = s_lookups.Head(); record;
             record = s_lookups.Next(record)) {
            if (task ? record->task == task : !record->task && !record->ended) {
                found = record;
                break;
            }
        }
        if (found) {
            found->task = nullptr;
            found->ended = true;
            if (task)
                found->bufferTask = nullptr;
            free = !found->bufferTask;
            if (free)
                s_lookups.Unlink(found);
        } else if (task) {
            // The late answer of a cancelled task: its buffer is free now.
            for (AddrLookupRecord* record = s_lookups.Head(); record;
                 record = s_lookups.Next(record)) {
                if (record->bufferTask == task) {
                    record->bufferTask = nullptr;
                    if (record->ended) {
                        s_lookups.Unlink(record);
                        delete record;
                    }
                    break;
                }
            }
        }
    }
    if (!found)
        return;
    EndLookup(found, error);
    if (free)
        delete found;
}

uint32_t LookupThread(ThreadRecord* thread) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"IoLookupWnd";
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    HWND window = CreateWindowW(L"IoLookupWnd", L"IoLookupWnd", 0, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!window)
        ErrFatalPrintf("CreateWindow %#x", (unsigned)GetLastError());
    s_lookupWindow = window;
    SetEvent((HANDLE)thread->param);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == MSG_END_THREAD)
            break;
        if (msg.message == MSG_ANSWER) {
            TakeAnswer((HANDLE)msg.wParam, WSAGETASYNCERROR(msg.lParam));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    // Ends what is still pending. A record whose task has not answered is
    // left allocated: Winsock may still write into it, and with the window
    // gone nothing would say when it is done.
    for (;;) {
        AddrLookupRecord* record;
        bool ended;
        {
            CCritSectLock lock(&s_lookupLock.section);
            record = s_lookups.Head();
            if (!record)
                break;
            if (record->task)
                WSACancelAsyncRequest(record->task);
            record->task = nullptr;
            ended = record->ended;
            record->ended = true;
            s_lookups.Unlink(record);
        }
        if (!ended)
            EndLookup(record, -1);
        if (!record->bufferTask)
            delete record;
    }

    DestroyWindow(window);
    s_lookupWindow = nullptr;
    return 0;
}

void StartLookupThread() {
    ASSERT(CritSectIsHeld(&s_lookupLock.section));
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!started)
        ErrFatalPrintf("CreateEvent %#x", (unsigned)GetLastError());
    s_lookupThread = ThreadCreate(LookupThread, started, L"ExeLookup");
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    ASSERT(s_lookupWindow);
}

bool IsSpace(wchar_t c) {
    return c == L' ' || (c >= 9 && c <= 13);
}

bool IsTerminator(wchar_t c) {
    return c == 0 || c == L':' || IsSpace(c);
}

// Reads a decimal, hexadecimal ("0x") or octal (leading 0) number that starts
// with a digit; false when there is none. Values above 0xFFFFFF saturate, so
// every caller's range check refuses them.
bool ReadNumber(const wchar_t** text, uint32_t* value) {
    const wchar_t* p = *text;
    if (*p < L'0' || *p > L'9')
        return false;
    uint32_t base = 10;
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == L'0') {
        base = 8;
    }
    uint32_t result = 0;
    unsigned digits = 0;
    for (;; ++p, ++digits) {
        uint32_t digit;
        if (*p >= L'0' && *p <= L'9')
            digit = (uint32_t)(*p - L'0');
        else if (*p >= L'a' && *p <= L'f')
            digit = (uint32_t)(*p - L'a' + 10);
        else if (*p >= L'A' && *p <= L'F')
            digit = (uint32_t)(*p - L'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        result = result > 0xFFFFFF ? 0x1000000 : result * base + digit;
    }
    if (base == 16 && !digits)
        return false;
    *text = p;
    *value = result;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookups.

void AddrLookup(uint32_t* lookupId, AddrLookupProc lookupProc, const wchar_t* name,
                uint32_t defaultPort, void* param) {
    ASSERT(lookupProc);
    ASSERT(name);
    ExeApiInitialize();
    IIoPerfIncrement(IOPERF_LOOKUPS_RUNNING);
    IIoPerfIncrement(IOPERF_LOOKUPS_STARTED);

    char ansi[NAME_CHARS];
    StrToAnsi(ansi, name, NAME_CHARS);
    uint32_t port = defaultPort;
    if (char* colon = strchr(ansi, ':')) {
        const unsigned long number = strtoul(colon + 1, nullptr, 0);
        if (number)
            port = (uint32_t)number;
        *colon = 0;
    }

    AddrLookupRecord* record = new AddrLookupRecord{};
    record->proc = lookupProc;
    record->port = port;
    record->param = param;
    StrCopy(record->name, name, NAME_CHARS);

    CCritSectLock lock(&s_lookupLock.section);
    if (!s_lookupThread)
        StartLookupThread();
    s_lookups.Link(record, LIST_LINK_BEFORE, nullptr);
    ASSERT(s_nextLookupCancelId & 1);
    s_nextLookupCancelId += 2;
    record->id = s_nextLookupCancelId;
    if (lookupId)
        *lookupId = record->id;

    record->task = WSAAsyncGetHostByName(s_lookupWindow, MSG_ANSWER, ansi, record->hostEntry,
                                         sizeof(record->hostEntry));
    record->bufferTask = record->task;
    if (!record->task)
        PostMessageW(s_lookupWindow, MSG_ANSWER, 0, FAILED_ANSWER);
}

void AddrLookupCancel(AddrLookupProc lookupProc, uint32_t lookupId) {
    CCritSectLock lock(&s_lookupLock.section);
    for (AddrLookupRecord* record = s_lookups.Head(); record; record = s_lookups.Next(record)) {
        if (record->proc != lookupProc || (lookupId && record->id != lookupId) || !record->task)
            continue;
        WSACancelAsyncRequest(record->task);
        record->task = nullptr;
        PostMessageW(s_lookupWindow, MSG_ANSWER, 0, FAILED_ANSWER);
    }
}

void AddrLookupShutdown(uint32_t ms) {
    HANDLE thread;
    {
        CCritSectLock lock(&s_lookupLock.section);
        thread = s_lookupThread;
        if (!thread)
            return;
        PostMessageW(s_lookupWindow, MSG_END_THREAD, 0, 0);
    }
    WaitForSingleObject(thread, ms);
    CCritSectLock lock(&s_lookupLock.section);
    CloseHandle(thread);
    s_lookupThread = nullptr;
    ASSERT(!s_lookupWindow);
}

void IExeLookupShutdown() {
    AddrLookupShutdown(INFINITE);
}

// ---------------------------------------------------------------------------
// Addresses.

int AddrFromString(ExeAddress* addr, const wchar_t* str, uint32_t defaultPort) {
    ASSERT(addr);
    ASSERT(str);
    MemZero(addr, sizeof(*addr));

    const wchar_t* p = str;
    while (IsSpace(*p))
        ++p;
    uint32_t address = 0;
    for (unsigned i = 0; i < 4; ++i) {
        uint32_t number;
        if (!ReadNumber(&p, &number) || number >= 256)
            return 0;
        address |= number << (8 * (3 - i));
        if (IsTerminator(*p))
            break;
        if (*p != L'.' || i == 3)
            return 0;
        ++p;
    }
    if (!address)
        return 0;

    uint32_t port = defaultPort;
    if (*p == L':') {
        ++p;
        if (!ReadNumber(&p, &port))
            return 0;
        if (*p && !IsSpace(*p))
            return 0;
    }
    if (port < 1 || port > 65535)
        return 0;

    addr->family = AF_INET;
    addr->port = htons((u_short)port);
    addr->address = htonl(address);
    return 1;
}

unsigned AddrToString(const ExeAddress* addr, wchar_t* str, unsigned chars, uint32_t format) {
    ASSERT(str);
    ASSERT_TEXT(format < sizeof(s_fmts) / sizeof(s_fmts[0]), "format < arrsize(s_fmts)");
    ASSERT(addr);
    const uint32_t address = ntohl(addr->address);
    char dotted[16];
    StrPrintfA(dotted, sizeof(dotted), "%u.%u.%u.%u", (unsigned)(address >> 24),
               (unsigned)((address >> 16) & 0xFF), (unsigned)((address >> 8) & 0xFF),
               (unsigned)(address & 0xFF));
    const int written = StrPrintf(str, chars, s_fmts[format], dotted, (unsigned)AddrGetPort(addr));
    return written < 0 ? 0 : (unsigned)written;
}

int AddrCompare(const ExeAddress* a, const ExeAddress* b) {
    if (a->address < b->address)
        return -1;
    if (a->address > b->address)
        return 1;
    return (int)a->port - (int)b->port;
}

bool AddrSameHost(const ExeAddress* a, const ExeAddress* b) {
    return a->address == b->address;
}

uint32_t AddrGetPort(const ExeAddress* addr) {
    return ntohs(addr->port);
}

void AddrSetPort(uint32_t port, ExeAddress* addr) {
    addr->port = htons((u_short)port);
}
