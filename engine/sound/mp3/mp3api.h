// The MP3 decoder: MPEG audio Layer III (MPEG-1, MPEG-2 lower sampling
// frequencies and the MPEG 2.5 rates) from a block of memory into 16-bit
// signed PCM, channels interleaved, one frame per call.
//
// The decoder touches no operating-system service: it is plain arithmetic
// over the caller's memory and its own read-only tables.
//
// Threads: Mp3Startup runs once before any decoding (the decode thread's
// start-up calls it); afterwards the tables are only read. A stream is used by
// one thread at a time; streams are independent of one another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/snddev.h"

// Largest PCM of one frame: 1152 samples x 2 channels x 2 bytes.
constexpr uint32_t MP3_FRAME_PCM_BYTES_MAX = 4608;
// Main data kept for the bit reservoir: main_data_begin reaches at most 511
// bytes back, so 8188 bytes (with the move of 4096 bytes below) always hold
// it, plus one frame's main data appended before the move is due.
constexpr uint32_t MP3_RESERVOIR_BYTES = 8188;
constexpr uint32_t MP3_MAIN_DATA_MAX = 1441;
// Zero bytes after the reservoir's valid end: the bit reader loads four bytes
// at a time and never needs a bounds check inside a load.
constexpr uint32_t MP3_RESERVOIR_PAD = 16;

// A frame header as read from the stream.
struct Mp3Header {
    uint8_t lsf;            // 1 for MPEG-2 and MPEG 2.5 (one granule), 0 for MPEG-1
    uint8_t mpeg25;         // 1 for the MPEG 2.5 rates
    uint8_t layer;          // 3 for Layer III (the header's code 1)
    uint8_t crc;            // 1 when a 16-bit CRC follows the header
    uint8_t bitrateIndex;
    uint8_t rateIndex;      // 0..2 within the version
    uint8_t padding;
    uint8_t mode;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint8_t modeExt;        // joint stereo: bit 0 intensity, bit 1 mid/side
    uint8_t channels;       // 1 or 2
};

// Side information of one granule of one channel.
struct Mp3GranuleInfo {
    uint16_t part23Length;    // bits of scale factors and Huffman data
    uint16_t bigValues;       // pairs in the big-values regions (at most 288 used)
    uint16_t globalGain;
    uint16_t scalefacCompress;
    uint8_t windowSwitching;
    uint8_t blockType;        // 0 normal, 1 start, 2 short, 3 stop
    uint8_t mixedBlock;
    uint8_t tableSelect[3];
    uint8_t subblockGain[3];
    uint8_t region0Count;
    uint8_t region1Count;
    uint8_t preflag;
    uint8_t scalefacScale;
    uint8_t count1Table;      // 0 table A (32), 1 table B (33)
};

struct Mp3SideInfo {
    uint16_t mainDataBegin;   // bytes of main data before this frame's
    uint8_t scfsi[2][4];      // MPEG-1: scale factors of granule 0 reused in granule 1
    Mp3GranuleInfo gr[2][2];  // [granule][channel]
};

// The state of one stream: a fixed-size record that the caller owns and
// Mp3Open clears. It keeps a pointer into the caller's block, which must stay
// unchanged while the stream is used.
struct Mp3Stream {
    // Input.
    const uint8_t* data;
    uint32_t dataBytes;
    uint32_t searchPos;       // where the next frame search starts

    // The first accepted header fixes these; later headers must match.
    bool haveFirst;
    uint8_t firstLsf;
    uint8_t firstMpeg25;
    uint8_t firstRateIndex;

    Mp3Header header;         // the current frame's
    Mp3SideInfo side;
    uint32_t mainBytes;       // main data bytes of the current frame
    uint32_t mainPos;         // input offset of the current frame's main data

    // The bit reservoir: bytes [0, reservoirWrite) are valid.
    uint32_t reservoirWrite;
    uint32_t reservoirBit;    // bit position where the last read ended
    uint8_t reservoir[MP3_RESERVOIR_BYTES + MP3_MAIN_DATA_MAX + MP3_RESERVOIR_PAD];

    // Per granule and channel: scale factors (long bands 0..21, or short
    // band x 3 + window, or both for mixed blocks) and the largest
    // scale factor value each band's field can hold (for intensity stereo of
    // the lower sampling frequencies: the largest value marks no position).
    uint8_t scalefac[2][2][40];
    uint8_t scalefacMax[2][40];
    uint8_t intensityScale;   // lower sampling frequencies: intensity_scale of the right channel
    // Spectral values of the granule being decoded, then its subband
    // samples (18 per subband).
    alignas(16) float xr[2][576 + 4];
    uint32_t nonZero[2];      // values decoded per channel (at most 576)

    // Per channel: the IMDCT overlap and the polyphase synthesis history
    // (16 vectors of 64 values, the newest at historyPos).
    alignas(16) float overlap[2][32][18];
    alignas(16) float history[2][16][64];
    uint32_t historyPos[2];

    // The frame's PCM.
    alignas(16) int16_t pcm[MP3_FRAME_PCM_BYTES_MAX / 2];
    uint32_t pcmBytes;
};

// Builds the global tables once; later calls do nothing.
void Mp3Startup();
// Marks the tables gone (program exit). Streams must not be used afterwards.
void Mp3Shutdown();

// Clears the stream, takes the block (which must outlive the stream's use)
// and finds the first acceptable frame within the first 4096 bytes. False
// when there is none. On success fills *format (when given) with 16-bit PCM of
// the stream's channels and rate. The next Mp3Decode starts at byte 0 again.
bool Mp3Open(Mp3Stream* mp, const void* data, uint32_t bytes, SndWaveFormat* format);

// Decodes the next frame and copies its PCM to *dstPtr, advancing *dstPtr
// and lowering *dstBytes. Returns 1 when samples were delivered; 0 when no
// further frame was found or the frame gave no samples (its reservoir data is
// missing); -2 when the frame's PCM does not fit in *dstBytes (nothing is
// copied, the frame is lost).
int Mp3Decode(Mp3Stream* mp, uint8_t** dstPtr, uint32_t* dstBytes);

// Bytes of PCM one frame gives: (rate < 32000 ? 576 : 1152) x channels x
// bytes per sample. Channels must be 1 or 2 and bytesPerSample 2.
uint32_t Mp3GetFrameBytes(uint32_t samplesPerSec, uint32_t channels, uint32_t bytesPerSample);
