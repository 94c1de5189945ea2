// The diagnostic's dialog: six rows of test names and states and one button,
// built in memory, while the test thread runs.
#include "net/diaglib/diaglib.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/path.h"
#include "net/diaglib/win32/diaglib_int.h"

namespace {

// An item with empty text takes 26 bytes, 28 when aligned, so the 13 items need about 364; the
// rest is for the head, title and font.
constexpr size_t DLG_BYTES = 1024;

// A run goes from running to done, or to canceling when the user cancels first. STATE_DONE is also
// the wParam value that DIAG_MSG_STATE carries.
enum : int {
    STATE_RUNNING = 0,
    STATE_CANCELING = 1,
    STATE_DONE = 2,
};

int s_dialogState;
// Only the pointer is kept, which is enough because DiagRun does not return to its caller before
// the dialog ends.
const wchar_t* s_logPath;

// Appends to the template, keeping the alignment the dialog manager needs.
class TemplateWriter {
public:
    explicit TemplateWriter(uint8_t* base) : m_base(base), m_at(base) {}
    // Pads relative to m_base, so the result is aligned in memory only if the buffer itself is.
    void Align(size_t to) {
        while ((size_t)(m_at - m_base) % to)
            Put<uint8_t>(0);
    }
    template <class T>
    void Put(T value) {
        ASSERT_TEXT(m_at + sizeof(T) <= m_base + DLG_BYTES, "dlgCurr < dlgBase + DLG_BYTES");
        // Copied bytewise because m_at may be unaligned for T, as after a text of odd length.
        memcpy(m_at, &value, sizeof(T));
        m_at += sizeof(T);
    }
    void Text(const wchar_t* text) {
        // The test comes after the write, so the ending zero is stored too and an empty text still
        // takes one word.
        do
            Put<uint16_t>((uint16_t)*text);
        while (*text++);
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
              const wchar_t* text) {
        Align(4);
        DLGITEMTEMPLATE item = {};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        Put(item);
        // 0xFFFF announces that a predefined class atom follows instead of a class name: 0x0080 is
        // a button, 0x0082 a static text.
        Put<uint16_t>(0xFFFF);
        Put<uint16_t>(classAtom);
        Text(text);
        Put<uint16_t>(0);  // no creation data
    }

private:
    uint8_t* m_base;
    uint8_t* m_at;
};

void SetRow(HWND dialog, unsigned row, bool complete) {
    SetDlgItemTextW(dialog, DIAG_ROW_STATUS_ID + row, complete ? L"Complete" : L"Testing...");
}

// Runs the state machine of the dialog. The single button has the id IDCANCEL throughout, so
// Escape, the close box and the button share one path, and s_dialogState decides what it means.
INT_PTR CALLBACK DiagDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = TRUE;
    switch (message) {
        case WM_INITDIALOG: {
            s_dialogState = STATE_RUNNING;
            SetDlgItemTextW(dialog, IDCANCEL, L"&Cancel");
            const char* const* names = IDiagTestNames();
            for (unsigned i = 0; i < DIAG_TESTS; ++i)
                SetDlgItemTextA(dialog, DIAG_ROW_LABEL_ID + i, names[i]);
            if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1))) {
                SendMessageW(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon);
                SendMessageW(dialog, WM_SETICON, ICON_SMALL, (LPARAM)icon);
            }
            // Started last, so the state, labels and button text are in place before the tests
            // report anything.
            DiagTestsStart(dialog, s_logPath);
            break;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) != IDCANCEL) {
                handled = FALSE;
                break;
            }
            [[fallthrough]];
        case WM_CLOSE:
            // While canceling, further requests do nothing: the dialog stays open until
            // DIAG_MSG_CANCELED arrives.
            if (s_dialogState == STATE_RUNNING) {
                // The flag is set before the event, so a thread woken by the event already finds
                // it set.
                InterlockedExchange(&IDiagState()->canceled, 1);
                SetEvent(IDiagState()->cancelEvent);
                SetDlgItemTextW(dialog, IDCANCEL, L"Canceling");
                EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
                s_dialogState = STATE_CANCELING;
            } else if (s_dialogState == STATE_DONE) {
                // Closing a finished dialog by any route counts as viewing the results, since
                // DiagRun looks for IDOK.
                EndDialog(dialog, IDOK);
            }
            break;
        case DIAG_MSG_ROW:
            if (wParam < DIAG_TESTS)
                SetRow(dialog, (unsigned)wParam, lParam != 0);
            break;
        case DIAG_MSG_STATE:
            if (wParam == STATE_DONE) {
                s_dialogState = STATE_DONE;
                HWND button = GetDlgItem(dialog, IDCANCEL);
                SetWindowTextW(button, L"&View results");
                // A cancel may have disabled the button just before the tests finished, so it is
                // enabled again here.
                EnableWindow(button, TRUE);
                SetFocus(button);
            }
            break;
        case DIAG_MSG_CANCELED:
            EndDialog(dialog, IDCANCEL);
            break;
        case WM_DESTROY:
            DiagTestsStop();
            break;
        default:
            handled = FALSE;
    }
    const DiagTestHooks* hooks = IDiagHooks();
    // Called after the switch, so the hook sees the button text and state the message led to.
    if (hooks && hooks->onDialogMessage && message != WM_DESTROY)
        hooks->onDialogMessage(dialog, message, wParam, lParam);
    return handled;
}

}  // namespace

