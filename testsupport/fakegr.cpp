#include "testsupport/fakegr.h"

#include <cstdio>

#include "base/os/oserr.h"

namespace {

constexpr uint32_t MATERIAL_KEY = HANDLE_KEY("grmt");

class CFakeMaterial : public CHandleObject {
public:
    explicit CFakeMaterial(GrColor color) : m_color(color) {}
    GrColor m_color;
};

std::vector<std::string> s_calls;
bool s_deviceValid = true;

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", (unsigned long long)value);
    return text;
}

std::string Device(const GrDevice* device) {
    return device ? Hex((uintptr_t)device) : "null";
}

}  // namespace

namespace vhtest {

const std::vector<std::string>& FakeGrCalls() {
    return s_calls;
}

void FakeGrReset(bool deviceValid) {
    s_calls.clear();
    s_deviceValid = deviceValid;
}

GrColor FakeGrMaterialColor(HGrMaterial material) {
    return static_cast<CFakeMaterial*>(HandleGetObject(material, MATERIAL_KEY))->m_color;
}

}  // namespace vhtest

void EvtGrSetDevice(GrDevice* device) {
    ASSERT(device);
    s_calls.push_back("EvtGrSetDevice(" + Device(device) + ")");
}

bool GrDeviceValidate(GrDevice* device) {
    s_calls.push_back("GrDeviceValidate(" + Device(device) + ")");
    return s_deviceValid;
}

void GrDeviceClear(GrDevice* device, uint32_t flags, const GrColor* color) {
    ASSERT(color);
    s_calls.push_back("GrDeviceClear(" + Device(device) + ", " + Hex(flags) + ", " + Hex(color->argb) + ")");
}

void GrDeviceEndFrame(GrDevice* device) {
    s_calls.push_back("GrDeviceEndFrame(" + Device(device) + ")");
}

HGrMaterial GrBuildMaterialColor(const GrColor* color, uint32_t materialFlags, uint32_t textureFlags) {
    ASSERT(color);
    s_calls.push_back("GrBuildMaterialColor(" + Hex(color->argb) + ", " + Hex(materialFlags) + ", " +
                      Hex(textureFlags) + ")");
    return HandleCreate<HGrMaterial>(new CFakeMaterial(*color), "HGrMaterial", MATERIAL_KEY);
}
