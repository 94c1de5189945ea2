// The vertex-shader generator: writes a vs_1_1 shader as Direct3D 9 tokens
// for a lighting key, a vertex format, a list of texture-coordinate
// generators and a bone count, with the pairs {constant, register word} of
// the built-in constants it reads: registers, constants, literals,
// declarations, skinning, position, the derived vectors that the features
// share, per-vertex lighting, texture-coordinate generation, haze and the
// final constant block.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9_int.h"

namespace {

enum : uint32_t {
    OP_DCL = 31,
    OP_DEF = 81,
    USAGE_POSITION = 0,
    USAGE_BLENDINDICES = 2,
    USAGE_NORMAL = 3,
    USAGE_TEXCOORD = 5,
    USAGE_TANGENT = 6,
    USAGE_BINORMAL = 7,
    USAGE_COLOR = 10,
};

// Copies the bits without conversion. Lit compares literals through it, so 0.0 and -0.0 count as
// different values.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Register tokens: type in bits 28-30, number below. Written to the stream
// with bit 31 and a write mask (destination) or a swizzle (source).
enum : uint32_t {
    // A temporary has register type 0, so its plain number already serves as its token. Position
    // and fog share one type and differ in the number.
    DX_REG_INPUT = 0x10000000,
    DX_REG_CONST = 0x20000000,
    DX_REG_ADDR = 0x30000000,
    DX_REG_POS = 0x40000000,
    DX_REG_FOG = 0x40000001,
    DX_REG_COLOR_OUT = 0x50000000,
    DX_REG_TEXCOORD_OUT = 0x60000000,
    DX_REGTYPE_CONST = 2,
    // Marks a constant source as offset by a0.x, which BoneIndex loads.
    DX_SRC_RELATIVE = 0x2000,
    DX_SRC_NEGATE = 0x01000000,
    // Literals are named c[512 + k] until the constant block is laid out.
    DX_CONST_FLOAT_OFFSET = 512,
    DX_VS_1_1 = 0xFFFE0101,
    DX_END_TOKEN = 0x0000FFFF,
    DX_FVF_POSITION_MASK = 0x400E,
    DX_FVF_XYZB1 = 0x6,
    DX_FVF_NORMAL = 0x10,
    DX_FVF_DIFFUSE = 0x40,
    DX_FVF_TANGENT = 0x10000,
    DX_FVF_BINORMAL = 0x20000,
    DX_FVF_PACKED_FRAME = 0x40000,
};

// Bare opcodes are enough for vs_1_1, whose instruction tokens carry no length field.
enum : uint32_t {
    DX_OP_MOV = 1,
    DX_OP_ADD = 2,
    DX_OP_MAD = 4,
    DX_OP_MUL = 5,
    DX_OP_RCP = 6,
    DX_OP_RSQ = 7,
    DX_OP_DP3 = 8,
    DX_OP_DP4 = 9,
    DX_OP_MIN = 10,
    DX_OP_MAX = 11,
    DX_OP_SLT = 12,
    DX_OP_M4X4 = 20,
    DX_OP_M4X3 = 21,
    DX_OP_M3X3 = 23,
};

// Built-in constants the generator reads.
enum : uint32_t {
    // The per-light constants and the texture matrices come in runs of eight, such as 7 to 14 for
    // the directional colours. The three-bit light counts of the key stop at seven, so a first
    // number plus a light index stays within its run.
    DX_CONST_VIEW = 1,
    DX_CONST_VIEW_PROJ = 2,
    DX_CONST_WORLD = 3,
    DX_CONST_WORLD_VIEW = 4,
    DX_CONST_WORLD_VIEW_PROJ = 5,
    DX_CONST_LIGHT_AMBIENT = 6,
    DX_CONST_LIGHT_DIR_DIFFUSE0 = 7,
    DX_CONST_LIGHT_DIR_DIR0 = 15,
    DX_CONST_LIGHT_PT_DIFFUSE0 = 23,
    DX_CONST_LIGHT_PT_POS0 = 31,
    DX_CONST_TEX_TRANS0 = 39,
    DX_CONST_CAMERA_POSITION = 47,
    DX_CONST_HAZE_HEIGHT = 51,
    DX_CONST_HAZE_PARAMS = 52,
    // Also the number of the register that the bones start at; Const and Finish both rely on this.
    DX_CONST_BONES = 53,
};

// Write masks and swizzles.
enum : uint32_t {
    X = 1,
    Y = 2,
    Z = 4,
    W = 8,
    XYZ = 7,
    XYZW = 15,
    // A swizzle takes two bits per component with x lowest, so 0xE4 reads 0, 1, 2, 3. SW_WYZX is
    // 0x27, which reads 3, 1, 2, 0 and so exchanges x and w.
    SW_XYZW = 0xE4,
    SW_X = 0x00,
    SW_Y = 0x55,
    SW_Z = 0xAA,
    SW_W = 0xFF,
    SW_WYZX = 0x27,
};

// Derived values shared by the features (slot 0 unused).
enum DxTempSlot : uint32_t {
    // Slots start at 1 so that TexCoords can use 0 in its table for a combination without a
    // source.
    TEMP_WORLD_POS = 1,
    TEMP_VIEW_POS,
    TEMP_WORLD_NORMAL,
    TEMP_VIEW_NORMAL,
    TEMP_TANGENT_NORMAL,
    TEMP_EYE_DIR_WORLD,
    TEMP_EYE_DIR_VIEW,
    TEMP_EYE_DIR_TANGENT,
    TEMP_HALF_ANGLE_WORLD,
    TEMP_HALF_ANGLE_VIEW,
    TEMP_HALF_ANGLE_TANGENT,
    TEMP_LIGHT_DIR_OBJECT,
    TEMP_LIGHT_DIR_TANGENT,
    TEMP_LIGHT_DIR_WORLD,
    TEMP_NORMAL_DOT_EYE,
    TEMP_LIGHT_ACCUM,
    TEMP_LIGHT_ACCUM_DUAL,
    TEMP_OPOS,
    TEMP_TANGENT,
    TEMP_BINORMAL,
    TEMP_NORMAL,
    TEMP_SLOTS,
};

// The type is split in a token: its low three bits sit in bits 28 to 30 and its two high bits in
// bits 11 and 12. For 0xA0E40200 the result is 2, a constant.
uint32_t DxRegType(uint32_t token) {
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}

// Makes a destination token. D(2, XYZ) is 0x80070002, which writes r2.xyz.
uint32_t D(uint32_t reg, uint32_t mask = XYZW) {
    return 0x80000000u | reg | mask << 16;
}

// Makes a source token. S(DX_REG_INPUT | 0) is 0x90E40000, which reads v0 unswizzled.
uint32_t S(uint32_t reg, uint32_t swizzle = SW_XYZW, bool negate = false) {
    return 0x80000000u | reg | swizzle << 16 | (negate ? uint32_t(DX_SRC_NEGATE) : 0u);
}

// The state of one generation.
class DxShaderGen {
public:
    // Keeps references to both vectors, so they must outlive the generator. The caller also writes
    // the version and end tokens into the same token vector.
    DxShaderGen(std::vector<uint32_t>& tokens, std::vector<uint32_t>& bindings, uint32_t key,
                uint32_t fvf, uint32_t boneCount);

    void Declarations();
    void BoneIndex();
    void TangentFrame();
    void Position(bool keepCopy);
    void Lighting();
    void TexCoords(uint32_t count, const uint32_t* values);
    void Haze(uint32_t out);
    // Lays out the literals; false when the constants do not fit.
    bool Finish();