// Builds the template, runs the dialog modally with the thread's active window hidden, then turns
// the dialog result into the return value.
int DiagRun(const wchar_t* logPath) {
    ASSERT(logPath);
    s_logPath = logPath;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    alignas(4) uint8_t buffer[DLG_BYTES] = {};
    TemplateWriter t(buffer);
    DLGTEMPLATE head = {};
    head.style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Must equal the number of Item calls below: one button and two texts per test, 1 + 2 * 6 =
    // 13.
    head.cdit = 1 + 2 * DIAG_TESTS;
    head.cx = 190;
    head.cy = 100;
    t.Put(head);
    t.Put<uint16_t>(0);  // no menu
    t.Put<uint16_t>(0);  // the standard class
    t.Text(ProgramGetName());
    // DS_SETFONT makes the dialog manager expect a point size and a face name here, right after
    // the title.
    t.Put<uint16_t>(11);
    t.Text(L"MS Sans Serif");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 70, 80, 50, 12, IDCANCEL, 0x0080, L"");
    for (unsigned i = 0; i < DIAG_TESTS; ++i) {
        // Rows lie 10 units apart, from y 10 to 60, which leaves room for the button at 80.
        const short y = (short)(10 + 10 * i);
        t.Item(SS_LEFT, 10, y, 125, 8, (WORD)(DIAG_ROW_LABEL_ID + i), 0x0082, L"");
        t.Item(SS_LEFT, 140, y, 45, 8, (WORD)(DIAG_ROW_STATUS_ID + i), 0x0082, L"");
    }

    HWND active = GetActiveWindow();
    if (active)
        ShowWindow(active, SW_HIDE);
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), (const DLGTEMPLATE*)buffer, nullptr,
                                DiagDialogProc, 0);
    if (result == IDOK) {
        // Comes back minimized so that it does not cover the log about to be opened; after a
        // cancel it is shown again normally.
        if (active)
            ShowWindow(active, SW_SHOWMINIMIZED);
        const DiagTestHooks* hooks = IDiagHooks();
        if (hooks && hooks->openLog)
            hooks->openLog(logPath);
        else
            ShellExecuteW(nullptr, L"open", logPath, nullptr, nullptr, SW_SHOWNORMAL);
        return 1;
    }
    if (active)
        ShowWindow(active, SW_SHOW);
    return 0;
}
