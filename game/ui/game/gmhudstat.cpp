/*
 * Shows connection state in the HUD: a download and latency indicator with a tooltip, and a clock.
 * Frame messages reach DnStatProc and StClockProc, which pass most of them to an instance class
 * per frame. Both classes refresh from a timer they re-arm each second, while the download
 * indicator is also updated on every tick. The enable and tracking flags are module-wide, so
 * download tracking is started and ended for the module, not per frame. System values such as
 * bytes, latency and times come through hooks that tests can replace one by one.
 */
#include "game/ui/game/gmhudstat.h"

#include <cmath>
#include <cwchar>
#include <limits>

#include "base/os/exesocket.h"
#include "base/os/osclock.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/consttime.h"
#include "game/download/dnapi.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitip.h"

namespace {

const GmHudStatTestHooks* s_hudStatHooks;
bool s_dnStatEnabled;
// True between HudStatTrackStart and HudStatTrackEnd. Shared by all DnStat frames, so a second
// frame does not start tracking again.
bool s_dnStatTracking;

constexpr float DN_STAT_LINGER_SECONDS = 3.0f;
constexpr float DN_STAT_SIDE = 16.0f;
constexpr uint32_t DN_STAT_LEVEL_NONE = 3;
// 1000 units of 1024 bytes, so that a tenth is exactly 102400 bytes in BuildTip.
constexpr uint32_t DN_STAT_MEGABYTE = 1024000;
constexpr uint32_t PREF_BROADCAST_CHANGED = 0x10000140;
constexpr uint32_t ST_CLOCK_MODE_LOCAL = 1;
constexpr uint32_t ST_CLOCK_MODE_SERVER = 2;

bool HudStatDownloadIsActive() {
    if (s_hudStatHooks && s_hudStatHooks->downloadIsActive)
        return s_hudStatHooks->downloadIsActive();
    return DownloadIsActive();
}

uint32_t HudStatReceivedBytes() {
    if (s_hudStatHooks && s_hudStatHooks->receivedBytes)
        return s_hudStatHooks->receivedBytes();
    // Starts at 0 so that a call that writes nothing reads as no bytes.
    uint32_t bytes = 0;
    DownloadGetReceivedBytes(&bytes);
    return bytes;
}

void HudStatTrackStart() {
    if (s_hudStatHooks && s_hudStatHooks->trackStart)
        s_hudStatHooks->trackStart();
    else
        DownloadTrackSetState(false, false);
}

void HudStatTrackEnd() {
    if (s_hudStatHooks && s_hudStatHooks->trackEnd)
        s_hudStatHooks->trackEnd();
    else
        DownloadTrackEnd();
}

void HudStatGetLatency(uint32_t* current, uint32_t* average) {
    if (s_hudStatHooks && s_hudStatHooks->getLatency)
        s_hudStatHooks->getLatency(current, average);
    else
        GcApiGetPing(current, average);
}

bool HudStatServerAddress(ExeAddress* address) {
    if (s_hudStatHooks && s_hudStatHooks->getServerAddress)
        return s_hudStatHooks->getServerAddress(address);
    return MissionCliGetServerAddress(address);
}

uint32_t HudStatFrameRate() {
    if (s_hudStatHooks && s_hudStatHooks->frameRate)
        return s_hudStatHooks->frameRate();
    return GrPerfGetCounter(4, 3);
}

// Ends this module's tracking when it runs.
void DnStatStopTracking() {
    // Makes repeated calls harmless: both disabling and the indicator's hiding come here, and
    // tracking must end once per start.
    if (!s_dnStatTracking)
        return;
    s_dnStatTracking = false;
    HudStatTrackEnd();
}

// OnTick decides whether the indicator shows and when tracking starts and ends; OnTimer samples
// the latency. Both rebuild the tooltip from the fields, so a field must be updated before
// BuildTip is called.
class DnStat : public UiCtlInstance {
public:
    uint32_t averageLatency = 0;
    uint32_t bytesShown = 0;
    uint32_t currentLatency = 0;
    bool indicatorShown = false;
    uint32_t level = DN_STAT_LEVEL_NONE;
    // Seconds since the byte count last changed or this frame started tracking. Infinity keeps the
    // linger test false until one of these happens, and adding elapsed time leaves it infinite.
    float sinceChange = std::numeric_limits<float>::infinity();

