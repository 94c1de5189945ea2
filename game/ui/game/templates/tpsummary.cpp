// The summary of one build (TemplatesSummaryProc) with its skill and
// equipment bodies, and the tip of a stored template (TemplatesTipProc).
#include <cstring>
#include <string>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesworld.h"

namespace {

constexpr uint32_t TP_SUMMARY_TEXT_STYLES = 0x300;
constexpr uint32_t TP_SUMMARY_BODY_STYLES = 0x300;
constexpr uint32_t TP_SUMMARY_BODY_TIP_STYLES = 0x1300;
// The bit that sets a tip's body apart: TP_SUMMARY_BODY_TIP_STYLES is 0x300 | 0x1000 = 0x1300.
// Both bodies test it to learn whether they stand in a tip, so the two constants must change
// together.
constexpr uint32_t TP_SUMMARY_BODY_STYLE_TIP = 0x1000;
constexpr uint32_t TP_SUMMARY_BUTTON_STYLES = 0x20300;
constexpr uint32_t TP_SUMMARY_TIP_SUMMARY_STYLES = 0x2280;
constexpr int32_t TP_SUMMARY_TITLE_TEXT_STYLE = 7;
constexpr uint32_t TP_SUMMARY_TITLE_COLOR = 0xFFFFEAB8;
constexpr uint32_t TP_SUMMARY_TEXT_CODE_BUTTON = 59953;
constexpr uint32_t TP_SUMMARY_TEXT_BAD_DATA = 47349;
constexpr uint32_t TP_SUMMARY_TEXT_UNREADABLE = 47351;
constexpr uint32_t TP_SUMMARY_TEXT_OTHER_ERROR = 47350;
constexpr uint32_t TP_SUMMARY_TEXT_ATTRIB_LINE = 47348;
// The id of the text put between attribute lines. What it shows comes from the string files, so it
// need not be a line break there.
constexpr uint32_t TP_SUMMARY_TEXT_LINE_BREAK = 9;
constexpr uint32_t TP_SUMMARY_TEXT_TWO_PROFESSIONS = 767;
constexpr uint32_t TP_SUMMARY_TEXT_NO_PROFESSION = 3;
constexpr uint32_t TP_SUMMARY_TEXT_LITERAL = 8;
constexpr float TP_SUMMARY_TITLE_GAP = 2.0f;
constexpr float TP_SUMMARY_EQUIP_GAP = 2.0f;
constexpr float TP_SUMMARY_EQUIP_TIP_MIN_WIDTH = 400.0f;
// One past the last template type, so "active < TP_SUMMARY_BODY_NONE" reads as "a body is shown".
constexpr uint32_t TP_SUMMARY_BODY_NONE = ACCOUNT_TEMPLATE_TYPES;
constexpr uint32_t TP_SUMMARY_NO_ERROR = 0;

// Body messages.
enum : uint32_t {
    TP_BODY_MSG_SET_AGENT = 70,   // param: the agent id as a value
    TP_BODY_MSG_SET_RECORD = 71,  // param: the record of the body's type
};

// Undoes the (void*)(uintptr_t) cast by which ids travel in a message's pointer parameter. Such a
// parameter is a number and must not be dereferenced.
uint32_t TpValue(const void* param) {
    return (uint32_t)(uintptr_t)param;
}

// Wraps plain characters as the string parameter of a coded text, so that a name typed by a player
// can go where the text controls expect coded text. Null gives an empty text.
const CodedString* TpLiteral(const wchar_t* text) {
    return TextEncode(TP_SUMMARY_TEXT_LITERAL, {{TEXT_PARAM_STR1, text ? text : L""}});
}

// The height of a shown child laid out at a width (0 for none).
float TpChildHeight(uint32_t child, float width) {
    if (!child || !FrameIsShown(child))
        return 0.0f;
    return FrameMeasure(child, {width, 0.0f}).height;
}

// Places a child across the width with its top at *top (from the parent's
// top edge) and moves *top below it.
void TpPlaceRow(uint32_t child, float parentHeight, float width, float* top) {
    // Rectangles are placed by their lower left corner with y growing upwards, while rows are
    // counted from the top. With a parent 100 high, *top at 20 and a child 15 high, the child
    // lands at y = 65 and *top becomes 35.
    const float height = TpChildHeight(child, width);
    // A missing, hidden or empty child keeps its old rectangle and takes no room, so the next row
    // moves up.
    if (!height)
        return;
    FrameSetRect(child, {0.0f, parentHeight - *top - height}, {width, height});
    *top += height;
}

// Makes a multi-line text child. In a tip it gets the same mouse flag call as the other frames the
// summary builds there; a new kind of child needs that call too.
uint32_t TpTextMl(uint32_t parent, uint32_t code, bool tip) {
    const uint32_t child = FrameCreate(parent, TP_SUMMARY_TEXT_STYLES, code, CtlTextMlProc, nullptr, nullptr);
    if (tip)
        FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    return child;
}

// ---------------------------------------------------------------------------
// Skill body.

class TpSkillBody : public UiCtlInstance {
public:
    // The body's own copy of the record. It stays zeroed from creation until
    // TP_BODY_MSG_SET_RECORD replaces it and runs UpdateAll.
    AccountTemplateDataSkill record = {};
    // 0 means that no agent is known; the professions are then shown without any warning.
    uint32_t agent = 0;

