// The account's content list: the campaigns, products and extras the
// account holds, from the masks and product values of the login reply, and
// the remaining play time for accounts that pay by the hour.
#include <cstring>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/consttime.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actedcontentdata.h"
#include "game/ui/account/actedit.h"
#include "game/ui/account/actpageback.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/uiroot.h"

namespace {

// Fills a major and a minor list with the table rows whose conditions fit the account's territory,
// type and masks, and adds products to the minor one. ActEdContentCreate builds the frames and
// calls ActEdContentFill, which runs ActEdContentFilter over the tables with ActEdContentAddRow as
// the callback. If access bit 62 is set, the fill also requests the play time; the reply arrives
// later as a broadcast, and ActEdContentOnPlayTime appends it to the major list. The account is
// queried through the shared pointer s_actEdContentOps, which ActEdContentSetOps can replace.
constexpr uint32_t ACT_ED_TEXT_NONE = 100298;
// n must stay below 64. The one is 64 bits wide because the tables use bits up to 63, past the
// width of an int.
constexpr uint64_t ACT_ED_BIT(uint32_t n) {
    return 1ull << n;
}

// Tables 1 to 3, as the overview lists them.
const ActEdContentRow ACT_ED_CONTENT_TABLE1[] = {
    {0, 0, ACT_ED_BIT(0), 0, 0, 1, 91, ACT_ED_TEXT_NONE, 0},
    {0, 0, ACT_ED_BIT(1), 0, 0, 2, 92, ACT_ED_TEXT_NONE, 0},
    {0, 0, ACT_ED_BIT(2), 0, 0, 3, 51763, ACT_ED_TEXT_NONE, 0},
    {0, 0, 0, ACT_ED_BIT(17), 0, 4, 57877, ACT_ED_TEXT_NONE, 0},
    {0, 0, ACT_ED_BIT(62), 0, 0, 0, 86, ACT_ED_TEXT_NONE, 0},
};
const ActEdContentRow ACT_ED_CONTENT_TABLE2[] = {
    {0, 0, ACT_ED_BIT(3), 0, 0, 1, 56053, ACT_ED_TEXT_NONE, 0},
    {0, 0, ACT_ED_BIT(4), 0, 0, 2, 56054, ACT_ED_TEXT_NONE, 0},
    {0, 0, ACT_ED_BIT(5), 0, 0, 3, 56055, ACT_ED_TEXT_NONE, 0},
};
// Each row here has a plain and an alternate text. With feature bit 28 alone the first row shows
// 43667; with bit 60 set as well it shows 43668, because ActEdContentAddRow then finds it owned.
const ActEdContentRow ACT_ED_CONTENT_TABLE3[] = {
    {0, 0, 0, ACT_ED_BIT(28), ACT_ED_BIT(60), 1, 43667, 43668, 0},
    {0, 0, 0, ACT_ED_BIT(27), ACT_ED_BIT(59), 1, 110, 111, 0},
    {0, 0, 0, ACT_ED_BIT(31), ACT_ED_BIT(63), 1, 81097, 81098, 0},
    {0, 0, 0, ACT_ED_BIT(23), ACT_ED_BIT(58), 2, 43667, 43668, 0},
    {0, 0, 0, ACT_ED_BIT(30), ACT_ED_BIT(62), 1, 81097, 81098, 0},
    {0, 0, 0, ACT_ED_BIT(22), ACT_ED_BIT(57), 3, 43667, 43668, 0},
    {0, 0, 0, ACT_ED_BIT(29), ACT_ED_BIT(61), 1, 81097, 81098, 0},
    {0, 0, 0, ACT_ED_BIT(34), ACT_ED_BIT(56), 4, 79469, 79470, 0},
    {0, 0, 0, ACT_ED_BIT(35), ACT_ED_BIT(36), 0, 82400, 82401, 0},
    {0, 0, 0, ACT_ED_BIT(37), ACT_ED_BIT(38), 0, 82402, 82403, 0},
};

constexpr uint32_t ACT_ED_ACCESS_PLAY_TIME_BIT = 62;
constexpr uint64_t ACT_ED_ACCESS_PLAY_TIME = ACT_ED_BIT(ACT_ED_ACCESS_PLAY_TIME_BIT);
constexpr uint32_t ACT_ED_CHAPTERS = 6;

// Texts of the list.
constexpr uint32_t ACT_ED_TEXT_MAJOR = 126;
constexpr uint32_t ACT_ED_TEXT_MINOR = 127;
constexpr uint32_t ACT_ED_TEXT_STORE = 53716;
constexpr uint32_t ACT_ED_TEXT_CHINA_BILLING = 59769;
constexpr uint32_t ACT_ED_TEXT_COUNT = 120;
constexpr uint32_t ACT_ED_TEXT_EXTRAS_ONLY = 125;
constexpr uint32_t ACT_ED_TEXT_MINOR_EMPTY = 124;
constexpr uint32_t ACT_ED_TEXT_REMAINING = 87;
constexpr uint32_t ACT_ED_TEXT_ENTRY_MANY = 88;
constexpr uint32_t ACT_ED_TEXT_ENTRY_ONE = 89;
// ActEdContentNoneText's answers.
constexpr uint32_t ACT_ED_TEXT_NONE_BILLING = 59770;
constexpr uint32_t ACT_ED_TEXT_NONE_PRODUCT_68 = 82857;
constexpr uint32_t ACT_ED_TEXT_NONE_PRODUCT_70 = 91381;
constexpr uint32_t ACT_ED_TEXT_NONE_DEFAULT = 123;

constexpr uint32_t ACT_ED_STYLES_LIST = 0x20000;
constexpr uint32_t ACT_ED_LIST_HIGHLIGHT = 4;
constexpr uint32_t ACT_ED_CONTENT_BACK_PARAMETER = 1;
constexpr uint32_t ACT_ED_CONTENT_TEXT_STYLE = 8;
constexpr float ACT_ED_ITEM_INSET = 3.0f;

// These types get the billing link in place of the store link, and their own text for an empty
// major list.
bool ActEdIsBillingType(uint32_t type) {
    return type == 10 || type == 12;
}

uint32_t ActEdRealTerritory() {
    return GcApiGetAccountTerritory();
}
// Binds the argument 1 so that the call fits a table slot without parameters.
uint64_t ActEdRealAccessMask() {
    return GcApiGetAccessMask(1);
}
uint64_t ActEdRealFeatureMask() {
    return GcApiGetFeatureMask(1);
}

// The entries are matched by position. Both mask getters have the same signature, so swapping them
// would compile and filter the rows by the wrong masks.
const ActEdContentOps ACT_ED_CONTENT_REAL_OPS = {ActEdRealTerritory,   GcApiGetAccountType,  ActEdRealAccessMask,
                                                 ActEdRealFeatureMask, GcApiGetProductValue, GcApiQueryAccountContent};
// Never null: ActEdContentSetOps puts the real table back when it is given null, so the users
// below do not check it.
const ActEdContentOps* s_actEdContentOps = &ACT_ED_CONTENT_REAL_OPS;

// Adds a text item to a list's page.
void ActEdContentAdd(uint32_t list, const CodedString* text) {
    const uint32_t page = CtlViewGetPage(list);
    if (!page || !text)
        return;
    TArray<uint32_t> items;
    // The items are fetched only for their number, which is passed on for the new item: 3 when
    // three are there. The text travels as the create parameter of ActEdContentItemProc, which
    // sets it on the new frame.
    CtlFrameListGetItems(page, &items, true);
    CtlFrameListAddItem(page, 0, items.Count(), ActEdContentItemProc, const_cast<CodedString*>(text));
}

// A list without a page counts as empty, and ActEdContentAdd does nothing for it.
bool ActEdContentListEmpty(uint32_t list) {
    const uint32_t page = CtlViewGetPage(list);
    return !page || CtlFrameListIsEmpty(page);
}

// Chapters 0 to 5 put their name into the text. A chapter of 6 or more is logged and the text is
// encoded without the parameter, so the row still appears.
const CodedString* ActEdChapterParam(uint32_t textId, uint32_t chapter) {
    if (chapter >= ACT_ED_CHAPTERS) {
        LogMsgA(LOG_DIAGNOSTIC, "ActEdContent: row chapter %u out of range; shown without it", chapter);
        return TextEncodeId(textId);
    }
    return TextEncode(textId, {{TEXT_PARAM_CODED1, TextEncodeId(ConstChapterGetCreateName(chapter))}});
}

// The content-list callback: a row of the play time alone is not listed.
bool ActEdContentAddRow(const ActEdContentRow& row, uint64_t featureMask, void* user) {
    // This is an equality test, not a bit test: a row that joined bit 62 with another access bit
    // would still be listed.
    if (row.accessBits == ACT_ED_ACCESS_PLAY_TIME)
        return false;
    // One shared bit makes the row owned. An owned row is listed with its alternate text but
    // returns false, so the filter's result tells whether a row not owned was added, not whether
    // the list got anything. A row without owned bits returns true once it is listed.
    const bool owned = (row.ownedBits & featureMask) != 0;
    ActEdContentAdd(*static_cast<const uint32_t*>(user),
                    ActEdChapterParam(owned ? row.altTextId : row.textId, row.chapter));
    return !owned;
}

uint32_t ActEdContentChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

uint32_t ActEdContentMakeList(uint32_t frame, uint32_t code, const wchar_t* name) {
    CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
    const uint32_t list = FrameCreate(frame, ACT_ED_STYLES_LIST, code, UiCtlViewProc, &page, name);
    FrameSubclass(list, UiCtlHighlightProc, ACT_ED_LIST_HIGHLIGHT);
    return list;
}

// Multiplies in 64 bits and caps the result, as a 32-bit product would wrap to a short time. At 60
// seconds a unit, 71582788 still fits (4294967280) and 71582789 is capped.
uint32_t ActEdSeconds(uint32_t value, uint32_t unitSeconds, const char* what) {
    const uint64_t seconds = (uint64_t)value * unitSeconds;
    if (seconds > 0xFFFFFFFFull) {
        LogMsgA(LOG_DIAGNOSTIC, "ActEdContent: %s of %u is too large; shown as the largest time", what, value);
        return 0xFFFFFFFFu;
    }
    return (uint32_t)seconds;
}

// Must run after the last line the major list can get: from the fill when no play time is
// requested, otherwise after the reply.
void ActEdContentAddNoneIfEmpty(uint32_t frame) {
    const uint32_t major = ActEdContentChild(frame, ACT_ED_CONTENT_CHILD_LIST_MAJOR);
    if (major && ActEdContentListEmpty(major))
        ActEdContentAdd(major, TextEncodeId(ActEdContentNoneText(s_actEdContentOps->accountType(),
                                                                 s_actEdContentOps->productValue)));
}

void ActEdContentOnPlayTime(uint32_t frame, const FrameMsgEventMessage& message) {
    FrameUnregisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    // Needs no initialiser: ActEdPlayTimeRead clears it before anything else and sets the code to
    // -1 for a short message, so the log of the failure branch has a value to print.
    ActEdPlayTime record;
    if (ActEdPlayTimeRead(message.data, message.bytes, &record) && record.code == 0) {
        const uint32_t major = ActEdContentChild(frame, ACT_ED_CONTENT_CHILD_LIST_MAJOR);
        // Zero minutes get no line. 90 minutes go to the formatter as 5400 seconds.
        if (record.minutes)
            ActEdContentAdd(major, TextEncode(ACT_ED_TEXT_REMAINING,
                                              {{TEXT_PARAM_CODED1, ConstTimeFormatHoursMinutes(ActEdSeconds(
                                                                       record.minutes, 60, "minutes"))}}));
        // ActEdPlayTimeRead has already cut entryCount to what the array and the message hold, so
        // the index stays in range.
        for (uint32_t i = 0; i < record.entryCount; ++i) {
            const ActEdPlayTimeEntry& e = record.entries[i];
            ActEdContentAdd(major,
                            TextEncode(e.count == 1 ? ACT_ED_TEXT_ENTRY_ONE : ACT_ED_TEXT_ENTRY_MANY,
                                       {{TEXT_PARAM_NUM1, e.count},
                                        {TEXT_PARAM_CODED1,
                                         ConstTimeFormatElapsed(ActEdSeconds(e.hours, 3600, "hours"))}}));
        }
    } else {
        LogMsgA(LOG_DIAGNOSTIC, "ActEdContent: the play-time request failed: %u", record.code);
    }
    ActEdContentAddNoneIfEmpty(frame);
}

void ActEdContentFill(uint32_t frame) {
    const ActEdContentOps& ops = *s_actEdContentOps;
    const uint32_t territory = ops.territory();
    const uint64_t access = ops.accessMask();
    const uint64_t feature = ops.featureMask();
    const uint32_t type = ops.accountType();
    uint32_t major = ActEdContentChild(frame, ACT_ED_CONTENT_CHILD_LIST_MAJOR);
    uint32_t minor = ActEdContentChild(frame, ACT_ED_CONTENT_CHILD_LIST_MINOR);
    // Tables are picked by index: 1 fills the major list, 0 and 3 the minor one. Only the results
    // of 1 and 3 are kept, for the extras-only text below.
    const bool anyMajor =
        ActEdContentFilter(ActEdContentTables[1], territory, access, feature, type, ActEdContentAddRow, &major);
    ActEdContentFilter(ActEdContentTables[0], territory, access, feature, type, ActEdContentAddRow, &minor);
    const bool extras =
        ActEdContentFilter(ActEdContentTables[3], territory, access, feature, type, ActEdContentAddRow, &minor);
    // A product is listed when its value is nonzero and its row has a text. With showCount a value
    // of 3 appears as a number in the line; without it the value only decides whether the line is
    // there.
    for (const ActEdProductRow& row : ActEdProductTable) {
        const uint32_t value = ops.productValue(row.productId);
        if (!value || !row.textId)
            continue;
        ActEdContentAdd(minor, row.showCount ? TextEncode(ACT_ED_TEXT_COUNT, {{TEXT_PARAM_CODED1, TextEncodeId(row.textId)},
                                                                              {TEXT_PARAM_NUM1, value}})
                                             : TextEncodeId(row.textId));
    }
    // Has to come before the check for an empty major list: the text added here fills that list,
    // so the none text does not follow it.
    if (extras && !anyMajor)
        ActEdContentAdd(major, TextEncodeId(ACT_ED_TEXT_EXTRAS_ONLY));
    // With the play-time bit set the reply may still add lines, so the none text is left to
    // ActEdContentOnPlayTime.
    if (!(access & ACT_ED_ACCESS_PLAY_TIME))
        ActEdContentAddNoneIfEmpty(frame);
    if (ActEdContentListEmpty(minor))
        ActEdContentAdd(minor, TextEncodeId(ACT_ED_TEXT_MINOR_EMPTY));
    if (access & ACT_ED_ACCESS_PLAY_TIME) {
        // Registered before the request, so that the reply finds the frame listening.
        FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
        ops.requestPlayTime();
    }
}

void ActEdContentCreate(uint32_t frame) {
    const uint32_t textMajor = FrameCreate(frame, 0, ACT_ED_CONTENT_CHILD_TEXT_MAJOR, UiCtlTextProc, nullptr, L"TextMajor");
    CtlTextSetCodedText(textMajor, TextEncodeId(ACT_ED_TEXT_MAJOR));
    FrameSetTextStyle(textMajor, ACT_ED_CONTENT_TEXT_STYLE);
    ActEdContentMakeList(frame, ACT_ED_CONTENT_CHILD_LIST_MAJOR, L"ListMajor");
    const uint32_t textMinor = FrameCreate(frame, 0, ACT_ED_CONTENT_CHILD_TEXT_MINOR, UiCtlTextProc, nullptr, L"TextMinor");
    CtlTextSetCodedText(textMinor, TextEncodeId(ACT_ED_TEXT_MINOR));
    FrameSetTextStyle(textMinor, ACT_ED_CONTENT_TEXT_STYLE);
    ActEdContentMakeList(frame, ACT_ED_CONTENT_CHILD_LIST_MINOR, L"ListMinor");
    // The page gets one link text or the other, under different child codes, and ActEdContentProc
    // picks the action by that code.
    if (ActEdIsBillingType(s_actEdContentOps->accountType())) {
        const uint32_t billing =
            FrameCreate(frame, 0, ACT_ED_CONTENT_CHILD_CHINA_BILLING, CtlTextMlProc, nullptr, L"ChinaBilling");
        CtlTextMlSetCodedText(billing, TextEncodeId(ACT_ED_TEXT_CHINA_BILLING));
    } else {
        const uint32_t store =
            FrameCreate(frame, 0, ACT_ED_CONTENT_CHILD_TEXT_STORE, CtlTextMlProc, nullptr, L"TextStore");
        CtlTextMlSetCodedText(store, TextEncodeId(ACT_ED_TEXT_STORE));
    }
    FrameApplyForm(frame, L"ActEdContent");
    FrameSubclass(frame, ActPageBackProc, ACT_ED_CONTENT_BACK_PARAMETER);
    // The fill looks both lists up by child code, so it can only run once they exist.
    ActEdContentFill(frame);
}

}  // namespace

