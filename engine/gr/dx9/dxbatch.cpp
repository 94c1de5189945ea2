// Draw batches (command 21): the items of one sorted model list, parsed into
// a linked list regrouped by vertex format within each group, then drawn
// material by material and pass by pass. Every state and constant goes
// through the caches in selected, so unchanged values cost no call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"

namespace {

// Built-in vertex-shader constants (index into selected.vsRegister).
enum : uint32_t {
    // A number n here is looked up as selected.vsRegister[n], giving a register word or 0xFFFFFFFF
    // when the shader does not use it. Numbers such as VS_LIGHT_DIR_DIFFUSE and VS_TEX_TRANS start
    // runs of eight (7 to 14, 39 to 46), and callers add a light or coordinate index to them.
    // SetPixelConstants uses the same numbering for its built-in values.
    VS_PROJECTION = 0,
    VS_VIEW = 1,
    VS_VIEW_PROJ = 2,
    VS_WORLD = 3,
    VS_WORLD_VIEW = 4,
    VS_WORLD_VIEW_PROJ = 5,
    VS_LIGHT_AMBIENT = 6,
    VS_LIGHT_DIR_DIFFUSE = 7,
    VS_LIGHT_DIR_DIR = 15,
    VS_LIGHT_PT_DIFFUSE = 23,
    VS_LIGHT_PT_POS = 31,
    VS_TEX_TRANS = 39,
    VS_CAMERA_POSITION = 47,
    VS_MODEL_COLOR = 48,
    VS_TIME = 49,
    VS_HAZE_COLOR = 50,
    VS_HAZE_HEIGHT = 51,
    VS_HAZE_PARAMS = 52,
    VS_BONES = 53,
};

// Material flags.
enum : uint32_t {
    MAT_DEPTH_TEST_OFF = 0x80,
    MAT_DEPTH_WRITE_OFF = 0x100,
    MAT_FACTOR_ITEM_COLOR = 0x20000,
    MAT_FACTOR_ZERO = 0x40000,
    MAT_LIT = 0x80000,
    MAT_DEPTH_SORTED_KEEP = 0x400000,
    // Three bits tested together: one of them being set is enough to turn depth writes off.
    MAT_NO_DEPTH_WRITE_ANY = 0x3800000,
    MAT_DEPTH_WRITE_UNSORTED = 0x4000000,
    MAT_DEPTH_BIAS_PER_PASS = 0x40000000,
};

// Item flags.
enum : uint32_t {
    ITEM_DEPTH_EQUAL = 0x4,
    ITEM_FIRST_PASS_COMPARE = 0x40,
    ITEM_NO_HAZE = 0x100,
    ITEM_NO_MULTISAMPLE = 0x200,
    ITEM_NO_DIR_LIGHTS = 0x1000,
    // A mask of three bits; SetDepthStates only asks whether at least one is set.
    ITEM_DEPTH_SORT = 0xE0000,
};

// Pass flags.
enum : uint32_t {
    PASS_NO_COLOR = 0x4,
    PASS_ALPHA_ONLY = 0x8,
    PASS_LESSEQUAL = 0x10,
    PASS_DEPTH_TEST_OFF = 0x20,
    PASS_DEPTH_WRITE_OFF = 0x40,
    PASS_BUMP = 0x400,
    PASS_TEX_TRANSFORMS = 0x800,
};

constexpr uint64_t TIME_CYCLE = 288000000000ull;  // eight hours of file time
// Parse enlarges s_entries by this many slots when it is full. Clearing the vector keeps its
// capacity, so later batches of similar size allocate nothing.
constexpr uint32_t ENTRY_GROWTH = 256;
constexpr uint32_t CHAINS = 4;

// One drawable item. The three pointers lead into the command record and own nothing, so an entry
// is usable only while that record stays in memory. A null geometry.vertices marks an item whose
// geometry could not be built.
struct Entry {
    const uint8_t* draw;
    const uint8_t* textures;
    const uint8_t* material;
    DxGeometry geometry;
    // Index of the following entry in s_entries, or -1 at the end. An index stays valid when the
    // vector grows and moves its elements, which a pointer would not.
    int32_t next;
};

// The list of the current batch, refilled by each Parse and walked by DxCmdDrawBatch. Both are
// static, so a second batch must not be parsed while one is being drawn.
std::vector<Entry> s_entries;
int32_t s_first = -1;

DxBatchTestHooks s_hooks;

uint64_t FileTime() {
    return s_hooks.fileTime ? s_hooks.fileTime() : TimeGetCurrentFileTime();
}

// A run of entries linked through Entry::next, in arrival order. A negative first means the chain
// is empty, and fvf then has no meaning.
struct Chain {
    uint32_t fvf;
    int32_t first;
    int32_t last;
};

// Appends the non-empty chains to the list, in order, and empties them.
void CloseChains(Chain* chains, int32_t* tail) {
    for (uint32_t c = 0; c < CHAINS; ++c) {
        if (chains[c].first < 0)
            continue;
        // A negative tail means nothing has been linked yet, so this chain supplies the head of
        // the list. Otherwise it is hung behind the last entry of the chain before it.
        if (*tail < 0)
            s_first = chains[c].first;
        else
            s_entries[size_t(*tail)].next = chains[c].first;
        *tail = chains[c].last;
        chains[c].first = chains[c].last = -1;
    }
}

// Walks the sub-commands of the record. Shader and texture commands only set the current material
// and textures, which later geometry commands pick up until they are replaced; each geometry
// command becomes an entry in one of the four chains. The chains are joined to the list whenever
// the item order changes, so regrouping never moves an item across groups.
void Parse(DxContext* context, const uint8_t* record) {
    const auto batch = DdiCmdRead<DdiCmdDrawBatch>(record);
    s_entries.clear();
    s_first = -1;
    Chain chains[CHAINS];
    for (Chain& chain : chains)
        chain = {0, -1, -1};
    int32_t tail = -1;
    const uint8_t* material = nullptr;
    const uint8_t* textures = nullptr;
    uint32_t group = 0;
    bool haveGroup = false;
    // totalBytes is counted from the start of the record and includes the batch header, which the
    // loop skips by starting at hdr.bytes.
    const uint8_t* term = record + batch.totalBytes;
    for (const uint8_t* curr = record + batch.hdr.bytes; curr < term;) {
        const DdiCmd header = DdiCmdRead<DdiCmd>(curr);
        // The size is what moves curr forward, so each command has to cover at least its own
        // header.
        ASSERT_TEXT(header.bytes >= sizeof(DdiCmd), "header.bytes >= sizeof(DdiCmd)");
        switch (header.type) {
            case DDI_CMD_DRAW_SHADER:
                material = curr;
                // A shader command applies to the geometry after it, so it may not be the last
                // command; the same holds for textures below.
                ASSERT_TEXT(curr + header.bytes != term, "curr != term");
                break;
            case DDI_CMD_DRAW_TEXTURES:
                textures = curr;
                ASSERT_TEXT(curr + header.bytes != term, "curr != term");
                break;
            case DDI_CMD_DRAW_DYNASET:
            case DDI_CMD_DRAW_GEOSET: {
                ASSERT_TEXT(material && textures, "material && textures");
                const auto item = DdiCmdRead<DdiCmdDrawGeometry>(curr);
                // Only neighbouring items are compared. Items of equal order that are separated by
                // another order form two groups and are not merged.
                if (haveGroup && item.order != group)
                    CloseChains(chains, &tail);
                haveGroup = true;
                group = item.order;
                Entry entry{curr, textures, material, {}, -1};
                bool built;
                if (header.type == DDI_CMD_DRAW_GEOSET) {
                    const auto shader = DdiCmdRead<DdiCmdDrawShader>(material);
                    built = DxBufferBuildGeoset(context, shader.flags, item, &entry.geometry);
                } else {
                    built = DxBufferBuildDynaset(context, item, &entry.geometry);
                }
                // The entry stays in the list so that indices and links remain regular; DrawEntry
                // returns early when it sees the null.
                if (!built)
                    entry.geometry.vertices = nullptr;
                if (s_entries.size() == s_entries.capacity())
                    s_entries.reserve(s_entries.size() + ENTRY_GROWTH);
                const auto index = int32_t(s_entries.size());
                s_entries.push_back(entry);
                const uint32_t fvf = entry.geometry.fvf;
                // Looks for the chain with this format or the first free one. The last chain is
                // taken without a comparison and so collects every further format. With formats A,
                // B, C, D, E, A for entries 0 to 5, the chains become 0-5, 1, 2 and 3-4, and the
                // list runs 0, 5, 1, 2, 3, 4.
                uint32_t c = 0;
                while (c < CHAINS - 1 && chains[c].first >= 0 && chains[c].fvf != fvf)
                    ++c;
                Chain& chain = chains[c];
                if (chain.first < 0) {
                    chain.first = index;
                    chain.fvf = fvf;
                } else {
                    s_entries[size_t(chain.last)].next = index;
                }
                chain.last = index;
                break;
            }
            default:
                ASSERT_TEXT(false, "No valid case for switch variable 'curr->type'");
                break;
        }
        curr += header.bytes;
    }
    // The last group has no following item to close it, so its chains are joined here.
    CloseChains(chains, &tail);
    if (tail >= 0)
        s_entries[size_t(tail)].next = -1;
}

// --- Matrices and constants -----------------------------------------------------------

void Multiply(const float* a, const float* b, float* out) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] +
                           a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, sizeof(r));
}