    const bool m_skinning;

private:
    uint32_t Const(uint32_t index, uint32_t size);
    uint32_t Bones();
    uint32_t Lit(float value);
    uint32_t NewTemp();
    void FreeTemp(uint32_t reg);
    void Op(uint32_t opcode, uint32_t dst, std::initializer_list<uint32_t> sources);
    void Normalise(uint32_t r);
    void ToObject(uint32_t s, bool negate, uint32_t d);
    void Reflect(uint32_t d, uint32_t incident, bool negateIncident, uint32_t normal);
    uint32_t Get(DxTempSlot slot);
    uint32_t ViewDepth(bool* owned);
    void Declare(uint32_t usage, uint32_t index, uint32_t reg);
    void DirectionalLights(uint32_t count, bool diffuse, bool dual);
    void PointLights(uint32_t count, bool dual);

    // The register token given to each built-in constant, or -1 while it has not been used.
    int32_t m_constReg[SHADER_BUILTIN_CONSTS];
    // Distinct literal values in order of first use; the index here is the k of c[512 + k].
    std::vector<float> m_literals;
    // The next free constant register. Named constants take registers from 0 up while code is
    // written, and Finish puts the literals after them.
    uint32_t m_constRegIndex = 0;
    std::vector<uint32_t>& m_bindings;
    uint32_t m_boneCount;
    std::vector<uint32_t>& m_tokens;
    // One bit per temporary register in use.
    uint32_t m_tempRegisters = 0;
    uint32_t m_fvf;
    uint32_t m_key;
    // The register token that holds each derived value, or -1 while it has not been made. It can
    // name an input register as well as a temporary.
    int32_t m_temp[TEMP_SLOTS];
    // Once set it stays set. Generation runs on to the end and Finish reports the failure, so the
    // steps between need no error path.
    bool m_failed = false;
};
}  // namespace

// Skinning is read from the position bits of the format alone: 0x12 masked with 0x400E leaves 2
// and is not skinned, while 6 is.
DxShaderGen::DxShaderGen(std::vector<uint32_t>& tokens, std::vector<uint32_t>& bindings,
                         uint32_t key, uint32_t fvf, uint32_t boneCount)
    : m_skinning((fvf & DX_FVF_POSITION_MASK) == DX_FVF_XYZB1),
      m_bindings(bindings),
      m_boneCount(boneCount),
      m_tokens(tokens),
      m_fvf(fvf),
      m_key(key) {
    for (auto& reg : m_constReg)
        reg = -1;
    for (auto& reg : m_temp)
        reg = -1;
}

// Gives a constant its registers on first use and records one binding pair; later calls return the
// same token and ignore size. If grWorld comes first with three rows it gets c0 to c2 and the pair
// {3, 0x30000}, and the next constant starts at c3. Callers must therefore ask for the full size
// the first time.
uint32_t DxShaderGen::Const(uint32_t index, uint32_t size) {
    ASSERT(index < SHADER_BUILTIN_CONSTS);
    if (m_constReg[index] >= 0)
        return uint32_t(m_constReg[index]);
    uint32_t reg;
    // The bones have a fixed place and do not move m_constRegIndex, so their number does not shift
    // the other constants.
    if (index == DX_CONST_BONES) {
        reg = DX_CONST_BONES;
    } else {
        reg = m_constRegIndex;
        // Named constants live in the registers that the back end keeps a
        // copy of; a key that needs more cannot be built as asked.
        if (reg + size > SHADER_MAX_VS_CONST) {
            m_failed = true;
            reg = 0;
        } else {
            m_constRegIndex += size;
        }
    }
    m_constReg[index] = int32_t(DX_REG_CONST | reg);
    m_bindings.push_back(index);
    m_bindings.push_back(reg | size << 16);
    return DX_REG_CONST | reg;
}

// A bone is a matrix of three rows, one register each.
uint32_t DxShaderGen::Bones() {
    return Const(DX_CONST_BONES, 3 * m_boneCount);
}

// Returns a provisional register, reusing the entry when the value is already known. Four literals
// share a real register, so the component is chosen in Finish and callers pass the token on
// without a swizzle.
uint32_t DxShaderGen::Lit(float value) {
    for (size_t k = 0; k < m_literals.size(); ++k)
        if (FloatBits(m_literals[k]) == FloatBits(value))
            return DX_REG_CONST | (DX_CONST_FLOAT_OFFSET + uint32_t(k));
    m_literals.push_back(value);
    return DX_REG_CONST | (DX_CONST_FLOAT_OFFSET + uint32_t(m_literals.size() - 1));
}

uint32_t DxShaderGen::NewTemp() {
    // With all 32 bits set the search below would find no free bit and shift past the width of the
    // word.
    ASSERT_TEXT(m_tempRegisters != 0xFFFFFFFFu, "m_tempRegisters != (unsigned)-1");
    uint32_t n = 0;
    while (m_tempRegisters & (1u << n))
        ++n;
    m_tempRegisters |= 1u << n;
    return n;
}

// The register must be a temporary in use. Freeing one twice trips the assertion, unless it has
// been handed out again in between, in which case its new owner loses it.
void DxShaderGen::FreeTemp(uint32_t reg) {
    const uint32_t bit = 1u << (reg & 31);
    ASSERT_TEXT(bit & m_tempRegisters, "bit & m_tempRegisters");
    m_tempRegisters &= ~bit;
}

// Appends one instruction in stream order: opcode, destination, sources. The number of sources is
// not checked against the opcode.
void DxShaderGen::Op(uint32_t opcode, uint32_t dst, std::initializer_list<uint32_t> sources) {
    m_tokens.push_back(opcode);
    m_tokens.push_back(dst);
    for (uint32_t s : sources)
        m_tokens.push_back(s);
}

// Uses r.w as scratch, so a w stored earlier is lost and 1 / length remains there. For (3, 4, 0)
// the dot product is 25, the reciprocal root 0.2 and the result (0.6, 0.8, 0).
void DxShaderGen::Normalise(uint32_t r) {
    Op(DX_OP_DP3, D(r, W), {S(r), S(r)});
    Op(DX_OP_RSQ, D(r, W), {S(r, SW_W)});
    Op(DX_OP_MUL, D(r, XYZ), {S(r), S(r, SW_W)});
}

// d = s expressed in object space: the rows of the bone or of grWorld
// weighted by s (the inverse rotation of the object-to-world transform).
void DxShaderGen::ToObject(uint32_t s, bool negate, uint32_t d) {
    uint32_t m[3];
    if (m_skinning) {
        const uint32_t bones = Bones();
        for (uint32_t k = 0; k < 3; ++k)
            m[k] = bones + k;
    } else {
        const uint32_t world = Const(DX_CONST_WORLD, 3);
        for (uint32_t k = 0; k < 3; ++k)
            m[k] = world + k;
    }
    const uint32_t rel = m_skinning ? uint32_t(DX_SRC_RELATIVE) : 0u;
    // d is written before s.y and s.z are read, so d must be a different register from s. s must
    // also be no constant, because a vs_1_1 instruction can read just one constant register and
    // the matrix row takes that place.
    Op(DX_OP_MUL, D(d), {S(s, SW_X, negate), S(m[0]) | rel});
    Op(DX_OP_MAD, D(d), {S(s, SW_Y, negate), S(m[1]) | rel, S(d)});
    Op(DX_OP_MAD, D(d), {S(s, SW_Z, negate), S(m[2]) | rel, S(d)});
}