    bool InTip() const { return FrameTestStyles(frameId, TP_SUMMARY_BODY_STYLE_TIP) != 0; }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Builds all children once; later updates only change their contents. The skill images take
    // the codes 0 to ACCOUNT_TEMPLATE_SKILLS - 1, so Child(slot) finds a slot's image directly.
    void OnCreate(void*) override {
        const bool tip = InTip();
        if (tip)
            FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
        for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot) {
            const uint32_t image = FrameCreate(frameId, 0, slot, GmCtlSkImageProc, nullptr, nullptr);
            if (tip)
                FrameSetMouseFlags(image, 0, 0xFFFFFFFFu);
        }
        // Hidden until UpdateAll has attribute lines to put in it; Column gives a hidden child no
        // height.
        FrameShow(TpTextMl(frameId, TEMPLATES_SKILLS_CHILD_ATTRIBS, tip), 0);
        TpTextMl(frameId, TEMPLATES_SKILLS_CHILD_PROFESSION, tip);
        // The broadcast arrives in TpBodyRun, which calls UpdateProfession if it concerns this
        // body's agent.
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_PROFESSION);
        UpdateProfession();
    }

    // Rebuilds the profession line from the record and from what the agent can apply. It runs
    // apart from UpdateAll because a change of agent or of its profession leaves the icons and
    // attribute lines as they are.
    void UpdateProfession() {
        uint32_t flags = 0;
        if (agent)
            TemplatesSkillsCanApply(agent, record, &flags);
        const CodedString* line;
        // Also the case of the zeroed record that the body holds when OnCreate calls this. The
        // range test keeps a bad value away from the name lookup.
        if (record.profPrimary == 0 || record.profPrimary >= CHAR_PROFESSIONS) {
            line = TextEncodeId(TP_SUMMARY_TEXT_NO_PROFESSION);
        } else {
            const CodedString* primary = TextEncodeId(ConstCharGetProfessionName(record.profPrimary));
            if (flags & TEMPLATES_ERROR_PROFESSION)
                primary = TemplatesWarningText(primary);
            line = primary;
            // The secondary profession is named only if the template makes use of it; otherwise
            // the line holds the primary alone.
            if (record.profSecondary < CHAR_PROFESSIONS && AccountCliTemplateUsesSecondary(record)) {
                const CodedString* secondary = TextEncodeId(ConstCharGetProfessionName(record.profSecondary));
                // The secondary has its own set of errors, so one of the two names can carry the
                // warning while the other stays plain.
                if (flags & (TEMPLATES_ERROR_SECONDARY_LOCKED | TEMPLATES_ERROR_CHAPTER_PVE |
                             TEMPLATES_ERROR_CHAPTER_PVP))
                    secondary = TemplatesWarningText(secondary);
                line = TextEncode(TP_SUMMARY_TEXT_TWO_PROFESSIONS,
                                  {{TEXT_PARAM_CODED1, primary}, {TEXT_PARAM_CODED1 + 1, secondary}});
            }
        }
        CtlTextMlSetCodedText(Child(TEMPLATES_SKILLS_CHILD_PROFESSION), line);
        FrameInvalidateSize(frameId);
    }

    // Brings every child in line with the record. It must run after each change of the record, as
    // neither measuring nor layout fills in contents.
    void UpdateAll() {
        UpdateProfession();
        const bool tip = InTip();
        for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot) {
            const uint32_t stored = record.skill[slot];
            // The stored id is checked against the skill table before it is mapped to the skill to
            // show. An id out of range becomes 0, the same as an empty slot.
            const uint32_t shown = stored < CONST_SKILLS ? TemplatesSkillToShown(stored) : 0;
            const uint32_t image = Child(slot);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void*)(uintptr_t)shown, nullptr);
            // The images inside a tip get no tips of their own.
            if (tip)
                continue;
            if (shown) {
                const TipSkillMsgCreate tipRecord = {shown, 0, GM_TIP_SKILL_POWER_RANK, 0, TemplatesSkillRankOf(record, shown)};
                FrameSetTip(image, 0, GmTipSkillProc, &tipRecord, sizeof(tipRecord));
            } else {
                // An image outlives the record it showed, so a slot that has become empty must
                // drop the tip of its former skill.
                FrameClearTip(image);
            }
        }
        uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS];
        // Fills order with indexes into record.attrib and record.attribValue, not with attribute
        // ids; count says how many of its entries are set.
        const uint32_t count = TemplatesAttribLineOrder(record, order);
        const CodedString* lines = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t entry = order[i];
            const CodedString* name = TextEncodeId(ConstAttribGetNameText(record.attrib[entry]));
            const TextParams params = {{TEXT_PARAM_NUM1, record.attribValue[entry]}, {TEXT_PARAM_CODED1, name}};
            // The first entry starts the text and each later one adds a separator before itself,
            // so three attributes give three lines and two separators, with none left at the end.
            if (!lines) {
                lines = TextEncode(TP_SUMMARY_TEXT_ATTRIB_LINE, params);
            } else {
                lines = TextAppendId(lines, TP_SUMMARY_TEXT_LINE_BREAK);
                lines = TextAppend(lines, TP_SUMMARY_TEXT_ATTRIB_LINE, params);
            }
        }
        const uint32_t attribs = Child(TEMPLATES_SKILLS_CHILD_ATTRIBS);
        if (lines)
            CtlTextMlSetCodedText(attribs, lines);
        // Without attributes the child keeps its old text but is hidden, which also takes its
        // height out of the column.
        FrameShow(attribs, lines != nullptr);
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // Lays the body out (or only measures it when size is set).
    float Column(float width, float height, bool measuring, float* cellOut) {
        // Measuring and layout share this walk so that the height asked for matches the room used:
        // profession line, attribute lines, then one row of square cells. At a width of 288 with
        // eight slots a cell is 36; below 40 of text in a height of 176, the cells stand at y =
        // 176 - 40 - 36 = 100.
        float top = 0.0f;
        const uint32_t lines[2] = {Child(TEMPLATES_SKILLS_CHILD_PROFESSION), Child(TEMPLATES_SKILLS_CHILD_ATTRIBS)};
        for (uint32_t child : lines) {
            if (measuring)
                top += TpChildHeight(child, width);
            else
                TpPlaceRow(child, height, width, &top);
        }
        // A tip is measured with a fixed cell. Layout always divides the width it was really
        // given, so the row fills the body from edge to edge.
        const float cell = measuring && InTip() ? TEMPLATES_SKILLS_TIP_CELL : width / ACCOUNT_TEMPLATE_SKILLS;
        if (!measuring) {
            for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot)
                FrameSetRect(Child(slot), {cell * slot, height - top - cell}, {cell, cell});
        }
        *cellOut = cell;
        return top + cell;
    }

    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        // A tip's body asks for the width of its row of fixed cells and ignores the width on
        // offer; elsewhere the body takes all the width it is offered.
        float width = InTip() ? TEMPLATES_SKILLS_TIP_CELL * ACCOUNT_TEMPLATE_SKILLS : measure->availWidth;
        float cell = 0.0f;
        const float height = Column(width, 0.0f, true, &cell);
        if (measure->size)
            *measure->size = {width, height};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        float cell = 0.0f;
        Column(layout->clientWidth, layout->clientHeight, false, &cell);
    }
};