// Turns row-vector matrices into the form sent to the shaders, where each register holds one
// column and a transformed component is a single dot product with the position.
void Transpose(const float* m, float* out) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[j * 4 + i] = m[i * 4 + j];
    std::memcpy(out, r, sizeof(r));
}

// The inverse, or the zero matrix when the determinant is at most 1e-8.
void Inverse(const float* m, float* out) {
    // Cofactors are computed in double because they are differences of triple products, where
    // float would lose many digits.
    double inv[16];
    const double a[16] = {m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
                          m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
             a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
             a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
              a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
              a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The limit is absolute and does not adapt to the matrix scale: a uniform scale of 0.001 has a
    // determinant of 1e-9 and already gives the zero matrix. Callers get no failure result.
    if (std::fabs(det) <= 1e-8) {
        std::fill(out, out + 16, 0.0f);
        return;
    }
    for (int i = 0; i < 16; ++i)
        out[i] = float(inv[i] / det);
}

// Compares as floats and not as bytes: 0 and -0 count as equal, and a vector holding a NaN equals
// nothing, so it is sent again each time.
bool SameVector(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// The single-register set through the cache.
void SetVs(DxContext* context, uint32_t reg, const float* value) {
    ASSERT(reg < SHADER_MAX_VS_CONST);
    if (SameVector(context->vsConstantCache[reg], value))
        return;
    // The cache must change together with the device, or a later call would wrongly skip a value.
    std::memcpy(context->vsConstantCache[reg], value, 16);
    DxCheck(context->device->SetVertexShaderConstantF(reg, value, 1));
}

// A built-in constant of several registers (word: register | count << 16):
// the bone palette above the cache is always sent, the rest only when a
// vector changed.
void SetVsBlock(DxContext* context, uint32_t word, const float* vectors, uint32_t available) {
    // Splits the register word: 0x00040010 means four registers starting at register 16.
    const uint32_t reg = word & 0xFFFF;
    // Limits the count to the vectors the caller really has, so a shader that declares more
    // registers does not cause a read past the array.
    const uint32_t count = std::min(word >> 16, available);
    if (!count)
        return;
    // A block that does not fit wholly inside the cache is sent without a comparison, since there
    // is no room to remember its values.
    if (reg + count > SHADER_MAX_VS_CONST) {
        DxCheck(context->device->SetVertexShaderConstantF(reg, vectors, count));
        return;
    }
    bool same = true;
    // Stops at the first difference. One changed vector causes the whole block to be sent, which
    // keeps the update to a single call.
    for (uint32_t i = 0; i < count && same; ++i)
        same = SameVector(context->vsConstantCache[reg + i], vectors + size_t(i) * 4);
    if (same)
        return;
    std::memcpy(context->vsConstantCache[reg], vectors, size_t(count) * 16);
    DxCheck(context->device->SetVertexShaderConstantF(reg, vectors, count));
}

// Sets built-in constant number n when the pass uses it.
void SetBuiltin(DxContext* context, uint32_t n, const float* vectors, uint32_t available) {
    const uint32_t word = context->selected.vsRegister[n];
    if (word == 0xFFFFFFFF)
        return;
    // A single vector whose word carries a count of 0 or 1 is sent as one register. The block path
    // would send nothing for a count of 0.
    if (available == 1 && (word >> 16) <= 1)
        SetVs(context, word & 0xFFFF, vectors);
    else
        SetVsBlock(context, word, vectors, available);
}

void SetPs(DxContext* context, uint32_t reg, const float* value) {
    ASSERT(reg < SHADER_MAX_PS_CONST);
    if (SameVector(context->psConstantCache[reg], value))
        return;
    std::memcpy(context->psConstantCache[reg], value, 16);
    DxCheck(context->device->SetPixelShaderConstantF(reg, value, 1));
}

// Unpacks 0xAARRGGBB into red, green, blue, alpha order with a range of 0 to 1. For example,
// 0x80FF0040 becomes about 1.0, 0.0, 0.251, 0.502.
void ColorVector(uint32_t argb, float* out) {
    out[0] = float(argb >> 16 & 0xFF) / 255.0f;
    out[1] = float(argb >> 8 & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// Sends a render state only when it differs from *cached. This holds as long as nobody changes the
// same state on the device without updating that field.
void SetState(DxContext* context, D3DRENDERSTATETYPE state, uint32_t value, uint32_t* cached) {
    if (*cached == value)
        return;
    DxCheck(context->device->SetRenderState(state, value));
    *cached = value;
}

// --- The steps of one entry -------------------------------------------------------------

void ChooseLights(DxContext* context, const DdiCmdDrawGeometry& item) {
    DxSelected& sel = context->selected;
    sel.dirLightCount = sel.pointLightCount = 0;
    std::fill(std::begin(sel.dirLights), std::end(sel.dirLights), -1);
    std::fill(std::begin(sel.pointLights), std::end(sel.pointLights), -1);
    std::fill(std::begin(sel.ambient), std::end(sel.ambient), 0.0f);
    // Goes from bit 31 down to 0, so when there are more lights than slots the higher-numbered
    // ones are kept. A mask of 5 gives light 2 first, then light 0.
    for (uint32_t bit = 32; bit-- > 0;) {
        if (!(item.lightMask >> bit & 1))
            continue;
        const DxLight& light = context->lights[bit];
        ASSERT_TEXT(light.type == 0 || light.type == 1,
                    "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        if (light.type == 0) {
            if (sel.dirLightCount < DX_MAX_ITEM_LIGHTS && !(item.instanceFlags & ITEM_NO_DIR_LIGHTS))
                sel.dirLights[sel.dirLightCount++] = int32_t(bit);
        } else if (sel.pointLightCount < DX_MAX_ITEM_LIGHTS) {
            sel.pointLights[sel.pointLightCount++] = int32_t(bit);
        }
        // Ambient light is added for each light in the mask, including those that found no free
        // slot or were left out by ITEM_NO_DIR_LIGHTS.
        sel.ambient[0] += light.ambient[0];
        sel.ambient[1] += light.ambient[1];
        sel.ambient[2] += light.ambient[2];
        sel.ambient[3] += light.ambientW;
    }
}

// Sends the lights that ChooseLights selected, slot by slot. The i-th light goes to the i-th
// constant of each run of eight.
void SetLightConstants(DxContext* context) {
    DxSelected& sel = context->selected;
    SetBuiltin(context, VS_LIGHT_AMBIENT, sel.ambient, 1);
    for (uint32_t i = 0; i < sel.dirLightCount; ++i) {
        const DxLight& light = context->lights[sel.dirLights[i]];
        const float dir[4] = {light.vector[0], light.vector[1], light.vector[2], 0.0f};
        const float diffuse[4] = {light.colour[0], light.colour[1], light.colour[2],
                                  light.colourW};
        SetBuiltin(context, VS_LIGHT_DIR_DIR + i, dir, 1);
        SetBuiltin(context, VS_LIGHT_DIR_DIFFUSE + i, diffuse, 1);
    }
    for (uint32_t i = 0; i < sel.pointLightCount; ++i) {
        const DxLight& light = context->lights[sel.pointLights[i]];
        // The fourth component carries the reciprocal of invRange, with 0 standing in when
        // invRange is 0 so that no division by zero takes place.
        const float pos[4] = {light.vector[0], light.vector[1], light.vector[2],
                              light.invRange != 0.0f ? 1.0f / light.invRange : 0.0f};
        const float diffuse[4] = {light.colour[0], light.colour[1], light.colour[2], light.range};
        SetBuiltin(context, VS_LIGHT_PT_POS + i, pos, 1);
        SetBuiltin(context, VS_LIGHT_PT_DIFFUSE + i, diffuse, 1);
    }
    // With no directional light the first slot is cleared, because the registers would otherwise
    // still hold the light of an earlier item.
    if (!sel.dirLightCount) {
        const float zero[4] = {};
        SetBuiltin(context, VS_LIGHT_DIR_DIR, zero, 1);
        SetBuiltin(context, VS_LIGHT_DIR_DIFFUSE, zero, 1);
    }
}

// Works out depth function, write and test from four sources, then sends them through the cache.
// The order matters: later tests override what earlier ones chose.
void SetDepthStates(DxContext* context, uint32_t materialFlags, uint32_t itemFlags,
                    uint32_t passFlags, uint32_t pass) {
    DxSelected& sel = context->selected;
    uint32_t zFunc, zWrite, zEnable = 1;
    // Without depth use, pixels pass and nothing is written. The material, pass and item flags
    // further down still apply on top of this.
    if (context->depthDisabled) {
        zFunc = D3DCMP_ALWAYS;
        zWrite = 0;
    } else {
        // Later passes normally test for equality, so they touch only pixels whose depth matches
        // what is already stored. This needs the same vertex positions in every pass; the pass or
        // item flag selects the looser comparison instead.
        zFunc = pass > 0 && !(passFlags & PASS_LESSEQUAL) && !(itemFlags & ITEM_FIRST_PASS_COMPARE)
                    ? D3DCMP_EQUAL
                    : D3DCMP_LESSEQUAL;
        zWrite = 1;
        if (materialFlags & MAT_NO_DEPTH_WRITE_ANY)
            zWrite = 0;
        // MAT_DEPTH_WRITE_UNSORTED alone stops depth writes. Together with MAT_DEPTH_SORTED_KEEP
        // it stops them only for items with one of the ITEM_DEPTH_SORT bits, so an item without
        // those bits still writes.
        if ((materialFlags & MAT_DEPTH_WRITE_UNSORTED) &&
            (!(materialFlags & MAT_DEPTH_SORTED_KEEP) || (itemFlags & ITEM_DEPTH_SORT)))
            zWrite = 0;
    }
    if ((materialFlags & MAT_DEPTH_WRITE_OFF) || (passFlags & PASS_DEPTH_WRITE_OFF))
        zWrite = 0;
    if ((materialFlags & MAT_DEPTH_TEST_OFF) || (passFlags & PASS_DEPTH_TEST_OFF))
        zEnable = 0;
    // Applied last, so the item's request for equality wins even over the always-pass function
    // chosen when depth is disabled.
    if (itemFlags & ITEM_DEPTH_EQUAL)
        zFunc = D3DCMP_EQUAL;
    SetState(context, D3DRS_ZFUNC, zFunc, &sel.zFunc);
    SetState(context, D3DRS_ZWRITEENABLE, zWrite, &sel.zWrite);
    SetState(context, D3DRS_ZENABLE, zEnable, &sel.zEnable);
    float bias = 0.0f;
    // Each further pass is pulled a little closer to the viewer: pass 2 gets -2 / 65535, about
    // -0.00003. Other materials get 0, which also removes a bias left by an earlier one.
    if (pass > 0 && (materialFlags & MAT_DEPTH_BIAS_PER_PASS))
        bias = -float(pass) / 65535.0f;
    // SetRenderState takes an integer, so the float is handed over as its raw bits; a numeric
    // conversion would turn these small values into 0.
    uint32_t biasBits;
    std::memcpy(&biasBits, &bias, 4);
    SetState(context, D3DRS_DEPTHBIAS, biasBits, &sel.depthBias);
}

// Loads the view matrices when the view changes, then sends the view, world and bone constants.
// The constants are offered for every entry, even with an unchanged view, because another shader
// may expect them in other registers.
void SetTransforms(DxContext* context, const Entry& entry, const DdiCmdDrawGeometry& item) {
    DxSelected& sel = context->selected;
    // The matrices are kept per view id within a batch. EndBatch invalidates the id, so the next
    // batch queries them afresh even for the same view.
    if (item.viewId != sel.viewState) {
        const float* view = nullptr;
        const float* projection = nullptr;
        const float* eye = nullptr;
        DxQueryViewMatrices(item.viewId, &view, &projection, &eye);
        std::memcpy(sel.view, view, sizeof(sel.view));
        std::memcpy(sel.projection, projection, sizeof(sel.projection));
        sel.cameraPosition[0] = eye[0];
        sel.cameraPosition[1] = eye[1];
        sel.cameraPosition[2] = eye[2];
        sel.cameraPosition[3] = 1.0f;
        float planeMatrix[16];
        // planeMatrix is filled only when clip planes are on, and both branches that read it check
        // the same condition. Planes move by the inverse transpose of the matrix that moves
        // points, hence the inversion of view * projection.
        if (context->clipPlanes) {
            float vp[16], inverse[16];
            Multiply(sel.view, sel.projection, vp);
            Inverse(vp, inverse);
            Transpose(inverse, planeMatrix);
        }
        // Handles a device that is flagged as having no user clip planes, by bending the
        // projection. Only one plane can be expressed this way, as there is only one near plane to
        // replace.
        if (context->clipPlanes && (context->info.compatFlags & DX_COMPAT_NO_CLIP_PLANES)) {
            ASSERT_TEXT(context->clipPlanes == 1, "context->clipPlanes == 1");
            // The plane in clip space becomes the near plane: z' = plane . p.
            const float* p = context->clipPlaneArray.data();
            float clip[4];
            for (int c = 0; c < 4; ++c)
                clip[c] = p[0] * planeMatrix[c] + p[1] * planeMatrix[4 + c] +
                          p[2] * planeMatrix[8 + c] + p[3] * planeMatrix[12 + c];
            // An identity matrix with its third column replaced by the plane. Multiplying by it
            // leaves x, y and w alone and makes z the signed plane value, so Direct3D's clipping
            // at z below 0 removes the points behind the plane.
            float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            for (int r = 0; r < 4; ++r)
                m[r * 4 + 2] = clip[r];
            Multiply(sel.projection, m, sel.projection);
        } else if (context->clipPlanes && context->clipFrustumId != item.viewId) {
            IDxSetClipFrustum(context, planeMatrix, item.viewId);
        }
        // Must follow the clip plane step, since that may have changed the projection that goes
        // into this product.
        Multiply(sel.view, sel.projection, sel.viewProjection);
        sel.viewState = item.viewId;
    }
    float t[16];
    Transpose(sel.view, t);
    SetBuiltin(context, VS_VIEW, t, 4);
    Transpose(sel.projection, t);
    SetBuiltin(context, VS_PROJECTION, t, 4);
    Transpose(sel.viewProjection, t);
    SetBuiltin(context, VS_VIEW_PROJ, t, 4);

    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Vertices already transformed keep the identity as world matrix and need no bones. For the
    // rest, the first matrix of the submodel serves as world matrix.
    if (!entry.geometry.transformed) {
        uint32_t groupCount = 0;
        const float* matrices = nullptr;
        DxQuerySubmodelMatrices4(item.modelId, item.submodel, &groupCount, &matrices);
        ASSERT_TEXT(groupCount, "groupCount");
        std::memcpy(world, matrices, sizeof(world));
        const uint32_t bonesWord = sel.vsRegister[VS_BONES];
        if (bonesWord != 0xFFFFFFFF) {
            // Three registers per bone: the columns of the row-vector matrix.
            const uint32_t count = std::min(groupCount, (bonesWord >> 16) / 3);
            std::vector<float> bones(size_t(count) * 12);
            for (uint32_t b = 0; b < count; ++b) {
                const float* m = matrices + size_t(b) * 16;
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 4; ++k)
                        bones[size_t(b) * 12 + size_t(r) * 4 + size_t(k)] = m[k * 4 + r];
            }
            if (count)
                DxCheck(context->device->SetVertexShaderConstantF(bonesWord & 0xFFFF,
                                                                  bones.data(), count * 3));
        }
    }
    SetBuiltin(context, VS_CAMERA_POSITION, sel.cameraPosition, 1);
    float m[16];
    Transpose(world, t);
    SetBuiltin(context, VS_WORLD, t, 4);
    Multiply(world, sel.view, m);
    Transpose(m, t);
    SetBuiltin(context, VS_WORLD_VIEW, t, 4);
    Multiply(world, sel.viewProjection, m);
    Transpose(m, t);
    SetBuiltin(context, VS_WORLD_VIEW_PROJ, t, 4);
}

// Layout of one entry in item.constants. The array is walked in steps of exactly this size and
// read with memcpy, so it needs no particular alignment.
struct MaterialConst {
    uint32_t id;
    float value[4];
};
static_assert(sizeof(MaterialConst) == 20, "material constants are 20 bytes");

// Fills each pixel constant named in the pass map, which consists of pairs of constant number and
// register word. A value comes from the item's own constants, then from the device constants, or
// from the built-in values of this entry; if none supplies it, zero is sent.
void SetPixelConstants(DxContext* context, const DxPassInfo& info, const DdiCmdDrawGeometry& item) {
    const DxSelected& sel = context->selected;
    static const float ZERO[4] = {};
    uint32_t deviceCount = 0;
    const float* deviceConstants = nullptr;
    bool deviceRead = false;
    for (uint32_t i = 0; i < info.psConstCount; ++i) {
        const uint32_t number = info.psConstMap[2 * i];
        // The map's register word is register | count << 16; every value
        // here is one vector, sent to the first register.
        const uint32_t reg = info.psConstMap[2 * i + 1] & 0xFFFF;
        float value[4] = {};
        // Numbers from SHADER_BUILTIN_CONSTS upward are material constants, and their id is the
        // number with that base subtracted.
        if (number >= SHADER_BUILTIN_CONSTS) {
            const uint32_t id = number - SHADER_BUILTIN_CONSTS;
            const auto* items = static_cast<const uint8_t*>(item.constants);
            uint32_t lo = 0, hi = item.constantCount;
            // Binary search for the first id not below the wanted one, so the array must be sorted
            // by ascending id. With ids 2, 5, 9 and a search for 5, the bounds go from 0..3 to
            // 0..1 to 1..1, which finds index 1. Of equal ids the first is taken.
            while (lo < hi) {
                const uint32_t mid = (lo + hi) / 2;
                MaterialConst c;
                std::memcpy(&c, items + size_t(mid) * sizeof(c), sizeof(c));
                if (c.id < id)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            MaterialConst found{};
            // lo equals constantCount when each id is smaller than the wanted one or the array is
            // empty, so reading without this check would go past the end.
            if (lo < item.constantCount)
                std::memcpy(&found, items + size_t(lo) * sizeof(found), sizeof(found));
            if (lo < item.constantCount && found.id == id) {
                std::memcpy(value, found.value, 16);
            } else {
                // The device constants are fetched at most once per call, and only if the item
                // lacks a value.
                if (!deviceRead) {
                    DxQueryDeviceConstants(context, &deviceCount, &deviceConstants);
                    deviceRead = true;
                }
                // An id beyond the device's table leaves value at zero.
                if (id < deviceCount)
                    std::memcpy(value, deviceConstants + size_t(id) * 4, 16);
            }
        } else {
            // Guards the use of dirLights[0], which holds -1 while no directional light is
            // selected. The pixel shader sees only this first one, the highest-numbered of the
            // item.
            const bool dir = sel.dirLightCount && !(item.instanceFlags & ITEM_NO_DIR_LIGHTS);
            switch (number) {
                case VS_LIGHT_AMBIENT:
                    std::memcpy(value, sel.ambient, 16);
                    break;
                case VS_LIGHT_DIR_DIFFUSE:
                    if (dir) {
                        const DxLight& light = context->lights[sel.dirLights[0]];
                        const float c[4] = {light.colour[0], light.colour[1], light.colour[2],
                                            light.colourW};
                        std::memcpy(value, c, 16);
                    }
                    break;
                case VS_LIGHT_DIR_DIR:
                    if (dir) {
                        const DxLight& light = context->lights[sel.dirLights[0]];
                        const float d[4] = {light.vector[0], light.vector[1], light.vector[2], 0};
                        std::memcpy(value, d, 16);
                    }
                    break;
                case VS_MODEL_COLOR:
                    ColorVector(item.color, value);
                    break;
                case VS_HAZE_COLOR:
                    std::memcpy(value, context->hazeColor, 16);
                    break;
                // Built-in numbers without a pixel shader value here, such as the matrices, are
                // sent as zero so that the register does not keep an older value.
                default:
                    std::memcpy(value, ZERO, 16);
                    break;
            }
        }
        SetPs(context, reg, value);
    }
}

// Asks for the texture matrices of the model and sends one for each coordinate set that has a
// transform. If the query returns no array, the constants stay as they were.
void SetTexTransforms(DxContext* context, const DxPassInfo& info, const DdiCmdDrawGeometry& item) {
    const uint32_t count = context->selected.texCoordCount;
    uint32_t sourceCoords3d[7] = {};
    ASSERT_TEXT(count <= 7, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    // Marks which coordinate sets are generated with three components. A pass without a coords
    // array counts as having none.
    for (uint32_t i = 0; i < count; ++i)
        sourceCoords3d[i] = info.coords && (info.coords[i] & DX_TEXGEN_TRANSFORM_3D) ? 1 : 0;
    const float* out = nullptr;
    DxQueryTexTransforms(item.modelId, count, info.texTransforms, sourceCoords3d, &out);
    if (!out)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        // A negative entry means this coordinate set has no transform, so its slot in the result
        // is not read.
        if (info.texTransforms[i] < 0)
            continue;
        float t[16];
        Transpose(out + size_t(i) * 16, t);
        SetBuiltin(context, VS_TEX_TRANS + i, t, 4);
    }
}

// Sets the 2x2 bump matrices, four floats per coordinate set, with the coordinate index doubling
// as texture stage. They are stage states and not shader constants, and they do not pass through a
// cache.
void SetBumpMatrices(DxContext* context, const DxPassInfo& info, const DdiCmdDrawGeometry& item) {
    const uint32_t count = context->selected.texCoordCount;
    const float* out = nullptr;
    DxQueryExtraMatrices2(item.modelId, count, info.texTransforms, &out);
    if (!out)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        // Only entries that are not negative and carry bit 0x100 have a bump matrix.
        if (info.texTransforms[i] < 0 || !(uint32_t(info.texTransforms[i]) & 0x100))
            continue;
        const float* m = out + size_t(i) * 4;
        // Tests the raw bits, because a float with all bits set is a NaN and a float comparison
        // with it could not detect it.
        uint32_t first;
        std::memcpy(&first, m, 4);
        ASSERT_TEXT(first != 0xFFFFFFFF, "perturbMatrix[coord][0][0] != -1");
        ASSERT_TEXT(std::fabs(m[0]) <= 1.0f, "fabs(perturbMatrix[coord][0][0]) <= 1.0f");
        ASSERT_TEXT(std::fabs(m[1]) <= 1.0f, "fabs(perturbMatrix[coord][0][1]) <= 1.0f");
        ASSERT_TEXT(std::fabs(m[2]) <= 1.0f, "fabs(perturbMatrix[coord][1][0]) <= 1.0f");
        ASSERT_TEXT(std::fabs(m[3]) <= 1.0f, "fabs(perturbMatrix[coord][1][1]) <= 1.0f");
        const D3DTEXTURESTAGESTATETYPE states[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                                    D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11};
        for (int k = 0; k < 4; ++k) {
            DWORD bits;
            std::memcpy(&bits, &m[k], 4);
            DxCheck(context->device->SetTextureStageState(i, states[k], bits));
        }
    }
}

// Totals for one batch, kept locally and handed to the global counters once in EndBatch.
struct Counters {
    uint32_t drawCalls;
    uint32_t materials;
    uint32_t passes;
};

// Draws one entry in one pass. Light selection comes before the vertex shader, which depends on
// the light counts, and the shader comes before the constants, which need its register map.
// Buffers and the draw call come last.
void DrawEntry(DxContext* context, const Entry& entry, const DxPassInfo& info, uint32_t pass,
               bool materialChanged, Counters* counters) {
    DxSelected& sel = context->selected;
    if (!entry.geometry.vertices)
        return;
    const auto item = DdiCmdRead<DdiCmdDrawGeometry>(entry.draw);
    const auto material = DdiCmdRead<DdiCmdDrawShader>(entry.material);
    const uint32_t fvf = entry.geometry.fvf;

    // Textures are bound again at the start of a pass or when the texture command differs. The
    // command pointers are compared and not their contents, so two equal commands still cause a
    // new binding.
    if (materialChanged || entry.textures != sel.textures || pass != sel.pass) {
        const auto textures = DdiCmdRead<DdiCmdDrawTextures>(entry.textures);
        uint32_t layerCount = 0;
        const uint32_t* layerIds = nullptr;
        DxQueryIdList(textures.collageId, &layerCount, &layerIds);
        uint32_t ids[SHADER_MAX_STAGES];
        for (uint32_t i = 0; i < info.samplerCount; ++i) {
            const int32_t layer = info.textureSlots ? info.textureSlots[i] : -1;
            // The invalid id is the starting value, so a sampler without a slot, or with a slot
            // beyond the list, is bound without a texture.
            ids[i] = DDI_INVALID_ID;
            if (layer < 0)
                continue;
            if (uint32_t(layer) < layerCount) {
                ids[i] = layerIds[layer];
                continue;
            }
            // The slot comes from the material file's compiled shaders: the
            // sampler draws without a texture.
            const uint64_t key = uint64_t(textures.collageId) << 32 | uint32_t(layer);
            std::vector<uint64_t>& reported = context->reportedSlots;
            if (std::find(reported.begin(), reported.end(), key) == reported.end()) {
                reported.push_back(key);
                LogMsgA(2, "Sampler %u of material %u names texture %u of %u; drawn without "
                        "texture.", i, material.shaderId, uint32_t(layer), layerCount);
            }
        }
        IDxTextureBind(context, info.samplerCount, ids, textures.distance);
        sel.textures = entry.textures;
        sel.pass = pass;
        // Counts texture bindings, so a change of textures within one pass adds another. Materials
        // are counted by the same event, but only in pass 0.
        counters->passes += 1;
        if (!pass)
            counters->materials += 1;
    }

    // Vertices with their own diffuse colour take no lights. The zero counts then reach the shader
    // choice in place of those of an earlier entry.
    if ((material.flags & MAT_LIT) && !(fvf & D3DFVF_DIFFUSE)) {
        ChooseLights(context, item);
    } else {
        sel.dirLightCount = sel.pointLightCount = 0;
    }
    IDxShaderSetVertexShader(context, material.shaderId, item.instanceFlags, pass, fvf,
                             sel.dirLightCount, sel.pointLightCount, item.constantCount,
                             item.constants, sel.vsRegister);
    if (material.flags & MAT_LIT)
        SetLightConstants(context);

    // PASS_NO_COLOR takes precedence over PASS_ALPHA_ONLY. The value 15 enables all four channels.
    const uint32_t colorWrite = (info.passFlags & PASS_NO_COLOR)     ? 0
                                : (info.passFlags & PASS_ALPHA_ONLY) ? uint32_t(D3DCOLORWRITEENABLE_ALPHA)
                                                                     : 15;
    SetState(context, D3DRS_COLORWRITEENABLE, colorWrite, &sel.colorWrite);
    // MAT_FACTOR_ZERO wins if both flags are set. With neither flag, the previous texture factor
    // stays in place.
    if (material.flags & MAT_FACTOR_ZERO)
        SetState(context, D3DRS_TEXTUREFACTOR, 0, &sel.textureFactor);
    else if (material.flags & MAT_FACTOR_ITEM_COLOR)
        SetState(context, D3DRS_TEXTUREFACTOR, item.color, &sel.textureFactor);

    float color[4];
    ColorVector(item.color, color);
    SetBuiltin(context, VS_MODEL_COLOR, color, 1);

    // Switching haze off for the context is treated as if each item had ITEM_NO_HAZE, so one
    // comparison covers both sources.
    const uint32_t itemFlags = item.instanceFlags | (context->hazeEnabled ? 0u : uint32_t(ITEM_NO_HAZE));
    if (itemFlags != sel.itemFlags) {
        // The exclusive-or leaves only the bits that differ from the last entry, so each render
        // state is sent only when its own flag flips.
        const uint32_t changed = itemFlags ^ sel.itemFlags;
        if (changed & ITEM_NO_HAZE)
            DxCheck(context->device->SetRenderState(D3DRS_FOGENABLE, !(itemFlags & ITEM_NO_HAZE)));
        if ((changed & ITEM_NO_MULTISAMPLE) && context->multiSampleType)
            DxCheck(context->device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,
                                                    !(itemFlags & ITEM_NO_MULTISAMPLE)));
        sel.itemFlags = itemFlags;
    }
    SetDepthStates(context, material.flags, item.instanceFlags, info.passFlags, pass);

    SetBuiltin(context, VS_HAZE_COLOR, context->hazeColor, 1);
    SetBuiltin(context, VS_HAZE_HEIGHT, context->hazeHeight, 1);
    SetBuiltin(context, VS_HAZE_PARAMS, context->hazeParams, 1);

    SetTransforms(context, entry, item);
    if (info.psConstMap && info.psConstCount)
        SetPixelConstants(context, info, item);

    // The remainder is taken on the integer, before any conversion, because a full file time is
    // far too large for a float. The result runs from 0 to just below 28800 seconds, where a float
    // still resolves about 1/512 of a second, and then starts again at 0.
    const float t = float(double(FileTime() % TIME_CYCLE) / 10000000.0);
    const float time[4] = {t, t, t, t};
    SetBuiltin(context, VS_TIME, time, 1);

    if ((info.passFlags & PASS_TEX_TRANSFORMS) && info.texTransforms)
        SetTexTransforms(context, info, item);
    if ((info.passFlags & PASS_BUMP) && info.texTransforms)
        SetBumpMatrices(context, info, item);

    DxBufferSetStream(context, entry.geometry.vertices);
    uint32_t firstVertex, vertexCount;
    DxBufferRange(entry.geometry.vertices, &firstVertex, &vertexCount);
    HRESULT result;
    if (entry.geometry.indices) {
        DxBufferSetIndices(context, entry.geometry.indices);
        uint32_t firstIndex, indexCount;
        DxBufferRange(entry.geometry.indices, &firstIndex, &indexCount);
        // The first vertex is passed as base index, so the indices count from the start of this
        // geometry's own range in the vertex buffer. Three indices make a triangle: 36 give 12.
        result = context->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(firstVertex), 0,
                                                       entry.geometry.vertexCount, firstIndex,
                                                       indexCount / 3);
    } else {
        result = context->device->DrawPrimitive(D3DPT_TRIANGLELIST, firstVertex, vertexCount / 3);
    }
    // A hook replaces the result after the real call has been made, so tests can bring about the
    // two error cases below.
    if (s_hooks.drawResult)
        result = s_hooks.drawResult(context, result);
    // The flags end the loop in DxCmdDrawBatch. Other failures are not recorded, and the call is
    // counted either way.
    if (result == D3DERR_DRIVERINTERNALERROR)
        context->driverError = 1;
    else if (result == D3DERR_DEVICELOST)
        context->devLost = 1;
    counters->drawCalls += 1;
}

// Clears the device bindings and the matching fields of selected together, so that both agree
// again. Render states and shader constants are left alone, as the device keeps them and their
// caches stay valid for the next batch.
void EndBatch(DxContext* context, const Counters& counters) {
    DxSelected& sel = context->selected;
    DxCheck(context->device->SetStreamSource(0, nullptr, 0, 0));
    DxCheck(context->device->SetIndices(nullptr));
    context->drawInBatch = 0;
    IDxTextureUnbindAll(context);
    DxCheck(context->device->SetPixelShader(nullptr));
    DxCheck(context->device->SetVertexShader(nullptr));
    // The textures and shader fields point into the command record. If kept, they could match a
    // new record placed at the same address and suppress a binding that is needed.
    sel.textures = nullptr;
    sel.viewState = 0xFFFFFFFF;
    sel.indexBuffer = nullptr;
    sel.shader = nullptr;
    sel.vertexBuffer = nullptr;
    sel.stride = 0;
    context->currentVertexShader = nullptr;
    context->currentPixelShader = nullptr;
    DxAddCounter(GR_COUNTER_DRAW_CALLS, counters.drawCalls);
    DxAddCounter(GR_COUNTER_MATERIALS, counters.materials);
    DxAddCounter(GR_COUNTER_MATERIAL_PASSES, counters.passes);
}

}  // namespace

