// The graphics layer's calls that come before the rest of the layer exists:
// materials are empty objects that only hold their colour and references,
// textures are whatever id object a caller put behind an HGrTexture, and the
// per-frame upkeep of the texture, material, font, light and model modules
// has nothing to do yet. The layer's modules replace this file.
#include "base/os/err.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"

namespace {

class CGrStandInMaterial : public CHandleObject {
public:
    explicit CGrStandInMaterial(GrColor color) : m_color(color) {}
    GrColor m_color;
};

}  // namespace

// Nothing draws through the event side's device yet: the call only checks
// its argument.
void EvtGrSetDevice(GrDevice* device) {
    ASSERT(device);
}

HGrMaterial GrBuildMaterialColor(const GrColor* color, uint32_t, uint32_t) {
    ASSERT(color);
    return HandleCreate<HGrMaterial>(new CGrStandInMaterial(*color), "HGrMaterial",
                                     HANDLE_KEY("grmt"));
}

// A stand-in material has no textures to wait for and no shader.
bool GrMaterialIsReady(HGrMaterial material) {
    ASSERT(HandleGetObject(material, HANDLE_KEY("grmt")));
    return true;
}

void IGrMaterialGetDrawValues(HGrMaterial material, uint32_t* collageId, uint32_t* shaderId,
                              uint32_t* shaderWord, uint32_t* flags) {
    ASSERT(HandleGetObject(material, HANDLE_KEY("grmt")));
    *collageId = DDI_INVALID_ID;
    *shaderId = DDI_INVALID_ID;
    *shaderWord = 0;
    *flags = 0;
}

// A texture handle holds an id object of the texture type.
uint32_t IGrTextureGetId(HGrTexture texture) {
    auto* object = static_cast<CGrIdObject*>(HandleGetObject(texture, HANDLE_KEY("grtx")));
    ASSERT(object);
    ASSERT(object->m_type == DDI_ID_TEXTURE);
    return object->m_ddiId;
}

void IGrTextureMakeReady(HGrTexture texture) {
    ASSERT(HandleGetObject(texture, HANDLE_KEY("grtx")));
}

void GrTextureFlushDirtyRects() {}
void GrTextureResetModificationCount() {}
void GrTextureFrameUpdate() {}
void IGrCubeTextureFrameUpdate() {}
void IGrMaterialPollFiles() {}
void GrFontUpdateFrame() {}
void IGrFontAgeCaches() {}
void GrLightUpdateFrame() {}
void GrLightForgetSlots() {}
void IGrModelsReleaseRendered() {}
