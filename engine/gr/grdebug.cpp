/*
 * Builds the flat-coloured materials that the debug modes draw with and answers, draw by draw,
 * which of them to use. GrDebugCreate picks a factory, which makes one-colour textures, builds
 * materials from them and stores each material's draw values in the object's entries. After that
 * GetMaterial only asks the subclass's Select for an index and copies stored values, so a factory
 * must fill the entries in the order its Select expects. The creator holds the first reference and
 * gives it back through GrDebugRelease.
 */
#include "engine/gr/grdebug.h"

#include "base/os/oserr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"

namespace {

constexpr uint32_t FLAG_NO_DEPTH_TEST = 0x80;
constexpr uint32_t FLAG_NO_DEPTH_WRITE = 0x100;
// Three bits, 0x20000, 0x40000 and 0x80000; one of them is enough for a draw to count as sorted.
constexpr uint32_t TRIANGLE_SORTING = 0xE0000;
constexpr uint32_t SHADER_WORD_MARKED = 0x4000000;
constexpr uint32_t MAX_LAYERS = 2;

// Modes 2-4: entry 1 for draws without depth test.
class CGrDebugOverrideTwo : public GrDebugOverride {
public:
    explicit CGrDebugOverrideTwo(uint32_t forceClear) : GrDebugOverride(forceClear, 2) {}

protected:
    size_t Select(uint32_t, uint32_t flags) const override {
        return (flags & FLAG_NO_DEPTH_TEST) ? 1 : 0;
    }
};

// Mode 5: grey for plain draws, red for marked shaders, magenta for sorted
// triangles; the second of each pair for draws without depth test.
class CGrDebugOverrideSix : public GrDebugOverride {
public:
    CGrDebugOverrideSix() : GrDebugOverride(0, 6) {}

protected:
    size_t Select(uint32_t shaderWord, uint32_t flags) const override {
        // Sorting is tested first and wins over a marked shader: flags 0x20080 give 4 + 1 = 5
        // whatever the shader word holds.
        const size_t base = (flags & TRIANGLE_SORTING)           ? 4
                            : (shaderWord & SHADER_WORD_MARKED) ? 2
                                                                : 0;
        return base + ((flags & FLAG_NO_DEPTH_TEST) ? 1 : 0);
    }
};

// A 4 x 4 texture of one colour.
HGrTexture SolidTexture(uint32_t argb) {
    // A DXT1 block takes 8 bytes and covers 4 x 4 texels, so these two words are the whole image.
    uint32_t block[2];
    ImgPrecSolidColorBlock(block, argb, true);
    const void* levels[2] = {block, nullptr};
    const uint32_t dims[2] = {4, 4};
    return IGrTextureCreate(levels, GR_FORMAT_DXT1, dims, 1, 0);
}

struct Layers {
    uint32_t count;
    uint32_t ops[MAX_LAYERS];
    uint32_t flags[MAX_LAYERS];
    bool hasFlags;
};

// Reads the draw values once, here, so that GetMaterial need not touch the material again. The
// textures array must hold layers.count handles, at most MAX_LAYERS.
void MakeEntry(GrDebugEntry* entry, const Layers& layers, const HGrTexture* textures,
               uint32_t materialFlags) {
    const int32_t words[MAX_LAYERS] = {-1, -1};
    entry->m_material =
        IGrMaterialCreate(layers.count, textures, layers.ops, layers.hasFlags ? layers.flags : nullptr,
                          words, nullptr, materialFlags, 0);
    ASSERT_TEXT(entry->m_material, "material");
    uint32_t sortOrder;
    IGrMaterialGetDrawValues(entry->m_material, &entry->shaderId, &entry->shaderWord,
                             &entry->collageId, &entry->flags, &sortOrder);
}

// Modes 2-4: both entries over the same textures, flags 0x100 then 0x180.
GrDebugOverride* MakeTwo(uint32_t forceClear, const Layers& layers, const uint32_t* colors) {
    auto* object = new CGrDebugOverrideTwo(forceClear);
    HGrTexture textures[MAX_LAYERS] = {};
    for (uint32_t i = 0; i < layers.count; ++i)
        textures[i] = SolidTexture(colors[i]);
    MakeEntry(&object->m_entries[0], layers, textures, FLAG_NO_DEPTH_WRITE);
    MakeEntry(&object->m_entries[1], layers, textures, FLAG_NO_DEPTH_WRITE | FLAG_NO_DEPTH_TEST);
    // Closed only now because both entries are built from the same handles.
    for (uint32_t i = 0; i < layers.count; ++i)
        HandleClose(textures[i]);
    return object;
}

GrDebugOverride* MakeSix() {
    static const uint32_t COLORS[6] = {0xFFE0E0E0, 0xFF00A0FF, 0xFFFF0000,
                                       0xFFFF0000, 0xFFE000E0, 0xFFE000E0};
    const Layers layers{1, {0, 0}, {0x22, 0}, true};
    auto* object = new CGrDebugOverrideSix;
    for (size_t i = 0; i < 6; ++i) {
        HGrTexture texture = SolidTexture(COLORS[i]);
        // Odd entries drop the depth test, to match the + 1 in Select: entry 2 gets 0x100 and
        // entry 3 gets 0x180.
        MakeEntry(&object->m_entries[i], layers, &texture,
                  FLAG_NO_DEPTH_WRITE | ((i & 1) ? FLAG_NO_DEPTH_TEST : 0));
        HandleClose(texture);
    }
    return object;
}

}  // namespace

