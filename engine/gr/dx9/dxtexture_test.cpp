// Textures on the device: every format the device takes holds its levels
// byte for byte and the sampler draws them texel for texel, formats it lacks fall back along the layer's candidates or
// become the blank placeholder, cube faces land on their faces, rectangle
// refreshes touch only their rectangle, the budget trims and restores
// detail in its order (in 64 bits), and render targets survive a reset.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/gr/dx9/dx9_draw_test.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

namespace {

using FakeTextureRef = vhtest::FakeTexture*;

// Runs the texture and frame-state commands of the Direct3D 9 back end against a fake layer and
// compares what the device then holds, draws or reads back with values worked out in the test. A
// test stores a fake texture with Make, may alter it, and then has Use execute a command that
// builds the device object from it. ReadLevel and Sample fetch the result by locking and by
// drawing, and Expected supplies the converted texels to compare with. The fake layer's records
// and the context's counters outlive a test, so each fixture clears or restores what it touches.
// Later fixtures add the memory budget, render targets and read-back.
class DxTextureTest : public DxDrawTest {
protected:
    // Objects left by an earlier test go first and the counters are zeroed after that, so nothing
    // the release does to a counter can leak into the test.
    void SetUp() override {
        DxDrawTest::SetUp();
        IDxTextureReleaseAll(context(), true);
        context()->texLodBias = 0;
        context()->texReducedCount = 0;
        context()->frameVideoBytes = 0;
        // Several tests compare the whole record of uploads, or its length, so the records have to
        // start empty.
        auto& q = queries();
        q.textures.clear();
        q.textureBlts.clear();
        q.textureBltRects.clear();
        q.textureTransfers.clear();
    }
    void TearDown() override { IDxTextureReleaseAll(context(), true); }

    // A texture whose bytes count up from seed, level by level (and face by
    // face), in the format of its first candidate.
    static FakeTextureRef Make(uint32_t id, std::vector<uint32_t> formats, uint32_t width,
                               uint32_t height, uint32_t levels, uint32_t type = DDI_TEXTURE_2D,
                               uint32_t seed = 1) {
        // The texture is assembled in a local and stored at the end under its id, replacing any
        // earlier one with that id. Level sizes follow formats[0], so when the device takes a
        // later candidate these bytes are still laid out in the first format.
        vhtest::FakeTexture t;
        t.type = type;
        t.width = width;
        t.height = height;
        t.levels = levels;
        t.formats = std::move(formats);
        const uint32_t faces = type == DDI_TEXTURE_CUBE ? 6 : 1;
        // The counter runs on across levels and faces and is never restarted. Since 37 is odd, the
        // pattern passes through all 256 byte values before it repeats; from seed 1 it starts 48,
        // 85, 122.
        uint32_t next = seed;
        for (uint32_t face = 0; face < faces; ++face) {
            for (uint32_t level = 0; level < levels; ++level) {
                // Each side halves per level but stops at 1, so 16 x 8 with four levels gives 16 x
                // 8, 8 x 4, 4 x 2 and 2 x 1.
                const Coord2u dims = {std::max(width >> level, 1u), std::max(height >> level, 1u)};
                std::vector<uint8_t> bits(size_t(ImgCalcFormatLevelSizeForTest(t.formats[0], dims)));
                for (auto& b : bits)
                    b = uint8_t(next++ * 37 + 11);
                // Levels are appended face by face, so a level sits at index face * levels +
                // level. Expected and the cube test rely on this order.
                t.bits.push_back(std::move(bits));
            }
        }
        // The returned pointer refers to the stored copy, not to the local. A test changes flags
        // or bytes through it before Use, because the device object is built from what is stored
        // at that moment.
        queries().textures[id] = t;
        return &queries().textures[id];
    }
    // Multiplies the pitch of one row of blocks by the number of block rows, rounded up. A DXT
    // level two texels high with blocks of four gives (2 + 3) / 4 = 1 row, so levels smaller than
    // a block still get a whole one.
    static uint64_t ImgCalcFormatLevelSizeForTest(uint32_t format, Coord2u dims) {
        uint32_t pitch;
        ImgBltCalcPitches(format, dims.x, 1, &pitch);
        const Coord2u block = ImgFmtGetBlockSize(format);
        return uint64_t(pitch) * ((dims.y + block.y - 1) / block.y);
    }
    // Sends a use command whose bitmap names a single id and then looks the object up. The four
    // words cover ids 0 to 127, and a larger id would write past them. A failed command is only
    // recorded as a test failure, so callers check the returned pointer themselves.
    static CDxTexture* Use(uint32_t id) {
        struct {
            DdiCmdTextureUse cmd;
            uint32_t words[4];
        } record{};
        // The header's byte count covers the words after the command as well, and the 4 tells how
        // many words follow.
        record.cmd = {{sizeof(record), DDI_CMD_TEXTURE_USE}, 4};
        // Bit id % 32 of word id / 32 stands for the id, so 40 sets bit 8 of word 1.
        record.words[id / 32] = 1u << (id % 32);
        EXPECT_EQ(DxDdiExecute(DEVICE, sizeof(record), &record), DX_OK);
        return IDxTextureFind(context(), id);
    }

    // The rows of one level as the device holds them, packed.
    static std::vector<uint8_t> ReadLevel(CDxTexture* texture, uint32_t level, uint32_t face = 0) {
        // The size comes from the fake texture but the format from the device object, since the
        // object may have been built from a later candidate.
        const vhtest::FakeTexture& t = queries().textures.at(texture->m_textureId);
        const Coord2u dims = {std::max(t.width >> level, 1u), std::max(t.height >> level, 1u)};
        uint32_t pitch;
        ImgBltCalcPitches(texture->m_format, dims.x, 1, &pitch);
        const Coord2u block = ImgFmtGetBlockSize(texture->m_format);
        const uint32_t rows = (dims.y + block.y - 1) / block.y;
        D3DLOCKED_RECT lock{};
        HRESULT result;
        // The stored pointer is of the base texture type, which has no LockRect, so m_type must
        // match the real kind of object for the cast to be valid.
        if (texture->m_type == DDI_TEXTURE_CUBE) {
            auto* cube = static_cast<IDirect3DCubeTexture9*>(texture->m_texture);
            result = cube->LockRect(D3DCUBEMAP_FACES(face), level, &lock, nullptr, D3DLOCK_READONLY);
        } else {
            auto* plain = static_cast<IDirect3DTexture9*>(texture->m_texture);
            result = plain->LockRect(level, &lock, nullptr, D3DLOCK_READONLY);
        }
        EXPECT_EQ(result, D3D_OK);
        // After a failed lock the buffer goes back full of zeros at its proper size, and the
        // failure is already recorded above.
        std::vector<uint8_t> out(size_t(pitch) * rows);
        if (FAILED(result))
            return out;
        // The device chooses lock.Pitch and may pad its rows, so source and destination advance by
        // different pitches and only the packed part of each row is copied.
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(&out[size_t(y) * pitch], static_cast<uint8_t*>(lock.pBits) + y * lock.Pitch,
                        pitch);
        if (texture->m_type == DDI_TEXTURE_CUBE)
            static_cast<IDirect3DCubeTexture9*>(texture->m_texture)
                ->UnlockRect(D3DCUBEMAP_FACES(face), level);
        else
            static_cast<IDirect3DTexture9*>(texture->m_texture)->UnlockRect(level);
        return out;
    }

