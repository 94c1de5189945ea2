/*
 * Lets the user enter a character name, guild name or tag and checks it while it is typed. The
 * creator frame holds a mode list, an edit box, a status line, a hint and one rule row for each
 * check the mode needs; a row is a small control with an icon and a text. A change in the list
 * rebuilds the rows and the hint and then validates, while a change in the edit box validates
 * alone. Validation sends its results down to the edit box, the status line and the rows, and the
 * parent is notified afterwards and can ask for the name and its validity.
 */
#include "game/ui/uinamecreator.h"

#include <cwchar>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uinamecreator_int.h"
#include "net/gamelib/gmname.h"

namespace {

// --- Rules --------------------------------------------------------------------

struct RuleRow {
    // May hold several flags: the row then stands for all of them and fails as soon as one does.
    uint32_t flags;
    // The check's number, which selects the row's text and is added to UI_NAME_CREATOR_CHILD_RULES
    // to form its child code. It is not the position in the table: check 2 stands last.
    uint32_t rulesCheck;
};

// The rows in the order they stand.
const RuleRow RULE_ROWS[RULE_CHECKS] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, 0},
    {NAME_RULE_FLAG_MINIMUM_CHARS, 1},
    {NAME_RULE_FLAG_NATIVE_CHARS, 3},
    {NAME_RULE_FLAG_TWO_WORDS, 4},
    {NAME_RULE_FLAG_NO_SPACES, 5},
    {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, 2},
};

// Used for tags whatever the mode. Every bit needs a place in RULE_ROWS, or
// IUiNameCreatorRuleChecks asserts.
constexpr uint32_t TAG_RULE_FLAGS = 115;
// One past the last mode, so it must be tested for before a mode is used as an index into the text
// tables.
constexpr uint32_t NAME_MODE_NONE = NAME_MODES;
// The longest name the edit box is read for, plus its terminator.
constexpr uint32_t NAME_BUFFER_CHARS = NAME_EDIT_CHARS + 1;

// Texts.
constexpr uint32_t TEXT_MODES[NAME_MODES] = {1166, 1167, 1168, 1169, 1170};
constexpr uint32_t TEXT_MODE_UNKNOWN = 100298;
constexpr uint32_t TEXT_LABEL = 1165;
constexpr uint32_t UI_NAME_CREATOR_TEXT_EMPTY = 1;
constexpr uint32_t TEXT_HINTS[NAME_MODES] = {UI_NAME_CREATOR_TEXT_EMPTY, 1175, 1176, 1177, 1178};
constexpr uint32_t TEXT_STATUS_TOO_LONG = 1173;
constexpr uint32_t TEXT_STATUS_ROOM = 1171;
constexpr uint32_t TEXT_STATUS_FULL = 1172;
constexpr uint32_t TEXT_RULE_NONE = 3;

// Children's styles.
constexpr uint32_t STYLES_CHILD = 0x300;
constexpr uint32_t STYLES_EDIT_TAG = 0x922300;
constexpr uint32_t STYLES_EDIT = 0x92e300;
constexpr uint32_t STYLES_RULE_TEXT = 0x20300;
// Serves both ways: the list and the edit box send it to the creator, and the creator sends it on
// to its own parent.
constexpr uint32_t NOTIFY_CHANGED = 6;
constexpr float EDIT_MIN_WIDTH = 250;

// Rule row icons.
constexpr uint32_t ICON_FILE = 157942;
constexpr uint32_t ICON_CELL_PASSED = 1;
constexpr uint32_t ICON_CELL_FAILED = 3;

// Tags have one fixed set of rules; names and guild names share the sets that depend on the mode.
uint32_t ModeRules(uint32_t creatorType, uint32_t nameMode) {
    return creatorType == UI_NAME_CREATOR_TAG ? TAG_RULE_FLAGS : GmNameGetRules(nameMode);
}

// Fills both limits from the source that belongs to the type, the same split that
// UiNameCreatorValidate makes for its checker. A new creator type needs a case in both places, or
// it is treated as a character name.
void Limits(uint32_t creatorType, uint32_t nameMode, unsigned* cchMin, unsigned* cchMax) {
    switch (creatorType) {
    case UI_NAME_CREATOR_GUILD:
        GmGuildNameGetLimits(nameMode, cchMin, cchMax);
        break;
    case UI_NAME_CREATOR_TAG:
        GmTagGetLimits(nameMode, cchMin, cchMax);
        break;
    default:
        GmNameGetLimits(nameMode, cchMin, cchMax);
        break;
    }
}

