// The ALSA file sink's reader (alsacapture.h).
#include "testsupport/alsacapture.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vhtest {

// Returns an empty string when the variable is unset, empty or too long. For a value that does not
// fit, the system call returns the size it needs, which the second half of the test catches.
std::string AlsaCapturePath() {
    char value[1024];
    const DWORD n = GetEnvironmentVariableA("VH_ALSA_CAPTURE", value, sizeof value);
    if (n == 0 || n >= sizeof value)
        return std::string();
    std::string path = value;
    // An absolute Unix path is rewritten for drive Z: /tmp/a.raw becomes Z:\tmp\a.raw. Other paths
    // pass unchanged.
    if (!path.empty() && path[0] == '/') {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        path = "Z:" + path;
    }
    return path;
}

uint32_t AlsaCaptureRate() {
    char value[32];
    const DWORD n = GetEnvironmentVariableA("VH_ALSA_RATE", value, sizeof value);
    if (n == 0 || n >= sizeof value)
        return ALSA_CAPTURE_RATE;
    // Text that does not start with a number parses as 0 and gets the default rate, as does a
    // literal 0.
    const unsigned long rate = std::strtoul(value, nullptr, 10);
    return rate ? (uint32_t)rate : ALSA_CAPTURE_RATE;
}

// On failure both channels are left empty, though the rate is set. An empty file succeeds with no
// frames.
bool AlsaCaptureRead(const std::string& path, AlsaCapture* capture) {
    capture->left.clear();
    capture->right.clear();
    capture->rate = AlsaCaptureRate();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    // A frame is two 16-bit samples; a file that ends inside one is rejected whole.
    if (bytes.size() % 4)
        return false;
    const size_t frames = bytes.size() / 4;
    capture->left.resize(frames);
    capture->right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        // The low byte comes first, and the cast restores the sign: bytes 00 80 give -32768, which
        // scales to -1.0.
        const int16_t l = (int16_t)(bytes[4 * i] | (bytes[4 * i + 1] << 8));
        const int16_t r = (int16_t)(bytes[4 * i + 2] | (bytes[4 * i + 3] << 8));
        capture->left[i] = (float)l / 32768.0f;
        capture->right[i] = (float)r / 32768.0f;
    }
    return true;
}

// The span runs from the first frame where either channel exceeds the threshold to one past the
// last such frame. A level equal to the threshold counts as silence, and a capture with nothing
// louder returns the span as constructed.
AlsaSpan AlsaActiveSpan(const AlsaCapture& capture, float threshold) {
    AlsaSpan span;
    const size_t n = capture.left.size();
    size_t i = 0;
    while (i < n && std::fabs(capture.left[i]) <= threshold && std::fabs(capture.right[i]) <= threshold)
        ++i;
    if (i == n)
        return span;
    size_t j = n;
    while (j > i && std::fabs(capture.left[j - 1]) <= threshold &&
           std::fabs(capture.right[j - 1]) <= threshold)
        --j;
    span.begin = i;
    span.end = j;
    return span;
}

// Cuts the fraction from each end, not in total: 1000..2000 with a trim of 0.25 becomes
// 1250..1750. A trim above 0.5 would make the ends cross.
AlsaSpan AlsaInner(AlsaSpan span, double trim) {
    const size_t cut = (size_t)((double)(span.end - span.begin) * trim);
    span.begin += cut;
    span.end -= cut;
    return span;
}

double AlsaRms(const std::vector<float>& samples, AlsaSpan span) {
    if (span.end <= span.begin)
        return 0;
    double sum = 0;
    for (size_t i = span.begin; i < span.end; ++i)
        sum += (double)samples[i] * samples[i];
    return std::sqrt(sum / (double)(span.end - span.begin));
}