// The hooks are copied, so the caller's structure need not outlive the call. Null removes all of
// them.
void DxBatchSetTestHooks(const DxBatchTestHooks* hooks) {
    s_hooks = hooks ? *hooks : DxBatchTestHooks{};
}

// Sets the cached values to match a device in its starting state. A value here that differs from
// the device would make SetState skip a call that is needed.
void DxBatchResetSelected(DxContext* context) {
    DxSelected& sel = context->selected;
    const float camera[4] = {0, 0, 0, 1};
    std::memcpy(sel.cameraPosition, camera, sizeof(camera));
    sel.textures = nullptr;
    // No colour mask computed in DrawEntry has this value, so the first draw is certain to send
    // one.
    sel.colorWrite = 0xFFFFFFFF;
    sel.textureFactor = 0xFFFFFFFF;
    sel.depthBias = 0;
    sel.zFunc = D3DCMP_LESSEQUAL;
    sel.zWrite = 1;
    sel.zEnable = 1;
    // Stands for no view, so the first entry drawn loads its matrices.
    sel.viewState = 0xFFFFFFFF;
    sel.ambientColor = 0;
    sel.item = nullptr;
    std::fill(std::begin(sel.ambient), std::end(sel.ambient), 0.0f);
    sel.dirLightCount = sel.pointLightCount = 0;
    std::fill(std::begin(sel.dirLights), std::end(sel.dirLights), -1);
    std::fill(std::begin(sel.pointLights), std::end(sel.pointLights), -1);
    // The device starts with D3DRS_FOGENABLE off: as an item without haze.
    sel.itemFlags = ITEM_NO_HAZE;
    std::fill(std::begin(sel.projection), std::end(sel.projection), 0.0f);
    std::fill(std::begin(sel.view), std::end(sel.view), 0.0f);
    std::fill(std::begin(sel.viewProjection), std::end(sel.viewProjection), 0.0f);
    sel.pass = 0;
    sel.shader = nullptr;
    sel.samplerCount = sel.texCoordCount = 0;
    std::fill(std::begin(sel.vsRegister), std::end(sel.vsRegister), 0u);
}

