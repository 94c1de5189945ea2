// The skill statistic: an icon, a value text and a tool tip built by a
// content object of the type's label with the same value text.
#include "game/ui/game/controls/gmctlskstat.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "game/const/constskill.h"
#include "game/ui/game/skill.h"
#include "game/ui/uitip.h"

namespace {

// Shows one figure of a skill as an icon with a value text and explains it through a tool tip.
// GmCtlSkStatProc drives it: registering the class loads the icon sheet that the statistics share,
// creation keeps the skill and type in a GmCtlSkStat and builds two children and the tip, and
// layout and measure work on those children. Child and tip both take their figure from
// GmCtlSkStatValueText, so they agree. The class has to be registered before the first statistic
// is created, since the icon child draws from the shared sheet.
constexpr uint32_t GM_CTL_SKSTAT_ICON_STYLES = 0x300;
constexpr uint32_t GM_CTL_SKSTAT_VALUE_STYLES = 0x88300;
constexpr int32_t GM_CTL_SKSTAT_VALUE_TEXT_STYLE = 1;
// Shared by both children: a placement takes its width off the right side of the margins, so the
// child placed next lands to the left of the one before.
constexpr uint32_t GM_CTL_SKSTAT_PLACE_FLAGS = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER;
constexpr float GM_CTL_SKSTAT_GAP = 4.0f;
// Text ids of the value texts: a plain number, the number as a percent, the
// number of pips, the unknown figure.
constexpr uint32_t GM_CTL_SKSTAT_TEXT_UNKNOWN = 3;
constexpr uint32_t GM_CTL_SKSTAT_TEXT_NUMBER = 4;
constexpr uint32_t GM_CTL_SKSTAT_TEXT_PIPS = 5;
constexpr uint32_t GM_CTL_SKSTAT_TEXT_PERCENT = 858;
// The row holds adrenaline in units, 25 to a strike; the value text shows strikes.
constexpr uint32_t GM_CTL_SKSTAT_ADRENALINE_PER_STRIKE = 25;
constexpr uint32_t GM_CTL_SKSTAT_FIXED_SACRIFICE = 5;

// Per type: the icon cell and the tool tip's label text id.
constexpr struct {
    // The position in the table is the statistic type, so the entries have to follow the order of
    // the type enum: type 3, energy, reads {1, 907}, which is icon cell 1 and label text 907.
    uint32_t icon;
    // Types 0, 8 and 9 have no label of their own and use text 3, the same id as the unknown
    // figure.
    uint32_t label;
} s_gmCtlSkStatTypes[GM_CTL_SKILL_STAT_TYPES] = {
    {8, 3}, {4, 905}, {5, 906}, {1, 907}, {7, 73188}, {2, 910}, {3, 908}, {0, 909}, {6, 3}, {10, 3},
};

// Loaded when the class is registered and null again once it is unregistered; the statistics use
// it without owning it.
HFrameImageList s_iconImageList;

struct GmCtlSkStat {
    uint32_t frameId;
    uint32_t skillId;
    uint32_t statType;
};

// The tool tip's record after its header and the content it makes.
struct GmCtlSkStatTipRecord {
    // Has to stay the first member: the factory is handed a pointer to this header and casts it
    // back to the whole record to reach the ids behind it.
    UiTipFactoryParam header;
    uint32_t skillId;
    uint32_t statType;
};

class SkillStatTip : public UiTipContent {
public:
    SkillStatTip(uint32_t skillId, uint32_t statType) : m_skillId(skillId), m_statType(statType) {}
    // Encodes the text anew on each call from the two ids, so the object never holds on to a
    // scratch string. The value goes into the label text as a coded parameter.
    const CodedString* GetText() override {
        const CodedString* value = GmCtlSkStatValueText(m_skillId, m_statType);
        return TextEncode(GmCtlSkStatLabel(m_statType), {{TEXT_PARAM_CODED1, value}});
    }
    bool OnMessage(const FrameMsgHdr*, void*, void*) override { return false; }
    void GetBroadcasts(TArray<uint32_t>*) override {}

private:
    uint32_t m_skillId;
    uint32_t m_statType;
};

UiTipContent* GmCtlSkStatTipFactory(const UiTipFactoryParam* record) {
    const auto* stat = reinterpret_cast<const GmCtlSkStatTipRecord*>(record);
    return new SkillStatTip(stat->skillId, stat->statType);
}

void GmCtlSkStatCreateChildren(GmCtlSkStat* stat) {
    const uint32_t icon = FrameCreate(stat->frameId, GM_CTL_SKSTAT_ICON_STYLES, GM_CTL_SKILL_STAT_CHILD_ICON,
                                      CtlImageListProc, nullptr, nullptr);
    CtlImageListSetImage(icon, s_iconImageList, GmCtlSkStatIcon(stat->statType));
    const uint32_t value = FrameCreate(stat->frameId, GM_CTL_SKSTAT_VALUE_STYLES, GM_CTL_SKILL_STAT_CHILD_VALUE,
                                       CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(value, GM_CTL_SKSTAT_VALUE_TEXT_STYLE);
    CtlTextSetCodedText(value, GmCtlSkStatValueText(stat->skillId, stat->statType));
    const GmCtlSkStatTipRecord tip = {{GmCtlSkStatTipFactory}, stat->skillId, stat->statType};
    // The size covers the whole record, not just its header, because the factory also reads the
    // skill and type.
    FrameSetTip(stat->frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
}

void GmCtlSkStatLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
    // The icon goes first and so gets the right edge; swapping the two placements would swap the
    // icon and the value on screen.
    FrameMarginsPlace(FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_ICON), GM_CTL_SKSTAT_PLACE_FLAGS, &margins,
                      nullptr);
    // The gap is applied to the top margin, not between the children, so the value's right edge
    // touches the icon's left edge. This matches the measure, which adds the two widths without a
    // gap.
    FrameMarginsAdvance(GM_CTL_SKSTAT_GAP, FRAME_MARGINS_TOP, &margins);
    FrameMarginsPlace(FrameGetChild(frameId, GM_CTL_SKILL_STAT_CHILD_VALUE), GM_CTL_SKSTAT_PLACE_FLAGS, &margins,
                      nullptr);
}

}  // namespace