    // The texels of every level (and face) as the sampler returns them,
    // ARGB 8888, by face and level: per level a quad of one pixel per texel
    // drawn with point sampling (so the level of detail is the level's own)
    // and the level made the most detailed one, the colour in the top half
    // of the back buffer and the alpha (replicated) in the bottom half, all
    // read back at once. Faces sit 32 pixels apart, levels side by side.
    static std::vector<std::vector<uint32_t>> Sample(CDxTexture* texture) {
        const vhtest::FakeTexture& t = queries().textures.at(texture->m_textureId);
        const bool cube = texture->m_type == DDI_TEXTURE_CUBE;
        const uint32_t faces = cube ? 6 : 1;
        std::vector<std::vector<uint32_t>> out;
        // An empty result means the scene did not open or the back buffer could not be read, so
        // callers assert the size before they index the result.
        if (DxOpenScene(context()) != DX_OK)
            return out;
        device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device()->SetRenderState(D3DRS_ZENABLE, FALSE);
        device()->SetRenderState(D3DRS_LIGHTING, FALSE);
        device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device()->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device()->SetRenderState(D3DRS_FOGENABLE, FALSE);
        // With no shaders bound the fixed-function stages draw, and the positions are already in
        // screen space. Each vertex is seven floats: x, y, z, rhw and three texture coordinates,
        // enough for a cube direction. A plain texture leaves the third coordinate at 0.
        device()->SetPixelShader(nullptr);
        device()->SetVertexShader(nullptr);
        device()->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
        device()->SetTexture(0, texture->m_texture);
        device()->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device()->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device()->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        device()->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device()->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // Top left, top right, bottom left, bottom right is the order in which a triangle strip
        // covers the quad with two triangles.
        const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (uint32_t face = 0; face < faces; ++face) {
            // Six faces need 192 columns. The level widths of a cube face must add up to 32 at
            // most or they run into the next face, and no level may be taller than half the back
            // buffer, where the alpha copies begin.
            uint32_t x0 = face * 32;
            for (uint32_t level = 0; level < t.levels; ++level) {
                const uint32_t w = std::max(t.width >> level, 1u);
                const uint32_t h = std::max(t.height >> level, 1u);
                // This sampler state names the most detailed level the sampler may use, so a
                // higher number shuts out the larger levels.
                device()->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, level);
                for (const uint32_t half : {0u, 1u}) {
                    float quad[4][7];
                    for (int i = 0; i < 4; ++i) {
                        const float u = corners[i][0], v = corners[i][1];
                        // Direct3D 9 puts pixel centres at whole coordinates. Moving the quad half
                        // a pixel up and left makes pixel x sample at (x + 0.5) / w, the middle of
                        // texel x; without the shift the samples would fall on texel borders,
                        // where rounding picks the neighbour.
                        quad[i][0] = float(x0) + u * float(w) - 0.5f;
                        quad[i][1] = float(half * HEIGHT / 2) + v * float(h) - 0.5f;
                        quad[i][2] = 0.5f;
                        quad[i][3] = 1.0f;
                        // The cube direction of face (u, v), else (u, v).
                        const float sc = 2 * u - 1, tc = 2 * v - 1;
                        // Rows follow the Direct3D face order +X, -X, +Y, -Y, +Z, -Z, and sc and
                        // tc stretch u and v from 0..1 to -1..1. On face 0 the corner (0, 0) gives
                        // (1, 1, 1). The directions are left unnormalised so that interpolation
                        // stays on the flat face and texels keep an even spacing.
                        const float dirs[6][3] = {{1, -tc, -sc}, {-1, -tc, sc}, {sc, 1, tc},
                                                  {sc, -1, -tc}, {sc, -tc, 1},  {-sc, -tc, -1}};
                        const float plain[3] = {u, v, 0};
                        std::memcpy(&quad[i][4], cube ? dirs[face] : plain, sizeof(plain));
                    }
                    // The second pass copies alpha into the colour channels, so the result does
                    // not depend on the back buffer having an alpha channel.
                    device()->SetTextureStageState(
                        0, D3DTSS_COLORARG1, half ? D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE : D3DTA_TEXTURE);
                    EXPECT_EQ(device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])),
                              D3D_OK);
                }
                x0 += w;
            }
        }
        // The read comes after all the draws, and its size is checked only after the states below
        // are put back, so a failed read does not leave the device altered.
        const std::vector<uint32_t> pixels = BackBuffer();
        // Unbinding the texture also drops the reference the device holds on it while it is bound.
        device()->SetTexture(0, nullptr);
        device()->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
        device()->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // The vertex format was set on the device directly, past the context's own record of it.
        // Zero keeps the record from being taken for the format now in force.
        context()->currentFvf = 0;
        if (pixels.size() != size_t(WIDTH) * HEIGHT)
            return out;
        // Walks the same layout as the drawing loop; the two must change together. Texels are
        // appended by face and then level, the order of the fake's bits.
        for (uint32_t face = 0; face < faces; ++face) {
            uint32_t x0 = face * 32;
            for (uint32_t level = 0; level < t.levels; ++level) {
                const uint32_t w = std::max(t.width >> level, 1u);
                const uint32_t h = std::max(t.height >> level, 1u);
                std::vector<uint32_t> texels(size_t(w) * h);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t colour = pixels[size_t(y) * WIDTH + x0 + x];
                        const uint32_t alpha = pixels[size_t(y + HEIGHT / 2) * WIDTH + x0 + x];
                        // All colour channels of the second copy hold the alpha, so its red byte
                        // is moved up into the top byte: an alpha of 0x80 reads as 0x00800000 and
                        // becomes 0x80000000.
                        texels[size_t(y) * w + x] = (colour & 0xFFFFFF) | (alpha & 0xFF0000) << 8;
                    }
                out.push_back(std::move(texels));
                x0 += w;
            }
        }
        return out;
    }

    // One level (and face) of the fake texture converted to ARGB 8888 by the
    // image library's blit.
    static std::vector<uint32_t> Expected(uint32_t id, uint32_t level, uint32_t face = 0) {
        const vhtest::FakeTexture& t = queries().textures.at(id);
        const Coord2u dims = {std::max(t.width >> level, 1u), std::max(t.height >> level, 1u)};
        std::vector<uint32_t> out(size_t(dims.x) * dims.y);
        void* dest = out.data();
        // The blit takes arrays of level pointers. With a count of one level, a pointer to a
        // single address is enough for source and destination.
        const void* source = t.bits[size_t(face) * t.levels + level].data();
        ImgBlt(&dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, &source, nullptr, t.formats[0],
               nullptr, dims, 1, 0, nullptr);
        // The device samples alpha-only texels as black, and the transparent
        // entry of a three-colour DXT1 block as transparent black.
        for (uint32_t& texel : out)
            if (t.formats[0] == GR_FORMAT_A_8 || (t.formats[0] == GR_FORMAT_DXT1 && !(texel >> 24)))
                texel &= 0xFF000000u;
        return out;
    }

    // Texels equal channel by channel within tolerance; the first
    // difference, or empty.
    static std::string Differ(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                              int tolerance) {
        if (got.size() != want.size())
            return "sizes differ";
        for (size_t i = 0; i < got.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = int(got[i] >> shift & 0xFF), b = int(want[i] >> shift & 0xFF);
                if (std::abs(a - b) > tolerance) {
                    char text[80];
                    std::snprintf(text, sizeof(text), "texel %zu: %08X, expected %08X", i,
                                  got[i], want[i]);
                    return text;
                }
            }
        return {};
    }
};

// DXT3 and DXT5 colour blocks always decode with four colours on the
// device; their endpoints are put in descending order so that the image
// library's reading agrees.
void DescendingColourEndpoints(std::vector<uint8_t>& bits) {
    for (size_t b = 0; b + 16 <= bits.size(); b += 16) {
        uint16_t c0, c1;
        std::memcpy(&c0, &bits[b + 8], 2);
        std::memcpy(&c1, &bits[b + 10], 2);
        if (c0 < c1)
            std::swap(c0, c1);
        // Equal endpoints must be parted too. Normally the second goes down by one, but for two
        // zeros the first goes up to 1, since 0 - 1 would wrap to 0xFFFF and reverse the order.
        if (c0 == c1)
            c0 == 0 ? ++c0 : --c1;
        std::memcpy(&bits[b + 8], &c0, 2);
        std::memcpy(&bits[b + 10], &c1, 2);
    }
}

