// The chat log window and its lines on the frame system.
#include "game/ui/game/chat/gmchatlogwnd.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"
#include "game/comm/comm.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatlog.h"

namespace {

// Runs the chat log as two frame procedures: ChatLogProc owns a scrolling view with a frame list
// in it, and ChatLineProc runs each item of that list. Broadcast records pass through
// ChatLogWndUiMessage to ChatLogWndAdd, which picks an item and sends it CHAT_LINE_MSG_SET. The
// line hands coded text to its text child, rewrites the decoded text when the child notifies it,
// and reports back through ChatLogWndNotify. An item's code is also the id of its fade timer, and
// its user data holds its comm type. The filterBar flag decides whether lines fade away and
// whether the view always follows the newest one.
constexpr uint32_t CHAT_LOG_VIEW_STYLES = 0x92080;
constexpr uint32_t CHAT_LINE_TEXT_STYLES = 0x8200;
constexpr uint32_t CHAT_LINE_TEXT_EFFECTS = 24;
constexpr uint32_t CHAT_LINE_SECONDARY_COLOR = 0xFFFF0000;
constexpr float CHAT_LOG_PAGE_LEFT_INSET = 12.0f;
constexpr uint32_t CHAT_LOG_MOUSE_TAKEN = 17;
constexpr uint32_t CHAT_LOG_MOUSE_PASSED = 40;
constexpr unsigned CHAT_LINE_ANCHOR_NAME_CHARS = 256;
// This anchor id is the sender's name; other ids are looked up among the line's build links.
constexpr uint32_t CHAT_LINE_SENDER_ANCHOR = 1;
// Sizes the disclaimer arrays of both the log and the lines, and bounds the tags accepted in
// FRAME_MSG_TEXT.
constexpr uint32_t CHAT_LOG_TEMPLATE_TYPES = 2;

const GmChatLogWorld& ChatLogWorld() {
    return GmChatLogGameWorld();
}

// ---------------------------------------------------------------------------
// A line.

struct ChatLineWnd {
    uint32_t frame;
    // Read by ChatLineWndRewrite, so it must be set before the text is sent to the child.
    uint32_t commType = 0;
    bool faded = false;
    bool empty = false;
    // Built anew by each rewrite and searched by anchor id when a link is clicked.
    std::vector<GmChatLineLink> links;
};

void ChatLineWndFilter(std::wstring* text, void*) {
    ChatLogWorld().filterText(text);
}

int ChatLineWndTemplateType(const wchar_t* code, void*) {
    return ChatLogWorld().templateType(code);
}

// Hook context that lives on the stack of ChatLineWndRewrite. It owns the strings whose c_str()
// the disclaimer hook returns, so those pointers hold only during the rewrite and until the same
// type is asked for again.
struct ChatLineWndDisclaimers {
    uint32_t frame;
    std::wstring texts[CHAT_LOG_TEMPLATE_TYPES];
};

const wchar_t* ChatLineWndDisclaimer(uint32_t templateType, void* context) {
    auto* d = static_cast<ChatLineWndDisclaimers*>(context);
    ASSERT_TEXT(templateType < CHAT_LOG_TEMPLATE_TYPES, "ptr->templateType < ACCOUNT_TEMPLATE_TYPES");
    std::wstring* text = &d->texts[templateType];
    // Cleared first, so the hook returns empty text if nobody up the chain fills it.
    text->clear();
    // The list passes this on to the log, where ChatLogWndNotify copies its stored disclaimer into
    // the string before the call returns.
    FrameNotifyParent(d->frame, CHAT_LINE_NOTIFY_DISCLAIMER, reinterpret_cast<void*>((uintptr_t)templateType), text);
    return text->c_str();
}

// The decoded text arrives: player text quoted, builds linked.
void ChatLineWndRewrite(ChatLineWnd* line, TArray<wchar_t>* decoded) {
    // A line may be rewritten many times, and links from an earlier pass would otherwise pile up
    // with stale anchor ids.
    line->links.clear();
    ChatLineWndDisclaimers disclaimers = {line->frame, {}};
    const GmChatLineHooks hooks = {ChatLineWndFilter, ChatLineWndTemplateType, ChatLineWndDisclaimer, &disclaimers};
    // An empty array is read as empty text instead of through its pointer.
    std::wstring source(decoded->Count() ? decoded->Ptr() : L"");
    const std::wstring rewritten = GmChatLineRewrite(source.c_str(), line->commType, hooks, &line->links);
    // The array came as the notify's out value, so refilling it in place is how the rewritten text
    // gets back. The terminating zero has to be added by hand.
    decoded->Truncate(0);
    for (wchar_t c : rewritten)
        decoded->Add(c);
    decoded->Add(0);
    line->empty = rewritten.empty();
    if (line->empty)
        FrameNotifyParent(line->frame, CHAT_LINE_NOTIFY_EMPTY,
                          reinterpret_cast<void*>((uintptr_t)FrameGetCode(line->frame)), nullptr);
}

// A click on the sender has two outcomes: with an out pointer it selects the agent of that name,
// if there is one, and without it the name goes to the parent for a whisper. Any other anchor is
// matched against the links, and an id without a match does nothing.
void ChatLineWndAnchor(ChatLineWnd* line, uint32_t anchor, void* out) {
    const uint32_t text = FrameGetChild(line->frame, CHAT_LINE_CHILD_TEXT);
    if (anchor == CHAT_LINE_SENDER_ANCHOR) {
        wchar_t shown[CHAT_LINE_ANCHOR_NAME_CHARS] = {};
        CtlTextMlGetAnchorShownText(text, anchor, shown, CHAT_LINE_ANCHOR_NAME_CHARS);
        if (out) {
            if (const uint32_t agent = ChatLogWorld().agentOfPlayer(shown)) {
                FrameSetFocus(0);
                ChatLogWorld().selectAgent(agent);
            }
            return;
        }
        FrameNotifyParent(line->frame, CHAT_LINE_NOTIFY_NAME, shown, nullptr);
        return;
    }
    for (const GmChatLineLink& link : line->links) {
        if (link.anchorId != anchor)
            continue;
        ASSERT_TEXT(link.templateType < CHAT_LOG_TEMPLATE_TYPES, "ptr->templateType < ACCOUNT_TEMPLATE_TYPES");
        // The record points into this line's link, so a receiver that needs the code or name after
        // the broadcast has to copy it.
        GmChatBuildLink record = {0, link.templateType, &link.code, link.name.c_str()};
        FrameBroadcastMessage(CHAT_UI_BUILD_LINK, &record, nullptr);
        return;
    }
}

void ChatLineWndSet(ChatLineWnd* line, const GmChatLineSet& set) {
    // The type is stored and the empty mark cleared before the text goes out, because the rewrite
    // that follows reads the one and sets the other.
    line->commType = set.commType;
    line->empty = false;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    const uint64_t fileTime = ((uint64_t)set.fileTimeHigh << 32) | set.fileTimeLow;
    const uint32_t text = FrameGetChild(line->frame, CHAT_LINE_CHILD_TEXT);
    uint32_t color = GmChatGetMessageColor(set.commType);
    FrameSendMessage(text, CTLTEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
    uint32_t nameColor = GmChatGetNameColor(set.commType);
    FrameSendMessage(text, CTLTEXTML_MSG_SET_ANCHOR_COLOR, &nameColor, nullptr);
    // The displayed text is made anew from the raw text and its time on each set, which is why a
    // change of the timestamps preference sends the lines through here again.
    const CodedString* shown = ChatLogWorld().lineText(set.text, set.commType, fileTime);
    FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED_TEXT, const_cast<CodedString*>(shown), nullptr);
}

}  // namespace