// ---------------------------------------------------------------------------
// Equipment body.

class TpEquipBody : public UiCtlInstance {
public:
    // Holds up to ACCOUNT_TEMPLATE_ITEMS items. Each one shown becomes a column with the item's
    // image on top and its upgrades below.
    AccountTemplateDataEquip record = {};
    // With 0 here, UpdateProfession checks the record against the controlled agent instead.
    uint32_t agent = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Decides whether an item gets a column. UpdateAll, OnMeasure and OnLayout must all ask this
    // same question, or visible images and reserved columns would no longer agree.
    static bool ItemShown(const AccountTemplateItem& item) {
        return item.pvpItem && item.slot != 7 && item.slot != 8;
    }

    // Creates the images for the largest possible record up front, all hidden. UpdateAll then only
    // has to fill and show those that the record needs.
    void OnCreate(void*) override {
        const bool tip = FrameTestStyles(frameId, TP_SUMMARY_BODY_STYLE_TIP) != 0;
        if (tip)
            FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
        TpTextMl(frameId, TEMPLATES_EQUIP_CHILD_PROFESSION, tip);
        for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_ITEMS; ++k) {
            for (uint32_t row = 0; row <= ACCOUNT_TEMPLATE_UPGRADES; ++row) {
                // Row 0 is the item itself and row r is upgrade r - 1. For k = 2 and row 3 the
                // code is TEMPLATES_EQUIP_CHILD_UPGRADE + 2 * TEMPLATES_EQUIP_UPGRADE_STEP + 2,
                // which is what Upgrade(2, 2) looks up; the two formulas must stay the same.
                const uint32_t code = row ? TEMPLATES_EQUIP_CHILD_UPGRADE + TEMPLATES_EQUIP_UPGRADE_STEP * (row - 1) + k
                                          : TEMPLATES_EQUIP_CHILD_ITEM + k;
                const uint32_t image = FrameCreate(frameId, 0, code, GmCtlItemImageProc, nullptr, nullptr);
                if (tip)
                    FrameSetMouseFlags(image, 0, 0xFFFFFFFFu);
                FrameShow(image, 0);
            }
        }
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_PROFESSION);
        UpdateProfession();
    }
    uint32_t Upgrade(uint32_t k, uint32_t j) const {
        return Child(TEMPLATES_EQUIP_CHILD_UPGRADE + TEMPLATES_EQUIP_UPGRADE_STEP * j + k);
    }

    // Shows the profession that TemplatesEquipmentCanApply reports for the record, marked as a
    // warning if that check raises the profession error.
    void UpdateProfession() {
        const TemplatesWorld* world = ITemplatesWorld();
        uint32_t flags = 0, profession = TEMPLATES_PROFESSION_NONE;
        TemplatesEquipmentCanApply(agent ? agent : world->controlledAgent(), record, &flags, &profession);
        const uint32_t line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
        // TEMPLATES_PROFESSION_NONE is set beforehand for the case that the check names no
        // profession. A value outside the table hides the line instead of being looked up.
        if (profession >= CHAR_PROFESSIONS) {
            FrameShow(line, 0);
        } else {
            const CodedString* name = TextEncodeId(ConstCharGetProfessionName(profession));
            CtlTextMlSetCodedText(line, flags & TEMPLATES_ERROR_PROFESSION ? TemplatesWarningText(name) : name);
            FrameShow(line, 1);
        }
        FrameInvalidateSize(frameId);
    }

    void UpdateAll() {
        UpdateProfession();
        for (uint32_t k = 0; k < ACCOUNT_TEMPLATE_ITEMS; ++k) {
            // The array has a fixed size, and entries from itemCount on are not part of the build.
            // Their images are still visited, so that those left from a longer record get hidden.
            const bool inRecord = k < record.itemCount;
            const AccountTemplateItem& item = record.item[k];
            const bool shown = inRecord && ItemShown(item);
            const uint32_t image = Child(TEMPLATES_EQUIP_CHILD_ITEM + k);
            if (shown) {
                GmCtlItemImageItem set = {item.color, item.pvpItem, GM_CTL_ITEM_TYPE_PVP_ITEM};
                FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_ITEM, &set, nullptr);
            }
            FrameShow(image, shown);
            for (uint32_t j = 0; j < ACCOUNT_TEMPLATE_UPGRADES; ++j) {
                const uint32_t upgrade = Upgrade(k, j);
                // The upgrades of an item that is not shown are hidden with it, whatever its
                // upgradeCount says.
                const bool up = shown && j < item.upgradeCount;
                if (up) {
                    GmCtlItemImageItem set = {0, item.upgrade[j], GM_CTL_ITEM_TYPE_PVP_UNLOCK};
                    FrameSendMessage(upgrade, GM_CTL_ITEM_MSG_SET_ITEM, &set, nullptr);
                }
                FrameShow(upgrade, up);
            }
        }
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // The width is one column for each shown item, or the profession line's width if that is
    // greater. The height follows the item with the most upgrades: items with 0, 2 and 1 upgrades
    // need three columns and three cells of height.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        float columns = 0.0f, tallest = 0.0f;
        for (uint32_t k = 0; k < record.itemCount && k < ACCOUNT_TEMPLATE_ITEMS; ++k) {
            if (!ItemShown(record.item[k]))
                continue;
            columns += 1.0f;
            const float height = (float)(record.item[k].upgradeCount + 1) * TEMPLATES_EQUIP_CELL_HEIGHT;
            tallest = height > tallest ? height : tallest;
        }
        const uint32_t line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
        FrameSize lineSize = {0.0f, 0.0f};
        if (FrameIsShown(line))
            lineSize = FrameMeasure(line, {measure->availWidth, 0.0f});
        float width = columns * TEMPLATES_EQUIP_COLUMN_WIDTH;
        if (width < lineSize.width)
            width = lineSize.width;
        // The gap is added even if the profession line is hidden, just as OnLayout does.
        if (measure->size)
            *measure->size = {width, tallest + lineSize.height + TP_SUMMARY_EQUIP_GAP};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float height = layout->clientHeight;
        float top = 0.0f;
        TpPlaceRow(Child(TEMPLATES_EQUIP_CHILD_PROFESSION), height, layout->clientWidth, &top);
        top += TP_SUMMARY_EQUIP_GAP;
        // x moves on only for items that are shown, so one passed over leaves no hole in the row.
        float x = 0.0f;
        for (uint32_t k = 0; k < record.itemCount && k < ACCOUNT_TEMPLATE_ITEMS; ++k) {
            if (!ItemShown(record.item[k]))
                continue;
            // The lower edge of the item's cell; since y grows upwards, each upgrade goes one cell
            // height further down by subtracting.
            float y = height - top - TEMPLATES_EQUIP_CELL_HEIGHT;
            FrameSetRect(Child(TEMPLATES_EQUIP_CHILD_ITEM + k), {x, y},
                         {TEMPLATES_EQUIP_CELL_WIDTH, TEMPLATES_EQUIP_CELL_HEIGHT});
            for (uint32_t j = 0; j < record.item[k].upgradeCount && j < ACCOUNT_TEMPLATE_UPGRADES; ++j) {
                y -= TEMPLATES_EQUIP_CELL_HEIGHT;
                FrameSetRect(Upgrade(k, j), {x, y}, {TEMPLATES_EQUIP_CELL_WIDTH, TEMPLATES_EQUIP_CELL_HEIGHT});
            }
            x += TEMPLATES_EQUIP_CELL_WIDTH;
        }
    }
};