// --- Rule rows ------------------------------------------------------------------

HFrameImageList s_uiNameCreatorImageList;
// Counts the living rows of all creators, which share one image list: the first row loads it and
// the last one closes it.
uint32_t s_imageListUsers;

// State of one rule row, owned by the frame through its param slot from RuleCreate to RuleDestroy.
struct RuleInstance {
    uint32_t frameId;
    uint32_t creatorType;
    uint32_t m_rulesCheck;
    uint32_t passed;
    uint32_t m_nameMode;
    // This and shownCell repeat what was last given to the children, so that FRAME_MSG_EX + 2 can
    // report it.
    uint32_t shownText;
    uint32_t shownCell;
};

// Texts come in pairs, the open rule and right after it the fulfilled one: a passed maximum check
// shows 1179 + 1 = 1180. Without a mode the placeholder text is shown and is not stepped on. Must
// run again whenever mode or passed changes.
void RuleRebuildText(RuleInstance* row) {
    uint32_t textId = IUiNameCreatorRuleText(row->m_rulesCheck, row->creatorType, row->m_nameMode);
    if (row->m_nameMode != NAME_MODE_NONE && row->passed)
        ++textId;
    row->shownText = textId;
    const uint32_t text = FrameGetChild(row->frameId, 1);
    unsigned cchMin = 0, cchMax = 0;
    if (row->m_nameMode != NAME_MODE_NONE)
        Limits(row->creatorType, row->m_nameMode, &cchMin, &cchMax);
    // Just the two length checks have a number in their text: check 0 the maximum, check 1 the
    // minimum.
    if (row->m_nameMode != NAME_MODE_NONE && row->m_rulesCheck == 0)
        CtlTextSetCodedText(text, TextEncode(textId, {{TEXT_PARAM_NUM1, cchMax}}));
    else if (row->m_nameMode != NAME_MODE_NONE && row->m_rulesCheck == 1)
        CtlTextSetCodedText(text, TextEncode(textId, {{TEXT_PARAM_NUM1, cchMin}}));
    else
        CtlTextSetCodedText(text, TextEncodeId(textId));
}

// The cell is recorded even when the image list could not be loaded; the icon child then simply
// gets no image.
void RuleSetIcon(RuleInstance* row) {
    row->shownCell = row->passed ? ICON_CELL_PASSED : ICON_CELL_FAILED;
    if (s_uiNameCreatorImageList)
        CtlImageListSetImage(FrameGetChild(row->frameId, 0), s_uiNameCreatorImageList, row->shownCell);
}