void DxShaderGen::Reflect(uint32_t d, uint32_t incident, bool negateIncident, uint32_t normal) {
    Op(DX_OP_DP3, D(d), {S(incident, SW_XYZW, negateIncident), S(normal)});
    Op(DX_OP_ADD, D(d), {S(d), S(d)});
    Op(DX_OP_MAD, D(d, XYZ), {S(d, SW_XYZW, true), S(normal), S(incident, SW_XYZW, negateIncident)});
}

// Returns the register of a derived value, writing the code for it on the first request and
// fetching what it depends on by recursion. The register is not freed afterwards and later
// features read it again, so callers must not write to it.
uint32_t DxShaderGen::Get(DxTempSlot slot) {
    if (m_temp[slot] >= 0)
        return uint32_t(m_temp[slot]);
    uint32_t r = 0;
    switch (slot) {
        case TEMP_WORLD_POS: {
            r = NewTemp();
            if (m_skinning) {
                const uint32_t bones = Bones();
                Op(DX_OP_M4X3, D(r, XYZ), {S(DX_REG_INPUT | 0), S(bones) | DX_SRC_RELATIVE});
            } else {
                const uint32_t world = Const(DX_CONST_WORLD, 3);
                Op(DX_OP_M4X3, D(r, XYZ), {S(DX_REG_INPUT | 0), S(world)});
            }
            const uint32_t one = Lit(1.0f);
            // m4x3 leaves w unwritten, yet the projection and the depth dot product read all four
            // components.
            Op(DX_OP_MOV, D(r, W), {S(one)});
            break;
        }
        case TEMP_VIEW_POS: {
            if (m_skinning) {
                // The bone matrix leads to world space, so a skinned vertex goes on from there
                // with the view matrix; the combined world-view matrix serves unskinned vertices.
                const uint32_t worldPos = Get(TEMP_WORLD_POS);
                r = NewTemp();
                const uint32_t view = Const(DX_CONST_VIEW, 3);
                Op(DX_OP_M4X3, D(r, XYZ), {S(worldPos), S(view)});
            } else {
                r = NewTemp();
                const uint32_t worldView = Const(DX_CONST_WORLD_VIEW, 3);
                Op(DX_OP_M4X3, D(r, XYZ), {S(DX_REG_INPUT | 0), S(worldView)});
            }
            const uint32_t one = Lit(1.0f);
            Op(DX_OP_MOV, D(r, W), {S(one)});
            break;
        }
        case TEMP_WORLD_NORMAL: {
            const uint32_t normal = Get(TEMP_NORMAL);
            r = NewTemp();
            if (m_skinning) {
                const uint32_t bones = Bones();
                Op(DX_OP_M3X3, D(r, XYZ), {S(normal), S(bones) | DX_SRC_RELATIVE});
            } else {
                const uint32_t world = Const(DX_CONST_WORLD, 3);
                Op(DX_OP_M3X3, D(r, XYZ), {S(normal), S(world)});
            }
            // A matrix with scale changes the length of the normal, and the lighting needs unit
            // vectors.
            Normalise(r);
            break;
        }
        case TEMP_VIEW_NORMAL: {
            if (m_skinning) {
                const uint32_t worldNormal = Get(TEMP_WORLD_NORMAL);
                r = NewTemp();
                const uint32_t view = Const(DX_CONST_VIEW, 3);
                Op(DX_OP_M3X3, D(r, XYZ), {S(worldNormal), S(view)});
            } else {
                const uint32_t normal = Get(TEMP_NORMAL);
                r = NewTemp();
                const uint32_t worldView = Const(DX_CONST_WORLD_VIEW, 3);
                Op(DX_OP_M3X3, D(r, XYZ), {S(normal), S(worldView)});
            }
            Normalise(r);
            break;
        }
        case TEMP_TANGENT_NORMAL: {
            r = NewTemp();
            const uint32_t zero = Lit(0.0f);
            // In tangent space the vertex normal is the z axis itself, so no vertex data is
            // needed.
            Op(DX_OP_MOV, D(r, X | Y), {S(zero)});
            const uint32_t one = Lit(1.0f);
            Op(DX_OP_MOV, D(r, Z | W), {S(one)});
            break;
        }
        case TEMP_EYE_DIR_WORLD: {
            const uint32_t worldPos = Get(TEMP_WORLD_POS);
            r = NewTemp();
            const uint32_t camera = Const(DX_CONST_CAMERA_POSITION, 1);
            // Camera minus vertex, so the vector points from the surface to the eye.
            Op(DX_OP_ADD, D(r, XYZ), {S(camera), S(worldPos, SW_XYZW, true)});
            Normalise(r);
            break;
        }
        case TEMP_EYE_DIR_VIEW: {
            const uint32_t viewPos = Get(TEMP_VIEW_POS);
            r = NewTemp();
            // In view space the camera is the origin, so the eye direction is the negated
            // position. Normalise would overwrite the shared view position, so the same steps are
            // written out with r as the target.
            Op(DX_OP_DP3, D(r, W), {S(viewPos), S(viewPos)});
            Op(DX_OP_RSQ, D(r, W), {S(r, SW_W)});
            Op(DX_OP_MUL, D(r, XYZ), {S(viewPos, SW_XYZW, true), S(r, SW_W)});
            break;
        }
        case TEMP_EYE_DIR_TANGENT: {
            const uint32_t eye = Get(TEMP_EYE_DIR_WORLD);
            ASSERT_TEXT(m_temp[TEMP_EYE_DIR_WORLD] >= 0, "m_temp.eyeDirWorld != (unsigned)-1");
            const uint32_t tangent = Get(TEMP_TANGENT);
            const uint32_t binormal = Get(TEMP_BINORMAL);
            const uint32_t normal = Get(TEMP_NORMAL);
            r = NewTemp();
            const uint32_t t = NewTemp();
            // The frame vectors are in object space, so the world-space vector is taken there
            // before it is projected onto them.
            ToObject(eye, false, t);
            Op(DX_OP_DP3, D(r, X), {S(tangent), S(t, SW_XYZW, true)});
            Op(DX_OP_DP3, D(r, Y), {S(binormal), S(t, SW_XYZW, true)});
            Op(DX_OP_DP3, D(r, Z), {S(normal), S(t, SW_XYZW, true)});
            FreeTemp(t);
            Normalise(r);
            break;
        }
        case TEMP_HALF_ANGLE_WORLD: {
            const uint32_t eye = Get(TEMP_EYE_DIR_WORLD);
            ASSERT_TEXT(m_temp[TEMP_EYE_DIR_WORLD] >= 0, "m_temp.eyeDirWorld != (unsigned)-1");
            r = NewTemp();
            const uint32_t light = Const(DX_CONST_LIGHT_DIR_DIR0, 1);
            // The light constant holds the direction in which the light travels; negated it points
            // to the light. Directional light 0 is the one used for this vector.
            Op(DX_OP_ADD, D(r, XYZ), {S(eye), S(light, SW_XYZW, true)});
            Normalise(r);
            break;
        }
        case TEMP_HALF_ANGLE_VIEW: {
            const uint32_t half = Get(TEMP_HALF_ANGLE_WORLD);
            ASSERT_TEXT(m_temp[TEMP_HALF_ANGLE_WORLD] >= 0, "m_temp.halfAngleWorld != (unsigned)-1");
            r = NewTemp();
            const uint32_t view = Const(DX_CONST_VIEW, 3);
            // Rotates the unit vector by the three view rows. There is no normalising step here,
            // so the view matrix is taken to be free of scale.
            Op(DX_OP_DP3, D(r, X), {S(half), S(view)});
            Op(DX_OP_DP3, D(r, Y), {S(half), S(view + 1)});
            Op(DX_OP_DP3, D(r, Z), {S(half), S(view + 2)});
            break;
        }
        case TEMP_HALF_ANGLE_TANGENT: {
            const uint32_t half = Get(TEMP_HALF_ANGLE_WORLD);
            ASSERT_TEXT(m_temp[TEMP_HALF_ANGLE_WORLD] >= 0, "m_temp.halfAngleWorld != (unsigned)-1");
            const uint32_t tangent = Get(TEMP_TANGENT);
            const uint32_t binormal = Get(TEMP_BINORMAL);
            const uint32_t normal = Get(TEMP_NORMAL);
            r = NewTemp();
            const uint32_t t = NewTemp();
            ToObject(half, false, t);
            Op(DX_OP_DP3, D(r, X), {S(tangent), S(t)});
            Op(DX_OP_DP3, D(r, Y), {S(binormal), S(t)});
            Op(DX_OP_DP3, D(r, Z), {S(normal), S(t)});
            FreeTemp(t);
            Normalise(r);
            break;
        }
        case TEMP_LIGHT_DIR_OBJECT: {
            r = NewTemp();
            const uint32_t t = NewTemp();
            const uint32_t light = Const(DX_CONST_LIGHT_DIR_DIR0, 1);
            // ToObject combines its input with a matrix row in one instruction, and vs_1_1 allows
            // a single constant register there, so the light direction has to be copied to a
            // temporary first.
            Op(DX_OP_MOV, D(t), {S(light)});
            ToObject(t, true, r);
            FreeTemp(t);
            break;
        }
        case TEMP_LIGHT_DIR_TANGENT: {
            const uint32_t tangent = Get(TEMP_TANGENT);
            const uint32_t binormal = Get(TEMP_BINORMAL);
            const uint32_t normal = Get(TEMP_NORMAL);
            r = NewTemp();
            const uint32_t light = Const(DX_CONST_LIGHT_DIR_DIR0, 1);
            Op(DX_OP_MOV, D(r), {S(light)});
            const uint32_t t = NewTemp();
            // r holds the world direction until ToObject has put the object-space one in t. The
            // dot products below read t, so r can then be filled one component at a time.
            ToObject(r, true, t);
            Op(DX_OP_DP3, D(r, X), {S(tangent), S(t)});
            Op(DX_OP_DP3, D(r, Y), {S(binormal), S(t)});
            Op(DX_OP_DP3, D(r, Z), {S(normal), S(t)});
            FreeTemp(t);
            Normalise(r);
            break;
        }
        case TEMP_LIGHT_DIR_WORLD: {
            r = NewTemp();
            const uint32_t light = Const(DX_CONST_LIGHT_DIR_DIR0, 1);
            Op(DX_OP_MOV, D(r), {S(light)});
            Op(DX_OP_MOV, D(r), {S(r, SW_XYZW, true)});
            break;
        }
        case TEMP_NORMAL_DOT_EYE: {
            const uint32_t worldNormal = Get(TEMP_WORLD_NORMAL);
            const uint32_t eye = Get(TEMP_EYE_DIR_WORLD);
            r = NewTemp();
            // Only x is written, so readers must select it with SW_X. The value is not clamped and
            // is negative for surfaces that face away from the eye.
            Op(DX_OP_DP3, D(r, X), {S(eye), S(worldNormal)});
            break;
        }
        default:
            // The light sums, the position copy and the tangent frame are
            // set by the steps that own them.
            ASSERT_TEXT(false, "No valid case for switch variable 'slot'");
            return 0;
    }
    m_temp[slot] = int32_t(r);
    return r;
}

