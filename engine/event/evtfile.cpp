// The playback file reader: opens a record file, checks its header and feeds
// its records to the playback context's stream queue.
//
// A record file comes from disk, so every failure to replay it is a logged
// error that leaves the program running, never a fatal one.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/event/event_int.h"

struct EventPlayback {
    EventContext* m_context = nullptr;
    const uint8_t* m_curr = nullptr;  // read position
    const uint8_t* m_data = nullptr;  // the file contents, locked
    const uint8_t* m_term = nullptr;  // end of the contents
    HFile m_file = nullptr;
    wchar_t m_filename[EVENT_FILENAME_CHARS] = {};
};

EventPlayback* EventPlaybackCreate(const wchar_t* filename) {
    ASSERT(filename);
    EventPlayback* playback = new EventPlayback;
    StrCopy(playback->m_filename, filename, EVENT_FILENAME_CHARS);
    return playback;
}

bool EventPlaybackOpen(EventPlayback* playback, EventContext* context) {
    ASSERT(!playback->m_context);
    ASSERT(!playback->m_file);
    playback->m_context = context;

    uint32_t error = 0;
    playback->m_file = FileHandleOpen(playback->m_filename, FILE_OPEN_READ, &error);
    if (!playback->m_file) {
        LogMsg(LOG_SEVERE, L"Failed to open playback file '%s' (error %u)", playback->m_filename,
               error);
        return false;
    }
    unsigned bytes = 0;
    playback->m_data = (const uint8_t*)FileHandleLock(playback->m_file, &bytes);
    playback->m_curr = playback->m_data;
    playback->m_term = playback->m_data + bytes;

    uint32_t buildId = 0;
    if (!playback->m_data ||
        !EventReadFileHeader(&playback->m_curr, playback->m_term, &buildId)) {
        LogMsg(LOG_SEVERE, L"Invalid playback file '%s'", playback->m_filename);
        return false;
    }
    if (buildId != ProgramGetBuild()) {
        LogMsg(LOG_SEVERE, L"Incorrect build id for playback file '%s': found %u, expected %u",
               playback->m_filename, buildId, ProgramGetBuild());
        return false;
    }
    return true;
}

bool EventPlaybackFill(EventPlayback* playback, uint32_t) {
    ASSERT(playback->m_context);
    ASSERT(playback->m_file);
    uint32_t bytes = (uint32_t)(playback->m_term - playback->m_curr);
    if (!bytes)
        return false;
    EventPostStream(playback->m_context, playback->m_curr, &bytes);
    playback->m_curr += bytes;
    ASSERT(playback->m_curr <= playback->m_term);
    return bytes != 0;
}

void EventPlaybackDelete(EventPlayback* playback) {
    if (playback->m_file) {
        if (playback->m_data)
            FileHandleUnlock(playback->m_file, playback->m_data);
        HandleClose(playback->m_file);
    }
    delete playback;
}
