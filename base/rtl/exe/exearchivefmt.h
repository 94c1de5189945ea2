// On-disk records of the data archive and the checks a reader makes of them.
//
// The archive is one file of whole blocks: a 32-byte header at offset 0 that
// names the current master file table (MFT), the MFT (an array of 24-byte
// entries), the directory (8-byte slots from file ids to MFT indexes) and
// the streams' bytes. All fields are little-endian; the records below are
// laid out exactly as stored, so they are read and written as raw bytes on
// the little-endian machines this program runs on.
//
// Every helper here takes bytes that came from the disk and fails cleanly on
// any value: none asserts on its input or reads outside the bounds it is
// given.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/rtl/crc.h"

static_assert(std::endian::native == std::endian::little,
              "archive records are stored little-endian and read as raw bytes");

// The header's signature: the base value plus the program id (1).
constexpr uint32_t ARCHIVE_SIGNATURE = 0x1A515A32 + 1;
constexpr uint32_t ARCHIVE_HEADER_BYTES = 32;
constexpr uint32_t ARCHIVE_DEFAULT_BLOCK_SIZE = 512;
constexpr uint32_t ARCHIVE_MAX_BLOCK_SIZE = 65536;
// The header's second half (mftOffset, mftBytes, flags): the only bytes of
// the file that are ever rewritten in place, always as one write.
constexpr uint32_t ARCHIVE_HEADER_TAIL_OFFSET = 16;
constexpr uint32_t ARCHIVE_HEADER_TAIL_BYTES = 16;

// Header flags.
enum : uint32_t {
    ARCHIVE_FLAG_MODIFYING = 1,  // a change was begun after the last commit ended
    ARCHIVE_FLAG_VERIFY    = 2,  // verify every stream's CRC at the next open
};

struct ArchiveHeader {
    uint32_t signature;    // ARCHIVE_SIGNATURE
    uint32_t headerBytes;  // 32 when written; a reader accepts 32 or more
    uint32_t blockSize;    // power of two, 1..65536
    uint32_t headerCrc;    // CRC-32 of bytes 0..11
    uint64_t mftOffset;    // the current MFT
    uint32_t mftBytes;     // its size: entry count x 24
    uint32_t flags;        // ARCHIVE_FLAG_*

    bool IsModificationInProgress() const { return (flags & ARCHIVE_FLAG_MODIFYING) != 0; }
};
static_assert(sizeof(ArchiveHeader) == 32);
static_assert(offsetof(ArchiveHeader, headerCrc) == 12);
static_assert(offsetof(ArchiveHeader, mftOffset) == 16);
static_assert(offsetof(ArchiveHeader, mftBytes) == 24);
static_assert(offsetof(ArchiveHeader, flags) == 28);

// MFT entry flags.
enum : uint8_t {
    FLAG_ENTRY_USED   = 1,
    FLAG_FIRST_STREAM = 2,
};

// Fixed MFT indexes.
enum : uint32_t {
    INDEX_DESCRIPTOR = 0,  // the MftDescriptor, not an allocation
    INDEX_HEADER     = 1,
    INDEX_DIRECTORY  = 2,
    INDEX_MFT        = 3,
    INDEX_FIRST_FILE = 16,
};

constexpr uint32_t MFT_MIN_ENTRIES = 16;

#pragma pack(push, 4)
// Where an object is stored and how it belongs to a file. extraBytes sits
// between size and flags on disk, so it is part of this record.
struct MftAlloc {
    uint64_t offset;      // a multiple of blockSize; 0 when size is 0
    uint32_t size;        // exact stored bytes (content plus trailer)
    uint16_t extraBytes;  // trailer bytes at the end of the stored bytes
    uint8_t flags;        // FLAG_ENTRY_USED, FLAG_FIRST_STREAM
    uint8_t stream;       // stream number 0..255
    uint32_t nextStream;  // MFT index of the file's next stream; 0 ends the chain
};
#pragma pack(pop)
static_assert(sizeof(MftAlloc) == 20);

struct MftEntry {
    MftAlloc alloc;
    uint32_t crc;  // CRC-32 of the stored bytes (the MFT checksum for INDEX_MFT)
};
static_assert(sizeof(MftEntry) == 24);
static_assert(offsetof(MftEntry, alloc) == 0);
static_assert(offsetof(MftAlloc, size) == 8);
static_assert(offsetof(MftAlloc, extraBytes) == 12);
static_assert(offsetof(MftAlloc, flags) == 14);
static_assert(offsetof(MftAlloc, stream) == 15);
static_assert(offsetof(MftAlloc, nextStream) == 16);
static_assert(offsetof(MftEntry, crc) == 20);

// Entry 0 of every MFT. Its bytes 8..11 are zero, so it reads as an entry of
// size 0.
constexpr uint32_t SIGNATURE = 0x1A74664D;  // "Mft" 0x1A
struct MftDescriptor {
    uint32_t signature;   // SIGNATURE
    uint32_t generation;  // commit counter; 0 is skipped when it wraps
    uint32_t reserved0;   // 0
    uint32_t entryCount;  // N
    uint32_t reserved1[2];
};
static_assert(sizeof(MftDescriptor) == 24);
static_assert(offsetof(MftDescriptor, entryCount) == 12);

