// Combining a hostile part with well-formed ones: the input is a few bytes
// of visibility track entries for the part, a byte of combine flags, then a
// geometry chunk 4000. A chunk that parses is combined with a body and a
// head part (tubes that share a seam ring) against a skeleton of a root and
// eight children. Nothing may assert; the combined geometry must hold
// together: indices name vertices, vertex groups name groups, group bones
// name transforms of the cut skeleton, and so do the bones of the combined
// cloths.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/gr/grfvf.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcombine.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr uint32_t SIG = 0xA5A50001, VIS = 0x5A5A0002;
constexpr uint32_t RING = 6;

// A tube of three rings between bones 1 + index and 2 + index; its bottom
// and top rings are seams keyed by ring.
std::unique_ptr<ModelGeometry> Tube(uint32_t index) {
    auto g = std::make_unique<ModelGeometry>(index ? L"parts\\head.mdl" : L"parts\\body.mdl");
    g->m_modelSignature = SIG;
    g->m_visualSignature = VIS;
    g->m_classFlags = 0x100u << index;
    g->m_texFiles = {L"a.tga"};
    ModelMaterial m{};
    g->m_layeredMtls.push_back(m);
    ModelGeoset s{};
    s.grFvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
    s.mdlFvf = 0x17;
    s.stride = 36;
    s.vertexCount = 3 * RING;
    for (uint32_t ring = 0; ring < 3; ++ring)
        for (uint32_t j = 0; j < RING; ++j) {
            const float a = 6.2831853f * (float)j / RING;
            const float v[9] = {10 * std::cos(a), 10 * std::sin(a), 20.0f * ((float)index + (float)ring / 2), 0,
                                std::cos(a), std::sin(a), 0, (float)j / RING, (float)(index * 2 + ring) / 8};
            uint8_t bytes[36];
            memcpy(bytes, v, 36);
            memcpy(bytes + 12, &ring, 4);
            s.vertices.insert(s.vertices.end(), bytes, bytes + 36);
        }
    s.groups = {1, 2, 1};
    s.matrixIndices = {1 + index, 1 + index, 2 + index, 2 + index};
    for (uint32_t ring = 0; ring < 2; ++ring)
        for (uint32_t j = 0; j < RING; ++j) {
            const uint16_t p0 = (uint16_t)(ring * RING + j), p1 = (uint16_t)(ring * RING + (j + 1) % RING);
            for (uint16_t i : {p0, p1, (uint16_t)(p1 + RING), p0, (uint16_t)(p1 + RING), (uint16_t)(p0 + RING)})
                s.indices.push_back(i);
        }
    s.indexCount = s.lod1Count = s.lod2Count = (uint32_t)s.indices.size();
    for (uint32_t ring : {0u, 2u})
        for (uint32_t j = 0; j < RING; ++j) {
            const uint32_t rec[3] = {ring * RING + j, index + ring / 2, j};
            const uint8_t* b = reinterpret_cast<const uint8_t*>(rec);
            s.extras.insert(s.extras.end(), b, b + 12);
        }
    g->m_geosets.push_back(std::move(s));
    return g;
}