// ActEdContentFill addresses the tables by number, so their order here is fixed.
const ActEdContentTable ActEdContentTables[ACT_ED_CONTENT_TABLES] = {
    {ActEdContentTable0, ACT_ED_CONTENT_TABLE0_ROWS},
    {ACT_ED_CONTENT_TABLE1, sizeof(ACT_ED_CONTENT_TABLE1) / sizeof(ACT_ED_CONTENT_TABLE1[0])},
    {ACT_ED_CONTENT_TABLE2, sizeof(ACT_ED_CONTENT_TABLE2) / sizeof(ACT_ED_CONTENT_TABLE2[0])},
    {ACT_ED_CONTENT_TABLE3, sizeof(ACT_ED_CONTENT_TABLE3) / sizeof(ACT_ED_CONTENT_TABLE3[0])},
};

// Calls the callback for each row whose conditions all hold and returns true if it returned true
// at least once. A zero mask sets no condition. For access and feature bits one shared bit is
// enough: with an access mask of 0x5, a row asking for bit 2 passes and one asking for bit 1 is
// skipped.
bool ActEdContentFilter(const ActEdContentTable& table, uint32_t territory, uint64_t accessMask,
                        uint64_t featureMask, uint32_t accountType, ActEdContentCallback callback, void* user) {
    bool any = false;
    for (uint32_t i = 0; i < table.count; ++i) {
        const ActEdContentRow& row = table.rows[i];
        // Shifting a 32-bit one by 32 or more is undefined, so the range is tested first. A
        // territory out of range fails a row that has a mask and passes one that has none.
        if (row.territoryMask && (territory >= 32 || !(row.territoryMask & (1u << territory))))
            continue;
        if (row.typeMask && (accountType >= 32 || !(row.typeMask & (1u << accountType))))
            continue;
        if (row.accessBits && !(row.accessBits & accessMask))
            continue;
        if (row.featureBits && !(row.featureBits & featureMask))
            continue;
        // The callback does the adding, so it has to run for each matching row even when the
        // result is already true.
        if (callback(row, featureMask, user))
            any = true;
    }
    return any;
}

