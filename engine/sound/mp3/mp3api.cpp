// The MP3 decoder's entry points: the tables, the frame search with header
// and side information, the bit reservoir, and one frame's decode into PCM.
#include "engine/sound/mp3/mp3api.h"

#include <cstring>

#include "base/os/oserr.h"
#include "engine/sound/mp3/mp3_int.h"

namespace {

// Turns a block of MP3 data into PCM one frame at a time. Mp3Startup must have built the tables,
// which this flag records; Mp3Open then clears the stream and lets the first accepted header fix
// version and rate. Mp3Decode finds a frame, appends its main data to the reservoir and runs its
// granules through IMp3DecodeGranule before copying out mp->pcm. The state kept between calls is
// in Mp3Stream: searchPos moves through the input, while the reservoir holds older main data that
// later frames may point back into.
bool s_mp3Started;

// kbit/s by [lsf][bitrate index].
const uint16_t s_bitrate[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
// Hz by the rate table index of IMp3RateOf.
const uint32_t s_rate[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// Counted afresh for each search, in bytes read, so a header must also end within the limit: it
// can start at most 4092 bytes past the search position.
constexpr uint32_t SEARCH_LIMIT = 4096;

// Reads the header at p (4 bytes). False when it is not an acceptable Layer
// III header for this stream.
bool ParseHeader(const Mp3Stream* mp, const uint8_t* p, Mp3Header* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    // The two version bits are 11 for MPEG-1, 10 for MPEG-2 and 00 for MPEG 2.5. A second byte of
    // 0xFB gives MPEG-1, layer code 1 and no CRC; 0xFA is the same with a CRC, as that bit is
    // inverted.
    const uint32_t notMpeg25 = (p[1] >> 4) & 1;
    const uint32_t version = (p[1] >> 3) & 1;
    const uint32_t layer = (p[1] >> 1) & 3;
    if (!notMpeg25 && version)
        return false;  // reserved version
    if (layer != 1)
        return false;  // not Layer III
    h->mpeg25 = (uint8_t)!notMpeg25;
    h->lsf = (uint8_t)!version;
    h->layer = 3;
    h->crc = (uint8_t)!(p[1] & 1);
    h->bitrateIndex = (uint8_t)(p[2] >> 4);
    h->rateIndex = (uint8_t)((p[2] >> 2) & 3);
    h->padding = (uint8_t)((p[2] >> 1) & 1);
    h->mode = (uint8_t)(p[3] >> 6);
    h->modeExt = (uint8_t)((p[3] >> 4) & 3);
    h->channels = h->mode == 3 ? 1 : 2;
    if (h->bitrateIndex == 15 || h->rateIndex == 3)
        return false;
    // Once a first header is held, another version or rate is rejected; bit rate, mode and channel
    // count may still differ from frame to frame.
    if (mp->haveFirst && (h->lsf != mp->firstLsf || h->mpeg25 != mp->firstMpeg25 ||
                          h->rateIndex != mp->firstRateIndex))
        return false;
    return true;
}

void ParseSideInfo(const Mp3Header& h, const uint8_t* p, uint32_t bytes, Mp3SideInfo* si) {
    // The side information is at most 32 bytes; the copy leaves zero bytes behind it for the bit
    // reader's wider loads.
    uint8_t buf[32 + 8] = {};
    memcpy(buf, p, bytes);
    Mp3Bits bits = {buf, 0, bytes * 8};
    const uint32_t channels = h.channels;
    memset(si, 0, sizeof(*si));
    if (!h.lsf) {
        si->mainDataBegin = (uint16_t)IMp3GetBits(&bits, 9);
        // Private bits, read only to move past them. MPEG-1 stereo takes 9 + 3 + 8 bits up to the
        // granules and 59 for each of four entries: 256 bits, the 32 bytes FindFrame reckons with.
        IMp3GetBits(&bits, channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            for (uint32_t g = 0; g < 4; ++g)
                si->scfsi[ch][g] = (uint8_t)IMp3GetBits(&bits, 1);
        }
    } else {
        si->mainDataBegin = (uint16_t)IMp3GetBits(&bits, 8);
        IMp3GetBits(&bits, channels == 1 ? 1 : 2);
    }
    const uint32_t granules = h.lsf ? 1 : 2;
    for (uint32_t gr = 0; gr < granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            Mp3GranuleInfo& gi = si->gr[gr][ch];
            gi.part23Length = (uint16_t)IMp3GetBits(&bits, 12);
            gi.bigValues = (uint16_t)IMp3GetBits(&bits, 9);
            gi.globalGain = (uint16_t)IMp3GetBits(&bits, 8);
            gi.scalefacCompress = (uint16_t)IMp3GetBits(&bits, h.lsf ? 9 : 4);
            gi.windowSwitching = (uint8_t)IMp3GetBits(&bits, 1);
            if (gi.windowSwitching) {
                gi.blockType = (uint8_t)IMp3GetBits(&bits, 2);
                gi.mixedBlock = (uint8_t)IMp3GetBits(&bits, 1);
                gi.tableSelect[0] = (uint8_t)IMp3GetBits(&bits, 5);
                gi.tableSelect[1] = (uint8_t)IMp3GetBits(&bits, 5);
                for (uint32_t w = 0; w < 3; ++w)
                    gi.subblockGain[w] = (uint8_t)IMp3GetBits(&bits, 3);
                // With window switching the stream carries no region counts, so they are set here.
                // Only two tables are read, and tableSelect[2] stays 0 from the memset.
                gi.region0Count = gi.blockType == 2 && !gi.mixedBlock ? 8 : 7;
                gi.region1Count = 36;
            } else {
                for (uint32_t r = 0; r < 3; ++r)
                    gi.tableSelect[r] = (uint8_t)IMp3GetBits(&bits, 5);
                gi.region0Count = (uint8_t)IMp3GetBits(&bits, 4);
                gi.region1Count = (uint8_t)IMp3GetBits(&bits, 3);
            }
            // The lower sampling frequencies have no preflag bit; the field then stays 0 here.
            if (!h.lsf)
                gi.preflag = (uint8_t)IMp3GetBits(&bits, 1);
            gi.scalefacScale = (uint8_t)IMp3GetBits(&bits, 1);
            gi.count1Table = (uint8_t)IMp3GetBits(&bits, 1);
        }
    }
}

// Finds the next acceptable frame from `pos`, reading its header and side
// information into *mp. False when none starts within SEARCH_LIMIT bytes or
// before the end of the input.
bool FindFrame(Mp3Stream* mp, uint32_t pos) {
    uint32_t examined = 0;
    uint32_t last = 0;  // the last four bytes read
    for (; pos < mp->dataBytes; ++pos) {
        if (++examined > SEARCH_LIMIT)
            return false;
        last = (last << 8) | mp->data[pos];
        if (examined < 4)
            continue;
        const uint32_t start = pos - 3;
        uint8_t head[4] = {(uint8_t)(last >> 24), (uint8_t)(last >> 16), (uint8_t)(last >> 8), (uint8_t)last};
        // A local header, so a rejected candidate leaves mp->header untouched.
        Mp3Header h;
        if (!ParseHeader(mp, head, &h))
            continue;
        const uint32_t headerBytes = h.crc ? 6 : 4;
        const uint32_t sideBytes = h.lsf ? (h.channels == 1 ? 9 : 17) : (h.channels == 1 ? 17 : 32);
        if (mp->dataBytes - start < headerBytes + sideBytes)
            return false;
        // MPEG 2.5 has lsf set too, so it is tested first: rateIndex 1 gives entry 7, 12000 Hz,
        // but entry 4, 24000 Hz, for MPEG-2.
        const uint32_t rate = s_rate[(h.mpeg25 ? 6 : h.lsf ? 3 : 0) + h.rateIndex];
        const uint32_t kbps = s_bitrate[h.lsf][h.bitrateIndex];
        // MPEG-1 at 128 kbit/s and 44100 Hz gives 18432000 / 44100 = 417 bytes, plus padding. In
        // stereo without CRC, 36 of the 417 are overhead and 381 main data.
        const uint32_t frameBytes = kbps * 1000 * (h.lsf ? 72 : 144) / rate + h.padding;
        const uint32_t overhead = headerBytes + sideBytes;
        if (!mp->haveFirst) {
            mp->haveFirst = true;
            mp->firstLsf = h.lsf;
            mp->firstMpeg25 = h.mpeg25;
            mp->firstRateIndex = h.rateIndex;
        }
        mp->header = h;
        ParseSideInfo(h, mp->data + start + headerBytes, sideBytes, &mp->side);
        mp->mainBytes = frameBytes > overhead ? frameBytes - overhead : 0;
        mp->mainPos = start + overhead;
        // At least the overhead is skipped, so the search moves on even for bitrate index 0, where
        // frameBytes is 0 or 1. The 64-bit sum cannot wrap before it is clamped.
        const uint64_t next = (uint64_t)start + (frameBytes > overhead ? frameBytes : overhead);
        mp->searchPos = next > mp->dataBytes ? mp->dataBytes : (uint32_t)next;
        return true;
    }
    return false;
}

// Appends the frame's main data to the reservoir; false when the frame's
// data begins before the reservoir's start.
bool FillReservoir(Mp3Stream* mp, uint32_t* startBit) {
    // Drops the oldest 4096 bytes when the new frame would reach the limit: with 8000 bytes held
    // and 381 to come, 3904 stay. As mainBytes is at most 1441, at least 2651 bytes remain, more
    // than the 511 mainDataBegin can reach back.
    if (mp->reservoirWrite + mp->mainBytes >= MP3_RESERVOIR_BYTES) {
        const uint32_t keep = mp->reservoirWrite - 4096;
        memmove(mp->reservoir, mp->reservoir + 4096, keep);
        mp->reservoirWrite = keep;
        mp->reservoirBit = mp->reservoirBit >= 32768 ? mp->reservoirBit - 32768 : 0;
    }
    const uint32_t before = mp->reservoirWrite;
    uint32_t have = 0;
    if (mp->mainPos < mp->dataBytes) {
        have = mp->dataBytes - mp->mainPos;
        if (have > mp->mainBytes)
            have = mp->mainBytes;
    }
    memcpy(mp->reservoir + before, mp->data + mp->mainPos, have);
    // Where the input ends inside the frame, zeros stand in for the rest, followed by the padding
    // for the bit reader.
    memset(mp->reservoir + before + have, 0, mp->mainBytes - have + MP3_RESERVOIR_PAD);
    mp->reservoirWrite = before + mp->mainBytes;
    // Tested after the append, so a frame that cannot be decoded still leaves its bytes for later
    // ones. With 381 bytes before it and mainDataBegin 100, reading starts at bit 281 * 8 = 2248.
    if (mp->side.mainDataBegin > before)
        return false;
    *startBit = (before - mp->side.mainDataBegin) * 8;
    return true;
}

}  // namespace

void Mp3Startup() {
    if (s_mp3Started)
        return;
    IMp3BuildHuffman();
    IMp3BuildDecode();
    IMp3BuildSynth();
    s_mp3Started = true;
}

void Mp3Shutdown() {
    // Only the flag is cleared; the next Mp3Startup builds the tables again.
    s_mp3Started = false;
}

uint32_t Mp3GetFrameBytes(uint32_t samplesPerSec, uint32_t channels, uint32_t bytesPerSample) {
    ASSERT_TEXT(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERT(bytesPerSample == 2);
    // 32000 Hz is the lowest MPEG-1 rate, so the comparison tells two granules from one: 24000 Hz
    // stereo gives 576 * 2 * 2 = 2304.
    return (samplesPerSec < 32000 ? 576 : 1152) * channels * bytesPerSample;
}

bool Mp3Open(Mp3Stream* mp, const void* data, uint32_t bytes, SndWaveFormat* format) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    // This clears the overlap and synthesis history too, so reopening the same block gives the
    // same output.
    memset(mp, 0, sizeof(*mp));
    mp->data = (const uint8_t*)data;
    // A null block counts as empty, and the search then fails at once.
    mp->dataBytes = data ? bytes : 0;
    if (!FindFrame(mp, 0))
        return false;
    if (format) {
        const uint32_t rate = s_rate[IMp3RateOf(mp->header)];
        const uint16_t channels = mp->header.channels;
        format->formatTag = 1;
        format->channels = channels;
        format->samplesPerSec = rate;
        format->avgBytesPerSec = channels * rate * 2;
        format->blockAlign = (uint16_t)(channels * 2);
        format->bitsPerSample = 16;
        format->extraBytes = 0;
    }
    // The first Mp3Decode searches from byte 0 again; the first header stays
    // the one that fixes the stream's version and rate.
    mp->searchPos = 0;
    return true;
}

void IMp3DecodeGranule(Mp3Stream* mp, Mp3Bits* bits, uint32_t gr) {
    const uint32_t channels = mp->header.channels;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const uint32_t start = bits->pos;
        // Channel 1 starts wherever IMp3ReadSpectrum left the reader for channel 0; nothing here
        // seeks to the end.
        const uint32_t end = start + mp->side.gr[gr][ch].part23Length;
        IMp3ReadScalefactors(mp, bits, gr, ch);
        IMp3ReadSpectrum(mp, bits, gr, ch, end > bits->limit ? bits->limit : end);
        IMp3Requantize(mp, gr, ch);
    }
    // Stereo works on both channels together, so both must be requantised first.
    IMp3Stereo(mp, gr);
    uint32_t most = 0;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        if (mp->nonZero[ch] > most)
            most = mp->nonZero[ch];
    }
    // The butterflies reach 8 lines into the subband above the last
    // non-zero one.
    uint32_t sbLimit = (most + 17) / 18 + 1;
    // One limit serves both channels: 100 values fill 6 subbands and give 7, while 576 give 33,
    // cut to 32.
    if (sbLimit > 32)
        sbLimit = 32;
    const uint32_t offset = gr * 576;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        IMp3Reorder(mp, gr, ch);
        IMp3Alias(mp, gr, ch, sbLimit);
        IMp3Imdct(mp, gr, ch, sbLimit);
        IMp3Synth(mp, ch, offset);
    }
}

int Mp3Decode(Mp3Stream* mp, uint8_t** dstPtr, uint32_t* dstBytes) {
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(dstPtr);
    ASSERT(dstBytes);
    if (!FindFrame(mp, mp->searchPos))
        return 0;
    uint32_t startBit;
    // searchPos has already moved past this frame, so a further call tries the next one.
    if (!FillReservoir(mp, &startBit))
        return 0;
    Mp3Bits bits = {mp->reservoir, startBit, mp->reservoirWrite * 8};
    const uint32_t granules = mp->header.lsf ? 1 : 2;
    for (uint32_t gr = 0; gr < granules; ++gr)
        IMp3DecodeGranule(mp, &bits, gr);
    mp->reservoirBit = bits.pos;
    mp->pcmBytes = granules * 576 * mp->header.channels * 2;
    // Checked only after decoding, so the reservoir, overlap and history are up to date and the
    // next frame still decodes correctly.
    if (mp->pcmBytes > *dstBytes)
        return -2;
    memcpy(*dstPtr, mp->pcm, mp->pcmBytes);
    *dstPtr += mp->pcmBytes;
    *dstBytes -= mp->pcmBytes;
    return 1;
}
