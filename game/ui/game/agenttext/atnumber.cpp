// Floating numbers and model texts: damage, healing and other numbers drawn
// as one model of overlapping digit quads (with the causing skill's icon
// beside them or a label below), and short texts laid out into one model;
// both then float along a spline.
#include <algorithm>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/agentview/av.h"
#include "game/ui/game/agenttext/at_int.h"
#include "game/ui/uiicon.h"

namespace {

// The digit art: one texture per material, cells of a 4 x 4 grid.
constexpr uint32_t AT_NUMBER_MATERIALS = 5;
// The position in this array is the material index that the AT_NUMBER_MAT_ constants name, so the
// order matters although the ids are not sorted: 265569 sits at index 2 for the other types,
// 265567 at index 3 for a loss.
constexpr uint32_t AT_NUMBER_ART[AT_NUMBER_MATERIALS] = {265565, 265566, 265569, 265567, 265568};
constexpr uint32_t AT_NUMBER_TEXTURE_FLAGS = 32;
constexpr uint32_t AT_NUMBER_TEXTURE_OP = 7;
constexpr uint32_t AT_NUMBER_LAYER_FLAGS = 18;
constexpr uint32_t AT_NUMBER_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t AT_NUMBER_SORT_ORDER = 11;
// Materials by number type and sign.
constexpr uint32_t AT_NUMBER_MAT_GAIN = 0;
constexpr uint32_t AT_NUMBER_MAT_TYPE2 = 1;
constexpr uint32_t AT_NUMBER_MAT_OTHER = 2;
constexpr uint32_t AT_NUMBER_MAT_LOSS = 3;
constexpr uint32_t AT_NUMBER_MAT_LOSS_DEALT = 4;
// The character kind of a source whose damage is drawn as taken.
constexpr uint8_t AT_NUMBER_KIND_FOE = 3;

constexpr float AT_NUMBER_GLYPH = 32.0f;    // a glyph's quad
constexpr float AT_NUMBER_ADVANCE = 16.0f;  // glyphs overlap by half
constexpr float AT_NUMBER_HEIGHT = 52.0f;
constexpr float AT_NUMBER_START_Y = -20.0f;
constexpr float AT_NUMBER_ICON_GAP = 10.0f;
// AT_NUMBER_ICON_GAP + AT_NUMBER_GLYPH, 10 + 32; it has to change with either of them.
constexpr float AT_NUMBER_ICON_WIDTH = 42.0f;  // the gap and the icon
constexpr float AT_NUMBER_LABEL_Y = -20.0f;
constexpr uint32_t AT_NUMBER_LABEL_STYLES = 0x184200;
constexpr uint32_t AT_NUMBER_LABEL_EFFECTS = 16;
constexpr uint32_t AT_NUMBER_LABEL_ALLY = 0xFFFFFF00u;
constexpr uint32_t AT_NUMBER_LABEL_FOE = 0xFFFF8080u;
constexpr uint32_t AT_NUMBER_GEOSET_FLAGS = 3;  // the geoset takes the vertex and index blocks over
constexpr uint32_t AT_NO_IMAGE = (uint32_t)-1;

// Model texts.
constexpr uint32_t AT_TEXT_SPLINE = 2;
constexpr uint32_t AT_TEXT_CHUNK = 128;
constexpr uint32_t AT_TEXT_LAYOUT_FLAGS = 1;
constexpr uint32_t AT_TEXT_RENDER_FLAGS = 64;
constexpr float AT_TEXT_CELL = 32.0f;  // the measure's room per character

// Shared by all numbers and owned here: filled by AtFloatResourcesInit, closed by
// AtFloatResourcesShutdown. A number only borrows its entry while it builds its model.
HGrMaterial s_numberMaterials[AT_NUMBER_MATERIALS];
// One list for all numbers. A number with an icon holds one image index of it until it is
// destroyed.
HFrameImageList s_numberIcons;

// Five packed floats, the layout handed to GrGeosetCreate as GR_VERTEX_XYZ_UV; the size check
// below guards against padding or an added field.
struct AtNumberVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(AtNumberVertex) == 20);

// Whether the causer's damage is drawn in the colours of damage dealt: a
// source with a view whose character kind is not a foe's.
bool AtNumberSourceIsOwn(uint32_t sourceAgent) {
    // The tests run in this order so that the kind is asked only of an agent that has a view. A
    // zero id or a source without a view counts as not own and gets the foe colours.
    return sourceAgent && AvValidate(sourceAgent) && AvGetCharKind(sourceAgent) != AT_NUMBER_KIND_FOE;
}

