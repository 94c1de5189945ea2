// The layout of a parked download: a received file whose turn to be stored
// has not come waits on disk in stream 255 of its own archive entry, so that
// memory stays small and the work survives a restart.
//
// Layout, little-endian:
//   [data: n bytes][zero bytes up to a multiple of 4]
//   [checksum u32][output bytes u32][compressed bytes u32]
// n is the compressed bytes, or the output bytes when compressed bytes is 0
// (the data is already decompressed). The checksum is the one of the file:
// CRC-32 of the decompressed content followed by the 4-byte file id.
//
// A parked stream is read back from the archive: it is outside input, and a
// stream that breaks the layout is refused (with a log line naming the
// check), never trusted.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr uint32_t FC_PARK_STREAM = 255;
constexpr unsigned FC_PARK_TRAILER_BYTES = 12;

struct FcParked {
    uint32_t checksum;
    uint32_t outputBytes;
    uint32_t compressedBytes;  // 0: the data is decompressed
    const uint8_t* data;       // within the parsed stream
    uint32_t dataBytes;
};

// Replaces *out with the layout of dataBytes of data. Asserts "data",
// "outputBytes" and that dataBytes is compressedBytes, or outputBytes when
// compressedBytes is 0.
void FcParkBuild(TArray<uint8_t>* out, const void* data, uint32_t dataBytes, uint32_t checksum,
                 uint32_t outputBytes, uint32_t compressedBytes);

// Reads a parked stream. False when it is shorter than the trailer and one
// byte of data, when its trailer announces more data than the stream holds
// before the trailer, or a size of 0 or above the largest file the servers
// send (FC_FILE_MAX_BYTES).
bool FcParkParse(const void* stream, uint32_t bytes, FcParked* out);
