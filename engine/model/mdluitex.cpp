// The UI pictures of model files: streams 1 (the picture) and 12 (its mask)
// of the file, which the loader unpacks from the file's picture chunks.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "engine/model/model.h"

namespace {

// The picture of one stream, or null when the stream is not there.
HGrTexture MdlUiTexLoadStream(const wchar_t* path, uint32_t stream, uint32_t flags) {
    wchar_t streamPath[4] = {path[0], path[1], (wchar_t)(0x100 | stream), 0};
    if (!path[0] || !path[1] || path[2] || !ArchivePathExists(nullptr, streamPath))
        return nullptr;
    return GrTextureCreateFromFile(streamPath, flags);
}

}  // namespace

void ModelFileLoadUiTexture(const wchar_t* path, HGrTexture* texture, uint32_t textureFlags,
                            HGrTexture* mask, uint32_t maskFlags) {
    ASSERT(path);
    ASSERT(texture);
    *texture = MdlUiTexLoadStream(path, 1, textureFlags);
    if (mask)
        *mask = MdlUiTexLoadStream(path, 12, maskFlags);
}
