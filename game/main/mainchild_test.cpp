// A program of the client shell's tests that fails a check on purpose, with
// the client's crash-report sender installed and its report server pointed
// at the test mail server:
//
//   game_main_child <report server host:port> <data folder>
//
// Its dialog hook types a note and presses Send; the message that ends the
// send is written to <data folder>\message.txt instead of a message box.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/win32/oserr_int.h"
#include "game/main/maincli.h"

namespace {

std::wstring s_messagePath;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    char server[MAIN_CLI_REPORT_CHARS];
    WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, server, sizeof(server), nullptr, nullptr);
    if (!MainCliSetReportServer(server))
        return 3;
    AppSetDataDir(argv[2]);
    s_messagePath = std::wstring(argv[2]) + L"\\message.txt";
    ErrSetReportSender({MainCliSendReport, MainCliThreadFinished, MainCliThreadKill});
    static const ErrReportTestHooks hooks = {
        [](HWND dialog) {
            SetDlgItemTextW(dialog, 1004, L"sent by the child");
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        },
        [](HWND, const char* text, const char*) {
            if (FILE* file = _wfopen(s_messagePath.c_str(), L"wb")) {
                fputs(text, file);
                fclose(file);
            }
        },
        nullptr, nullptr, 0};
    IErrReportSetTestHooks(&hooks);
    ASSERT_TEXT(argc == 0, "child fails on purpose");
    return 99;
}
