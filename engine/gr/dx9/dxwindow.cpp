// The main window of a device context: its class, creation, style and
// placement per device mode, its window procedure, and the window commands.
#include <cstring>
#include <vector>

#include "base/os/oserr.h"
#include "base/os/osfpu.h"
#include "base/os/osinput.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"

// Each window carries its context pointer in GWLP_USERDATA, set on WM_CREATE and cleared on
// WM_DESTROY, so the window procedure can reach the context's state. Moves and resizes by the user
// are written into the mode metrics. DxWindowComputePlacement turns those metrics into a client
// rectangle, limits it to the monitor in windowed mode and writes it back. DxWindowMove then reads
// the metrics again and adds the frame, so placement has to be computed before the move. Alt+Enter
// and maximise change the mode through DxCmdUpdate and fall back to the earlier mode on failure.
const wchar_t DX_WINDOW_CLASS[] = L"Brennick_Dx_Window_Class";

namespace {

DWORD s_version;

// Gives null for messages that arrive before WM_CREATE has stored the pointer or after WM_DESTROY
// has cleared it, so callers have to test the result.
DxContext* ContextOf(HWND window) {
    return reinterpret_cast<DxContext*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The fallback is returned when the query reports failure; value is read only after a successful
// query, because it starts uninitialised.
uint32_t DxWindowMetric(const DxContext* context, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    return DxQueryModeMetric(context, metric, &value) ? value : fallback;
}

// A cursor of the system cursor size with nothing to show.
HCURSOR CreateBlankCursor(HINSTANCE instance) {
    const int width = GetSystemMetrics(SM_CXCURSOR);
    const int height = GetSystemMetrics(SM_CYCURSOR);
    // Rows are whole 32-bit groups: a width of 48 gives (48 + 31) / 32 = 2 groups, or 8 bytes.
    const int rowBytes = ((width + 31) / 32) * 4;
    // An AND bit of 1 with an XOR bit of 0 leaves the screen pixel as it was, which makes the
    // whole cursor transparent.
    std::vector<uint8_t> andPlane(size_t(rowBytes) * height, 0xFF);
    std::vector<uint8_t> xorPlane(size_t(rowBytes) * height, 0x00);
    return CreateCursor(instance, 0, 0, width, height, andPlane.data(), xorPlane.data());
}

// GWL_STYLE is replaced as a whole, so callers pass every bit they want to keep, WS_VISIBLE
// included. SWP_FRAMECHANGED makes Windows recalculate the frame, which a style change alone does
// not do.
void SetStyle(HWND window, LONG style, HWND insertAfter) {
    SetWindowLongA(window, GWL_STYLE, style);
    SetWindowPos(window, insertAfter, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
}

// Switches between windowed and full screen for Alt+Enter and maximise; on
// failure the previous mode comes back.
void SwitchMode(DxContext* context, uint32_t mode, bool retryAtDefaultRefresh) {
    const uint32_t previous = context->devMode;
    DxSetMode(context, mode, 0);
    uint32_t result = DxCmdUpdate(context, 0x80);
    // The second attempt runs with metric 8 set to 0. A refresh value that existed before is put
    // back whether or not the attempt works, so a stored 75 survives for the next switch.
    if (result != DX_OK && retryAtDefaultRefresh && mode == GR_MODE_FULLSCREEN) {
        uint32_t refresh;
        const bool hadRefresh = DxQueryModeMetric(context, 8, &refresh);
        DxSetModeMetric(context, GR_MODE_FULLSCREEN, 8, 0, 0);
        result = DxCmdUpdate(context, 0x80);
        if (hadRefresh)
            DxSetModeMetric(context, GR_MODE_FULLSCREEN, 8, refresh, 0);
    }
    if (result != DX_OK) {
        DxSetMode(context, previous, 0);
        DxCmdUpdate(context, 0x80);
    }
}

// Setting consumed keeps DxWindowProc from calling DefWindowProcW. When it stays false, the
// returned value counts only if the input hook claims the message; otherwise the default
// procedure's answer is used.
LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* consumed) {
    DxContext* context = ContextOf(window);
    if (message == WM_CREATE) {
        context = static_cast<DxContext*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(context));
        if (context)
            DxReadDesktopMode(context);
        return 0;
    }
    // Creation sends messages before WM_CREATE, and WM_NCDESTROY follows WM_DESTROY; with no
    // context these go on to the default procedure.
    if (!context)
        return 0;
    switch (message) {
        case WM_DESTROY:
            // The mode test makes a visible context leave the count only once. With two visible
            // windows the first destruction takes it from 2 to 1 and the program runs on; the
            // second reaches 0 and posts the quit message.
            if (context->devMode != GR_MODE_HIDDEN) {
                context->devMode = GR_MODE_HIDDEN;
                if (--DxVisibleCount() == 0) {
                    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
                    PostQuitMessage(0);
                }
            }
            ImeShutdown();
            // DxCmdDestroyWindow asserts that this pointer is null once DestroyWindow returns.
            context->devWindow = nullptr;
            context->monitor = nullptr;
            ClipCursor(nullptr);
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return 0;
        case WM_MOVE:
            // Moves made during an update, or while minimised, are not recorded as the user's
            // position.
            if (!DxIsUpdating() && !IsIconic(window)) {
                // The int16_t step keeps the sign for monitors left of or above the primary one:
                // 0xFFF6 becomes -10, is stored as 0xFFFFFFF6 and reads back as -10 through
                // int32_t.
                DxSetModeMetric(context, context->devMode, 6, uint32_t(int16_t(LOWORD(lParam))), 1);
                DxSetModeMetric(context, context->devMode, 7, uint32_t(int16_t(HIWORD(lParam))), 1);
                // Here the window has crossed to a monitor other than the one
                // DxWindowComputePlacement last stored. The width is set again to its present
                // value, so the size itself does not change.
                if (context->devMode == GR_MODE_WINDOWED &&
                    MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) != context->monitor) {
                    uint32_t width;
                    if (DxQueryModeMetric(context, 10, &width))
                        DxSetModeMetric(context, context->devMode, 10, width, 1);
                }
            }
            return 0;
        case WM_SIZE:
            // SIZE_MAXIMIZED is also what DxWindowMove sends in full screen, so that notice does
            // not overwrite the stored size.
            if (wParam != SIZE_MINIMIZED && wParam != SIZE_MAXIMIZED && !DxIsUpdating()) {
                DxSetModeMetric(context, context->devMode, 10, uint32_t(int16_t(LOWORD(lParam))), 1);
                DxSetModeMetric(context, context->devMode, 11, uint32_t(int16_t(HIWORD(lParam))), 1);
            }
            return 0;
        // Marking the message as consumed stops the default procedure from destroying the window;
        // DxWindowProc still offers the close request to the input hook.
        case WM_CLOSE:
            *consumed = true;
            return 0;
        case WM_ERASEBKGND:
            *consumed = true;
            // A nonzero answer tells Windows that the background is done, so nothing is painted
            // over the rendered image.
            return 1;
        case WM_ACTIVATEAPP:
            if (wParam) {
                // The user's settings stay in the context while a copy with the hotkey turned off
                // is applied, so that repeated Shift presses do not bring up the Sticky Keys
                // prompt during play.
                context->stickyKeys.cbSize = sizeof(STICKYKEYS);
                SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(STICKYKEYS), &context->stickyKeys, 0);
                if (context->stickyKeys.dwFlags & SKF_HOTKEYACTIVE) {
                    STICKYKEYS off = context->stickyKeys;
                    off.dwFlags &= ~SKF_HOTKEYACTIVE;
                    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(STICKYKEYS), &off, 0);
                }
                if (context->devMode == GR_MODE_FULLSCREEN) {
                    RECT client;
                    GetClientRect(window, &client);
                    // ClipCursor expects screen coordinates, while GetClientRect returns client
                    // ones; the two corners are converted as two points.
                    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
                    ClipCursor(&client);
                } else {
                    ClipCursor(nullptr);
                }
            } else {
                // Settings are restored only if the hotkey was on at activation. Clearing the copy
                // afterwards keeps a second deactivation from applying it again.
                if (context->stickyKeys.dwFlags & SKF_HOTKEYACTIVE) {
                    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(STICKYKEYS), &context->stickyKeys,
                                          0);
                    std::memset(&context->stickyKeys, 0, sizeof(context->stickyKeys));
                }
                ClipCursor(nullptr);
            }
            return 0;
        case WM_SETCURSOR:
            if (context->info.compatFlags & DX_COMPAT_EAT_SETCURSOR)
                *consumed = true;
            return 0;
        case WM_DISPLAYCHANGE:
            if (context->devMode == GR_MODE_WINDOWED) {
                // A display change that arrives in the middle of an update is only noted in
                // pendingUpdate, so DxCmdUpdate is not entered again from inside itself.
                if (DxIsUpdating())
                    context->pendingUpdate |= 0x2005;
                else
                    DxCmdUpdate(context, 0x2005);
            } else if (context->devMode == GR_MODE_FULLSCREEN) {
                DxReadDesktopMode(context);
            }
            return 0;
        case WM_NCHITTEST:
            // Reporting client area everywhere leaves no caption or border to drag in full screen.
            if (context->devMode == GR_MODE_FULLSCREEN) {
                *consumed = true;
                return HTCLIENT;
            }
            return 0;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of the command internally, so they are masked off: a
            // double click on the caption sends 0xF032, which becomes 0xF030, SC_MAXIMIZE.
            if ((wParam & 0xFFF0) == SC_MAXIMIZE) {
                *consumed = true;
                if (IsIconic(window))
                    ShowWindow(window, SW_RESTORE);
                SwitchMode(context, GR_MODE_FULLSCREEN, false);
            } else if ((wParam & 0xFFF0) == SC_KEYMENU) {
                *consumed = true;
                // SC_KEYMENU is consumed for other keys too, so Alt does not enter the menu loop
                // and stall the program. Only Enter, in windowed or full screen mode, switches.
                if (lParam == VK_RETURN && (context->devMode == GR_MODE_WINDOWED ||
                                            context->devMode == GR_MODE_FULLSCREEN)) {
                    SwitchMode(context,
                               context->devMode == GR_MODE_WINDOWED ? GR_MODE_FULLSCREEN
                                                                    : GR_MODE_WINDOWED,
                               true);
                }
            }
            return 0;
        case WM_CHAR:
            if (wParam == VK_TAB && context->perfDisplay)
                IDxPerfDisplaySelect(context->perfDisplay, GetKeyState(VK_SHIFT) < 0);
            return 0;
        case WM_SYSCHAR:
            if (context->perfDisplay)
                IDxPerfDisplayKey(context->perfDisplay, static_cast<uint32_t>(wParam));
            return 0;
        case WM_MOUSEMOVE:
            // The class cursor is blank, so the context's own cursor is set again on each mouse
            // move.
            if (context->cursor)
                SetCursor(context->cursor);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

