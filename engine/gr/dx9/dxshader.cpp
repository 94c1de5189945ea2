// Shader objects and the state caches. Each material a context draws gets
// one object (compiled shaders first, else fixed-function stages) that sets
// the states of its passes. Render, sampler and texture-stage states go
// through caches that know each state's default: a block names the states a
// pass wants away from default, and everything it leaves out returns to its
// default. Vertex shaders come from the shader cache with their constant
// maps; material constants go through a copy of the registers as last sent.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9_int.h"

namespace {

// The defaults the chunk check shares, by number; here by the runtime's names.
constexpr bool IsDefault(const DxStateDefault& d, uint32_t state, uint32_t value) {
    return d.state == state && d.value == value;
}
// Pins the order as well as the values of the shared table: adding, moving or changing an entry
// stops the build until this list agrees with it.
static_assert(IsDefault(DX_RS_DEFAULTS[0], D3DRS_FILLMODE, D3DFILL_SOLID) &&
              IsDefault(DX_RS_DEFAULTS[1], D3DRS_ALPHATESTENABLE, 0) &&
              IsDefault(DX_RS_DEFAULTS[2], D3DRS_SRCBLEND, D3DBLEND_ONE) &&
              IsDefault(DX_RS_DEFAULTS[3], D3DRS_DESTBLEND, D3DBLEND_ZERO) &&
              IsDefault(DX_RS_DEFAULTS[4], D3DRS_CULLMODE, D3DCULL_CCW) &&
              IsDefault(DX_RS_DEFAULTS[5], D3DRS_ALPHAREF, 0) &&
              IsDefault(DX_RS_DEFAULTS[6], D3DRS_ALPHAFUNC, D3DCMP_ALWAYS) &&
              IsDefault(DX_RS_DEFAULTS[7], D3DRS_ALPHABLENDENABLE, 0) &&
              IsDefault(DX_RS_DEFAULTS[8], D3DRS_FOGCOLOR, 0) &&
              IsDefault(DX_RS_DEFAULTS[9], D3DRS_STENCILPASS, D3DSTENCILOP_KEEP) &&
              IsDefault(DX_RS_DEFAULTS[10], D3DRS_STENCILFUNC, D3DCMP_ALWAYS) &&
              std::size(DX_RS_DEFAULTS) == 11,
              "render-state defaults");
static_assert(IsDefault(DX_SAMPLER_DEFAULTS[0], D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP) &&
              IsDefault(DX_SAMPLER_DEFAULTS[1], D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP) &&
              IsDefault(DX_SAMPLER_DEFAULTS[2], D3DSAMP_MAGFILTER, D3DTEXF_POINT) &&
              IsDefault(DX_SAMPLER_DEFAULTS[3], D3DSAMP_MINFILTER, D3DTEXF_POINT) &&
              IsDefault(DX_SAMPLER_DEFAULTS[4], D3DSAMP_MIPFILTER, D3DTEXF_NONE) &&
              IsDefault(DX_SAMPLER_DEFAULTS[5], D3DSAMP_MIPMAPLODBIAS, 0) &&
              IsDefault(DX_SAMPLER_DEFAULTS[6], D3DSAMP_MAXANISOTROPY, 1) &&
              std::size(DX_SAMPLER_DEFAULTS) == 7,
              "sampler defaults");

// Texture-stage defaults: stage 0 and the other stages.
struct StageDefault {
    uint32_t state;
    uint32_t first;
    uint32_t other;
};
// A mark, not a value for the device: DxShaderStageDefault replaces it, so that stage 3 reads
// texture coordinate set 3 by default.
constexpr uint32_t STAGE_NUMBER = 0xFFFFFFFEu;  // the stage's own number
// A state missing here has no default. A block may therefore name only states in this table, since
// ApplyBlock must be able to return each of them once a later block leaves it out.
constexpr StageDefault STAGE_DEFAULTS[] = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTOP_DISABLE},
    {D3DTSS_COLORARG1, D3DTA_TEXTURE, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT, D3DTA_CURRENT},
    {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTOP_DISABLE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_CURRENT, D3DTA_CURRENT},
    {D3DTSS_BUMPENVMAT00, 0, 0},
    {D3DTSS_BUMPENVMAT01, 0, 0},
    {D3DTSS_BUMPENVMAT10, 0, 0},
    {D3DTSS_BUMPENVMAT11, 0, 0},
    {D3DTSS_TEXCOORDINDEX, 0, STAGE_NUMBER},
    {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE, D3DTTFF_DISABLE},
};

