// The message-of-the-day panel and its announcement items.
#include "game/ui/account/actmotd.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/osclock.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "base/services/profile.h"
#include "base/services/tokentable.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/constchar.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiroot.h"

namespace {

constexpr uint32_t TEXT_ANNOUNCE = 33250;
constexpr uint32_t TEXT_LITERAL_PASS = 8;  // {7: shown unchanged}
constexpr uint32_t STYLES_LIST = 0x20000;
constexpr uint32_t STYLES_HEADER = 0x300;
constexpr uint32_t STYLES_BODY = 0x301;
constexpr uint32_t MARKUP_FLAGS = 0x110;
constexpr uint32_t CURSOR_HAND = 1;
constexpr uint32_t SOUND_TOGGLE_FILE_ID = 175330;
constexpr float FADE_SECONDS = 0.25f;
constexpr float INSET = 16.0f;
constexpr float ART_SIZE = 128.0f;
constexpr uint32_t ACT_MOTD_LANGUAGE_CHT = 6;
constexpr unsigned TOKEN_CHARS = 64;
constexpr unsigned LINK_CHARS = 256;

// Borrowed, not copied: the hooks must outlive their use here. Each hook is optional by itself,
// and a null one falls back to the real source.
const ActMotdTestHooks* s_actMotdHooks;

// These bits must match what ActMotdMask builds: languages are 1 << language in the low half,
// locations 0x10000 << territory in the high half. LangCHT, for example, is language 6 and so
// 0x40.
const TokenDef FLAG_TOKENS[] = {
    {L"LangEnglish", 0x1},      {L"LangKorean", 0x2},      {L"LangFrench", 0x4},
    {L"LangGerman", 0x8},       {L"LangItalian", 0x10},    {L"LangSpanish", 0x20},
    {L"LangCHS", 0x80},         {L"LangCHT", 0x40},        {L"LangJPN", 0x100},
    {L"LangPolish", 0x200},     {L"LangRussian", 0x400},   {L"LocAmerica", 0x10000},
    {L"LocEurope", 0x40000},    {L"LocKorea", 0x20000},    {L"LocCHS", 0x200000},
    {L"LocCHN", 0x400000},      {L"LocCHT", 0x80000},      {L"LocJPN", 0x100000},
};

// Built on the first call and then shared, so parsing a flag list doesn't set up the table again.
const CTokenTable& Tokens() {
    static const CTokenTable table = [] {
        CTokenTable t;
        t.Init(sizeof(FLAG_TOKENS) / sizeof(FLAG_TOKENS[0]), FLAG_TOKENS);
        return t;
    }();
    return table;
}

// {month, day, hour} of start and end; endNextYear: the end lies in the
// following year.
struct CalendarEntry {
    int32_t startMonth, startDay, startHour;
    int32_t endMonth, endDay, endHour;
    bool endNextYear;
    uint32_t headerTextId, bodyTextId;
};

// Active entries are shown in table order, not by date. A span over New Year takes two rows with
// the same texts, because the start is always set in the current year: the December row covers the
// days up to midnight and the January row the rest.
const CalendarEntry CALENDAR[ACT_MOTD_CALENDAR_ENTRIES] = {
    {1, 24, 20, 2, 7, 20, false, 99835, 99836},
    {6, 20, 19, 7, 4, 19, false, 99845, 99846},
    {10, 11, 19, 11, 2, 20, false, 99855, 99856},
    {12, 12, 20, 1, 2, 20, true, 99859, 99860},
    {1, 1, 0, 1, 2, 20, false, 99859, 99860},
    {3, 7, 19, 3, 21, 19, false, 99837, 99838},
    {4, 1, 7, 4, 2, 7, false, 99839, 99840},
    {4, 3, 19, 4, 17, 19, false, 99841, 99842},
    {4, 15, 19, 5, 6, 19, false, 99843, 99844},
    {7, 17, 19, 7, 31, 19, false, 99847, 99848},
    {8, 18, 19, 9, 1, 19, false, 99849, 99850},
    {9, 6, 19, 9, 20, 19, false, 99851, 99852},
    {10, 1, 7, 11, 1, 8, false, 99853, 99854},
    {11, 14, 20, 11, 28, 20, false, 99857, 99858},
};

struct RotationText {
    uint32_t value, headerTextId, bodyTextId;
};
const RotationText ROTATION_A[] = {
    {24, 100075, 100076}, {12, 100069, 100070},  {25, 100073, 100074},
    {23, 100081, 100082}, {128, 100085, 100086}, {129, 100079, 100080},
    {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
const RotationText ROTATION_B[] = {
    {28, 100057, 100058}, {9, 100065, 100066},  {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062},
};

template <size_t N>
bool FindRotation(const RotationText (&table)[N], uint32_t value, uint32_t* header, uint32_t* body) {
    // On a miss the outputs are left untouched, so callers must look at the result before using
    // the ids.
    for (const RotationText& row : table) {
        if (row.value == value) {
            *header = row.headerTextId;
            *body = row.bodyTextId;
            return true;
        }
    }
    return false;
}

int64_t SecondsAt(int32_t year, int32_t month, int32_t day, int32_t hour) {
    OsTimeDesc desc = {year, month, day, 0, hour, 0, 0};
    return TimeFileTimeToSeconds(OsTimeDescToFileTime(&desc));
}

// Returns -1 when the server hello value can't be had; ActMotdFill then leaves the panel faded
// out.
int32_t ActMotdAuthTerritory() {
    if (s_actMotdHooks && s_actMotdHooks->authTerritory)
        return s_actMotdHooks->authTerritory();
    uint32_t value = 0;
    if (GcApiGetServerHelloValue(&value) != 0)
        return -1;
    return (int32_t)value;
}

uint64_t NowFileTime() {
    if (s_actMotdHooks && s_actMotdHooks->fileTime)
        return s_actMotdHooks->fileTime();
    return TimeGetCurrentFileTime();
}

uint32_t RotationA() {
    return s_actMotdHooks && s_actMotdHooks->rotationA ? s_actMotdHooks->rotationA() : ConstCharGetWeeklyRotationA();
}

uint32_t RotationB() {
    return s_actMotdHooks && s_actMotdHooks->rotationB ? s_actMotdHooks->rotationB() : ConstCharGetWeeklyRotationB();
}

// ---------------------------------------------------------------------------
// The announcement item.

struct Item {
    uint32_t frame;
    // Must agree with the body's visibility and the button's check mark; SetOpened changes all
    // three together.
    bool opened;
};

// An id other than ACT_MOTD_TEXT_LITERAL wins over the literal. Literals come from the MotD file,
// ids from the calendar and rotation tables. A null literal becomes empty text.
const CodedString* ItemText(const wchar_t* literal, uint32_t textId) {
    if (textId != ACT_MOTD_TEXT_LITERAL)
        return TextEncodeId(textId);
    return TextEncode(TEXT_LITERAL_PASS, {{TEXT_PARAM_STR1, literal ? literal : L""}});
}

// Makes the header or the body of an item; `code` is the child code by which the layout and the
// notifications find it again. Language 6 gets its own text style and full white, the others style
// 7 and a slightly darker white.
uint32_t MakeMarkup(uint32_t frame, uint32_t code, uint32_t styles, const CodedString* text) {
    const uint32_t child = FrameCreate(frame, styles, code, CtlTextMlProc, nullptr, nullptr);
    const bool traditional = TextGetLanguage() == ACT_MOTD_LANGUAGE_CHT;
    FrameSetTextStyle(child, traditional ? 1 : 7);
    uint32_t color = traditional ? 0xFFFFFFFF : 0xFFF0F0F0;
    FrameSendMessage(child, CTLTEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
    CtlTextMlSetFlags(child, MARKUP_FLAGS);
    CtlTextMlSetCodedText(child, text);
    return child;
}

// Measures the children as MeasureItem does and feeds the same ActMotdItemLayout, so the places
// fit the size reported for the item. Change the two together.
void PlaceItem(uint32_t frame, const Item& item) {
    const uint32_t header = FrameGetChild(frame, ACT_MOTD_ITEM_CHILD_HEADER);
    const uint32_t body = FrameGetChild(frame, ACT_MOTD_ITEM_CHILD_BODY);
    const FrameSize headerSize = FrameMeasure(header, {ACT_MOTD_ITEM_WIDTH, 0.0f});
    const FrameSize bodySize = item.opened ? FrameMeasure(body, {ACT_MOTD_ITEM_WIDTH, 0.0f}) : FrameSize{0, 0};
    const ActMotdItemPlaces places = ActMotdItemLayout(item.opened, headerSize, bodySize);
    FrameSetRect(header, places.header, headerSize);
    // A closed body is hidden and was not measured, so its rectangle is left as it was.
    if (item.opened)
        FrameSetRect(body, places.body, bodySize);
    FrameSetRect(FrameGetChild(frame, ACT_MOTD_ITEM_CHILD_BUTTON), places.button, {16.0f, 16.0f});
}

FrameSize MeasureItem(uint32_t frame, const Item& item) {
    const FrameSize headerSize = FrameMeasure(FrameGetChild(frame, ACT_MOTD_ITEM_CHILD_HEADER), {ACT_MOTD_ITEM_WIDTH, 0.0f});
    const FrameSize bodySize = item.opened
        ? FrameMeasure(FrameGetChild(frame, ACT_MOTD_ITEM_CHILD_BODY), {ACT_MOTD_ITEM_WIDTH, 0.0f})
        : FrameSize{0, 0};
    return ActMotdItemLayout(item.opened, headerSize, bodySize).size;
}

void SetOpened(uint32_t frame, Item* item, bool opened) {
    item->opened = opened;
    FrameShow(FrameGetChild(frame, ACT_MOTD_ITEM_CHILD_BODY), opened ? 1 : 0);
    CtlBtnSetChecked(FrameGetChild(frame, ACT_MOTD_ITEM_CHILD_BUTTON), opened ? 1 : 0);
    // Opening or closing changes the item's height as well as its children's places, so both the
    // size and the layout have to be worked out again.
    FrameInvalidateSize(frame);
    FrameInvalidateLayout(frame);
}

void Toggle(uint32_t frame, Item* item) {
    wchar_t path[3];
    // If the sound file has no path the item still toggles, only silently.
    if (FileIdToPath(SOUND_TOGGLE_FILE_ID, path))
        UiPlaySound(path, false);
    SetOpened(frame, item, !item->opened);
}

void OpenLink(uint32_t body, uint32_t anchorValue) {
    // Both buffers start out zeroed, so they read as empty strings if nothing is written. The
    // anchor's shown text is fetched only when it has no target.
    wchar_t target[LINK_CHARS] = {};
    wchar_t shown[LINK_CHARS] = {};
    CtlTextMlGetAnchorText(body, anchorValue, target, LINK_CHARS);
    if (!target[0])
        CtlTextMlGetAnchorShownText(body, anchorValue, shown, LINK_CHARS);
    ActMotdOpenLink(target, shown);
}

void CreateItem(const FrameMsgHdr* hdr, const ActMotdAnnouncement* record) {
    const uint32_t frame = hdr->frameId;
    // The frame's param slot owns this item until FRAME_MSG_DESTROY frees it. Item has no
    // destructor to run; a member that needs one would have to be destroyed by hand there.
    auto* item = new (MEM_ALLOC(sizeof(Item), 0)) Item{frame, false};
    *hdr->param = item;
    const uint32_t header = MakeMarkup(frame, ACT_MOTD_ITEM_CHILD_HEADER, STYLES_HEADER,
                                       ItemText(record ? record->header : nullptr,
                                                record ? record->headerTextId : ACT_MOTD_TEXT_LITERAL));
    MakeMarkup(frame, ACT_MOTD_ITEM_CHILD_BODY, STYLES_BODY,
               ItemText(record ? record->body : nullptr, record ? record->bodyTextId : ACT_MOTD_TEXT_LITERAL));
    const uint32_t button =
        FrameCreate(frame, CTL_BTN_STYLE_CHECK, ACT_MOTD_ITEM_CHILD_BUTTON, UiCtlBtnExpandProc, nullptr, nullptr);
    FrameSetCursor(header, CURSOR_HAND);
    FrameSetCursor(button, CURSOR_HAND);
    // Comes last because SetOpened looks up the body and the button, which must exist by now.
    // Without a record the item starts closed.
    SetOpened(frame, item, record && record->opened);
}

// ---------------------------------------------------------------------------
// The panel.

void AddItem(uint32_t list, uint32_t* count, const ActMotdAnnouncement& record) {
    // The record is copied so that the caller's stays unchanged. Whatever its source, the first
    // item of a fill starts opened and the later ones closed; the count also serves as the item's
    // index in the list.
    ActMotdAnnouncement copy = record;
    copy.opened = *count == 0 ? 1 : 0;
    const uint32_t page = CtlViewGetPage(list);
    CtlFrameListAddItem(page, 0, *count, ActMotdItemProc, &copy);
    ++*count;
}

// Adds one item for each section of the MotD file whose flags fit the mask, in the order the
// sections are enumerated. A file that has no path or can't be added gives no items, and the fill
// goes on with the calendar.
void AddFileSections(uint32_t list, uint32_t* count, uint32_t mask) {
    wchar_t path[3];
    if (!FileIdToPath(ACT_MOTD_FILE_ID, path))
        return;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        if (StrCmpI(section, L"ChatFilter") == 0)
            continue;
        uint32_t exact = 0;
        uint32_t partial = 0;
        wchar_t token[TOKEN_CHARS];
        // The || stops at the first list that fails, so `token` still holds the bad word for the
        // log. One unknown flag drops its whole section, but the sections after it are still read.
        if (!ActMotdParseFlags(ProfileGetString(profile, section, L"exact", L"", 0), &exact, token, TOKEN_CHARS) ||
            !ActMotdParseFlags(ProfileGetString(profile, section, L"partial", L"", 0), &partial, token,
                               TOKEN_CHARS)) {
            LogMsg(LOG_DIAGNOSTIC, L"Unknown flag token '%s' in MotD file", token);
            continue;
        }
        if (!ActMotdSectionShown(exact, partial, mask))
            continue;
        // The record only points at the profile's strings, so the item has to be added before the
        // profile is closed below.
        ActMotdAnnouncement record = {ProfileGetString(profile, section, L"header", L"", 0),
                                      ProfileGetString(profile, section, L"text", L"", 0),
                                      ACT_MOTD_TEXT_LITERAL, ACT_MOTD_TEXT_LITERAL, 0};
        AddItem(list, count, record);
    }
    HandleClose(sections);
    HandleClose(profile);
}

// The login screen's panel art: 128 x 128, drawn in thirds.
constexpr uint32_t PANEL_ART_FILE_ID = 164437;
constexpr uint32_t PANEL_TEXTURE_OP = 7;

void PaintPanel(uint32_t frame, const FrameMsgPaint& paint) {
    // Paints only when the lowest layer bit is asked for, so the art isn't added again for the
    // other layers.
    if (!(paint.layers & 1u))
        return;
    wchar_t path[3];
    if (FileIdToPath(PANEL_ART_FILE_ID, path))
        FrameAddArtNineSliceThirds(frame, paint.frameRect, path, {(uint32_t)ART_SIZE, (uint32_t)ART_SIZE},
                                   PANEL_TEXTURE_OP, 0, 0, nullptr);
}

}  // namespace

// Reads words parted by spaces or tabs, quoted or bare, and ORs their flag values into `bits`.
// Null or blank text succeeds with no bits. On an unknown word it returns false with that word in
// `token`, and `bits` keeps the flags read before it, so callers should drop them.
bool ActMotdParseFlags(const wchar_t* text, uint32_t* bits, wchar_t* token, unsigned tokenChars) {
    *bits = 0;
    if (token && tokenChars)
        token[0] = 0;
    if (!text)
        return true;
    const wchar_t* p = text;
    wchar_t word[TOKEN_CHARS];
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (!*p)
            return true;
        unsigned n = 0;
        if (*p == L'"') {
            ++p;
            while (*p && *p != L'"') {
                // A word longer than 63 characters is cut, but the rest of it is still skipped, so
                // reading resumes at the next word.
                if (n + 1 < TOKEN_CHARS)
                    word[n++] = *p;
                ++p;
            }
            // A missing closing quote is accepted: the word then runs to the end of the text.
            if (*p == L'"')
                ++p;
        } else {
            while (*p && *p != L' ' && *p != L'\t') {
                if (n + 1 < TOKEN_CHARS)
                    word[n++] = *p;
                ++p;
            }
        }
        word[n] = 0;
        const wchar_t* cursor = word;
        int value = -1;
        if (!Tokens().FindPrefix(&cursor, &value)) {
            if (token && tokenChars) {
                // wcsncpy adds no terminator when the word fills the space, so the last character
                // is set by hand.
                wcsncpy(token, word, tokenChars - 1);
                token[tokenChars - 1] = 0;
            }
            return false;
        }
        *bits |= (uint32_t)value;
    }
}

// Sets at most one language bit and one location bit. Territory 2 with language 2 gives 0x40000 |
// 0x4 = 0x40004. The range checks also keep the shifts defined, as shifting a 32-bit value by 32
// or more is not.
uint32_t ActMotdMask(int32_t territory, uint32_t language) {
    if (territory < 0)
        territory = 0;
    // The territory is the auth server's word: one outside the sixteen
    // location bits has none (and a language outside its bits none).
    const uint32_t location = territory < 16 ? 0x10000u << territory : 0;
    return location | (language < 16 ? 1u << language : 0);
}

// Every exact flag must be in the mask, while one partial flag is enough; a section with neither
// is shown to everyone. As the mask holds at most one language, two languages under `exact` never
// match and belong under `partial`. With mask 0x10001, partial 0x5 (English or French) passes and
// exact 0x5 does not.
bool ActMotdSectionShown(uint32_t exact, uint32_t partial, uint32_t mask) {
    return (exact & mask) == exact && (partial == 0 || (partial & mask) != 0);
}

// Writes the indexes of the running entries in table order and returns how many. Spans may
// overlap: on April 16 both the entry from April 3 and the one from April 15 are active.
uint32_t ActMotdCalendarActive(uint64_t fileTime, uint32_t entries[ACT_MOTD_CALENDAR_ENTRIES]) {
    OsTimeDesc nowDesc;
    OsTimeToDesc(fileTime, &nowDesc);
    const int64_t now = TimeFileTimeToSeconds(fileTime);
    uint32_t count = 0;
    for (uint32_t i = 0; i < ACT_MOTD_CALENDAR_ENTRIES; ++i) {
        const CalendarEntry& e = CALENDAR[i];
        // The table holds no years, so each span is set in the year of `fileTime`. On December 20
        // the New Year entry runs from December 12 of this year to January 2 of the next.
        const int64_t start = SecondsAt(nowDesc.year, e.startMonth, e.startDay, e.startHour);
        const int64_t end = SecondsAt(nowDesc.year + (e.endNextYear ? 1 : 0), e.endMonth, e.endDay, e.endHour);
        // Both ends are exclusive, and the times are compared in seconds.
        if (start < now && now < end)
            entries[count++] = i;
    }
    return count;
}

void ActMotdCalendarTexts(uint32_t entry, uint32_t* headerTextId, uint32_t* bodyTextId) {
    ASSERT_TEXT(entry < ACT_MOTD_CALENDAR_ENTRIES, "entry < ACT_MOTD_CALENDAR_ENTRIES");
    *headerTextId = CALENDAR[entry].headerTextId;
    *bodyTextId = CALENDAR[entry].bodyTextId;
}

bool ActMotdRotationATexts(uint32_t value, uint32_t* headerTextId, uint32_t* bodyTextId) {
    return FindRotation(ROTATION_A, value, headerTextId, bodyTextId);
}

bool ActMotdRotationBTexts(uint32_t value, uint32_t* headerTextId, uint32_t* bodyTextId) {
    return FindRotation(ROTATION_B, value, headerTextId, bodyTextId);
}

// Pure arithmetic, used for measuring as well as placing. The opened body takes the lower y and
// pushes the header past it. With a header 20 high and a body 50 high, the closed item has its
// header at y 10 and is 40 high; opened, the header is at 70 and the item 100 high.
ActMotdItemPlaces ActMotdItemLayout(bool opened, FrameSize header, FrameSize body) {
    ActMotdItemPlaces places = {};
    if (opened) {
        places.body = {20.0f, 10.0f};
        places.header = {20.0f, 10.0f + body.height + 10.0f};
    } else {
        places.header = {20.0f, 10.0f};
    }
    // The button follows the header's far edge: its 16 units reach 3 past it. In the example above
    // that gives y 17 closed and 77 opened.
    places.button = {0.0f, places.header.y + header.height - 16.0f + 3.0f};
    places.size = {header.width, header.height + 20.0f + (opened ? body.height + 10.0f : 0.0f)};
    return places;
}

void ActMotdOpenLink(const wchar_t* target, const wchar_t* shown) {
    // An anchor without a target uses its shown text as the link; when both are empty or null,
    // nothing is opened.
    const wchar_t* link = target && target[0] ? target : shown;
    if (link && link[0])
        UiOpenUrlW(link);
}

void ActMotdSetTestHooks(const ActMotdTestHooks* hooks) {
    s_actMotdHooks = hooks;
}

// Fills the list afresh: file sections first, then running calendar entries, then rotation A and
// rotation B. It runs on creation and again when the language, the server hello or a data file may
// have changed the result. Each run numbers the items from 0 and so opens only the first, whatever
// the player had toggled.
void ActMotdFill(uint32_t panel) {
    // Fading out comes first, so every early return below, and a fill that finds nothing, leaves
    // the panel faded out.
    FrameFadeOpacity(panel, FrameGetOpacity(panel), 0.0f, FADE_SECONDS, 0);
    const int32_t territory = ActMotdAuthTerritory();
    if (territory == -1)
        return;
    const uint32_t mask = ActMotdMask(territory, TextGetLanguage());
    const uint32_t list = FrameGetChild(panel, ACT_MOTD_CHILD_LIST);
    if (!list)
        return;
    // Needed before any AddItem call, which puts its item on the list's current page.
    CtlViewCreatePage(list, 0, CtlFrameListProc, nullptr);
    uint32_t count = 0;
    AddFileSections(list, &count, mask);
    uint32_t entries[ACT_MOTD_CALENDAR_ENTRIES];
    const uint32_t active = ActMotdCalendarActive(NowFileTime(), entries);
    for (uint32_t i = 0; i < active; ++i) {
        ActMotdAnnouncement record = {nullptr, nullptr, 0, 0, 0};
        ActMotdCalendarTexts(entries[i], &record.headerTextId, &record.bodyTextId);
        AddItem(list, &count, record);
    }
    // One record serves both rotations: a successful lookup overwrites both ids, and a failed one
    // adds no item.
    ActMotdAnnouncement rotation = {nullptr, nullptr, 0, 0, 0};
    if (ActMotdRotationATexts(RotationA(), &rotation.headerTextId, &rotation.bodyTextId))
        AddItem(list, &count, rotation);
    if (ActMotdRotationBTexts(RotationB(), &rotation.headerTextId, &rotation.bodyTextId))
        AddItem(list, &count, rotation);
    if (count)
        FrameFadeOpacity(panel, FrameGetOpacity(panel), 1.0f, FADE_SECONDS, 0);
}

int ActMotdItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    // Null before creation and after destruction, so the cases below check it before use.
    auto* item = hdr->param ? static_cast<Item*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // `param` points to the record's address rather than to the record, hence the double step.
        // A null `param` makes an item with empty texts.
        CreateItem(hdr, param ? *static_cast<const ActMotdAnnouncement* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (item) {
            // Clearing the slot keeps later messages from reaching freed memory; the message still
            // goes on to FrameDefProc.
            MemFree(item);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_LAYOUT:
        if (item)
            PlaceItem(id, *item);
        return 1;
    case FRAME_MSG_MEASURE:
        if (item) {
            *static_cast<const FrameMsgMeasure*>(param)->size = MeasureItem(id, *item);
            return 1;
        }
        break;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (!item)
            break;
        if (notify.childCode == ACT_MOTD_ITEM_CHILD_BUTTON && notify.notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
            Toggle(id, item);
            return 1;
        }
        // An anchor in the header toggles the item like a plain press does; only anchors in the
        // body open links.
        if (notify.childCode == ACT_MOTD_ITEM_CHILD_HEADER &&
            (notify.notifyId == FRAME_NOTIFY_MOUSE_DOWN || notify.notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICKED)) {
            Toggle(id, item);
            return 1;
        }
        if (notify.childCode == ACT_MOTD_ITEM_CHILD_BODY && notify.notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICKED) {
            // For an anchor click the notification's param carries the anchor's value, which
            // OpenLink uses to look up the texts.
            OpenLink(notify.frameId, (uint32_t)(uintptr_t)notify.param);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ActMotdProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t announce =
            FrameCreate(id, 0, ACT_MOTD_CHILD_ANNOUNCE, UiCtlTextProc, nullptr, L"Announce");
        FrameSetTextStyle(announce, 8);
        CtlTextSetCodedText(announce, TextEncodeId(TEXT_ANNOUNCE));
        CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
        FrameCreate(id, STYLES_LIST, ACT_MOTD_CHILD_LIST, UiCtlViewProc, &page, L"List");
        // Starts invisible so that the panel doesn't flash before there is something to show;
        // ActMotdFill fades from the current opacity.
        FrameSetOpacity(id, 0.0f);
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        FrameRegisterBroadcast(id, FRAME_MSG_EVENT_MESSAGE);
        // Needs the list child made above. If the server hello hasn't come yet this leaves the
        // panel hidden, and the event message registered for just before fills it later.
        ActMotdFill(id);
        FrameApplyForm(id, L"Motd");
        return 1;
    }
    case FRAME_MSG_PAINT:
        if (FrameIsShown(id))
            PaintPanel(id, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_GET_INSETS:
        if (out) {
            *static_cast<FrameInsets*>(out) = {INSET, INSET, INSET, INSET};
            return 1;
        }
        break;
    case FRAME_MSG_LANGUAGE:
        // The language is part of the mask, so a change can alter which file sections are shown.
        ActMotdFill(id);
        break;
    case FRAME_MSG_EVENT_MESSAGE: {
        const auto& message = *static_cast<const FrameMsgEventMessage*>(param);
        // The hello brings the territory, and a finished data file may be the MotD file. Which
        // file it was isn't checked, so each one that finishes causes a refill.
        if (message.code == GC_CODE_SERVER_HELLO || message.code == GC_CODE_DATA_FILE_DONE)
            ActMotdFill(id);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
