// Classification and expansion ("bloating") of the files that the file
// client stores: textures get their missing mip levels, maps, terrain
// textures and models their local, expanded form.
//
// Downloaded files come from outside: whatever their bytes, these calls
// neither assert nor crash. A file that cannot be classified, or that a
// client never expands (a server map, an unknown chunked type), is stored
// as it came with a log line: fetching it again would bring the same bytes.
//
// These run inside the file client's archive writer, on its background
// thread or on the game thread (maps and models: the expansion check asks
// for the client's context), and touch no state of their own.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct FcExpansion;

enum : uint32_t {
    DOWNLOAD_KIND_PLAIN = 0,        // not a chunked file, or 3 bytes or fewer
    DOWNLOAD_KIND_ATEX = 1,         // "ATEX": missing mip levels are rebuilt (resumable)
    DOWNLOAD_KIND_SERVER_MAP = 2,   // chunked type 1: never expanded on a client
    DOWNLOAD_KIND_MAP = 3,          // chunked type 3: the map's expansion (game thread)
    DOWNLOAD_KIND_MODEL = 4,        // chunked type 2
    DOWNLOAD_KIND_MODEL_2 = 5,      // chunked type 5
    DOWNLOAD_KIND_TERRAIN_TEX = 6,  // "ATTX": checked by the map's terrain
    DOWNLOAD_KIND_CHUNKED = 7,      // chunked type 8: stored as it is
    DOWNLOAD_KIND_INVALID = 8,      // another chunked type: stored as it is, logged
    DOWNLOAD_KINDS = 9,
};

// The kind of a file; data may be null only when bytes is 0.
uint32_t DownloadGetFileKind(uint32_t bytes, const void* data);

// The expansion check of the archive writer: 3 (game thread, deferrable)
// for a map, else 0.
uint32_t DownloadIsMapFile(uint32_t bytes, const void* data);

// Expands one stored file into *out (left empty: stored as it is). *failed
// becomes true when the expansion failed and the file must be fetched
// again. With a state slot a texture expansion may stop with work left in
// *state; the writer calls again with the same slot until it is cleared.
// A finished expansion whose output is shorter than the input or does not
// begin with the input's first bytes is logged ("Bloating mismatch %#x
// type %u").
void DownloadBloatFile(uint32_t fileId, uint32_t bytes, const void* data, bool* failed,
                       TArray<uint8_t>* out, void** state);

// Frees the state of an unfinished texture expansion.
void DownloadBloatFreeState(void* state);

// The procedures above as the file client takes them (FcStart); the check
// gives the map flags of DownloadIsMapFile, and FC_BLOAT_CLIENT_CONTEXT for
// a model.
const FcExpansion* DownloadGetExpansion();
