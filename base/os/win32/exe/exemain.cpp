// The client's entry point: the finest multimedia timer period the device
// allows for the whole run (every sleep and timeout of the program is bounded
// by it), the client shell's start-up, the run loop, the shell's shut-down.
#include <windows.h>
#include <mmsystem.h>

#include "base/os/exe.h"
#include "base/os/win32/exe/exe_int.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    UINT period = 0;
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) == MMSYSERR_NOERROR) {
        period = IExeChooseTimerPeriod(caps.wPeriodMin, caps.wPeriodMax);
        if (timeBeginPeriod(period) != TIMERR_NOERROR)
            period = 0;
    }

    MainCliStartup();
    ExeRun();
    MainCliShutdown();

    if (period)
        timeEndPeriod(period);
    return 0;
}
