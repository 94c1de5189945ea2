// The graphics layer's calls that come before the rest of the layer exists:
// materials are empty objects that only hold their colour and references.
// The layer's material modules replace this file.
#include "base/os/oserr.h"
#include "engine/gr/gr.h"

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
