// Native windows: fixed-size GDI windows with a 24-bit client buffer, text
// through GDI fonts, input as OS input records, and the pump that serves
// them while the engine is not running.
#include "base/os/oswindow.h"

#include <windows.h>
// The system's DrawText macro would rename COsWindow::DrawText.
#undef DrawText

#include <cstdio>
#include <cstdlib>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/win32/osinput_int.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"

namespace {

const char CLASS_NAME[] = "Brennick_Dialog_Class";
constexpr UINT_PTR TIMER_ID = 1;

struct OsFont {
    HFONT font;
    int height;  // absolute height in pixels
};

// Windows are referred to by record index rather than by pointer: the index sits in the window's
// user data and in COsWindow. A record outlives its window until the COsWindow destructor puts the
// index on the free list, so a null window with a non-null owner means closed but not yet freed.
struct OsWindowData {
    HBITMAP bitmap = nullptr;  // 24-bit DIB section, from the first paint
    uint8_t* pixels = nullptr;
    TArray<OsFont> fonts;
    HDC memDc = nullptr;       // set only while the window paints
    COsWindow* owner = nullptr;
    int width = 0;             // client size, multiples of 4
    int height = 0;
    HWND window = nullptr;     // null once destroyed
};

TArray<OsWindowData>& Records() {
    static struct Array : TArray<OsWindowData> {
        Array() { SetChunkSize(5); }
    } s_records;
    return s_records;
}

// Indexes of records whose COsWindow is gone; the constructor takes one from here before it adds a
// record. Once this list is as long as the record array, no window object is left.
struct FreeIndexes : TArray<unsigned> {
    FreeIndexes() { SetChunkSize(64); }
} s_freeIndexes;
// The window created last. It becomes null when that window is destroyed, even if an earlier one
// is still open.
HWND s_current;

// The user data holds the record index plus one: 0 means the window has not
// seen WM_CREATE yet.
OsWindowData* RecordOf(HWND window, unsigned* index) {
    const LONG_PTR stored = GetWindowLongPtrA(window, GWLP_USERDATA);
    // CreateWindowExA sends some messages, such as WM_NCCREATE, ahead of WM_CREATE; for those the
    // index is left untouched.
    if (!stored)
        return nullptr;
    *index = (unsigned)(stored - 1);
    return &Records()[*index];
}

bool IsBlank(char c) {
    return c == ' ';
}

// Fills the buffer with the dialog background colour, lets the owner draw over it, then copies it
// to the window in one step. WM_PAINT comes here through BeginPaint, Redraw through GetDC.
void Paint(unsigned index, bool fromPaintMessage) {
    OsWindowData* data = &Records()[index];
    // A non-null memDc marks a paint in progress, so a Redraw called from OnPaint returns here
    // instead of nesting.
    if (data->memDc || !data->window)
        return;
    HWND window = data->window;
    PAINTSTRUCT paint;
    HDC dc = fromPaintMessage ? BeginPaint(window, &paint) : GetDC(window);
    if (!dc)
        return;
    // The owner's DrawText and GetTextWidth work on this DC, so they have an effect only between
    // here and the reset below. The bitmap stays for later paints; if creating it failed, the next
    // paint tries again.
    data->memDc = CreateCompatibleDC(dc);
    if (data->memDc && !data->bitmap) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = data->width;
        info.bmiHeader.biHeight = -data->height;  // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        data->bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        data->pixels = data->bitmap ? (uint8_t*)bits : nullptr;
    }
    if (data->memDc && data->bitmap) {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const uint8_t blue = GetBValue(face), green = GetGValue(face), red = GetRValue(face);
        uint8_t* p = data->pixels;
        // The loop can run straight through because the rows have no padding: DIB rows are aligned
        // to 4 bytes, and a width that is a multiple of 4 gives that already. A width of 12 takes
        // 36 bytes a row.
        for (int i = 0; i < data->width * data->height; ++i, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
        HGDIOBJ old = SelectObject(data->memDc, data->bitmap);
        if (data->owner)
            data->owner->OnPaint(data->pixels, data->width);
        // OnPaint may create a window and so add a record, which can move the array; the pointer
        // is fetched again.
        data = &Records()[index];
        // Completes GDI calls still batched from OnPaint, such as its text, before the copy.
        GdiFlush();
        BitBlt(dc, 0, 0, data->width, data->height, data->memDc, 0, 0, SRCCOPY);
        // The bitmap must leave the DC here: GDI does not delete a bitmap that is still selected,
        // and the destructor deletes this one.
        SelectObject(data->memDc, old);
    }
    if (data->memDc)
        DeleteDC(data->memDc);
    data->memDc = nullptr;
    if (fromPaintMessage)
        EndPaint(window, &paint);
    else
        ReleaseDC(window, dc);
}

// The switch does the window's own bookkeeping. After it every message, even one marked handled,
// goes through the input translator to the owner, and what is left goes to DefWindowProcA.
LRESULT CALLBACK OsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    unsigned index = 0;
    switch (message) {
        case WM_CREATE: {
            const CREATESTRUCTA* create = (const CREATESTRUCTA*)lParam;
            // The constructor passes the record index as the creation parameter. The handle is
            // stored here, while CreateWindowExA is still running, which is why the constructor
            // ignores that call's result.
            index = (unsigned)(uintptr_t)create->lpCreateParams;
            SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)index + 1);
            Records()[index].window = window;
            s_current = window;
            break;
        }
        case WM_DESTROY:
            if (OsWindowData* data = RecordOf(window, &index))
                data->window = nullptr;
            if (s_current == window)
                s_current = nullptr;
            break;
        case WM_PAINT:
            if (RecordOf(window, &index)) {
                Paint(index, true);
                handled = true;
            }
            break;
        case WM_ACTIVATEAPP:
            // The priority class applies to the whole process: it runs at idle priority while
            // another application is active.
            SetPriorityClass(GetCurrentProcess(),
                             wParam ? NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
            break;
        // The system uses the low four bits of wParam itself, so they are masked off before the
        // comparison.
        case WM_SYSCOMMAND:
            // Alt and F10 do not open the system menu.
            if ((wParam & 0xFFF0) == SC_KEYMENU)
                handled = true;
            break;
        case WM_LBUTTONDOWN:
            // With the mouse captured, the button release reaches this window even when it happens
            // outside it.
            SetCapture(window);
            break;
        case WM_LBUTTONUP:
            ReleaseCapture();
            break;
        default:
            break;
    }

    OsQueuedMsg queued = {window, message, wParam, lParam, nullptr};
    OsMsg osMsg = {};
    if (OsInputTranslate(queued, &osMsg)) {
        if (OsWindowData* data = RecordOf(window, &index))
            if (data->owner)
                data->owner->OnInput(osMsg);  // may destroy the window or the object
    }
    // The translator destroys the window on WM_CLOSE.
    if (handled || !IsWindow(window))
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// The record must be complete before CreateWindowExA, which calls OsWindowProc before it returns.
// If creation fails, the window stays null and the methods that need it do nothing.
COsWindow::COsWindow(const char* title, int width, int height, bool closable) {
    TArray<OsWindowData>& records = Records();
    if (s_freeIndexes.Count()) {
        m_index = s_freeIndexes.Pop();
    } else {
        m_index = records.Add(OsWindowData());
    }
    OsWindowData& data = records[m_index];
    data.bitmap = nullptr;
    data.pixels = nullptr;
    data.memDc = nullptr;
    data.owner = this;
    // Rounds up to a multiple of 4: 10 becomes 12, and 12 stays 12.
    data.width = (width + 3) & ~3;
    data.height = (height + 3) & ~3;
    data.window = nullptr;

    const DWORD style = WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX | (closable ? WS_SYSMENU : 0);
    RECT rect;
    rect.left = (GetSystemMetrics(SM_CXSCREEN) - data.width) >> 1;
    rect.top = (GetSystemMetrics(SM_CYSCREEN) - data.height) >> 1;
    rect.right = rect.left + data.width;
    rect.bottom = rect.top + data.height;
    // The rectangle so far is the centred client area; on a 1024-pixel screen a width of 400 gives
    // 312 to 712. This grows it outwards by caption and border, so the client area keeps its exact
    // size.
    AdjustWindowRect(&rect, style, FALSE);

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OsWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    if (!wc.hIcon)
        wc.hIcon = LoadIconA(nullptr, (LPCSTR)IDI_WINLOGO);
    wc.lpszClassName = CLASS_NAME;
    RegisterClassA(&wc);  // a repeated registration fails harmlessly

    CreateWindowExA(0, CLASS_NAME, title, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, nullptr, nullptr, instance,
                    (void*)(uintptr_t)m_index);
}