// Checks each format in two ways: the locked bytes must match the source exactly, and the drawn
// texels must match the image library's conversion.
TEST_F(DxTextureTest, EveryFormatTheDeviceTakesHoldsAndSamplesItsLevels) {
    const uint32_t formats[] = {
        GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_1555,
        GR_FORMAT_RGB_565,   GR_FORMAT_RGB_555,   GR_FORMAT_R_32F,     GR_FORMAT_AL_88,
        GR_FORMAT_L_8,       GR_FORMAT_A_8,       GR_FORMAT_VU_88,     GR_FORMAT_DXT1,
        GR_FORMAT_DXT3,      GR_FORMAT_DXT5,
    };
    uint32_t tested = 0;
    for (uint32_t i = 0; i < std::size(formats); ++i) {
        const uint32_t f = formats[i];
        // The mask has one bit per format number. Formats the device lacks are skipped here, and
        // the count at the end keeps the test from passing with hardly any tested.
        if (!(context()->texSupportedFormats & (1u << f)))
            continue;
        SCOPED_TRACE(testing::Message() << "format " << f);
        // Four levels of 16 x 8 end in 4 x 2 and 2 x 1, which are smaller than a DXT block and so
        // exercise the rounding up to whole blocks.
        vhtest::FakeTexture& fake = *Make(i, {f}, 16, 8, 4);
        if (f == GR_FORMAT_DXT3 || f == GR_FORMAT_DXT5)
            for (auto& bits : fake.bits)
                DescendingColourEndpoints(bits);
        CDxTexture* texture = Use(i);
        ASSERT_TRUE(texture && texture->m_texture);
        EXPECT_EQ(texture->m_format, f);
        // The sampler's view, through each level: 8-bit channels exactly;
        // expanded and interpolated ones within 1. Floating-point red and
        // signed pairs mean nothing to the colour stages.
        const bool sampled = f != GR_FORMAT_R_32F && f != GR_FORMAT_VU_88;
        // Five-, six- and four-bit channels and DXT colours are widened by rounding, which the
        // device and the image library may do differently by one step.
        const int tolerance = f == GR_FORMAT_ARGB_8888 || f == GR_FORMAT_XRGB_8888 ||
                                      f == GR_FORMAT_L_8 || f == GR_FORMAT_A_8 ||
                                      f == GR_FORMAT_AL_88
                                  ? 0
                                  : 1;
        const std::vector<std::vector<uint32_t>> seen = Sample(texture);
        // The loop below indexes by level, so it must not start on the empty result of a failed
        // draw.
        ASSERT_EQ(seen.size(), 4u);
        for (uint32_t level = 0; level < 4; ++level) {
            const auto& expected = queries().textures.at(i).bits[level];
            EXPECT_EQ(ReadLevel(texture, level), expected) << "level " << level;
            if (sampled) {
                EXPECT_EQ(Differ(seen[level], Expected(i, level), tolerance), "")
                    << "level " << level;
            }
        }
        ++tested;
    }
    EXPECT_GE(tested, 8u) << "the device takes too few formats to tell";
}

TEST_F(DxTextureTest, MissingFormatsFallBackOrBecomeTheBlankPlaceholder) {
    // RGB 888 is rare on devices: the next candidate carries it.
    Make(1, {GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888}, 8, 8, 1);
    // Clearing the bit forces the fallback even on a device that has the format. The probe further
    // down builds the mask again for the rest of the test.
    context()->texSupportedFormats &= ~(1u << GR_FORMAT_RGB_888);
    CDxTexture* fallback = Use(1);
    ASSERT_TRUE(fallback->m_texture);
    EXPECT_EQ(fallback->m_format, uint32_t(GR_FORMAT_ARGB_8888));
    IDxTextureProbeFormats(context());

    // No bits are cleared for these three, so the test counts on the probe having left them out.
    // Each texture has a single candidate, which leaves nothing to fall back to.
    const uint32_t lacking[] = {GR_FORMAT_AL_8, GR_FORMAT_P_8, GR_FORMAT_DXTA};
    for (uint32_t i = 0; i < std::size(lacking); ++i) {
        SCOPED_TRACE(testing::Message() << "format " << lacking[i]);
        // Ids 10 to 12 stay clear of texture 1, whose upload is the only one the last check
        // expects.
        Make(10 + i, {lacking[i]}, 16, 16, 3);
        CDxTexture* t = Use(10 + i);
        ASSERT_TRUE(t->m_texture);
        EXPECT_EQ(t->m_format, uint32_t(DX_TEX_NO_FORMAT));
        D3DSURFACE_DESC desc{};
        static_cast<IDirect3DTexture9*>(t->m_texture)->GetLevelDesc(0, &desc);
        // The placeholder keeps nothing of the 16 x 16, three-level request: it is one 4 x 4
        // level, while m_format still says that no format was found.
        EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
        EXPECT_EQ(desc.Width, 4u);
        EXPECT_EQ(desc.Height, 4u);
        EXPECT_EQ(t->m_texture->GetLevelCount(), 1u);
    }
    // Nothing was written into the placeholders.
    EXPECT_EQ(queries().textureBlts, std::vector<uint32_t>({1}));
}

// With one level per face, the entry of Sample and the index into the fake's bits are both simply
// the face number.
TEST_F(DxTextureTest, CubeFacesLandOnTheirFacesAndSampleFromThem) {
    Make(2, {GR_FORMAT_ARGB_8888}, 8, 8, 1, DDI_TEXTURE_CUBE);
    CDxTexture* cube = Use(2);
    ASSERT_TRUE(cube && cube->m_texture);
    EXPECT_EQ(cube->m_texture->GetType(), D3DRTYPE_CUBETEXTURE);
    const std::vector<std::vector<uint32_t>> seen = Sample(cube);
    ASSERT_EQ(seen.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(ReadLevel(cube, 0, face), queries().textures.at(2).bits[face]) << "face " << face;
        EXPECT_EQ(Differ(seen[face], Expected(2, 0, face), 0), "") << "face " << face;
    }
}

TEST_F(DxTextureTest, ARectangleRefreshTouchesOnlyItsRectangle) {
    Make(3, {GR_FORMAT_ARGB_8888}, 16, 16, 1);
    CDxTexture* t = Use(3);
    const std::vector<uint8_t> before = ReadLevel(t, 0);
    auto& bits = queries().textures.at(3).bits[0];
    // Inverting changes every byte, so a texel inside the rectangle that was not refreshed and one
    // outside that was written both show up in the comparison.
    for (auto& b : bits)
        b = uint8_t(~b);
    // The rectangle is left 4, top 8, right 12, bottom 40, and the texture is only 16 high.
    DdiCmdUpdateTexture cmd{{sizeof(cmd), DDI_CMD_UPDATE_TEXTURE}, 3, 4, 8, 12, 40};
    EXPECT_EQ(Exec(cmd), DX_OK);
    ASSERT_EQ(queries().textureBltRects.size(), 1u);
    const std::vector<uint32_t> rect(queries().textureBltRects[0].rect,
                                     queries().textureBltRects[0].rect + 4);
    EXPECT_EQ(rect, std::vector<uint32_t>({4, 8, 12, 16}));  // clamped to the texture
    const std::vector<uint8_t> after = ReadLevel(t, 0);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // The bottom needs no test because the clamped rectangle reaches the last row.
            const bool inside = x >= 4 && x < 12 && y >= 8;
            const size_t at = (size_t(y) * 16 + x) * 4;
            const auto& want = inside ? bits : before;
            EXPECT_EQ(std::memcmp(&after[at], &want[at], 4), 0) << x << ", " << y;
        }
    }
    // An empty rectangle asks nothing.
    DdiCmdUpdateTexture empty{{sizeof(empty), DDI_CMD_UPDATE_TEXTURE}, 3, 8, 8, 8, 12};
    EXPECT_EQ(Exec(empty), DX_OK);
    EXPECT_EQ(queries().textureBltRects.size(), 1u);
}

