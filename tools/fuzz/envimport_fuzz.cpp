// The Environment chunk over hostile bytes: the first byte chooses how many
// names the chunk's name list holds, the rest is the chunk for
// EnvImportData.
//
// Properties: no chunk stops the program; an imported environment has
// polygon regions of 3 or more points, tags that name its own records, and
// pooled names only; attached, its blend at every region's centre and at
// the map's corners runs (the colour rounding asserts on a weight that was
// not normalised); destroying it gives back every name it took.
#include <string>
#include <vector>

#include "engine/map/environment/envdata.h"
#include "engine/map/mapparams.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const wchar_t* Names(uint8_t count, std::wstring* storage) {
    static const wchar_t* const NAMES[] = {L"sky0.dds", L"SKY0.DDS", L"clouds.dds", L"sun.dds",
                                           L"water1.dds", L"water2.dds", L"aux"};
    storage->clear();
    for (uint8_t i = 0; i < count % 8 && i < 7; ++i)
        *storage += std::wstring(NAMES[i]) + L'\0';
    *storage += L'\0';
    return storage->c_str();
}

void CheckNames(const EnvValues& v) {
    for (const wchar_t* name : {v.cloudTexture, v.auxName, v.skyTexture0, v.skyTexture1, v.skyTexture2,
                                v.sunTexture, v.waterTexture1, v.waterTexture2})
        FUZZ_CHECK(!name || EnvNameRefs(name) > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint8_t nameCount = in.Byte();
    const std::vector<uint8_t> chunk = in.Rest();
    if (chunk.size() > (1u << 16))
        return 0;
    std::wstring names;
    const wchar_t* list = Names(nameCount, &names);
    const uint32_t pooledBefore = EnvNameRefs(EnvNameAcquire(L"sky0.dds"));
    Environment* env = EnvImportData((unsigned)chunk.size(), chunk.data(), list);
    if (env) {
        CheckNames(env->global.v);
        for (const EnvRecord* region : env->regions) {
            FUZZ_CHECK(region->points.empty() || region->points.size() >= 3);
            CheckNames(region->v);
        }
        for (const EnvTag* tag : env->tags)
            FUZZ_CHECK(tag->index == -1 || (size_t)tag->index < env->regions.size());
        MapParams params = {};
        params.x0 = -12288;
        params.y0 = -12288;
        params.x1 = 12288;
        params.y1 = 12288;
        EnvAttach(env, &params, nullptr, nullptr);
        EnvValues blended;
        for (const EnvRecord* region : env->regions)
            EnvBlend(env, region->v.centerX, region->v.centerY, &blended);
        EnvBlend(env, params.x0, params.y0, &blended);
        EnvBlend(env, params.x1, params.y1, &blended);
        for (const EnvTag* tag : env->tags)
            EnvFade(env, 0xFFFF, tag->tag, 0);
        EnvDestroy(env);
    }
    const wchar_t* probe = EnvNameAcquire(L"sky0.dds");
    FUZZ_CHECK(EnvNameRefs(probe) == pooledBefore + 1);
    EnvNameRelease(probe);
    EnvNameRelease(probe);
    return 0;
}