// A row starts as failed and without a mode. The real mode follows by FRAME_MSG_EX, which always
// differs from NAME_MODE_NONE when RebuildRules sends it and so replaces the placeholder text.
void RuleCreate(const FrameMsgHdr* hdr, const void* createParam) {
    ASSERT_TEXT(createParam, "msg.createParam");
    const auto* create = static_cast<const UiNameRuleCreate*>(createParam);
    ASSERT_TEXT(create->creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
    ASSERT_TEXT(create->rulesCheck < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
    auto* row = new (MEM_ALLOC(sizeof(RuleInstance), 0))
        RuleInstance{hdr->frameId, create->creatorType, create->rulesCheck, 0, NAME_MODE_NONE, 0, 0};
    *hdr->param = row;
    // Just the row that finds the count at 0 tries to load. After a failure the list stays null
    // until all rows are gone and a new first one tries again.
    if (!s_imageListUsers++) {
        wchar_t path[3];
        if (FileIdToPath(ICON_FILE, path))
            s_uiNameCreatorImageList = FrameImageListLoad(0, 7, 26, FrameDims{32, 32}, FrameDims{64, 64}, path, 4);
    }
    // The child codes 0 for the icon and 1 for the text are what the other rule functions look up,
    // so both children must exist before the two calls at the end.
    FrameCreate(hdr->frameId, STYLES_CHILD, 0, CtlImageListProc, nullptr, L"Icon");
    FrameCreate(hdr->frameId, STYLES_RULE_TEXT, 1, CtlTextProc, nullptr, L"Text");
    RuleSetIcon(row);
    RuleRebuildText(row);
}

void RuleDestroy(const FrameMsgHdr* hdr) {
    auto* row = static_cast<RuleInstance*>(*hdr->param);
    if (!row)
        return;
    // The instance was built by placement new in memory from MEM_ALLOC, so destructor and release
    // are separate steps.
    row->~RuleInstance();
    MemFree(row);
    *hdr->param = nullptr;
    ASSERT(s_imageListUsers);
    // The count drops even when there is no list, which keeps it equal to the number of rows.
    if (!--s_imageListUsers && s_uiNameCreatorImageList) {
        HandleClose(s_uiNameCreatorImageList);
        s_uiNameCreatorImageList = nullptr;
    }
}

// Icon and text side by side.
void RuleLayout(const RuleInstance* row, const FrameMsgLayout* layout) {
    const uint32_t icon = FrameGetChild(row->frameId, 0);
    const uint32_t text = FrameGetChild(row->frameId, 1);
    const float h = layout->clientHeight;
    // The icon is offered a square of the row's height and the text gets the width that is left.
    // In a row of 200 by 40 with a 32 by 32 icon, the icon sits at height (40 - 32) / 2 = 4 and
    // the text is 168 wide.
    const FrameSize iconSize = FrameMeasure(icon, FrameSize{h, h});
    FrameSetRect(icon, FramePoint{0, (h - iconSize.height) / 2}, iconSize);
    const FrameSize textSize = FrameMeasure(text, FrameSize{layout->clientWidth - iconSize.width, h});
    FrameSetRect(text, FramePoint{iconSize.width, (h - textSize.height) / 2},
                 FrameSize{layout->clientWidth - iconSize.width, textSize.height});
}

// Widths add up and the taller child gives the height. The text is measured in the width the icon
// leaves, so a text that wraps there makes the row taller.
void RuleMeasure(const RuleInstance* row, const FrameMsgMeasure* measure) {
    const FrameSize iconSize = FrameMeasure(FrameGetChild(row->frameId, 0), FrameSize{32, 32});
    const FrameSize textSize = FrameMeasure(FrameGetChild(row->frameId, 1),
                                            FrameSize{measure->availWidth - iconSize.width, measure->availHeight});
    measure->size->width = iconSize.width + textSize.width;
    measure->size->height = iconSize.height > textSize.height ? iconSize.height : textSize.height;
}

// --- The creator ----------------------------------------------------------------

struct CreatorInstance {
    uint32_t frameId;
    uint32_t creatorType;
    // Result of the last validation, 0 or 1; UI_NAME_CREATOR_MSG_IS_VALID answers from it without
    // checking again.
    uint32_t nameIsValid;
    // One entry for each character of the name, 1 where it is rejected. The edit box is given a
    // pointer to this array, which therefore lives in the instance and not on the stack.
    uint32_t marks[NAME_BUFFER_CHARS];
    uint32_t markCount;
};

CreatorInstance* CreatorOf(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param && *hdr->param, "obj");
    return static_cast<CreatorInstance*>(*hdr->param);
}

// Asks the list for the selected index and then for the value stored there. A value past the known
// modes, which CreatorCreate adds with the unknown text, counts as no mode, so callers may index
// with the result once they have ruled out NAME_MODE_NONE.
uint32_t CurrentMode(const CreatorInstance* obj) {
    const uint32_t list = FrameGetChild(obj->frameId, UI_NAME_CREATOR_CHILD_MODES);
    uint32_t index = 0;
    FrameSendMessage(list, CTL_DROPLIST_MSG_GET_SELECTION, &index, nullptr);
    CtlDropListValue value = {index, NAME_MODE_NONE};
    FrameSendMessage(list, CTL_DROPLIST_MSG_GET_VALUE, &value, nullptr);
    return value.value < NAME_MODES ? value.value : NAME_MODE_NONE;
}

// Fits the rule rows to the selected mode. Rows are hidden and reused, not destroyed, so a row
// keeps its passed state across a mode change until the next validation corrects it; callers
// therefore validate afterwards.
void RebuildRules(CreatorInstance* obj) {
    const uint32_t mode = CurrentMode(obj);
    for (uint32_t code = UI_NAME_CREATOR_CHILD_RULES; code < CHILD_RULES_CHECK_TERM; ++code) {
        if (const uint32_t row = FrameGetChild(obj->frameId, code))
            FrameShow(row, 0);
    }
    // Without a mode the rows just hidden stay hidden.
    if (mode != NAME_MODE_NONE) {
        uint32_t checks[RULE_CHECKS];
        const uint32_t count = IUiNameCreatorRuleChecks(ModeRules(obj->creatorType, mode), checks);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t code = UI_NAME_CREATOR_CHILD_RULES + checks[i];
            uint32_t row = FrameGetChild(obj->frameId, code);
            if (row) {
                // A reused row is moved as the loop reaches it, so that the child order, which
                // Column follows, matches the order of the checks.
                FrameShow(row, 1);
                FrameSetChildOrder(row, FRAME_ORDER_BEFORE, 0);
            } else {
                // A local is enough here because RuleCreate copies both fields while FrameCreate
                // runs.
                UiNameRuleCreate create = {checks[i], obj->creatorType};
                row = FrameCreate(obj->frameId, STYLES_CHILD, code, UiNameRuleProc, &create, L"Rule");
            }
            // Sent to old and new rows alike: the limits in the text depend on the mode, and a new
            // row has none yet.
            FrameSendMessage(row, FRAME_MSG_EX, reinterpret_cast<void*>((uintptr_t)mode), nullptr);
        }
    }
    FrameInvalidateLayout(obj->frameId);
}