TEST_F(DxTextureTest, UseTakesIdsLowestFirstAndNoneForAnEmptySet) {
    for (uint32_t id : {1u, 5u, 32u, 40u})
        Make(id, {GR_FORMAT_ARGB_8888}, 8, 8, 1);
    queries().marks.clear();
    // A set of zero words is valid: it succeeds and marks no texture.
    DdiCmdTextureUse none{{sizeof(none), DDI_CMD_TEXTURE_USE}, 0};
    EXPECT_EQ(Exec(none), DX_OK);
    EXPECT_TRUE(queries().marks.empty());

    struct {
        DdiCmdTextureUse cmd;
        uint32_t words[2];
    } record{{{sizeof(record), DDI_CMD_TEXTURE_USE}, 2}, {(1u << 5) | (1u << 1), (1u << 8) | 1u}};
    EXPECT_EQ(DxDdiExecute(DEVICE, sizeof(record), &record), DX_OK);
    std::vector<uint32_t> ids;
    for (const auto& m : queries().marks)
        ids.push_back(m.id);
    EXPECT_EQ(ids, std::vector<uint32_t>({1, 5, 32 + 0, 32 + 8}));
    // Built in this frame, they count from the next one on.
    EXPECT_EQ(context()->frameVideoBytes, 0u);
    // The frame is advanced by hand, since a texture adds its size only on its first use in a
    // frame.
    ++context()->frameCount;
    EXPECT_EQ(DxDdiExecute(DEVICE, sizeof(record), &record), DX_OK);
    // A single level has no smaller ones to add, so each texture counts 256 bytes and the four
    // make 1024.
    const uint64_t bytes = 8 * 8 * 4;
    EXPECT_EQ(context()->frameVideoBytes, 4 * bytes);
    // A second use in the same frame counts nothing more.
    EXPECT_EQ(DxDdiExecute(DEVICE, sizeof(record), &record), DX_OK);
    EXPECT_EQ(context()->frameVideoBytes, 4 * bytes);
}

// The budget works on textures stamped with the current frame.
struct BudgetCase {
    uint32_t width;
    uint32_t levels;
    uint32_t lod;
    float priority;
};

class DxTextureBudgetTest : public DxTextureTest {
protected:
    // Texture i gets id i, so results line up with the cases. Use comes first because the object
    // has to exist before its detail can be set. SetLod is called instead of writing m_lod so that
    // the context's count of reduced textures follows; a later test expects 3 after three reduced
    // textures.
    std::vector<CDxTexture*> MakeSet(const std::vector<BudgetCase>& cases) {
        std::vector<CDxTexture*> out;
        for (uint32_t i = 0; i < cases.size(); ++i) {
            Make(i, {GR_FORMAT_ARGB_8888}, cases[i].width, cases[i].width, cases[i].levels);
            CDxTexture* t = Use(i);
            t->SetLod(cases[i].lod);
            t->m_priority = cases[i].priority;
            out.push_back(t);
        }
        return out;
    }
    static std::vector<uint32_t> Lods(const std::vector<CDxTexture*>& set) {
        std::vector<uint32_t> lods;
        for (const CDxTexture* t : set)
            lods.push_back(t->m_lod);
        return lods;
    }
};

// Five textures of 64 x 64 stand at full detail, and the limit of four leaves the one with
// priority 0.25 alone. The 4 x 4 texture is passed over in spite of its priority of 9. Three
// textures were reduced before and four join them, which gives the count of 7.
TEST_F(DxTextureBudgetTest, OverBudgetTrimsAtMostFourMostDetailedFirst) {
    // Nine textures; the 4 x 4 one is never trimmed.
    const std::vector<BudgetCase> cases = {
        {64, 7, 1, 1.0f}, {64, 7, 0, 1.0f}, {64, 7, 0, 3.0f}, {64, 7, 0, 2.0f}, {64, 7, 2, 1.0f},
        {4, 3, 0, 9.0f},  {64, 7, 0, 0.5f}, {64, 7, 6, 1.0f}, {64, 7, 0, 0.25f},
    };
    auto set = MakeSet(cases);
    context()->videoMemory = 1024;  // far over, so the limit of four decides
    context()->frameVideoBytes = 1u << 20;
    IDxTextureManageBudget(context(), 0);
    // lod 0 by priority descending: 3.0, 2.0, 1.0, 0.5.
    EXPECT_EQ(Lods(set), std::vector<uint32_t>({1, 1, 1, 1, 2, 0, 1, 6, 0}));
    EXPECT_EQ(context()->texLastOverBudgetFrame, context()->frameCount);
    EXPECT_EQ(context()->texReducedCount, 7u);
}

TEST_F(DxTextureBudgetTest, TrimmingStopsOnceUnderBudget) {
    auto set = MakeSet({{64, 7, 0, 1.0f}, {64, 7, 0, 2.0f}, {64, 7, 0, 3.0f}});
    // Full size is 64 * 64 * 4 * 4 / 3 = 21845 bytes and one level down is 5461, so a trim saves
    // 16384. The budget lies 8192 below the total of 65535: one trim brings it to 49151, under
    // 57343, and the other two textures keep their detail.
    const uint64_t full = IDxTextureCalcBytes(set[0], 0);
    const uint64_t trimmed = IDxTextureCalcBytes(set[0], 1);
    context()->videoMemory = uint32_t(3 * full - (full - trimmed) / 2);
    context()->frameVideoBytes = 3 * full;
    IDxTextureManageBudget(context(), 0);
    EXPECT_EQ(Lods(set), std::vector<uint32_t>({0, 0, 1}));
}

TEST_F(DxTextureBudgetTest, NoBudgetOrOtherSurfacesAboveSevenEighthsDoNothing) {
    auto set = MakeSet({{64, 7, 0, 1.0f}});
    // A gigabyte in use would call for trimming in both cases below, so an unchanged level of
    // detail shows that the call gave up early.
    context()->frameVideoBytes = 1u << 30;
    context()->videoMemory = 0;
    IDxTextureManageBudget(context(), 0);
    // 7 MiB out of 8 is exactly seven eighths, so the limit itself already counts as too much.
    context()->videoMemory = 8u << 20;
    IDxTextureManageBudget(context(), 7u << 20);
    EXPECT_EQ(Lods(set), std::vector<uint32_t>({0}));
}

TEST_F(DxTextureBudgetTest, BudgetsAboveFiveHundredEightyFiveMegabytesStillWork) {
    auto set = MakeSet({{64, 7, 0, 1.0f}});
    // 3 GiB: seven times it does not fit 32 bits; other surfaces take 200 MiB.
    context()->videoMemory = 0xC0000000u;
    context()->frameVideoBytes = uint64_t(4) << 30;
    IDxTextureManageBudget(context(), 200u << 20);
    EXPECT_EQ(Lods(set), std::vector<uint32_t>({1}));
}

TEST_F(DxTextureBudgetTest, DetailComesBackOneLevelPerFrameAfterSixHundredFrames) {
    auto set = MakeSet({{64, 7, 2, 1.0f}, {64, 7, 3, 1.0f}, {64, 7, 3, 5.0f}});
    EXPECT_EQ(context()->texReducedCount, 3u);
    context()->videoMemory = 64u << 20;
    context()->frameVideoBytes = 1u << 20;
    // Exactly 600 frames since the last time over budget is still too soon; 601 is enough. Both
    // values are set relative to the current frame, so the test need not run any frames.
    context()->texLastOverBudgetFrame = context()->frameCount - 600;
    IDxTextureManageBudget(context(), 0);
    EXPECT_EQ(Lods(set), std::vector<uint32_t>({2, 3, 3}));
    // The two textures at 3 go before the one at 2. Of those two, the one with priority 1 gains a
    // level first and the one with priority 5 on the next call, one level per call.
    context()->texLastOverBudgetFrame = context()->frameCount - 601;
    IDxTextureManageBudget(context(), 0);
    // Highest lod first, lowest priority first among equals.
    EXPECT_EQ(Lods(set), std::vector<uint32_t>({2, 2, 3}));
    IDxTextureManageBudget(context(), 0);
    EXPECT_EQ(Lods(set), std::vector<uint32_t>({2, 2, 2}));
    // Not within a megabyte of the budget.
    context()->frameVideoBytes = (63u << 20) + 1;
    IDxTextureManageBudget(context(), 0);
    EXPECT_EQ(Lods(set), std::vector<uint32_t>({2, 2, 2}));
}