double AlsaToneFrequency(const std::vector<float>& samples, AlsaSpan span, uint32_t rate) {
    // The median of the periods between rising zero crossings: a stretch of
    // silence that an output running late put into the capture lengthens
    // one period, not the measure.
    std::vector<double> periods;
    double previous = -1;
    for (size_t i = span.begin + 1; i < span.end; ++i) {
        // The earlier sample must be strictly negative, so the divisor below cannot be zero.
        // Samples of -0.25 at 9 and 0.75 at 10 put the crossing at 9.25.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // Where the line between the two samples crosses zero.
            const double at = (double)(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (previous >= 0)
                periods.push_back(at - previous);
            previous = at;
        }
    }
    if (periods.empty())
        return 0;
    // Only the middle element needs its sorted place; with an even number of periods it is the
    // upper of the two middle ones. A median of 100 samples at a rate of 48000 gives 480 Hz.
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return (double)rate / periods[periods.size() / 2];
}

// Slides the reference over the samples and returns the highest normalized correlation, so a
// difference in volume does not matter. Among equal results the smallest lag wins. If no lag can
// be measured, the result is -2, below any real correlation, and the offset is 0.
double AlsaBestCorrelation(const std::vector<float>& samples, const std::vector<float>& reference,
                           size_t maxLag, size_t* bestOffset) {
    double best = -2;
    size_t bestAt = 0;
    double refEnergy = 0;
    for (float r : reference)
        refEnergy += (double)r * r;
    for (size_t lag = 0; lag <= maxLag && lag + reference.size() <= samples.size(); ++lag) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            dot += (double)samples[lag + i] * reference[i];
            energy += (double)samples[lag + i] * samples[lag + i];
        }
        // A silent stretch or reference has no energy to divide by, so that lag is skipped.
        if (energy <= 0 || refEnergy <= 0)
            continue;
        const double c = dot / std::sqrt(energy * refEnergy);
        if (c > best) {
            best = c;
            bestAt = lag;
        }
    }
    if (bestOffset)
        *bestOffset = bestAt;
    return best;
}

// Measures a single known offset in the same way, with -2 when the reference does not fit there or
// either side is silent.
double AlsaCorrelation(const std::vector<float>& samples, size_t offset, const std::vector<float>& reference) {
    if (offset + reference.size() > samples.size())
        return -2;
    double dot = 0, energy = 0, refEnergy = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        dot += (double)samples[offset + i] * reference[i];
        energy += (double)samples[offset + i] * samples[offset + i];
        refEnergy += (double)reference[i] * reference[i];
    }
    if (energy <= 0 || refEnergy <= 0)
        return -2;
    return dot / std::sqrt(energy * refEnergy);
}

// Computes each output frame as a weighted sum of the input around its position in time. The shift
// is in output frames: without one, going from 44100 to 48000, frame 480 is read at input position
// 441.
std::vector<float> AlsaResample(const std::vector<float>& in, uint32_t inRate, uint32_t outRate, double shift,
                                size_t frames) {
    constexpr double PI = 3.14159265358979323846;
    // Cut-off as a fraction of the input rate; the kernel spans HALF zero
    // crossings of the cut-off's sinc on each side (Blackman window).
    const double cutoff = 0.5 * (inRate < outRate ? 1.0 : (double)outRate / inRate) * 0.95;
    constexpr int HALF = 32;
    // Without a reduction in rate the cut-off is 0.475, which reaches about 33.7 input samples to
    // each side; halving the rate doubles that.
    const double reach = HALF / (2.0 * cutoff);
    std::vector<float> out(frames);
    for (size_t j = 0; j < frames; ++j) {
        const double t = ((double)j + shift) * inRate / outRate;
        const long first = (long)std::ceil(t - reach);
        const long last = (long)std::floor(t + reach);
        double sum = 0;
        // Input beyond either end counts as silence, so output near the edges fades and frames far
        // outside are zero.
        for (long k = first < 0 ? 0 : first; k <= last && k < (long)in.size(); ++k) {
            const double u = (double)k - t;
            const double x = 2.0 * cutoff * u;
            // At the centre the quotient would be 0/0; its limit there is 1.
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(PI * x) / (PI * x);
            const double w = 0.5 + 0.5 * u / reach;  // 0..1 across the kernel
            const double window = 0.42 - 0.5 * std::cos(2 * PI * w) + 0.08 * std::cos(4 * PI * w);
            // The factor 2 * cutoff keeps the weights' sum close to 1, so the level survives the
            // conversion.
            sum += in[(size_t)k] * 2.0 * cutoff * sinc * window;
        }
        out[j] = (float)sum;
    }
    return out;
}

}  // namespace vhtest