// The short default lists spread out into arrays indexed by state number, so that a lookup is one
// read. Nothing checks the index while they are filled: a listed state must lie below the size of
// its array.
struct Tables {
    uint32_t rs[SHADER_RS_COUNT];
    uint32_t sampler[SHADER_SAMPLER_STATE_COUNT];
    uint32_t stage[2][SHADER_TSS_COUNT];
    Tables() {
        // Everything starts as NODEF because 0 is a real default for several states and could not
        // mark a missing one.
        std::fill(std::begin(rs), std::end(rs), NODEF);
        std::fill(std::begin(sampler), std::end(sampler), NODEF);
        std::fill(std::begin(stage[0]), std::end(stage[0]), NODEF);
        std::fill(std::begin(stage[1]), std::end(stage[1]), NODEF);
        for (const auto& d : DX_RS_DEFAULTS)
            rs[d.state] = d.value;
        for (const auto& d : DX_SAMPLER_DEFAULTS)
            sampler[d.state] = d.value;
        for (const auto& d : STAGE_DEFAULTS) {
            stage[0][d.state] = d.first;
            stage[1][d.state] = d.other;
        }
    }
};
// Built at the first call and constant from then on, so it does not depend on the order in which
// static objects are initialised.
const Tables& Defaults() {
    static const Tables tables;
    return tables;
}

// The built-in vertex-shader constants, sorted by name; the number of each
// is its place in the draw code's register map.
struct BuiltinConst {
    const char* name;
    uint32_t number;
};
// The lookup is a binary search by strcmp, so a new name must go in at its sorted place or it, and
// perhaps its neighbours, will not be found. The numbers follow no such order: they run from 0 to
// 53 and index the register map that IDxShaderLoadConstants fills.
constexpr BuiltinConst BUILTIN_CONSTS[SHADER_BUILTIN_CONSTS] = {
    {"grBones", 53},           {"grCameraPosition", 47},  {"grHazeColor", 50},
    {"grHazeHeight", 51},      {"grHazeParams", 52},      {"grLightAmbient", 6},
    {"grLightDirDiffuse0", 7}, {"grLightDirDiffuse1", 8}, {"grLightDirDiffuse2", 9},
    {"grLightDirDiffuse3", 10}, {"grLightDirDiffuse4", 11}, {"grLightDirDiffuse5", 12},
    {"grLightDirDiffuse6", 13}, {"grLightDirDiffuse7", 14}, {"grLightDirDir0", 15},
    {"grLightDirDir1", 16},    {"grLightDirDir2", 17},    {"grLightDirDir3", 18},
    {"grLightDirDir4", 19},    {"grLightDirDir5", 20},    {"grLightDirDir6", 21},
    {"grLightDirDir7", 22},    {"grLightPtDiffuse0", 23}, {"grLightPtDiffuse1", 24},
    {"grLightPtDiffuse2", 25}, {"grLightPtDiffuse3", 26}, {"grLightPtDiffuse4", 27},
    {"grLightPtDiffuse5", 28}, {"grLightPtDiffuse6", 29}, {"grLightPtDiffuse7", 30},
    {"grLightPtPos0", 31},     {"grLightPtPos1", 32},     {"grLightPtPos2", 33},
    {"grLightPtPos3", 34},     {"grLightPtPos4", 35},     {"grLightPtPos5", 36},
    {"grLightPtPos6", 37},     {"grLightPtPos7", 38},     {"grModelColor", 48},
    {"grProjection", 0},       {"grTexTrans0", 39},       {"grTexTrans1", 40},
    {"grTexTrans2", 41},       {"grTexTrans3", 42},       {"grTexTrans4", 43},
    {"grTexTrans5", 44},       {"grTexTrans6", 45},       {"grTexTrans7", 46},
    {"grTime", 49},            {"grView", 1},             {"grViewProj", 2},
    {"grWorld", 3},            {"grWorldView", 4},        {"grWorldViewProj", 5},
};

