// The layout of a parked download (see fcpark.h).
#include "net/filecli/fcpark.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "net/filecli/fcframe.h"

namespace {

// Reads byte by byte, so the trailer may start at an odd offset, as it does in a 13-byte stream.
uint32_t FcparkGet32(const uint8_t* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) |
           ((uint32_t)at[3] << 24);
}

void FcparkPut32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t)(value >> (8 * i));
}

bool Refuse(const char* check, uint32_t bytes) {
    LogMsgA(LOG_WARNING, "FcPark: parked stream of %u bytes refused: %s", bytes, check);
    return false;
}

}  // namespace

void FcParkBuild(TArray<uint8_t>* out, const void* data, uint32_t dataBytes, uint32_t checksum,
                 uint32_t outputBytes, uint32_t compressedBytes) {
    ASSERT(out);
    ASSERT(data);
    ASSERT(outputBytes);
    ASSERT(dataBytes == (compressedBytes ? compressedBytes : outputBytes));
    // Rounds up to a multiple of 4: 6 data bytes take 8, while 4 stay 4.
    const uint32_t padded = (dataBytes + 3) & ~3u;
    const uint32_t total = padded + FC_PARK_TRAILER_BYTES;
    out->SetCount(total, total);
    uint8_t* at = out->Ptr();
    std::memcpy(at, data, dataBytes);
    std::memset(at + dataBytes, 0, padded - dataBytes);
    FcparkPut32(at + padded, checksum);
    FcparkPut32(at + padded + 4, outputBytes);
    FcparkPut32(at + padded + 8, compressedBytes);
}

bool FcParkParse(const void* stream, uint32_t bytes, FcParked* out) {
    ASSERT(out);
    ASSERT(stream || !bytes);
    // Must come first: the trailer position and the room for data are both found by subtracting 12
    // from the length.
    if (bytes <= FC_PARK_TRAILER_BYTES)
        return Refuse("shorter than its trailer and one byte", bytes);
    const uint8_t* const base = static_cast<const uint8_t*>(stream);
    const uint8_t* const trailer = base + bytes - FC_PARK_TRAILER_BYTES;
    const uint32_t outputBytes = FcparkGet32(trailer + 4);
    const uint32_t compressedBytes = FcparkGet32(trailer + 8);
    // A compressed size of 0 passes here because it marks data that is already decompressed.
    if (!outputBytes || outputBytes > FC_FILE_MAX_BYTES || compressedBytes > FC_FILE_MAX_BYTES)
        return Refuse("size out of range", bytes);
    const uint32_t dataBytes = compressedBytes ? compressedBytes : outputBytes;
    // Spare bytes before the trailer are allowed, since padding leaves some: a 20-byte stream has
    // room for 8, which holds 6 of data. Their values are not checked.
    if (dataBytes > bytes - FC_PARK_TRAILER_BYTES)
        return Refuse("trailer announces more data than the stream holds", bytes);
    // Filled in only after the last check, so a refused stream leaves *out as it was.
    out->checksum = FcparkGet32(trailer);
    out->outputBytes = outputBytes;
    out->compressedBytes = compressedBytes;
    // Points into the caller's stream without copying, so the stream must outlive the use of *out.
    out->data = base;
    out->dataBytes = dataBytes;
    return true;
}
