// The test build's controls of the project's music plug-in
// (ArtistryTestGetControl): what its entry points answer and how often each
// was called. Shared by the plug-in and its tests.
#pragma once

#include <cstdint>

#pragma pack(push, 2)
struct DsWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraBytes;
};
#pragma pack(pop)

enum : unsigned {
    DS_CALL_INIT, DS_CALL_DESTROY, DS_CALL_LOGGING, DS_CALL_START, DS_CALL_STOP, DS_CALL_FORMAT,
    DS_CALL_DATA, DS_CALL_VOLUME, DS_CALLS
};

struct DsControl {
    int initResult;     // ArtistryInitialize's answer
    int startResult;    // 0: ArtistryStart refuses
    int formatResult;   // 0: ArtistryGetFormat gives none
    int bytesPerCall;   // ArtistryGetData's most per call; < 0 as many as asked
    int volume;         // ArtistryGetVolume's answer
    DsWaveFormat format;  // what ArtistryGetFormat reports
    uint32_t calls[DS_CALLS];
    int lastVolumeInstance;
    int32_t lastRequest[6];  // the six values of the last ArtistryStart
};

using DsGetControlProc = DsControl* (*)();