// Clears the lowest set bit in each round, so it loops once per set bit: 0x60 becomes 0x40, then
// 0, which gives 2.
uint32_t BitCount(uint32_t value) {
    uint32_t count = 0;
    for (; value; value &= value - 1)
        ++count;
    return count;
}

// One state array (sampler or stage) with its mask, its values and the
// Direct3D call that sets one of its states.
template <class Send, class Default>
void ApplyBlock(uint32_t* setMask, uint32_t* values, uint32_t count, const uint32_t* block,
                Send send, Default defaultOf) {
    // A block is one mask word followed by a value for each set bit, lowest bit first. {0x60, a,
    // b} sets state 5 to a and state 6 to b, and its count is 3.
    ASSERT_TEXT(count >= 1, "count >= 1");
    const uint32_t mask = block[0];
    ASSERT_TEXT(count == 1 + BitCount(mask), "count == 1 + bits");
    // States that are away from default now and that the new block does not name. With 0x60 set
    // and a new mask of 0x20 this is 0x40, so state 6 alone goes back to its default.
    const uint32_t dropped = *setMask & ~mask;
    for (uint32_t i = 0; i < 32; ++i) {
        if (dropped >> i & 1) {
            const uint32_t result = defaultOf(i);
            if (result == NODEF)
                LogMsgA(2, "index %u", i);
            ASSERT_TEXT(result != NODEF, "result != NODEF");
            // The old entry in values stays behind. That does no harm, because the state's bit
            // leaves the mask and an entry counts only while its bit is set.
            send(i, result);
        }
    }
    const uint32_t* state = block + 1;
    for (uint32_t i = 0; i < 32; ++i) {
        if (!(mask >> i & 1))
            continue;
        // With the bit clear the device holds the default and values[i] may be stale, so the
        // comparison alone would not do: a stale entry equal to the wanted value would suppress a
        // call that is needed.
        if (!(*setMask >> i & 1) || values[i] != *state)
            send(i, *state);
        values[i] = *state++;
    }
    // The cursor has moved once per set bit and must stand at the block's end. The mask is
    // replaced only now, as both loops above still need the old one.
    ASSERT_TEXT(state == block + count, "state == term");
    *setMask = mask;
}

void SetVsConstant(DxContext* context, uint32_t reg, const float* value) {
    // A NaN never compares equal, so it is always sent.
    const float* cached = context->vsConstantCache[reg];
    if (cached[0] == value[0] && cached[1] == value[1] && cached[2] == value[2] &&
        cached[3] == value[3])
        return;
    // The copy is what later calls compare with, so whatever is sent through here must be stored
    // too. Skipping a send is right only while the copy matches the device, which
    // IDxShaderResetStates brings about by sending all of it.
    std::memcpy(context->vsConstantCache[reg], value, 16);
    DxCheck(context->device->SetVertexShaderConstantF(reg, value, 1));
}

// Shared by all contexts. A null entry means that the real function is called.
DxShaderTestHooks s_dxShaderHooks;

struct DxShaderMaterialConst {
    uint32_t id;
    float value[4];
};
// IDxShaderLoadConstants steps through raw bytes by this size, so padding or a new field would
// make it read every record after the first from the wrong place.
static_assert(sizeof(DxShaderMaterialConst) == 20, "material constants are 20 bytes");

}  // namespace

// --- The common object --------------------------------------------------------------

CDxShader::CDxShader(DxContext* context, uint32_t shaderId)
    : m_context(context), m_shaderId(shaderId) {
    // The first object of a context makes the list, and the link offset must be set before
    // anything is linked. IDxShaderDestroyAll deletes the list and clears the pointer, so a later
    // object starts a new one.
    if (!context->shaderList) {
        context->shaderList = new TList<CDxShader>;
        context->shaderList->SetLinkOffset(LIST_LINK_OFFSET(CDxShader, m_link));
    }
    context->shaderList->Link(this, LIST_LINK_BEFORE, nullptr);
}