LRESULT CALLBACK DxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Message handling runs at 24-bit precision, and the caller's setting is put back before the
    // single return.
    const uint16_t precision = FpuSetPrecision(FPU_PRECISION_24);
    const DxContext* before = ContextOf(window);
    // This is decided before Handle runs, because WM_DESTROY hides the context and detaches it;
    // the hook still receives that last message.
    const bool hook = before && before->devMode != GR_MODE_HIDDEN;
    bool consumed = false;
    const LRESULT result = Handle(window, message, wParam, lParam, &consumed);
    LRESULT answer;
    // The hook is asked first, so it also sees messages that Handle has consumed.
    if ((hook && OsInputPost(window, message, wParam, lParam)) || consumed)
        answer = result;
    else
        answer = DefWindowProcW(window, message, wParam, lParam);
    FpuSetPrecision(precision);
    return answer;
}

bool DxWindowCreate(DxContext* context) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HCURSOR blank = CreateBlankCursor(instance);
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!icon)
        icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WINLOGO));
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &context->workArea, 0);
    ImeInit();
    s_version = GetVersion();

    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = DxWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = blank;
    windowClass.lpszClassName = DX_WINDOW_CLASS;
    RegisterClassW(&windowClass);  // already registered by an earlier context: fine
    // The class keeps the cursor of this window's creation.
    SetLastError(0);

    wchar_t title[256];
    const char* narrow = DxQueryTitle(context);
    StrFromUtf8(title, narrow ? narrow : "", 256);
    const RECT& work = context->workArea;
    // The context travels as the creation parameter and is attached during this call, in
    // WM_CREATE. The style lacks WS_VISIBLE, so the window starts hidden.
    HWND window = CreateWindowExW(0, DX_WINDOW_CLASS, title, WS_OVERLAPPEDWINDOW, work.left,
                                  work.top, work.right - work.left, work.bottom - work.top,
                                  nullptr, nullptr, instance, context);
    context->devWindow = window;
    if (blank)
        DestroyCursor(blank);
    if (!window) {
        LogMsgA(2, "CreateWindowExW failed (error %lu)", GetLastError());
        return false;
    }
    ImeAttachWindow(window);
    RECT client, frame;
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    GetWindowRect(window, &frame);
    // Frame thickness is kept as left, top, right, bottom. With the frame's top at 100 and the
    // client's at 131, the top entry is 31, caption included.
    context->frameBorder[0] = client.left - frame.left;
    context->frameBorder[1] = client.top - frame.top;
    context->frameBorder[2] = frame.right - client.right;
    context->frameBorder[3] = frame.bottom - client.bottom;
    return true;
}