// The view-space depth in .z: viewPos when the shader has it, else a new
// temporary that the caller frees (*owned set).
uint32_t DxShaderGen::ViewDepth(bool* owned) {
    if (m_temp[TEMP_VIEW_POS] >= 0) {
        *owned = false;
        return uint32_t(m_temp[TEMP_VIEW_POS]);
    }
    *owned = true;
    const uint32_t t = NewTemp();
    // The third view row gives z, and the dot product counts on the w of 1 stored with the world
    // position. A skinned shader has that position here because Position asks for it, so the
    // branch below sees unskinned input alone.
    if (m_temp[TEMP_WORLD_POS] >= 0) {
        const uint32_t view = Const(DX_CONST_VIEW, 3);
        Op(DX_OP_DP4, D(t, Z), {S(uint32_t(m_temp[TEMP_WORLD_POS])), S(view + 2)});
    } else {
        // One row is read, but the constant is bound with all three because a later user gets the
        // same registers back.
        const uint32_t worldView = Const(DX_CONST_WORLD_VIEW, 3);
        Op(DX_OP_DP4, D(t, Z), {S(DX_REG_INPUT | 0), S(worldView + 2)});
    }
    return t;
}

// Writes one dcl: the opcode, the usage with its index from bit 16, and the input register.
// Texture set 1 gives 0x80010005 and then 0x900F0008 for v8.
void DxShaderGen::Declare(uint32_t usage, uint32_t index, uint32_t reg) {
    m_tokens.push_back(OP_DCL);
    m_tokens.push_back(0x80000000u | usage | index << 16);
    m_tokens.push_back(D(DX_REG_INPUT | reg));
}

// The register numbers are fixed and used directly by the other methods: v0 position, v1 bone
// indices, v2 normal, v3 tangent, v4 binormal, v5 colour and texture sets from v7. An element
// missing from the format leaves a gap and does not move the others.
void DxShaderGen::Declarations() {
    Declare(USAGE_POSITION, 0, 0);
    if (m_skinning)
        Declare(USAGE_BLENDINDICES, 0, 1);
    if (m_fvf & (DX_FVF_PACKED_FRAME | DX_FVF_NORMAL))
        Declare(USAGE_NORMAL, 0, 2);
    if (m_fvf & (DX_FVF_PACKED_FRAME | DX_FVF_TANGENT))
        Declare(USAGE_TANGENT, 0, 3);
    if (m_fvf & (DX_FVF_PACKED_FRAME | DX_FVF_BINORMAL))
        Declare(USAGE_BINORMAL, 0, 4);
    if (m_fvf & DX_FVF_DIFFUSE)
        Declare(USAGE_COLOR, 0, 5);
    // Bits 8 to 11 hold the number of texture sets; a format of 0x112 declares one set, in v7.
    const uint32_t sets = (m_fvf >> 8) & 15;
    for (uint32_t i = 0; i < sets; ++i)
        Declare(USAGE_TEXCOORD, i, 7 + i);
}

// Loads a0.x with the register offset of the vertex's bone, so it must run before code that
// addresses the bones. The product is made in a temporary because vs_1_1 can write the address
// register with mov alone. A bone has three registers, so an input of 1/256 gives 3, the first row
// of the second bone.
void DxShaderGen::BoneIndex() {
    const uint32_t r = NewTemp();
    const uint32_t scale = Lit(768.0f);
    Op(DX_OP_MUL, D(r, X), {S(DX_REG_INPUT | 1, SW_Z), S(scale)});
    Op(DX_OP_MOV, D(DX_REG_ADDR, X), {S(r, SW_X)});
    FreeTemp(r);
}

