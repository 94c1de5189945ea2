// The character info panel of the selection: the selected character's name,
// chapter, level, where it stands and its professions, read from its
// summary; a summary that does not read shows a note instead. The summary
// is the server's: every field is checked against its table before use.
#include "game/ui/char/uicharselect.h"

#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/controls/uictl.h"

namespace {

// Fills a column of text children from one decoded character summary. Creation builds the children
// hidden. The set message runs UiCharInfoSet, which looks the name up, decodes the record into the
// panel and shows or hides each text through UiCharInfoShow. The summary and its valid flag stay
// in the panel, so the query messages answer for the character set last without a new lookup.
// Texts that finish decoding notify the panel, which then lays the column out again.
constexpr uint32_t UI_CHARINFO_TEXT_NAME = 8;
constexpr uint32_t UI_CHARINFO_TEXT_PVE = 456;
constexpr uint32_t UI_CHARINFO_TEXT_PVP = 457;
constexpr uint32_t UI_CHARINFO_TEXT_LEVEL = 458;
constexpr uint32_t UI_CHARINFO_TEXT_MAP = 455;
constexpr uint32_t UI_CHARINFO_TEXT_GUILD_HALL = 511;
constexpr uint32_t UI_CHARINFO_TEXT_INVALID = 460;
constexpr uint32_t UI_CHARINFO_TEXT_TWO_PROFESSIONS = 767;
constexpr uint32_t UI_CHARINFO_TEXT_NO_PROFESSION = 3;
// The grammatical tail of each text: by the character's sex.
constexpr uint32_t UI_CHARINFO_TEXT_TAIL_SEX0 = 11;
constexpr uint32_t UI_CHARINFO_TEXT_TAIL_SEX1 = 10;
constexpr uint32_t UI_CHARINFO_SEX_SLOT = 6;
constexpr uint32_t UI_CHARINFO_LAST_NAMED_CHAPTER = 5;
// Child codes in the order they join the column: name, professions, kind, chapter, level, map,
// invalid note. The same codes index UI_CHARINFO_NAMES.
const uint32_t UI_CHARINFO_LAYOUT_ORDER[UI_CHARINFO_CHILDREN] = {3, 4, 6, 0, 1, 2, 5};
const wchar_t* const UI_CHARINFO_NAMES[UI_CHARINFO_CHILDREN] = {L"TxtChapter", L"TxtLevel", L"TxtMap", L"TxtName",
                                                                L"TxtProfessions", L"TxtInvalid", L"TxtKind"};

// Allocated on create and freed on destroy; summary holds meaningful values for a caller only
// while valid is true.
struct UiCharInfoPanel {
    Ui::CLayout layout;
    bool valid;
    UiCharSummary summary;
};

// The bound check comes before the table lookup, so a number from outside the table gives the
// fallback text instead of an index past the end.
uint32_t UiCharInfoProfessionName(uint32_t profession) {
    return profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : UI_CHARINFO_TEXT_NO_PROFESSION;
}

// A null text hides the child, which is how callers drop a line that has nothing to say. Any other
// text gets the tail id appended, and the child is measured again because its size may have
// changed.
void UiCharInfoShow(uint32_t frame, uint32_t code, const CodedString* text, uint32_t tail) {
    const uint32_t child = FrameGetChild(frame, code);
    if (!child)
        return;
    if (!text) {
        FrameShow(child, 0);
        return;
    }
    CtlTextSetCodedText(child, TextAppendId(text, tail));
    FrameShow(child, 1);
    FrameInvalidateSize(child);
}

void UiCharInfoSet(UiCharInfoPanel* p, uint32_t frame, const wchar_t* name) {
    FrameInvalidateLayout(frame);
    // Cleared before the lookup, so each path that does not decode leaves the panel invalid and
    // the queries on their defaults.
    p->valid = false;
    UiCharSummaryInit(&p->summary);
    // Zeroed because the lookup's result is not checked: a record left unfilled keeps an empty
    // name and fails the comparison below.
    GcCharSummary c = {};
    if (name)
        GcApiGetCharacterSummary(name, &c);
    // Terminated by hand, so the name is a proper string whatever the record holds.
    c.name[GC_NAME_CHARS - 1] = 0;
    if (!name || wcsncmp(c.name, name, GC_NAME_CHARS) != 0) {
        LogMsgA(LOG_DIAGNOSTIC, "Character info: the character is not listed");
    } else {
        int32_t invalid = 0;
        // A byte count above the maximum is passed on as 0, so the decoder is never told to read
        // more than GC_SUMMARY_MAX_BYTES.
        const uint32_t bytes = c.summaryBytes <= GC_SUMMARY_MAX_BYTES ? c.summaryBytes : 0;
        // Both answers count: the decoder must succeed and must also leave its invalid flag at 0.
        p->valid = UiCharSummaryDecode(&p->summary, bytes, c.summary, &invalid) && !invalid;
    }
    const UiCharSummary& s = p->summary;
    // Slot 6 of the appearance picks the tail: 0 gives text 11, any other value gives text 10. An
    // undecoded summary is read here too, which is why it was initialised above.
    const uint32_t tail =
        CharCliAppearanceGetSlot(UI_CHARINFO_SEX_SLOT, s.appearance) ? UI_CHARINFO_TEXT_TAIL_SEX1
                                                                      : UI_CHARINFO_TEXT_TAIL_SEX0;
    // The name comes from the caller and not from the summary, so it is shown even when the rest
    // does not read.
    UiCharInfoShow(frame, UI_CHARINFO_CHILD_NAME,
                   TextEncode(UI_CHARINFO_TEXT_NAME, {{TEXT_PARAM_STR1, name ? name : L""}}), tail);
    // Hides the lines an earlier character may have left on show, then puts the note in their
    // place.
    if (!p->valid) {
        for (uint32_t code : {UI_CHARINFO_CHILD_CHAPTER, UI_CHARINFO_CHILD_LEVEL, UI_CHARINFO_CHILD_MAP,
                              UI_CHARINFO_CHILD_PROFESSIONS, UI_CHARINFO_CHILD_KIND})
            UiCharInfoShow(frame, code, nullptr, tail);
        UiCharInfoShow(frame, UI_CHARINFO_CHILD_INVALID, TextEncodeId(UI_CHARINFO_TEXT_INVALID), tail);
        return;
    }
    UiCharInfoShow(frame, UI_CHARINFO_CHILD_INVALID, nullptr, tail);
    UiCharInfoShow(frame, UI_CHARINFO_CHILD_KIND, TextEncodeId(s.isPvp ? UI_CHARINFO_TEXT_PVP : UI_CHARINFO_TEXT_PVE),
                   tail);
    // Chapters 1 to 5 have a name to show; chapter 0, chapter 6 or a PvP character hides the line.
    const bool named = !s.isPvp && s.chapter >= 1 && s.chapter <= UI_CHARINFO_LAST_NAMED_CHAPTER;
    UiCharInfoShow(frame, UI_CHARINFO_CHILD_CHAPTER, named ? TextEncodeId(ConstChapterGetName(s.chapter)) : nullptr,
                   tail);
    UiCharInfoShow(frame, UI_CHARINFO_CHILD_LEVEL, TextEncode(UI_CHARINFO_TEXT_LEVEL, {{TEXT_PARAM_NUM1, s.level}}),
                   tail);
    // A guild id takes precedence over the map id. Without one, map 0 or an id at or beyond
    // MISSIONS leaves this null and the line is hidden.
    const CodedString* map = nullptr;
    if (UiCharSummaryHasGuildGuid(&s))
        map = TextEncodeId(UI_CHARINFO_TEXT_GUILD_HALL);
    else if (s.mapId != 0 && s.mapId < MISSIONS)
        map = TextEncode(UI_CHARINFO_TEXT_MAP, {{TEXT_PARAM_CODED1, TextEncodeId(ConstMissionGet(s.mapId)->nameText)}});
    UiCharInfoShow(frame, UI_CHARINFO_CHILD_MAP, map, tail);
    const uint32_t primary = UiCharSummaryGetPrimaryProfession(&s);
    const CodedString* professions = TextEncodeId(UiCharInfoProfessionName(primary));
    // A secondary of 0 or outside the table keeps the single primary name; otherwise both names go
    // into one text as its first and second coded parameters.
    if (s.profSecondary != 0 && s.profSecondary < CHAR_PROFESSIONS)
        professions = TextEncode(UI_CHARINFO_TEXT_TWO_PROFESSIONS,
                                 {{TEXT_PARAM_CODED1, TextEncodeId(UiCharInfoProfessionName(primary))},
                                  {TEXT_PARAM_CODED1 + 1, TextEncodeId(UiCharInfoProfessionName(s.profSecondary))}});
    UiCharInfoShow(frame, UI_CHARINFO_CHILD_PROFESSIONS, professions, tail);
}

void UiCharInfoCreate(const FrameMsgHdr* hdr) {
    const uint32_t frame = hdr->frameId;
    // Built in place on memory from MEM_ALLOC, so destroy has to run the destructor by hand and
    // then call MemFree.
    auto* p = new (MEM_ALLOC(sizeof(UiCharInfoPanel), 0)) UiCharInfoPanel{};
    *hdr->param = p;
    UiCharSummaryInit(&p->summary);
    for (uint32_t code = 0; code < UI_CHARINFO_CHILDREN; ++code) {
        const uint32_t text = FrameCreate(frame, 0, code, UiCtlTextProc, nullptr, UI_CHARINFO_NAMES[code]);
        // Hidden until the first set message decides which lines apply.
        FrameShow(text, 0);
    }
    p->layout.SetFrame(frame);
    p->layout.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
    for (uint32_t code : UI_CHARINFO_LAYOUT_ORDER)
        p->layout.AddFrame(code, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP, true);
    p->layout.End();
}

// Without a valid summary the chapter is all ones, which a caller reading a signed value sees as
// -1, PvP is 0 and both professions are the none value. The default case serves the valid query.
uint32_t UiCharInfoQuery(const UiCharInfoPanel* p, uint32_t msgId) {
    switch (msgId) {
    case UI_CHARINFO_MSG_GET_CHAPTER:
        return p->valid ? p->summary.chapter : (uint32_t)-1;
    case UI_CHARINFO_MSG_GET_PVP:
        return p->valid ? p->summary.isPvp : 0;
    case UI_CHARINFO_MSG_GET_PRIMARY:
        return p->valid ? UiCharSummaryGetPrimaryProfession(&p->summary) : UI_CHAR_SUMMARY_PROFESSION_NONE;
    case UI_CHARINFO_MSG_GET_SECONDARY:
        return p->valid ? p->summary.profSecondary : UI_CHAR_SUMMARY_PROFESSION_NONE;
    default:
        return p->valid ? 1 : 0;
    }
}

}  // namespace

int UiCharInfoProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Null until creation has stored the panel and again after destroy, hence the checks on p
    // below.
    auto* p = hdr->param ? static_cast<UiCharInfoPanel*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiCharInfoCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // The destructor runs before the memory goes, and the slot is cleared so that a later
            // message finds no panel.
            p->~UiCharInfoPanel();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_LAYOUT:
        if (p)
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_NOTIFY:
        // A text arrives from the text layer with its size: the column is
        // laid out again.
        if (static_cast<const FrameMsgNotify*>(param)->notifyId == CTLTEXT_NOTIFY_TEXT_DECODED) {
            // Marks the layout stale; the column itself is applied when the layout message
            // arrives.
            FrameInvalidateLayout(hdr->frameId);
            return 1;
        }
        break;
    case UI_CHARINFO_MSG_SET_CHARACTER:
        if (p)
            UiCharInfoSet(p, hdr->frameId, static_cast<const wchar_t*>(param));
        return 1;
    case UI_CHARINFO_MSG_GET_CHAPTER:
    case UI_CHARINFO_MSG_GET_PVP:
    case UI_CHARINFO_MSG_GET_PRIMARY:
    case UI_CHARINFO_MSG_GET_SECONDARY:
    case UI_CHARINFO_MSG_GET_VALID:
        // With no panel or no output the value is left alone, so callers should preset their
        // variable.
        if (p && out)
            *static_cast<uint32_t*>(out) = UiCharInfoQuery(p, hdr->msgId);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
