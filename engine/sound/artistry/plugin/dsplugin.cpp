// The project's own music plug-in: a small generator of plain PCM music
// behind the eight entry points the sound system loads. It makes a melody
// of sine tones whose scale, tempo and voicing follow the six request
// values. Self-contained: it links nothing of the program.
//
// The test build (ARTISTRY_TEST_CONTROLS) adds ArtistryTestGetControl: the
// tests choose what the entry points answer and read how often each was
// called. ARTISTRY_NO_LOGGING leaves out ArtistrySetLogging.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/sound/artistry/plugin/dscontrol.h"

namespace {

using WaveFormat = DsWaveFormat;

constexpr uint32_t RATE = 22050;
constexpr uint32_t CHANNELS = 2;

using Control = DsControl;

Control s_control = {1, 1, 1, -1, -300,
                     {1, CHANNELS, RATE, RATE * CHANNELS * 2, CHANNELS * 2, 16, 0},
                     {0, 0, 0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0}};

// The melody.
bool s_playing = false;
int32_t s_request[6];
uint64_t s_frame = 0;
double s_phase[2] = {0, 0};

double NoteHz(uint32_t step) {
    // A pentatonic scale from a root the request chooses.
    static const int SCALE[5] = {0, 2, 4, 7, 9};
    const int root = 45 + (int)((uint32_t)s_request[1] % 12);
    const int octave = (int)(step / 5 % 2) * 12;
    const int note = root + SCALE[step % 5] + octave;
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

int16_t Sample(double phase, double amplitude) {
    return (int16_t)(std::sin(phase) * amplitude);
}

void Render(int16_t* out, uint32_t frames) {
    const uint32_t tempo = 100 + (uint32_t)s_request[2] % 80;       // beats per minute
    const uint32_t beatFrames = RATE * 60 / tempo;
    const uint32_t spread = 1 + (uint32_t)s_request[3] % 4;
    const double pi2 = 6.283185307179586;
    for (uint32_t i = 0; i < frames; ++i, ++s_frame) {
        const uint32_t beat = (uint32_t)(s_frame / beatFrames);
        const uint32_t within = (uint32_t)(s_frame % beatFrames);
        const double envelope = 1.0 - (double)within / beatFrames * 0.7;
        const uint32_t melody = beat * (1 + (uint32_t)s_request[4] % 3) + (uint32_t)s_request[5];
        s_phase[0] += pi2 * NoteHz(melody) / RATE;
        s_phase[1] += pi2 * NoteHz(melody + spread) / RATE;
        for (double& p : s_phase)
            if (p > pi2)
                p -= pi2;
        out[2 * i] = Sample(s_phase[0], 6000.0 * envelope);
        out[2 * i + 1] = Sample(s_phase[1], 6000.0 * envelope);
    }
}

}  // namespace

extern "C" {

int ArtistryInitialize() {
    ++s_control.calls[DS_CALL_INIT];
    s_playing = false;
    return s_control.initResult;
}

void ArtistryDestroy() {
    ++s_control.calls[DS_CALL_DESTROY];
    s_playing = false;
}

#ifndef ARTISTRY_NO_LOGGING
void ArtistrySetLogging(int) {
    ++s_control.calls[DS_CALL_LOGGING];
}
#endif

int ArtistryStart(const int32_t* request) {
    ++s_control.calls[DS_CALL_START];
    if (request)
        memcpy(s_control.lastRequest, request, sizeof(s_control.lastRequest));
    if (!request || !s_control.startResult)
        return 0;
    memcpy(s_request, request, sizeof(s_request));
    s_frame = 0;
    s_phase[0] = s_phase[1] = 0;
    s_playing = true;
    return 1;
}

void ArtistryStop() {
    ++s_control.calls[DS_CALL_STOP];
    s_playing = false;
}

int ArtistryGetFormat(WaveFormat* format) {
    ++s_control.calls[DS_CALL_FORMAT];
    if (!format || !s_control.formatResult)
        return 0;
    *format = s_control.format;
    return 1;
}

int ArtistryGetData(void* buffer, unsigned bytes) {
    ++s_control.calls[DS_CALL_DATA];
    if (!s_playing || !buffer)
        return 0;
    unsigned give = bytes;
    if (s_control.bytesPerCall >= 0 && (unsigned)s_control.bytesPerCall < give)
        give = (unsigned)s_control.bytesPerCall;
    give -= give % (CHANNELS * 2);
    Render(static_cast<int16_t*>(buffer), give / (CHANNELS * 2));
    return (int)give;
}

int ArtistryGetVolume(int instance) {
    ++s_control.calls[DS_CALL_VOLUME];
    s_control.lastVolumeInstance = instance;
    return s_control.volume;
}

#ifdef ARTISTRY_TEST_CONTROLS
Control* ArtistryTestGetControl() {
    return &s_control;
}
#endif

}  // extern "C"
