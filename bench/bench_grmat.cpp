// Materials and their shaders: re-creating a shader and a whole material that
// exist already (the intern tables find the equal ones, the new request is
// dropped) and the pass state the back end asks for once per pass, each
// beside a plain hash-map lookup of the same key bytes (a std::unordered_map
// from the request's bytes).
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grshader.h"

namespace {

// Requests made inside one timed call. The same number goes to BenchPerItem and BenchRate, so the
// loops and the printed figures have to change together.
constexpr uint32_t LOOKUPS = 1000;
constexpr uint32_t LAYERS = 3;
// One entry per layer in each of the four arrays. Both the create calls and KeyBytes read them, so
// an edit here changes the two sides of the comparison alike.
const uint32_t OPS[LAYERS] = {0, 13, 13};
const uint32_t FLAGS[LAYERS] = {0x21, 0x21, 0x800};
const int32_t TEX_ARRAY[LAYERS] = {0, 1, 1};
const int32_t TEX_TRANSFORM[LAYERS] = {0, 0, 1};

// The request's bytes, as the intern table hashes them.
std::string KeyBytes() {
    // Every field has a fixed width, so the parts need no separators: 4 bytes of flags and four
    // arrays of 12 bytes make a key of 52 bytes.
    std::string key;
    // Has to equal the last argument of the IGrShaderLayersCreate calls below, or the map would be
    // keyed by a different request.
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
    // This reference is kept through both comparisons, so that the requests in the timed loop meet
    // a shader that exists already.
    CIGrShader* held = IGrShaderLayersCreate(LAYERS, OPS, FLAGS, TEX_ARRAY, TEX_TRANSFORM, 0x4);
    // A map holding as many other keys as the table might in a scene.
    std::unordered_map<std::string, uint32_t> map;
    // The decimal prefix makes the filler keys differ from one another and, at 53 to 55 bytes,
    // from the bare 52-byte key, while they share its long tail.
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
                // The id is read before DecRef gives back the reference this request took; after
                // that the pointer must not be used.
                oursId = shader->m_ddiId;
                shader->DecRef();
            }
        },
        [&] {
            for (uint32_t i = 0; i < LOOKUPS; ++i) {
                // Building the key is part of the timed cost here, once per request. The pass
                // state comparison below builds its key once, ahead of its loop.
                const std::string key = KeyBytes();
                // The result is used without a test against end(), because this very key was
                // inserted above.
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
                // Set anew in each round, so that every call starts from 8, the length of records,
                // whatever the last one left in counts[0].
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
    // Released only now, since the pass state loop and its check still read m_ddiId.
    held->DecRef();

    // A whole material: collage, layers shader and material found again.
    const GrColor grey{0xFF808080};
    HGrTexture textures[LAYERS];
    for (HGrTexture& texture : textures)
        texture = GrBuildTextureColor(&grey);
    HGrMaterial material =
        GrMaterialCreate(LAYERS, textures, OPS, FLAGS, TEX_ARRAY, TEX_TRANSFORM, 0x100, 2);
    // Nothing here releases this pointer; the material handle stays open until the comparison is
    // over, and the check compares addresses.
    const CIGrMaterial* heldMaterial = IGrMaterialFromHandle(material);
    std::string materialKey = KeyBytes();
    // The handle values themselves join the key, so the same textures must serve every request.
    materialKey.append(reinterpret_cast<const char*>(textures), sizeof(textures));
    std::unordered_map<std::string, const CIGrMaterial*> materials;
    // The fillers hold null, so a lookup that landed on one of them would fail the check against
    // heldMaterial.
    for (uint32_t i = 0; i < 200; ++i)
        materials[std::to_string(i) + materialKey] = nullptr;
    materials[materialKey] = heldMaterial;
    const CIGrMaterial* ours = nullptr;
    const CIGrMaterial* theirs = nullptr;
    BenchCompare(
        "re-creating an existing material (intern hit)", "unordered_map lookup of its bytes",
        BenchPerItem("ns/request", LOOKUPS, 1e9),
        [&] {
            for (uint32_t i = 0; i < LOOKUPS; ++i) {
                HGrMaterial again = GrMaterialCreate(LAYERS, textures, OPS, FLAGS, TEX_ARRAY,
                                                     TEX_TRANSFORM, 0x100, 2);
                // Taken while the handle is open and afterwards only compared, never followed.
                ours = IGrMaterialFromHandle(again);
                HandleClose(again);
            }
        },
        [&] {
            for (uint32_t i = 0; i < LOOKUPS; ++i) {
                std::string key = KeyBytes();
                key.append(reinterpret_cast<const char*>(textures), sizeof(textures));
                theirs = materials.find(key)->second;
            }
        },
        [&] { return ours == heldMaterial && theirs == heldMaterial; });
    HandleClose(material);
    for (HGrTexture texture : textures)
        HandleClose(texture);
}