// A floater that is complete on creation: OnCreate copies the record, builds the model, adds the
// label and starts the movement in one go.
class AtModelNumber : public AtModelFloat {
public:
    explicit AtModelNumber(uint32_t frameId) : AtModelFloat(frameId) {}
    // Gives the icon's index back so that a later number can use it. Once AtFloatResourcesShutdown
    // has cleared the list handle, there is nothing left to return it to.
    ~AtModelNumber() override {
        if (m_skillImage != AT_NO_IMAGE && s_numberIcons)
            FrameImageListFree(s_numberIcons, m_skillImage);
    }

    void OnCreate(const void* record) override;
    // Reads m_kindWords, m_skillId, m_iconMode and m_sourceAgent, which must be set before the
    // call; sets m_model, m_modelSize and m_skillImage.
    void BuildModel();

    uint32_t m_sourceAgent = 0;
    uint32_t m_skillId = 0;
    // Index in s_numberIcons owned by this number, AT_NO_IMAGE while it has none.
    uint32_t m_skillImage = AT_NO_IMAGE;
    // AT_NUMBER_ICON or AT_NUMBER_LABEL; another value adds nothing to the digits, and neither
    // mode has an effect without a skill.
    uint32_t m_iconMode = 0;
};

// A floater in two steps: OnCreate only requests the decoded text, and OnText builds the model and
// starts the movement when that text arrives. Until then m_model is null.
class AtModelText : public AtModelFloat {
public:
    explicit AtModelText(uint32_t frameId) : AtModelFloat(frameId) { m_text.SetChunkSize(AT_TEXT_CHUNK); }

    void OnCreate(const void* record) override;
    void OnText(const FrameMsgText& text);

    uint32_t m_buildFlags = 0;
    // Two terminated strings in one array: the coded text from index 0 and, once it has arrived,
    // the decoded text from m_mark.
    TArray<wchar_t> m_text;
    // Start of the decoded text in m_text; AT_NO_IMAGE here means that no decoded text is stored.
    uint32_t m_mark = AT_NO_IMAGE;
    uint32_t m_textStyle = 0;
    uint32_t m_sourceAgent = 0;
};

void AtModelNumber::OnCreate(const void* param) {
    const auto& record = *static_cast<const AtNumberMsg*>(param);
    m_agent = record.agentId;
    m_kindWords[0] = record.type;
    // Kept as an unsigned word and cast back in BuildModel, so a negative number survives: -7 is
    // held as 0xFFFFFFF9.
    m_kindWords[1] = (uint32_t)record.number;
    m_skillId = record.skillId;
    m_iconMode = record.iconMode;
    m_sourceAgent = record.sourceAgentId;
    m_offset.y = AT_NUMBER_START_Y;
    m_modelSize = {0, 0};
    m_time = 0;
    // Zero goes with the losses here, as it does in the material choice for type 0.
    m_spline = record.number > 0 ? 0 : 1;
    // Must precede the label code, which centres the label on the digits' width and then enlarges
    // m_modelSize.
    BuildModel();
    if (m_skillId && m_iconMode == AT_NUMBER_LABEL) {
        // The label's colour depends on the source alone, not on sign or type: a gain without a
        // source still gets the foe colour.
        const uint32_t color = AtNumberSourceIsOwn(m_sourceAgent) ? AT_NUMBER_LABEL_ALLY : AT_NUMBER_LABEL_FOE;
        const uint32_t label =
            FrameCreate(m_frameId, AT_NUMBER_LABEL_STYLES, AT_CHILD_FLOAT_TEXT, CtlTextProc, nullptr, nullptr);
        CtlTextSetColor(label, &color);
        if (record.label)
            CtlTextSetCodedText(label, record.label);
        else
            LogMsgA(LOG_WARNING, "Floating number: a label without text (skill %u)", m_skillId);
        FrameSendMessage(label, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>(uintptr_t{AT_NUMBER_LABEL_EFFECTS}),
                         nullptr);
        FrameSetTextStyle(label, (int32_t)record.labelStyle);
        // Measured only now, with text, effects and style in place, so that the size is that of
        // the finished label.
        const FrameSize size = FrameMeasure(label, {0, 0});
        // Centred on the width of the digits, before that width is raised below. Digits 32 wide
        // and a label 100 wide give x = -34, so the label stands out equally on both sides.
        FrameMove(label, {(m_modelSize.width - size.width) / 2, AT_NUMBER_LABEL_Y});
        m_modelSize.width = std::max(m_modelSize.width, size.width);
        m_modelSize.height += size.height;
    }
    // Comes last, when the model and the full size including the label are known.
    StartFloater();
}