void DxWindowSetStyle(DxContext* context) {
    HWND window = context->devWindow;
    // The visible bit is carried over because SetStyle overwrites the whole style.
    const LONG visible = IsWindowVisible(window) ? WS_VISIBLE : 0;
    HWND parent = DxQueryParentWindow(context);
    if (parent) {
        SetParent(window, parent);
        SetStyle(window, WS_CHILD | visible, HWND_NOTOPMOST);
        return;
    }
    switch (context->devMode) {
        case GR_MODE_FULLSCREEN:
            SetStyle(window, WS_POPUP | WS_SYSMENU | visible, HWND_TOPMOST);
            break;
        case GR_MODE_WINDOWED:
            ClipCursor(nullptr);
            // A nonzero metric 16 removes the frame; DxWindowMove tests the same metric before
            // adding borders.
            SetStyle(window, (DxWindowMetric(context, 16, 0) ? 0 : WS_OVERLAPPEDWINDOW) | visible,
                     HWND_NOTOPMOST);
            break;
        default:
            break;
    }
}

// Works in client coordinates. Full screen keeps x and y at 0, which DxWindowMove asserts, and
// stored sizes in metrics 10 and 11 take precedence over the defaults chosen here.
void DxWindowComputePlacement(DxContext* context, uint32_t flags) {
    int32_t x = 0, y = 0, w = 256, h = 256;
    if (context->devMode == GR_MODE_FULLSCREEN) {
        w = int32_t(context->adapterMode.Width);
        h = int32_t(context->adapterMode.Height);
    } else if (context->devMode == GR_MODE_WINDOWED) {
        RECT client;
        GetClientRect(context->devWindow, &client);
        w = client.right - client.left;
        h = client.bottom - client.top;
        x = int32_t(DxWindowMetric(context, 6, uint32_t(x)));
        y = int32_t(DxWindowMetric(context, 7, uint32_t(y)));
    }
    w = int32_t(DxWindowMetric(context, 10, uint32_t(w)));
    h = int32_t(DxWindowMetric(context, 11, uint32_t(h)));

    HWND parent = DxQueryParentWindow(context);
    const uint32_t option = DxWindowMetric(context, 16, 0);
    context->monitor = MonitorFromWindow(context->devWindow, MONITOR_DEFAULTTONEAREST);
    if (context->devMode == GR_MODE_WINDOWED) {
        RECT monitorRect{0, 0, LONG(context->adapterMode.Width), LONG(context->adapterMode.Height)};
        RECT work = context->workArea;
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (context->monitor && GetMonitorInfoW(context->monitor, &info)) {
            monitorRect = info.rcMonitor;
            work = info.rcWork;
        }
        // Option 1 fills the work area and option 2 the whole monitor, replacing any stored
        // position and size.
        if (option == 1 || option == 2) {
            const RECT& r = option == 1 ? work : monitorRect;
            x = r.left;
            y = r.top;
            w = r.right - r.left;
            h = r.bottom - r.top;
        } else {
            const int32_t border = parent ? 0 : context->frameBorder[1];
            const int32_t workWidth = work.right - work.left;
            const int32_t savedWidth = context->workArea.right - context->workArea.left;
            // The width limit is the larger of this monitor's work width and the one saved at
            // creation, while the height limit uses this monitor alone, less the top border.
            const int32_t widest = workWidth > savedWidth ? workWidth : savedWidth;
            w = w < widest ? w : widest;
            const int32_t tallest = (work.bottom - work.top) - border;
            h = h < tallest ? h : tallest;
            if (flags & 0x80000) {
                y = work.top + border;
            } else if (context->monitor) {
                // The limits keep part of the window within reach. With a work area of 1920 by
                // 1040 at the origin, a border of 31 and a width of 800, x stays within -769 to
                // 1889 and y within 31 to 1040, so the caption above the client area remains on
                // screen.
                const int32_t xLow = work.left + border - w, xHigh = work.right - border;
                x = x < xLow ? xLow : x > xHigh ? xHigh : x;
                const int32_t yLow = work.top + border, yHigh = work.bottom;
                y = y < yLow ? yLow : y > yHigh ? yHigh : y;
            }
        }
    }
    context->windowRect[0] = x;
    context->windowRect[1] = y;
    context->windowRect[2] = x + w;
    context->windowRect[3] = y + h;
    DxSetModeMetric(context, context->devMode, 6, uint32_t(x), 0);
    DxSetModeMetric(context, context->devMode, 7, uint32_t(y), 0);
    DxSetModeMetric(context, context->devMode, 10, uint32_t(w), 0);
    DxSetModeMetric(context, context->devMode, 11, uint32_t(h), 0);
}