COsWindow::~COsWindow() {
    TArray<OsWindowData>& records = Records();
    OsWindowData* data = &records[m_index];
    if (data->bitmap)
        DeleteObject(data->bitmap);
    data->bitmap = nullptr;
    data->pixels = nullptr;
    for (unsigned i = 0; i < data->fonts.Count(); ++i)
        DeleteObject(data->fonts[i].font);
    // A reused record must start without fonts, since AddFont hands out positions in this array.
    data->fonts.SetAlloc(0, 0);
    // The object must not be destroyed from inside its own OnPaint.
    ASSERT(!data->memDc);
    if (data->window)
        DestroyWindow(data->window);
    // DestroyWindow runs OsWindowProc before it returns, so the record is looked up afresh.
    data = &records[m_index];
    data->owner = nullptr;
    data->window = nullptr;
    s_freeIndexes.Add(m_index);
    // With three records and indexes 0 and 2 free, freeing 1 makes both counts 3. Both arrays are
    // then released together, so no stale index survives and the next window starts at 0.
    if (s_freeIndexes.Count() == records.Count()) {
        records.SetAlloc(0, 0);
        s_freeIndexes.SetAlloc(0, 0);
    }
}

// Closes only the window; bitmap and fonts stay until the destructor. Returns 0 when the window is
// already gone.
int COsWindow::Destroy() {
    HWND window = Records()[m_index].window;
    return window ? DestroyWindow(window) : 0;
}