// ---------------------------------------------------------------------------
// The summary.

class TpSummary : public UiCtlInstance {
public:
    // Handed on to the body by Refresh; the summary itself makes no use of it.
    uint32_t agent = 0;
    // The type of the body that exists now. Body() derives the child's code from it, so it may
    // change only together with that child, in Activate.
    uint32_t active = TP_SUMMARY_BODY_NONE;
    // Both records stay in place side by side; active tells which of them is on show.
    AccountTemplateDataEquip equip = {};
    AccountTemplateDataSkill skill = {};
    // Not 0: Refresh reads the record anew from the store each time. 0: the record was handed over
    // by a message, or there is nothing to show.
    uint32_t templateId = 0;
    // Plain characters, unlike title. If not empty, it takes the place of the stored template's
    // name.
    std::wstring name;
    std::wstring title;  // coded; empty: none

    bool InTip() const { return FrameTestStyles(frameId, TEMPLATES_SUMMARY_STYLE_TIP) != 0; }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Body() const { return active < TP_SUMMARY_BODY_NONE ? Child(active + 1) : 0; }

    void OnCreate(void*) override {
        ASSERT_TEXT(!(FrameTestStyles(frameId, TEMPLATES_SUMMARY_STYLE_TIP) &&
                      FrameTestStyles(frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)),
                    "a tip has no code button");
        if (InTip())
            FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
        // Both broadcasts are handled in TemplatesSummaryProc, which compares the id they carry
        // with templateId.
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_CHANGED);
        FrameRegisterBroadcast(frameId, TEMPLATES_UI_REMOVED);
    }

    // Swaps the body child for one of the given type, or for none, and keeps the code button in
    // step with it. A new body is empty, so the caller must go on to Refresh, which sends it the
    // agent and the record.
    void Activate(uint32_t type) {
        if (type == active)
            return;
        // Must come before active changes, because Body() finds the old child through it.
        if (const uint32_t old = Body())
            FrameDestroy(old);
        const bool tip = InTip();
        if (type < TP_SUMMARY_BODY_NONE) {
            FrameCreate(frameId, tip ? TP_SUMMARY_BODY_TIP_STYLES : TP_SUMMARY_BODY_STYLES, type + 1,
                        type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TemplatesSummarySkillProc : TemplatesSummaryEquipProc,
                        nullptr, nullptr);
        }
        // The button exists only while a body does, as there is nothing to encode without one. A
        // change from one type to the other keeps the same button.
        if (FrameTestStyles(frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)) {
            const uint32_t button = Child(TEMPLATES_SUMMARY_CHILD_CODE_BUTTON);
            if (type >= TP_SUMMARY_BODY_NONE && button) {
                FrameDestroy(button);
            } else if (type < TP_SUMMARY_BODY_NONE && !button) {
                const uint32_t made = FrameCreate(frameId, TP_SUMMARY_BUTTON_STYLES, TEMPLATES_SUMMARY_CHILD_CODE_BUTTON,
                                                  UiCtlBtnProc, nullptr, nullptr);
                CtlBtnSetCodedText(made, TextEncodeId(TP_SUMMARY_TEXT_CODE_BUTTON));
            }
        }
        active = type;
    }

    // Brings all children in line with the fields: it loads the stored template if there is one,
    // checks the record, feeds the body, then makes or drops the error and title lines. Without a
    // templateId it does not choose a body, so messages that hand over a record call Activate
    // first.
    void Refresh() {
        const CodedString* titleText = nullptr;
        uint32_t errorText = TP_SUMMARY_NO_ERROR;
        if (templateId) {
            // Taken before the load, so that a template that can't be read still shows its name
            // above the error.
            titleText = TpLiteral(AccountCliTemplateGetName(templateId));
            const uint32_t type = AccountCliTemplateGetType(templateId);
            uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
            bool loaded;
            if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                loaded = AccountCliTemplateGetSkill(templateId, &skill, &error);
            } else {
                loaded = AccountCliTemplateGetEquip(templateId, &equip, &error);
            }
            if (!loaded) {
                errorText = error == ACCOUNT_TEMPLATE_ERROR_CODE   ? TP_SUMMARY_TEXT_BAD_DATA
                            : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TP_SUMMARY_TEXT_UNREADABLE
                                                                   : TP_SUMMARY_TEXT_OTHER_ERROR;
                // The body goes but templateId stays, so a later TEMPLATES_UI_CHANGED for this
                // template tries the load again.
                Activate(TP_SUMMARY_BODY_NONE);
            } else {
                Activate(type);
            }
        }
        // A record that came from outside is checked once more before a body
        // reads the tables with it.
        if ((active == ACCOUNT_TEMPLATE_TYPE_SKILL && !TemplatesSkillIsValid(skill)) ||
            (active == ACCOUNT_TEMPLATE_TYPE_EQUIP && !TemplatesEquipIsValid(equip))) {
            LogMsgA(LOG_DIAGNOSTIC, "Templates: a build out of range is not shown");
            errorText = TP_SUMMARY_TEXT_BAD_DATA;
            // Drops the body before the send below could reach it; the error line made further
            // down takes its place.
            Activate(TP_SUMMARY_BODY_NONE);
        }
        // The later choice wins: a given title goes before a given name, and that before the name
        // in the store.
        if (!name.empty())
            titleText = TpLiteral(name.c_str());
        if (!title.empty())
            titleText = title.c_str();

        if (const uint32_t body = Body()) {
            // The agent goes first, so that when the record arrives its professions are already
            // judged against the right agent. Both sends are cheap if nothing changed, as the body
            // compares before it updates.
            FrameSendMessage(body, TP_BODY_MSG_SET_AGENT, (void*)(uintptr_t)agent, nullptr);
            // The body's procedure casts this pointer without a check, so the record must be of
            // the type that active names.
            void* record = active == ACCOUNT_TEMPLATE_TYPE_SKILL ? (void*)&skill : (void*)&equip;
            FrameSendMessage(body, TP_BODY_MSG_SET_RECORD, record, nullptr);
        }
        const bool tip = InTip();
        uint32_t errorLine = Child(TEMPLATES_SUMMARY_CHILD_ERROR);
        // The error and title lines exist only while they have something to say; Column skips a
        // child that is missing.
        if (errorText != TP_SUMMARY_NO_ERROR) {
            if (!errorLine)
                errorLine = TpTextMl(frameId, TEMPLATES_SUMMARY_CHILD_ERROR, tip);
            CtlTextMlSetCodedText(errorLine, TextEncodeId(errorText));
        } else if (errorLine) {
            FrameDestroy(errorLine);
        }
        uint32_t titleLine = Child(TEMPLATES_SUMMARY_CHILD_TITLE);
        if (titleText) {
            if (!titleLine) {
                titleLine = FrameCreate(frameId, TP_SUMMARY_TEXT_STYLES, TEMPLATES_SUMMARY_CHILD_TITLE, CtlTextProc,
                                        nullptr, nullptr);
                // Style and colour are set once, when the line is made; later calls replace only
                // its text.
                FrameSetTextStyle(titleLine, TP_SUMMARY_TITLE_TEXT_STYLE);
                const GrColor color = {TP_SUMMARY_TITLE_COLOR};
                FrameSendMessage(titleLine, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
                if (tip)
                    FrameSetMouseFlags(titleLine, 0, 0xFFFFFFFFu);
            }
            CtlTextSetCodedText(titleLine, titleText);
        } else if (titleLine) {
            FrameDestroy(titleLine);
        }
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // Encodes the build on show and broadcasts it with its title, for a listener that opens the
    // code. The type check at the top guards against a click with no body, where neither record
    // would apply.
    void CodeButton() {
        if (active >= TP_SUMMARY_BODY_NONE)
            return;
        std::wstring code;
        if (active == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            // The record can be fit to show and still hold more than the code format carries, so
            // this is a separate test, made before encoding.
            if (!TemplatesSkillIsEncodable(skill)) {
                LogMsgA(LOG_DIAGNOSTIC, "Templates: the shown skill build is more than a code can carry");
                return;
            }
            AccountCliTemplateEncodeSkill(skill, &code);
        } else {
            if (!TemplatesEquipIsEncodable(equip)) {
                LogMsgA(LOG_DIAGNOSTIC, "Templates: the shown equipment build is more than a code can carry");
                return;
            }
            AccountCliTemplateEncodeEquip(equip, &code);
        }
        // The title is read back from its control because titleText may be coded; this yields the
        // characters as shown. Without a title line the array stays empty and an empty string is
        // sent.
        TArray<wchar_t> shown;
        if (const uint32_t titleLine = Child(TEMPLATES_SUMMARY_CHILD_TITLE))
            FrameSendMessage(titleLine, CTLTEXT_MSG_GET_TEXT, nullptr, &shown);
        const wchar_t* titleShown = shown.Count() ? shown.Ptr() : L"";
        // Points into the locals code and shown, so a listener may use these pointers only during
        // the broadcast and must copy what it wants to keep.
        TemplatesOpenCode open = {0, active, &code, titleShown};
        FrameBroadcastMessage(TEMPLATES_UI_OPEN_CODE, &open, nullptr);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == TEMPLATES_SUMMARY_CHILD_CODE_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            CodeButton();
    }

    // Lays out or measures the column: title, body, error line, button.
    float Column(float width, float height, bool measuring) {
        // With a title of 16, a body of 90, a button of 20 and half a text line of 6, the height
        // is 16 + 2 + 90 + 6 + 20 = 134. Layout in that height puts the button at y = 134 - 114 -
        // 20 = 0.
        const float half = FrameGetTextHeight(frameId) / 2.0f;
        float top = 0.0f;
        const auto row = [&](uint32_t child, float gap) {
            if (!child || !FrameIsShown(child))
                return;
            // A gap only parts a row from one above it, so without a title the body starts right
            // at the top edge.
            if (top > 0.0f)
                top += gap;
            if (measuring)
                top += TpChildHeight(child, width);
            else
                TpPlaceRow(child, height, width, &top);
        };
        row(Child(TEMPLATES_SUMMARY_CHILD_TITLE), 0.0f);
        row(Body(), TP_SUMMARY_TITLE_GAP);
        row(Child(TEMPLATES_SUMMARY_CHILD_ERROR), half);
        // The button keeps its measured size instead of being stretched across the width like the
        // rows above.
        if (const uint32_t button = Child(TEMPLATES_SUMMARY_CHILD_CODE_BUTTON)) {
            const FrameSize size = FrameMeasure(button, {width, 0.0f});
            if (top > 0.0f)
                top += half;
            if (!measuring)
                FrameSetRect(button, {0.0f, height - top - size.height}, size);
            top += size.height;
        }
        return top;
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        float width = measure->availWidth;
        // A tip takes its width from its body rather than from the space on offer, with a lower
        // bound for equipment: a body 120 wide still gives a tip 400 wide. With no body, as after
        // a failed load, the offered width is used.
        if (InTip()) {
            if (const uint32_t body = Body()) {
                width = FrameMeasure(body, {measure->availWidth, 0.0f}).width;
                if (active == ACCOUNT_TEMPLATE_TYPE_EQUIP && width < TP_SUMMARY_EQUIP_TIP_MIN_WIDTH)
                    width = TP_SUMMARY_EQUIP_TIP_MIN_WIDTH;
            }
        }
        // Measured only once the width is settled, since the height of the wrapped texts and of
        // the skill cells depends on it.
        const float height = Column(width, 0.0f, true);
        if (measure->size)
            *measure->size = {width, height};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        Column(layout->clientWidth, layout->clientHeight, false);
    }
};