CDxShader::~CDxShader() {
    // IDxShaderDestroyAll relies on this: it deletes the head until there is none, which ends only
    // because each object takes itself out of the list.
    m_link.Unlink();
}

// Stage 0 has defaults of its own; all later stages share the second column. A state number beyond
// the table answers NODEF instead of reading past it.
uint32_t DxShaderStageDefault(uint32_t stage, uint32_t stageState) {
    if (stageState >= SHADER_TSS_COUNT)
        return NODEF;
    const uint32_t value = Defaults().stage[stage ? 1 : 0][stageState];
    return value == STAGE_NUMBER ? stage : value;
}

CDxShader* IDxShaderGet(DxContext* context, uint32_t shaderId) {
    // Material ids index the array directly, so it grows to the highest id asked for, with null in
    // the gaps.
    if (context->shaderArray.size() <= shaderId)
        context->shaderArray.resize(size_t(shaderId) + 1, nullptr);
    // An object without passes is kept and returned as well, so a material that cannot be drawn is
    // not built again at each use.
    if (CDxShader* shader = context->shaderArray[shaderId])
        return shader;
    if (DxQueryMaterialIsBinary(shaderId)) {
        if (CDxShader* shader = IDxShaderBinaryCreate(context, shaderId)) {
            // The slot holds the object before its passes are counted and until its deletion is
            // over, because a destructor may check that it finds itself there, as that of the
            // program objects does.
            context->shaderArray[shaderId] = shader;
            if (!shader->GetPassCount()) {
                delete shader;
                context->shaderArray[shaderId] = nullptr;
            }
        }
    }
    // Reached with an empty slot in three cases: the material is not binary, no binary object
    // could be made, or the one made had no passes and was deleted.
    if (!context->shaderArray[shaderId])
        context->shaderArray[shaderId] = IDxShaderStageCreate(context, shaderId);
    CDxShader* shader = context->shaderArray[shaderId];
    ASSERT_TEXT(shader, "shader");
    return shader;
}

uint32_t DxCmdValidateMaterial(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdValidateMaterial>(record);
    // Asking for the object builds it if need be, so validating a material also does the work that
    // its first draw would otherwise do.
    return IDxShaderGet(context, cmd.shaderId)->IsValid() ? DX_OK : DX_UNSUPPORTED;
}

// An id beyond the array or an empty slot is no error; nothing happens.
void IDxShaderDestroy(DxContext* context, uint32_t shaderId) {
    if (shaderId < context->shaderArray.size() && context->shaderArray[shaderId])
        delete context->shaderArray[shaderId];
    // The delete above does not clear the slot; the object's destructor has to. A pointer left
    // here would be returned by the next IDxShaderGet.
    ASSERT_TEXT(shaderId >= context->shaderArray.size() || !context->shaderArray[shaderId],
                "context->shaderArray[shaderId] == NULL");
}

void IDxShaderDestroyAll(DxContext* context) {
    // The objects go before the cache, because their destructors may still release programs in it,
    // as those of program materials do.
    if (context->shaderList) {
        while (CDxShader* shader = context->shaderList->Head())
            delete shader;
        delete context->shaderList;
        context->shaderList = nullptr;
    }
    if (context->shaderCacheMade) {
        DxShaderCacheDestroy(context);
        // Lets IDxShaderMakeCache build a new cache at the next reset; with the flag left set the
        // context would stay without one.
        context->shaderCacheMade = 0;
    }
}

uint32_t IDxShaderBeginPass(DxContext* context, uint32_t shaderId, uint32_t pass, DxPassInfo* info,
                            uint32_t* isLastPass) {
    CDxShader* shader = IDxShaderGet(context, shaderId);
    const uint32_t passes = shader->GetPassCount();
    // On this path neither info nor isLastPass is written, so a caller must look at the result
    // before it reads them.
    if (!passes)
        return 0;
    *isLastPass = pass + 1 == passes;
    return shader->ApplyPass(pass, info);
}

