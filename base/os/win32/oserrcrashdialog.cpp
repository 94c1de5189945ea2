// The crash dialog: offers the player to send the report with a note, through
// the client shell's report sender, and says how the send went.
//
// The dialog is built from a template in memory (no resources) and runs
// modally on the failing thread, while the other threads keep running.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/os/oserr.h"
#include "base/os/win32/oserr_int.h"

// What the dialog hands the sender. The client shell's sender goes to the
// report server of its own settings; this name never resolves.
const char* const ERR_REPORT_SERVER = "crashreport.varnholt.invalid:6112";

namespace {

// Slots are used by number: 0 to 5 and 9 label the controls in InitDialog, 6 and 7 tell the
// outcome of the send, and 8 is the button caption during the countdown. Slot 8 is passed to
// _snprintf as the format with one unsigned argument, so a replacement may hold one %u and no
// other conversion.
const char* s_reportText[ERR_REPORT_TEXT_SLOTS] = {
    "&Send report to Brennick",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, "
    "your help can help prevent this error from occurring in the future by reporting the error "
    "to Brennick. Please press the send button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will "
    "not be used for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Brennick. Your help is appreciated!",
    "An error prevented your email from being sent to Brennick!",
    "Cancel send:%u",
    "Sho&w details >>",
};

ErrReportSender s_sender;
std::atomic<bool> s_senderSet{false};

constexpr DWORD SEND_TIME_MS = 60000;
constexpr UINT NOTES_CHARS = 512;
// 512 UTF-16 units can need three bytes each, 1536 in all, which leaves no room for the
// terminator; StartSend then shortens the text.
constexpr int NOTES_BYTES = 1536;  // UTF-8, terminator included

enum : int {
    ID_FIRST_PARAGRAPH = 1000,
    ID_SECOND_PARAGRAPH = 1001,
    ID_NOTES_LABEL = 1002,
    ID_DETAILS_BOX = 1003,
    ID_NOTES_BOX = 1004,
    ID_EMAIL_CHECK = 1005,
    ID_DETAILS_BUTTON = 1006,
};

enum : WORD { CLASS_BUTTON = 0x80, CLASS_EDIT = 0x81, CLASS_STATIC = 0x82 };

// The template, written word by word.
class TemplateWriter {
public:
    void Word(WORD value) { m_words[m_count++] = value; }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void String(const wchar_t* text) {
        do
            Word(*text);
        while (*text++);
    }
    // Each control entry must start on a 4-byte boundary, an even word count. The header now ends
    // at word 32 and needs no padding; a font name one character longer would end it at 33 and
    // make this write a filler word.
    void AlignDword() {
        if (m_count & 1)
            Word(0);
    }
    const void* Data() const { return m_words; }

private:
    // The whole template must fit in here. It now takes 176 words: 32 for the header with its font
    // name and 16 for each of the nine controls.
    alignas(4) WORD m_words[512];
    unsigned m_count = 0;
};

struct Control {
    int id;
    WORD windowClass;
    DWORD style;  // beyond child and visible
    short x, y, cx, cy;
};

// Positions and sizes are in dialog units, and the order of the rows is the tab order. The details
// box reaches down to 247, past the 122 units of height set in BuildTemplate, until ShowDetails
// enlarges the dialog.
const Control CONTROLS[] = {
    {ID_FIRST_PARAGRAPH, CLASS_STATIC, 0, 10, 3, 399, 24},
    {ID_SECOND_PARAGRAPH, CLASS_STATIC, 0, 10, 30, 399, 16},
    {ID_DETAILS_BUTTON, CLASS_BUTTON, WS_TABSTOP, 10, 49, 66, 14},
    {IDOK, CLASS_BUTTON, WS_TABSTOP | BS_DEFPUSHBUTTON, 212, 49, 120, 14},
    {IDCANCEL, CLASS_BUTTON, WS_TABSTOP, 339, 49, 70, 14},
    {ID_EMAIL_CHECK, CLASS_BUTTON, WS_TABSTOP | BS_AUTOCHECKBOX, 212, 64, 185, 10},
    {ID_NOTES_LABEL, CLASS_STATIC, 0, 10, 73, 399, 8},
    {ID_NOTES_BOX, CLASS_EDIT, WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN,
     10, 84, 399, 33},
    {ID_DETAILS_BOX, CLASS_EDIT, WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY,
     10, 121, 399, 126},
};

// The fields have a fixed order and carry no names, so one left out or added shifts the meaning of
// everything after it.
void BuildTemplate(TemplateWriter* w) {
    w->Word(1);       // version
    w->Word(0xFFFF);  // extended template
    w->Dword(0);      // help id
    w->Dword(WS_EX_TOPMOST);
    // The font flag in this style is what makes the point size, weight, italic and typeface fields
    // part of the header.
    w->Dword(0x90C80AC0);  // popup, visible, caption, system menu, centred, foreground, modal frame, font
    w->Word(sizeof(CONTROLS) / sizeof(CONTROLS[0]));
    w->Word(0);
    w->Word(0);
    w->Word(420);
    w->Word(122);
    w->Word(0);  // no menu
    w->Word(0);  // the dialog class
    w->Word(0);  // empty caption
    w->Word(8);  // points
    w->Word(FW_NORMAL);
    w->Word(0);  // not italic, default character set
    w->String(L"MS Shell Dlg");
    for (const Control& c : CONTROLS) {
        w->AlignDword();
        w->Dword(0);  // help id
        w->Dword(0);  // extended style
        w->Dword(WS_CHILD | WS_VISIBLE | c.style);
        w->Word((WORD)c.x);
        w->Word((WORD)c.y);
        w->Word((WORD)c.cx);
        w->Word((WORD)c.cy);
        w->Dword((DWORD)c.id);
        w->Word(0xFFFF);
        w->Word(c.windowClass);
        w->Word(0);  // no text
        w->Word(0);  // no creation data
    }
}

// Lives on the stack of IErrCrashDialog for one modal run and reaches the dialog procedure through
// DWLP_USER. The report, kind and path are borrowed from that call's arguments. Once set,
// sendStarted stays set, while StopSend clears sending and thread.
struct DialogState {
    ErrReportBuffer* report;
    const char* kind;
    const char* path;
    int line;
    char programName[MAX_PATH];
    HMODULE gdi;
    HFONT font;
    bool sendStarted;
    bool sending;  // the timer runs
    void* thread;
    DWORD deadline;
    int shownSeconds;
};

void ShowMessage(HWND dialog, DialogState* s, const char* text) {
    if (void (*message)(HWND, const char*, const char*) = IErrReportGetTestHooks().message)
        message(dialog, text, s->programName);
    else
        MessageBoxA(nullptr, text, s->programName, MB_OK | MB_TASKMODAL);
}

// Can be called in any state and more than once: the timer and the sender's thread are each
// released only if present, then marked as gone. The thread is handed to kill after a finished
// send as well as a cancelled one.
void StopSend(HWND dialog, DialogState* s) {
    if (s->sending) {
        KillTimer(dialog, 1);
        s->sending = false;
    }
    if (s->thread) {
        if (const ErrReportSender* sender = IErrGetReportSender())
            sender->kill(s->thread);
        s->thread = nullptr;
    }
}

void EndCrashDialog(HWND dialog, DialogState* s) {
    StopSend(dialog, s);
    EndDialog(dialog, 0);
}

// Stops the send before the message box opens, since the box pumps messages and a timer tick could
// otherwise enter OnTimer again. The dialog stays open afterwards, so the player can still read
// the details and close it.
void SendFailed(HWND dialog, DialogState* s) {
    StopSend(dialog, s);
    ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
    ShowMessage(dialog, s, s_reportText[7]);
}

// Starts the send, once per dialog; false when it was started before.
bool StartSend(HWND dialog, DialogState* s) {
    if (s->sendStarted)
        return false;
    s->sendStarted = true;
    ShowWindow(GetDlgItem(dialog, ID_EMAIL_CHECK), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
    EnableWindow(GetDlgItem(dialog, ID_EMAIL_CHECK), FALSE);
    // Hiding and disabling the box do not change its check mark, so it can still be read here.
    const bool includeEmail = IsDlgButtonChecked(dialog, ID_EMAIL_CHECK) == BST_CHECKED;

    wchar_t wideNotes[NOTES_CHARS + 1];
    GetDlgItemTextW(dialog, ID_NOTES_BOX, wideNotes, NOTES_CHARS + 1);
    char notes[NOTES_BYTES];
    // Whole characters only: a conversion that does not fit drops characters
    // from the end until it does.
    int chars = (int)wcslen(wideNotes);
    int bytes = 0;
    // 512 units of three bytes come to 1536, one more than the 1535 allowed, so the call returns 0
    // and the next try with 511 units gives 1533. A surrogate pair takes two units but four bytes,
    // so a text holding one is at most 1534 bytes, fits at once and is not split. Empty notes skip
    // the loop and leave bytes at 0.
    while (chars > 0 && (bytes = WideCharToMultiByte(CP_UTF8, 0, wideNotes, chars, notes,
                                                     NOTES_BYTES - 1, nullptr, nullptr)) == 0)
        --chars;
    notes[bytes] = 0;
    EnableWindow(GetDlgItem(dialog, ID_NOTES_BOX), FALSE);

    s->deadline = GetTickCount() + SEND_TIME_MS;
    // No real second count equals -1, so the first tick always writes the countdown caption.
    s->shownSeconds = -1;
    const ErrReportSender* sender = IErrGetReportSender();
    s->thread = sender ? sender->send(s->kind, ERR_REPORT_SERVER, s->programName, s->path,
                                      (unsigned)s->line, notes, ERR_REPORT_TEXT_BYTES,
                                      s->report->text, false, includeEmail)
                       : nullptr;
    if (!s->thread) {
        // Nothing runs that could deliver the report.
        SendFailed(dialog, s);
        return true;
    }
    // Only the timer polls the sender and enforces the deadline, so without one the send is given
    // up and its thread killed.
    s->sending = SetTimer(dialog, 1, 50, nullptr) != 0;
    if (!s->sending)
        SendFailed(dialog, s);
    return true;
}

void OnTimer(HWND dialog, DialogState* s) {
    if (!s->sending)
        return;
    // The unsigned subtraction stays right when the tick count wraps past zero, and the cast turns
    // a passed deadline into a negative number. With 59950 ms left the caption shows 59.
    int left = (int)(s->deadline - GetTickCount());
    if (left < 0)
        left = 0;
    const int seconds = left / 1000;
    if (seconds != s->shownSeconds) {
        s->shownSeconds = seconds;
        char caption[256];
        _snprintf(caption, sizeof(caption), s_reportText[8], (unsigned)seconds);
        caption[sizeof(caption) - 1] = 0;
        SetDlgItemTextA(dialog, IDOK, caption);
    }
    // Starts as a failure, so a send that finishes without storing an exit code is not reported as
    // delivered. The result is looked at before the deadline, so a send that ends on the last tick
    // still counts.
    uint32_t exitCode = 1;
    const ErrReportSender* sender = IErrGetReportSender();
    const bool finished = sender->finished(s->thread, &exitCode);
    if (finished && exitCode == 0) {
        // Clearing the sending flag first makes ticks and button presses that arrive while the
        // message box is open do nothing.
        StopSend(dialog, s);
        ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
        ShowMessage(dialog, s, s_reportText[6]);
        EndCrashDialog(dialog, s);
    } else if (finished || left == 0) {
        SendFailed(dialog, s);
    }
}

void ShowDetails(HWND dialog) {
    HWND details = GetDlgItem(dialog, ID_DETAILS_BOX);
    RECT box;
    GetWindowRect(details, &box);
    MapWindowPoints(nullptr, dialog, (POINT*)&box, 2);
    RECT margin = {0, 0, 0, 5};
    MapDialogRect(dialog, &margin);
    RECT client;
    GetClientRect(dialog, &client);
    // In dialog units the box ends at 121 + 126 = 247; with the margin of 5 that is 252, against a
    // client height of 122, so the window grows by 130. The code does this sum in pixels, and adds
    // the result to the outer height because the frame does not change.
    const int grow = box.bottom + margin.bottom - client.bottom;
    if (grow > 0) {
        RECT window;
        GetWindowRect(dialog, &window);
        SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left,
                     window.bottom - window.top + grow, SWP_NOMOVE | SWP_NOZORDER);
    }
    ShowWindow(GetDlgItem(dialog, ID_DETAILS_BUTTON), SW_HIDE);
    ShowWindow(details, SW_SHOW);
}

void InitDialog(HWND dialog, DialogState* s) {
    SetWindowTextA(dialog, s->programName);
    HWND details = GetDlgItem(dialog, ID_DETAILS_BOX);
    // Kept loaded until IErrCrashDialog has deleted the font. If the library or the function is
    // not found, the details box keeps the dialog's own font.
    s->gdi = LoadLibraryW(L"Gdi32.dll");
    if (s->gdi) {
        using CreateFontFn = HFONT(WINAPI*)(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD,
                                            DWORD, DWORD, DWORD, DWORD, LPCWSTR);
        if (auto createFont = (CreateFontFn)(void*)GetProcAddress(s->gdi, "CreateFontW")) {
            s->font = createFont(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 FIXED_PITCH | FF_MODERN, L"Courier New");
            if (s->font)
                SendMessageW(details, WM_SETFONT, (WPARAM)s->font, FALSE);
        }
    }
    SetWindowTextA(details, s->report->text);
    // BuildTemplate gives every control WS_VISIBLE, so the box has to be hidden here until the
    // details are asked for.
    ShowWindow(details, SW_HIDE);
    SendDlgItemMessageW(dialog, ID_NOTES_BOX, EM_LIMITTEXT, NOTES_CHARS, 0);
    SetDlgItemTextA(dialog, IDOK, s_reportText[0]);
    SetDlgItemTextA(dialog, IDCANCEL, s_reportText[1]);
    SetDlgItemTextA(dialog, ID_FIRST_PARAGRAPH, s_reportText[2]);
    SetDlgItemTextA(dialog, ID_SECOND_PARAGRAPH, s_reportText[3]);
    SetDlgItemTextA(dialog, ID_NOTES_LABEL, s_reportText[4]);
    SetDlgItemTextA(dialog, ID_EMAIL_CHECK, s_reportText[5]);
    SetDlgItemTextA(dialog, ID_DETAILS_BUTTON, s_reportText[9]);
    CheckDlgButton(dialog, ID_EMAIL_CHECK, BST_CHECKED);
    SetFocus(GetDlgItem(dialog, ID_NOTES_BOX));
}

INT_PTR CALLBACK CrashDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* s = (DialogState*)GetWindowLongPtrW(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        InitDialog(dialog, (DialogState*)lParam);
        IErrNoteDialogShown(true);
        if (void (*hook)(HWND) = IErrReportGetTestHooks().dialog)
            hook(dialog);
        return FALSE;  // the focus is set
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // One button has two roles: the first press starts the send, and a press during the
        // countdown cancels it and closes the dialog. After a failed send neither branch applies.
        case IDOK:
            if (!s->sendStarted)
                StartSend(dialog, s);
            else if (s->sending)
                EndCrashDialog(dialog, s);
            return TRUE;
        case IDCANCEL:
            EndCrashDialog(dialog, s);
            return TRUE;
        case ID_DETAILS_BUTTON:
            ShowDetails(dialog);
            return TRUE;
        }
        break;
    case WM_TIMER:
        OnTimer(dialog, s);
        return TRUE;
    }
    return FALSE;
}