// Runs one batch command: opens the scene if needed, parses the record, then draws runs of entries
// that share a material, repeating each run once per pass. A lost device or a driver error stops
// the drawing, but EndBatch still clears the bindings.
uint32_t DxCmdDrawBatch(DxContext* context, const uint8_t* record) {
    if (!context->device)
        return DX_NO_DEVICE;
    if (!context->inScene) {
        const uint32_t opened = DxOpenScene(context);
        if (opened != DX_OK)
            return opened;
    }
    // Tested after the scene has been opened, so a loss noticed while opening it is caught here as
    // well.
    if (context->devLost)
        return DX_LOST;
    DxSelected& sel = context->selected;
    const auto batch = DdiCmdRead<DdiCmdDrawBatch>(record);
    if (batch.ambient != sel.ambientColor) {
        DxCheck(context->device->SetRenderState(D3DRS_AMBIENT, batch.ambient));
        sel.ambientColor = batch.ambient;
    }
    Parse(context, record);
    // An empty batch returns before drawInBatch is set, so there is nothing for EndBatch to undo.
    if (s_first < 0)
        return DX_OK;
    if (context->driverError)
        return DX_DRIVER_ERROR;

    context->drawInBatch = 1;
    Counters counters{};
    bool needSelect = true;
    uint32_t pass = 0;
    // cur is the first entry of the current material run, where each further pass starts again;
    // index is the entry to draw next.
    int32_t cur = s_first;
    int32_t index = s_first;
    DxPassInfo info{};
    bool materialChanged = false;
    // Suppose entries 0 and 1 share a material with two passes and entry 2 has one pass. Pass 0
    // draws 0 and 1; reaching 2 with needSelect false returns to 0, and pass 1 draws 0 and 1
    // again. Now needSelect is true, so 2 starts a new run, and the end of the list leaves the
    // loop.
    while (!context->devLost && !context->driverError) {
        const Entry* entry = index >= 0 ? &s_entries[size_t(index)] : nullptr;
        sel.item = entry ? entry->draw : nullptr;
        // The end of the list counts as a change of material, so the last run gets its remaining
        // passes too. Shader commands are compared by address, so two commands with the same
        // shader id form separate runs.
        if (!entry || entry->material != sel.shader) {
            if (needSelect) {
                if (!entry)
                    break;
                cur = index;
                sel.shader = entry->material;
                pass = 0;
            } else {
                index = cur;
                entry = &s_entries[size_t(index)];
                sel.item = entry->draw;
                ++pass;
            }
            const auto material = DdiCmdRead<DdiCmdDrawShader>(entry->material);
            info = DxPassInfo{};
            // Starts as 1, so the run ends with this pass unless IDxShaderBeginPass says that more
            // follow.
            uint32_t lastPass = 1;
            // If the pass cannot begin, this entry is passed over. Clearing sel.shader makes the
            // next entry select its material from pass 0, even if it uses the same shader command.
            if (!IDxShaderBeginPass(context, material.shaderId, pass, &info, &lastPass)) {
                needSelect = true;
                sel.shader = nullptr;
                index = entry->next;
                continue;
            }
            needSelect = lastPass != 0;
            sel.samplerCount = info.samplerCount;
            sel.texCoordCount = info.coordCount;
            // Makes the first entry of a pass bind its textures even if the texture command is
            // unchanged, because the new pass may map its samplers to other slots.
            materialChanged = true;
        }
        DrawEntry(context, *entry, info, pass, materialChanged, &counters);
        materialChanged = false;
        index = entry->next;
    }
    EndBatch(context, counters);
    // A driver error is reported ahead of a lost device when both flags are set.
    if (context->driverError)
        return DX_DRIVER_ERROR;
    return context->devLost ? DX_LOST : DX_OK;
}
