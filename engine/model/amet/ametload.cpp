// The effect tables: reading, acceptance, the art root and the textures.
#include "engine/model/amet/ametload.h"

#include <cstdlib>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/model/model.h"

namespace {

// Loads effects files into two static tables and turns their texture and colour lists into
// graphics textures. ModelEffectsLoad empties both tables, then runs ModelEffectsInitialize for
// each source given. That reads and checks the bytes, refreshes the art root, and builds one
// texture entry per file entry, so file indices also index the vectors. Each table's effectData
// points into its own bytes vector, so the two must change together. The art root is shared state,
// read again by each successful load.
ModelEffectTable s_tables[MODEL_EFFECT_TABLES];
wchar_t s_artRoot[MODEL_ART_ROOT_CHARS] = L"C:\\art\\";

}  // namespace

void ModelEffectsReadArtRoot() {
    // One unit larger than the limit, so that a value of 260 characters or more still measures 260
    // here and is refused below instead of passing as a shortened path.
    wchar_t value[MODEL_ART_ROOT_CHARS + 1] = {};
#ifdef _WIN32
    if (const wchar_t* env = _wgetenv(L"ArtRoot"))
        StrCopy(value, env, MODEL_ART_ROOT_CHARS + 1);
#else
    if (const char* env = std::getenv("ArtRoot"))
        for (unsigned i = 0; env[i] && i < MODEL_ART_ROOT_CHARS; ++i)
            value[i] = (wchar_t)(uint8_t)env[i];
#endif
    const unsigned chars = StrLen(value);
    if (!chars || chars >= MODEL_ART_ROOT_CHARS) {
        if (chars)
            LogMsgA(LOG_WARNING, "ArtRoot is longer than %u characters; using C:\\art\\", MODEL_ART_ROOT_CHARS - 1);
        StrCopy(s_artRoot, L"C:\\art\\", MODEL_ART_ROOT_CHARS);
        return;
    }
    StrCopy(s_artRoot, value, MODEL_ART_ROOT_CHARS);
    // The paths are joined to the root: a root given without its trailing
    // separator gets one.
    const unsigned n = StrLen(s_artRoot);
    // The index n - 1 is valid because an empty value has already been replaced by the default.
    if (s_artRoot[n - 1] != L'\\' && s_artRoot[n - 1] != L'/') {
        // Needs room for the separator and the terminator. A root of 258 characters fits, with the
        // separator at 258 and the zero at 259; one of 259 characters fits only if it already ends
        // in a separator.
        if (n + 1 < MODEL_ART_ROOT_CHARS) {
            s_artRoot[n] = L'\\';
            s_artRoot[n + 1] = 0;
        } else {
            LogMsgA(LOG_WARNING, "ArtRoot is longer than %u characters; using C:\\art\\", MODEL_ART_ROOT_CHARS - 2);
            StrCopy(s_artRoot, L"C:\\art\\", MODEL_ART_ROOT_CHARS);
        }
    }
}

bool ModelEffectsGetTexturePath(const CModelEffects& fx, uint32_t index, wchar_t* out, size_t chars) {
    if (fx.IdMode())
        return chars >= 3 && FileIdToPath(fx.TexId(index), out);
    const size_t root = StrLen(s_artRoot);
    // Leaves at least one unit after the root, so the copy below can write a terminator even when
    // the name does not fit.
    if (chars <= root)
        return false;
    StrCopy(out, s_artRoot, (unsigned)chars);
    return ModelEffectsCopyString(fx.TexName(index), out + root, chars - root);
}

ModelEffectTable* ModelEffectsGetTable(uint32_t index) {
    ASSERT_TEXT(index < MODEL_EFFECT_TABLES, "index < MODEL_EFFECT_TABLES");
    return &s_tables[index];
}

const wchar_t* ModelEffectsGetArtRoot() {
    return s_artRoot;
}

