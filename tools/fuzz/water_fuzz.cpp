// The Water chunk over hostile bytes: the import of its content with the
// name list taken from the input, a few updates without a device, a change
// of quality and texture names, and the destroy.
//
// Properties: nothing stops the program; the import always gives a water
// object whose quality is 0 or 1 and which keeps either all 32 noise names
// or none; with finite parameters the water plane stays finite.
#include <cmath>
#include <string>

#include "engine/map/environment/envdata.h"
#include "engine/map/environment/mapwater.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(data, size);
    const size_t contentBytes = input.Byte();
    const std::vector<uint8_t> content = input.Take(contentBytes);
    // The name list: UTF-16 units, zero ending a name; ended by an empty
    // name or the input's end.
    std::wstring names;
    while (input.Left() >= 2)
        names.push_back(wchar_t(input.U16()));
    names.push_back(L'\0');
    names.push_back(L'\0');
    MapWater* water = MapWaterImport(unsigned(content.size()), content.empty() ? nullptr : content.data(),
                                     names.c_str());
    FUZZ_CHECK(water);
    MapWaterInfo info;
    MapWaterGetInfo(water, &info);
    FUZZ_CHECK(info.reflectQuality <= 1);
    FUZZ_CHECK(info.noiseNames == 0 || info.noiseNames == 32);
    float params[15] = {10.0f, 33941.0f, 3.0f};
    const uint8_t sun[3] = {255, 255, 255};
    uint32_t needed = 0;
    for (int frame = 0; frame < 3; ++frame) {
        MapWaterUpdate(water, 0.5f, {0, 0, 0}, {0, 0, 1}, sun, params, &needed);
        FUZZ_CHECK(std::isfinite(MapWaterGetZ(water)));
        FUZZ_CHECK(needed == 0);
    }
    MapWaterSetReflectQuality(water, info.reflectQuality ^ 1);
    MapWaterSetPatternFile(water, names.c_str());
    MapWaterSetPerturbationFile(water, L"");
    MapWaterDestroy(water);
    return 0;
}
