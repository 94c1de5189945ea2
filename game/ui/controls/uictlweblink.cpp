// Web links, URL links and the shy text. A web link builds the address of
// its page from a URL id or a wiki page name when clicked and hands it to
// the UI root, which opens it in the browser; its tip shows the address
// without its scheme. Guild names come from servers: their page names are
// cut at a whole character to the page buffer.
#include "game/ui/controls/uictlweblink.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictlweblink_int.h"
#include "game/ui/uiroot.h"
#include "game/ui/uitip.h"

namespace {

// ---------------------------------------------------------------------------
// Web link.

enum : uint32_t {
    LINK_URL = 0,
    LINK_QUEST = 1,
    LINK_GUILD = 2,
    LINK_MISSION = 3,
    LINK_SKILL = 4,
    LINK_PROFESSION = 5,
    LINK_TYPES = 6,
};

constexpr uint32_t CHALLENGES = 1440;
constexpr uint32_t MISSION_MAPS = 2;
constexpr uint32_t MAP_TYPE_EXPLORABLE = 2;
constexpr uint32_t CHILD_BUTTON = 0;
// UiCtlWebLinkProc gives a new link this id, so it has a page and a tip before the first set
// message arrives.
constexpr uint32_t URL_ID_DEFAULT = 4;

// One per link frame: created on FRAME_MSG_CREATE, kept through the frame's param slot and
// destroyed on FRAME_MSG_DESTROY. The type decides how value is read; guildName counts for
// LINK_GUILD and missionMap for LINK_MISSION.
struct WebLink {
    uint32_t frameId;
    uint32_t pageAvailable;
    uint32_t type;
    // Holds the terminator too, so a count of 0 means no name has been set.
    TArray<wchar_t> guildName;
    uint32_t value;
    uint32_t missionMap;
};

// Null before the create message has filled the slot and after destroy has cleared it, so callers
// test the result before using it.
WebLink* WebLinkOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<WebLink*>(*hdr->param) : nullptr;
}

