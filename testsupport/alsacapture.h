// Reads what the ALSA file sink of tools/wine/wine-env.sh (vh_alsa_sink) wrote:
// raw 16-bit little-endian stereo PCM, left first, at 44100 Hz or at the
// rate VH_ALSA_RATE names for the test program. The file is complete once
// the player under test has closed its sound device.
//
// Also the measures the sound tests take of a capture: the stretch that is
// not silent, levels, the frequency of a tone and the best correlation with
// a reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhtest {

constexpr uint32_t ALSA_CAPTURE_RATE = 44100;

struct AlsaCapture {
    std::vector<float> left;   // -1..1
    std::vector<float> right;
    uint32_t rate = ALSA_CAPTURE_RATE;  // frames per second
};

// The capture's path as a Windows path: the VH_ALSA_CAPTURE variable that
// CTest sets for the test program (a Unix path, taken through drive Z:);
// empty when unset.
std::string AlsaCapturePath();
// The sink's rate: VH_ALSA_RATE when set (as CTest sets it for the test
// program), else ALSA_CAPTURE_RATE.
uint32_t AlsaCaptureRate();
// Reads the file (false when missing or of an odd size); its rate is
// AlsaCaptureRate().
bool AlsaCaptureRead(const std::string& path, AlsaCapture* capture);

// The first and one past the last frame where either channel exceeds
// threshold; begin == end when none does.
struct AlsaSpan {
    size_t begin = 0;
    size_t end = 0;
};
AlsaSpan AlsaActiveSpan(const AlsaCapture& capture, float threshold);
// The span without trim of its length at each end.
AlsaSpan AlsaInner(AlsaSpan span, double trim);
// Root mean square of samples [span).
double AlsaRms(const std::vector<float>& samples, AlsaSpan span);
// A tone's frequency from the median period between its rising zero
// crossings in [span) of samples at rate (Hz; 0 when fewer than two
// crossings).
double AlsaToneFrequency(const std::vector<float>& samples, AlsaSpan span,
                         uint32_t rate = ALSA_CAPTURE_RATE);
// The largest normalised correlation of reference against samples at any
// offset in 0..maxLag (reference at samples[offset]); *bestOffset gets it.
double AlsaBestCorrelation(const std::vector<float>& samples, const std::vector<float>& reference,
                           size_t maxLag, size_t* bestOffset);
// The normalised correlation of reference against samples[offset...].
double AlsaCorrelation(const std::vector<float>& samples, size_t offset, const std::vector<float>& reference);
// frames samples at outRate of the band-limited signal in (at inRate):
// sample j is in's value at time (j + shift) / outRate (windowed sinc cut
// off at 0.95 of the lower rate's half; in is zero outside its samples).
std::vector<float> AlsaResample(const std::vector<float>& in, uint32_t inRate, uint32_t outRate, double shift,
                                size_t frames);

}  // namespace vhtest
