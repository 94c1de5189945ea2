// The model geometry parser over hostile chunk 4000 bytes: nothing may be
// read outside the chunk, no assertion may fire, and what is accepted must
// hold together: index lists name vertices, the tables have the sizes their
// counts say.
#include <vector>

#include "engine/model/mdlfile.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> chunk = input.Rest();
    ModelGeometry geom(L"fuzz.mdl");
    // The lists the generated files carry.
    geom.m_texFiles = {L"a.tga", L"b.tga", L"c.tga"};
    geom.m_amatFiles = {L"a.amat", L"b.amat"};
    const uint8_t* begin = chunk.data();
    if (ModelGeometryParse(&geom, begin, begin + chunk.size()) != MODEL_LOAD_OK)
        return 0;
    for (const ModelGeoset& g : geom.m_geosets) {
        FUZZ_CHECK(g.vertices.size() == (size_t)g.vertexCount * g.stride);
        for (uint32_t level = 0; level < 3; ++level) {
            uint32_t count = 0;
            const uint16_t* list = g.Lod(level, &count);
            FUZZ_CHECK(list >= g.indices.data() && list + count <= g.indices.data() + g.indices.size());
            for (uint32_t i = 0; i < count; ++i)
                FUZZ_CHECK(list[i] < g.vertexCount);
        }
    }
    FUZZ_CHECK(geom.m_textures.texFlags.size() == geom.m_textures.texPathIndex.size());
    FUZZ_CHECK(geom.m_emitterCloud.size() == geom.m_emitterCount);
    FUZZ_CHECK(geom.m_sClouds.size() == (size_t)geom.m_cloudCount * 22);
    FUZZ_CHECK(geom.m_geosets.size() <= MODEL_MAX_GEOSETS);
    return 0;
}