// Returns 1 for messages it has dealt with; the rest, and an inset request without an out pointer,
// go to FrameDefProc.
int ChatLineProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CtlInstanceCreate<ChatLineWnd>(hdr)->frame = id;
        const uint32_t text = FrameCreate(id, CHAT_LINE_TEXT_STYLES, CHAT_LINE_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(text, 0, 0xFF);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_INPUT_MODE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_EFFECTS, reinterpret_cast<void*>(uintptr_t{CHAT_LINE_TEXT_EFFECTS}), nullptr);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_ANCHOR_PARAM, reinterpret_cast<void*>(uintptr_t{24}), nullptr);
        uint32_t secondary = CHAT_LINE_SECONDARY_COLOR;
        FrameSendMessage(text, CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR, &secondary, nullptr);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<ChatLineWnd>(hdr);
        return 1;
    // The spacing depends on the language, so it is looked up on each request and not stored.
    case FRAME_MSG_GET_INSETS:
        if (out) {
            *static_cast<FrameInsets*>(out) = {0, GmChatGetLineSpacing(ChatLogWorld().language()), 0, 0};
            return 1;
        }
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        FrameSetRect(FrameGetChild(id, CHAT_LINE_CHILD_TEXT), {0, 0}, {layout->clientWidth, layout->clientHeight});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = FrameMeasure(FrameGetChild(id, CHAT_LINE_CHILD_TEXT), {measure->availWidth, measure->availHeight});
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        ChatLineWnd* line = CtlInstanceFromMsg<ChatLineWnd>(hdr);
        if (notify->childCode != CHAT_LINE_CHILD_TEXT)
            return 1;
        if (notify->notifyId == CTLTEXTML_NOTIFY_EDIT_INPUT && notify->out)
            ChatLineWndRewrite(line, static_cast<TArray<wchar_t>*>(notify->out));
        else if (notify->notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICKED)
            ChatLineWndAnchor(line, (uint32_t) reinterpret_cast<uintptr_t>(notify->param), notify->out);
        return 1;
    }
    // Sent when a disclaimer arrives or a remark is broadcast: the text already in the line was
    // rewritten with whatever the hooks returned at that time.
    case CHAT_LINE_MSG_REMARK:
        FrameSendMessage(FrameGetChild(id, CHAT_LINE_CHILD_TEXT), CTLTEXTML_MSG_CLEAR_INPUT, nullptr, nullptr);
        return 1;
    case CHAT_LINE_MSG_GET_FADED:
        if (out)
            *static_cast<uint32_t*>(out) = CtlInstanceFromMsg<ChatLineWnd>(hdr)->faded ? 1 : 0;
        return 1;
    // The flag is the pointer value itself, so a null param means not faded.
    case CHAT_LINE_MSG_SET_FADED:
        CtlInstanceFromMsg<ChatLineWnd>(hdr)->faded = reinterpret_cast<uintptr_t>(param) != 0;
        return 1;
    // The record is a local of the sender; nothing may keep a pointer to it after this returns.
    case CHAT_LINE_MSG_SET:
        ASSERT_TEXT(param, "param");
        ChatLineWndSet(CtlInstanceFromMsg<ChatLineWnd>(hdr), *static_cast<const GmChatLineSet*>(param));
        return 1;
    // Answers 1 for a line that has text, the reverse of the stored flag.
    case CHAT_LINE_MSG_NOT_EMPTY:
        if (out)
            *static_cast<uint32_t*>(out) = CtlInstanceFromMsg<ChatLineWnd>(hdr)->empty ? 0 : 1;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The log.