// The game window, if it is this process's; a topmost one is hidden so that
// the dialog is not below it.
HWND FindOwner() {
    HWND game = FindWindowW(L"Brennick_Dx_Window_Class", nullptr);
    if (!game)
        return nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(game, &process);
    // The class name may match a window of another running copy; owning the dialog to it would
    // disable that copy's window.
    if (process != GetCurrentProcessId())
        return nullptr;
    if (GetWindowLongPtrW(game, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        ShowWindow(game, SW_HIDE);
        if (HWND next = GetWindow(game, GW_HWNDNEXT))
            SetForegroundWindow(next);
    }
    return game;
}

}  // namespace

// Keeps the pointer, not a copy, so the text must stay valid as long as a dialog may use it. A
// slot out of range is ignored.
void ErrSetReportText(unsigned slot, const char* text) {
    if (slot < ERR_REPORT_TEXT_SLOTS)
        s_reportText[slot] = text;
}

const char* IErrGetReportText(unsigned slot) {
    return slot < ERR_REPORT_TEXT_SLOTS ? s_reportText[slot] : nullptr;
}

void ErrSetReportSender(const ErrReportSender& sender) {
    s_sender = sender;
    // Stored after the structure is filled, so a thread that first sees the flag true also sees
    // the functions. A sender lacking one of the three leaves the flag false, and
    // IErrGetReportSender then answers null.
    s_senderSet.store(sender.send && sender.finished && sender.kill);
}

