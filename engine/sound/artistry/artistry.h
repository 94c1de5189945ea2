// The music plug-in: an optional outside generator that composes the game's
// music as PCM. Its DLL ("ds_Varnholt.dll" in the folder that "MusicPath" of
// the "DirectSong" registry key names) is loaded when the decode thread
// starts; music asks it for a track, and a streaming decode task reads the
// PCM it delivers.
//
// Threads: ArtistryLoad and ArtistryUnload run as the decode thread starts
// and stops; ArtistryOpen, ArtistryClose and ArtistryQueryVolume on the game
// thread; ArtistryQueryFormat and ArtistryRead on the decode thread. There is
// no lock: a call that names an instance other than the current one returns
// 0 (or does nothing) without reaching the DLL.
#pragma once

#include <cstdint>

#include "engine/sound/snddev.h"

// The six values music hands to the plug-in when a track opens.
struct SndMusicRequest {
    int32_t value[6];
};

enum : uint32_t {
    ARTISTRY_NOT_INSTALLED = 0,
    ARTISTRY_UNUSABLE = 1,  // installed, but the DLL did not load or initialise
    ARTISTRY_READY = 2,
    ARTISTRY_PLAYING = 3,
};

// Finds, loads and initialises the plug-in: true when it is ready.
bool ArtistryLoad();
// Destroys and frees the plug-in; status 1 stays 1, any other becomes 0.
void ArtistryUnload();
// Starts music for the request: the new instance (1, 2, ... counting from the
// current one), or 0 when the plug-in is absent or refuses.
uint32_t ArtistryOpen(const SndMusicRequest* request);
// Stops the current instance's music.
void ArtistryClose(uint32_t instance);
// The format of the instance's PCM; false when the plug-in gives none.
bool ArtistryQueryFormat(uint32_t instance, SndWaveFormat* format);
// Fills buffer with up to bytes bytes, asking the plug-in until they are
// delivered or it delivers nothing; the bytes delivered.
uint32_t ArtistryRead(uint32_t instance, void* buffer, uint32_t bytes);
// The instance's volume offset in millibels.
int32_t ArtistryQueryVolume(uint32_t instance);
// ARTISTRY_ status.
uint32_t ArtistryGetStatus();