void UpdateHint(CreatorInstance* obj) {
    const uint32_t hint = FrameGetChild(obj->frameId, UI_NAME_CREATOR_CHILD_HINT);
    const uint32_t mode = CurrentMode(obj);
    // Tags have no hint, and neither has mode 0, whose entry in TEXT_HINTS is the empty text. The
    // test for NAME_MODE_NONE also protects the table index below.
    const bool show = obj->creatorType != UI_NAME_CREATOR_TAG && mode != NAME_MODE_NONE && mode != 0;
    if (show)
        CtlTextSetCodedText(hint, TextEncodeId(TEXT_HINTS[mode]));
    else
        CtlTextSetCodedText(hint, TextEncodeId(UI_NAME_CREATOR_TEXT_EMPTY));
    // Showing or hiding the hint moves everything under it, so the layout is redone just when that
    // changes.
    if (FrameIsVisible(hint) != show) {
        FrameShow(hint, show ? 1 : 0);
        FrameInvalidateLayout(obj->frameId);
    }
}

// Checks the current text and spreads the result. The checker fills a marked copy of the name, a
// set of failed flags and the number of characters still free; these become the edit box's marks,
// the status text, the passed state of each row and finally nameIsValid. The rows must already fit
// the mode, so this runs after RebuildRules.
void UiNameCreatorValidate(CreatorInstance* obj) {
    const uint32_t mode = CurrentMode(obj);
    wchar_t name[NAME_BUFFER_CHARS] = {};
    CtlEditGetText(FrameGetChild(obj->frameId, UI_NAME_CREATOR_CHILD_EDIT), name, NAME_EDIT_CHARS + 1);
    wchar_t marked[NAME_BUFFER_CHARS] = {};
    uint32_t failed = 0;
    unsigned vacant = 0;
    if (mode == NAME_MODE_NONE) {
        // With every flag set the name cannot be valid. The marked copy stays empty, so all
        // characters typed are marked as well.
        failed = ~0u;
    } else {
        switch (obj->creatorType) {
        case UI_NAME_CREATOR_GUILD:
            GmGuildNameValidate(marked, name, NAME_BUFFER_CHARS, mode, &failed, &vacant);
            break;
        case UI_NAME_CREATOR_TAG:
            GmTagValidate(marked, name, NAME_BUFFER_CHARS, mode, &failed, &vacant);
            break;
        default:
            GmNameValidate(marked, name, NAME_BUFFER_CHARS, mode, &failed, &vacant);
            break;
        }
    }
    // 1 where the checker rejected a character or cut the name off.
    const uint32_t length = (uint32_t)wcslen(name);
    const uint32_t markedLength = (uint32_t)wcslen(marked);
    obj->markCount = length;
    // For a name of four characters and a marked copy "Ab#", the marks are 0, 0, 1, 1: the third
    // character was replaced by # and the fourth was cut off.
    for (uint32_t i = 0; i < length; ++i)
        obj->marks[i] = (i >= markedLength || marked[i] == L'#') ? 1 : 0;
    const CtlEditMarks marks = {length, obj->marks};
    FrameSendMessage(FrameGetChild(obj->frameId, UI_NAME_CREATOR_CHILD_EDIT), CTL_EDIT_MSG_SET_MARKS,
                     const_cast<CtlEditMarks*>(&marks), nullptr);
    const uint32_t status = FrameGetChild(obj->frameId, UI_NAME_CREATOR_CHILD_STATUS);
    // Too long goes before the count of free characters, and a name that leaves none free shows
    // the full text.
    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
        CtlTextMlSetCodedText(status, TextEncodeId(TEXT_STATUS_TOO_LONG));
    else if (vacant)
        CtlTextMlSetCodedText(status, TextEncode(TEXT_STATUS_ROOM, {{TEXT_PARAM_NUM1, vacant}}));
    else
        CtlTextMlSetCodedText(status, TextEncodeId(TEXT_STATUS_FULL));
    if (mode != NAME_MODE_NONE) {
        uint32_t checks[RULE_CHECKS];
        const uint32_t count = IUiNameCreatorRuleChecks(ModeRules(obj->creatorType, mode), checks);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t row = FrameGetChild(obj->frameId, UI_NAME_CREATOR_CHILD_RULES + checks[i]);
            // A row passes when none of its flags failed; the row for foreign characters and
            // digits fails on either.
            const uint32_t passed = (failed & IUiNameCreatorCheckFlags(checks[i])) ? 0 : 1;
            // A row missing for a check is skipped, but its failure still counts in nameIsValid
            // below.
            if (row)
                FrameSendMessage(row, FRAME_MSG_EX + 1, reinterpret_cast<void*>((uintptr_t)passed), nullptr);
        }
    }
    // Takes all failed flags, including one that no row displays.
    obj->nameIsValid = failed == 0;
}

