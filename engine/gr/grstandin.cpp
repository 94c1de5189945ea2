// The graphics layer's calls that come before the rest of the layer exists:
// materials only hold their colour or textures and flags (and have no
// shader), and the per-frame upkeep of the material, font, light and model
// modules has nothing to do yet. The layer's modules replace this file.
#include <vector>

#include "base/os/oserr.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"

namespace {

// A material holds its colour or its layers' textures and its flags.
class CGrStandInMaterial : public CHandleObject {
public:
    explicit CGrStandInMaterial(GrColor color) : m_color(color) {}
    ~CGrStandInMaterial() override {
        for (HGrTexture texture : m_textures)
            HandleClose(texture);
    }
    GrColor m_color{};
    std::vector<HGrTexture> m_textures;
    uint32_t m_flags = 0;
    uint32_t m_sortOrder = 0;
};

CGrStandInMaterial* MaterialOf(HGrMaterial material) {
    auto* object = static_cast<CGrStandInMaterial*>(HandleGetObject(material, HANDLE_KEY("grmt")));
    ASSERT(object);
    return object;
}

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

HGrMaterial IGrMaterialCreate(uint32_t layerCount, const HGrTexture* textures, const uint32_t*,
                              const uint32_t*, const int32_t*, const void*, uint32_t materialFlags,
                              uint32_t sortOrder) {
    ASSERT(!layerCount || textures);
    auto* object = new CGrStandInMaterial(GrColor{0xFFFFFFFF});
    for (uint32_t i = 0; i < layerCount; ++i)
        object->m_textures.push_back(textures[i] ? HandleDuplicate(textures[i]) : nullptr);
    object->m_flags = materialFlags;
    object->m_sortOrder = sortOrder;
    return HandleCreate<HGrMaterial>(object, "HGrMaterial", HANDLE_KEY("grmt"));
}

// A stand-in material has no textures to wait for and no shader.
bool GrMaterialIsReady(HGrMaterial material) {
    MaterialOf(material);
    return true;
}

void IGrMaterialGetDrawValues(HGrMaterial material, uint32_t* shaderId, uint32_t* shaderWord,
                              uint32_t* collageId, uint32_t* flags, uint32_t* sortOrder) {
    const CGrStandInMaterial* object = MaterialOf(material);
    *shaderId = DDI_INVALID_ID;
    *shaderWord = 0;
    *collageId = DDI_INVALID_ID;
    *flags = object->m_flags;
    *sortOrder = object->m_sortOrder;
}

void GrFontUpdateFrame() {}
void IGrFontAgeCaches() {}
void GrLightUpdateFrame() {}
void GrLightForgetSlots() {}
void IGrModelsReleaseRendered() {}
