// Start-up and shut-down of the frame system, its event handlers besides the
// time step and the update, and the text scale and language switches.
#include "base/os/osinput.h"
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "engine/frame/frame_int.h"

namespace {

bool s_initialized;
const FrameTestHooks* s_hooks;

// Display mode 1 and its width and height metrics: the screenshots of a
// playback are taken at 640 x 480.
constexpr uint32_t CAPTURE_MODE = GR_MODE_HIDDEN;
constexpr uint32_t METRIC_WIDTH = 10;
constexpr uint32_t METRIC_HEIGHT = 11;
constexpr uint32_t CAPTURE_WIDTH = 640;
constexpr uint32_t CAPTURE_HEIGHT = 480;
// The input method's metrics of the full-screen mode that Simplified Chinese
// input needs set.
constexpr uint32_t IME_METRIC_SET = 2;
constexpr uint32_t IME_METRIC_CLEAR = 5;

// The screen metrics while the window has no size yet.
constexpr uint32_t UNKNOWN_WIDTH = 1024;
constexpr uint32_t UNKNOWN_HEIGHT = 768;

struct Registration {
    uint32_t id;
    EventHandler handler;
};

// Registered in this order, all at priority 0: handlers of equal priority run
// in registration order.
constexpr Registration REGISTRATIONS[] = {
    {EVENT_ELAPSED, IFrameOnElapsed},
    {EVENT_UPDATE, IFrameOnUpdate},
    {EVENT_CHAR, IFrameKeyOnEvent},
    {EVENT_CAPTURE, IFrameOnCapture},
    {EVENT_IME_CANDIDATE_CLOSE, IFrameKeyOnEvent},
    {EVENT_IME_CANDIDATE, IFrameKeyOnEvent},
    {EVENT_IME_CANDIDATE_OPEN, IFrameKeyOnEvent},
    {EVENT_IME_CHAR, IFrameKeyOnEvent},
    {EVENT_IME_STATE, IFrameOnImeState},
    {EVENT_IME_READING, IFrameKeyOnEvent},
    {EVENT_IME_READING_CLOSE, IFrameKeyOnEvent},
    {EVENT_IME_SELECTION, IFrameKeyOnEvent},
    {EVENT_IME_COMPOSITION, IFrameKeyOnEvent},
    {EVENT_KEY_DOWN, IFrameKeyOnEvent},
    {EVENT_KEY_UP, IFrameKeyOnEvent},
    {EVENT_MOUSE_DOWN, IFrameMouseOnEvent},
    {EVENT_MOUSE_LEAVE, IFrameMouseOnEvent},
    {EVENT_MOUSE_MOVE, IFrameMouseOnEvent},
    {EVENT_MOUSE_RELATIVE, IFrameMouseOnEvent},
    {EVENT_MOUSE_UP, IFrameMouseOnEvent},
    {EVENT_MOUSE_WHEEL, IFrameMouseOnEvent},
    {EVENT_MESSAGE, IFrameOnMessage},
    {EVENT_SIZE, IFrameOnDisplaySize},
};
static_assert(sizeof(REGISTRATIONS) / sizeof(REGISTRATIONS[0]) == 23);

void RegisterHandler(uint32_t id, EventHandler handler) {
    if (s_hooks && s_hooks->registerHandler)
        s_hooks->registerHandler(id, handler, 0);
    else
        EventRegisterHandler(id, handler, 0);
}

void GetDisplaySize(uint32_t* width, uint32_t* height) {
    if (s_hooks && s_hooks->getDisplaySize) {
        s_hooks->getDisplaySize(width, height);
        return;
    }
    const EventDisplaySize size = EventGetDisplaySize();
    *width = size.width;
    *height = size.height;
}

bool IsPlayback() {
    return s_hooks && s_hooks->isPlayback ? s_hooks->isPlayback() : EventIsPlayback();
}

bool FolderExists(const wchar_t* name) {
    if (s_hooks && s_hooks->folderExists)
        return s_hooks->folderExists(name);
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, name, PATH_FIND_DIRECTORIES);
    return entries.Count() != 0;
}

// After a change of the font set or the text scale.
void Rescale() {
    FrameFlushFonts();
    IFrameRecomputeScreenMetrics();
    IFrameRelayoutAll();
}

}  // namespace

void FrameSetTestHooks(const FrameTestHooks* hooks) {
    s_hooks = hooks;
}

void FrameInit(GrDevice* device) {
    ASSERT_TEXT(!s_initialized, "!s_initialized");
    ASSERT_TEXT(device, "device");
    if (IsPlayback()) {
        IFrameCursorShow(-1);
        if (FolderExists(L"Capture")) {
            GrDeviceSetModeMetric(device, CAPTURE_MODE, METRIC_WIDTH, CAPTURE_WIDTH);
            GrDeviceSetModeMetric(device, CAPTURE_MODE, METRIC_HEIGHT, CAPTURE_HEIGHT);
            GrDeviceSetMode(device, CAPTURE_MODE);
            IFrameCaptureBegin();
        }
    }
    EvtGrSetDevice(device);
    for (const Registration& registration : REGISTRATIONS)
        RegisterHandler(registration.id, registration.handler);
    uint32_t width = 0;
    uint32_t height = 0;
    GetDisplaySize(&width, &height);
    if (width && height) {
        IFrameComputeScreenMetrics(width, height);
        IFrameSetScreenKnown(true);
    } else {
        IFrameComputeScreenMetrics(UNKNOWN_WIDTH, UNKNOWN_HEIGHT);
        IFrameSetScreenKnown(false);
    }
    IFrameCreateRoot();
    s_initialized = true;
}