void IDxShaderLoadConstants(DxContext* context, const uint32_t (*constMap)[2], uint32_t mapCount,
                            uint32_t constCount, const void* constants, uint32_t deviceCount,
                            const float* deviceConstants, uint32_t* registerMap) {
    // 0xFFFFFFFF marks a built-in constant that this shader does not use. The caller must test for
    // it before it takes a register from the map.
    std::fill(registerMap, registerMap + SHADER_BUILTIN_CONSTS, 0xFFFFFFFFu);
    const auto* items = static_cast<const uint8_t*>(constants);
    for (uint32_t i = 0; i < mapCount; ++i) {
        const uint32_t id = constMap[i][0];
        const uint32_t word = constMap[i][1];
        if (id < SHADER_BUILTIN_CONSTS) {
            // Built-in values are not sent here. The draw code gets the whole word, with the
            // register in its low half, and supplies the value itself.
            registerMap[id] = word;
            continue;
        }
        // Undoes the offset that IDxShaderConstNumber adds, which leaves the id of the material
        // constant.
        const uint32_t k = id - SHADER_BUILTIN_CONSTS;
        const uint32_t reg = word & 0xFFFF;
        const float* value = nullptr;
        DxShaderMaterialConst found{};
        // Finds the first record whose id is not below k; the records must be sorted by id. For
        // ids 2, 5, 9 and k = 5 the range goes from 0..3 to 0..1 to 1..1, so record 1 is the one.
        // They are copied out with memcpy because the bytes need not be aligned.
        uint32_t lo = 0, hi = constCount;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            DxShaderMaterialConst c;
            std::memcpy(&c, items + size_t(mid) * sizeof(DxShaderMaterialConst), sizeof(c));
            if (c.id < k) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        // The search stops at the place where k would be, which can be the end or a record with a
        // larger id, so the id has to be compared. With a count of 0 the pointer is never read and
        // may be null.
        if (lo < constCount) {
            std::memcpy(&found, items + size_t(lo) * sizeof(DxShaderMaterialConst), sizeof(found));
            if (found.id == k)
                value = found.value;
        }
        // The material's own value wins; the device-wide one is a fallback. That table is not
        // searched: constant k sits at float 4 * k.
        if (!value && k < deviceCount)
            value = deviceConstants + size_t(k) * 4;
        if (!value)
            continue;  // the register keeps what it holds
        ASSERT(reg < SHADER_MAX_VS_CONST);
        SetVsConstant(context, reg, value);
    }
}