// The parameter is the creator type as a value, not a pointer to it. The children are created
// first, then the modes are added and one is selected, and then rules, hint and validation run,
// since these read the selection and write to the children.
void CreatorCreate(const FrameMsgHdr* hdr, const void* createParam) {
    const uint32_t creatorType = (uint32_t)(uintptr_t)createParam;
    ASSERT_TEXT(creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
    auto* obj = new (MEM_ALLOC(sizeof(CreatorInstance), 0)) CreatorInstance{};
    obj->frameId = hdr->frameId;
    obj->creatorType = creatorType;
    *hdr->param = obj;
    const uint32_t id = hdr->frameId;
    const uint32_t list = FrameCreate(id, STYLES_CHILD, UI_NAME_CREATOR_CHILD_MODES, UiCtlDropListProc, nullptr, L"Modes");
    FrameCreate(id, creatorType == UI_NAME_CREATOR_TAG ? STYLES_EDIT_TAG : STYLES_EDIT, UI_NAME_CREATOR_CHILD_EDIT,
                UiCtlEditProc, nullptr, L"Name");
    FrameCreate(id, STYLES_CHILD, UI_NAME_CREATOR_CHILD_HINT, CtlTextProc, nullptr, L"Hint");
    const uint32_t label = FrameCreate(id, STYLES_CHILD, UI_NAME_CREATOR_CHILD_LABEL, CtlTextProc, nullptr, L"Label");
    CtlTextSetCodedText(label, TextEncodeId(TEXT_LABEL));
    FrameCreate(id, STYLES_CHILD, UI_NAME_CREATOR_CHILD_STATUS, CtlTextMlProc, nullptr, L"Status");

    unsigned count = 0;
    // The modes on offer depend on the account's territory, and tags have a list of their own.
    const uint32_t territory = GcApiGetAccountTerritory();
    const unsigned* modes = creatorType == UI_NAME_CREATOR_TAG ? GmTagGetModes(territory, &count)
                                                                : GmNameGetModes(territory, &count);
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t mode = modes[i];
        // A mode without a text stays in the list under the unknown text. CurrentMode reports it
        // as no mode, so no name is valid while it is selected.
        uint32_t textId = TEXT_MODE_UNKNOWN;
        if (mode < NAME_MODES)
            textId = TEXT_MODES[mode];
        else
            LogMsgA(LOG_WARNING, "Name creator: name mode %u has no text", mode);
        const CtlDropListAdd add = {TextEncodeId(textId), mode};
        FrameSendMessage(list, CTL_DROPLIST_MSG_ADD, const_cast<CtlDropListAdd*>(&add), nullptr);
    }
    // Must come before RebuildRules, UpdateHint and UiNameCreatorValidate, which find the mode
    // through the list's selection.
    CtlDropListSetSelection(list, 0);
    // With one mode there is nothing to choose. The hidden list still holds the selection, so
    // CurrentMode works as before.
    if (count <= 1) {
        FrameShow(list, 0);
        FrameShow(label, 0);
    }
    RebuildRules(obj);
    UpdateHint(obj);
    UiNameCreatorValidate(obj);
}

