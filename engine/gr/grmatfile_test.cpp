#include "engine/gr/grmatfile.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/grshader.h"
#include "testsupport/guardedbuffer.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

struct AmatGrmt {
    uint32_t shaderFlags, textureTypes, sortOrder, textureCount, transformCount, texArrayRange;
    uint32_t masks[4];
};
struct AmatLayer {
    uint32_t op, flags;
    int32_t texArray, slot, texture;
};
struct AmatCase {
    const char* name;
    std::vector<uint8_t> image;
    const char* check;
    bool grmtOk;
    AmatGrmt grmt;
    bool layersOk;
    uint32_t layerCount;
    AmatLayer layers[4];
};

#include "engine/gr/grmatfile_test_table.inc"

// The image at the end of a guarded buffer: a read past it faults.
class GuardedImage {
public:
    explicit GuardedImage(const std::vector<uint8_t>& image)
        : m_buffer(image.size() ? image.size() : 1), m_bytes((uint32_t)image.size()) {
        m_data = m_buffer.Data() + ((image.size() ? image.size() : 1) - image.size());
        if (!image.empty())
            std::memcpy(m_data, image.data(), image.size());
    }
    const uint8_t* Data() const { return m_data; }
    uint32_t Bytes() const { return m_bytes; }

private:
    vhtest::GuardedBuffer m_buffer;
    uint8_t* m_data;
    uint32_t m_bytes;
};

TEST(GrMatFileTest, ImagesReadAsTheIndependentReadingSays) {
    for (const AmatCase& c : AMAT_CASES) {
        SCOPED_TRACE(c.name);
        GuardedImage image(c.image);
        const char* why = IGrMaterialCheckImage(image.Data(), image.Bytes());
        EXPECT_EQ(std::string(why ? why : ""), c.check);

        vhtest::LogCapture log;
        GrMaterialGrmt grmt;
        ASSERT_EQ(IGrMaterialParseGrmt(image.Data(), image.Bytes(), &grmt), c.grmtOk);
        if (c.grmtOk) {
            EXPECT_EQ(grmt.shaderFlags, c.grmt.shaderFlags);
            EXPECT_EQ(grmt.textureTypes, c.grmt.textureTypes);
            EXPECT_EQ(grmt.sortOrder, c.grmt.sortOrder);
            EXPECT_EQ(grmt.textureCount, c.grmt.textureCount);
            EXPECT_EQ(grmt.transformCount, c.grmt.transformCount);
            EXPECT_EQ(grmt.texArrayRange, c.grmt.texArrayRange);
            for (int q = 0; q < 4; ++q)
                EXPECT_EQ(grmt.textureMask[q], c.grmt.masks[q]) << q;
        } else {
            EXPECT_EQ(grmt.sortOrder, 2u);
            EXPECT_EQ(grmt.shaderFlags, 0u);
        }

        GrMaterialLayers layers;
        ASSERT_EQ(IGrMaterialReadLayers(image.Data(), image.Bytes(), &layers), c.layersOk);
        if (!c.layersOk)
            continue;
        ASSERT_EQ(layers.count, c.layerCount);
        for (uint32_t i = 0; i < c.layerCount; ++i) {
            const AmatLayer& want = c.layers[i];
            EXPECT_EQ(layers.Op(i), want.op) << i;
            EXPECT_EQ(layers.Flags(i), want.flags) << i;
            EXPECT_EQ(layers.TexArray(i), want.texArray) << i;
            EXPECT_EQ(layers.TransformSlot(i), want.slot) << i;
            EXPECT_EQ(layers.Texture(i), want.texture) << i;
        }
    }
}

const AmatCase& Case(const char* name) {
    for (const AmatCase& c : AMAT_CASES) {
        if (!std::strcmp(c.name, name))
            return c;
    }
    ADD_FAILURE() << name;
    return AMAT_CASES[0];
}