// Returns the index that the other text methods take. As in GDI, a negative height asks for a
// character height and a positive one for a cell height; the absolute value is stored for layout.
unsigned COsWindow::AddFont(int height, bool bold, bool underline) {
    HFONT font;
    if (OsIsWin9x()) {
        // Starts from the system's GUI font and changes three fields, so its face and character
        // set are kept.
        LOGFONTA desc = {};
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(desc), &desc);
        desc.lfHeight = height;
        desc.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        desc.lfUnderline = underline ? TRUE : FALSE;
        font = CreateFontIndirectA(&desc);
    } else {
        font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE,
                           DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH,
                           std::abs(height) < 21 ? "MS Shell Dlg" : nullptr);
    }
    OsWindowData& data = Records()[m_index];
    data.fonts.SetChunkSize(32);
    return data.fonts.Add(OsFont{font, std::abs(height)});
}

int COsWindow::GetFontHeight(unsigned font) const {
    return Records()[m_index].fonts[font].height;
}

// Extra pixels between lines, 0 when the code page class or the language is 0. Otherwise a height
// of 11 gives 1, 12 to 17 give 2, and 18 or more gives 3.
int COsWindow::GetLineGap(unsigned font) const {
    const int height = GetFontHeight(font);
    if (!OsGetCodePageClass() || !OsGetDefaultLanguage())
        return 0;
    if (height < 12)
        return 1;
    if (height < 18)
        return 2;
    return 3;
}

