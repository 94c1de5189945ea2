// The program's compressor: a buffer of bytes to a compressed block and back.
//
// Method 0 is a dictionary coder over a 32 KiB window of the data itself;
// method 1 adds references into an older version of the same data (the old
// source), so that a new file can be stored or sent as a delta against a copy
// the receiver already has. The archive keeps file content in these blocks and
// the file-server client receives them.
//
// A block carries no length of its own: the caller keeps the uncompressed size
// (and, for a delta, which old data it was made against) beside it. A block
// whose size equals the uncompressed size is stored: it is a plain copy of the
// data. Nothing else tells a stored block from a compressed one.
//
// Both entry points keep their state on the stack and in blocks they allocate
// and free themselves; any number of threads may call them at once.
#pragma once

#include <cstdint>

// Compresses sourceBytes bytes into outputData, which holds at least
// sourceBytes bytes and overlaps neither the source nor the old source; flags
// must be 0. When oldSourceData is given and the two sizes are within a factor
// of two of each other the block is a delta against it (method 1); otherwise
// the old source is ignored. On return *outputBytes is either a multiple of 4
// that is at most sourceBytes - 4 (compressed) or exactly sourceBytes (stored:
// the output is a copy of the source). Misuse is a fatal assertion; the call
// cannot fail otherwise.
void CmpCompress(void* outputData, uint32_t* outputBytes, const void* sourceData,
                 uint32_t sourceBytes, const void* oldSourceData, uint32_t oldSourceBytes,
                 uint32_t flags);

// Expands a block into exactly outputBytes bytes and returns 1, or returns 0
// with the log line "CmpDecompress(): corrupt data" when the block is damaged:
// a broken stream, one that ends before the output is full, a compressed size
// above outputBytes, or a delta that needs other old data than was passed. On
// failure the output holds whatever was decoded so far. The block's bytes are
// treated as untrusted: no input makes this read or write outside the buffers
// or allocate a size taken from the data. A block of compressedBytes equal to
// outputBytes is stored and copied unchanged. oldSourceData may be null only
// with oldSourceBytes 0; the output overlaps neither input (fatal otherwise).
// A stream that decodes is not proven right: callers that need certainty check
// a checksum of their own.
int CmpDecompress(void* outputData, uint32_t outputBytes, const void* compressedData,
                  uint32_t compressedBytes, const void* oldSourceData, uint32_t oldSourceBytes);

// The most bytes a block of compressedBytes that CmpCompress wrote can
// expand to: every block it writes carries at least 36 bits of code tables
// and symbol count after the 8-bit stream header, and at most 16 x 4096
// symbols of at most 261 bytes each. A size claim above this, for a block
// kept beside it, cannot be true and is corrupt data; callers check it
// before they allocate for the claim.
uint64_t CmpMaxExpandedBytes(uint32_t compressedBytes);