TEST(GrMatFileTest, RangesAboveEightAreRefusedWithTheirMessage) {
    // The log drops a repeat of the same line from the same place within 10
    // seconds, so every run of this test refuses values of its own.
    static uint32_t s_run;
    const uint32_t value = 10 + (s_run++ % 240);
    struct Row {
        uint32_t offset;  // of the byte in the image (GRMT data start at 16)
        const char* field;
    };
    for (const Row& row : {Row{16, "texArrayRange"}, Row{18, "texTransformRange"}}) {
        std::vector<uint8_t> bytes = Case("texArrayRange 8").image;
        bytes[row.offset] = (uint8_t)value;
        GuardedImage image(bytes);
        vhtest::LogCapture log;
        GrMaterialGrmt grmt;
        EXPECT_FALSE(IGrMaterialParseGrmt(image.Data(), image.Bytes(), &grmt));
        const std::string text =
            std::string("Material ") + row.field + " " + std::to_string(value) + " invalid.";
        EXPECT_EQ(log.Count(0, std::wstring(text.begin(), text.end())), 1u) << text;
        EXPECT_EQ(grmt.sortOrder, 2u);
    }
}

TEST(GrMatFileTest, PassStateFromTheLayers) {
    const uint32_t transforms[] = {7};
    // The impostor layer reads slot 0 of the transform list given at creation.
    {
        GuardedImage image(Case("impostor layer").image);
        uint32_t counts[1] = {8};
        GrStage records[8];
        uint32_t last = 0;
        ASSERT_TRUE(IGrMaterialFilePassState(image.Data(), image.Bytes(), transforms, 1, 0,
                                             counts, records, &last));
        EXPECT_EQ(last, 1u);
        ASSERT_EQ(counts[0], 2u);
        EXPECT_EQ(records[0].texLayer, 0);
        EXPECT_EQ(records[0].texArray, 0);
        EXPECT_EQ(records[0].texTransform, 7);
        EXPECT_EQ(records[0].program, -1);
        EXPECT_EQ(records[1].alphaOp, (uint32_t)GR_TEXOPS);
        EXPECT_EQ(records[1].texArray, GR_STAGE_NONE);
        // A slot outside the list given at creation is refused, not read.
        EXPECT_FALSE(IGrMaterialFilePassState(image.Data(), image.Bytes(), transforms, 0, 0,
                                              counts, records, &last));
    }
    // The skill image layers: the texture index of each layer replaces the
    // layer number and its coordinate set follows it.
    {
        GuardedImage image(Case("skill image layers").image);
        std::vector<uint32_t> counts;
        uint32_t last = 0;
        std::vector<std::pair<int32_t, int32_t>> placed;  // texture, coordinate set
        for (uint32_t p = 0; !last && p < 8; ++p) {
            counts.push_back(8);
            GrStage records[8];
            ASSERT_TRUE(IGrMaterialFilePassState(image.Data(), image.Bytes(), nullptr, 0, p,
                                                 counts.data(), records, &last));
            for (uint32_t i = 0; i + 1 < counts[p]; ++i) {
                if (records[i].texLayer >= 0)
                    placed.push_back({records[i].texLayer, records[i].texArray});
            }
        }
        EXPECT_EQ(last, 1u);
        const std::vector<std::pair<int32_t, int32_t>> want = {{0, 0}, {2, 2}, {1, 1}};
        EXPECT_EQ(placed, want);
    }
    // Without GRSN, with a broken one, or with a layer the stage builder
    // cannot take, the pass state fails (the back end then draws the default
    // pass).
    for (const char* name : {"grmt only", "grsn layer count too large",
                             "grsn array outside the chunk", "grsn without layers"}) {
        GuardedImage image(Case(name).image);
        uint32_t counts[1] = {8};
        GrStage records[8];
        uint32_t last = 0;
        EXPECT_FALSE(IGrMaterialFilePassState(image.Data(), image.Bytes(), transforms, 1, 0,
                                              counts, records, &last))
            << name;
    }
}

}  // namespace
