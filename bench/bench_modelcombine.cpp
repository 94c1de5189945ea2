// Combining part models per composition: the eight generated part models of
// tools/content/gen_model.py (body, head, hair, armour, legs, hands, boots, cape;
// tubes whose ends are seams of each other) combined against a fresh
// skeleton copy, in microseconds per composition; beside it, a plain concatenation of
// the same vertex and index arrays into one vertex and one index list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/path.h"
#include "bench/bench.h"
#include "engine/model/mdlcombine.h"

namespace {

std::string PartFolder() {
    if (const char* folder = getenv("VH_BENCH_MODELS"))
        return folder;
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    std::string narrow;
    for (const wchar_t* p = program; *p; ++p)
        narrow += (char)*p;
    return narrow + "..\\engine\\model\\modeldata";
}

// The geometry chunk of a generated part file, parsed; null when missing.
std::unique_ptr<ModelGeometry> LoadPart(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    for (size_t at = 5; at + 8 <= bytes.size();) {
        uint32_t id, size;
        memcpy(&id, &bytes[at], 4);
        memcpy(&size, &bytes[at + 4], 4);
        if (size > bytes.size() - at - 8)
            break;
        if (id == MODEL_CHUNK_GEOMETRY) {
            auto g = std::make_unique<ModelGeometry>(L"parts\\part.mdl");
            if (ModelGeometryParse(g.get(), &bytes[at + 8], &bytes[at + 8] + size) != MODEL_LOAD_OK)
                return nullptr;
            return g;
        }
        at += 8 + (size_t)size;
    }
    return nullptr;
}

// The skeleton of the part models: a root and eight children.
void MakeSkeleton(ModelSkeleton* s) {
    s->m_modelSignature = 0xA5A50001;
    s->m_visualSignature = 0x5A5A0002;
    s->m_boneFlags.clear();
    s->m_pivots.clear();
    for (uint32_t i = 0; i < 9; ++i) {
        s->m_boneFlags.push_back(i ? 1 : 0);
        s->m_pivots.insert(s->m_pivots.end(), {0, 0, 20.0f * (float)i});
    }
    s->m_tracks.assign(9, ModelKeyTrack());
    s->m_actionPoints.clear();
    s->m_actionPointCount = 0;
}

}  // namespace

BENCH(model_combine) {
    const char* names[] = {"body", "head", "hair", "armour", "legs", "hands", "boots", "cape"};
    std::vector<std::unique_ptr<ModelGeometry>> owned;
    std::vector<ModelGeometry*> parts;
    for (const char* name : names) {
        owned.push_back(LoadPart(PartFolder() + "\\part" + name + ".mdl"));
        if (!owned.back()) {
            BenchReport("generated part models missing (VH_BENCH_MODELS)", 0, "");
            return;
        }
        parts.push_back(owned.back().get());
    }
    uint32_t combinedVertices = 0, combinedGeosets = 0;
    auto combine = [&] {
        ModelSkeleton skel(L"parts\\skel.mdl");
        MakeSkeleton(&skel);
        ModelGeometry geom(L"");
        uint32_t flags[8];
        MdlCombineGeometry(&geom, 8, parts.data(), &skel, nullptr, flags);
        combinedGeosets = (uint32_t)geom.m_geosets.size();
        combinedVertices = 0;
        for (const ModelGeoset& g : geom.m_geosets)
            combinedVertices += g.vertexCount;
        BenchKeep(geom);
    };
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    auto concatenate = [&] {
        vertices.clear();
        indices.clear();
        uint32_t base = 0;
        for (const ModelGeometry* p : parts)
            for (const ModelGeoset& g : p->m_geosets) {
                vertices.insert(vertices.end(), g.vertices.begin(), g.vertices.end());
                for (uint16_t i : g.indices)
                    indices.push_back((uint16_t)(base + i));
                base += g.vertexCount;
            }
        BenchKeep(vertices);
    };
    // Both keep every triangle: the combine welds 24 seam vertices of the
    // 144 and splits them over its two materials.
    BenchCompare("model_combine: eight parts", "plain concatenation", BenchPerItem("us/composition", 1, 1e6),
                 combine, concatenate,
                 [&] { return combinedGeosets == 2 && combinedVertices == 144 - 24 && vertices.size() == 144 * 36; });
}