    void OnCreate(void*) override {
        FrameSetMouseFlags(frameId, 0x10, 0x28);
        FrameSetUserData(frameId, level);
        // Takes the present count as the baseline, so bytes received before creation do not count
        // as a change.
        bytesShown = HudStatReceivedBytes();
        FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
        FrameCreate(frameId, FRAME_STYLE_HIDDEN, DN_STAT_CHILD_INDICATOR, CtlImgProc, nullptr, nullptr);
        FrameSetTimer(frameId, 0, 1.0f);
        BuildTip();
    }
    void OnDestroy() override { FrameUnregisterBroadcast(frameId, FRAME_MSG_TICK); }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        if (const uint32_t child = FrameGetChild(frameId, DN_STAT_CHILD_INDICATOR))
            FrameSetRect(child, FramePoint{0.0f, 0.0f}, FrameSize{layout->clientWidth, layout->clientHeight});
    }
    void OnMeasure(void* data) override {
        *static_cast<FrameMsgMeasure*>(data)->size = FrameSize{DN_STAT_SIDE, DN_STAT_SIDE};
    }
    void OnTimer(void*) override {
        FrameSetTimer(frameId, 0, 1.0f);
        HudStatGetLatency(&currentLatency, &averageLatency);
        BuildTip();
    }
    void OnTick(void* data) override {
        const auto* tick = static_cast<const FrameMsgTick*>(data);
        // A NaN added here would stay in the sum and make every later linger comparison false, so
        // only finite positive steps count.
        if (tick && std::isfinite(tick->elapsed) && tick->elapsed > 0.0f)
            sinceChange += tick->elapsed;
        bool shown = false;
        bool changed = false;
        uint32_t bytes = bytesShown;
        if (s_dnStatEnabled) {
            const bool active = HudStatDownloadIsActive();
            // Tracking starts before the bytes are read below. The reset to 0 gives the indicator
            // its linger time even if no byte arrives.
            if (!s_dnStatTracking && active) {
                sinceChange = 0.0f;
                s_dnStatTracking = true;
                HudStatTrackStart();
            }
            if (s_dnStatTracking) {
                bytes = HudStatReceivedBytes();
                changed = bytes != bytesShown;
                // An active download shows even when stalled. After it ends, the indicator stays
                // for 3 s from the last change: with the last bytes at 10 s it still shows at 13 s
                // and hides on the first tick after that.
                shown = changed || sinceChange <= DN_STAT_LINGER_SECONDS || active;
            }
        }
        if (shown != indicatorShown) {
            indicatorShown = shown;
            if (const uint32_t child = FrameGetChild(frameId, DN_STAT_CHILD_INDICATOR))
                FrameShow(child, shown ? 1 : 0);
            // Tracking outlives the download by the linger time and ends with the indicator; a
            // later active download starts it anew.
            if (!shown)
                DnStatStopTracking();
        }
        if (changed) {
            sinceChange = 0.0f;
            bytesShown = bytes;
            BuildTip();
        }
    }

    void BuildTip() {
        TextWordArray text;
        TextBufferEncode(&text, 47357, {{TEXT_PARAM_NUM1, HudStatFrameRate()}});
        uint32_t newLevel = DN_STAT_LEVEL_NONE;
        // Only 0 for both values counts as no measurement. A current value of 0 with an average of
        // 40 still gets its line, and level 0.
        if (currentLatency != 0 || currentLatency != averageLatency) {
            AddBreak(&text);
            TextBufferAppend(&text, 47339, {{TEXT_PARAM_NUM1, currentLatency}, {2, averageLatency}});
            // The limits belong to the worse level: 249 gives 0, 250 and 749 give 1, 750 gives 2.
            newLevel = currentLatency < 250 ? 0 : currentLatency < 750 ? 1 : 2;
        }
        // The level is kept as the frame's user data, where GmHudStatLatencyLevel reads it.
        // Repainting only on a change spares a redraw at each refresh.
        if (newLevel != level) {
            level = newLevel;
            FrameSetUserData(frameId, level);
            FrameInvalidate(frameId);
        }
        ExeAddress address = {};
        if (HudStatServerAddress(&address)) {
            wchar_t addressText[64] = {};
            AddrToString(&address, addressText, 64, ADDR_FORMAT_ADDRESS);
            AddBreak(&text);
            TextBufferAppend(&text, 47338, {{TEXT_PARAM_STR1, addressText}});
        }
        if (bytesShown) {
            // Below the limit the count is in units of 1024 bytes: 512000 gives 500. Above it,
            // whole and tenth are passed separately and cut, not rounded: 2560000 gives 2 and 25 %
            // 10 = 5.
            const CodedString* line =
                bytesShown < DN_STAT_MEGABYTE
                    ? TextEncode(47336, {{TEXT_PARAM_NUM1, bytesShown >> 10}})
                    : TextEncode(47337, {{TEXT_PARAM_NUM1, bytesShown / DN_STAT_MEGABYTE},
                                         {2, (bytesShown / 102400) % 10}});
            AddBreak(&text);
            TextBufferAppend(&text, 8, {{TEXT_PARAM_CODED1, line}});
        }
        if (!text.Count()) {
            FrameClearTip(frameId);
            return;
        }
        const CodedString* coded = text.Ptr();
        // The size is in bytes and includes the terminating null.
        FrameSetTip(frameId, 0, UiTipProc, coded, (uint32_t)((wcslen(coded) + 1) * sizeof(wchar_t)));
        FrameSetTipPlacement(frameId, 3, 12, FramePoint{0.0f, 0.0f});
    }
    static void AddBreak(TextWordArray* text) {
        TextBufferAppendId(text, 2);
        TextBufferAppendId(text, 2);
    }
};