// Runs once per number: a second run would overwrite m_skillImage and m_model without releasing
// the old ones, which the assertion catches for the image.
void AtModelNumber::BuildModel() {
    ASSERT_TEXT(m_skillImage == AT_NO_IMAGE, "m_skillImage == (unsigned)-1");
    const uint32_t type = m_kindWords[0];
    const auto number = (int32_t)m_kindWords[1];
    uint32_t material;
    // Sign and source count only for type 0; type 2 and the other nonzero types have a fixed
    // material each.
    if (type == 2)
        material = AT_NUMBER_MAT_TYPE2;
    else if (type)
        material = AT_NUMBER_MAT_OTHER;
    else if (number > 0)
        material = AT_NUMBER_MAT_GAIN;
    else
        material = AtNumberSourceIsOwn(m_sourceAgent) ? AT_NUMBER_MAT_LOSS_DEALT : AT_NUMBER_MAT_LOSS;

    // Room for a sign and five digits. Larger numbers keep their lowest five: 123456 gives plus,
    // 2, 3, 4, 5, 6. Zero gives a single cell without a sign.
    uint32_t cells[6];
    const uint32_t n = AtNumberCells(number, cells);
    m_modelSize = {AT_NUMBER_ADVANCE * (float)n, AT_NUMBER_HEIGHT};
    // Starts the row half its nominal width left of the origin. With two cells the width is 32 and
    // x0 is -16; the quads span -16 to 16 and 0 to 32, so the last one reaches 16 past the nominal
    // right end.
    const float x0 = -AT_NUMBER_ADVANCE / 2 * (float)n;
    // The geosets take these blocks over (AT_NUMBER_GEOSET_FLAGS).
    auto* vertices = static_cast<AtNumberVertex*>(MEM_ALLOC(sizeof(AtNumberVertex) * 4 * n, 0));
    auto* indices = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * 6 * n, 0));
    for (uint32_t k = 0; k < n; ++k) {
        ASSERT_TEXT(cells[k] < FLOATER_CHARACTERS, "floaterIndex < FLOATER_CHARACTERS");
        // Column is the remainder, row the quotient: cell 7 is column 3, row 1, so u0 = 0.75 and
        // v0 = 0.25.
        const float u0 = 0.25f * (float)(cells[k] % 4);
        const float v0 = 0.25f * (float)(cells[k] / 4);
        const float u1 = u0 + 0.25f, v1 = v0 + 0.25f;
        const float left = x0 + AT_NUMBER_ADVANCE * (float)k;
        const float right = left + AT_NUMBER_GLYPH;
        AtNumberVertex* v = vertices + 4 * k;
        // The lower corners at y = 0 take v1 and the upper ones v0, because y grows upwards here
        // and v downwards in the texture. Swapping them would turn the digits upside down.
        v[0] = {left, 0, 0, u0, v1};
        v[1] = {right, 0, 0, u1, v1};
        v[2] = {left, AT_NUMBER_GLYPH, 0, u0, v0};
        v[3] = {right, AT_NUMBER_GLYPH, 0, u1, v0};
        const auto base = (uint16_t)(4 * k);
        // Two triangles sharing the edge 1-2, both wound the same way.
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        for (uint32_t i = 0; i < 6; ++i)
            indices[6 * k + i] = (uint16_t)(base + quad[i]);
    }
    HGrGeoset geosets[2] = {
        GrGeosetCreate(4 * n, GR_VERTEX_XYZ_UV, vertices, 6 * n, indices, AT_NUMBER_GEOSET_FLAGS), nullptr};
    HGrMaterial materials[2] = {s_numberMaterials[material], nullptr};
    uint32_t count = 1;
    FramePoint uvSize = {0, 0}, uvPos = {0, 0};
    if (m_skillId && m_iconMode == AT_NUMBER_ICON && s_numberIcons) {
        // Stored in the member at once, so the destructor returns the index even if no image comes
        // back below.
        m_skillImage = FrameImageListAlloc(s_numberIcons);
        UiIconPaintSkill(s_numberIcons, m_skillImage, m_skillId, 0);
        materials[1] = FrameImageListGetImage(s_numberIcons, m_skillImage, &uvSize, &uvPos);
        if (!materials[1])
            LogMsgA(LOG_WARNING, "Floating number: no icon image for skill %u", m_skillId);
    }
    if (materials[1]) {
        // m_modelSize.width is still that of the digits here. For two cells this is 32 - 16 + 10 =
        // 26.
        const float left = m_modelSize.width + x0 + AT_NUMBER_ICON_GAP;
        const float right = left + AT_NUMBER_GLYPH;
        auto* icon = static_cast<AtNumberVertex*>(MEM_ALLOC(sizeof(AtNumberVertex) * 4, 0));
        // The corners run from the top down, unlike those of the digits; iconQuad's different
        // order gives its triangles the same winding as the digits' quads.
        icon[0] = {left, AT_NUMBER_GLYPH, 0, uvPos.x, uvPos.y};
        icon[1] = {right, AT_NUMBER_GLYPH, 0, uvPos.x + uvSize.x, uvPos.y};
        icon[2] = {left, 0, 0, uvPos.x, uvPos.y + uvSize.y};
        icon[3] = {right, 0, 0, uvPos.x + uvSize.x, uvPos.y + uvSize.y};
        auto* iconIndices = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * 6, 0));
        const uint16_t iconQuad[6] = {0, 2, 1, 1, 2, 3};
        for (uint32_t i = 0; i < 6; ++i)
            iconIndices[i] = iconQuad[i];
        geosets[1] = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, icon, 6, iconIndices, AT_NUMBER_GEOSET_FLAGS);
        // Only after left has been computed from the old width, or the icon would move 42 further
        // right.
        m_modelSize.width += AT_NUMBER_ICON_WIDTH;
        count = 2;
    }
    m_model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    // The model has been made from the geosets, so the local handles are given up.
    for (uint32_t i = 0; i < count; ++i) {
        if (geosets[i])
            HandleClose(geosets[i]);
    }
    // This handle came from FrameImageListGetImage for this call. materials[0] is borrowed from
    // s_numberMaterials and must stay open for the other numbers.
    if (materials[1])
        HandleClose(materials[1]);
}

