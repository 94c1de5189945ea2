// The images of markup text: inline images from the archive and the
// process-wide bullet of list items.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctltextml_int.h"

namespace {

// Turns image files, named by path or archive file ID, into single-layer materials and keeps one
// bullet material with its measures for the whole process. Both kinds go through LoadMaterial and
// differ in their layer flags. An inline image's material is left to the caller to close, while
// the bullet's handle stays in s_bullet until CtlTextMlSetBulletImage replaces it.
constexpr uint32_t TEXTURE_FLAGS = 48;
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t IMAGE_LAYER_FLAGS = 410;
constexpr uint32_t BULLET_LAYER_FLAGS = 18;

CtlTextMlBullet s_bullet = {nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

HGrMaterial LoadMaterial(const wchar_t* filename, uint32_t layerFlags) {
    HGrTexture texture = GrTextureCreateFromFile(filename, TEXTURE_FLAGS);
    ASSERT_TEXT(texture, "texture");
    HGrMaterial material = GrMaterialCreate(1, &texture, &TEXTURE_OP, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // The local texture handle is closed once the material has been made from it, so the caller
    // has one handle to manage.
    HandleClose(texture);
    ASSERT_TEXT(material, "material");
    return material;
}

}  // namespace

HGrMaterial CtlTextMlLoadImage(const wchar_t* filename) {
    ASSERT_TEXT(filename, "filename");
    return LoadMaterial(filename, IMAGE_LAYER_FLAGS);
}

void CtlTextMlSetBulletImage(const wchar_t* filename, FramePoint artSize, FramePoint viewPos, FramePoint viewSize,
                             FramePoint offset) {
    // The old handle goes first, and the null keeps a closed handle from staying in s_bullet when
    // no new file is given.
    HandleCloseSafe(s_bullet.material);
    s_bullet.material = nullptr;
    if (filename) {
        s_bullet.material = LoadMaterial(filename, BULLET_LAYER_FLAGS);
        const uint32_t fileId = ExtractArchiveFileId(filename, nullptr);
        LogMsg(LOG_VERBOSE, L"CtlTextMlSetBulletImage(%u, %u x %u)", fileId, (uint32_t)viewSize.x, (uint32_t)viewSize.y);
    } else {
        LogMsg(LOG_VERBOSE, L"CtlTextMlSetBulletImage(none)");
    }
    s_bullet.artSize = artSize;
    s_bullet.viewPos = viewPos;
    s_bullet.viewSize = viewSize;
    s_bullet.offset = offset;
}

bool ICtlTextMlImageFileExists(uint32_t fileId) {
    return fileId && ArchiveFileExists(nullptr, fileId, 0);
}

HGrMaterial ICtlTextMlLoadImageFileId(uint32_t fileId) {
    wchar_t path[3];
    // A file ID that yields no path gives null, which the image tag code takes as "place nothing".
    if (!FileIdToPath(fileId, path))
        return nullptr;
    return CtlTextMlLoadImage(path);
}

const CtlTextMlBullet& ICtlTextMlGetBullet() {
    return s_bullet;
}