TEST_F(DxTextureTest, SizeEstimatesFollowTheLevelOfDetail) {
    // The estimate uses only these fields, so a bare object without a device texture will do.
    // m_bits is the number of bits per texel.
    CDxTexture t;
    t.m_dims[0] = 256;
    t.m_dims[1] = 64;
    t.m_bits = 32;
    t.m_levels = 1;
    EXPECT_EQ(IDxTextureCalcBytes(&t, 3), 256u * 64 * 4);  // one level ignores the lod
    t.m_levels = 9;
    EXPECT_EQ(IDxTextureCalcBytes(&t, 0), 256u * 64 * 4 * 4 / 3);
    // 256 >> 7 is 2, and 64 >> 7 is 0 but counts as 1. That is 8 bytes, and with the third added
    // for the smaller levels 32 / 3 gives 10.
    EXPECT_EQ(IDxTextureCalcBytes(&t, 7), 2u * 1 * 4 * 4 / 3);
    t.m_dims[0] = t.m_dims[1] = 32768;  // above 4 GiB at full size
    EXPECT_EQ(IDxTextureCalcBytes(&t, 0), (uint64_t(32768) * 32768 * 4) * 4 / 3);
}

// A managed texture must come through a reset as the same object with the same bytes, while a
// render target in the default pool has to be released and made again for the reset to succeed.
TEST_F(DxTextureTest, AResetRebuildsRenderTargetsAndKeepsManagedTextures) {
    Make(1, {GR_FORMAT_ARGB_8888}, 16, 16, 2);
    vhtest::FakeTexture& rt = *Make(2, {GR_FORMAT_ARGB_8888}, 64, 64, 1);
    // The flag is set on the stored copy before Use, which decides the pool when it builds the
    // object.
    rt.flags = DDI_TEXTURE_RENDER_TARGET;
    CDxTexture* managed = Use(1);
    CDxTexture* target = Use(2);
    ASSERT_TRUE(target->m_texture);
    EXPECT_EQ(target->m_pool, uint32_t(D3DPOOL_DEFAULT));
    const std::vector<uint8_t> pixels = ReadLevel(managed, 1);
    // Emptied here so that the record shows only uploads made by the reset.
    queries().textureBlts.clear();

    EXPECT_EQ(Exec(DdiCmd{sizeof(DdiCmd), DDI_CMD_RESET}), DX_OK);
    ASSERT_FALSE(context()->devLost);
    EXPECT_EQ(IDxTextureFind(context(), 1), managed);  // untouched
    CDxTexture* rebuilt = IDxTextureFind(context(), 2);
    ASSERT_TRUE(rebuilt && rebuilt->m_texture);
    EXPECT_TRUE(queries().textureBlts.empty());  // render targets get no upload
    EXPECT_EQ(ReadLevel(managed, 1), pixels);

    // During loss a refresh drops the object; the next use builds it anew.
    context()->devLost = 1;
    DdiCmdUpdateTexture cmd{{sizeof(cmd), DDI_CMD_UPDATE_TEXTURE}, 1, 0, 0, 4, 4};
    EXPECT_EQ(Exec(cmd), DX_OK);
    context()->devLost = 0;
    EXPECT_FALSE(IDxTextureFind(context(), 1));
    CDxTexture* again = Use(1);
    ASSERT_TRUE(again);
    // The fake's bytes were never changed, so the rebuilt texture must match the copy read before
    // the reset.
    EXPECT_EQ(ReadLevel(again, 1), pixels);
}

TEST_F(DxTextureTest, ALostDeviceRebuildsRenderTargetsLargestFirstAndKeepsManagedTextures) {
    Make(1, {GR_FORMAT_ARGB_8888}, 16, 16, 2);
    Make(5, {GR_FORMAT_ARGB_8888}, 8, 8, 1);
    Make(2, {GR_FORMAT_ARGB_8888}, 32, 32, 1)->flags = DDI_TEXTURE_RENDER_TARGET;
    Make(3, {GR_FORMAT_ARGB_8888}, 64, 64, 1)->flags = DDI_TEXTURE_RENDER_TARGET;
    // The small target is made before the large one and also has the lower id, so neither creation
    // order nor id order could give the largest-first order expected later.
    for (uint32_t id : {2u, 3u, 1u, 5u})
        ASSERT_TRUE(Use(id));
    CDxTexture* managed = IDxTextureFind(context(), 1);
    // The reference pixels are drawn before the loss; the texture with id 5 is dropped during it
    // and has to be built again to be compared.
    const auto managedTexels = Sample(managed);
    const auto refreshedTexels = Sample(IDxTextureFind(context(), 5));
    ASSERT_EQ(managedTexels.size(), 2u);

    // The present reports the loss (the seam); the frame still ends.
    wrap().presentResults = {D3DERR_DEVICELOST};
    ASSERT_EQ(Exec(DdiCmdEndFrame{{sizeof(DdiCmdEndFrame), DDI_CMD_END_FRAME}, 0}), DX_OK);
    ASSERT_TRUE(context()->devLost);
    // A refresh during the loss drops the object instead.
    DdiCmdUpdateTexture refresh{{sizeof(refresh), DDI_CMD_UPDATE_TEXTURE}, 5, 0, 0, 4, 4};
    EXPECT_EQ(Exec(refresh), DX_OK);
    EXPECT_FALSE(IDxTextureFind(context(), 5));

    // The next scene resets the device: the render targets come back first,
    // the larger first; managed textures are not made again.
    wrap().calls.clear();
    queries().textureBlts.clear();
    ASSERT_EQ(DxOpenScene(context()), DX_OK);
    ASSERT_FALSE(context()->devLost);
    std::vector<std::vector<uint32_t>> created;
    // The recorded arguments a, b and c are width, height and pool, in that order.
    for (const vhtest::D3dWrapCall& call : wrap().CallsOf(vhtest::D3DWRAP_CREATE_TEXTURE))
        created.push_back({call.a, call.b, call.c});
    ASSERT_GE(created.size(), 2u);
    EXPECT_EQ(created[0], (std::vector<uint32_t>{64, 64, D3DPOOL_DEFAULT}));
    EXPECT_EQ(created[1], (std::vector<uint32_t>{32, 32, D3DPOOL_DEFAULT}));
    // Further textures may be created during the reset, but none in the managed pool, since that
    // would mean a surviving texture was made twice.
    for (size_t i = 2; i < created.size(); ++i)
        EXPECT_NE(created[i][2], uint32_t(D3DPOOL_MANAGED)) << i;
    EXPECT_TRUE(queries().textureBlts.empty());
    for (uint32_t id : {2u, 3u}) {
        CDxTexture* target = IDxTextureFind(context(), id);
        ASSERT_TRUE(target && target->m_texture) << id;
        EXPECT_EQ(target->m_pool, uint32_t(D3DPOOL_DEFAULT));
    }
    // The same pixels: kept, or built again from the layer's data.
    EXPECT_EQ(IDxTextureFind(context(), 1), managed);
    EXPECT_EQ(Sample(managed), managedTexels);
    CDxTexture* again = Use(5);
    ASSERT_TRUE(again && again->m_texture);
    EXPECT_EQ(Sample(again), refreshedTexels);
}

TEST_F(DxTextureTest, TheDestroyCommandDropsTheObject) {
    Make(7, {GR_FORMAT_ARGB_8888}, 8, 8, 1);
    Use(7);
    DdiCmdDestroyId cmd{{sizeof(cmd), DDI_CMD_DESTROY_ID}, DDI_ID_TEXTURE, 7};
    EXPECT_EQ(Exec(cmd), DX_OK);
    EXPECT_FALSE(IDxTextureFind(context(), 7));
}


// --- Render targets and frame state ------------------------------------------------

// What the read-back routine was handed, copied to ARGB 8888 rows.
struct ReadBack {
    uint32_t format = 0xFFFFFFFFu;
    uint32_t dims[2] = {};
    bool hadBits = false;
    std::vector<uint32_t> pixels;
};

