// Two small frames of the game screen's HUD: "DnStat", the connection
// quality and background download indicator with its tool tip (frame rate,
// latency, server address, bytes downloaded), also shown before play; and
// "StClock", the local or the server's time as the player's preference
// ClockMode chooses. Game thread only.
#pragma once

#include <cstdint>

// Declared without the frame system, which callers that include <windows.h>
// cannot take beside it.
struct ExeAddress;
struct FrameMsgHdr;

enum : uint32_t {
    DN_STAT_CHILD_INDICATOR = 0,  // the download indicator, shown while downloading
    ST_CLOCK_CHILD_TEXT = 0,
};

// Lets DnStat track background downloads (the game shell's switch).
// Disabling it while a DnStat frame tracks ends that tracking.
void DnStatEnable(bool enable);
bool DnStatIsEnabled();
int DnStatProc(const FrameMsgHdr* hdr, void* param, void* out);
int StClockProc(const FrameMsgHdr* hdr, void* param, void* out);

// What the frames ask of the game, replaceable for tests (null members and
// a null table: the real calls).
struct GmHudStatTestHooks {
    bool (*downloadIsActive)();
    uint32_t (*receivedBytes)();
    void (*trackStart)();
    void (*trackEnd)();
    void (*getLatency)(uint32_t* current, uint32_t* average);
    bool (*getServerAddress)(ExeAddress* address);
    uint32_t (*frameRate)();
    uint64_t (*localTime)();
    uint64_t (*serverTime)();
    uint32_t (*timeFormatFlags)();
};
void GmHudStatSetTestHooks(const GmHudStatTestHooks* hooks);
// The DnStat frame's latency picture 0..2, or 3 for none; whether this
// module's tracking runs.
uint32_t GmHudStatLatencyLevel(uint32_t dnStatFrame);
bool GmHudStatIsTracking();
