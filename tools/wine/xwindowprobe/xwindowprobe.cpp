// A window with one focused text field, for the check that keys typed into
// a Wine window through tools/wine/xwindow.py arrive: everything typed until
// Return is written as UTF-8 to the file named by the first argument, and
// the program ends (exit code 0). It ends with exit code 1 when nothing
// was typed within 60 seconds.
//
//     xwindowprobe.exe OUTFILE [TITLE]
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr UINT_PTR TIMER_GIVE_UP = 1;
constexpr UINT GIVE_UP_MS = 60000;
HWND s_edit;
const wchar_t* s_outFile;

bool WriteUtf8(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &utf8[0], bytes, nullptr, nullptr);
    // Written whole under a temporary name, then renamed, so that a reader
    // never sees a part.
    const std::wstring temp = std::wstring(s_outFile) + L".tmp";
    FILE* f = _wfopen(temp.c_str(), L"wb");
    if (!f)
        return false;
    const bool ok = fwrite(utf8.data(), 1, utf8.size(), f) == utf8.size();
    if (fclose(f) != 0 || !ok)
        return false;
    return MoveFileExW(temp.c_str(), s_outFile, MOVEFILE_REPLACE_EXISTING) != 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_CREATE:
        s_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 10, 10,
                                 360, 120, window, nullptr, nullptr, nullptr);
        SetTimer(window, TIMER_GIVE_UP, GIVE_UP_MS, nullptr);
        return 0;
    case WM_SETFOCUS:
        SetFocus(s_edit);
        return 0;
    case WM_COMMAND:
        if ((HWND)lparam == s_edit && HIWORD(wparam) == EN_CHANGE) {
            const int length = GetWindowTextLengthW(s_edit);
            std::wstring text(length + 1, L'\0');
            GetWindowTextW(s_edit, &text[0], length + 1);
            text.resize(length);
            const size_t end = text.find(L"\r\n");
            if (end != std::wstring::npos) {
                PostQuitMessage(WriteUtf8(text.substr(0, end)) ? 0 : 2);
            }
        }
        return 0;
    case WM_TIMER:
        if (wparam == TIMER_GIVE_UP)
            PostQuitMessage(1);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(1);
        return 0;
    default:
        return DefWindowProcW(window, msg, wparam, lparam);
    }
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        fputs("usage: xwindowprobe.exe OUTFILE [TITLE]\n", stderr);
        return 2;
    }
    s_outFile = argv[1];
    const wchar_t* title = argc > 2 ? argv[2] : L"VhTypeProbe";
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = L"VhTypeProbe";
    if (!RegisterClassW(&wc))
        return 2;
    HWND window = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 180,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (!window)
        return 2;
    SetForegroundWindow(window);
    SetFocus(s_edit);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}