// Fills the tangent, binormal and normal slots, which Get cannot make itself, so it must run
// before a feature that asks for them. A set slot does not mean that the vertex carries the
// vector; that is for the format bits to tell.
void DxShaderGen::TangentFrame() {
    if (m_fvf & DX_FVF_PACKED_FRAME) {
        const uint32_t tangent = NewTemp();
        const uint32_t binormal = NewTemp();
        const uint32_t normal = NewTemp();
        m_temp[TEMP_TANGENT] = int32_t(tangent);
        m_temp[TEMP_BINORMAL] = int32_t(binormal);
        m_temp[TEMP_NORMAL] = int32_t(normal);
        // Both literals are used in one mad, so they must share a constant register. They do
        // because they are among the first three literals made: 768, 2 and -1 with skinning, 2 and
        // -1 without.
        const uint32_t two = Lit(2.0f);
        const uint32_t minusOne = Lit(-1.0f);
        // Packed vectors are stored as 0 to 1 and spread to -1 to 1, so 0.5 becomes 0.
        Op(DX_OP_MAD, D(tangent, XYZ), {S(DX_REG_INPUT | 3), S(two), S(minusOne)});
        Op(DX_OP_MAD, D(binormal, XYZ), {S(DX_REG_INPUT | 4), S(two), S(minusOne)});
        Op(DX_OP_MAD, D(normal, XYZ), {S(DX_REG_INPUT | 2), S(two), S(minusOne)});
    } else {
        m_temp[TEMP_TANGENT] = int32_t(DX_REG_INPUT | 3);
        m_temp[TEMP_BINORMAL] = int32_t(DX_REG_INPUT | 4);
        m_temp[TEMP_NORMAL] = int32_t(DX_REG_INPUT | 2);
    }
}

// Position output registers cannot be read back, so when a generator needs depth the result goes
// to a temporary first and is copied to the output. That temporary stays in use to the end of the
// shader.
void DxShaderGen::Position(bool keepCopy) {
    uint32_t worldPos = 0;
    // This also leaves the world position in its slot, which ViewDepth depends on for skinned
    // vertices.
    if (m_skinning)
        worldPos = Get(TEMP_WORLD_POS);
    const uint32_t dest = keepCopy ? NewTemp() : DX_REG_POS;
    if (m_skinning) {
        const uint32_t viewProj = Const(DX_CONST_VIEW_PROJ, 4);
        Op(DX_OP_M4X4, D(dest), {S(worldPos), S(viewProj)});
    } else {
        const uint32_t worldViewProj = Const(DX_CONST_WORLD_VIEW_PROJ, 4);
        Op(DX_OP_M4X4, D(dest), {S(DX_REG_INPUT | 0), S(worldViewProj)});
    }
    if (keepCopy) {
        Op(DX_OP_MOV, D(DX_REG_POS), {S(dest)});
        m_temp[TEMP_OPOS] = int32_t(dest);
    }
}

// Writes the haze factor chosen by bits 6 and 7 of the key. It runs last in the body and so finds
// the positions that lighting or coordinate generation may already have made.
void DxShaderGen::Haze(uint32_t out) {
    const uint32_t mode = (m_key >> 6) & 3;
    switch (mode) {
        case 0: {
            bool owned;
            const uint32_t z = ViewDepth(&owned);
            const uint32_t params = Const(DX_CONST_HAZE_PARAMS, 1);
            // A factor that falls linearly with depth, params.w - depth * params.z. With w = 1.5
            // and z = 0.01, a depth of 100 gives 0.5.
            Op(DX_OP_MAD, D(out), {S(z, SW_Z, true), S(params, SW_Z), S(params, SW_W)});
            if (owned)
                FreeTemp(z);
            break;
        }
        case 1: {
            bool owned;
            const uint32_t z = ViewDepth(&owned);
            const uint32_t t = NewTemp();
            const uint32_t params = Const(DX_CONST_HAZE_PARAMS, 1);
            Op(DX_OP_MAD, D(t, X), {S(z, SW_Z, true), S(params, SW_Z), S(params, SW_W)});
            const uint32_t worldPos = Get(TEMP_WORLD_POS);
            const uint32_t height = Const(DX_CONST_HAZE_HEIGHT, 1);
            Op(DX_OP_MAD, D(t, Y), {S(worldPos, SW_Z, true), S(height, SW_Z), S(height, SW_W)});
            const uint32_t one = Lit(1.0f);
            // The literal is moved to t.w because the next instruction already reads the height
            // constant and could not read a second constant register.
            Op(DX_OP_MOV, D(t, W), {S(one)});
            Op(DX_OP_MAD, D(t, Z), {S(z, SW_Z, true), S(height, SW_Y), S(t, SW_W)});
            // The result is the smaller of the distance and height factors, but not below the
            // floor in t.z. Factors 0.7 and 0.4 with a floor of 0.5 give 0.5.
            Op(DX_OP_MIN, D(t, X), {S(t, SW_X), S(t, SW_Y)});
            Op(DX_OP_MAX, D(out), {S(t, SW_X), S(t, SW_Z)});
            FreeTemp(t);
            if (owned)
                FreeTemp(z);
            break;
        }
        case 2:
            // Without haze the fog register is left unwritten; another output would be given 1 in
            // x.
            if (out != DX_REG_FOG) {
                const uint32_t one = Lit(1.0f);
                Op(DX_OP_MOV, D(out, X), {S(one)});
            }
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'hazeMode'");
            break;
    }
}

bool DxShaderGen::Finish() {
    // A def sets four components at once, so the last group is filled up with zeros.
    while (m_literals.size() % 4)
        m_literals.push_back(0.0f);
    const uint32_t count = uint32_t(m_literals.size() / 4);
    // The literals follow the last named constant. This is known only now, which is why they had
    // provisional numbers until here.
    const uint32_t base = m_constRegIndex;
    m_constRegIndex += count;
    ASSERT_TEXT(m_constRegIndex <= DX_CONST_FLOAT_OFFSET, "m_constRegIndex <= CONST_FLOAT_OFFSET");
    // With bones bound from register 53 up, literals must stay below them.
    if (m_constReg[DX_CONST_BONES] >= 0 && m_constRegIndex > DX_CONST_BONES)
        m_failed = true;
    static const uint32_t BROADCAST[4] = {0, 0x550000, 0xAA0000, 0xFF0000};
    // Finds the provisional constants by their register type. It runs before the def block goes
    // in, because the raw float bits there could look like a constant token.
    for (uint32_t& token : m_tokens) {
        if (!(token & 0x80000000u) || DxRegType(token) != DX_REGTYPE_CONST)
            continue;
        const uint32_t number = token & 0x7FF;
        if (number < DX_CONST_FLOAT_OFFSET)
            continue;
        const uint32_t k = number - DX_CONST_FLOAT_OFFSET;
        // The token is rebuilt from nothing, so a swizzle or negation put on a literal is dropped.
        // With base 10, literal 5 is in the second group, component y, and becomes 0xA055000B,
        // c11.y in all four places.
        token = 0x80000000u | DX_REG_CONST | (base + (k >> 2)) | BROADCAST[k & 3];
    }
    std::vector<uint32_t> defs;
    defs.reserve(6 * count);
    for (uint32_t i = 0; i < count; ++i) {
        defs.push_back(OP_DEF);
        // 0xA00F0000 is a constant destination with all four components written.
        defs.push_back(0xA00F0000u | (base + i));
        for (uint32_t c = 0; c < 4; ++c)
            defs.push_back(FloatBits(m_literals[4 * i + c]));
    }
    // The block goes right after the version token, ahead of the declarations and of the
    // instructions that read the literals.
    m_tokens.insert(m_tokens.begin() + 1, defs.begin(), defs.end());
    // The token stream is complete even on failure, so the caller must go by the result and not by
    // whether there are tokens.
    return !m_failed;
}