GrDebugOverride::~GrDebugOverride() {
    ASSERT_TEXT(!m_refCount, "!m_refCount");
    // Counts down with an unsigned index: the test comes before the decrement, so entry 0 is
    // handled and the loop then stops.
    for (size_t i = m_entries.size(); i-- > 0;) {
        ASSERT_TEXT(m_entries[i].m_material, "m_material");
        HandleClose(m_entries[i].m_material);
    }
}

void GrDebugOverride::GetMaterial(uint32_t* shaderId, uint32_t* shaderWord, uint32_t* collageId,
                                  uint32_t* flags) const {
    // The index must be taken before the writes below, since the same variables carry the draw's
    // own values in and the entry's values out.
    const GrDebugEntry& entry = m_entries[Select(*shaderWord, *flags)];
    ASSERT_TEXT(entry.m_material, "m_material");
    *shaderId = entry.shaderId;
    *shaderWord = entry.shaderWord;
    *collageId = entry.collageId;
    *flags = entry.flags;
}

GrDebugOverride* GrDebugCreate(uint32_t mode, uint32_t device) {
    GrDebugOverride* object = nullptr;
    switch (mode) {
        case 2: {
            const uint32_t colors[1] = {0xFF202020};
            object = MakeTwo(1, Layers{1, {3, 0}, {0, 0}, false}, colors);
            break;
        }
        case 3: {
            const uint32_t colors[2] = {0xFF202020, 0xFF202020};
            object = MakeTwo(1, Layers{2, {3, 3}, {0, 0x400000}, true}, colors);
            break;
        }
        case 4: {
            const uint32_t colors[2] = {0xFFE0E0FF, 0xFF303040};
            object = MakeTwo(0, Layers{2, {0, 0}, {0x22, 0x400000}, true}, colors);
            break;
        }
        case 5:
            object = MakeSix();
            break;
        default:
            break;
    }
    if (device == DDI_INVALID_ID)
        device = GrDeviceGetDefaultId();
    // This only queues the record in queue 1; the display changes when that device next flushes.
    if (device != DDI_INVALID_ID) {
        DdiCmdWrite(IGrDeviceAllocCommand(device, 1, sizeof(DdiCmdOnOff)),
                    DdiCmdOnOff{{sizeof(DdiCmdOnOff), DDI_CMD_PERF_HUD}, mode == 1 ? 1u : 0u});
    }
    return object;
}

void GrDebugRelease(GrDebugOverride* object) {
    if (!object)
        return;
    ASSERT(object->m_refCount);
    if (--object->m_refCount == 0)
        delete object;
}

// Flags are added, not replaced, so a depth clear that was asked for still happens. Without an
// override, or with one that does not force clears, both values stay as they came.
void GrDebugAdjustClear(const GrDebugOverride* object, uint32_t* flags, uint32_t* color) {
    if (!object || !object->m_forceClear)
        return;
    *flags |= GR_CLEAR_COLOR;
    *color = 0x00000080;
}
