// Music: one streamed track at a time with a queue behind it. A track comes
// from the music plug-in (artistry/artistry.h), which composes it from a
// request of six values, or from an MP3 file. A newer track fades the
// current one out unless that one was played with SND_FLAG_QUEUE; of the
// tracks that wait, only the newest starts once the current one is gone.
//
// Game thread only; the stream tasks run on the decode thread.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/sound/snddev.h"

// One play of music (handle type "HMusic", key 'amus'). Closing the last
// reference halts the track (it fades out).
HANDLE_DECLARE(HMusic);

// Plays name (a file id path or a file name) with params; the type is taken
// from the params. With the null device current only the handle is made.
// SND_FLAG_NO_HANDLE is a programming error.
HMusic SndMusicPlay(const wchar_t* name, const SndPlayParams& params);
// True while the handle's track lives.
bool SndMusicIsPlaying(HMusic music);
// volume 0..1.
void SndMusicSetVolume(HMusic music, float volume);
// Drops every waiting track and halts the current one with its own fade.
void SndMusicStop();
// Drops every waiting track and halts the current one, fading over ms
// (at most 3500).
void SndMusicStopFade(uint32_t ms);
// Values 4, 5 and 6 of the plug-in request.
void SndMusicSetRequestValues(int32_t a, int32_t b, int32_t c);
// The music mask (keyed value 0x9735747C).
int32_t SndMusicGetMask();

// ---------------------------------------------------------------------------
// For tests.

enum : uint32_t {
    SND_MUSIC_OPEN = 0,
    SND_MUSIC_LOADING = 1,
    SND_MUSIC_PLAYING = 2,
    SND_MUSIC_STOPPING = 3,
    SND_MUSIC_DONE = 4,
};

struct SndMusicInfo {
    uint32_t state;
    uint32_t fadeMs;
    bool fromPlugin;
    bool hasBuffer;
    SndDevBuffer* buffer;
    SndPlayParams params;
};
// Music objects in the list (the current one first).
uint32_t ISndMusicCount();
SndMusicInfo ISndMusicGet(uint32_t index);
// The request the next track hands to the plug-in.
void ISndMusicGetRequest(int32_t values[6]);
// SndMusicPlay with a volume envelope (keys: millibels at ms); the params
// need SND_FLAG_VOLUME_ENV for it to run.
struct SndEnvelopes;
HMusic ISndMusicPlayEnveloped(const wchar_t* name, const SndPlayParams& params,
                              const SndEnvelopes* envelopes);
