// Material shaders: re-creating a shader that exists already (the intern
// table finds the equal one, the new request is dropped) and the pass state
// the back end asks for once per pass, each beside a plain hash-map lookup of
// the same key bytes (a std::unordered_map from the request's bytes).
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/grshader.h"

namespace {

constexpr uint32_t LOOKUPS = 1000;
constexpr uint32_t LAYERS = 3;
const uint32_t OPS[LAYERS] = {0, 13, 13};
const uint32_t FLAGS[LAYERS] = {0x21, 0x21, 0x800};
const int32_t TEX_ARRAY[LAYERS] = {0, 1, 1};
const int32_t TEX_TRANSFORM[LAYERS] = {0, 0, 1};

// The request's bytes, as the intern table hashes them.
std::string KeyBytes() {
    std::string key;
    const uint32_t flags = 0x4;
    key.append(reinterpret_cast<const char*>(&flags), 4);
    key.append(reinterpret_cast<const char*>(OPS), sizeof(OPS));
    key.append(reinterpret_cast<const char*>(FLAGS), sizeof(FLAGS));
    key.append(reinterpret_cast<const char*>(TEX_ARRAY), sizeof(TEX_ARRAY));
    key.append(reinterpret_cast<const char*>(TEX_TRANSFORM), sizeof(TEX_TRANSFORM));
    return key;
}

}  // namespace

BENCH(grmat) {
    CIGrShader* held = IGrShaderLayersCreate(LAYERS, OPS, FLAGS, TEX_ARRAY, TEX_TRANSFORM, 0x4);
    // A map holding as many other keys as the table might in a scene.
    std::unordered_map<std::string, uint32_t> map;
    for (uint32_t i = 0; i < 200; ++i)
        map[std::to_string(i) + KeyBytes()] = i;
    map[KeyBytes()] = held->m_ddiId;

    uint32_t oursId = 0, theirsId = 0;
    BenchCompare(
        "re-creating an existing layer shader (intern hit)", "unordered_map lookup of its bytes",
        BenchPerItem("ns/request", LOOKUPS, 1e9),
        [&] {
            for (uint32_t i = 0; i < LOOKUPS; ++i) {
                CIGrShader* shader =
                    IGrShaderLayersCreate(LAYERS, OPS, FLAGS, TEX_ARRAY, TEX_TRANSFORM, 0x4);
                oursId = shader->m_ddiId;
                shader->DecRef();
            }
        },
        [&] {
            for (uint32_t i = 0; i < LOOKUPS; ++i) {
                const std::string key = KeyBytes();
                theirsId = map.find(key)->second;
            }
        },
        [&] { return oursId == theirsId; });

    uint32_t stages = 0, found = 0;
    BenchCompare(
        "IGrMaterialGetPassState of a three-layer shader", "unordered_map lookup of its bytes",
        BenchRate("passes/s", LOOKUPS),
        [&] {
            for (uint32_t i = 0; i < LOOKUPS; ++i) {
                uint32_t counts[1] = {8};
                GrStage records[8];
                uint32_t flags = 0, last = 0;
                IGrMaterialGetPassState(held->m_ddiId, 0, counts, records, &flags, &last);
                stages = counts[0];
                BenchKeep(records);
            }
        },
        [&] {
            const std::string key = KeyBytes();
            for (uint32_t i = 0; i < LOOKUPS; ++i)
                found = map.find(key)->second;
            BenchKeep(found);
        },
        [&] { return stages >= 2 && found == held->m_ddiId; });
    held->DecRef();
}