void DxWindowMove(DxContext* context) {
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    int32_t x = int32_t(DxWindowMetric(context, 6, 0)), y = int32_t(DxWindowMetric(context, 7, 0));
    int32_t w = int32_t(DxWindowMetric(context, 10, 0)), h = int32_t(DxWindowMetric(context, 11, 0));
    if (context->devMode == GR_MODE_FULLSCREEN) {
        ASSERT_TEXT(!x, "!x");
        ASSERT_TEXT(!y, "!y");
        // Full screen does not move the window here; the size is only announced, and reaches the
        // input hook through DxWindowProc.
        SendMessageA(context->devWindow, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(w, h));
        return;
    }
    if (!DxQueryParentWindow(context) && DxWindowMetric(context, 16, 0) == 0) {
        // MoveWindow takes the outer rectangle. With borders 8, 31, 8, 8, a 640 by 480 client at
        // (100, 100) becomes a 656 by 519 window at (92, 69).
        x -= context->frameBorder[0];
        y -= context->frameBorder[1];
        w += context->frameBorder[0] + context->frameBorder[2];
        h += context->frameBorder[1] + context->frameBorder[3];
    }
    MoveWindow(context->devWindow, x, y, w, h, TRUE);
}

// DestroyWindow delivers WM_DESTROY before it returns, and that handler clears devWindow. Without
// a window the command simply succeeds.
uint32_t DxCmdDestroyWindow(DxContext* context) {
    if (context->devWindow)
        DestroyWindow(context->devWindow);
    ASSERT_TEXT(!context->devWindow, "!context->devWindow");
    return DX_OK;
}

// Without Direct3D the caller's handle is left unwritten; otherwise it receives devWindow, which
// may be null.
uint32_t DxCmdGetWindow(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdGetWindow>(record);
    if (!DxGetDirect3D()) {
        ASSERT_TEXT(false, "d3d");
        return DX_NO_DIRECT3D;
    }
    *cmd.window = context->devWindow;
    return DX_OK;
}

// Passes input method commands on by number. Without a window nothing is done, and an unknown
// number asserts, yet both still return DX_OK.
uint32_t DxCmdWindow(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdWindow>(record);
    HWND window = context->devWindow;
    if (!window)
        return DX_OK;
    switch (cmd.command) {
        case 0:
            ImeDisable(window);
            break;
        case 1:
            ImeEnable(window);
            break;
        case 2:
            ImeCandidateClose(cmd.arg1);
            break;
        case 3:
            ImeCandidateSelect(cmd.arg1, cmd.arg2);
            break;
        case 4:
            ImeCandidateSelectPage(cmd.arg1, cmd.arg2);
            break;
        case 5:
            ImeCompositionCancel();
            break;
        case 6:
            ImeCompositionComplete();
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'command'");
            break;
    }
    return DX_OK;
}
