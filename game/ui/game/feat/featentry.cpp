// A row of a feat page: medal or place number, score and name, in the
// style of its place, with a band behind every second row and the tip that
// names the members.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/feat/feat_int.h"

namespace {

// Builds one row of a feat page from its record. Creation keeps just the place number and makes
// either a medal or a number label, then the score and the name; the layout and measure steps ask
// which of the two children exists instead of testing the place again, and have to use the same
// widths. The tip gets only the record's keys, from which FeatDetailProc finds the rest. The medal
// images are shared by the rows and live as long as the class is registered.
constexpr uint32_t FEAT_ENTRY_TEXT_STYLES = 0x84300;
constexpr uint32_t FEAT_ENTRY_TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t FEAT_ENTRY_MEDAL_ART = 193161;
constexpr uint32_t FEAT_ENTRY_MEDALS = 3;
constexpr uint32_t FEAT_ENTRY_TEXT_PLACE = 27505;
constexpr uint32_t FEAT_ENTRY_TEXT_NUMBER = 4;
constexpr uint32_t FEAT_ENTRY_BAND_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t FEAT_ENTRY_BAND_TEXTURE_FLAGS = 0x12;
// The 40 unit cell plus a 4 unit gap, equal to the place column with its gap, so scores start at
// the same x in both kinds of row.
constexpr float FEAT_ENTRY_MEDAL_COLUMN = 44;
constexpr float FEAT_ENTRY_MEDAL_CELL = 40;
constexpr float FEAT_ENTRY_PLACE_WIDTH = 40;
constexpr float FEAT_ENTRY_SCORE_WIDTH = 90;
constexpr float FEAT_ENTRY_GAP = 4;
constexpr int32_t FEAT_ENTRY_MIN_STYLE = 9;

HFrameImageList s_featIconImageList;

class FeatEntry : public UiCtlInstance {
public:
    // Counts from 0. It must be set before Text is called, since that picks the style by it.
    uint32_t m_place = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Takes coded or plain text; plain is used only when coded is null.
    uint32_t Text(uint32_t code, const CodedString* coded, const wchar_t* plain) {
        const uint32_t text = FrameCreate(frameId, FEAT_ENTRY_TEXT_STYLES, code, CtlTextProc, nullptr, nullptr);
        if (coded)
            CtlTextSetCodedText(text, coded);
        else
            CtlTextSetText(text, plain);
        const GrColor color = {FEAT_ENTRY_TEXT_COLOR};
        CtlTextSetColor(text, &color);
        FrameSetTextStyle(text, FeatEntryTextStyle(m_place));
        return text;
    }

    void OnCreate(void* data) override {
        const auto* entry = data ? static_cast<const MissionFeatDetail*>(*static_cast<void**>(data)) : nullptr;
        ASSERT_TEXT(entry, "msg.createParam");
        m_place = entry->index;
        if (m_place < FEAT_ENTRY_MEDALS) {
            const uint32_t medal = FrameCreate(frameId, 0, FEAT_ENTRY_CHILD_MEDAL, CtlImageListProc, nullptr, nullptr);
            CtlImageListSetImage(medal, s_featIconImageList, m_place);
        } else {
            Text(FEAT_ENTRY_CHILD_PLACE, TextEncode(FEAT_ENTRY_TEXT_PLACE, {{TEXT_PARAM_NUM1, m_place + 1}}), nullptr);
        }
        Text(FEAT_ENTRY_CHILD_SCORE, TextEncode(FEAT_ENTRY_TEXT_NUMBER, {{TEXT_PARAM_NUM1, entry->word}}), nullptr);
        const wchar_t* name = entry->caption ? entry->caption : L"";
        // The caption goes in as coded text only if TextValidateCoded accepts it; otherwise it is
        // shown as plain text, so an ordinary name is not decoded.
        if (*name && TextValidateCoded(name))
            Text(FEAT_ENTRY_CHILD_NAME, name, nullptr);
        else
            Text(FEAT_ENTRY_CHILD_NAME, nullptr, name);
        if (entry->value) {
            const FeatDetailParam tip = {entry->group, entry->featureId, entry->index};
            FrameSetTip(frameId, 0, FeatDetailProc, &tip, sizeof(tip));
        }
    }

    void OnPaint(void* data) override {
        const auto& paint = *static_cast<const FrameMsgPaint*>(data);
        // The place counts from 0, so the band falls behind places 0, 2 and 4, which read as 1, 3
        // and 5.
        if (!(paint.layers & 1) || (m_place & 1))
            return;
        const GrColor band = {FEAT_ENTRY_BAND_COLOR};
        HGrMaterial material = GrBuildMaterialColor(&band, FEAT_ENTRY_BAND_MATERIAL_FLAGS, FEAT_ENTRY_BAND_TEXTURE_FLAGS);
        if (!material)
            return;
        FrameAddMaterial(frameId, paint.frameRect, material, {1, 1}, {0, 0}, 0, nullptr);
        // The material is built anew for each paint, so its handle is closed here; otherwise each
        // paint would leave one open.
        HandleClose(material);
    }

