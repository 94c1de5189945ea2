// What the archive crash child (archivecrashchild.cpp) stores in round r, so
// that its test can tell whether a reopened archive holds exactly one
// committed round. Each round is committed whole: auto-flush is off while
// its files are written and deleted.
//
// Round r holds the file ids 1..ArchiveCrashFileCount(r). Id 1 holds 8 bytes:
// r and the file count. Every other id holds stream 0 (text-like, so it is
// stored compressed) and, for ids divisible by 3, stream 1 (noise, stored
// unchanged). Ids above the count up to ARCHIVE_CRASH_MAX_FILE_ID are absent.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t ARCHIVE_CRASH_MAX_FILE_ID = 8;

// The count jumps about (5, 8, 4, 7, 3, 6, 2, ...), so that most rounds
// delete files and the next ones create them again in the freed MFT entries.
inline uint32_t ArchiveCrashFileCount(uint32_t round) {
    return 2 + round * 3 % 7;
}

inline bool ArchiveCrashHasStream(uint32_t fileId, uint32_t stream) {
    return stream == 0 || (stream == 1 && fileId != 1 && fileId % 3 == 0);
}

inline std::vector<uint8_t> ArchiveCrashContent(uint32_t round, uint32_t fileId, uint32_t stream) {
    if (fileId == 1) {
        const uint32_t count = ArchiveCrashFileCount(round);
        return {(uint8_t)round, (uint8_t)(round >> 8), (uint8_t)(round >> 16), (uint8_t)(round >> 24),
                (uint8_t)count, 0, 0, 0};
    }
    const uint32_t size = 200 + (round * 977 + fileId * 131 + stream * 59) % 6000;
    std::vector<uint8_t> data(size);
    uint32_t x = round * 2654435761u + fileId * 40503u + stream * 97u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = stream ? (uint8_t)(x >> 16) : (uint8_t)("round and file "[i % 15] + ((x >> 28) == 0 ? 1 : 0));
    }
    return data;
}
