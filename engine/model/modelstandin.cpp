// The parts of the model system that come later, as the instances and the
// callers use them:
// - the textures' arrival: material sets count as ready unless a test
//   says not;
// - impostors, preloading, the texture caches and the
//   model expansion: logged ("Stand-in: ...") and otherwise nothing.
#include "engine/model/modelstandin.h"

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/model/mdlinst.h"

#include <cstring>

namespace {

bool s_texturesReady = true;

}  // namespace

// ---------------------------------------------------------------------------
// Textures' arrival.

void ModelStandInSetTexturesReady(bool ready) {
    s_texturesReady = ready;
}

bool ModelStandInTexturesReady() {
    return s_texturesReady;
}

// ---------------------------------------------------------------------------
// Impostors, preloading, effects, textures and expansion.

int ModelImpostorsEnabled() {
    return 0;
}

void ModelImpostorUpdate(ModelTime) {}

void ModelImpostorConfigure() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelImpostorConfigure()");
}

void ModelImpostorFlush() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelImpostorFlush()");
}

void ModelPreloadUpdate() {}

void ModelPreloadShutdown() {}

uint32_t ModelStandInGetTextureDetail() {
    return ModelGetTextureDetail();
}

void ModelStandInReset() {
    ModelSetTextureDetail(0);
    s_texturesReady = true;
}

// --- Stand-in of the expansion of downloaded model files: it counts the
// call and gives the scripted result. The download code
// (game/download/dnexpand.h) declares it and the script alike.
struct ModelStandInBloat {
    bool result;
    unsigned calls;
};
extern ModelStandInBloat g_modelStandInBloat;
ModelStandInBloat g_modelStandInBloat = {true, 0};
bool ModelBloatFile(uint32_t, uint32_t, const void*, TArray<uint8_t>*);
bool ModelBloatFile(uint32_t, uint32_t, const void*, TArray<uint8_t>*) {
    return ++g_modelStandInBloat.calls, g_modelStandInBloat.result;
}

// --- Collision data of model files. Archive models are read from their
// bloated collision stream only (the stand-in never expands stream 0); disk
// files are collision containers as tools/gen_model.py writes them.

namespace {

constexpr uint32_t COLLISION_STREAM = 11;
constexpr uint32_t COLLISION_CHUNK_PATHS = 4004;
constexpr uint32_t COLLISION_CHUNK_SHAPES = 4007;
constexpr uint32_t COLLISION_CHUNK_FLAGS = 4012;

uint32_t ReadWord(const uint8_t* data) {
    uint32_t value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

// Appends the records of a chunk {u32 version, u32 count, count records}
// when the version matches and the records fit.
template <class T>
void AppendRecords(HRiff riff, uint32_t chunkId, uint32_t version, bool needsRecords,
                   TArray<T>* out) {
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, chunkId, &bytes));
    if (!data)
        return;
    if (bytes >= 8 && ReadWord(data) == version) {
        const uint32_t count = ReadWord(data + 4);
        if ((count || !needsRecords) && count <= (bytes - 8) / sizeof(T)) {
            const unsigned first = out->Count();
            out->SetCount(first + count, first + count);
            std::memcpy(out->Ptr() + first, data + 8, (size_t)count * sizeof(T));
        }
    }
    RiffChunkUnlock(riff, chunkId);
}

}  // namespace

HFile ModelOpenCollision(const wchar_t* name, uint32_t* error) {
    ASSERT(name);
    uint32_t code = 0;
    HFile file;
    if (ExtractArchiveFileId(name, nullptr)) {
        const wchar_t path[4] = {name[0], name[1], (wchar_t)(0x100 | COLLISION_STREAM), 0};
        file = FileHandleOpen(path, FILE_OPEN_READ, &code);
    } else {
        file = FileHandleOpen(name, FILE_OPEN_READ, &code);
    }
    if (error)
        *error = code;
    if (!file)
        LogMsg(LOG_DIAGNOSTIC, L"Model: collision data for model file '%s' could not be opened (%u)",
               name, code);
    return file;
}

void ModelReadCollision(HFile file, uint32_t* skeletonFlags, uint32_t* geometryFlags,
                        TArray<ModelCollisionPoint>* points, TArray<ModelCollisionShape>* shapes) {
    if (!file)
        return;
    unsigned bytes = 0;
    const void* image = FileHandleLock(file, &bytes);
    if (!image || bytes < 5 || RiffGetType(bytes, image) != 2) {
        if (image)
            FileHandleUnlock(file, image);
        return;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, image);
    if (skeletonFlags || geometryFlags) {
        if (skeletonFlags)
            *skeletonFlags = 0;
        if (geometryFlags)
            *geometryFlags = 0;
        unsigned flagBytes = 0;
        const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkLock(riff, COLLISION_CHUNK_FLAGS, &flagBytes));
        if (data) {
            if (flagBytes >= 12 && ReadWord(data) == 1) {
                if (skeletonFlags)
                    *skeletonFlags = ReadWord(data + 8);
                if (geometryFlags)
                    *geometryFlags = ReadWord(data + 4);
            }
            RiffChunkUnlock(riff, COLLISION_CHUNK_FLAGS);
        }
    }
    if (points)
        AppendRecords(riff, COLLISION_CHUNK_PATHS, 2, false, points);
    if (shapes)
        AppendRecords(riff, COLLISION_CHUNK_SHAPES, 1, true, shapes);
    HandleClose(riff);
    FileHandleUnlock(file, image);
}

// ---------------------------------------------------------------------------
// Preloading by file id: until the preload queue exists the call is only
// logged; the file loads on its first use.

void ModelPreload(uint32_t fileId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelPreload(%u)", fileId);
}

// ---------------------------------------------------------------------------
// Heights on the walkable surfaces of a model: until the surfaces are read,
// no model has one.

bool ModelGetHeightAt(HModel, const MathVec3&, uint32_t, float, float*) {
    return false;
}