void CreatorDestroy(const FrameMsgHdr* hdr) {
    auto* obj = static_cast<CreatorInstance*>(*hdr->param);
    // An empty slot means there is no instance to free, and clearing the slot below keeps a second
    // call harmless.
    if (!obj)
        return;
    obj->~CreatorInstance();
    MemFree(obj);
    *hdr->param = nullptr;
}

// The column from the top: label and list, the edit box, the status line,
// the hint and the shown rule rows, with their gaps. measureOnly adds up the
// heights without placing.
FrameSize Column(const CreatorInstance* obj, FrameRect* margins, bool measureOnly) {
    const float g = FrameGetTextHeight(obj->frameId);
    FrameSize occupied = {0, 0};
    auto placeFrame = [&](uint32_t child, float gapBefore, float minWidth) {
        // A missing or hidden child takes neither its height nor the gap before it.
        if (!child || !FrameIsVisible(child))
            return;
        // The column grows down from y1, the upper edge, so a gap lowers that edge.
        margins->y1 -= gapBefore;
        // When placing, just the gaps are added up here, so the returned size means something for
        // measureOnly alone; the layout message ignores it.
        occupied.height += gapBefore;
        FrameMarginsParams params = {};
        if (minWidth > 0) {
            params.inputMask = 0x4;
            params.width = minWidth;
        }
        if (measureOnly) {
            FrameMarginsMeasure(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V, margins,
                                &occupied, &params);
        } else {
            FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V, margins,
                              &params);
        }
    };
    auto place = [&](uint32_t code, float gapBefore, float minWidth) {
        placeFrame(FrameGetChild(obj->frameId, code), gapBefore, minWidth);
    };
    const uint32_t label = FrameGetChild(obj->frameId, UI_NAME_CREATOR_CHILD_LABEL);
    // The label decides for the list too, as CreatorCreate hides them together, and the edit box
    // needs no gap when it is the first in the column.
    const bool labelShown = label && FrameIsVisible(label);
    if (labelShown) {
        place(UI_NAME_CREATOR_CHILD_LABEL, 0, 0);
        place(UI_NAME_CREATOR_CHILD_MODES, 0, 0);
    }
    place(UI_NAME_CREATOR_CHILD_EDIT, labelShown ? g / 4 : 0, EDIT_MIN_WIDTH);
    place(UI_NAME_CREATOR_CHILD_STATUS, g / 2, 0);
    place(UI_NAME_CREATOR_CHILD_HINT, g, 0);
    // The rule rows in their child order, which follows the rule table.
    for (uint32_t child = FrameGetRelative(obj->frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(obj->frameId, FRAME_REL_NEXT_CHILD, child)) {
        // Rule rows are told from the fixed children by their code; the fixed ones were handled
        // above.
        const uint32_t code = FrameGetCode(child);
        if (code >= UI_NAME_CREATOR_CHILD_RULES && code < CHILD_RULES_CHECK_TERM)
            placeFrame(child, g / 2, 0);
    }
    return occupied;
}

}  // namespace

// An unknown check gives 0, a mask that no failure can match.
uint32_t IUiNameCreatorCheckFlags(uint32_t rulesCheck) {
    for (const RuleRow& row : RULE_ROWS) {
        if (row.rulesCheck == rulesCheck)
            return row.flags;
    }
    return 0;
}