// Per-vertex lighting into oD0 (and oD1 with the dual sum).
void DxShaderGen::Lighting() {
    const bool diffuse = (m_key & DX_VSKEY_DIFFUSE) != 0;
    const bool dual = (m_key & DX_VSKEY_DUAL) != 0;
    if (!diffuse && !dual)
        return;
    // Made up front because the light loops look at the slot and not at the key to decide whether
    // to apply the factor.
    if ((m_key & DX_VSKEY_VIEW_ANGLE) && m_temp[TEMP_NORMAL_DOT_EYE] < 0)
        Get(TEMP_NORMAL_DOT_EYE);
    // A vertex colour takes the place of all light sums, ambient included.
    if (m_fvf & DX_FVF_DIFFUSE) {
        if (diffuse)
            Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 0), {S(DX_REG_INPUT | 5)});
        if (dual)
            Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 1), {S(DX_REG_INPUT | 5)});
        return;
    }
    // Without a normal no light can be evaluated, so the requested outputs become 1.
    if (!(m_fvf & (DX_FVF_PACKED_FRAME | DX_FVF_NORMAL))) {
        const uint32_t one = Lit(1.0f);
        if (diffuse)
            Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 0), {S(one)});
        if (dual)
            Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 1), {S(one)});
        return;
    }
    // Reaching this without the dual flag means that the diffuse flag is set, so the single sum
    // exists for the code below. It starts from the ambient colour.
    if (!dual) {
        const uint32_t accum = NewTemp();
        m_temp[TEMP_LIGHT_ACCUM] = int32_t(accum);
        const uint32_t ambient = Const(DX_CONST_LIGHT_AMBIENT, 1);
        Op(DX_OP_MOV, D(accum), {S(ambient)});
    } else {
        // With two sums the ambient colour starts the second one, and the first starts from zero.
        if (diffuse)
            m_temp[TEMP_LIGHT_ACCUM] = int32_t(NewTemp());
        const uint32_t accumDual = NewTemp();
        m_temp[TEMP_LIGHT_ACCUM_DUAL] = int32_t(accumDual);
        if (diffuse) {
            const uint32_t zero = Lit(0.0f);
            Op(DX_OP_MOV, D(uint32_t(m_temp[TEMP_LIGHT_ACCUM])), {S(zero)});
        }
        const uint32_t ambient = Const(DX_CONST_LIGHT_AMBIENT, 1);
        Op(DX_OP_MOV, D(accumDual), {S(ambient)});
    }
    // Both counts are three bits wide: a low part of 2 << 3 | 1 gives one directional and two
    // point lights.
    const uint32_t dirCount = m_key & 7;
    const uint32_t pointCount = (m_key >> 3) & 7;
    if (dirCount)
        DirectionalLights(dirCount, diffuse, dual);
    if (pointCount)
        PointLights(pointCount, dual);

    const bool half = (m_key & DX_VSKEY_HALF) != 0;
    if (dual) {
        ASSERT_TEXT(!diffuse || m_temp[TEMP_LIGHT_ACCUM] >= 0, "m_temp.lightAccum != (unsigned)-1");
        ASSERT_TEXT(m_temp[TEMP_LIGHT_ACCUM_DUAL] >= 0, "m_temp.lightAccumDual != (unsigned)-1");
        const uint32_t accumDual = uint32_t(m_temp[TEMP_LIGHT_ACCUM_DUAL]);
        if (diffuse) {
            const uint32_t accum = uint32_t(m_temp[TEMP_LIGHT_ACCUM]);
            // With exactly one light the first sum goes out as it is. Otherwise the negative part
            // of the second sum is added to it: 0.8 with -0.3 gives 0.5, while 0.8 with 0.6 stays
            // 0.8.
            if (dirCount + pointCount == 1) {
                if (half) {
                    const uint32_t h = Lit(0.5f);
                    Op(DX_OP_MUL, D(DX_REG_COLOR_OUT | 0), {S(accum), S(h)});
                } else {
                    Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 0), {S(accum)});
                }
            } else {
                const uint32_t t = NewTemp();
                const uint32_t zero = Lit(0.0f);
                Op(DX_OP_MIN, D(t), {S(accumDual), S(zero)});
                if (half) {
                    Op(DX_OP_ADD, D(t), {S(accum), S(t)});
                    const uint32_t h = Lit(0.5f);
                    Op(DX_OP_MUL, D(DX_REG_COLOR_OUT | 0), {S(t), S(h)});
                } else {
                    Op(DX_OP_ADD, D(DX_REG_COLOR_OUT | 0), {S(accum), S(t)});
                }
                FreeTemp(t);
            }
        }
        if (half) {
            const uint32_t h = Lit(0.5f);
            Op(DX_OP_MUL, D(DX_REG_COLOR_OUT | 1, XYZ), {S(accumDual), S(h)});
        } else {
            Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 1, XYZ), {S(accumDual)});
        }
        const uint32_t one = Lit(1.0f);
        Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 1, W), {S(one)});
    } else {
        ASSERT_TEXT(m_temp[TEMP_LIGHT_ACCUM] >= 0, "m_temp.lightAccum != (unsigned)-1");
        const uint32_t accum = uint32_t(m_temp[TEMP_LIGHT_ACCUM]);
        // Colour outputs are limited to 0 to 1. Halving lets a sum of up to 2 through, so 1.6 goes
        // out as 0.8.
        if (half) {
            const uint32_t h = Lit(0.5f);
            Op(DX_OP_MUL, D(DX_REG_COLOR_OUT | 0, XYZ), {S(accum), S(h)});
        } else {
            Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 0, XYZ), {S(accum)});
        }
        // Alpha is written apart from the colour so that the light sum does not reach it.
        const uint32_t one = Lit(1.0f);
        Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | 0, W), {S(one)});
    }
    // The registers go back to the pool and the slots are cleared with them; otherwise a slot
    // would name a register that coordinate generation may have taken over.
    if (diffuse)
        FreeTemp(uint32_t(m_temp[TEMP_LIGHT_ACCUM]));
    if (dual)
        FreeTemp(uint32_t(m_temp[TEMP_LIGHT_ACCUM_DUAL]));
    m_temp[TEMP_LIGHT_ACCUM] = -1;
    m_temp[TEMP_LIGHT_ACCUM_DUAL] = -1;
}