// Appends the UTF-8 bytes of code point cp.
unsigned Utf8(uint32_t cp, char out[4]) {
    // Returns the byte count and writes no terminator; the caller supplies a zeroed buffer. For
    // example 0xDC takes the two-byte branch: 0xC0 | 3 is C3 and 0x80 | 0x1C is 9C.
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    // Reached only from 0x10000 up: 0x1F409 gives F0 9F 90 89.
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// The address of the link's page into url (URL_CHARS); false when none.
bool BuildUrl(const WebLink& link, wchar_t* url) {
    // Emptied first, so a type without a page leaves an empty string and not stale characters.
    url[0] = 0;
    wchar_t page[UI_CTL_WEBLINK_PAGE_CHARS] = {};
    switch (link.type) {
    case LINK_URL:
        // A fixed page comes straight from its id; the other types only choose a page name here
        // and share the UrlBuild call below.
        UrlGet(link.value, URL_CHARS, url);
        return url[0] != 0;
    case LINK_QUEST:
        swprintf(page, UI_CTL_WEBLINK_PAGE_CHARS, L"Game_link:Quest_%u", link.value);
        break;
    case LINK_GUILD:
        if (link.guildName.Count())
            IUiCtlWebLinkGuildPage(link.guildName.Ptr(), page, UI_CTL_WEBLINK_PAGE_CHARS);
        break;
    case LINK_MISSION: {
        // A mission id out of range has no row and passes map type 0, which yields a Mission page
        // for any mission map but 0.
        const MissionClientData* row = link.value < MISSIONS ? ConstMissionGet(link.value) : nullptr;
        IUiCtlWebLinkMissionPage(link.value, link.missionMap, row ? row->type : 0, page, UI_CTL_WEBLINK_PAGE_CHARS);
        break;
    }
    case LINK_SKILL:
        swprintf(page, UI_CTL_WEBLINK_PAGE_CHARS, L"Game_link:Skill_%u", link.value);
        break;
    case LINK_PROFESSION:
        swprintf(page, UI_CTL_WEBLINK_PAGE_CHARS, L"Game_link:Skills_for_profession_%u", link.value);
        break;
    default:
        return false;
    }
    // Every wiki type must have produced a name by now; a guild link therefore needs its name
    // stored before the address is built.
    ASSERT_TEXT(page[0], "urlText[0]");
    UrlBuild(UI_CTL_WEBLINK_URL_ID_WIKI, page, URL_CHARS, url);
    return url[0] != 0;
}

// The tip belongs to the child button, not to the link frame. It is a snapshot of the address, so
// it must be rebuilt after each change of target or language.
void BuildTip(const WebLink& link) {
    const uint32_t button = FrameGetChild(link.frameId, CHILD_BUTTON);
    if (!button)
        return;
    wchar_t url[URL_CHARS];
    if (!BuildUrl(link, url)) {
        // Without this the button would go on showing the address of the previous target.
        FrameClearTip(button);
        return;
    }
    wchar_t tip[URL_CHARS];
    IUiCtlWebLinkTipText(url, tip, URL_CHARS);
    const wchar_t* coded = TextEncode(8, {{TEXT_PARAM_STR1, tip}});
    // The size is in bytes and includes the terminator, since the coded text is handed over as a
    // block of data.
    FrameSetTip(button, 0x2000, UiTipProc, coded, (uint32_t)((wcslen(coded) + 1) * sizeof(wchar_t)));
}

// Changing the type clears what the old type left behind. The guild name and mission map must
// therefore be stored after this call, or a change of type would wipe them.
void SetLink(WebLink* link, uint32_t type, uint32_t value) {
    if (type != link->type) {
        link->type = type;
        link->value = 0;
        link->missionMap = 0;
        link->guildName.SetCount(0, 0);
    }
    link->value = value;
}

// Runs after every accepted set message, once all fields of the new target are in place, because
// BuildTip reads them at once. The parent hears of availability only on the change from 0 to 1.
void AfterSet(WebLink* link) {
    if (!link->pageAvailable) {
        link->pageAvailable = 1;
        FrameNotifyParent(link->frameId, UI_CTL_WEBLINK_NOTIFY_AVAILABLE, reinterpret_cast<void*>(uintptr_t{1}),
                          nullptr);
    }
    BuildTip(*link);
}

// The address is built anew at the click and not taken from the tip, which has lost its scheme
// and, for a wiki, its page.
void OnClick(const WebLink& link) {
    ASSERT_TEXT(link.pageAvailable, "m_pageIsAvailable");
    wchar_t url[URL_CHARS];
    if (!BuildUrl(link, url))
        return;
    char narrow[URL_CHARS];
    unsigned i = 0;
    // Stops one short of the buffer so the terminator fits. Guild names are already
    // percent-escaped ASCII here; any other character beyond ASCII turns into '?'.
    for (; url[i] && i + 1 < URL_CHARS; ++i)
        narrow[i] = url[i] < 0x80 ? (char)url[i] : '?';
    narrow[i] = 0;
    UiOpenUrlA(narrow);
}

int OnSetMessage(const FrameMsgHdr* hdr, WebLink* link, void* param) {
    // Meaningful only for the messages that pass an id as a value; for the guild and mission
    // messages param is a pointer and this number goes unused.
    const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(param);
    switch (hdr->msgId) {
    case UI_CTL_WEBLINK_MSG_SET_URL:
        ASSERT_TEXT(value != URL_ID_NONE, "urlId != URL_ID_NONE");
        ASSERT_TEXT(value < URL_IDS, "urlId < URL_IDS");
        SetLink(link, LINK_URL, value);
        break;
    case UI_CTL_WEBLINK_MSG_SET_QUEST:
        ASSERT_TEXT(value < CHALLENGES, "challengeId < CHALLENGES");
        SetLink(link, LINK_QUEST, value);
        break;
    case UI_CTL_WEBLINK_MSG_SET_GUILD: {
        const auto* name = static_cast<const wchar_t*>(param);
        ASSERT_TEXT(name, "guildName");
        ASSERT_TEXT(name[0], "guildName[0]");
        SetLink(link, LINK_GUILD, 0);
        const unsigned chars = (unsigned)wcslen(name) + 1;
        // The count includes the terminator: "Iron Wolves" takes 12 elements. The characters are
        // copied, so the sender's string need not outlive the message.
        link->guildName.SetCount(0, chars);
        memcpy(link->guildName.Ptr(), name, chars * sizeof(wchar_t));
        break;
    }
    case UI_CTL_WEBLINK_MSG_SET_MISSION: {
        const auto* mission = static_cast<const uint32_t*>(param);
        ASSERT_TEXT(mission, "mission");
        ASSERT_TEXT(mission[0] < MISSIONS, "missionId < MISSIONS");
        ASSERT_TEXT(mission[1] < MISSION_MAPS, "missionMap < MISSION_MAPS");
        SetLink(link, LINK_MISSION, mission[0]);
        link->missionMap = mission[1];
        break;
    }
    case UI_CTL_WEBLINK_MSG_SET_SKILL:
        ASSERT_TEXT(value < CONST_SKILLS, "skillId < SKILLS");
        SetLink(link, LINK_SKILL, value);
        break;
    case UI_CTL_WEBLINK_MSG_SET_PROFESSION:
        ASSERT_TEXT(value < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
        SetLink(link, LINK_PROFESSION, value);
        break;
    default:
        // Returns before AfterSet, so an unknown message leaves the tip as it was.
        return 0;
    }
    AfterSet(link);
    return 1;
}

// ---------------------------------------------------------------------------
// URL control.

const uint32_t URL_INFO[UI_CTL_URL_LINKS][2] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

// ---------------------------------------------------------------------------
// Shy text.

constexpr float SHY_OPACITY = 0.2f;

// The slot holds -1 until a frame is set, and then the parent is looked up at each use. An id of 0
// is returned as it is, which Over takes as nothing to watch.
uint32_t Watched(uint32_t frameId, uint32_t watched) {
    if (watched != (uint32_t)-1)
        return watched;
    const uint32_t parent = FrameGetParent(frameId);
    ASSERT_TEXT(parent, "parentFrameId");
    return parent;
}

// Hover is 0 when the mouse is over no frame. Both ids are checked for validity before
// FrameContains, because a watched id stays in the slot even if its frame is destroyed.
bool Over(uint32_t watched, uint32_t hover) {
    return hover && watched && FrameIsValid(watched) && FrameIsValid(hover) &&
           (hover == watched || FrameContains(watched, hover));
}

// Both ends of the fade are fixed and the current opacity isn't read, so callers start one only
// when the mouse really enters or leaves. The way back takes three times as long as the way down.
void Fade(uint32_t frameId, bool entering) {
    if (entering)
        FrameFadeOpacity(frameId, 1.0f, SHY_OPACITY, 0.2f, 0);
    else
        FrameFadeOpacity(frameId, SHY_OPACITY, 1.0f, 0.6f, 0);
}

}  // namespace

void IUiCtlWebLinkGuildPage(const wchar_t* name, wchar_t* page, unsigned chars) {
    ASSERT(page && chars);
    // Set before the name is looked at, so a null or empty name gives an empty page without the
    // prefix.
    page[0] = 0;
    if (!name || !name[0])
        return;
    static const wchar_t PREFIX[] = L"Guild:";
    unsigned length = 0;
    // The prefix is cut to the buffer as well, always leaving room for the terminator.
    for (; PREFIX[length] && length + 1 < chars; ++length)
        page[length] = PREFIX[length];
    page[length] = 0;
    for (const wchar_t* p = name; *p;) {
        uint32_t cp = (uint16_t)*p++;
        // A surrogate pair becomes one code point: D83D DC09 gives 0x10000 + (0x3D << 10) + 9 =
        // 0x1F409. Looking at *p is in bounds even after the last character, where it is the
        // terminator. A half without its partner becomes U+FFFD.
        if (cp >= 0xD800 && cp < 0xDC00 && *p >= 0xDC00 && *p < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + ((uint16_t)*p++ - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        // Done before escaping, so a space ends up as a plain underscore and not as an escape.
        if (cp == L' ')
            cp = L'_';
        // Zeroed and one byte longer than the longest sequence, which gives UrlEncode the
        // terminator Utf8 doesn't write.
        char bytes[5] = {};
        Utf8(cp, bytes);
        // Four bytes at three characters each plus the terminator need 13.
        char escaped[16];
        UrlEncode(escaped, bytes, sizeof(escaped));
        // With 16 chars, "Guild:" and one nine-character escape need 6 + 9 + 1 = 16 and fit; a
        // second would need 25. The loop ends at the first character that doesn't fit, so no
        // later, shorter one can slip in after a gap.
        const unsigned n = (unsigned)strlen(escaped);
        // A character goes in whole or not at all.
        if (length + n + 1 > chars)
            break;
        for (unsigned i = 0; i < n; ++i)
            page[length++] = (unsigned char)escaped[i];
        // Terminated after each character, so leaving the loop early still leaves a complete
        // string.
        page[length] = 0;
    }
}

void IUiCtlWebLinkMissionPage(uint32_t mission, uint32_t missionMap, uint32_t mapType, wchar_t* page,
                              unsigned chars) {
    // Mission map 0 wins whatever the map type: mission 12 with map 0 and type 2 is Outpost_12,
    // with map 1 and type 2 Explorable_12.
    const wchar_t* kind = missionMap == 0                      ? L"Outpost"
                          : mapType == MAP_TYPE_EXPLORABLE     ? L"Explorable"
                                                               : L"Mission";
    swprintf(page, chars, L"Game_link:%ls_%u", kind, mission);
}

void IUiCtlWebLinkTipText(const wchar_t* url, wchar_t* out, unsigned chars) {
    ASSERT(out && chars);
    const wchar_t* start = url;
    for (const wchar_t* scheme : {L"http://", L"https://"}) {
        const size_t n = wcslen(scheme);
        if (!_wcsnicmp(url, scheme, n)) {
            start = url + n;
            break;
        }
    }
    size_t length = wcslen(start);
    if (wcsstr(start, L"wiki.")) {
        if (const wchar_t* slash = wcschr(start, L'/'))
            length = (size_t)(slash - start);
    }
    // A text too long for the buffer is cut, keeping one place for the terminator.
    if (length + 1 > chars)
        length = chars - 1;
    wmemcpy(out, start, length);
    out[length] = 0;
}

void IUiCtlUrlRow(uint32_t index, uint32_t* urlId, uint32_t* textId) {
    ASSERT_TEXT(index < UI_CTL_URL_LINKS, "url < arrsize(s_urlInfo)");
    *urlId = URL_INFO[index][0];
    *textId = URL_INFO[index][1];
}

int UiCtlWebLinkProc(const FrameMsgHdr* hdr, void* param, void* out) {
    WebLink* link = WebLinkOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!link, "!obj");
        // Placement new on raw memory, so destroy has to call the destructor itself before
        // MemFree. The braces zero the plain fields.
        link = new (MEM_ALLOC(sizeof(WebLink), 0)) WebLink{};
        *hdr->param = link;
        link->frameId = hdr->frameId;
        link->pageAvailable = 1;
        link->type = LINK_URL;
        link->value = URL_ID_DEFAULT;
        link->guildName.SetChunkSize(128);
        const wchar_t* text = TextEncodeId(3);
        // The button must exist before BuildTip, which returns without a tip when it finds no
        // child.
        FrameCreate(hdr->frameId, 0x300, CHILD_BUTTON, CtlTextBtnProc, const_cast<wchar_t*>(text), nullptr);
        BuildTip(*link);
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_LANGUAGE);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (link) {
            // Releases the guild name's storage before the block that holds the array goes;
            // clearing the slot then makes WebLinkOf return null.
            link->~WebLink();
            MemFree(link);
            *hdr->param = nullptr;
        }
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Notices from the button end here, whether used or not. Its FRAME_NOTIFY_EX + 2 reaches
        // the parent under the link's own hover number, FRAME_NOTIFY_EX + 1.
        if (link && notify->childCode == CHILD_BUTTON) {
            if (notify->notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
                OnClick(*link);
            else if (notify->notifyId == FRAME_NOTIFY_EX + 2)
                FrameNotifyParent(hdr->frameId, UI_CTL_WEBLINK_NOTIFY_HOVER, notify->param, nullptr);
            return 0;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        if (const uint32_t button = FrameGetChild(hdr->frameId, CHILD_BUTTON)) {
            FrameRect margins = {0.0f, 0.0f, layout->clientWidth, layout->clientHeight};
            FrameMarginsParams params = {};
            FrameMarginsPlace(button, 0xc4, &margins, &params);
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (const uint32_t button = FrameGetChild(hdr->frameId, CHILD_BUTTON)) {
            // The link is as large as its button wants to be, and 8 units taller with style
            // 0x1000.
            FrameSize size = FrameMeasure(button, FrameSize{measure->availWidth, measure->availHeight});
            if (hdr->styles & 0x1000)
                size.height += 8.0f;
            *measure->size = size;
            return 1;
        }
        break;
    }
    case FRAME_MSG_LANGUAGE:
        if (link)
            BuildTip(*link);
        break;
    case UI_CTL_WEBLINK_MSG_GET_TEXT: {
        auto* array = static_cast<TArray<wchar_t>*>(param);
        ASSERT_TEXT(array, "decodedText");
        const uint32_t button = FrameGetChild(hdr->frameId, CHILD_BUTTON);
        // Two steps: ask for the length, then fetch into a buffer of length + 1. An empty text
        // skips the second step and leaves just the terminator.
        uint32_t length = 0;
        FrameSendMessage(button, CTL_TEXTBTN_MSG_GET_TEXT_LENGTH, nullptr, &length);
        array->SetCount(0, length + 1);
        array->Ptr()[0] = 0;
        if (length) {
            CtlTextBtnBuffer buffer = {array->Ptr(), length + 1};
            FrameSendMessage(button, CTL_TEXTBTN_MSG_GET_TEXT, &buffer, nullptr);
        }
        return 1;
    }
    case UI_CTL_WEBLINK_MSG_GET_AVAILABLE:
        ASSERT_TEXT(out, "pageIsAvailable");
        *static_cast<uint32_t*>(out) = link ? link->pageAvailable : 0;
        return 1;
    case UI_CTL_WEBLINK_MSG_SET_CODED_TEXT: {
        const wchar_t* coded = static_cast<const wchar_t*>(param);
        // The button takes a pointer to the text pointer, hence the address of the local. The
        // link's target and tip stay unchanged.
        FrameSendMessage(FrameGetChild(hdr->frameId, CHILD_BUTTON), CTL_TEXTBTN_MSG_SET_CODED_TEXT, &coded, nullptr);
        return 1;
    }
    default:
        // Relies on the set messages having consecutive numbers, 70 to 75; a new one outside that
        // range would go to FrameDefProc.
        if (link && hdr->msgId >= UI_CTL_WEBLINK_MSG_SET_URL && hdr->msgId <= UI_CTL_WEBLINK_MSG_SET_PROFESSION)
            return OnSetMessage(hdr, link, param);
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// A text button whose slot holds the row index itself, not a pointer, so there is nothing to
// allocate or free.
int UiCtlUrlProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = CtlTextBtnProc;
        // Here the create parameter is the index itself; the create message below gets a pointer
        // to it. Both must read the same index, or the text and the page would come from different
        // rows.
        const uint32_t index = (uint32_t)reinterpret_cast<uintptr_t>(info->createParam);
        uint32_t urlId = 0, textId = 0;
        IUiCtlUrlRow(index, &urlId, &textId);
        *info->baseCreateParam = const_cast<wchar_t*>(TextEncodeId(textId));
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // Without a parameter the link falls back to row 0.
        const uint32_t index = param ? (uint32_t)reinterpret_cast<uintptr_t>(*static_cast<void**>(param)) : 0;
        *hdr->param = reinterpret_cast<void*>(uintptr_t{index});
        break;
    }
    case FRAME_MSG_DESTROY:
        *hdr->param = nullptr;
        break;
    case FRAME_MSG_NOTIFY_SELF: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId == CTL_TEXTBTN_NOTIFY_CLICKED) {
            uint32_t urlId = 0, textId = 0;
            // The row is looked up at the click, so a link changed by UI_CTL_URL_MSG_SET_LINK
            // opens its new page.
            IUiCtlUrlRow((uint32_t)reinterpret_cast<uintptr_t>(*hdr->param), &urlId, &textId);
            UiOpenUrl(urlId);
        }
        break;
    }
    case UI_CTL_URL_MSG_SET_LINK: {
        const uint32_t index = (uint32_t)reinterpret_cast<uintptr_t>(param);
        uint32_t urlId = 0, textId = 0;
        // Asserts on an index past the table before the text or the slot changes.
        IUiCtlUrlRow(index, &urlId, &textId);
        const wchar_t* coded = TextEncodeId(textId);
        FrameSendMessage(hdr->frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT, &coded, nullptr);
        *hdr->param = reinterpret_cast<void*>(uintptr_t{index});
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlTextShyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = CtlTextProc;
        return 0;
    // The slot starts as all ones and not 0, because Watched takes only -1 as "use the parent".
    case FRAME_MSG_CREATE:
        *hdr->param = reinterpret_cast<void*>(uintptr_t{0xffffffffu});
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_MOUSE_FOCUS);
        break;
    case FRAME_MSG_MOUSE_FOCUS: {
        const auto* focus = static_cast<const FrameMsgMouseFocus*>(param);
        const uint32_t watched = Watched(hdr->frameId, (uint32_t)reinterpret_cast<uintptr_t>(*hdr->param));
        // Old and new frame are tested against the same watched frame. A move between that frame
        // and one inside it gives true twice, so no fade starts.
        const bool wasOver = Over(watched, focus->oldFrameId);
        const bool isOver = Over(watched, focus->newFrameId);
        if (wasOver != isOver)
            Fade(hdr->frameId, isOver);
        break;
    }
    case UI_CTL_TEXTSHY_MSG_SET_WATCHED: {
        const uint32_t oldWatched = Watched(hdr->frameId, (uint32_t)reinterpret_cast<uintptr_t>(*hdr->param));
        const uint32_t newWatched = (uint32_t)reinterpret_cast<uintptr_t>(param);
        *hdr->param = reinterpret_cast<void*>(uintptr_t{newWatched});
        // The mouse needn't move for the answer to change: if it rests on the new frame and not on
        // the old, the text must fade now. Passing -1 goes back to watching the parent.
        const uint32_t hover = FrameGetMouseFocus();
        const bool wasOver = Over(oldWatched, hover);
        const bool isOver = Over(Watched(hdr->frameId, newWatched), hover);
        if (wasOver != isOver)
            Fade(hdr->frameId, isOver);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
