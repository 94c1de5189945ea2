// The shader cache on the suite's device: records shared by content with
// reference-counted ids, generated vertex shaders kept per key and made
// simpler when the device refuses them, and refused pixel shaders.
#include "engine/gr/dx9/dx9_draw_test.h"
#include "testsupport/logcapture.h"

namespace {

// ps_1_1: mov r0, v0.
const uint32_t PS_TOKENS[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
// ps_1_1: mov r0, c0.
const uint32_t PS_CONST_TOKENS[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40000, 0x0000FFFF};

// The creation hooks are plain function pointers with no context argument, so what they count and
// record lives in static members. Statics outlast a fixture object, which is why SetUp resets them
// before each test.
class CacheTest : public DxDrawTest {
protected:
    void SetUp() override {
        DxDrawTest::SetUp();
        cache = IDxShaderCacheCreate(device());
        s_creates = 0;
        s_failFirst = 0;
        s_created.clear();
    }
    void TearDown() override {
        // Installing hooks names no cache, so without this reset the hooks of one test would stay
        // in place for the next.
        DxShaderCacheSetTestHooks(nullptr);
        IDxShaderCacheDestroy(cache);
    }

    // Counts the call, refuses it while the count is within s_failFirst, and otherwise records the
    // tokens and passes them to the real device. With s_failFirst at 4, calls one to four fail and
    // the fifth creates the shader.
    static HRESULT CountingCreate(IDirect3DDevice9* dev, const uint32_t* tokens,
                                  IDirect3DVertexShader9** shader) {
        ++s_creates;
        if (s_creates <= s_failFirst)
            return E_FAIL;
        size_t n = 0;
        // The hook gets no length, so the end token marks the extent. It is kept in the copy
        // because the output of DxShaderGenerate, which the tests compare with, ends with it too.
        while (tokens[n] != 0x0000FFFF)
            ++n;
        s_created.assign(tokens, tokens + n + 1);
        return dev->CreateVertexShader(reinterpret_cast<const DWORD*>(tokens), shader);
    }
    static HRESULT FailingPixelCreate(IDirect3DDevice9*, const uint32_t*,
                                      IDirect3DPixelShader9**) {
        return E_FAIL;
    }

    CDxShaderCache* cache = nullptr;
    static inline uint32_t s_creates = 0;
    static inline uint32_t s_failFirst = 0;
    static inline std::vector<uint32_t> s_created;
};

TEST_F(CacheTest, RecordsAreSharedByContentAndIdsAreReused) {
    const char* names[] = {"grLightAmbient"};
    // The low half is the register and the high half the register count: one register at c0.
    const uint32_t constants[] = {0 | 1u << 16};
    const DxShaderData a = {PS_TOKENS, 5, nullptr, 0, nullptr};
    // The same words at another address, so that nothing below can match by pointer.
    const std::vector<uint32_t> copied(PS_TOKENS, PS_TOKENS + 5);
    const DxShaderData aCopy = {copied.data(), 5, nullptr, 0, nullptr};
    const DxShaderData b = {PS_CONST_TOKENS, 5, constants, 1, names};

    const uint32_t first = IDxShaderCacheAddData(cache, a);
    const uint32_t second = IDxShaderCacheAddData(cache, a);
    EXPECT_EQ(first, second);
    EXPECT_EQ(IDxShaderCacheReferences(cache, first), 2u);
    const uint32_t other = IDxShaderCacheAddData(cache, b);
    EXPECT_NE(other, first);

    IDxShaderCacheRelease(cache, first);
    EXPECT_EQ(IDxShaderCacheReferences(cache, first), 1u);
    IDxShaderCacheRelease(cache, first);
    EXPECT_EQ(IDxShaderCacheReferences(cache, first), 0u);
    // The released id is handed out next, to new content.
    const DxShaderData c = {PS_CONST_TOKENS, 5, nullptr, 0, nullptr};
    // This content has the tokens of b but no constants. Getting the freed id and not the id of b
    // shows that equal tokens alone do not make two records the same.
    EXPECT_EQ(IDxShaderCacheAddData(cache, c), first);
    // Content added again after its last release is new.
    EXPECT_EQ(IDxShaderCacheAddData(cache, aCopy), other + 1);

    const uint32_t (*map)[2] = nullptr;
    uint32_t mapCount = 0;
    EXPECT_TRUE(IDxShaderCacheGetPixelShader(cache, other, &map, &mapCount));
    ASSERT_EQ(mapCount, 1u);
    // The name grLightAmbient has been resolved to built-in constant 6, and the register word
    // comes through unchanged.
    EXPECT_EQ(map[0][0], 6u);
    EXPECT_EQ(map[0][1], 1u << 16);

    EXPECT_ASSERTS(IDxShaderCacheRelease(cache, 99), "ptr");
}

TEST_F(CacheTest, ARefusedGeneratedShaderLosesPointLightsThenDirectionalThenHaze) {
    static const DxShaderCacheTestHooks HOOKS = {CountingCreate, nullptr};
    DxShaderCacheSetTestHooks(&HOOKS);
    vhtest::LogCapture log;
    // Two point lights, one directional light, distance haze: four refusals
    // take the key down to no lights and no haze.
    const uint32_t options = DX_VSKEY_DIFFUSE | 2 << 3 | 1;
    s_failFirst = 4;
    const uint32_t (*map)[2] = nullptr;
    uint32_t mapCount = 0;
    IDirect3DVertexShader9* shader = IDxShaderCacheGetVertexShader(
        cache, &map, &mapCount, 0xFFFFFFFF, options, 0x12, 0, nullptr, 0);
    ASSERT_TRUE(shader);
    // Four refusals and the one attempt that succeeds.
    EXPECT_EQ(s_creates, 5u);
    EXPECT_EQ(log.Count(2, L"Failed to create vertex shader, reducing complexity."), 4u);
    std::vector<uint32_t> expected, bindings;
    // Bits 6 and 7 of the key hold the haze mode, so 0x80 is mode 2, for which the generator
    // writes no fog. The light counts in the low six bits are zero.
    ASSERT_TRUE(DxShaderGenerate(expected, bindings, DX_VSKEY_DIFFUSE | 0x80, 0x12, 0, nullptr, 0));
    EXPECT_EQ(s_created, expected);
    EXPECT_EQ(std::vector<uint32_t>(&map[0][0], &map[0][0] + 2 * mapCount), bindings);

    // The key keeps the reduced shader.
    EXPECT_EQ(IDxShaderCacheGetVertexShader(cache, &map, &mapCount, 0xFFFFFFFF, options, 0x12, 0,
                                            nullptr, 0),
              shader);
    EXPECT_EQ(s_creates, 5u);

    // One refusal drops one point light only.
    s_creates = 0;
    // The format 0x112 adds a texture-coordinate set to 0x12, which makes a new key, so the shader
    // kept above is not found. Subtracting 0x08 from the options lowers the point-light count in
    // bits 3 to 5 from two to one.
    s_failFirst = 1;
    ASSERT_TRUE(IDxShaderCacheGetVertexShader(cache, &map, &mapCount, 0xFFFFFFFF, options, 0x112,
                                              0, nullptr, 0));
    ASSERT_TRUE(DxShaderGenerate(expected, bindings, options - 0x08, 0x112, 0, nullptr, 0));
    EXPECT_EQ(s_created, expected);

    // Refused even without lights and haze: no shader.
    s_creates = 0;
    // The five attempts have two, one and no point lights, then no directional light, then no
    // haze. After that nothing is left to take away.
    s_failFirst = 100;
    EXPECT_FALSE(IDxShaderCacheGetVertexShader(cache, &map, &mapCount, 0xFFFFFFFF,
                                               options | 0x40, 0x212, 0, nullptr, 0));
    EXPECT_EQ(s_creates, 5u);
}

// Seven is also the highest count that DxShaderBinaryCheck accepts in a pass, so an accepted chunk
// cannot reach the assertion tested here.
TEST_F(CacheTest, SevenGeneratedCoordinatesAreAcceptedAndEightAreFatal) {
    const uint32_t (*map)[2] = nullptr;
    uint32_t mapCount = 0;
    const uint32_t coords[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(IDxShaderCacheGetVertexShader(cache, &map, &mapCount, 0xFFFFFFFF, 0x80, 0x102, 7,
                                              coords, 0));
    EXPECT_ASSERTS(IDxShaderCacheGetVertexShader(cache, &map, &mapCount, 0xFFFFFFFF, 0x80, 0x102,
                                                 8, coords, 0),
                   "texGenCount < arrsize(key.texGen)");
}

// A pixel shader has no simpler form to fall back on, so one refusal is final and must reach the
// caller as null.
TEST_F(CacheTest, ARefusedPixelShaderIsNullNotSuccess) {
    static const DxShaderCacheTestHooks HOOKS = {nullptr, FailingPixelCreate};
    DxShaderCacheSetTestHooks(&HOOKS);
    const DxShaderData a = {PS_TOKENS, 5, nullptr, 0, nullptr};
    const uint32_t id = IDxShaderCacheAddData(cache, a);
    const uint32_t (*map)[2] = nullptr;
    uint32_t mapCount = 0;
    EXPECT_EQ(IDxShaderCacheGetPixelShader(cache, id, &map, &mapCount), nullptr);
}

}  // namespace