void AtModelText::OnCreate(const void* param) {
    const auto& record = *static_cast<const AtModelTextMsg*>(param);
    m_agent = record.agentId;
    m_kindWords[0] = record.type;
    m_kindWords[1] = 0;
    m_buildFlags = record.buildFlags;
    m_textStyle = record.textStyle;
    m_sourceAgent = record.sourceAgentId;
    m_spline = AT_TEXT_SPLINE;
    m_time = 0;
    FrameSetTextStyle(m_frameId, (int32_t)m_textStyle);
    const uint32_t length = (uint32_t)wcslen(record.text);
    m_text.Truncate(0);
    // The bound includes the terminator, so m_text.Ptr() is a complete string for the request
    // below. As the text is copied, the record need not outlive the creation.
    for (uint32_t i = 0; i <= length; ++i)
        m_text.Add(record.text[i]);
    m_mark = AT_NO_IMAGE;
    // The answer comes as FRAME_MSG_TEXT, which AtModelTextProc passes to OnText; m_mark is
    // cleared first so that OnText finds a defined state.
    FrameRequestText(m_frameId, m_text.Ptr(), 0);
}

// A null text withdraws the decoded string and keeps the coded one; a model already built is left
// alone. The first real text builds the model.
void AtModelText::OnText(const FrameMsgText& decoded) {
    if (!decoded.text) {
        if (m_mark != AT_NO_IMAGE) {
            m_text.Truncate(m_mark);
            m_mark = AT_NO_IMAGE;
        }
        return;
    }
    // A second text (a language change) replaces the first; the model that
    // floats stays.
    if (m_model)
        return;
    // Just behind the coded text's terminator: six coded characters fill 0 to 6, so the mark is 7.
    m_mark = m_text.Count();
    const uint32_t length = (uint32_t)wcslen(decoded.text);
    for (uint32_t i = 0; i <= length; ++i)
        m_text.Add(decoded.text[i]);
    // Taken after the loop, since adding characters can move the array's storage.
    const wchar_t* text = m_text.Ptr() + m_mark;
    const auto d = (int32_t)length;
    // Offers 32 units of width per character and one row of 32: six characters get 192 x 32. The
    // measured size then becomes the layout box for FrameBuildText.
    const FrameSize size = FrameMeasureText(m_frameId, text, d, {0, 0, AT_TEXT_CELL * (float)d, AT_TEXT_CELL},
                                            AT_TEXT_LAYOUT_FLAGS, -1, nullptr);
    m_modelSize = size;
    TArray<HGrModel> models;
    FrameBuildText(m_frameId, text, d, {0, 0, size.width, size.height}, AT_TEXT_LAYOUT_FLAGS, -1,
                   AT_TEXT_RENDER_FLAGS | m_buildFlags, GrColor{0}, nullptr, &models);
    if (!models.Count()) {
        // Nothing to lay out (an empty text): the floater stays still and
        // hidden until its creator destroys it.
        LogMsgA(LOG_VERBOSE, "Floating text: nothing laid out for agent %u", m_agent);
        return;
    }
    // The floater keeps a single model; further ones from the layout are closed here so that they
    // don't leak.
    m_model = models[0];
    for (uint32_t i = 1; i < models.Count(); ++i)
        HandleClose(models[i]);
    StartFloater();
}

}  // namespace