    void OnMoved(void* data) override {
        const auto& placed = *static_cast<const FrameMsgPlaced*>(data);
        // Worked out again on each move, as the tip's side depends on where the row's middle falls
        // on the screen.
        const FramePoint middle = FrameMapPoint(frameId, {placed.width / 2, placed.height / 2}, 0);
        uint32_t frameEdges = 0, tipEdges = 0;
        FeatEntryTipEdges(middle.x, FrameGetScreenSize().width, &frameEdges, &tipEdges);
        FrameSetTipPlacement(frameId, frameEdges, tipEdges, {0, 0});
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
        if (const uint32_t medal = Child(FEAT_ENTRY_CHILD_MEDAL)) {
            const float s = FeatEntryMedalSize(m_place);
            // Centring works on a copy, so that margins still starts at the row's edge when the
            // whole 44 unit column is taken off. The first medal of 32 is moved in by 4, the
            // others of 24 by 8.
            FrameRect cell = margins;
            FrameMarginsAdvance((FEAT_ENTRY_MEDAL_CELL - s) / 2, FRAME_MARGINS_LEFT, &cell);
            FrameMarginsParams params = {0x9, s, s, 0, 0, 0, 0};
            FrameMarginsPlace(medal, 6, &cell, &params);
            FrameMarginsAdvance(FEAT_ENTRY_MEDAL_COLUMN, FRAME_MARGINS_LEFT, &margins);
        }
        if (const uint32_t place = Child(FEAT_ENTRY_CHILD_PLACE)) {
            FrameMarginsParams params = {0x1, FEAT_ENTRY_PLACE_WIDTH, 0, 0, 0, 0, 0};
            FrameMarginsPlace(place, 0x86, &margins, &params);
            FrameMarginsAdvance(FEAT_ENTRY_GAP, FRAME_MARGINS_LEFT, &margins);
        }
        FrameMarginsParams score = {0x1, FEAT_ENTRY_SCORE_WIDTH, 0, 0, 0, 0, 0};
        FrameMarginsPlace(Child(FEAT_ENTRY_CHILD_SCORE), 0x86, &margins, &score);
        FrameMarginsAdvance(FEAT_ENTRY_GAP, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsPlace(Child(FEAT_ENTRY_CHILD_NAME), 0x22, &margins, nullptr);
    }

    // Mirrors OnLayout, with the gaps folded into the widths: 40 + 4 for the place and 90 + 4 for
    // the score. A width changed in one must change in the other.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = {0, 0, msg.availWidth, msg.availHeight};
        FrameSize occupied = {0, 0};
        if (Child(FEAT_ENTRY_CHILD_MEDAL)) {
            FrameMarginsAdvanceMeasure(FEAT_ENTRY_MEDAL_COLUMN, FRAME_MARGINS_LEFT, &margins, &occupied);
            const float s = FeatEntryMedalSize(m_place);
            // The step over the column is a horizontal one, so the medal's height is merged by
            // hand.
            if (occupied.height < s)
                occupied.height = s;
        }
        if (const uint32_t place = Child(FEAT_ENTRY_CHILD_PLACE)) {
            FrameMarginsParams params = {0x1, FEAT_ENTRY_PLACE_WIDTH + FEAT_ENTRY_GAP, 0, 0, 0, 0, 0};
            FrameMarginsMeasure(place, 0x86, &margins, &occupied, &params);
        }
        FrameMarginsParams score = {0x1, FEAT_ENTRY_SCORE_WIDTH + FEAT_ENTRY_GAP, 0, 0, 0, 0, 0};
        FrameMarginsMeasure(Child(FEAT_ENTRY_CHILD_SCORE), 0x86, &margins, &occupied, &score);
        FrameMarginsMeasure(Child(FEAT_ENTRY_CHILD_NAME), 0x86, &margins, &occupied, nullptr);
        const float least = FrameGetTextStyleHeight(FEAT_ENTRY_MIN_STYLE);
        if (occupied.height < least)
            occupied.height = least;
        *msg.size = occupied;
    }
};

}  // namespace

float FeatEntryMedalSize(uint32_t place) {
    return place == 0 ? 32.0f : 24.0f;
}

// Gives 8 for place 0, 7 for places 1 and 2, and 0 from place 3 on, where the row shows a number
// instead of a medal.
int32_t FeatEntryTextStyle(uint32_t place) {
    return place == 0 ? 8 : place <= 2 ? 7 : 0;
}

// The two results are opposite sides. With a width of 1000, x = 501 gives 2 and 4, while x = 500,
// the exact middle, counts as left and gives 4 and 2.
void FeatEntryTipEdges(float x, float rootWidth, uint32_t* frameEdges, uint32_t* tipEdges) {
    const bool right = x > rootWidth / 2;
    *frameEdges = right ? 2 : 4;
    *tipEdges = right ? 4 : 2;
}

// The class messages load and free the shared icons and then go on to UiCtlInstanceRun; the insets
// are answered here and go no further.
int FeatEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        ASSERT_TEXT(!s_featIconImageList, "!s_iconImageList");
        wchar_t path[3];
        if (FileIdToPath(FEAT_ENTRY_MEDAL_ART, path))
            s_featIconImageList = FrameImageListLoad(17, 7, 0, {32, 32}, {128, 32}, path, FEAT_ENTRY_MEDALS);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_featIconImageList);
        s_featIconImageList = {};
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = FrameInsets{20, 4, 20, 4};
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<FeatEntry>(hdr, param, out);
}
