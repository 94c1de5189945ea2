// Floating numbers and model texts: the digit glyphs of a number, its
// spline, the icon and the label, the materials by type and source, and a
// model text built from its decoded text.
#include <string>
#include <vector>

#include "engine/frame/frame_int.h"
#include "game/ui/game/agenttext/at_test.h"
#include "testsupport/fakegr.h"

namespace {

using attest::AtTest;

// Each test gets agent 7, the one its numbers and texts float over.
class AtNumberTest : public AtTest {
protected:
    void SetUp() override {
        AtTest::SetUp();
        attest::SetAgent(7, {0, 0, 20});
    }
    uint32_t MakeNumber(int32_t number, uint32_t type = 0, uint32_t skillId = 0, uint32_t iconMode = 0,
                        uint32_t source = 0, const wchar_t* label = nullptr) {
        // Kept in the fixture because the record holds only a pointer into this string.
        m_label = label ? ctltest::Coded(label) : L"";
        AtNumberMsg record = {};
        record.agentId = 7;
        record.type = type;
        record.label = label ? m_label.c_str() : nullptr;
        record.skillId = skillId;
        record.iconMode = iconMode;
        record.sourceAgentId = source;
        record.number = number;
        return AtNumberCreate(parent, record);
    }
    // Searches the float list, so the result is null for a frame that has not started to float or
    // has already ended.
    static AtModelFloat* Model(uint32_t frame) { return static_cast<AtModelFloat*>(IAtFloatFind(frame)); }
    // The cells of the digit quads, from their texture coordinates.
    static std::vector<uint32_t> Cells(HGrModel model) {
        // Geoset 0 holds the digits; an icon would be geoset 1 and is not read here.
        const vhtest::FakeGrGeoset& geoset = vhtest::FakeGrModelGeosetAt(model, 0);
        std::vector<uint32_t> cells;
        // A quad is 4 vertices of 5 floats, so the step is 20.
        for (size_t quad = 0; quad + 20 <= geoset.vertices.size(); quad += 20) {
            // Vertex 2 is the glyph's top left: (u0, v0).
            const float u0 = geoset.vertices[quad + 10 + 3];
            // Vertex 2 starts at float 10, and v is the fifth of its floats.
            const float v0 = geoset.vertices[quad + 10 + 4];
            // Reverses the builder's arithmetic. Quarters are exact in a float, so the casts lose
            // nothing: u0 = 0.75 and v0 = 0.25 give 1 * 4 + 3 = 7.
            cells.push_back((uint32_t)(v0 * 4) * 4 + (uint32_t)(u0 * 4));
        }
        return cells;
    }

