#include "game/download/dnbloat.h"

#include <cstring>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/map/map.h"
#include "engine/map/terrain/terraintile.h"
#include "engine/model/mdlbloat.h"
#include "net/filecli/fcarchive.h"

namespace {

constexpr uint32_t MAGIC_BYTES = 4;

uint32_t KindOfRiffType(unsigned type) {
    switch (type) {
    case 0:
        return DOWNLOAD_KIND_PLAIN;
    case 1:
        return DOWNLOAD_KIND_SERVER_MAP;
    case 2:
        return DOWNLOAD_KIND_MODEL;
    case 3:
        return DOWNLOAD_KIND_MAP;
    case 5:
        return DOWNLOAD_KIND_MODEL_2;
    case 8:
        return DOWNLOAD_KIND_CHUNKED;
    default:
        return DOWNLOAD_KIND_INVALID;
    }
}

// Runs the kind's expansion; false when it failed. *finished: no work is left.
bool Expand(uint32_t kind, uint32_t fileId, uint32_t bytes, const void* data,
            TArray<uint8_t>* out, void** state, bool* finished) {
    *finished = true;
    switch (kind) {
    case DOWNLOAD_KIND_ATEX: {
        auto** job = reinterpret_cast<ImgAtexJobState**>(state);
        const int result = GrImageRebuildAtexMips(bytes, data, out, job);
        if (job && *job) {
            *finished = false;
            return true;
        }
        return result != 0;
    }
    case DOWNLOAD_KIND_MAP:
        // The map writes its expanded image as stream 1 of the id itself;
        // stream 0 keeps the file as it came (a damaged stream 1 is expanded
        // again from it). The writer runs maps on the client's context; on
        // any other the expansion waits for the map's first load.
        if (!PropIsInteractive()) {
            LogMsgA(LOG_DIAGNOSTIC, "File %#x is a map: expanded at its first load", fileId);
            return true;
        }
        return MapBloatToArchive(fileId, bytes, data, nullptr, nullptr, 0);
    case DOWNLOAD_KIND_MODEL:
    case DOWNLOAD_KIND_MODEL_2:
        // Streams 2 and 11 of the id (and the interface pictures of a type-5
        // file) are written by the model expansion in one call; stream 0
        // keeps the file as it came.
        return ModelDecompress(fileId, bytes, data, nullptr);
    case DOWNLOAD_KIND_TERRAIN_TEX:
        return MapCheckTerrainTexture(fileId, bytes, data, out);
    default:
        return true;
    }
}

// Maps, and models too: the model expansion's mesh reduction runs on one
// thread for the life of the process, and the model loader on the game
// thread expands a model whose expanded streams are missing.
uint32_t CheckProc(uint32_t bytes, const void* data) {
    const uint32_t kind = DownloadGetFileKind(bytes, data);
    if (kind == DOWNLOAD_KIND_MODEL || kind == DOWNLOAD_KIND_MODEL_2)
        return FC_BLOAT_CLIENT_CONTEXT;
    return DownloadIsMapFile(bytes, data);
}

void StepProc(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* error,
              TArray<uint8_t>* newData, void** state) {
    bool failed = false;
    DownloadBloatFile(fileId, bytes, data, &failed, newData, state);
    *error = failed ? 1 : 0;
}

const FcExpansion s_expansion = {CheckProc, StepProc, DownloadBloatFreeState};

}  // namespace

uint32_t DownloadGetFileKind(uint32_t bytes, const void* data) {
    if (bytes < MAGIC_BYTES || !data)
        return DOWNLOAD_KIND_PLAIN;
    if (!std::memcmp(data, "ATEX", MAGIC_BYTES))
        return DOWNLOAD_KIND_ATEX;
    if (!std::memcmp(data, "ATTX", MAGIC_BYTES))
        return DOWNLOAD_KIND_TERRAIN_TEX;
    return KindOfRiffType(RiffGetType(bytes, data));
}

uint32_t DownloadIsMapFile(uint32_t bytes, const void* data) {
    return DownloadGetFileKind(bytes, data) == DOWNLOAD_KIND_MAP
               ? FC_BLOAT_CLIENT_CONTEXT | FC_BLOAT_DEFERRABLE
               : 0;
}

void DownloadBloatFile(uint32_t fileId, uint32_t bytes, const void* data, bool* failed,
                       TArray<uint8_t>* out, void** state) {
    *failed = false;
    const uint32_t kind = DownloadGetFileKind(bytes, data);
    switch (kind) {
    case DOWNLOAD_KIND_PLAIN:
    case DOWNLOAD_KIND_CHUNKED:
        return;
    case DOWNLOAD_KIND_SERVER_MAP:
        LogMsgA(LOG_DIAGNOSTIC, "File %#x is a server map: stored unexpanded", fileId);
        return;
    case DOWNLOAD_KIND_INVALID:
        LogMsgA(LOG_DIAGNOSTIC, "File %#x has an invalid riff type %u: stored unexpanded",
                fileId, RiffGetType(bytes, data));
        return;
    default:
        break;
    }
    bool finished = true;
    const bool ok = Expand(kind, fileId, bytes, data, out, state, &finished);
    if (!finished)
        return;
    if (!ok) {
        *failed = true;
        return;
    }
    if (out->Count() &&
        (out->Count() < bytes || std::memcmp(out->Ptr(), data, MAGIC_BYTES) != 0))
        LogMsgA(LOG_DIAGNOSTIC, "Bloating mismatch %#x type %u", fileId, kind);
}

void DownloadBloatFreeState(void* state) {
    if (!state)
        return;
    // The mip job frees its state only when it ends; past its first step it
    // no longer reads the file, so it is run to its end over a stand-in
    // header and the result dropped.
    auto* job = static_cast<ImgAtexJobState*>(state);
    TArray<uint8_t> discard;
    static const char s_magic[4] = {'A', 'T', 'E', 'X'};
    while (job)
        GrImageRebuildAtexMips(sizeof(s_magic), s_magic, &discard, &job);
}

const FcExpansion* DownloadGetExpansion() {
    return &s_expansion;
}