class DxTargetTest : public DxTextureTest {
protected:
    // The order matters: the back buffer is made the target again before the target surfaces are
    // released, and the textures go last, so no texture is dropped while it is still being drawn
    // to.
    void TearDown() override {
        Exec(DdiCmdRenderTarget{{sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET},
                                DDI_INVALID_ID, 1});
        DxTargetRelease(context());
        DxTextureTest::TearDown();
    }
    static void MakeTarget(uint32_t id, uint32_t width, uint32_t height) {
        vhtest::FakeTexture& t = *Make(id, {GR_FORMAT_ARGB_8888}, width, height, 1);
        t.flags = DDI_TEXTURE_RENDER_TARGET;
    }
    // The command fetches the texture by its id, so tests call this without a Use before it.
    // DDI_INVALID_ID selects the back buffer.
    static uint32_t SetTarget(uint32_t id, uint32_t useDepth = 1) {
        return Exec(DdiCmdRenderTarget{{sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET}, id,
                                       useDepth});
    }

    // Capture is passed as a plain function pointer and has no fixture to write to, so the result
    // is kept in a static member.
    static inline ReadBack s_read;
    static void Capture(void*, uint32_t, const uint32_t*, const void* bits, uint32_t format,
                        const uint32_t* dims, uint32_t pitch) {
        s_read.format = format;
        s_read.dims[0] = dims[0];
        s_read.dims[1] = dims[1];
        s_read.hadBits = bits != nullptr;
        s_read.pixels.assign(size_t(dims[0]) * dims[1], 0);
        if (!bits || format != GR_FORMAT_ARGB_8888)
            return;
        // The caller's rows may be wider than the image, so they are taken by pitch and stored
        // packed.
        for (uint32_t y = 0; y < dims[1]; ++y)
            std::memcpy(&s_read.pixels[size_t(y) * dims[0]],
                        static_cast<const uint8_t*>(bits) + size_t(y) * pitch, dims[0] * 4);
    }
    static uint32_t Read() {
        // Reset first, so that a read-back which never calls the routine cannot pass on the values
        // of an earlier one.
        s_read = {};
        return Exec(DdiCmdReadPixels{{sizeof(DdiCmdReadPixels), DDI_CMD_READ_PIXELS}, Capture, 0,
                                     0, 0, nullptr});
    }
};

// Bytes per pixel of the surfaces the test device holds, read apart from
// the back end's own table.
uint64_t SurfaceBytes(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(surface->GetDesc(&desc), D3D_OK);
    uint64_t perPixel = 0;
    switch (desc.Format) {
        case D3DFMT_X8R8G8B8: case D3DFMT_A8R8G8B8: case D3DFMT_D24S8: case D3DFMT_D24X8:
        case D3DFMT_D32:
            perPixel = 4;
            break;
        case D3DFMT_R5G6B5: case D3DFMT_D16:
            perPixel = 2;
            break;
        default:
            // An unlisted format records a failure and counts as 0 bytes, so a wrong total comes
            // with its cause.
            ADD_FAILURE() << "format " << desc.Format;
    }
    return perPixel * desc.Width * desc.Height;
}

TEST_F(DxTargetTest, TheFrameEndEstimateCountsTheHeldSurfaces) {
    // With a render target larger than the back buffer (256 x 128) set, the
    // back buffer, its depth buffer and the targets' own depth buffer are
    // held when the frame ends.
    MakeTarget(4, 512, 256);
    ASSERT_EQ(SetTarget(4), DX_OK);
    ASSERT_TRUE(context()->backBuffer && context()->depthStencil && context()->rtDepthStencil);
    const D3DDISPLAYMODE& mode = context()->displayMode;
    // The display's own surface is counted below at 4 bytes per pixel, which is right only for
    // this format.
    ASSERT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // Worked out before the frame ends, because the back buffer is released there and could no
    // longer be asked for its size.
    const uint64_t want = uint64_t(mode.Width) * mode.Height * 4 +
                          SurfaceBytes(context()->backBuffer) +
                          SurfaceBytes(context()->depthStencil) +
                          SurfaceBytes(context()->rtDepthStencil);
    ASSERT_EQ(Exec(DdiCmdEndFrame{{sizeof(DdiCmdEndFrame), DDI_CMD_END_FRAME}, 0}), DX_OK);
    const uint64_t* sum = queries().counterSum;
    // The total includes the texture resources as well; taking them off leaves the display, the
    // back buffer and the two depth buffers.
    EXPECT_EQ(sum[GR_COUNTER_VIDMEM_TOTAL] - sum[GR_COUNTER_VIDMEM_RESOURCES], want);
    EXPECT_FALSE(context()->backBuffer) << "released at the frame's end";
}

TEST_F(DxTargetTest, ATargetReadsBackWhatWasDrawnIntoIt) {
    MakeTarget(4, 256, 256);
    ASSERT_EQ(SetTarget(4), DX_OK);
    device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // Right and bottom are exclusive, so the red part covers columns 16 to 79 and rows 32 to 95.
    // The rest stays blue.
    const D3DRECT quad = {16, 32, 80, 96};
    device()->Clear(1, &quad, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    ASSERT_EQ(Read(), DX_OK);
    EXPECT_EQ(s_read.format, uint32_t(GR_FORMAT_ARGB_8888));
    ASSERT_EQ(s_read.dims[0], 256u);
    ASSERT_EQ(s_read.dims[1], 256u);
    ASSERT_TRUE(s_read.hadBits);
    for (uint32_t y = 0; y < 256; y += 3) {
        for (uint32_t x = 0; x < 256; x += 3) {
            const bool inside = x >= 16 && x < 80 && y >= 32 && y < 96;
            // Only the three colour bytes are compared; alpha is left out.
            ASSERT_EQ(s_read.pixels[size_t(y) * 256 + x] & 0xFFFFFF, inside ? 0xFF0000u : 0xFFu)
                << x << ", " << y;
        }
    }
    // The back buffer reads back in the display's format.
    ASSERT_EQ(SetTarget(DDI_INVALID_ID), DX_OK);
    device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    ASSERT_EQ(Read(), DX_OK);
    EXPECT_EQ(s_read.dims[0], WIDTH);
    EXPECT_EQ(s_read.dims[1], HEIGHT);
    // On a display with another format Capture leaves zeros, so the colour is checked only for
    // ARGB 8888.
    if (s_read.format == GR_FORMAT_ARGB_8888) {
        EXPECT_EQ(s_read.pixels[77] & 0xFFFFFF, 0xFF00u);
    }
}

TEST_F(DxTargetTest, LargerTargetsGrowTheirOwnDepthBuffer) {
    // The back buffer is 256 x 128.
    MakeTarget(5, 512, 512);
    MakeTarget(6, 256, 1024);
    MakeTarget(7, 128, 64);
    ASSERT_EQ(SetTarget(7), DX_OK);
    EXPECT_FALSE(context()->rtDepthStencil);  // the back buffer's own serves
    ASSERT_EQ(SetTarget(5), DX_OK);
    EXPECT_EQ(context()->rtDepthSize[0], 512u);
    EXPECT_EQ(context()->rtDepthSize[1], 512u);
    // Each side grows on its own and never shrinks: 512 x 512 followed by a 256 x 1024 target
    // gives 512 x 1024, which serves both targets without being made again.
    ASSERT_EQ(SetTarget(6), DX_OK);
    EXPECT_EQ(context()->rtDepthSize[0], 512u);
    EXPECT_EQ(context()->rtDepthSize[1], 1024u);
    D3DSURFACE_DESC desc{};
    context()->rtDepthStencil->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 1024u);
    // Out of video memory for a bigger one: answered, the target set all the same.
    MakeTarget(14, 1024, 256);
    // The next depth buffer creation is made to fail. 1024 x 256 is wider than the 512 held, so a
    // new one is needed. The old one is already gone by then, hence the null pointer below.
    wrap().createDepthResults = {D3DERR_OUTOFVIDEOMEMORY};
    EXPECT_EQ(SetTarget(14), DX_OUT_OF_VIDEO_MEMORY);
    EXPECT_EQ(context()->devRenderTarget, 14u);
    EXPECT_FALSE(context()->rtDepthStencil);
    // GetRenderTarget adds a reference, which must be released here or the surface would outlive
    // the test's own clean-up.
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(device()->GetRenderTarget(0, &current), D3D_OK);
    current->GetDesc(&desc);
    current->Release();
    EXPECT_EQ(desc.Width, 1024u);
    // A texture that is not a render target cannot be one.
    Make(8, {GR_FORMAT_ARGB_8888}, 8, 8, 1);
    EXPECT_EQ(SetTarget(8), DX_UNSUPPORTED);
}

