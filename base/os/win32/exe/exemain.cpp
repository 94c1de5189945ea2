#include <windows.h>

// The client's entry point. The exe API's run loop is not in place yet: the
// program starts and ends cleanly.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return 0;
}