bool ModelEffectsRead(const wchar_t* path, ModelEffectTable* table, const uint8_t** header) {
    ASSERT_TEXT(path, "filename");
    ASSERT_TEXT(table, "dataBuffer");
    ASSERT_TEXT(header, "data");
    *header = nullptr;
    const uint32_t flags = ExtractArchiveFileId(path, nullptr) ? (uint32_t)FILE_OPEN_READ : FILE_OPEN_READ | FILE_OPEN_READ_ONLY;
    HFile file = FileHandleOpen(path, flags);
    if (!file)
        return false;
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    // Appends to the vector, so the table must be empty on entry; leftover bytes would come first
    // and be checked as the header. The copy has to be done before the unlock.
    if (data && bytes)
        table->bytes.insert(table->bytes.end(), (const uint8_t*)data, (const uint8_t*)data + bytes);
    if (data)
        FileHandleUnlock(file, data);
    HandleClose(file);
    const char* why = nullptr;
    // An empty or unlockable file arrives here with no bytes and is refused as shorter than the
    // header.
    if (!ModelEffectsCheck(table->bytes.data(), table->bytes.size(), &why)) {
        FileRef ref;
        FileRefInit(&ref, path);
        LogMsgA(LOG_DIAGNOSTIC, "ModelEffectsRead: '%S' is not a usable effects file (%s)", ref.Str(), why);
        return false;
    }
    *header = table->bytes.data();
    return true;
}

bool ModelEffectsInitialize(ModelEffectTable* table, const wchar_t* path) {
    if (!ModelEffectsRead(path, table, &table->effectData)) {
        FileRef ref;
        FileRefInit(&ref, path);
        LogMsgA(LOG_DIAGNOSTIC, "ModelEffectsInitialize() failed on file '%S'", ref.Str());
        table->effectData = nullptr;
        table->bytes.clear();
        return false;
    }
    // Has to come before the loop, which joins texture names to this root.
    ModelEffectsReadArtRoot();
    const CModelEffects fx(table->effectData);
    for (uint32_t i = 0; i < fx.TexCount(); ++i) {
        wchar_t full[MODEL_ART_ROOT_CHARS * 2];
        if (!ModelEffectsGetTexturePath(fx, i, full, sizeof full / sizeof *full)) {
            LogMsgA(LOG_WARNING, "ModelEffectsInitialize: effect texture %u has no usable path", i);
            // A null entry keeps the positions aligned: if texture 1 of 3 has no path, texture 2
            // is still found at index 2.
            table->textures.push_back(nullptr);
            continue;
        }
        table->textures.push_back(GrTextureCreateFromFile(full, 0));
    }
    for (uint32_t i = 0; i < fx.ColorCount(); ++i) {
        const GrColor color = {fx.Color(i)};
        table->colors.push_back(GrBuildTextureColor(&color));
    }
    return true;
}

void ModelEffectTableClear(ModelEffectTable* table) {
    // Handles are closed before the vectors are cleared, since the vectors hold the values needed
    // to close them.
    for (HGrTexture t : table->textures)
        HandleCloseSafe(t);
    for (HGrTexture t : table->colors)
        HandleCloseSafe(t);
    table->textures.clear();
    table->colors.clear();
    table->effectData = nullptr;
    table->bytes.clear();
}

void ModelEffectsClearAll() {
    for (ModelEffectTable& t : s_tables)
        ModelEffectTableClear(&t);
}

void ModelEffectsLoad(uint32_t fileId, const wchar_t* path) {
    // Reading and texture creation both append, so the old contents must go first. This also means
    // that a failed load does not bring the previous tables back.
    ModelEffectsClearAll();
    // Id 0 or a null path leaves that table empty. The two loads are independent, and a failure of
    // one does not stop the other.
    if (fileId) {
        wchar_t idPath[3];
        if (FileIdToPath(fileId, idPath))
            ModelEffectsInitialize(&s_tables[0], idPath);
    }
    if (path)
        ModelEffectsInitialize(&s_tables[1], path);
}