// The copy does not scale: the 64 x 64 target is refused, and one with exactly the back buffer's
// size is accepted.
TEST_F(DxTargetTest, CopyingTheBackBufferNeedsATextureOfItsSize) {
    MakeTarget(9, WIDTH, HEIGHT);
    MakeTarget(10, 64, 64);
    DdiCmdCopyToTexture other{{sizeof(other), DDI_CMD_COPY_TO_TEXTURE}, 10};
    EXPECT_EQ(Exec(other), DX_UNSUPPORTED);
    DdiCmdCopyToTexture same{{sizeof(same), DDI_CMD_COPY_TO_TEXTURE}, 9};
    EXPECT_EQ(Exec(same), DX_OK);
}

TEST_F(DxTargetTest, TheViewportCoversItsShareOfTheTargetAndClearsAndDrawsThere) {
    struct Case {
        uint32_t target;  // 0: the back buffer
        uint32_t width, height;
        D3DVIEWPORT9 expected;
    };
    MakeTarget(11, 800, 600);
    const Case cases[] = {
        {0, WIDTH, HEIGHT, {64, 32, 128, 64, 0.0f, 1.0f}},
        {11, 800, 600, {200, 150, 400, 300, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target);
        ASSERT_EQ(SetTarget(c.target ? c.target : DDI_INVALID_ID), DX_OK);
        DdiCmdViewport cmd{{sizeof(cmd), DDI_CMD_VIEWPORT}, 0.25f, 0.25f, 0.75f, 0.75f, 1};
        ASSERT_EQ(Exec(cmd), DX_OK);
        D3DVIEWPORT9 got{};
        device()->GetViewport(&got);
        EXPECT_EQ(got.X, c.expected.X);
        EXPECT_EQ(got.Y, c.expected.Y);
        EXPECT_EQ(got.Width, c.expected.Width);
        EXPECT_EQ(got.Height, c.expected.Height);
    }
    // On the 800 x 600 target: a clear touches the viewport's rectangle
    // alone, and a quad over the left half of the view lands in its left
    // half; the rest keeps the colour cleared before the viewport was set.
    ASSERT_EQ(SetTarget(11), DX_OK);
    // Three layers in order: blue over the whole target, red inside the smaller viewport, then a
    // green quad over its left half. A clear or draw that leaves its area would overwrite the
    // blue.
    DdiCmdViewport whole{{sizeof(whole), DDI_CMD_VIEWPORT}, 0.0f, 0.0f, 1.0f, 1.0f, 1};
    ASSERT_EQ(Exec(whole), DX_OK);
    ASSERT_EQ(Exec(DdiCmdClear{{sizeof(DdiCmdClear), DDI_CMD_CLEAR}, 1, 0xFF0000FFu}), DX_OK);
    DdiCmdViewport part{{sizeof(part), DDI_CMD_VIEWPORT}, 0.25f, 0.25f, 0.75f, 0.75f, 1};
    ASSERT_EQ(Exec(part), DX_OK);
    ASSERT_EQ(Exec(DdiCmdClear{{sizeof(DdiCmdClear), DDI_CMD_CLEAR}, 1, 0xFFFF0000u}), DX_OK);
    device()->SetRenderState(D3DRS_ZENABLE, FALSE);
    device()->SetRenderState(D3DRS_LIGHTING, FALSE);
    static const uint32_t STAGE[] = {0x12, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2};
    IDxShaderApplyStageStates(context(), 0, 3, STAGE);
    IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_NONE);
    // Screen units of the suite's back buffer map to the view: the left half.
    const float half = WIDTH / 2.0f;
    const DxRasterVertex QUAD[6] = {
        {0, 0, 0xFF00FF00u, 0, 0},    {half, 0, 0xFF00FF00u, 0, 0},
        {0, HEIGHT, 0xFF00FF00u, 0, 0}, {half, 0, 0xFF00FF00u, 0, 0},
        {half, HEIGHT, 0xFF00FF00u, 0, 0}, {0, HEIGHT, 0xFF00FF00u, 0, 0}};
    DrawVertices(QUAD, 6, 0x109);
    ASSERT_EQ(Read(), DX_OK);
    ASSERT_EQ(s_read.dims[0], 800u);
    ASSERT_EQ(s_read.dims[1], 600u);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 600; ++y)
        for (uint32_t x = 0; x < 800; ++x) {
            const bool inside = x >= 200 && x < 600 && y >= 150 && y < 450;
            const uint32_t want = !inside ? 0xFFu : x < 400 ? 0xFF00u : 0xFF0000u;
            // The count rises for every wrong pixel, but only the first four are printed, which
            // keeps a total failure from writing 480000 messages.
            if ((s_read.pixels[size_t(y) * 800 + x] & 0xFFFFFF) != want && ++wrong <= 4)
                ADD_FAILURE() << x << ", " << y << ": " << std::hex
                              << s_read.pixels[size_t(y) * 800 + x];
        }
    EXPECT_EQ(wrong, 0u);
    // Puts the full viewport back so that the smaller one does not carry over into later drawing.
    Exec(whole);
}