// The template tip.
class TpTip : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        // The creation data is a pointer to the record's pointer, hence the double indirection.
        // The assertion covers missing data, a null record and a template id of 0.
        const auto* record = data ? *static_cast<const TemplatesTipCreate* const*>(data) : nullptr;
        ASSERT_TEXT(record && record->templateId, "templateId");
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
        const uint32_t summary = FrameCreate(frameId, TP_SUMMARY_TIP_SUMMARY_STYLES, TEMPLATES_TIP_CHILD_SUMMARY,
                                             TemplatesSummaryProc, nullptr, nullptr);
        // Sent before the template, so that the template is read and checked once with the right
        // agent; in the other order a new agent would make the summary load it a second time.
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, (void*)(uintptr_t)record->agent, nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, (void*)(uintptr_t)record->templateId,
                         nullptr);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        // The tip adds no border of its own: it asks for exactly the summary's size and gives the
        // summary its whole client area in OnLayout.
        if (measure->size)
            *measure->size = FrameMeasure(FrameGetChild(frameId, TEMPLATES_TIP_CHILD_SUMMARY),
                                          {measure->availWidth, measure->availHeight});
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(FrameGetChild(frameId, TEMPLATES_TIP_CHILD_SUMMARY), {0.0f, 0.0f},
                     {layout->clientWidth, layout->clientHeight});
    }
};

}  // namespace