// Turns rule flags into the checks to show, in table order. Maximum, minimum and no digits give 0,
// 1, 2: one flag of a row is enough to select it. checks needs room for RULE_CHECKS entries, and
// just the returned count of them is written.
uint32_t IUiNameCreatorRuleChecks(uint32_t ruleFlags, uint32_t checks[RULE_CHECKS]) {
    uint32_t count = 0;
    uint32_t consumed = 0;
    for (const RuleRow& row : RULE_ROWS) {
        if (ruleFlags & row.flags) {
            checks[count++] = row.rulesCheck;
            // Adds the row's whole mask, so the assertion below fires just for flags that no row
            // knows; a rule the user could break without seeing it is caught here.
            consumed |= row.flags;
        }
    }
    ASSERT_TEXT(!(ruleFlags & ~consumed), "consumedNameRuleFlags");
    return count;
}

// Gives the text of a check that is not yet fulfilled. RuleRebuildText adds 1 for the fulfilled
// form, so the id after each one returned for a valid mode must be its counterpart.
uint32_t IUiNameCreatorRuleText(uint32_t rulesCheck, uint32_t creatorType, uint32_t nameMode) {
    if (nameMode >= NAME_MODES)
        return TEXT_RULE_NONE;
    switch (rulesCheck) {
    case 0:
        return 1179;
    case 1:
        return 1181;
    case 2: {
        static const uint32_t TEXTS[NAME_MODES] = {1193, 1195, 1197, 1199, 1201};
        // A tag in mode 4 has its own text; the other types and modes use the table.
        return nameMode == 4 && creatorType == UI_NAME_CREATOR_TAG ? 1203 : TEXTS[nameMode];
    }
    case 3: {
        // Latin names have no native-script rule; its text falls back.
        static const uint32_t TEXTS[NAME_MODES] = {18430, 1185, 1191, 1187, 1189};
        return TEXTS[nameMode];
    }
    case 4:
        return 1191;
    default:
        return 1205;
    }
}

void IUiNameRuleGetShown(uint32_t rowFrameId, uint32_t* textId, uint32_t* cell) {
    // The order is fixed by the answer to FRAME_MSG_EX + 2: text first, cell second.
    uint32_t values[2] = {};
    FrameSendMessage(rowFrameId, FRAME_MSG_EX + 2, nullptr, values);
    *textId = values[0];
    *cell = values[1];
}

// Returns the creator's own array and not a copy: the next validation overwrites it, and it ends
// with the frame.
const uint32_t* IUiNameCreatorLastMarks(uint32_t frameId, uint32_t* count) {
    const CreatorInstance* obj = nullptr;
    FrameSendMessage(frameId, FRAME_MSG_EX + 3, nullptr, &obj);
    *count = obj ? obj->markCount : 0;
    return obj ? obj->marks : nullptr;
}