void IDxShaderSetVertexShader(DxContext* context, uint32_t shaderId, uint32_t drawFlags,
                              uint32_t pass, uint32_t fvf, uint32_t dirLights, uint32_t pointLights,
                              uint32_t constCount, const void* constants, uint32_t* registerMap) {
    // Unlike IDxShaderBeginPass this does not create the object: the material must have been
    // fetched before.
    ASSERT_TEXT(shaderId < context->shaderArray.size(), "shaderId < context->shaderArray.Count()");
    CDxShader* shader = context->shaderArray[shaderId];
    ASSERT_TEXT(shader, "shader");
    uint32_t dataId = 0, lighting = 0, coordCount = 0;
    const uint32_t* coords = nullptr;
    shader->GetVertexShaderInfo(pass, &dataId, &lighting, &coordCount, &coords);
    if (drawFlags & 0x800)
        lighting |= 0x8;
    // 2 stands for no haze, either because it is off or because this draw opts out with 0x100; 1
    // for haze with height and 0 for haze without it.
    const uint32_t haze = (!context->hazeEnabled || (drawFlags & 0x100)) ? 2
                          : context->hazeHeightEnabled                     ? 1
                                                                           : 0;
    // The choices packed into one word: directional lights in bits 0 to 2, point lights in bits 3
    // to 5, haze in bits 6 and 7, lighting flags from bit 8 up. Two directional lights, one point
    // light, no haze and no flags give 2 + 8 + 128 = 0x8A.
    const uint32_t options =
        lighting << 8 | haze << 6 | (pointLights & 7) << 3 | (dirLights & 7);
    const uint32_t (*constMap)[2] = nullptr;
    uint32_t mapCount = 0;
    auto* getVertexShader =
        s_dxShaderHooks.vertexShader ? s_dxShaderHooks.vertexShader : DxShaderCacheGetVertexShader;
    IDirect3DVertexShader9* vertexShader = getVertexShader(
        context, dataId, options, fvf, coordCount, coords, context->maxBones, &constMap, &mapCount);
    ASSERT_TEXT(vertexShader, "vertexShader");
    // The context remembers the shader and the vertex format last set, and equal ones are not set
    // again. Code that sets either on the device by another route must update these fields, or a
    // needed call is skipped here.
    if (vertexShader != context->currentVertexShader) {
        DxCheck(context->device->SetVertexShader(vertexShader));
        context->currentVertexShader = vertexShader;
    }
    if (fvf != context->currentFvf) {
        DxFvfSet(context, fvf);
        context->currentFvf = fvf;
    }
    uint32_t deviceCount = 0;
    const float* deviceConstants = nullptr;
    // This follows the choice of shader because the map belongs to that shader. It also runs when
    // the shader is unchanged, since another material can share the shader and bring other values.
    DxQueryDeviceConstants(context, &deviceCount, &deviceConstants);
    IDxShaderLoadConstants(context, constMap, mapCount, constCount, constants, deviceCount,
                           deviceConstants, registerMap);
}

void DxShaderSetTestHooks(const DxShaderTestHooks* hooks) {
    // The hooks are copied, so the caller's structure may go away afterwards; null puts the real
    // functions back.
    s_dxShaderHooks = hooks ? *hooks : DxShaderTestHooks{};
}

// --- The caches ----------------------------------------------------------------------

void IDxShaderSetRenderState(DxContext* context, uint32_t renderState, uint32_t value) {
    ASSERT_TEXT(renderState < SHADER_RS_COUNT, "renderState < SHADER_RS_COUNT");
    // One bit per state in words of 32: state 34 is bit 2 of word 1.
    const uint32_t word = renderState / 32, bit = 1u << (renderState % 32);
    const uint32_t defaultValue = Defaults().rs[renderState];
    // With the bit clear the value slot is not consulted, since it need not hold the default: a
    // reset fills the slots with 0 even where the default is something else. A state without a
    // default compares as NODEF, so its first real value is sent.
    const uint32_t current =
        (context->rsSetMask[word] & bit) ? context->rsValue[renderState] : defaultValue;
    if (current == value)
        return;
    DxCheck(context->device->SetRenderState(D3DRENDERSTATETYPE(renderState), value));
    context->rsValue[renderState] = value;
    // The mask names just the states away from default. Clearing the bit here spares the next
    // block from returning a state that is already there.
    if (value == defaultValue)
        context->rsSetMask[word] &= ~bit;
    else
        context->rsSetMask[word] |= bit;
}

void IDxShaderSetFogColor(DxContext* context, uint32_t color) {
    // Works on the value slot alone and leaves the mask bit as it is. With the bit clear, a block
    // that does not name the fog colour does not count it as dropped, so the colour outlives the
    // change of pass.
    if (context->rsValue[D3DRS_FOGCOLOR] == color)
        return;
    DxCheck(context->device->SetRenderState(D3DRS_FOGCOLOR, color));
    context->rsValue[D3DRS_FOGCOLOR] = color;
}

