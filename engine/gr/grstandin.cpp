// The graphics layer's calls before the layer exists: there is no device, so
// nothing is drawn or presented, and materials are empty objects that only
// hold their references. The device back end replaces this file.
#include "base/os/err.h"
#include "engine/gr/gr.h"

namespace {

class CGrStandInMaterial : public CHandleObject {
public:
    explicit CGrStandInMaterial(GrColor color) : m_color(color) {}
    GrColor m_color;
};

GrDevice* s_device;

}  // namespace

void EvtGrSetDevice(GrDevice* device) {
    ASSERT(device);
    s_device = device;
}

bool GrDeviceValidate(GrDevice*) {
    return false;  // nothing can be drawn
}

void GrDeviceClear(GrDevice*, uint32_t, const GrColor* color) {
    ASSERT(color);
}

void GrDeviceEndFrame(GrDevice*) {}

HGrMaterial GrBuildMaterialColor(const GrColor* color, uint32_t, uint32_t) {
    ASSERT(color);
    return HandleCreate<HGrMaterial>(new CGrStandInMaterial(*color), "HGrMaterial",
                                     HANDLE_KEY("grmt"));
}