// Draws one line and sets *next to where the following one starts, so a caller repeats the call
// until *next reaches the terminator. Outside a paint, or with an unknown font, *next stays at
// text, and such a loop would make no progress.
void COsWindow::DrawText(unsigned font, const uint8_t colour[3], const OsRect& rect,
                         unsigned flags, const char* text, const char** next) {
    *next = text;
    OsWindowData& data = Records()[m_index];
    if (!data.memDc || font >= data.fonts.Count())
        return;
    HDC dc = data.memDc;
    const OsFont& f = data.fonts[font];
    HGDIOBJ oldFont = SelectObject(dc, f.font);

    const char* lineEnd = text;
    while (*lineEnd && *lineEnd != '\n')
        ++lineEnd;
    const int lineLength = (int)(lineEnd - text);
    int cut = lineLength;

    if (flags & OS_TEXT_WRAP) {
        int fit = 0;
        SIZE size;
        if (!GetTextExtentExPointA(dc, text, lineLength, rect.right - rect.left, &fit, nullptr,
                                   &size))
            fit = lineLength;
        if (fit < lineLength) {
            // Steps by whole characters, so that the cut does not fall between the two bytes of a
            // double-byte character.
            const char* p = text;
            while (p < lineEnd && p - text < fit)
                p = CharNextA(p);
            // A line narrower than its first character still moves on.
            if (p == text)
                p = CharNextA(text);
            cut = (int)(p - text);
            const int cls = OsGetCodePageClass();
            const int language = OsGetDefaultLanguage();
            const bool breaksAnywhere = (cls == 5 && language == 8) || (cls == 2 && language == 1) ||
                                        (cls == 3 && language == 6) || (cls == 4 && language == 7);
            // For these four pairs of class and language a line may break after any character.
            // Otherwise, unless a blank follows the cut, the line goes back to the last blank.
            if (!breaksAnywhere && !IsBlank(text[cut])) {
                // In "one two three" with 9 characters fitting, the blank at 7 moves the cut to 8,
                // and "three" goes to the next line. A word with no blank before it is split at
                // the cut. Index 0 is not tried, as that would leave a line of one blank.
                for (int i = cut - 1; i > 0; --i) {
                    if (IsBlank(text[i])) {
                        cut = i + 1;
                        break;
                    }
                }
            }
        }
    }

    int x = rect.left;
    UINT align = TA_LEFT;
    if (flags & OS_TEXT_RIGHT) {
        x = rect.right;
        align = TA_RIGHT;
    } else if (flags & OS_TEXT_CENTER) {
        // Right and centre alignment make x the right edge or the middle of the text, so no width
        // has to be measured.
        x = (rect.left + rect.right) / 2;
        align = TA_CENTER;
    }
    int y = rect.top;
    if (flags & OS_TEXT_BOTTOM) {
        y = rect.bottom;
        align |= TA_BOTTOM;
    } else {
        // A rectangle 40 high and a font of 16 start the text 12 pixels down. Text taller than the
        // rectangle starts at its top.
        if ((flags & OS_TEXT_VCENTER) && rect.bottom - rect.top > f.height)
            y = rect.top + (rect.bottom - rect.top - f.height) / 2;
        align |= TA_TOP;
    }
    SetTextAlign(dc, align);
    SetBkMode(dc, TRANSPARENT);
    // The colour bytes are in the pixel buffer's order: blue, green, red.
    SetTextColor(dc, RGB(colour[2], colour[1], colour[0]));
    RECT clip = {rect.left, rect.top, rect.right, rect.bottom};
    // Only unwrapped text is clipped to the rectangle.
    ExtTextOutA(dc, x, y, (flags & OS_TEXT_WRAP) ? 0 : ETO_CLIPPED, &clip, text, (UINT)cut,
                nullptr);
    SelectObject(dc, oldFont);

    // Skips the blanks at the break and at most one newline, so an empty line in the text takes a
    // call of its own and blanks that indent the next line are kept.
    const char* rest = text + cut;
    while (IsBlank(*rest))
        ++rest;
    if (*rest == '\n')
        ++rest;
    *next = rest;
}