TEST_F(DxTargetTest, HazeOffKeepsTheOldConstants) {
    DdiCmdFog on{{sizeof(on), DDI_CMD_FOG}, 0xFF336699u, 10.0f, 30.0f, 1};
    ASSERT_EQ(Exec(on), DX_OK);
    ASSERT_TRUE(context()->hazeEnabled);
    // Besides start and end, the context keeps 1 / (30 - 10) = 0.05 and 30 / (30 - 10) = 1.5.
    const float params[4] = {10.0f, 30.0f, 0.05f, 1.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(context()->hazeParams[i], params[i]);
    EXPECT_FLOAT_EQ(context()->hazeColor[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(context()->hazeColor[2], 0x99 / 255.0f);
    // An end of 0 and an end before the start both turn haze off. The earlier end and colour must
    // stay as they were, so the values sent along with such a command are not stored.
    const float offCases[][2] = {{10.0f, 0.0f}, {30.0f, 20.0f}};
    for (const auto& c : offCases) {
        DdiCmdFog off{{sizeof(off), DDI_CMD_FOG}, 0xFF000000u, c[0], c[1], 1};
        ASSERT_EQ(Exec(off), DX_OK);
        EXPECT_FALSE(context()->hazeEnabled);
        EXPECT_FLOAT_EQ(context()->hazeParams[1], 30.0f);
        EXPECT_EQ(context()->hazeColorArgb, 0xFF336699u);
    }
    DdiCmdHaze height{{sizeof(height), DDI_CMD_HAZE}, 5.0f, 15.0f, 1};
    ASSERT_EQ(Exec(height), DX_OK);
    EXPECT_TRUE(context()->hazeHeightEnabled);
    EXPECT_FLOAT_EQ(context()->hazeHeight[1], 0.05f);
    // Equal heights leave no range to fade over, and the height haze goes off.
    DdiCmdHaze flat{{sizeof(flat), DDI_CMD_HAZE}, 15.0f, 15.0f, 1};
    ASSERT_EQ(Exec(flat), DX_OK);
    EXPECT_FALSE(context()->hazeHeightEnabled);
}

TEST_F(DxTargetTest, ClipPlanesGoToTheDeviceWhenApplied) {
    struct {
        DdiCmdClipPlanes cmd;
        float planes[2][4];
    } record{{{sizeof(record), DDI_CMD_CLIP_PLANES}, 0, 2},
             {{1.0f, 0.0f, 0.0f, -0.5f}, {0.0f, 1.0f, 0.0f, 0.25f}}};
    // The flag that disables clip planes is cleared for the test and put back at its end, so the
    // test runs the same on devices where it is set.
    const uint32_t compat = context()->info.compatFlags;
    context()->info.compatFlags &= ~DX_COMPAT_NO_CLIP_PLANES;
    context()->clipPlanes = 0;
    ASSERT_EQ(DxDdiExecute(DEVICE, sizeof(record), &record), DX_OK);
    EXPECT_EQ(context()->clipPlanes, 0u);  // stored only
    // Now the planes go to the device: two planes enable bits 0 and 1, which is 3.
    record.cmd.inFrame = 1;
    ASSERT_EQ(DxDdiExecute(DEVICE, sizeof(record), &record), DX_OK);
    EXPECT_EQ(context()->clipPlanes, 2u);
    DWORD enabled = 0;
    device()->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 3u);
    float plane[4];
    device()->GetClipPlane(1, plane);
    EXPECT_FLOAT_EQ(plane[3], 0.25f);
    // Through a matrix that swaps x and y.
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Plane 0 was (1, 0, 0, -0.5). With x and y exchanged its normal must come out as (0, 1, 0),
    // and the id given with the matrix is remembered in the context.
    IDxSetClipFrustum(context(), swap, 3);
    device()->GetClipPlane(0, plane);
    EXPECT_FLOAT_EQ(plane[0], 0.0f);
    EXPECT_FLOAT_EQ(plane[1], 1.0f);
    EXPECT_EQ(context()->clipFrustumId, 3u);
    // With no planes following, the byte count shrinks to the command alone. This switches the
    // planes off again before the flag is restored.
    record.cmd.count = 0;
    record.cmd.hdr.bytes = sizeof(DdiCmdClipPlanes);
    DxDdiExecute(DEVICE, sizeof(DdiCmdClipPlanes), &record);
    context()->info.compatFlags = compat;
}

TEST_F(DxTargetTest, AUserClipPlaneCutsADrawnQuadAtItsColumn) {
    // A white quad over the whole back buffer under one plane; what is kept
    // has plane . (x, y, z, 1) >= 0.
    struct Case {
        float plane[4];
        uint32_t edge;     // the column where the kept part begins or ends
        bool keptRight;
    };
    // Clip x runs from -1 to 1 over 256 columns, so 0.5 falls at (0.5 + 1) / 2 * 256 = 192 and
    // -0.25 at 96. The second plane's normal points left, so the kept part ends at its column.
    const Case CASES[] = {
        {{1, 0, 0, -0.5f}, 192, true},      // x >= 0.5
        {{-1, 0, 0, -0.25f}, 96, false},    // x <= -0.25
    };
    const uint32_t compat = context()->info.compatFlags;
    context()->info.compatFlags &= ~DX_COMPAT_NO_CLIP_PLANES;
    static const DxRasterVertex QUAD[6] = {
        {0, 0, 0xFFFFFFFF, 0, 0},           {WIDTH, 0, 0xFFFFFFFF, 0, 0},
        {0, HEIGHT, 0xFFFFFFFF, 0, 0},      {WIDTH, 0, 0xFFFFFFFF, 0, 0},
        {WIDTH, HEIGHT, 0xFFFFFFFF, 0, 0},  {0, HEIGHT, 0xFFFFFFFF, 0, 0}};
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.edge);
        struct {
            DdiCmdClipPlanes cmd;
            float planes[1][4];
        } record{{{sizeof(record), DDI_CMD_CLIP_PLANES}, 1, 1},
                 {{c.plane[0], c.plane[1], c.plane[2], c.plane[3]}}};
        // The frame starts black, so a pixel that was cut away reads 0 and a kept one white.
        BeginFrame(0xFF000000);
        ASSERT_EQ(DxDdiExecute(DEVICE, sizeof(record), &record), DX_OK);
        static const uint32_t STAGE[] = {0x12, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2};
        IDxShaderApplyStageStates(context(), 0, 3, STAGE);
        IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_NONE);
        DrawVertices(QUAD, 6, 0x109);
        const std::vector<uint32_t> pixels = BackBuffer();
        ASSERT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
        for (uint32_t y = 8; y < HEIGHT; y += 24)
            for (uint32_t x = 0; x < WIDTH; ++x) {
                // Skips columns edge - 2 to edge + 1, such as 190 to 193. The 2 is added to x so
                // that nothing is subtracted from an unsigned value.
                if (x + 2 >= c.edge && x <= c.edge + 1)
                    continue;  // the edge pixels themselves
                const bool kept = (x >= c.edge) == c.keptRight;
                ASSERT_EQ(pixels[size_t(y) * WIDTH + x] & 0xFFFFFF, kept ? 0xFFFFFFu : 0u)
                    << x << ", " << y;
            }
    }
    // A command with no planes turns them off for whatever is drawn next; enabled starts at 1
    // below, so the 0 must really come from the device.
    DdiCmdClipPlanes none{{sizeof(none), DDI_CMD_CLIP_PLANES}, 1, 0};
    Exec(none);
    DWORD enabled = 1;
    device()->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
    context()->info.compatFlags = compat;
}

TEST_F(DxTargetTest, ACursorWithAlphaBelowHalfIsFullyTransparent) {
    vhtest::FakeTexture& t = *Make(12, {GR_FORMAT_ARGB_8888}, 32, 32, 1);
    for (size_t i = 0; i < t.bits[0].size(); i += 4) {
        // In memory ARGB 8888 is stored blue, green, red, alpha, so the alpha is the fourth byte
        // of each texel.
        t.bits[0][i + 3] = 0x7F;  // alpha below 128 everywhere, colour left as it is
    }
    Make(13, {GR_FORMAT_ARGB_8888}, 64, 64, 1);
    const uint32_t caps = context()->info.devCaps;
    // The capability is forced on so that the cursor path runs on any device; the saved value
    // comes back at the end.
    context()->info.devCaps |= DX_CAP_HARDWARE;
    EXPECT_EQ(Exec(DdiCmdCursor{{sizeof(DdiCmdCursor), DDI_CMD_CURSOR}, 13, 0, 0}),
              DX_UNSUPPORTED);  // does not fit the 32 x 32 image
    ASSERT_EQ(Exec(DdiCmdCursor{{sizeof(DdiCmdCursor), DDI_CMD_CURSOR}, 12, 3, 5}), DX_OK);
    ASSERT_TRUE(context()->cursor);
    ICONINFO info{};
    // GetIconInfo hands out copies of both bitmaps, and the caller has to delete them.
    ASSERT_TRUE(GetIconInfo(context()->cursor, &info));
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 5u);
    // The mask has one bit per pixel, so 32 rows take 4 bytes each. A set bit keeps the screen
    // pixel, and all bits set make the cursor transparent.
    uint8_t mask[32 * 4] = {};
    EXPECT_EQ(GetBitmapBits(info.hbmMask, sizeof(mask), mask), LONG(sizeof(mask)));
    for (uint8_t b : mask)
        ASSERT_EQ(b, 0xFF);
    // The colour bitmap can be missing for a monochrome cursor. Where there is one it must be zero
    // throughout, because under a set mask bit colour is combined with the screen by exclusive or
    // and would still show.
    if (info.hbmColor) {
        std::vector<uint8_t> colour(32 * 32 * 4);
        const LONG got = GetBitmapBits(info.hbmColor, LONG(colour.size()), colour.data());
        for (LONG i = 0; i < got; ++i)
            ASSERT_EQ(colour[size_t(i)], 0) << i;
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    EXPECT_EQ(Exec(DdiCmdCursor{{sizeof(DdiCmdCursor), DDI_CMD_CURSOR}, DDI_INVALID_ID, 0, 0}),
              DX_OK);
    EXPECT_FALSE(context()->cursor);
    // Without the capability even an image that was accepted before is refused.
    context()->info.devCaps &= ~DX_CAP_HARDWARE;
    EXPECT_EQ(Exec(DdiCmdCursor{{sizeof(DdiCmdCursor), DDI_CMD_CURSOR}, 12, 0, 0}),
              DX_UNSUPPORTED);
    context()->info.devCaps = caps;
}

}  // namespace
