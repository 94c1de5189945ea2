// The sound kit's WinMM output: waveOut on the wave mapper, fed by a thread
// of the kit that renders each returned block and queues it again.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <new>
#include <vector>

#include "engine/sound/kit/kit.h"

namespace {

// Plays 16-bit stereo PCM on the wave mapper from a fixed set of blocks. Open renders and queues
// the whole set on the caller's thread, then starts Pump, which renders a block again once the
// device has handed it back. The threads share the stop flag, and the header flags tell Pump which
// blocks the driver has finished. Close also undoes a half-finished Open, so a null member means a
// step that was not reached.
struct WinmmOutput {
    HWAVEOUT wave = nullptr;
    HANDLE event = nullptr;
    HANDLE thread = nullptr;
    volatile LONG stop = 0;
    uint32_t frames = 0;
    KitRenderProc render = nullptr;
    void* context = nullptr;
    std::vector<std::vector<int16_t>> blocks;
    std::vector<WAVEHDR> headers;
};

void Queue(WinmmOutput* out, size_t i) {
    WAVEHDR& h = out->headers[i];
    out->render(out->context, out->blocks[i].data(), out->frames);
    // Only the done bit is cleared: waveOutWrite needs WHDR_PREPARED to stay set.
    h.dwFlags &= ~(DWORD)WHDR_DONE;
    waveOutWrite(out->wave, &h, sizeof h);
}

DWORD WINAPI Pump(void* param) {
    WinmmOutput* out = (WinmmOutput*)param;
    while (!InterlockedCompareExchange(&out->stop, 0, 0)) {
        // The event resets itself, so several finished blocks can share one signal; hence the scan
        // over all headers. The 50 ms timeout bounds the wait when no signal comes.
        WaitForSingleObject(out->event, 50);
        for (size_t i = 0; i < out->headers.size(); ++i) {
            if (InterlockedCompareExchange(&out->stop, 0, 0))
                break;
            if (out->headers[i].dwFlags & WHDR_DONE)
                Queue(out, i);
        }
    }
    return 0;
}

void DriverName(char* name, int32_t nameLen) {
    WAVEOUTCAPSA caps = {};
    if (waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) == MMSYSERR_NOERROR)
        std::snprintf(name, (size_t)nameLen, "%s", caps.szPname);
    else
        std::snprintf(name, (size_t)nameLen, "%s", "WinMM wave mapper");
}

void Close(void* handle) {
    WinmmOutput* out = (WinmmOutput*)handle;
    // The flag is set before the event so that the woken thread sees it. The wait below would
    // never end if Close were called from the render callback on the pump thread.
    InterlockedExchange(&out->stop, 1);
    if (out->thread) {
        SetEvent(out->event);
        WaitForSingleObject(out->thread, INFINITE);
        CloseHandle(out->thread);
    }
    if (out->wave) {
        // The reset gives back the queued blocks; a header still in the queue cannot be
        // unprepared, nor the device closed.
        waveOutReset(out->wave);
        for (WAVEHDR& h : out->headers)
            if (h.dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(out->wave, &h, sizeof h);
        waveOutClose(out->wave);
    }
    if (out->event)
        CloseHandle(out->event);
    delete out;
}

void* Open(uint32_t rate, uint32_t blockFrames, uint32_t blockCount, KitRenderProc render,
           void* context) {
    WinmmOutput* out = new (std::nothrow) WinmmOutput;
    if (!out)
        return nullptr;
    out->frames = blockFrames;
    out->render = render;
    out->context = context;
    out->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!out->event) {
        Close(out);
        return nullptr;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate * 4;
    if (waveOutOpen(&out->wave, WAVE_MAPPER, &format, (DWORD_PTR)out->event, 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR) {
        // Null keeps Close from making device calls on a handle that was never opened.
        out->wave = nullptr;
        Close(out);
        return nullptr;
    }
    out->blocks.assign(blockCount, std::vector<int16_t>((size_t)blockFrames * 2, 0));
    out->headers.assign(blockCount, WAVEHDR{});
    for (uint32_t i = 0; i < blockCount; ++i) {
        WAVEHDR& h = out->headers[i];
        h.lpData = (LPSTR)out->blocks[i].data();
        // Four bytes per stereo frame: 512 frames are 1024 samples, a block of 2048 bytes.
        h.dwBufferLength = blockFrames * 4;
        if (waveOutPrepareHeader(out->wave, &h, sizeof h) != MMSYSERR_NOERROR) {
            Close(out);
            return nullptr;
        }
    }
    // The blocks are queued before the thread exists, so render is never entered by two threads at
    // once.
    for (uint32_t i = 0; i < blockCount; ++i)
        Queue(out, i);
    out->thread = CreateThread(nullptr, 0, Pump, out, 0, nullptr);
    if (!out->thread) {
        Close(out);
        return nullptr;
    }
    SetThreadPriority(out->thread, THREAD_PRIORITY_TIME_CRITICAL);
    return out;
}

const KitOutputBackend s_winmm = {DriverName, Open, Close};

}  // namespace

const KitOutputBackend* KitWinmmOutput() {
    return &s_winmm;
}