namespace {

// One list serves both registering and unregistering, so a message added here is handled at both
// ends.
const uint32_t s_chatLogUiMessages[] = {COMM_MSG_LINE, CHAT_LOG_UI_AGENT_LINE, CHAT_LOG_UI_NAMED_LINE,
                                        CHAT_LOG_UI_PLAYER_LINE, CHAT_LOG_UI_REMARK, CHAT_LOG_UI_FLAG_CHANGED,
                                        FRAME_MSG_LANGUAGE};

struct ChatLogWnd {
    uint32_t frame;
    // Also the code of the next new item while the log fills. It stops at CHAT_LOG_SIZE, after
    // which items are reused.
    uint32_t itemCount = 0;
    bool filterBar = false;
    // Indexed by template type and filled by FRAME_MSG_TEXT; empty until the requested text
    // arrives.
    std::wstring disclaimers[CHAT_LOG_TEMPLATE_TYPES];
};

// Subclasses the list page only to give it a left inset; everything else passes through.
int ChatLogWndPageInsetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS && out) {
        *static_cast<FrameInsets*>(out) = {CHAT_LOG_PAGE_LEFT_INSET, 0, 0, 0};
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t ChatLogWndView(const ChatLogWnd* log) {
    return FrameGetChild(log->frame, CHAT_LOG_CHILD_VIEW);
}

uint32_t ChatLogWndPage(const ChatLogWnd* log) {
    return CtlViewGetPage(ChatLogWndView(log));
}

bool ChatLogWndFiltered(uint32_t commType) {
    // The range is checked first, so a type outside the known ones is never looked up and counts
    // as unfiltered.
    return commType < COMM_TYPES && ChatLogWorld().typeFiltered(commType);
}

bool ChatLogWndLineEmpty(uint32_t item) {
    // Preset to 1, so an item that gives no answer counts as having text.
    uint32_t notEmpty = 1;
    FrameSendMessage(item, CHAT_LINE_MSG_NOT_EMPTY, nullptr, &notEmpty);
    return !notEmpty;
}

// The type is passed as the tag, and FRAME_MSG_TEXT uses it to store each answer in its own slot.
// Called at creation and again after a language change.
void ChatLogWndRequestDisclaimers(ChatLogWnd* log) {
    for (uint32_t t = 0; t < CHAT_LOG_TEMPLATE_TYPES; ++t)
        FrameRequestText(log->frame, ChatLogWorld().disclaimerText(t), t);
}

// Scrolls the view to its end (the newest line).
void ChatLogWndScrollToEnd(ChatLogWnd* log) {
    CtlViewScrollData data = {};
    CtlViewGetScrollDataV(ChatLogWndView(log), &data);
    // The end is reckoned as rangeMax - rangeMin + 1, for example 100 for a range of 0 to 99.
    // ChatLogWndAdd and ChatLogWndNotify compare against the same value, so the three must change
    // together.
    CtlViewSetScrollPosV(ChatLogWndView(log), data.rangeMax - data.rangeMin + 1);
}

// Puts a line at the end of the list, for live messages and restored history alike. Codes are
// handed out from 0 until the log is full; after that the first item is moved to the end and given
// the new text, so frames and codes are reused and not created again.
void ChatLogWndAdd(ChatLogWnd* log, const CodedString* text, uint32_t commType, uint64_t fileTime, bool restored) {
    if (commType == COMM_CHANNEL_NEVER_LOGGED || !text)
        return;
    const uint32_t page = ChatLogWndPage(log);
    uint32_t code = 0;
    uint32_t item = 0;
    if (log->itemCount < CHAT_LOG_SIZE) {
        code = log->itemCount;
        item = CtlFrameListAddItem(page, 0, code, ChatLineProc, nullptr);
        ++log->itemCount;
    } else {
        // The first item is the oldest, because each reuse below moves an item to the end.
        CtlFrameListFindItem(page, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        // A shown line leaving the top shifts the others up. If the player has scrolled away from
        // the end, the view is moved back by the same height to keep the lines in place.
        if (log->filterBar && CtlFrameListIsItemShown(page, code)) {
            const uint32_t view = ChatLogWndView(log);
            CtlViewScrollData data = {};
            CtlViewGetScrollDataV(view, &data);
            if (data.pos < data.rangeMax - data.rangeMin + 1) {
                FrameRect rect = {};
                CtlFrameListGetItemRect(page, code, &rect);
                // Measured while the item still holds its old text, and rounded to whole pixels:
                // 18.4 becomes 18.
                const int32_t height = (int32_t)(rect.y1 - rect.y0 + 0.5f);
                CtlViewSetScrollPosV(view, data.pos - height);
            }
        }
        CtlFrameListMoveItem(page, code, CTL_FRAMELIST_REL_LAST, 0);
    }
    ASSERT_TEXT(log->itemCount <= CHAT_LOG_SIZE, "m_itemCount <= CHAT_LOG_SIZE");
    ASSERT_TEXT(item, "itemFrameId");
    // Comes before the text is set, so that an empty-line notify sent during the set hides the
    // item and is not undone here.
    CtlFrameListShowItem(page, code, ChatLogWndFiltered(commType) ? 0 : 1);
    const GmChatLineSet set = {text, commType, (uint32_t)fileTime, (uint32_t)(fileTime >> 32)};
    FrameSendMessage(item, CHAT_LINE_MSG_SET, const_cast<GmChatLineSet*>(&set), nullptr);
    FrameSendMessage(item, CHAT_LINE_MSG_SET_FADED, nullptr, nullptr);
    // Restored history starts transparent, so a new log does not light up with old lines; opening
    // the filter bar makes them opaque.
    const float opacity = restored ? 0.0f : 1.0f;
    FrameFadeOpacity(item, opacity, opacity, 0, FRAME_FADE_FROM_SOURCE);
    // With the bar open, following the end is left to the page-resized notify, which knows where
    // the view was.
    if (!log->filterBar)
        ChatLogWndScrollToEnd(log);
    // Kept on the frame so that ChatLogWndShowLine can check the filters later without the record.
    FrameSetUserData(item, commType);
    // A reused code may still have the previous line's timer running, which would fade the new
    // line too early.
    FrameKillTimer(log->frame, code);
    FrameSetTimer(log->frame, code, GM_CHAT_LINE_FADE_DELAY_MS / 1000.0f);
}

template <typename Fn>
void ChatLogWndEachLine(ChatLogWnd* log, Fn fn) {
    // The ids are gathered before the first call, so fn works through a fixed list while it shows,
    // hides or changes items.
    TArray<uint32_t> items;
    CtlFrameListGetItems(ChatLogWndPage(log), &items, true);
    for (unsigned place = 0; place < items.Count(); ++place)
        fn(place, items[place]);
}

// A line shows only if it has text, its type is not filtered and, when needUnfaded is set, it has
// not faded. A faded line is thus hidden with the bar closed but shown again once it opens.
void ChatLogWndShowLine(ChatLogWnd* log, uint32_t item, bool needUnfaded) {
    uint32_t faded = 0;
    FrameSendMessage(item, CHAT_LINE_MSG_GET_FADED, nullptr, &faded);
    const bool show = !ChatLogWndLineEmpty(item) && !ChatLogWndFiltered(FrameGetUserData(item)) &&
                      !(needUnfaded && faded);
    CtlFrameListShowItem(ChatLogWndPage(log), FrameGetCode(item), show ? 1 : 0);
}

void ChatLogWndSetFilterBar(ChatLogWnd* log, bool shown) {
    log->filterBar = shown;
    const uint32_t view = ChatLogWndView(log);
    if (shown) {
        FrameSetMouseFlags(view, CHAT_LOG_MOUSE_TAKEN, CHAT_LOG_MOUSE_PASSED);
        FrameSetMouseFlags(ChatLogWndPage(log), CHAT_LOG_MOUSE_TAKEN, CHAT_LOG_MOUSE_PASSED);
    } else {
        // The same flags as at creation, so a new log starts in the closed state.
        FrameSetMouseFlags(view, 0, 0xFF);
        FrameSetMouseFlags(ChatLogWndPage(log), 0, 0xFF);
    }
    ChatLogWndEachLine(log, [&](unsigned, uint32_t item) {
        // Lines that faded earlier become opaque for reading. Those whose time runs out while the
        // bar is open are only marked, and closing the bar then hides them.
        if (shown)
            FrameFadeOpacity(item, 1.0f, 1.0f, 0, FRAME_FADE_FROM_SOURCE);
        ChatLogWndShowLine(log, item, !shown);
    });
}

// The lines are set again from the store: the items in display order take
// the newest entries the log shows, so that each text stays on its line
// however often the items and the store have gone round.
void ChatLogWndReset(ChatLogWnd* log) {
    struct Entry {
        // Copied, so that an entry does not depend on how long a pointer from storeNext stays
        // good.
        std::vector<wchar_t> text;
        uint32_t commType;
        uint64_t fileTime;
    };
    std::vector<Entry> entries;
    uint32_t position = 0;
    uint32_t type = 0;
    uint64_t time = 0;
    while (const CodedString* text = ChatLogWorld().storeNext(&position, &type, &time)) {
        // ChatLogWndAdd gives these no item, so counting them here would shift each text onto the
        // wrong line.
        if (type == COMM_CHANNEL_NEVER_LOGGED)
            continue;
        // The extra 1 takes in the terminating zero, which readers of the text rely on.
        Entry entry{{text, text + wcslen(text) + 1}, type, time};
        entries.push_back(std::move(entry));
    }
    TArray<uint32_t> items;
    CtlFrameListGetItems(ChatLogWndPage(log), &items, true);
    ChatLogWndEachLine(log, [&](unsigned place, uint32_t item) {
        const int64_t index = GmChatLogStoreIndex(place, items.Count(), (uint32_t)entries.size());
        // A negative index means the store has no entry for this place, and the item keeps its
        // text.
        if (index < 0)
            return;
        const Entry& entry = entries[(size_t)index];
        const GmChatLineSet set = {entry.text.data(), entry.commType, (uint32_t)entry.fileTime,
                                   (uint32_t)(entry.fileTime >> 32)};
        FrameSendMessage(item, CHAT_LINE_MSG_SET, const_cast<GmChatLineSet*>(&set), nullptr);
        // The type must follow the text, or later filter checks would use the wrong one. Fade
        // marks and timers are left alone.
        FrameSetUserData(item, entry.commType);
    });
}

// A changed filter makes the lines opaque and shows the unfiltered ones even if they had faded.
// The timestamps preference rebuilds the texts, and other preferences are ignored.
void ChatLogWndFlagChanged(ChatLogWnd* log, uint32_t pref) {
    if (pref >= CHAT_PREF_FIRST_FILTER && pref <= CHAT_PREF_LAST_FILTER) {
        ChatLogWndEachLine(log, [&](unsigned, uint32_t item) {
            FrameFadeOpacity(item, 1.0f, 1.0f, 0, FRAME_FADE_FROM_SOURCE);
            ChatLogWndShowLine(log, item, false);
        });
    } else if (pref == CHAT_PREF_TIMESTAMPS) {
        ChatLogWndReset(log);
    }
}

// The order matters: the view and page must exist before lines can be added, and the history goes
// in before broadcasts are registered, so that live lines land after it. The world is told the log
// is live last.
void ChatLogWndCreate(const FrameMsgHdr* hdr) {
    const uint32_t id = hdr->frameId;
    ChatLogWnd* log = CtlInstanceCreate<ChatLogWnd>(hdr);
    log->frame = id;
    FrameSetMouseFlags(id, 0, 0xFF);
    const uint32_t view = FrameCreate(id, CHAT_LOG_VIEW_STYLES, CHAT_LOG_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
    CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
    FrameSubclass(CtlViewGetPage(view), ChatLogWndPageInsetProc, 0);
    FrameSetMouseFlags(view, 0, 0xFF);
    FrameSetMouseFlags(CtlViewGetPage(view), 0, 0xFF);
    uint32_t position = 0;
    uint32_t type = 0;
    uint64_t time = 0;
    for (uint32_t n = 0; n < CHAT_LOG_SIZE; ++n) {
        const CodedString* text = ChatLogWorld().storeNext(&position, &type, &time);
        if (!text)
            break;
        // Each line is appended at the end, so the store has to hand out its entries oldest first
        // for the display order to be right.
        ChatLogWndAdd(log, text, type, time, true);
    }
    ChatLogWndRequestDisclaimers(log);
    for (uint32_t msg : s_chatLogUiMessages)
        FrameRegisterBroadcast(id, msg);
    ChatLogWorld().setLive(true);
}

void ChatLogWndNotify(ChatLogWnd* log, const FrameMsgNotify& notify) {
    if (notify.notifyId == CTL_VIEW_NOTIFY_PAGE_RESIZED && notify.param) {
        const auto* resized = static_cast<const CtlViewPageResized*>(notify.param);
        const CtlViewScrollData& o = resized->oldV;
        const bool hadRange = o.rangeMax > o.rangeMin;
        // The old scroll data is used because the new range has already changed. With an old range
        // of 0 to 99 and the bar open, position 60 is left alone while 100 follows to the new end.
        // If there was no range before, the view goes to the end.
        if (hadRange && o.pos < o.rangeMax - o.rangeMin + 1 && log->filterBar)
            return;
        CtlViewSetScrollPosV(ChatLogWndView(log), resized->newV.rangeMax - resized->newV.rangeMin + 1);
        return;
    }
    if (notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.param)
        return;
    const auto* item = static_cast<const CtlFrameListNotify*>(notify.param);
    switch (item->notifyId) {
    case CHAT_LINE_NOTIFY_DISCLAIMER: {
        const uint32_t type = (uint32_t) reinterpret_cast<uintptr_t>(item->param);
        ASSERT_TEXT(type < CHAT_LOG_TEMPLATE_TYPES, "templateType < arrsize(m_decodedTemplateDisclaimers)");
        ASSERT_TEXT(item->out, "decodedDisclaimerText");
        *static_cast<std::wstring*>(item->out) = log->disclaimers[type];
        break;
    }
    case CHAT_LINE_NOTIFY_NAME:
        // The name is still in the line's local buffer, so the parent must copy it to keep it.
        FrameNotifyParent(log->frame, CHAT_LOG_NOTIFY_WHISPER, item->param, nullptr);
        break;
    case CHAT_LINE_NOTIFY_EMPTY:
        CtlFrameListShowItem(ChatLogWndPage(log), item->itemCode, 0);
        break;
    default:
        break;
    }
}

void ChatLogWndUiMessage(ChatLogWnd* log, uint32_t msgId, const void* param) {
    // Remarks and preference changes are handled before the null check, as their param is not a
    // record: a remark uses none, and a preference is a number held in the pointer.
    if (msgId == CHAT_LOG_UI_REMARK) {
        ChatLogWndEachLine(log, [](unsigned, uint32_t item) {
            FrameSendMessage(item, CHAT_LINE_MSG_REMARK, nullptr, nullptr);
        });
        return;
    }
    if (msgId == CHAT_LOG_UI_FLAG_CHANGED) {
        ChatLogWndFlagChanged(log, (uint32_t) reinterpret_cast<uintptr_t>(param));
        return;
    }
    if (!param)
        return;
    const GmChatLogWorld& world = ChatLogWorld();
    // Every record begins with its comm type.
    const uint32_t commType = *static_cast<const uint32_t*>(param);
    if (commType == COMM_CHANNEL_NEVER_LOGGED)
        return;
    const CodedString* text = nullptr;
    switch (msgId) {
    case COMM_MSG_LINE:
        text = static_cast<const CommChatLine*>(param)->text;
        break;
    case CHAT_LOG_UI_AGENT_LINE:
        // Each message has its own record layout, so the world that knows the layout makes the
        // text.
        text = world.agentLineText(param);
        break;
    case CHAT_LOG_UI_NAMED_LINE:
        text = world.namedLineText(param);
        break;
    case CHAT_LOG_UI_PLAYER_LINE:
        text = world.playerLineText(param);
        break;
    default:
        return;
    }
    if (!text) {
        LogMsgA(LOG_DIAGNOSTIC, "Chat log: a line of comm type %u without text dropped", commType);
        return;
    }
    // A live line is stamped with the current time and starts opaque.
    ChatLogWndAdd(log, text, commType, world.now(), false);
}

}  // namespace

int ChatLogProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ChatLogWndCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        // Without an instance there is nothing to undo, so broadcasts and the live mark are
        // touched only if creation got that far.
        if (*hdr->param) {
            for (uint32_t msg : s_chatLogUiMessages)
                FrameUnregisterBroadcast(id, msg);
            ChatLogWorld().setLive(false);
        }
        CtlInstanceDestroy<ChatLogWnd>(hdr);
        return 1;
    case FRAME_MSG_NOTIFY:
        ChatLogWndNotify(CtlInstanceFromMsg<ChatLogWnd>(hdr), *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_TEXT: {
        const auto* text = static_cast<const FrameMsgText*>(param);
        ChatLogWnd* log = CtlInstanceFromMsg<ChatLogWnd>(hdr);
        if (text->tag < CHAT_LOG_TEMPLATE_TYPES) {
            log->disclaimers[text->tag] = text->text ? text->text : L"";
            // Lines rewritten before this text arrived used the old or empty disclaimer, so they
            // are all asked to take their text again.
            ChatLogWndEachLine(log, [](unsigned, uint32_t item) {
                FrameSendMessage(item, CHAT_LINE_MSG_REMARK, nullptr, nullptr);
            });
        }
        return 1;
    }
    case FRAME_MSG_TIMER: {
        ChatLogWnd* log = CtlInstanceFromMsg<ChatLogWnd>(hdr);
        const uint32_t code = static_cast<const FrameMsgTimer*>(param)->code;
        // The timer's code is the item's code; if no item has it, there is nothing to fade.
        const uint32_t item = CtlFrameListGetItemFrameId(ChatLogWndPage(log), code);
        if (!item)
            return 1;
        // Marked even with the bar open, so that closing the bar hides the line, but the visible
        // fade runs only while the bar is closed.
        FrameSendMessage(item, CHAT_LINE_MSG_SET_FADED, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
        if (!log->filterBar)
            FrameFadeOpacity(item, 1.0f, 0.0f, GM_CHAT_LINE_FADE_MS / 1000.0f, FRAME_FADE_FROM_SOURCE);
        return 1;
    }
    case FRAME_MSG_LANGUAGE:
        ChatLogWndRequestDisclaimers(CtlInstanceFromMsg<ChatLogWnd>(hdr));
        // Breaks out instead of returning, so the default procedure sees the language change too.
        break;
    case CHAT_LOG_MSG_FILTER_BAR:
        ChatLogWndSetFilterBar(CtlInstanceFromMsg<ChatLogWnd>(hdr), reinterpret_cast<uintptr_t>(param) != 0);
        return 1;
    default:
        // Ids from this value up are treated as broadcasts and need an instance. They count as
        // handled even when ChatLogWndUiMessage ignores them.
        if (hdr->msgId >= 0x10000000u && *hdr->param) {
            ChatLogWndUiMessage(CtlInstanceFromMsg<ChatLogWnd>(hdr), hdr->msgId, param);
            return 1;
        }
        break;
    }
    return FrameDefProc(hdr, param, out);
}