// Returns the shared handle without adding a reference, so the caller must not close it.
HGrMaterial IAtNumberMaterial(uint32_t index) {
    ASSERT(index < AT_NUMBER_MATERIALS);
    return s_numberMaterials[index];
}

HFrameImageList IAtNumberIcons() {
    return s_numberIcons;
}

// Must run before the first number is made, and not twice without AtFloatResourcesShutdown in
// between: the assertion stops a live material from being overwritten.
void AtFloatResourcesInit() {
    for (uint32_t i = 0; i < AT_NUMBER_MATERIALS; ++i) {
        ASSERT_TEXT(!s_numberMaterials[i], "!s_floaterMaterial[i]");
        wchar_t path[3];
        FileIdToPath(AT_NUMBER_ART[i], path);
        HGrTexture texture = GrTextureCreateFromFile(path, AT_NUMBER_TEXTURE_FLAGS);
        const uint32_t op = AT_NUMBER_TEXTURE_OP;
        const uint32_t layerFlags = AT_NUMBER_LAYER_FLAGS;
        // One layer, so op and layerFlags are passed by address as arrays of one.
        s_numberMaterials[i] = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr,
                                                AT_NUMBER_MATERIAL_FLAGS, AT_NUMBER_SORT_ORDER);
        if (texture)
            HandleClose(texture);
    }
    s_numberIcons = UiIconCreate(1, 1);
}

// Clearing the handles lets AtFloatResourcesInit run again and tells the destructor of a number
// that outlives this call to leave the icon list alone.
void AtFloatResourcesShutdown() {
    for (HGrMaterial& material : s_numberMaterials) {
        if (material)
            HandleClose(material);
        material = nullptr;
    }
    if (s_numberIcons)
        HandleClose(s_numberIcons);
    s_numberIcons = nullptr;
}

int AtModelNumberProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The create parameter is the address of the record pointer, hence the extra dereference.
        const void* record = param ? *static_cast<const void* const*>(param) : nullptr;
        ASSERT_TEXT(record, "msg.createParam");
        AtBaseCreate<AtModelNumber>(hdr)->OnCreate(record);
        return FrameDefProc(hdr, param, out);
    }
    return AtModelFloatProc(hdr, param, out);
}

int AtModelTextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const void* record = param ? *static_cast<const void* const*>(param) : nullptr;
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(static_cast<const AtModelTextMsg*>(record)->text, "msg.text");
        AtBaseCreate<AtModelText>(hdr)->OnCreate(record);
        return FrameDefProc(hdr, param, out);
    }
    if (hdr->msgId == FRAME_MSG_TEXT) {
        // A text that finds no object for the frame is dropped, but the message still counts as
        // handled.
        if (auto* text = static_cast<AtModelText*>(AtBaseFromMsg(hdr)))
            text->OnText(*static_cast<const FrameMsgText*>(param));
        return 1;
    }
    return AtModelFloatProc(hdr, param, out);
}

uint32_t AtNumberCreate(uint32_t parent, const AtNumberMsg& record) {
    // The record is passed by address and read by OnCreate during the creation.
    const uint32_t frame = AtCreate(parent, AT_CODE_FLOAT, record.agentId, 0, AtModelNumberProc, &record);
    if (frame)
        FrameSetLayer(frame, AT_FLOAT_LAYER);
    return frame;
}

uint32_t AtModelTextCreate(uint32_t parent, const AtModelTextMsg& record) {
    const uint32_t frame = AtCreate(parent, AT_CODE_FLOAT, record.agentId, 0, AtModelTextProc, &record);
    if (frame)
        FrameSetLayer(frame, AT_FLOAT_LAYER);
    return frame;
}