// Directional lights: with the dual sum, light 0 goes to the first sum and
// the others to the second; the dual sum alone leaves light 0 out.
void DxShaderGen::DirectionalLights(uint32_t count, bool diffuse, bool dual) {
    if (diffuse)
        ASSERT_TEXT(m_temp[TEMP_LIGHT_ACCUM] >= 0, "m_temp.lightAccum != (unsigned)-1");
    if (dual)
        ASSERT_TEXT(m_temp[TEMP_LIGHT_ACCUM_DUAL] >= 0, "m_temp.lightAccumDual != (unsigned)-1");
    const uint32_t worldNormal = Get(TEMP_WORLD_NORMAL);
    const uint32_t t = NewTemp();
    // Without the diffuse flag the loop starts at light 1, so light 0, whose sum does not exist
    // then, is never looked at.
    for (uint32_t i = diffuse ? 0 : 1; i < count; ++i) {
        const uint32_t dir = Const(DX_CONST_LIGHT_DIR_DIR0 + i, 1);
        // The negated direction points to the light, which makes the product positive on lit
        // surfaces.
        Op(DX_OP_DP3, D(t, X), {S(worldNormal), S(dir, SW_XYZW, true)});
        if (m_key & DX_VSKEY_WRAP) {
            const uint32_t h = Lit(0.5f);
            // Wrapped lighting, (0.5x + 0.5) squared: a surface at right angles to the light gets
            // 0.25, and one facing straight away gets 0.
            Op(DX_OP_MAD, D(t, X), {S(t, SW_X), S(h), S(h)});
            Op(DX_OP_MUL, D(t, X), {S(t, SW_X), S(t, SW_X)});
        }
        // The view factor stands in place of the clamp, so on this path a negative term can enter
        // the sum.
        if (m_temp[TEMP_NORMAL_DOT_EYE] >= 0) {
            Op(DX_OP_MUL, D(t, X), {S(t, SW_X), S(uint32_t(m_temp[TEMP_NORMAL_DOT_EYE]), SW_X)});
        } else {
            const uint32_t zero = Lit(0.0f);
            Op(DX_OP_MAX, D(t, X), {S(t, SW_X), S(zero)});
        }
        const uint32_t target =
            uint32_t(dual && i > 0 ? m_temp[TEMP_LIGHT_ACCUM_DUAL] : m_temp[TEMP_LIGHT_ACCUM]);
        const uint32_t color = Const(DX_CONST_LIGHT_DIR_DIFFUSE0 + i, 1);
        Op(DX_OP_MAD, D(target), {S(t, SW_X), S(color), S(target)});
    }
    FreeTemp(t);
}

// Point lights: colour x max(N.L, 0) x P.w / distance, nothing at or beyond
// the range in D.w.
void DxShaderGen::PointLights(uint32_t count, bool dual) {
    // With two sums, point lights go to the second one whether or not the first exists.
    const int32_t target = dual ? m_temp[TEMP_LIGHT_ACCUM_DUAL] : m_temp[TEMP_LIGHT_ACCUM];
    ASSERT_TEXT(target >= 0, "outReg != (unsigned)-1");
    const uint32_t outReg = uint32_t(target);
    const uint32_t worldPos = Get(TEMP_WORLD_POS);
    const uint32_t worldNormal = Get(TEMP_WORLD_NORMAL);
    const uint32_t inRange = NewTemp();
    const uint32_t term = NewTemp();
    const uint32_t dir = NewTemp();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pos = Const(DX_CONST_LIGHT_PT_POS0 + i, 1);
        Op(DX_OP_ADD, D(dir), {S(pos), S(worldPos, SW_XYZW, true)});
        // dir.w takes the squared distance and then its reciprocal root. From there it serves both
        // to normalise the direction and as the 1 / distance falloff.
        Op(DX_OP_DP3, D(dir, W), {S(dir), S(dir)});
        Op(DX_OP_RSQ, D(dir, W), {S(dir, SW_W)});
        Op(DX_OP_MUL, D(dir, XYZ), {S(dir), S(dir, SW_W)});
        Op(DX_OP_DP3, D(term), {S(worldNormal), S(dir)});
        if (m_temp[TEMP_NORMAL_DOT_EYE] >= 0) {
            Op(DX_OP_MUL, D(term), {S(term), S(uint32_t(m_temp[TEMP_NORMAL_DOT_EYE]), SW_X)});
        } else {
            const uint32_t zero = Lit(0.0f);
            Op(DX_OP_MAX, D(term), {S(term), S(zero)});
        }
        Op(DX_OP_MUL, D(term), {S(term), S(dir, SW_W)});
        // This turns 1 / distance back into the distance for the range test, so it must come after
        // the falloff above has used the old value.
        Op(DX_OP_RCP, D(dir, W), {S(dir, SW_W)});
        Op(DX_OP_MUL, D(term), {S(term), S(pos, SW_W)});
        const uint32_t color = Const(DX_CONST_LIGHT_PT_DIFFUSE0 + i, 1);
        // Yields 1 when the distance is less than the range, else 0. With N.L of 0.5, distance 4,
        // P.w of 2 and range 10 the term is 0.5 * 0.25 * 2 = 0.25; at distance 10 it becomes 0.
        Op(DX_OP_SLT, D(inRange, X), {S(dir, SW_W), S(color, SW_W)});
        Op(DX_OP_MUL, D(term), {S(term), S(inRange, SW_X)});
        Op(DX_OP_MAD, D(outReg), {S(term), S(color), S(outReg)});
    }
    FreeTemp(inRange);
    FreeTemp(term);
    FreeTemp(dir);
}

