// The Props chunk over hostile bytes, with the models' collision data from
// the input too. The first byte chooses the stage (even: the bytes are
// Stripped content for PropsBloat, and a successful expansion is imported
// again; odd: the stripped bytes are expanded and the expansion is imported
// with the path input passed over, then the raw bytes are imported as
// Bloated content); a u16 count and that many bytes follow, the collision
// points every model file gives (16-byte records), then the chunk.
//
// Properties: neither direction stops the program on chunk or model data; an
// expansion is deterministic; every path input point names a path map below
// the owner count (or 0), every owner names a prop of the set, and portal
// points come in pairs; every prop set is destroyed (the leak check sees
// what a pass forgets).
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/map/props/props_int.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

std::vector<ModelCollisionPoint> s_points;

// Names m0 to m6 give the input's points and a kind-0 shape; "missing.mdl"
// is a file the archive lacks.
bool Source(const wchar_t* fileName, TArray<ModelCollisionPoint>* points, TArray<ModelCollisionShape>* shapes) {
    if (!StrCmp(fileName, L"missing.mdl"))
        return false;
    for (const ModelCollisionPoint& point : s_points)
        points->Add(point);
    shapes->Add({0, 25.0f, 1.0f, 0.0f});
    return true;
}

const wchar_t kDeps[] = L"m0\0m1\0m2\0m3\0m4\0m5\0m6\0missing.mdl\0";

void Check(const Props* props) {
    uint32_t owners = 0;
    const uint16_t* owner = PropsGetCollisionInfo(props, &owners);
    for (uint32_t i = 0; i < owners; ++i)
        FUZZ_CHECK(i == 0 ? owner[i] == 0 : owner[i] < PropsGetCount(props));
    TArray<PathInputPoint> points;
    TArray<MathVec2> portals;
    PropsGetPathPoints(props, &points, &portals);
    for (unsigned i = 0; i < points.Count(); ++i)
        FUZZ_CHECK(points[i].map == 0 || points[i].map < owners);
    FUZZ_CHECK(portals.Count() % 2 == 0);
}

void Import(const uint8_t* data, unsigned bytes, bool keep) {
    Props* props = PropsImport(bytes, data, kDeps, keep);
    if (!props)
        return;
    if (keep)
        Check(props);
    PropsDestroy(props);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropsSetCollisionSource(Source);
    CFuzzInput in(data, size);
    const uint8_t selector = in.Byte();
    const std::vector<uint8_t> model = in.Take(in.U16());
    s_points.assign(model.size() / sizeof(ModelCollisionPoint), ModelCollisionPoint{});
    if (!s_points.empty())
        std::memcpy(s_points.data(), model.data(), s_points.size() * sizeof(ModelCollisionPoint));
    const std::vector<uint8_t> chunk = in.Rest();
    if (chunk.empty() || chunk.size() > (1u << 16))
        return 0;
    TArray<uint8_t> first, second;
    if (PropsBloat((unsigned)chunk.size(), chunk.data(), kDeps, nullptr, &first)) {
        FUZZ_CHECK(PropsBloat((unsigned)chunk.size(), chunk.data(), kDeps, nullptr, &second));
        FUZZ_CHECK(first.Count() == second.Count() && !std::memcmp(first.Ptr(), second.Ptr(), first.Count()));
        Import(first.Ptr(), first.Count(), !(selector & 1));
    }
    if (selector & 1)
        Import(chunk.data(), (unsigned)chunk.size(), true);
    return 0;
}