// A row takes its mode by FRAME_MSG_EX and its passed state by FRAME_MSG_EX + 1, both as values in
// param, and redraws when they differ from what it has. FRAME_MSG_EX + 2 reads back what is shown.
int UiNameRuleProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        RuleCreate(hdr, param ? *static_cast<void* const*>(param) : nullptr);
        break;
    case FRAME_MSG_DESTROY:
        RuleDestroy(hdr);
        break;
    case FRAME_MSG_EX: {
        const uint32_t mode = (uint32_t)(uintptr_t)param;
        // NAME_MODES itself is let through, since it stands for no mode.
        ASSERT_TEXT(mode <= NAME_MODES, "nameMode <= NAME_MODES");
        auto* row = static_cast<RuleInstance*>(*hdr->param);
        if (row->m_nameMode != mode) {
            row->m_nameMode = mode;
            RuleRebuildText(row);
        }
        return 1;
    }
    case FRAME_MSG_EX + 1: {
        auto* row = static_cast<RuleInstance*>(*hdr->param);
        const uint32_t passed = param ? 1 : 0;
        if (row->passed != passed) {
            row->passed = passed;
            RuleSetIcon(row);
            // The text changes along with the icon because the fulfilled form has its own text id.
            RuleRebuildText(row);
        }
        return 1;
    }
    case FRAME_MSG_EX + 2: {
        const auto* row = static_cast<const RuleInstance*>(*hdr->param);
        static_cast<uint32_t*>(out)[0] = row->shownText;
        static_cast<uint32_t*>(out)[1] = row->shownCell;
        return 1;
    }
    case FRAME_MSG_LAYOUT:
        RuleLayout(static_cast<const RuleInstance*>(*hdr->param), static_cast<const FrameMsgLayout*>(param));
        return 1;
    case FRAME_MSG_MEASURE:
        // The default runs first and RuleMeasure then overwrites its size.
        FrameDefProc(hdr, param, out);
        RuleMeasure(static_cast<const RuleInstance*>(*hdr->param), static_cast<const FrameMsgMeasure*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiNameCreatorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreatorCreate(hdr, param ? *static_cast<void* const*>(param) : nullptr);
        break;
    case FRAME_MSG_DESTROY:
        CreatorDestroy(hdr);
        break;
    case FRAME_MSG_ENABLE: {
        const int enable = param != nullptr;  // the new state as a value
        // Runs over the whole range of child codes, so the rule rows are reached too; codes
        // without a child are skipped.
        for (uint32_t code = 0; code < CHILD_RULES_CHECK_TERM; ++code) {
            if (const uint32_t child = FrameGetChild(hdr->frameId, code))
                FrameEnable(child, enable);
        }
        break;
    }
    case FRAME_MSG_FOCUS:
        // The frame itself takes no typing, so the focus is handed to the edit box.
        FrameSetFocus(FrameGetChild(hdr->frameId, UI_NAME_CREATOR_CHILD_EDIT));
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId != NOTIFY_CHANGED)
            break;
        CreatorInstance* obj = CreatorOf(hdr);
        if (notify->childCode == UI_NAME_CREATOR_CHILD_MODES) {
            // Rows and hint are fitted to the new mode first, so that the validation reports to
            // the rows now shown.
            RebuildRules(obj);
            UpdateHint(obj);
            UiNameCreatorValidate(obj);
            FrameNotifyParent(hdr->frameId, NOTIFY_CHANGED, nullptr, nullptr);
        } else if (notify->childCode == UI_NAME_CREATOR_CHILD_EDIT) {
            UiNameCreatorValidate(obj);
            // The parent hears of the change after the validation, so a question about validity
            // sent in reply gets the new answer.
            FrameNotifyParent(hdr->frameId, NOTIFY_CHANGED, nullptr, nullptr);
        }
        break;
    }
    case UI_NAME_CREATOR_MSG_GET_NAME: {
        ASSERT_TEXT(out, "dest");
        // param carries the size of the buffer as a value, and out is the buffer.
        CtlEditGetText(FrameGetChild(hdr->frameId, UI_NAME_CREATOR_CHILD_EDIT), static_cast<wchar_t*>(out),
                       (uint32_t)(uintptr_t)param);
        return 1;
    }
    case UI_NAME_CREATOR_MSG_GET_LENGTH:
        ASSERT_TEXT(out, "textLen");
        *static_cast<uint32_t*>(out) = CtlEditGetTextLength(FrameGetChild(hdr->frameId, UI_NAME_CREATOR_CHILD_EDIT));
        return 1;
    case UI_NAME_CREATOR_MSG_IS_VALID:
        ASSERT_TEXT(out, "nameIsValid");
        *static_cast<uint32_t*>(out) = CreatorOf(hdr)->nameIsValid;
        return 1;
    case FRAME_MSG_EX + 3:
        *static_cast<const CreatorInstance**>(out) = CreatorOf(hdr);
        return 1;
    case FRAME_MSG_LAYOUT: {
        // A copy, because Column uses it up from the top as it places the children.
        FrameRect margins = static_cast<const FrameMsgLayout*>(param)->frameRect;
        Column(CreatorOf(hdr), &margins, false);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        FrameDefProc(hdr, param, out);
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        FrameRect margins = {0, 0, measure->availWidth, measure->availHeight};
        const FrameSize size = Column(CreatorOf(hdr), &margins, true);
        // Takes the whole width offered but at least that of the edit box: 200 becomes 250, 400
        // stays 400. The height is the sum that Column returns, for the children visible now.
        measure->size->width = measure->availWidth < EDIT_MIN_WIDTH ? EDIT_MIN_WIDTH : measure->availWidth;
        measure->size->height = size.height;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