// The clock's text is rewritten only in OnTimer, so a change that must show at once has to bring
// the timer forward, as StClockProc does.
class StClock : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const uint32_t text = FrameCreate(frameId, 0, ST_CLOCK_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, 11);
        FrameSendMessage(text, 75, reinterpret_cast<void*>(uintptr_t{24}), nullptr);
        FrameSetMouseFlags(frameId, 0, 0xffffffffu);
        FrameRegisterBroadcast(frameId, PREF_BROADCAST_CHANGED);
        FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
        FrameSetTimer(frameId, 0, 1.0f);
    }
    void OnDestroy() override {
        FrameUnregisterBroadcast(frameId, PREF_BROADCAST_CHANGED);
        FrameUnregisterBroadcast(frameId, FRAME_MSG_TICK);
    }
    void OnTimer(void*) override {
        // Re-armed before the early returns, so a hidden clock keeps checking the preference.
        FrameSetTimer(frameId, 0, 1.0f);
        const uint32_t text = FrameGetChild(frameId, ST_CLOCK_CHILD_TEXT);
        if (!text)
            return;
        uint32_t flags = s_hudStatHooks && s_hudStatHooks->timeFormatFlags ? s_hudStatHooks->timeFormatFlags()
                                                                            : OsTimeGetFormatFlags();
        // Keeps just the format choices; the universal flag is added below for server time.
        flags &= CONST_TIME_24_HOUR | CONST_TIME_AM_PM | CONST_TIME_TWO_DIGIT_HOUR;
        // The two styles exclude each other; 24-hour wins when both are set.
        if ((flags & CONST_TIME_24_HOUR) && (flags & CONST_TIME_AM_PM))
            flags &= ~CONST_TIME_AM_PM;
        uint64_t time;
        switch (PrefGetValue(PREF_VALUE_CLOCK_MODE)) {
        case ST_CLOCK_MODE_LOCAL:
            time = s_hudStatHooks && s_hudStatHooks->localTime ? s_hudStatHooks->localTime() : TimeGetFileTime();
            break;
        case ST_CLOCK_MODE_SERVER:
            time = s_hudStatHooks && s_hudStatHooks->serverTime ? s_hudStatHooks->serverTime()
                                                                 : MissionCliGetServerTime();
            flags |= CONST_TIME_UNIVERSAL;
            break;
        // Any other mode hides the clock but leaves its frame and timer running.
        default:
            FrameShow(text, 0);
            return;
        }
        CtlTextSetCodedText(text, ConstTimeFormatTimeOfDay(time, flags));
        FrameShow(text, 1);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        if (const uint32_t text = FrameGetChild(frameId, ST_CLOCK_CHILD_TEXT))
            FrameSetRect(text, FramePoint{0.0f, 0.0f}, FrameSize{layout->clientWidth, layout->clientHeight});
    }
    void OnMeasure(void* data) override {
        auto* measure = static_cast<FrameMsgMeasure*>(data);
        if (const uint32_t text = FrameGetChild(frameId, ST_CLOCK_CHILD_TEXT))
            *measure->size = FrameMeasure(text, FrameSize{measure->availWidth, measure->availHeight});
    }
};

}  // namespace

void DnStatEnable(bool enable) {
    s_dnStatEnabled = enable;
    // Ends tracking at once instead of waiting for a tick; the indicator itself hides on its
    // frame's next tick, which finds the flag off.
    if (!enable)
        DnStatStopTracking();
}

bool DnStatIsEnabled() {
    return s_dnStatEnabled;
}

int DnStatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        // The latency pictures are drawn by the frame's art; the level says which.
        return FrameDefProc(hdr, param, out);
    }
    return UiCtlInstanceRun<DnStat>(hdr, param, out);
}

int StClockProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Handled here, so this broadcast never reaches the StClock instance. Replacing timer 0 with a
    // zero delay makes OnTimer read the new mode without waiting out the current second.
    if (hdr->msgId == PREF_BROADCAST_CHANGED) {
        const auto* pref = static_cast<const uint32_t*>(param);
        if (pref && *pref == PREF_VALUE_CLOCK_MODE) {
            FrameKillTimer(hdr->frameId, 0);
            FrameSetTimer(hdr->frameId, 0, 0.0f);
        }
        return 1;
    }
    return UiCtlInstanceRun<StClock>(hdr, param, out);
}

void GmHudStatSetTestHooks(const GmHudStatTestHooks* hooks) {
    s_hudStatHooks = hooks;
}

uint32_t GmHudStatLatencyLevel(uint32_t dnStatFrame) {
    // The class check keeps another frame's user data from being taken for a level; such a frame
    // gives 3, the same as no measurement.
    return FrameHasClass(dnStatFrame, DnStatProc) ? FrameGetUserData(dnStatFrame) : DN_STAT_LEVEL_NONE;
}

bool GmHudStatIsTracking() {
    return s_dnStatTracking;
}
