// Reading a stream's stored bytes: its content followed by a trailer of
// extraBytes that may say the content is a compressed block. The archive's
// read path and the trailer fuzz target share these, so that what is fuzzed
// is what the archive does with bytes from the disk.
#pragma once

#include <cstdint>

// Decodes the trailer at the end of storedBytes stored bytes. On success
// *contentBytes is the size of the content before the trailer and
// *expandedBytes the size the content expands to, or 0 when it is stored as
// it is. The size claim comes from the file: a block never expands to less
// than itself nor to more than the compressor can pack into it
// (CmpMaxExpandedBytes), and no claim above ARCHIVE_MAX_EXPANDED_BYTES is
// accepted, so a caller may allocate *expandedBytes. False: the stream is corrupt (a
// trailer longer than the stored bytes, one that does not parse, or a size
// claim out of those bounds). No input asserts or reads outside the stored
// bytes.
bool ArchiveDecodeStreamTrailer(const uint8_t* stored, uint32_t storedBytes, uint32_t extraBytes,
                                uint32_t* contentBytes, uint32_t* expandedBytes);

// Expands the content of a compressed stream into exactly expandedBytes at
// output, sizes as ArchiveDecodeStreamTrailer accepted them. False: the block
// is damaged (the output then holds whatever was decoded).
bool ArchiveExpandStream(void* output, uint32_t expandedBytes, const uint8_t* content, uint32_t contentBytes);