// Needs the paint DC, so it returns 0 outside OnPaint. A newline does not end the measured text.
int COsWindow::GetTextWidth(unsigned font, const char* text) {
    OsWindowData& data = Records()[m_index];
    if (!data.memDc || font >= data.fonts.Count())
        return 0;
    HGDIOBJ old = SelectObject(data.memDc, data.fonts[font].font);
    SIZE size = {};
    GetTextExtentPoint32A(data.memDc, text, (int)StrLenA(text), &size);
    SelectObject(data.memDc, old);
    return size.cx;
}

// Paints at once, without waiting for a WM_PAINT.
void COsWindow::Redraw() {
    if (Records()[m_index].window)
        Paint(m_index, false);
}

// Calling it again replaces the interval, because the timer id is the same. With no callback
// given, the ticks arrive as WM_TIMER in OsWindowProc.
void COsWindow::SetTimer(unsigned milliseconds) {
    if (HWND window = Records()[m_index].window)
        ::SetTimer(window, TIMER_ID, milliseconds, nullptr);
}

void COsWindow::KillTimer() {
    if (HWND window = Records()[m_index].window)
        ::KillTimer(window, TIMER_ID);
}

OsWindowHandle COsWindow::GetHandle() const {
    return Records()[m_index].window;
}

// Handles at most one message a call and returns 0 only when no window is open. On an empty queue
// it runs OnIdle for each open window, then returns or, with wait set, blocks for the next
// message.
int OsWindowPumpMessages(bool wait) {
    TArray<OsWindowData>& records = Records();
    bool any = false;
    for (unsigned i = 0; i < records.Count() && !any; ++i)
        any = records[i].window != nullptr;
    if (!any)
        return 0;
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // OnIdle may destroy windows or release the records, so count and entry are read again on
        // every pass.
        for (unsigned i = 0; i < records.Count(); ++i)
            if (records[i].owner && records[i].window)
                records[i].owner->OnIdle();
        if (!wait)
            return 1;
    }
    // GetMessageA gives 0 for WM_QUIT and -1 on an error; neither is dispatched.
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 1;
}

// Empties the queue without blocking, then runs OnIdle once for each open window. Returns 1 if it
// found one, even if OnIdle has closed it since.
int OsWindowPumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the loop that owns the thread.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    TArray<OsWindowData>& records = Records();
    bool any = false;
    for (unsigned i = 0; i < records.Count(); ++i) {
        if (records[i].owner && records[i].window) {
            records[i].owner->OnIdle();
            any = true;
        }
    }
    return any ? 1 : 0;
}

OsWindowHandle OsWindowGetCurrent() {
    return s_current;
}

void OsWindowCenter(OsWindowHandle window) {
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return;
    // Centres the whole window, frame included, on the primary screen. One 1200 wide on a 1024
    // screen would start at -88 and is moved to 0, which keeps its top left corner visible.
    int x = (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

void OsWindowMinimize(OsWindowHandle window) {
    if (IsWindow(window) && !IsIconic(window))
        ShowWindow(window, SW_MINIMIZE);
}

void OsWindowRestore(OsWindowHandle window) {
    if (IsWindow(window))
        ShowWindow(window, SW_RESTORE);
}

namespace {
// Set on the game thread before any message box can come; read on whichever
// thread shows one.
char s_appTitle[128] = "Error";
}  // namespace

void OsSetAppTitle(const char* title, uint32_t) {
    if (!title || !*title)
        title = "Error";
    // Titles are cut to 127 bytes. Going through "%s" keeps a percent sign in the title from being
    // read as a format.
    snprintf(s_appTitle, sizeof(s_appTitle), "%s", title);
}

// Returns the buffer itself, so the text changes with the next OsSetAppTitle.
const char* OsGetAppTitle() {
    return s_appTitle;
}