void IDxShaderApplyRenderStates(DxContext* context, uint32_t count, const uint32_t* block) {
    ASSERT_TEXT(count >= 2, "count >= 2");
    // Two mask words come first, for states 0 to 31 and 32 to 63, then the values in order of
    // state number. Both masks are copied because they are needed again once the values have been
    // read.
    const uint32_t masks[2] = {block[0], block[1]};
    ASSERT_TEXT(count == 2 + BitCount(masks[0]) + BitCount(masks[1]), "count == 2 + bits");
    IDirect3DDevice9* device = context->device;
    for (uint32_t word = 0; word < 2; ++word) {
        // Leftovers of the previous pass return to default before the new values go out, so a pass
        // never has to know which one ran before it.
        const uint32_t dropped = context->rsSetMask[word] & ~masks[word];
        for (uint32_t i = 0; i < 32; ++i) {
            if (!(dropped >> i & 1))
                continue;
            const uint32_t index = word * 32 + i;
            const uint32_t result = Defaults().rs[index];
            if (result == NODEF)
                LogMsgA(2, "index %u", index);
            ASSERT_TEXT(result != NODEF, "result != NODEF");
            DxCheck(device->SetRenderState(D3DRENDERSTATETYPE(index), result));
            // The value slot follows the device, for the fog colour that
            // the passes keep there alone.
            context->rsValue[index] = result;
        }
    }
    // One cursor runs through both words: the values of word 1 follow directly on those of word 0.
    const uint32_t* state = block + 2;
    for (uint32_t word = 0; word < 2; ++word) {
        for (uint32_t i = 0; i < 32; ++i) {
            if (!(masks[word] >> i & 1))
                continue;
            const uint32_t index = word * 32 + i;
            if (!(context->rsSetMask[word] >> i & 1) || context->rsValue[index] != *state)
                DxCheck(device->SetRenderState(D3DRENDERSTATETYPE(index), *state));
            context->rsValue[index] = *state++;
        }
    }
    ASSERT_TEXT(state == block + count, "state == term");
    // Stored after both loops, since the old masks decide what was dropped and which value slots
    // can be believed.
    context->rsSetMask[0] = masks[0];
    context->rsSetMask[1] = masks[1];
}

void IDxShaderApplySamplerStates(DxContext* context, uint32_t sampler, uint32_t count,
                                 const uint32_t* block) {
    ASSERT(sampler < SHADER_MAX_STAGES);
    IDirect3DDevice9* device = context->device;
    // The default does not depend on the sampler, so the last function captures nothing. For
    // texture stages it must know the stage, because stage 0 and the coordinate index have
    // defaults of their own.
    ApplyBlock(
        &context->samplerSetMask[sampler], context->samplerValue[sampler], count, block,
        [&](uint32_t state, uint32_t value) {
            DxCheck(device->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(state), value));
        },
        [](uint32_t state) { return DxShaderSamplerDefault(state); });
}

void IDxShaderApplyStageStates(DxContext* context, uint32_t stage, uint32_t count,
                               const uint32_t* block) {
    ASSERT(stage < SHADER_MAX_STAGES);
    IDirect3DDevice9* device = context->device;
    ApplyBlock(
        &context->stageSetMask[stage], context->stageValue[stage], count, block,
        [&](uint32_t state, uint32_t value) {
            DxCheck(device->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(state), value));
        },
        [stage](uint32_t state) { return DxShaderStageDefault(stage, state); });
}

void IDxShaderMakeCache(DxContext* context) {
    // Calling this again is harmless: it does nothing without a device or when the cache exists
    // already.
    if (context->device && !context->shaderCacheMade) {
        DxShaderCacheCreate(context);
        context->shaderCacheMade = 1;
    }
}