uint32_t GmCtlSkStatIcon(uint32_t statType) {
    ASSERT_TEXT(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return s_gmCtlSkStatTypes[statType].icon;
}

uint32_t GmCtlSkStatLabel(uint32_t statType) {
    ASSERT_TEXT(statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return s_gmCtlSkStatTypes[statType].label;
}

const CodedString* GmCtlSkStatValueText(uint32_t skillId, uint32_t statType) {
    return GmCtlSkStatValueTextOfRow(*ConstSkillGet(skillId), skillId, statType);
}

const CodedString* GmCtlSkStatValueTextOfRow(const SkillData& row, uint32_t skillId, uint32_t statType) {
    const SkillData* data = &row;
    switch (statType) {
    case GM_CTL_SKILL_STAT_ADRENALINE:
        // Rounds up to whole strikes: 25 gives 49 / 25 = 1, 30 gives 54 / 25 = 2, and 0 stays 0.
        return TextEncode(GM_CTL_SKSTAT_TEXT_NUMBER,
                          {{TEXT_PARAM_NUM1, (data->adrenaline + GM_CTL_SKSTAT_ADRENALINE_PER_STRIKE - 1) /
                                                 GM_CTL_SKSTAT_ADRENALINE_PER_STRIKE}});
    case GM_CTL_SKILL_STAT_FIXED_SACRIFICE:
        // Encoded in two steps: the number becomes a text of its own, which is then the coded
        // parameter of the percent text. The amount is the constant 5 and does not depend on the
        // row.
        return TextEncode(GM_CTL_SKSTAT_TEXT_PERCENT,
                          {{TEXT_PARAM_CODED1,
                            TextEncode(GM_CTL_SKSTAT_TEXT_NUMBER, {{TEXT_PARAM_NUM1, GM_CTL_SKSTAT_FIXED_SACRIFICE}})}});
    case GM_CTL_SKILL_STAT_ENERGY:
        return TextEncode(GM_CTL_SKSTAT_TEXT_NUMBER,
                          {{TEXT_PARAM_NUM1, (uint32_t)*ConstSkillGetEnergy(data->energyIndex)}});
    case GM_CTL_SKILL_STAT_SACRIFICE:
        return TextEncode(GM_CTL_SKSTAT_TEXT_PERCENT,
                          {{TEXT_PARAM_CODED1,
                            TextEncode(GM_CTL_SKSTAT_TEXT_NUMBER, {{TEXT_PARAM_NUM1, (uint32_t)data->healthSacrifice}})}});
    case GM_CTL_SKILL_STAT_ACTIVATION:
        return GmSkillFormatQuarters(GmSkillGetActivation(skillId));
    case GM_CTL_SKILL_STAT_RECHARGE:
        return TextEncode(GM_CTL_SKSTAT_TEXT_NUMBER, {{TEXT_PARAM_NUM1, data->recharge}});
    case GM_CTL_SKILL_STAT_UPKEEP:
        // Shows one pip for whichever skill is given; no field of the row is read.
        return TextEncode(GM_CTL_SKSTAT_TEXT_PIPS, {{TEXT_PARAM_NUM1, 1u}});
    case GM_CTL_SKILL_STAT_EXTRA_COST:
        return TextEncode(GM_CTL_SKSTAT_TEXT_NUMBER, {{TEXT_PARAM_NUM1, (uint32_t)data->extraCost}});
    case GM_CTL_SKILL_STAT_UNKNOWN:
    case GM_CTL_SKILL_STAT_UNKNOWN_2:
        return TextEncodeId(GM_CTL_SKSTAT_TEXT_UNKNOWN);
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'm_statType'");
        return nullptr;
    }
}

HFrameImageList IGmCtlSkStatIcons() {
    return s_iconImageList;
}

int GmCtlSkStatProc(const FrameMsgHdr* hdr, void* param, void* /*out*/) {
    auto* stat = hdr->param ? static_cast<GmCtlSkStat*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        ASSERT_TEXT(!s_iconImageList, "!s_iconImageList");
        wchar_t path[3];
        FileIdToPath(GM_CTL_SKILL_STAT_ICON_FILE, path);
        // A 128 x 32 sheet of 16 x 16 cells has 8 columns and 2 rows, 16 cells in all, of which 11
        // are used. The type table's highest cell is 10, the last of these.
        s_iconImageList = FrameImageListLoad(19, 7, 0x12, {16, 16}, {128, 32}, path, GM_CTL_SKILL_STAT_ICONS);
        return 1;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERT_TEXT(s_iconImageList, "s_iconImageList");
        HandleClose(s_iconImageList);
        // Registration asserts that the list is null, so it has to be cleared here for the class
        // to be registered again.
        s_iconImageList = nullptr;
        return 1;
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!stat, "!obj");
        // The parameter points to a pointer to the create record, hence the extra dereference; a
        // null at either level ends in the assertion below.
        const auto* record = static_cast<const GmCtlSkStatCreate*>(param ? *static_cast<void**>(param) : nullptr);
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(record->statType < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
        // Placement new on memory from MEM_ALLOC, which the destroy message gives back with
        // MemFree. No destructor runs there, so the struct's members have to stay trivially
        // destructible.
        stat = new (MEM_ALLOC(sizeof(GmCtlSkStat), 0)) GmCtlSkStat{hdr->frameId, record->skillId, record->statType};
        *hdr->param = stat;
        GmCtlSkStatCreateChildren(stat);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (stat) {
            MemFree(stat);
            *hdr->param = nullptr;
        }
        return 1;
    case FRAME_MSG_LAYOUT:
        GmCtlSkStatLayout(hdr->frameId, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const FrameSize icon = FrameMeasure(FrameGetChild(hdr->frameId, GM_CTL_SKILL_STAT_CHILD_ICON), {0, 0});
        const FrameSize value = FrameMeasure(FrameGetChild(hdr->frameId, GM_CTL_SKILL_STAT_CHILD_VALUE), {0, 0});
        // The widths add up and the larger height wins: a 16 x 16 icon with a 20 x 12 value
        // measures 36 x 16. The caller may leave size null, and then nothing is written.
        if (measure->size)
            *measure->size = {icon.width + value.width, icon.height > value.height ? icon.height : value.height};
        return 1;
    }
    default:
        // Everything else is ignored.
        return 0;
    }
}