namespace {

// The body messages and the profession broadcast, shared by both bodies:
// Body has agent, record (of Record), UpdateProfession and UpdateAll.
template <typename Body, typename Record>
int TpBodyRun(const FrameMsgHdr* hdr, void* param, void* out) {
    // Handles what the two bodies have in common and leaves everything else to UiCtlInstanceRun.
    // The summary sends both body messages on each Refresh, so both compare first and do nothing
    // if the value is the same.
    switch (hdr->msgId) {
    case TP_BODY_MSG_SET_AGENT: {
        auto* self = static_cast<Body*>(UiCtlInstanceFromMsg(hdr));
        if (self->agent != TpValue(param)) {
            self->agent = TpValue(param);
            self->UpdateProfession();
        }
        return 1;
    }
    case TP_BODY_MSG_SET_RECORD: {
        auto* self = static_cast<Body*>(UiCtlInstanceFromMsg(hdr));
        const auto* record = static_cast<const Record*>(param);
        ASSERT(record);
        // The first record always fills the body, even an empty one.
        if (memcmp(record, &self->record, sizeof(*record)) != 0 || !FrameGetUserData(hdr->frameId)) {
            self->record = *record;
            // The frame's user data marks that a record has arrived. A new body's record is
            // zeroed, so an empty first record would compare as equal and UpdateAll would never
            // show it.
            FrameSetUserData(hdr->frameId, 1);
            self->UpdateAll();
        }
        return 1;
    }
    case TEMPLATES_UI_PROFESSION: {
        auto* self = static_cast<Body*>(UiCtlInstanceFromMsg(hdr));
        // Here the parameter points to the agent's id, unlike the id sent as a value in
        // TP_BODY_MSG_SET_AGENT. A broadcast about another agent is ignored.
        if (param && self->agent && *static_cast<const uint32_t*>(param) == self->agent)
            self->UpdateProfession();
        return 1;
    }
    default:
        return UiCtlInstanceRun<Body>(hdr, param, out);
    }
}

}  // namespace

int TemplatesSummarySkillProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return TpBodyRun<TpSkillBody, AccountTemplateDataSkill>(hdr, param, out);
}

int TemplatesSummaryEquipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return TpBodyRun<TpEquipBody, AccountTemplateDataEquip>(hdr, param, out);
}

int TemplatesSummaryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_SUMMARY_MSG_SET_TITLE: {
        auto* self = static_cast<TpSummary*>(UiCtlInstanceFromMsg(hdr));
        const auto* coded = static_cast<const CodedString*>(param);
        // A title equal to the current one changes nothing. Null, which clears the title, goes
        // through to the refresh.
        if (coded && self->title == coded)
            return 1;
        self->title = coded ? coded : L"";
        self->Refresh();
        return 1;
    }
    case TEMPLATES_SUMMARY_MSG_SET_NAME: {
        auto* self = static_cast<TpSummary*>(UiCtlInstanceFromMsg(hdr));
        // Only stored: the title line changes at the next Refresh, so send the name before the
        // message that sets the record or template. Null clears it.
        self->name = param ? static_cast<const wchar_t*>(param) : L"";
        return 1;
    }
    case TEMPLATES_SUMMARY_MSG_SET_AGENT: {
        auto* self = static_cast<TpSummary*>(UiCtlInstanceFromMsg(hdr));
        if (self->agent != TpValue(param)) {
            self->agent = TpValue(param);
            self->Refresh();
        }
        return 1;
    }
    case TEMPLATES_SUMMARY_MSG_SET_EQUIP: {
        auto* self = static_cast<TpSummary*>(UiCtlInstanceFromMsg(hdr));
        ASSERT(param);
        self->equip = *static_cast<const AccountTemplateDataEquip*>(param);
        // Must be 0 before Refresh, which would otherwise load the former template again and show
        // that instead of the record just copied.
        self->templateId = 0;
        self->Activate(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        self->Refresh();
        return 1;
    }
    case TEMPLATES_SUMMARY_MSG_SET_TEMPLATE: {
        auto* self = static_cast<TpSummary*>(UiCtlInstanceFromMsg(hdr));
        // Id 0 also empties a summary that shows a record of its own.
        if (self->templateId != TpValue(param) || (!TpValue(param) && self->active != TP_SUMMARY_BODY_NONE)) {
            self->templateId = TpValue(param);
            // Refresh alone keeps the current body when there is no template, so it has to be
            // removed here.
            if (!self->templateId)
                self->Activate(TP_SUMMARY_BODY_NONE);
            self->Refresh();
        }
        return 1;
    }
    case TEMPLATES_SUMMARY_MSG_SET_SKILL: {
        auto* self = static_cast<TpSummary*>(UiCtlInstanceFromMsg(hdr));
        ASSERT(param);
        // Same order as for equipment: copy the record, let go of the template, choose the body,
        // then refresh to feed it. The copy means that the sender's record need not outlive the
        // message.
        self->skill = *static_cast<const AccountTemplateDataSkill*>(param);
        self->templateId = 0;
        self->Activate(ACCOUNT_TEMPLATE_TYPE_SKILL);
        self->Refresh();
        return 1;
    }
    case TEMPLATES_UI_CHANGED: {
        auto* self = static_cast<TpSummary*>(UiCtlInstanceFromMsg(hdr));
        // A summary that shows a record of its own has templateId 0 and takes no notice of changes
        // in the store.
        if (self->templateId && TpValue(param) == self->templateId)
            self->Refresh();
        return 1;
    }
    case TEMPLATES_UI_REMOVED: {
        // The store forgot the shown template: nothing is left to show.
        auto* self = static_cast<TpSummary*>(UiCtlInstanceFromMsg(hdr));
        if (self->templateId && TpValue(param) == self->templateId) {
            // Cleared first, so that Refresh does not ask the store for a template it no longer
            // has. A name or title given by message stays and is still shown.
            self->templateId = 0;
            self->Activate(TP_SUMMARY_BODY_NONE);
            self->Refresh();
        }
        return 1;
    }
    default:
        return UiCtlInstanceRun<TpSummary>(hdr, param, out);
    }
}

int TemplatesTipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Names UiCtlTipProc as the procedure this class builds on. The query is answered before any
    // instance is touched; all other messages go to TpTip.
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlTipProc;
        return 0;
    }
    return UiCtlInstanceRun<TpTip>(hdr, param, out);
}