    std::wstring m_label;
};

TEST_F(AtNumberTest, TheDigitsSignAndSplineOfANumber) {
    // Covers the edges: zero has no sign but takes spline 1, numbers above five digits keep the
    // lowest five, and -100000 therefore shows five zeros after its minus.
    const struct {
        int32_t number;
        std::vector<uint32_t> cells;
        uint32_t spline;
    } cases[] = {
        {0, {0}, 1},
        {-7, {AT_CELL_MINUS, 7}, 1},
        {5, {AT_CELL_PLUS, 5}, 0},
        {10, {AT_CELL_PLUS, 1, 0}, 0},
        {99999, {AT_CELL_PLUS, 9, 9, 9, 9, 9}, 0},
        {123456, {AT_CELL_PLUS, 2, 3, 4, 5, 6}, 0},
        {-100000, {AT_CELL_MINUS, 0, 0, 0, 0, 0}, 1},
        {2147483647, {AT_CELL_PLUS, 8, 3, 6, 4, 7}, 0},
        // No 32-bit magnitude: taken in 64 bits.
        {-2147483647 - 1, {AT_CELL_MINUS, 8, 3, 6, 4, 8}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        uint32_t cells[6];
        // The cells are checked twice, straight from AtNumberCells and then read back from the
        // finished model, so that a fault in the quads is told apart from one in the digits.
        const uint32_t n = AtNumberCells(c.number, cells);
        EXPECT_EQ(std::vector<uint32_t>(cells, cells + n), c.cells);

        const uint32_t frame = MakeNumber(c.number);
        AtModelFloat* number = Model(frame);
        ASSERT_TRUE(number && number->m_model);
        EXPECT_EQ(Cells(number->m_model), c.cells);
        EXPECT_EQ(number->m_spline, c.spline);
        EXPECT_FLOAT_EQ(number->m_modelSize.width, 16.0f * n);
        EXPECT_FLOAT_EQ(number->m_modelSize.height, 52);
        // 32 x 32 glyphs from -8n, 16 apart; indices (0, 1, 2), (2, 1, 3)
        // per quad.
        const vhtest::FakeGrGeoset& geoset = vhtest::FakeGrModelGeosetAt(number->m_model, 0);
        ASSERT_EQ(geoset.vertices.size(), 20u * n);
        ASSERT_EQ(geoset.indices.size(), 6u * n);
        EXPECT_EQ(geoset.format, GR_VERTEX_XYZ_UV);
        for (uint32_t k = 0; k < n; ++k) {
            const float* v = geoset.vertices.data() + 20 * k;
            // With two cells the quads start at -16 and 0.
            EXPECT_FLOAT_EQ(v[0], -8.0f * n + 16.0f * k);
            EXPECT_FLOAT_EQ(v[1], 0);
            EXPECT_FLOAT_EQ(v[5], v[0] + 32);
            EXPECT_FLOAT_EQ(v[11], 32);
            const std::vector<uint16_t> quad(geoset.indices.begin() + 6 * k, geoset.indices.begin() + 6 * k + 6);
            // Each quad has its own four vertices, so the indices of quad k start at 4 * k.
            const uint16_t b = (uint16_t)(4 * k);
            EXPECT_EQ(quad, (std::vector<uint16_t>{b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2),
                                                   (uint16_t)(b + 1), (uint16_t)(b + 3)}));
        }
        FrameDestroy(frame);
    }
}

TEST_F(AtNumberTest, ASkillIconAddsItsQuadBesideTheDigits) {
    // The same number without an icon gives the width to compare with: two cells, 32, which the
    // icon raises to 74.
    const uint32_t plain = MakeNumber(-7);
    const float width = Model(plain)->m_modelSize.width;
    // Empties the record of calls, so that only those of the next number are compared below.
    attest::Heard().clear();
    const uint32_t frame = MakeNumber(-7, 0, 77, AT_NUMBER_ICON);
    AtModelFloat* number = Model(frame);
    ASSERT_TRUE(number->m_model);
    EXPECT_FLOAT_EQ(number->m_modelSize.width, width + 42);
    ASSERT_EQ(vhtest::FakeGrModelGeosetCount(number->m_model), 2u);
    const vhtest::FakeGrGeoset& icon = vhtest::FakeGrModelGeosetAt(number->m_model, 1);
    ASSERT_EQ(icon.vertices.size(), 20u);
    EXPECT_EQ(icon.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    // From the digits' right end (32 - 16) + 10, 32 wide.
    const float left = 32 - 16 + 10;
    EXPECT_FLOAT_EQ(icon.vertices[0], left);
    EXPECT_FLOAT_EQ(icon.vertices[5], left + 32);
    // The figures are the image index, the skill and the last argument of UiIconPaintSkill.
    EXPECT_EQ(attest::Heard(), (std::vector<std::string>{"skill icon 0 77 0"}));
    // The icon's image is the list's, with the list's material.
    FramePoint uvSize, uvPos;
    // Fetching the image gives a handle of its own, closed below once the comparison is done.
    HGrMaterial material = FrameImageListGetImage(IAtNumberIcons(), 0, &uvSize, &uvPos);
    EXPECT_EQ(vhtest::FakeGrModelMaterial(number->m_model, 1), vhtest::FakeGrMaterialObject(material));
    HandleClose(material);
    // Floats 3 and 4 are u and v of the icon's first vertex, its top left corner, which takes the
    // image's origin.
    EXPECT_FLOAT_EQ(icon.vertices[3], uvPos.x);
    EXPECT_FLOAT_EQ(icon.vertices[4], uvPos.y);
    // The image index goes back to the list with the number: the next one
    // gets it again.
    FrameDestroy(frame);
    attest::Heard().clear();
    MakeNumber(3, 0, 78, AT_NUMBER_ICON);
    // Had the destroyed number kept its index, the list could not hand out 0 again here.
    EXPECT_EQ(attest::Heard(), (std::vector<std::string>{"skill icon 0 78 0"}));
    // Without a skill nothing is added, whatever the mode.
    EXPECT_FLOAT_EQ(Model(MakeNumber(-7, 0, 0, AT_NUMBER_ICON))->m_modelSize.width, width);
}

TEST_F(AtNumberTest, ALabelGoesBelowAndWidensTheNumber) {
    const uint32_t frame = MakeNumber(-7, 0, 77, AT_NUMBER_LABEL, 0, L"A rather long label");
    AtModelFloat* number = Model(frame);
    const uint32_t label = FrameGetChild(frame, AT_CHILD_FLOAT_TEXT);
    ASSERT_TRUE(label);
    const FrameSize size = FrameMeasure(label, {0, 0});
    // The digits of -7 are 32 wide. A narrower label would not widen the number, and the width
    // check below would prove nothing.
    ASSERT_GT(size.width, 32);
    ASSERT_GT(size.height, 0);
    EXPECT_FLOAT_EQ(number->m_modelSize.width, size.width);
    EXPECT_FLOAT_EQ(number->m_modelSize.height, 52 + size.height);
    // In label mode the skill adds no icon quad, only the child frame.
    EXPECT_EQ(vhtest::FakeGrModelGeosetCount(number->m_model), 1u);
    // A short label leaves the digits' width.
    const uint32_t shortLabel = MakeNumber(-7777, 0, 77, AT_NUMBER_LABEL, 0, L"a");
    const FrameSize small = FrameMeasure(FrameGetChild(shortLabel, AT_CHILD_FLOAT_TEXT), {0, 0});
    // Makes sure that the label is the narrower of the two, so that the 80 below comes from the
    // digits.
    ASSERT_LT(small.width, 80);
    EXPECT_FLOAT_EQ(Model(shortLabel)->m_modelSize.width, 80);
    EXPECT_FLOAT_EQ(Model(shortLabel)->m_modelSize.height, 52 + small.height);
}

TEST_F(AtNumberTest, TheMaterialAndTheLabelColourFollowTypeAndSource) {
    attest::SetAgent(20, {0, 0, 30}, 0, 0, 3);   // a source of kind 3
    attest::SetAgent(21, {0, 0, 30}, 0, 0, 1);   // another kind
    // The material follows type first, then sign, then source, while the label's colour follows
    // the source alone: type 1 from agent 21 has the same colour as the gain. Agent 22 is not set
    // up in this test and stands for a source without a view.
    const struct {
        const char* what;
        int32_t number;
        uint32_t type;
        uint32_t source;
        uint32_t material;
        uint32_t labelColor;
    } cases[] = {
        {"a gain", 12, 0, 21, 0, 0xFFFFFF00},
        {"type 2", -12, 2, 0, 1, 0xFFFF8080},
        {"type 1", 12, 1, 21, 2, 0xFFFFFF00},
        {"type 9", -12, 9, 0, 2, 0xFFFF8080},
        {"a loss from a source of another kind", -12, 0, 21, 4, 0xFFFFFF00},
        {"a loss from a valid source of kind 3", -12, 0, 20, 3, 0xFFFF8080},
        {"a loss from a source without a view", -12, 0, 22, 3, 0xFFFF8080},
        {"a loss from no source", -12, 0, 0, 3, 0xFFFF8080},
        {"zero from no source", 0, 0, 0, 3, 0xFFFF8080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A skill, label mode and a label text are given in every row, since without the skill and
        // the mode there would be no label to read a colour from.
        const uint32_t frame = MakeNumber(c.number, c.type, 5, AT_NUMBER_LABEL, c.source, L"Label");
        AtModelFloat* number = Model(frame);
        ASSERT_TRUE(number && number->m_model);
        // Compares the material objects behind the handles, not the handle values.
        EXPECT_EQ(vhtest::FakeGrModelMaterial(number->m_model, 0),
                  vhtest::FakeGrMaterialObject(IAtNumberMaterial(c.material)));
        GrColor color = {0};
        FrameSendMessage(FrameGetChild(frame, AT_CHILD_FLOAT_TEXT), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        EXPECT_EQ(color.argb, c.labelColor);
        FrameDestroy(frame);
    }
    // Five distinct materials, each over its own art.
    for (uint32_t i = 0; i < 5; ++i) {
        // Starting at i + 1 compares each pair once and no material with itself.
        for (uint32_t j = i + 1; j < 5; ++j)
            EXPECT_NE(vhtest::FakeGrMaterialObject(IAtNumberMaterial(i)),
                      vhtest::FakeGrMaterialObject(IAtNumberMaterial(j)));
    }
}

TEST_F(AtNumberTest, AModelTextWaitsForItsTextThenFloatsOnSplineTwo) {
    // With this setting the decoded text is held back until FakeTextTick, which opens the gap
    // between creation and text that the test looks at.
    vhtest::FakeTextReset(1);
    m_label = ctltest::Coded(L"Sleepy");
    AtModelTextMsg record = {};
    record.agentId = 7;
    record.text = m_label.c_str();
    const uint32_t frame = AtModelTextCreate(parent, record);
    AtModelFloat* text = Model(frame);
    // Not yet in the float list: there is no model to float.
    EXPECT_FALSE(text);
    EXPECT_EQ(IAtFloatCount(), 0u);
    // Delivers the text: OnText builds the model and starts the floater, so the lookup by frame
    // now succeeds.
    vhtest::FakeTextTick();
    text = Model(frame);
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->m_model);
    EXPECT_EQ(text->m_spline, 2u);
    EXPECT_GT(text->m_modelSize.width, 0);
    EXPECT_GT(text->m_modelSize.height, 0);
    const std::vector<std::string> built = CallsStarting("GrFontBuildModel(");
    ASSERT_FALSE(built.empty());
    // The model must be built from the decoded word, not from the coded string in the record.
    EXPECT_NE(built.back().find("\"Sleepy\""), std::string::npos);
    // Spline 2's offset is one key: the text stays at its height and ends.
    uint32_t result[2] = {};
    FrameMsgUpdate update = {0.5f, 0.5f, result};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    EXPECT_FLOAT_EQ(text->m_offset.y, text->m_baseOffset.y + text->m_baseScale * 22.1021f);
    update = {0.8f, 0.8f, result};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    // Looked up by frame again, because text may point to an object that went with its floater.
    EXPECT_FALSE(Model(frame));
    // One destroyed before its text came leaves nothing behind.
    const uint32_t early = AtModelTextCreate(parent, record);
    FrameDestroy(early);
    // Gives the request of the destroyed frame its chance to be answered; no floater may appear
    // from it.
    vhtest::FakeTextTick();
    EXPECT_EQ(IAtFloatCount(), 0u);
}

}  // namespace