void FrameShutdown() {
    if (!s_initialized)
        return;
    // Destroying the root destroys every frame; the last message object
    // freed sends FRAME_MSG_CLASS_UNREGISTER to the procedures.
    IFrameDestroy(IFrameGetRoot());
    IFrameCaptureEnd();
    FrameFreeHeldObjects();
    // Only the fonts made from the definitions go: the font table and the
    // text styles belong to whoever defined them and last the whole run.
    FrameFlushFonts();
    IFrameKeyReset();
    IFrameNonclientReset();
    IFrameTipReset();
    s_initialized = false;
}

void IFrameInitReset() {
    IFrameCaptureEnd();
    IFrameKeyReset();
    IFrameNonclientReset();
    IFrameTipReset();
    s_initialized = false;
    s_hooks = nullptr;
}

void FrameFreeHeldObjects() {
    IFrameFreeArtCache();
}

void IFrameOnCapture(const EventHdr* hdr, const void* data) {
    ASSERT_TEXT(hdr->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    const uint32_t released = *static_cast<const uint32_t*>(data);
    if (released == 1)
        IFrameCursorShow(1);
    else if (released == 0)
        IFrameCursorShow(-1);
}

void IFrameOnImeState(const EventHdr* hdr, const void* data) {
    ASSERT_TEXT(hdr->bytes == 3 * sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    const uint32_t* words = static_cast<const uint32_t*>(data);
    const uint32_t source = words[0];
    const uint32_t language = words[2];
    if (language == IME_LANG_CHS && source == 0 &&
        GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, IME_METRIC_SET) == 0) {
        GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, IME_METRIC_SET, 1);
        GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, IME_METRIC_CLEAR, 0);
    }
    const uint32_t oldLanguage = IFrameKeyGetImeLanguage();
    IFrameKeyOnEvent(hdr, data);
    const uint32_t newLanguage = IFrameKeyGetImeLanguage();
    if (newLanguage != oldLanguage) {
        FrameMsgImeLanguage change = {oldLanguage, newLanguage};
        IFrameBroadcast(FRAME_MSG_IME_LANGUAGE, &change, nullptr);
    }
}

void IFrameOnMessage(const EventHdr* hdr, const void* data) {
    // The event layer checked the payload when the message was posted.
    ASSERT_TEXT(hdr->bytes >= sizeof(EventMessageHead), "hdr.bytes >= sizeof(EventMessageHead)");
    const auto* head = static_cast<const EventMessageHead*>(data);
    ASSERT_TEXT(head->bytes <= hdr->bytes - sizeof(EventMessageHead), "head.bytes <= hdr.bytes - sizeof(head)");
    FrameMsgEventMessage message = {head->code, head->tag, head->bytes, head + 1};
    IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
}

void IFrameOnDisplaySize(const EventHdr* hdr, const void* data) {
    ASSERT_TEXT(hdr->bytes == 2 * sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    const uint32_t* size = static_cast<const uint32_t*>(data);
    // Any size with two non-zero sides is drawn, portrait windows too: the
    // side ratio of two non-zero sides is always above 0.
    const bool valid = size[0] != 0 && size[1] != 0;
    IFrameSetScreenKnown(valid);
    if (!valid)
        return;
    IFrameComputeScreenMetrics(size[0], size[1]);
    IFrameRelayoutAll();
    IFrameCursorRebuild();
    IFrameRequestClear();
}

void FrameSetTextScale(int32_t step) {
    IFrameSetScaleStep(step);
    Rescale();
}

int32_t FrameGetTextScale() {
    return IFrameGetScaleStep();
}

bool FrameIsTextScaleAuto() {
    return false;
}

void FrameSetLanguage(uint32_t language, uint32_t use) {
    if (!(use & 1)) {
        IFrameSelectFontSet(language);
        Rescale();
    }
    IFrameRedecodeTitles();
    FrameMsgLanguage message = {language, (use >> 1) & 1};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &message, nullptr);
}

// Key and button state as dispatched, and the cursor capture: the event
// system's, so that a replay answers as the recorded run did.
bool FrameIsKeyDown(uint32_t key) {
    return EventIsKeyDown(key);
}

bool FrameIsKeyToggled(uint32_t key) {
    return EventIsKeyToggled(key);
}

bool FrameIsMouseButtonDown(uint32_t button) {
    return EventIsButtonDown(button);
}

int FrameCaptureCursor(uint32_t button) {
    return EventCaptureCursor(button);
}
