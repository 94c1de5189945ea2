/* Holds the Wine desktop open for the length of a run.
 *
 * Wine starts its desktop process (explorer.exe /desktop) from the first
 * program that asks for the desktop, and that process inherits the program's
 * standard output. Under CTest that is a test's output pipe: CTest then
 * waits for the desktop to end before it reports the test, which is when the
 * last window-owning program of the run ends. Run first, with no standard
 * handles, this program is the one that starts the desktop; it then pumps
 * messages until the Wine server is stopped, so the desktop never closes
 * and restarts under a test.
 *
 *   winekeep.exe <ready file>
 * writes the ready file once the desktop exists.
 */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)show;
    if (!GetDesktopWindow())
        return 1;
    if (commandLine && *commandLine) {
        /* One argument, quoted when it holds a space. */
        if (*commandLine == L'"') {
            commandLine++;
            PWSTR end = commandLine;
            while (*end && *end != L'"')
                end++;
            *end = 0;
        }
        HANDLE ready = CreateFileW(commandLine, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
        if (ready == INVALID_HANDLE_VALUE)
            return 2;
        CloseHandle(ready);
    }
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