// The first match wins, so an account with products 68 and 70 gets the text for 68. A null
// productValue skips both product checks.
uint32_t ActEdContentNoneText(uint32_t accountType, uint32_t (*productValue)(uint32_t id)) {
    if (ActEdIsBillingType(accountType))
        return ACT_ED_TEXT_NONE_BILLING;
    if (productValue && productValue(68))
        return ACT_ED_TEXT_NONE_PRODUCT_68;
    if (productValue && productValue(70))
        return ACT_ED_TEXT_NONE_PRODUCT_70;
    return ACT_ED_TEXT_NONE_DEFAULT;
}

// Reads a head of 12 bytes and the entries behind it. True means that the record could be read,
// not that the request succeeded; the caller checks the code for that.
bool ActEdPlayTimeRead(const void* data, uint32_t bytes, ActEdPlayTime* out) {
    memset(out, 0, sizeof(*out));
    constexpr uint32_t head = 3 * sizeof(uint32_t);
    if (!data || bytes < head) {
        LogMsgA(LOG_DIAGNOSTIC, "ActEdContent: a play-time record of %u bytes; read as a failure", bytes);
        out->code = (uint32_t)-1;
        return false;
    }
    memcpy(out, data, head);
    uint32_t count = out->entryCount;
    // The count comes from the message, so it is cut to the capacity of the array in out before it
    // sizes the copy.
    if (count > ACT_ED_PLAY_TIME_ENTRIES) {
        LogMsgA(LOG_DIAGNOSTIC, "ActEdContent: a play-time record claims %u entries; 8 are read", count);
        count = ACT_ED_PLAY_TIME_ENTRIES;
    }
    // The check above keeps this subtraction from wrapping. The division drops a partial entry at
    // the end: if five are claimed and the bytes hold three and a half, three are read.
    const uint32_t held = (bytes - head) / sizeof(ActEdPlayTimeEntry);
    if (count > held) {
        LogMsgA(LOG_DIAGNOSTIC, "ActEdContent: a play-time record claims %u entries and holds %u", count, held);
        count = held;
    }
    out->entryCount = count;
    memcpy(out->entries, static_cast<const uint8_t*>(data) + head, count * sizeof(ActEdPlayTimeEntry));
    return true;
}

int ActEdContentItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // The create parameter carries the item's text and is handled below, so the text control
        // underneath is given a null one.
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlTextProc;
        *info->baseCreateParam = nullptr;
        break;
    }
    case FRAME_MSG_CREATE: {
        // The base creates the text control first; the text can only be set on it afterwards.
        const int result = FrameDefProc(hdr, param, out);
        const auto* text = param ? *static_cast<const wchar_t* const*>(param) : nullptr;
        if (text)
            CtlTextSetCodedText(hdr->frameId, text);
        return result;
    }
    case FRAME_MSG_GET_INSETS: {
        // The base's insets are replaced by 3 on each side. If out is null, only the base's result
        // is returned.
        const int result = FrameDefProc(hdr, param, out);
        if (out)
            *static_cast<FrameInsets*>(out) = {ACT_ED_ITEM_INSET, ACT_ED_ITEM_INSET, ACT_ED_ITEM_INSET,
                                               ACT_ED_ITEM_INSET};
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Keeps no instance data: what the page shows is held by its child frames, which are looked up by
// code when needed.
int ActEdContentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ActEdContentCreate(frame);
        return 1;
    case FRAME_MSG_EVENT_MESSAGE: {
        const auto& message = *static_cast<const FrameMsgEventMessage*>(param);
        if (message.code == GC_RESULT_ACCOUNT_CONTENT)
            ActEdContentOnPlayTime(frame, message);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // Only link clicks matter here. The store click is handed to the parent, while the billing
        // page is opened directly.
        if (notify.notifyId != CTLTEXTML_NOTIFY_ANCHOR_CLICKED)
            break;
        if (notify.childCode == ACT_ED_CONTENT_CHILD_TEXT_STORE) {
            FrameNotifyParent(frame, ACT_ED_CONTENT_NOTIFY_STORE, nullptr, nullptr);
            return 1;
        }
        if (notify.childCode == ACT_ED_CONTENT_CHILD_CHINA_BILLING) {
            UiOpenUrl(ACT_EDIT_URL_BILLING);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The table is kept by pointer, not copied, so it must stay alive while it is set. Lists that are
// already filled do not change.
void ActEdContentSetOps(const ActEdContentOps* ops) {
    s_actEdContentOps = ops ? ops : &ACT_ED_CONTENT_REAL_OPS;
}
