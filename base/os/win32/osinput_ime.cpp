// The IME layer's entry points as the translator sees them while no input
// method support is linked in: no message is filtered or consumed, the IME
// messages give no record, the message queue is read with the plain calls,
// and the records the IME layer posts to itself are taken apart as they are
// defined (WM_APP + 4 carries a complete record in an allocated block).
// The IME module replaces this file.
#include <windows.h>

#include "base/os/alloc.h"
#include "base/os/win32/osinput_int.h"

int ImeFilterMessage(OsQueuedMsg*) {
    return 0;
}

int ImeTranslateMessage(const OsQueuedMsg&, OsMsg*) {
    return 0;
}

int ImeTranslatePosted(const OsQueuedMsg& queuedMsg, OsMsg* osMsg) {
    switch (queuedMsg.message) {
        case WM_APP + 4:
            *osMsg = *(const OsMsg*)queuedMsg.payload;
            MemFree(queuedMsg.payload);
            return 1;
        case WM_APP + 5: osMsg->kind = OSMSG_IME_COMPOSITION; break;
        case WM_APP + 6: osMsg->kind = OSMSG_IME_CANDIDATE_OPEN; break;
        case WM_APP + 7: osMsg->kind = OSMSG_IME_CANDIDATE; break;
        case WM_APP + 8: osMsg->kind = OSMSG_IME_CANDIDATE_CLOSE; return 1;
        case WM_APP + 9: osMsg->kind = OSMSG_IME_READING; break;
        case WM_APP + 10: osMsg->kind = OSMSG_IME_10; return 1;
        default: return 0;
    }
    osMsg->payload = queuedMsg.payload;
    return 1;
}

BOOL ImePeekMessage(MSG* msg) {
    return PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE);
}

BOOL ImeGetMessage(MSG* msg, int* consumed) {
    *consumed = 0;
    return GetMessageA(msg, nullptr, 0, 0);
}

void ImeFocusGained(HWND) {}
void ImeFocusLost(HWND) {}
void ImePageDown() {
    keybd_event(VK_NEXT, 0, 0, 0);
    keybd_event(VK_NEXT, 0, KEYEVENTF_KEYUP, 0);
}
void ImePageUp() {
    keybd_event(VK_PRIOR, 0, 0, 0);
    keybd_event(VK_PRIOR, 0, KEYEVENTF_KEYUP, 0);
}
void ImeSetEditText(const wchar_t*, unsigned) {}
void ImeSetTextRect(int, int, int, int) {}
void ImeSetSelection(int, int, int) {}