const ErrReportSender* IErrGetReportSender() {
    return s_senderSet.load() ? &s_sender : nullptr;
}

// Returns only when the dialog is gone. Clean-up follows the modal call because the details box
// uses the font while it exists, and it also runs when the dialog could not be created.
void IErrCrashDialog(ErrReportBuffer* report, const char* kind, const char* path, int line) {
    DialogState state = {};
    state.report = report;
    state.kind = kind;
    state.path = path;
    state.line = line;
    char module[MAX_PATH];
    const DWORD chars = GetModuleFileNameA(nullptr, module, MAX_PATH);
    // A path that is cut short fills the buffer and returns MAX_PATH, so the last character is
    // then replaced by the terminator. On failure chars is 0 and the program name is empty.
    module[chars < MAX_PATH ? chars : MAX_PATH - 1] = 0;
    const char* name = strrchr(module, '\\');
    strcpy(state.programName, name ? name + 1 : module);

    HWND owner = FindOwner();
    // The display count may be several below zero. From -2 the calls return -1 and then 0, which
    // ends the loop with the cursor visible.
    while (ShowCursor(TRUE) < 0) {
    }
    static TemplateWriter s_template;  // one dialog at a time
    // Sets the word count back to zero, so a later dialog does not append to the template of an
    // earlier one.
    s_template = TemplateWriter();
    BuildTemplate(&s_template);
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), (LPCDLGTEMPLATEW)s_template.Data(), owner,
                            CrashDialogProc, (LPARAM)&state);
    IErrNoteDialogShown(false);
    // Does nothing after EndCrashDialog; it covers a dialog that went away by another route with
    // its send still running.
    StopSend(nullptr, &state);
    if (state.font) {
        using DeleteObjectFn = BOOL(WINAPI*)(HGDIOBJ);
        if (auto deleteObject = (DeleteObjectFn)(void*)GetProcAddress(state.gdi, "DeleteObject"))
            deleteObject(state.font);
    }
    if (state.gdi)
        FreeLibrary(state.gdi);
}