// One directory slot.
constexpr uint32_t FILE_ID_UNUSED = 0;
constexpr uint32_t FILE_ID_RESERVED_BIT = 0x80000000u;
struct DirectoryEntry {
    uint32_t fileId;    // FILE_ID_UNUSED marks a free slot
    uint32_t mftIndex;  // the file's first entry
};
static_assert(sizeof(DirectoryEntry) == 8);

// Trailer record tags.
constexpr uint16_t TRAILER_TAG_COMPRESSED = 0x8001;
constexpr uint16_t TRAILER_TAG_MANDATORY_BIT = 0x8000;  // unknown tags with it: corrupt
constexpr uint32_t TRAILER_RECORD_HEAD_BYTES = 4;
constexpr uint32_t TRAILER_COMPRESSED_BYTES = 8;

// size rounded up to a whole number of blocks (blockSize a power of two).
inline uint64_t ArchiveRoundUp(uint64_t size, uint32_t blockSize) {
    return (size + blockSize - 1) & ~(uint64_t)(blockSize - 1);
}

inline bool ArchiveIsValidBlockSize(uint32_t blockSize) {
    return blockSize && blockSize <= ARCHIVE_MAX_BLOCK_SIZE && !(blockSize & (blockSize - 1));
}

// True when offset + bytes does not pass fileSize (no overflow).
inline bool ArchiveFitsInFile(uint64_t offset, uint64_t bytes, uint64_t fileSize) {
    return bytes <= fileSize && offset <= fileSize - bytes;
}

inline uint32_t ArchiveHeaderCrc(const ArchiveHeader& header) {
    return CrcCompute(0, &header, 12);
}

// The checks of the header's first half: signature, headerBytes, blockSize
// and CRC.
inline bool ArchiveHeaderIsValid(const ArchiveHeader& header) {
    return header.signature == ARCHIVE_SIGNATURE && header.headerBytes >= ARCHIVE_HEADER_BYTES &&
           ArchiveIsValidBlockSize(header.blockSize) && header.headerCrc == ArchiveHeaderCrc(header);
}

// The MFT checksum: the CRC of every MFT byte except entry INDEX_MFT's own,
// which holds the MFT's place and is filled in after the checksum.
inline uint32_t ArchiveMftChecksum(const MftEntry* entries, uint32_t count) {
    if (count <= INDEX_MFT)
        return CrcCompute(0, entries, (size_t)count * sizeof(MftEntry));
    uint32_t crc = CrcCompute(0, entries, INDEX_MFT * sizeof(MftEntry));
    return CrcCompute(crc, entries + INDEX_MFT + 1, (size_t)(count - INDEX_MFT - 1) * sizeof(MftEntry));
}

// True when 24 bytes look like an MFT's first entry: the signature, a zero
// reserved word and at least 16 entries.
inline bool ArchiveLooksLikeDescriptor(const MftDescriptor& descriptor) {
    return descriptor.signature == SIGNATURE && !descriptor.reserved0 &&
           descriptor.entryCount >= MFT_MIN_ENTRIES;
}

// True when generation a is newer than b (their signed 32-bit difference is
// positive), so that 1 follows 0xFFFFFFFF.
inline bool ArchiveGenerationIsNewer(uint32_t a, uint32_t b) {
    return (int32_t)(a - b) > 0;
}

// The generation after g: 0 is skipped.
inline uint32_t ArchiveNextGeneration(uint32_t g) {
    return g == 0xFFFFFFFFu ? 1 : g + 1;
}

// An entry that MFT indexes 1..3 must be: both flags, stream 0, no chain and
// no trailer.
inline bool ArchiveIsFixedEntry(const MftEntry& entry) {
    return !entry.alloc.extraBytes && (entry.alloc.flags & (FLAG_ENTRY_USED | FLAG_FIRST_STREAM)) ==
                                          (FLAG_ENTRY_USED | FLAG_FIRST_STREAM) &&
           !entry.alloc.stream && !entry.alloc.nextStream;
}

// Walks a stream's trailer (its last extraBytes stored bytes). Every record
// must hold its 4-byte head and at least advance past it; a compressed
// record must be exactly 8 bytes; unknown tags with bit 15 set are corrupt;
// the walk must end exactly at the trailer's end. On success
// *uncompressedSize is the compressed record's size, or 0 when there is
// none (the content is stored as it is). False: the stream is corrupt.
inline bool ArchiveParseTrailer(const uint8_t* trailer, uint32_t bytes, uint32_t* uncompressedSize) {
    *uncompressedSize = 0;
    uint32_t pos = 0;
    while (pos < bytes) {
        if (bytes - pos < TRAILER_RECORD_HEAD_BYTES)
            return false;
        const uint32_t recordBytes = (uint32_t)trailer[pos] | (uint32_t)trailer[pos + 1] << 8;
        const uint16_t tag = (uint16_t)(trailer[pos + 2] | trailer[pos + 3] << 8);
        // A record shorter than its head would never advance the walk, or
        // advance it into its own head.
        if (recordBytes < TRAILER_RECORD_HEAD_BYTES || recordBytes > bytes - pos)
            return false;
        if (tag == TRAILER_TAG_COMPRESSED) {
            if (recordBytes != TRAILER_COMPRESSED_BYTES)
                return false;
            const uint8_t* p = trailer + pos + TRAILER_RECORD_HEAD_BYTES;
            *uncompressedSize = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                                (uint32_t)p[3] << 24;
        } else if (tag & TRAILER_TAG_MANDATORY_BIT) {
            return false;
        }
        pos += recordBytes;
    }
    return true;
}
