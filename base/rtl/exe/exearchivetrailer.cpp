// Reading a stream's stored bytes (see exearchivetrailer.h).
#include "base/rtl/exe/exearchivetrailer.h"

#include "base/compress/cmpapi.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exearchivefmt.h"

bool ArchiveDecodeStreamTrailer(const uint8_t* stored, uint32_t storedBytes, uint32_t extraBytes,
                                uint32_t* contentBytes, uint32_t* expandedBytes) {
    *contentBytes = 0;
    *expandedBytes = 0;
    if (extraBytes > storedBytes)
        return false;
    const uint32_t content = storedBytes - extraBytes;
    uint32_t expanded = 0;
    if (!ArchiveParseTrailer(stored + content, extraBytes, &expanded))
        return false;
    // (A stream whose stored CRC is 0 is not tested on reading, so these
    // bytes may be anything.) A stored block stands for at most what the
    // compressor can pack into that many bytes.
    if (expanded && (content > expanded || expanded > ARCHIVE_MAX_EXPANDED_BYTES ||
                     expanded > CmpMaxExpandedBytes(content)))
        return false;
    *contentBytes = content;
    *expandedBytes = expanded;
    return true;
}

bool ArchiveExpandStream(void* output, uint32_t expandedBytes, const uint8_t* content, uint32_t contentBytes) {
    return CmpDecompress(output, expandedBytes, content, contentBytes, nullptr, 0) != 0;
}