// One output per generator value: texture coordinates from oT0 up, or
// colours from oD0 up.
void DxShaderGen::TexCoords(uint32_t count, const uint32_t* values) {
    // Texture and colour outputs are numbered separately, so the output number can fall behind i
    // once a generator writes a colour.
    uint32_t tc = 0;
    uint32_t cc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = values[i];
        // An empty entry still takes up a texture output, so that the ones after it keep their
        // numbers.
        if (v == DX_TEXGEN_NONE) {
            const uint32_t zero = Lit(0.0f);
            Op(DX_OP_MOV, D(DX_REG_TEXCOORD_OUT | tc, X | Y), {S(zero)});
            ++tc;
            continue;
        }
        // The low four bits choose the source and the next four its space. Sources below 8 are
        // texture sets of the vertex.
        const uint32_t kind = v & 15;
        const uint32_t space = (v >> 4) & 15;
        bool threeComponents = (v & DX_TEXGEN_OUT_XYZ) != 0;
        // True while s is a temporary made for this generator alone. Shared slots and input
        // registers must not be freed, so each later step that replaces s checks this flag.
        bool owned = false;
        uint32_t s = 0;
        if (kind < 8) {
            // A set that the format lacks was not declared and cannot be read, so zero goes out in
            // its place.
            if (kind < ((m_fvf >> 8) & 15)) {
                s = DX_REG_INPUT | (7 + kind);
            } else {
                const uint32_t zero = Lit(0.0f);
                if (v & DX_TEXGEN_TO_COLOR)
                    Op(DX_OP_MOV, D(DX_REG_COLOR_OUT | cc++), {S(zero)});
                else
                    Op(DX_OP_MOV, D(DX_REG_TEXCOORD_OUT | tc++, X | Y), {S(zero)});
                continue;
            }
        } else if (kind <= DX_TEXGEN_POSITION) {
            // {slot or input register, three components} by kind and space;
            // slot 0 marks a combination without a meaning.
            struct Source {
                uint32_t slot;
                bool three;
            };
            // Rows are kind - 8 and columns the space: object, tangent, view, world. Slot numbers
            // are small and lack the input-register bit, which is how the two sorts of entry are
            // told apart below.
            static const Source TABLE[5][4] = {
                {{0, false}, {TEMP_EYE_DIR_TANGENT, true}, {TEMP_EYE_DIR_VIEW, false},
                 {TEMP_EYE_DIR_WORLD, false}},
                {{0, false}, {TEMP_HALF_ANGLE_TANGENT, true}, {TEMP_HALF_ANGLE_VIEW, true},
                 {TEMP_HALF_ANGLE_WORLD, true}},
                {{TEMP_LIGHT_DIR_OBJECT, true}, {TEMP_LIGHT_DIR_TANGENT, true}, {0, false},
                 {TEMP_LIGHT_DIR_WORLD, true}},
                {{TEMP_NORMAL, false}, {TEMP_TANGENT_NORMAL, false}, {TEMP_VIEW_NORMAL, false},
                 {TEMP_WORLD_NORMAL, false}},
                {{DX_REG_INPUT | 0, false}, {DX_REG_INPUT | 0, false}, {TEMP_VIEW_POS, false},
                 {TEMP_WORLD_POS, false}},
            };
            // The space field can hold up to 15, so values past the four columns are sent to the
            // unhandled case before the table is read.
            const Source source = space < 4 ? TABLE[kind - 8][space] : Source{0, false};
            if (!source.slot) {
                LogMsgA(2, "Unhandled vector / space combination %u, %u.", kind, space);
                s = Lit(0.0f);
            } else if (source.slot & DX_REG_INPUT) {
                s = source.slot;
            } else {
                s = Get(DxTempSlot(source.slot));
                if (source.three)
                    threeComponents = true;
            }
        } else if (kind == DX_TEXGEN_DEPTH) {
            // Depth after the perspective division: y takes 1 / w and x takes z / w, so z = 5 and
            // w = 10 give 0.5. The position copy exists because DxShaderGenerate looks for this
            // kind before it calls Position.
            s = NewTemp();
            owned = true;
            ASSERT_TEXT(m_temp[TEMP_OPOS] >= 0, "m_temp.oPos != (unsigned)-1");
            const uint32_t pos = uint32_t(m_temp[TEMP_OPOS]);
            Op(DX_OP_RCP, D(s, Y), {S(pos, SW_W)});
            Op(DX_OP_MUL, D(s, X), {S(pos, SW_Z), S(s, SW_Y)});
        } else {
            ASSERT_TEXT(false, "No valid case for switch variable 'coordIndex'");
            continue;
        }

        if (v & DX_TEXGEN_REFLECT) {
            const uint32_t t = NewTemp();
            uint32_t normal;
            switch (space) {
                case 0:
                    normal = DX_REG_INPUT | 0;
                    break;
                case 1:
                    normal = Get(TEMP_TANGENT_NORMAL);
                    break;
                case 2:
                    normal = Get(TEMP_VIEW_NORMAL);
                    break;
                default:
                    normal = Get(TEMP_WORLD_NORMAL);
                    break;
            }
            Reflect(t, s, true, normal);
            // The old source is freed after Reflect has read it and not before, since t has to be
            // a different register.
            if (owned)
                FreeTemp(s);
            s = t;
            owned = true;
        }
        if (v & DX_TEXGEN_SPHERE) {
            const uint32_t t = NewTemp();
            const uint32_t h = Lit(0.5f);
            // Maps -1 to 1 onto 0 to 1 with y turned over: x = 1 gives 1 and y = 1 gives 0. What
            // remains is a two-component coordinate.
            Op(DX_OP_MAD, D(t, X), {S(s, SW_X), S(h), S(h)});
            Op(DX_OP_MAD, D(t, Y), {S(s, SW_Y, true), S(h), S(h)});
            if (owned)
                FreeTemp(s);
            s = t;
            owned = true;
            threeComponents = false;
        }
        if (v & (DX_TEXGEN_TRANSFORM_2D | DX_TEXGEN_TRANSFORM_3D)) {
            // The matrix goes by the generator's position in the list, not by the output number
            // tc, and the mask keeps it within the eight matrices.
            const uint32_t m = Const(DX_CONST_TEX_TRANS0 + (i & 7), 3);
            const uint32_t a = NewTemp();
            const uint32_t b = NewTemp();
            const uint32_t one = Lit(1.0f);
            const bool twoD = (v & DX_TEXGEN_TRANSFORM_2D) != 0;
            if (twoD) {
                // The source may be shared or have an unset w, so it is copied and completed: (x,
                // y, 1, 1) for two dimensions and (x, y, z, 1) for three.
                Op(DX_OP_MOV, D(a, X | Y), {S(s)});
                Op(DX_OP_MOV, D(a, Z | W), {S(one)});
                threeComponents = false;
            } else {
                Op(DX_OP_MOV, D(a, XYZ), {S(s)});
                Op(DX_OP_MOV, D(a, W), {S(one)});
            }
            Op(DX_OP_DP4, D(b, X), {S(a), S(m)});
            Op(DX_OP_DP4, D(b, Y), {S(a), S(m + 1)});
            // The third row is left out when it would not be output. The mask chosen below follows
            // the same conditions, so an unwritten b.z is not read.
            if ((!twoD && threeComponents) || (v & DX_TEXGEN_OUT_XYZW))
                Op(DX_OP_DP4, D(b, Z | W), {S(a), S(m + 2)});
            if (owned)
                FreeTemp(s);
            FreeTemp(a);
            s = b;
            owned = true;
        }
        if (v & DX_TEXGEN_TO_COLOR) {
            const uint32_t h = Lit(0.5f);
            const uint32_t swizzle = (v & DX_TEXGEN_COLOR_SWAP_XW) ? SW_WYZX : SW_XYZW;
            // Colours hold 0 to 1, so a vector of -1 to 1 is scaled by 0.5 and moved up by 0.5.
            Op(DX_OP_MAD, D(DX_REG_COLOR_OUT | cc++), {S(s, swizzle), S(h), S(h)});
        } else {
            const uint32_t mask = (v & DX_TEXGEN_OUT_XYZW) ? uint32_t(XYZW) : threeComponents ? uint32_t(XYZ) : uint32_t(X | Y);
            Op(DX_OP_MOV, D(DX_REG_TEXCOORD_OUT | tc++, mask), {S(s)});
        }
        if (owned)
            FreeTemp(s);
    }
}

// Runs the steps in the order their shared state needs and replaces the contents of both vectors.
// The result is false when the constants do not fit. coords is not read when coordCount is zero,
// so it may then be null.
bool DxShaderGenerate(std::vector<uint32_t>& tokens, std::vector<uint32_t>& bindings,
                      uint32_t key, uint32_t fvf, uint32_t coordCount, const uint32_t* coords,
                      uint32_t boneCount) {
    tokens.clear();
    bindings.clear();
    tokens.reserve(512);
    DxShaderGen gen(tokens, bindings, key, fvf, boneCount);
    tokens.push_back(DX_VS_1_1);
    gen.Declarations();
    // The address register must be loaded before Position, whose bone reads are relative to it.
    if (gen.m_skinning)
        gen.BoneIndex();
    gen.TangentFrame();
    bool keepCopy = false;
    // Position is written before the generators are handled, so the need for a readable copy has
    // to be found ahead of time.
    for (uint32_t i = 0; i < coordCount; ++i)
        if (coords[i] != DX_TEXGEN_NONE && (coords[i] & 15) == DX_TEXGEN_DEPTH)
            keepCopy = true;
    gen.Position(keepCopy);
    gen.Lighting();
    if (coordCount)
        gen.TexCoords(coordCount, coords);
    gen.Haze(DX_REG_FOG);
    // The end token can go in before Finish, which changes tokens in place and inserts only behind
    // the version token.
    tokens.push_back(DX_END_TOKEN);
    return gen.Finish();
}