// Brings the device and the caches to one known state by sending every default without comparing.
// It is needed when the device may have been changed past the caches, and it requires a device.
void IDxShaderResetStates(DxContext* context) {
    IDirect3DDevice9* device = context->device;
    // Empty masks claim that everything is at its default. The loops below make that true, and
    // until they have run the caches must not be used.
    context->rsSetMask[0] = context->rsSetMask[1] = 0;
    std::fill(std::begin(context->samplerSetMask), std::end(context->samplerSetMask), 0u);
    std::fill(std::begin(context->stageSetMask), std::end(context->stageSetMask), 0u);
    IDxShaderMakeCache(context);
    // IDxShaderSetFogColor reads its slot without looking at the mask, so the slot must match the
    // device: 0 is the default fog colour. The sampler and stage values can stay as they are,
    // since clear bits hide them.
    std::fill(std::begin(context->rsValue), std::end(context->rsValue), 0u);
    for (uint32_t i = 0; i < SHADER_RS_COUNT; ++i) {
        if (Defaults().rs[i] != NODEF)
            DxCheck(device->SetRenderState(D3DRENDERSTATETYPE(i), Defaults().rs[i]));
    }
    for (uint32_t s = 0; s < SHADER_MAX_STAGES; ++s) {
        for (uint32_t i = 0; i < SHADER_SAMPLER_STATE_COUNT; ++i) {
            const uint32_t value = DxShaderSamplerDefault(i);
            if (value != NODEF)
                DxCheck(device->SetSamplerState(s, D3DSAMPLERSTATETYPE(i), value));
        }
        for (uint32_t i = 0; i < SHADER_TSS_COUNT; ++i) {
            // Asked for each stage, not once for all: the coordinate index defaults to the stage's
            // own number and stage 0 differs in its operations.
            const uint32_t value = DxShaderStageDefault(s, i);
            if (value != NODEF)
                DxCheck(device->SetTextureStageState(s, D3DTEXTURESTAGESTATETYPE(i), value));
        }
    }
    // Constants have no defaults. The registers are loaded from the context's copies instead,
    // after which a value equal to its copy can again be skipped.
    DxCheck(device->SetPixelShaderConstantF(0, &context->psConstantCache[0][0], SHADER_MAX_PS_CONST));
    DxCheck(device->SetVertexShaderConstantF(0, &context->vsConstantCache[0][0], SHADER_MAX_VS_CONST));
}

void IDxShaderResetFixedFunction(DxContext* context) {
    // A bound pixel shader takes the place of the texture stages, so it must go before the stage
    // states below can have an effect.
    if (context->currentPixelShader) {
        DxCheck(context->device->SetPixelShader(nullptr));
        context->currentPixelShader = nullptr;
    }
    // The first mask has bits 19, 20 and 27, which are source blend, destination blend and blend
    // enable; the second is empty. Two masks and three values make the count of 5 passed below.
    static const uint32_t RENDER[] = {0x08180000, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
    static const uint32_t SAMPLER[] = {0x60, D3DTEXF_POINT, D3DTEXF_POINT};
    // Bits 1 to 5 cover the colour operation with both arguments and the alpha operation with its
    // first. The second alpha argument is left at its default, the current colour, which in stage
    // 0 is the diffuse one.
    static const uint32_t STAGE[] = {0x3E, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                                     D3DTOP_MODULATE, D3DTA_TEXTURE};
    IDxShaderApplyRenderStates(context, 5, RENDER);
    IDxShaderApplySamplerStates(context, 0, 3, SAMPLER);
    IDxShaderApplyStageStates(context, 0, 6, STAGE);
}

uint32_t IDxShaderFindBuiltinConst(const char* name) {
    const BuiltinConst* end = BUILTIN_CONSTS + SHADER_BUILTIN_CONSTS;
    const BuiltinConst* found =
        std::lower_bound(BUILTIN_CONSTS, end, name, [](const BuiltinConst& c, const char* key) {
            return std::strcmp(c.name, key) < 0;
        });
    // The search only gives the place where the name would be: "grTimer" lands on "grView". The
    // comparison rejects that, and the result is then SHADER_BUILTIN_CONSTS, one past the last
    // valid number.
    return found != end && !std::strcmp(found->name, name) ? found->number
                                                           : uint32_t(SHADER_BUILTIN_CONSTS);
}

uint32_t IDxShaderConstNumber(const char* name, uint32_t registers) {
    // The prefix only decides whether the search is worth making. A name with "gr" that is not in
    // the table goes on and gets a material constant's number like any other.
    if (name[0] == 'g' && name[1] == 'r') {
        const uint32_t number = IDxShaderFindBuiltinConst(name);
        if (number < SHADER_BUILTIN_CONSTS)
            return number;
    }
    // The offset keeps the two ranges apart, so that IDxShaderLoadConstants can tell a built-in
    // constant from a material's by one comparison.
    return SHADER_BUILTIN_CONSTS + DxQueryConstId(name, registers);
}