std::unique_ptr<ModelSkeleton> Skeleton() {
    auto s = std::make_unique<ModelSkeleton>(L"parts\\skel.mdl");
    s->m_modelSignature = SIG;
    s->m_visualSignature = VIS;
    for (uint32_t i = 0; i < 9; ++i) {
        s->m_boneFlags.push_back(i ? 1 : 0);
        s->m_pivots.insert(s->m_pivots.end(), {0, 0, (float)i});
    }
    s->m_tracks.resize(9);
    s->m_visTracks.resize(2);
    const uint32_t point[6] = {0x51, 0, 0, 0, 3, 1};
    s->m_actionPoints.resize(24);
    memcpy(s->m_actionPoints.data(), point, 24);
    s->m_actionPointCount = 1;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    // Up to three visibility entries (track, type, index) for the part.
    std::vector<std::vector<uint32_t>> tracks;
    const uint32_t entries = input.Byte() % 4;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t track = input.Byte() % 3, type = input.Byte() % 6, index = input.Byte() % 4;
        if (tracks.size() <= track)
            tracks.resize(track + 1);
        tracks[track].insert(tracks[track].end(), {type, index});
    }
    const uint32_t flags = input.Byte() & 1 ? (uint32_t)MODEL_GEOMETRY_FLAG_COMBINED : 0;
    const std::vector<uint8_t> chunk = input.Rest();
    auto part = std::make_unique<ModelGeometry>(L"parts\\fuzz.mdl");
    part->m_texFiles = {L"a.tga", L"b.tga", L"c.tga"};
    part->m_amatFiles = {L"a.amat", L"b.amat"};
    if (ModelGeometryParse(part.get(), chunk.data(), chunk.data() + chunk.size()) != MODEL_LOAD_OK)
        return 0;
    part->m_visObjects = tracks;
    auto body = Tube(0), head = Tube(1);
    auto skel = Skeleton();
    ModelGeometry* parts[3] = {body.get(), part.get(), head.get()};
    ModelGeometry geom(L"");
    geom.m_flags = flags;
    uint32_t partFlags[3] = {};
    MdlCombineGeometry(&geom, 3, parts, skel.get(), nullptr, partFlags);

    FUZZ_CHECK(partFlags[0] == 0x100 && partFlags[2] == 0x200);
    uint32_t transforms = 0;
    for (uint32_t f : skel->m_boneFlags)
        transforms += (f & 0x10000000) ? 0 : 1;
    FUZZ_CHECK(skel->m_pivots.size() == skel->m_boneFlags.size() * 3);
    for (const ModelGeoset& g : geom.m_geosets) {
        FUZZ_CHECK(g.material < geom.m_layeredMtls.size() + geom.m_binaryMtls.mtls.size());
        FUZZ_CHECK(g.vertices.size() == (size_t)g.vertexCount * g.stride);
        FUZZ_CHECK(g.vertexCount <= 0x10000);
        for (uint32_t level = 0; level < 3; ++level) {
            uint32_t count = 0;
            const uint16_t* list = g.Lod(level, &count);
            FUZZ_CHECK(list >= g.indices.data() && list + count <= g.indices.data() + g.indices.size());
            for (uint32_t i = 0; i < count; ++i)
                FUZZ_CHECK(list[i] < g.vertexCount);
        }
        uint64_t sum = 0;
        for (uint32_t n : g.groups) {
            FUZZ_CHECK(n <= 4);
            sum += n;
        }
        FUZZ_CHECK(sum == g.matrixIndices.size());
        for (uint32_t t : g.matrixIndices)
            FUZZ_CHECK(t < transforms);
        for (uint32_t v = 0; v < g.vertexCount; ++v) {
            uint32_t group;
            memcpy(&group, &g.vertices[(size_t)v * g.stride + 12], 4);
            FUZZ_CHECK(group < g.groups.size());
        }
    }
    FUZZ_CHECK(geom.m_sClouds.size() == (size_t)geom.m_cloudCount * 22);
    FUZZ_CHECK(geom.m_emitters.size() == (size_t)geom.m_emitterCount * 80);
    FUZZ_CHECK(skel->m_actionPoints.size() == (size_t)skel->m_actionPointCount * 24);
    for (uint32_t i = 0; i < geom.m_emitterCount; ++i) {
        uint32_t point;
        memcpy(&point, &geom.m_emitters[(size_t)i * 80 + 16], 4);
        FUZZ_CHECK(point < skel->m_actionPointCount);
        FUZZ_CHECK(geom.m_emitterCloud[i] < geom.m_cloudCount);
    }
    // Cloth records: whole, with the combined material and bones that name
    // transforms of the cut skeleton.
    size_t at = 0;
    for (uint32_t i = 0; i < geom.m_clothCount; ++i) {
        FUZZ_CHECK(at + 46 <= geom.m_cloths.size());
        const uint8_t* rec = geom.m_cloths.data() + at;
        uint32_t groups, count, material, shapes;
        memcpy(&groups, rec, 4);
        memcpy(&count, rec + 4, 4);
        memcpy(&material, rec + 8, 4);
        memcpy(&shapes, rec + 30, 4);
        const size_t bytes = MdlClothRecordSize(rec);
        FUZZ_CHECK(at + bytes <= geom.m_cloths.size());
        FUZZ_CHECK(material < geom.m_layeredMtls.size() + geom.m_binaryMtls.mtls.size());
        for (uint32_t t = 0; t < count; ++t) {
            uint32_t bone;
            memcpy(&bone, rec + 46 + 4 * ((size_t)groups + t), 4);
            FUZZ_CHECK(bone < transforms);
        }
        at += bytes;
    }
    FUZZ_CHECK(at == geom.m_cloths.size());
    return 0;
}
