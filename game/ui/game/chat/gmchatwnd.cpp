// The chat window: its state and tab, the two lines, sending and the
// client's commands.
#include "game/ui/game/chat/gmchatwnd.h"

#include <cwchar>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlpage.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatctl.h"
#include "game/ui/game/chat/gmchatlogwnd.h"

namespace {

// ChatProc receives the frame's messages and works on the ChatWnd instance stored with the frame.
// Clicks, keys and broadcasts mostly end in ChatWndSetStateAndTab, which shows or hides the
// children to fit the state and tab and then refreshes the length limit and validation. Enter in
// the message line runs validation, then ChatWndSend, which composes the text and either runs a
// client command or passes it to the world table. That table also supplies preferences, history
// and texts. The tab pages must exist before a tab is chosen, since choosing asks the page control
// which ones are usable.
constexpr uint32_t CHAT_WND_BUTTON_STYLES = 0x10000;
constexpr uint32_t CHAT_WND_MESSAGE_STYLES = 0x2020000;
constexpr uint32_t CHAT_WND_NAME_STYLES = 0x492E000;
constexpr uint32_t CHAT_WND_NAME_PROMPT = 730;
constexpr uint32_t CHAT_WND_OUTPOST_PROMPT = 728;
constexpr uint32_t CHAT_WND_WHISPER_PROMPT = 729;
constexpr uint32_t CHAT_WND_KEY_SHIFT_ONLY = 0x20;
constexpr uint32_t CHAT_WND_KEY_ANY_MODIFIERS = 4;
constexpr uint32_t CHAT_WND_KEY_HOOK_FLAGS = 5;
constexpr uint32_t CHAT_WND_MOD_SHIFT = 4;
constexpr uint32_t CHAT_WND_INSERT_LIMIT = 120;
constexpr uint32_t CHAT_WND_NOTICE_CHANNEL = 7;
constexpr uint32_t CHAT_WND_URL_CHARS = 512;
constexpr uint32_t CHAT_WND_LINE_CHARS = 256;
// The order in which pages are added. Each page is still registered under its tab number, so the
// order here has no effect on stored preferences or hot keys.
const uint32_t s_chatWndTabOrder[CHAT_TABS] = {0, 2, 3, 4, 1, 5};
// Registered at creation and unregistered at destruction from this one list, so a message added
// here is covered at both ends. It also needs a case in ChatWndUiMessage to have any effect.
const uint32_t s_chatWndUiMessages[] = {CHAT_UI_NAME_SET, CHAT_UI_GUILD_SET, CHAT_UI_GUILD_CLEARED,
                                        CHAT_LOG_UI_FLAG_CHANGED, CHAT_UI_INSERT};

// One instance per chat frame. The starting state and tab are values that ChatWndSetStateAndTab
// does not accept as arguments, so the first call differs from the stored pair and applies
// everything.
struct ChatWnd {
    uint32_t frame;
    // Set by the first text sent to the world. The tab picked at creation is not written to the
    // preferences, so the first send stores it.
    bool tabPrefStored = false;
    uint32_t state = CHAT_STATE_UNSET;
    uint32_t tab = CHAT_TABS;
    // The slot FrameSubclass returned at creation. ChatWndSetStateAndTab swaps the procedure in
    // this slot instead of stacking another one at each change.
    uint32_t stateSlot = 0;
    // The result of the last ChatWndValidate. Nonzero makes Enter keep the line unsent, and the
    // value also feeds the line's colour.
    uint32_t failureFlags = 0;
    // Assumed true until a guild broadcast says otherwise. ChatWndBuildTabs uses it to decide
    // which tabs to disable.
    bool hasGuild = true;
    // True from the moment a hot key typed into an empty line switches the tab until the character
    // that follows has been swallowed.
    bool keyHook = false;
};

const GmChatWorld& ChatWndWorld() {
    return GmChatGameWorld();
}

uint32_t ChatWndChild(const ChatWnd* wnd, uint32_t code) {
    return FrameGetChild(wnd->frame, code);
}

// The control gets the buffer size through the parameter and the buffer through the out pointer. A
// zero frame gives an empty string, and the last element is forced to zero, so the result has at
// most 255 characters.
std::wstring ChatWndLineText(uint32_t edit) {
    wchar_t text[CHAT_WND_LINE_CHARS] = {};
    if (edit)
        FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT, reinterpret_cast<void*>(uintptr_t{CHAT_WND_LINE_CHARS}), text);
    text[CHAT_WND_LINE_CHARS - 1] = 0;
    return text;
}

void ChatWndSetLineText(uint32_t edit, const wchar_t* text) {
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(text), nullptr);
}

// In states 0 and 2 the window paints nothing and lets clicks through.
int ChatWndTransparentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        return 1;
    case FRAME_MSG_HIT_TEST_CLIENT:
    case FRAME_MSG_HIT_TEST_FRAME:
        return 0;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// Fills the state slot while the window is fully open, so painting and hit tests take the default
// path again.
int ChatWndPassProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

// A tab is usable when its page exists and is enabled. Without a tab control, or for the CHAT_TABS
// placeholder, the answer is false, so callers may pass an unset tab.
bool ChatWndTabUsable(const ChatWnd* wnd, uint32_t tab) {
    const uint32_t tabs = ChatWndChild(wnd, CHAT_CHILD_TABS);
    if (!tabs || tab >= CHAT_TABS)
        return false;
    uint32_t page = 0;
    FrameSendMessage(tabs, CTL_PAGE_MSG_GET_PAGE_FRAME, reinterpret_cast<void*>(uintptr_t{tab}), &page);
    uint32_t enabled = 0;
    FrameSendMessage(tabs, CTL_PAGE_MSG_IS_PAGE_ENABLED, reinterpret_cast<void*>(uintptr_t{tab}), &enabled);
    return page && enabled;
}

// Falls back to the lowest usable tab number, not to the first page in display order. If 2 is
// requested but disabled and 0 is usable, the result is 0.
uint32_t ChatWndChooseTab(const ChatWnd* wnd, uint32_t requested) {
    if (ChatWndTabUsable(wnd, requested))
        return requested;
    for (uint32_t tab = 0; tab < CHAT_TABS; ++tab) {
        if (ChatWndTabUsable(wnd, tab))
            return tab;
    }
    ASSERT_TEXT(false, "chosenTab != CHAT_TABS");
    return 0;
}

// Checks the message line against the current tab's rules and the territory, then updates its
// marks, tip and failure flags. It must run again whenever the text or the tab changes, because
// Enter and the line's colour rely on the stored flags.
void ChatWndValidate(ChatWnd* wnd) {
    // The tab is still unset while the window is being created, so text put into the lines at that
    // stage is not checked here. ChatWndSetStateAndTab validates it once a tab is known.
    if (wnd->tab >= CHAT_TABS)
        return;
    const GmChatWorld& world = ChatWndWorld();
    const uint32_t message = ChatWndChild(wnd, CHAT_CHILD_MESSAGE);
    const std::wstring text = ChatWndLineText(message);
    // The character rule applies only when the tab uses it and the map does not lift it.
    // GmChatValidate takes the opposite sense, hence the negation in the call.
    const bool restricted = GmChatTabUsesCharsetRule(wnd->tab, world.observing()) && !world.charsetFree();
    std::vector<uint32_t> marks;
    const uint32_t flags = GmChatValidate(text.c_str(), world.territory(), !restricted, &marks);
    // A mark value per character: 1 under a refused one.
    std::vector<uint32_t> values;
    // Turns a list of positions into one value per character: for a text of 5 characters with
    // marks at 1 and 3, values becomes 0, 1, 0, 1, 0. Positions beyond the text are skipped.
    if (!marks.empty()) {
        values.assign(text.size(), 0);
        for (uint32_t place : marks) {
            if (place < values.size())
                values[place] = 1;
        }
    }
    // With nothing refused the record holds a count of 0 and a null pointer. It is sent all the
    // same, so marks from an earlier text are replaced.
    CtlEditMarks record = {(uint32_t)values.size(), values.empty() ? nullptr : values.data()};
    FrameSendMessage(message, CTL_EDIT_MSG_SET_MARKS, &record, nullptr);
    // The tip is sent only when the flags change, so typing more text with the same failure does
    // not send it again.
    if (flags != wnd->failureFlags) {
        wnd->failureFlags = flags;
        FrameSendMessage(message, CHAT_EDIT_MSG_TIP, reinterpret_cast<void*>((uintptr_t)GmChatTipForFailure(flags)),
                         nullptr);
    }
    FrameSendMessage(message, CHAT_EDIT_MSG_REPAINT, nullptr, nullptr);
}

// The limit depends on the tab and on the length of the whisper name, so it must be recomputed
// when either changes. The control is given one more than the limit, as the name line is at
// creation.
void ChatWndSetMaxChars(ChatWnd* wnd) {
    const std::wstring name = ChatWndLineText(ChatWndChild(wnd, CHAT_CHILD_NAME));
    const uint32_t chars = wnd->tab < CHAT_TABS ? GmChatMaxMessageChars(wnd->tab, name.size()) : GM_CHAT_MESSAGE_CHARS;
    FrameSendMessage(ChatWndChild(wnd, CHAT_CHILD_MESSAGE), CTL_EDIT_MSG_SET_MAX_CHARS,
                     reinterpret_cast<void*>((uintptr_t)(chars + 1)), nullptr);
}

// The single place where state and tab change; other code should not set the two fields without
// coming through here. An unchanged pair returns at once, so a caller that needs the look applied
// again must first reset a field, as ChatWndBuildTabs does.
void ChatWndSetStateAndTab(ChatWnd* wnd, uint32_t state, uint32_t tab) {
    if (state == wnd->state && tab == wnd->tab)
        return;
    // The accepted states end at CHAT_STATE_ONCE, which leaves out CHAT_STATE_UNSET; that value
    // exists only before the first call.
    ASSERT_TEXT(state <= CHAT_STATE_ONCE, "state");
    ASSERT_TEXT(tab < CHAT_TABS, "tab");
    const GmChatWorld& world = ChatWndWorld();
    const bool open = state != CHAT_STATE_CLOSED;
    const bool whisper = tab == CHAT_TAB_WHISPER;
    const uint32_t id = wnd->frame;
    const uint32_t message = ChatWndChild(wnd, CHAT_CHILD_MESSAGE);
    FrameShow(ChatWndChild(wnd, CHAT_CHILD_FILTERS), state == CHAT_STATE_OPEN ? 1 : 0);
    FrameShow(message, open ? 1 : 0);
    // The name line is visible only on the whisper tab of an opened window. Other code uses its
    // visibility to decide where the focus goes.
    FrameShow(ChatWndChild(wnd, CHAT_CHILD_NAME), open && whisper ? 1 : 0);
    FrameShow(ChatWndChild(wnd, CHAT_CHILD_TABS), open ? 1 : 0);
    FrameShow(ChatWndChild(wnd, CHAT_CHILD_LOG), 1);
    FrameSendMessage(ChatWndChild(wnd, CHAT_CHILD_LOG), CHAT_LOG_MSG_FILTER_BAR,
                     reinterpret_cast<void*>(uintptr_t{state == CHAT_STATE_OPEN ? 1u : 0u}), nullptr);
    FrameApplyForm(id, !open ? L"" : whisper ? L"GmChat-NameAndMessage" : L"GmChat-MessageOnly");
    // CHAT_STATE_ONCE shows the lines but keeps the transparent procedure, so only CHAT_STATE_OPEN
    // gives the window its own background and hit area.
    FrameSetSubclass(id, wnd->stateSlot, state == CHAT_STATE_OPEN ? ChatWndPassProc : ChatWndTransparentProc, 0);
    FrameInvalidate(id);
    FrameInvalidateLayout(id);
    FrameSendMessage(ChatWndChild(wnd, CHAT_CHILD_STATE_BUTTON), CHAT_BUTTON_MSG_SET_STATE,
                     reinterpret_cast<void*>((uintptr_t)state), nullptr);
    FrameSendMessage(ChatWndChild(wnd, CHAT_CHILD_TABS), CHAT_TABS_MSG_SET_STATE,
                     reinterpret_cast<void*>((uintptr_t)state), nullptr);
    // The whisper prompt wins over the outpost one. With neither due, the pointer stays null and
    // the line is given no hint.
    const CodedString* prompt = nullptr;
    if (whisper)
        prompt = world.text(CHAT_WND_WHISPER_PROMPT);
    else if (world.onOutpost() && world.prefFlag(CHAT_PREF_FLAG_OUTPOST_HINT))
        prompt = world.text(CHAT_WND_OUTPOST_PROMPT);
    FrameSendMessage(message, CTL_EDIT_MSG_SET_HINT, const_cast<CodedString*>(prompt), nullptr);
    FrameSendMessage(message, CHAT_EDIT_MSG_REPAINT, nullptr, nullptr);

    const uint32_t oldState = wnd->state;
    const uint32_t oldTab = wnd->tab;
    // The fields are stored before the calls below because the limit and the validation read
    // wnd->tab. It also matters for the page selection: if that comes back as a selected
    // notification, the same state and tab are found here and the nested call returns at once.
    wnd->state = state;
    wnd->tab = tab;
    ChatWndSetMaxChars(wnd);
    ChatWndValidate(wnd);
    if (tab != oldTab)
        FrameSendMessage(ChatWndChild(wnd, CHAT_CHILD_TABS), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)tab),
                         nullptr);
    // The first call always stores the state, since the old one was unset. The tab is stored only
    // when it replaces a real one, so the choice made at creation leaves the preference alone.
    if (state != oldState)
        world.setPrefValue(CHAT_PREF_VALUE_STATE, state);
    if (oldTab != CHAT_TABS && tab != oldTab)
        world.setPrefValue(CHAT_PREF_VALUE_TAB, tab);
}

// The state to use when a key or a whisper needs the line. A closed window opens for one message
// and closes again afterwards, while one that is already open keeps its state.
uint32_t ChatWndOpenState(const ChatWnd* wnd) {
    return wnd->state == CHAT_STATE_CLOSED || wnd->state == CHAT_STATE_UNSET ? CHAT_STATE_ONCE : wnd->state;
}

// Replaces the tab control with a fresh one, because labels and disabled tabs depend on observing
// and on the guild. Called at creation and again whenever one of those inputs may have changed.
void ChatWndBuildTabs(ChatWnd* wnd) {
    const GmChatWorld& world = ChatWndWorld();
    const uint32_t id = wnd->frame;
    int32_t selected = (int32_t)CHAT_TABS;
    int shown = 1;
    // Selection and visibility have to be read before the old control is destroyed. At creation
    // there is none, and selected stays at CHAT_TABS, which ChatWndTabUsable refuses.
    if (const uint32_t old = ChatWndChild(wnd, CHAT_CHILD_TABS)) {
        FrameSendMessage(old, CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
        shown = FrameIsShown(old) ? 1 : 0;
        FrameDestroy(old);
    }
    const uint32_t tabs = FrameCreate(id, 0, CHAT_CHILD_TABS, ChatTabsProc, nullptr, nullptr);
    FrameSetLayer(tabs, -1);
    FrameApplyForm(id, L"GmChat");
    const bool observing = world.observing();
    for (uint32_t tab : s_chatWndTabOrder) {
        const CodedString* label = world.text(GmChatTabLabel(tab, observing));
        CtlPageAddPage(tabs, const_cast<CodedString*>(label), 0, (int32_t)tab, nullptr, nullptr);
        if (GmChatTabIsDisabled(tab, observing, wnd->hasGuild))
            FrameSendMessage(tabs, CTL_PAGE_MSG_DISABLE_TAB, reinterpret_cast<void*>((uintptr_t)tab), nullptr);
    }
    // The control reports the selection as a signed number, so a negative one is ruled out before
    // the cast. A page that is now disabled is not selected again.
    if (selected >= 0 && ChatWndTabUsable(wnd, (uint32_t)selected))
        FrameSendMessage(tabs, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)selected), nullptr);
    FrameShow(tabs, shown);
    // During creation the state is still unset and this part is skipped; ChatWndCreate picks the
    // state and tab itself.
    if (wnd->state != CHAT_STATE_UNSET) {
        const uint32_t state = wnd->state;
        const uint32_t previous = wnd->tab;
        const uint32_t tab = ChatWndChooseTab(wnd, previous);
        wnd->tab = CHAT_TABS;  // the new page gets its look and selection again
        ChatWndSetStateAndTab(wnd, state, tab);
        // The placeholder tab set above keeps ChatWndSetStateAndTab from storing the preference,
        // so a forced change is stored here. If tab 2 was current, is now disabled and 0 is
        // usable, 0 is written; if 2 is still usable, nothing is.
        if (previous != CHAT_TABS && tab != previous)
            world.setPrefValue(CHAT_PREF_VALUE_TAB, tab);
    }
}

// Gives up the focus. A window opened for one message closes with it, while a fully open one
// stays.
void ChatWndCloseLine(ChatWnd* wnd) {
    FrameSetFocus(0);
    if (wnd->state == CHAT_STATE_ONCE)
        ChatWndSetStateAndTab(wnd, CHAT_STATE_CLOSED, wnd->tab);
}

void ChatWndFocusMessage(ChatWnd* wnd) {
    FrameSetFocus(ChatWndChild(wnd, CHAT_CHILD_MESSAGE));
}

// Switches to the whisper tab, clears the message and puts the focus where typing should go on. A
// null or empty name keeps what the name line already holds, and only if that is empty does the
// name line get the focus.
void ChatWndWhisper(ChatWnd* wnd, const wchar_t* name) {
    if (!ChatWndTabUsable(wnd, CHAT_TAB_WHISPER))
        return;
    ChatWndSetStateAndTab(wnd, ChatWndOpenState(wnd), CHAT_TAB_WHISPER);
    const uint32_t nameLine = ChatWndChild(wnd, CHAT_CHILD_NAME);
    ChatWndSetLineText(ChatWndChild(wnd, CHAT_CHILD_MESSAGE), L"");
    if (name && name[0]) {
        while (*name == L' ' || (*name >= L'\t' && *name <= L'\r'))
            ++name;
        // Reduces a displayed name to the bare one: from "Test Hero [ab]" the cut at the bracket
        // leaves "Test Hero ", and the loop below drops the trailing space. The trimming has to
        // follow the cut, which is what exposes that space.
        std::wstring cut = name;
        const size_t stop = cut.find_first_of(L"([");
        if (stop != std::wstring::npos)
            cut.resize(stop);
        while (!cut.empty() && cut.back() == L' ')
            cut.pop_back();
        if (cut.size() > GM_CHAT_WHISPER_NAME_CHARS)
            cut.resize(GM_CHAT_WHISPER_NAME_CHARS);
        ChatWndSetLineText(nameLine, cut.c_str());
    } else if (ChatWndLineText(nameLine).empty()) {
        FrameSetFocus(nameLine);
        ChatWndSetMaxChars(wnd);
        return;
    }
    // The name may just have changed, and the message limit depends on its length.
    ChatWndSetMaxChars(wnd);
    ChatWndFocusMessage(wnd);
}

// An unusable tab leaves everything as it was, including the typed text. The whisper tab goes
// through ChatWndWhisper because it may have to ask for a name first; the others clear the message
// and focus its line.
void ChatWndSelectTab(ChatWnd* wnd, uint32_t tab) {
    if (!ChatWndTabUsable(wnd, tab))
        return;
    if (tab == CHAT_TAB_WHISPER) {
        ChatWndWhisper(wnd, nullptr);
        return;
    }
    ChatWndSetStateAndTab(wnd, ChatWndOpenState(wnd), tab);
    ChatWndSetLineText(ChatWndChild(wnd, CHAT_CHILD_MESSAGE), L"");
    ChatWndFocusMessage(wnd);
}

void ChatWndBroadcast(uint32_t msgId, void* param) {
    FrameBroadcastMessage(msgId, param, nullptr);
}

// Runs a command of the client's; false when the text is to be sent.
bool ChatWndRunCommand(ChatWnd* wnd, const wchar_t* message, const std::wstring& name) {
    const GmChatWorld& world = ChatWndWorld();
    // The context borrows the characters of name, which the caller keeps alive through the call.
    const GmChatCommandContext context = {world.gameMaster(), world.selectedAgent() != 0, wnd->tab, name.c_str()};
    const GmChatCommand command = GmChatParseCommand(message, context);
    switch (command.kind) {
    case GM_CHAT_COMMAND_CHAT_DUMP:
        world.dumpLog();
        return true;
    case GM_CHAT_COMMAND_EXAMINE:
        ChatWndBroadcast(CHAT_UI_EXAMINE, nullptr);
        return true;
    case GM_CHAT_COMMAND_TOGGLE_EXAMINE:
        ChatWndBroadcast(CHAT_UI_TOGGLE_EXAMINE, nullptr);
        return true;
    // The command counts as handled even when no address can be built, so the typed text is not
    // sent as chat instead.
    case GM_CHAT_COMMAND_WIKI: {
        char address[CHAT_WND_URL_CHARS] = {};
        if (world.wikiAddress(command.argument.c_str(), address, CHAT_WND_URL_CHARS))
            ChatWndBroadcast(CHAT_UI_OPEN_URL, address);
        return true;
    }
    case GM_CHAT_COMMAND_REPORT: {
        GmChatReport report = {0, name.c_str()};
        ChatWndBroadcast(CHAT_UI_REPORT, &report);
        return true;
    }
    case GM_CHAT_COMMAND_HELP:
        ChatWndBroadcast(CHAT_UI_HELP, nullptr);
        return true;
    case GM_CHAT_COMMAND_NONE:
    default:
        return false;
    }
}

// Composes the line with its tab and name and sends it. Callers validate first: this method does
// not look at failureFlags. Clearing the line and closing the window are also left to the caller.
void ChatWndSend(ChatWnd* wnd) {
    const GmChatWorld& world = ChatWndWorld();
    const std::wstring message = ChatWndLineText(ChatWndChild(wnd, CHAT_CHILD_MESSAGE));
    const std::wstring name = ChatWndLineText(ChatWndChild(wnd, CHAT_CHILD_NAME));
    wchar_t full[GM_CHAT_FULL_TEXT_CHARS] = {};
    GmChatCompose(wnd->tab, message.c_str(), name.c_str(), full);
    if (!GmChatIsSendable(message.c_str(), full))
        return;
    // Added before the command check, so client commands can be recalled with the arrow keys as
    // well as sent texts.
    world.historyAdd(message.c_str());
    if (message[0] == L'/' && ChatWndRunCommand(wnd, message.c_str(), name))
        return;
    // Only a text starting with a slash carries a target, and only while an agent is selected;
    // ordinary chat is sent with 0.
    const uint32_t target = message[0] == L'/' && world.selectedAgent() ? world.target() : 0;
    if (!wnd->tabPrefStored) {
        wnd->tabPrefStored = true;
        world.setPrefValue(CHAT_PREF_VALUE_TAB, wnd->tab);
    }
    world.send(full, target);
    // The outpost hint lasts until the first text sent there. Clearing the flag stops later state
    // changes from setting the hint again, and the message removes the one on show.
    if (world.onOutpost() && world.prefFlag(CHAT_PREF_FLAG_OUTPOST_HINT)) {
        world.setPrefFlag(CHAT_PREF_FLAG_OUTPOST_HINT, 0);
        FrameSendMessage(ChatWndChild(wnd, CHAT_CHILD_MESSAGE), CTL_EDIT_MSG_SET_HINT, nullptr, nullptr);
    }
}

// A key of one of the lines; true when the window took it.
bool ChatWndLineKey(ChatWnd* wnd, uint32_t code, const FrameMsgKey& key) {
    const GmChatWorld& world = ChatWndWorld();
    const uint32_t line = ChatWndChild(wnd, code);
    const bool empty = ChatWndLineText(line).empty();
    // Hot keys act as tab switches only in an empty line and with Shift held. Once there is text,
    // the same key is left to be typed.
    const uint32_t hotTab = GmChatTabFromHotKey(key.key);
    if (empty && hotTab < CHAT_TABS && (key.modifiers & CHAT_WND_MOD_SHIFT)) {
        ChatWndSelectTab(wnd, hotTab);
        // The key press is followed by its character, which would land in the newly focused line.
        // The hook brings that character to ChatProc, which drops it and removes the hook; the
        // flag prevents a second registration.
        if (!wnd->keyHook) {
            wnd->keyHook = true;
            FrameRegisterKeyHook(wnd->frame, CHAT_WND_KEY_HOOK_FLAGS);
        }
        return true;
    }
    if (code == CHAT_CHILD_MESSAGE) {
        switch (key.key) {
        case CTL_KEY_ESCAPE:
            ChatWndSetLineText(line, L"");
            world.historyStop();
            ChatWndCloseLine(wnd);
            return true;
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            // Checked again on Enter so the decision rests on the text as it is now. A refused
            // text still consumes the key, and the line stays open for correction.
            ChatWndValidate(wnd);
            if (wnd->failureFlags)
                return true;
            ChatWndSend(wnd);
            // Sending runs commands and broadcasts that reach other code, so the line is checked
            // for existence before it is cleared.
            if (FrameIsValid(line))
                ChatWndSetLineText(line, L"");
            world.historyStop();
            ChatWndCloseLine(wnd);
            return true;
        case CTL_KEY_TAB:
            if (FrameIsShown(ChatWndChild(wnd, CHAT_CHILD_NAME)))
                FrameSetFocus(ChatWndChild(wnd, CHAT_CHILD_NAME));
            return true;
        case CTL_KEY_UP:
        case CTL_KEY_DOWN: {
            // A null entry means there is nothing further in that direction, and the line keeps
            // its text. A recalled entry is validated again because the tab or map may differ from
            // when it was typed.
            const wchar_t* entry = key.key == CTL_KEY_UP ? world.historyOlder() : world.historyNewer();
            if (entry) {
                ChatWndSetLineText(line, entry);
                ChatWndValidate(wnd);
            }
            return true;
        }
        default:
            return false;
        }
    }
    // The keys of the name line: Enter moves on to the message once a name is present and closes
    // the line when it is empty. Unlike in the message line, Escape keeps the text.
    switch (key.key) {
    case CTL_KEY_ESCAPE:
        ChatWndCloseLine(wnd);
        return true;
    case CTL_KEY_ENTER:
    case CTL_KEY_NUMPAD_ENTER:
        if (empty)
            ChatWndCloseLine(wnd);
        else
            ChatWndFocusMessage(wnd);
        return true;
    case CTL_KEY_TAB:
        ChatWndFocusMessage(wnd);
        return true;
    default:
        return false;
    }
}

// Appends text from elsewhere to the message line. A closed window is opened fully, not for one
// message, and the focus is left alone.
void ChatWndInsert(ChatWnd* wnd, const wchar_t* text) {
    if (!text)
        return;
    if (wnd->state == CHAT_STATE_CLOSED)
        ChatWndSetStateAndTab(wnd, CHAT_STATE_OPEN, wnd->tab);
    const uint32_t message = ChatWndChild(wnd, CHAT_CHILD_MESSAGE);
    std::wstring line = ChatWndLineText(message);
    // Exactly 120 characters still fit: 100 typed plus 20 inserted is accepted, 21 is not. A text
    // that is too long is dropped whole with a notice, never cut.
    if (line.size() + wcslen(text) > CHAT_WND_INSERT_LIMIT) {
        ChatWndWorld().showMessage(CHAT_WND_NOTICE_CHANNEL, CHAT_TEXT_TOO_LONG);
        return;
    }
    line += text;
    ChatWndSetLineText(message, line.c_str());
    ChatWndSetMaxChars(wnd);
    ChatWndValidate(wnd);
}

void ChatWndNotify(ChatWnd* wnd, const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case CHAT_CHILD_STATE_BUTTON:
        // Any state other than closed counts as open here, so the button also closes a window
        // opened for one message.
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            ChatWndSetStateAndTab(wnd, wnd->state == CHAT_STATE_CLOSED ? CHAT_STATE_OPEN : CHAT_STATE_CLOSED, wnd->tab);
        return;
    case CHAT_CHILD_LOG:
        if (notify.notifyId == CHAT_LOG_NOTIFY_WHISPER)
            ChatWndWhisper(wnd, static_cast<const wchar_t*>(notify.param));
        return;
    case CHAT_CHILD_TABS:
        if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            // The page code travels in the pointer value itself and is not an address.
            const uint32_t tab = (uint32_t) reinterpret_cast<uintptr_t>(notify.param);
            ASSERT_TEXT(tab < CHAT_TABS, "pageCode < CHAT_TABS");
            ChatWndSetStateAndTab(wnd, wnd->state, tab);
            const uint32_t name = ChatWndChild(wnd, CHAT_CHILD_NAME);
            if (tab == CHAT_TAB_WHISPER && ChatWndLineText(name).empty())
                FrameSetFocus(name);
            else
                ChatWndFocusMessage(wnd);
        }
        return;
    case CHAT_CHILD_MESSAGE:
    case CHAT_CHILD_NAME:
        // The out value is set to 1 only when the window took the key. Otherwise it is left
        // untouched, so the line can handle the key as ordinary input.
        if (notify.notifyId == CHAT_EDIT_NOTIFY_KEY && notify.param && notify.out) {
            if (ChatWndLineKey(wnd, notify.childCode, *static_cast<const FrameMsgKey*>(notify.param)))
                *static_cast<int*>(notify.out) = 1;
        } else if (notify.notifyId == CHAT_EDIT_NOTIFY_COLOR && notify.out && notify.childCode == CHAT_CHILD_MESSAGE &&
                   wnd->tab < CHAT_TABS) {
            const std::wstring message = ChatWndLineText(ChatWndChild(wnd, CHAT_CHILD_MESSAGE));
            *static_cast<uint32_t*>(notify.out) = GmChatLineColor(wnd->tab, wnd->failureFlags, message.c_str());
        } else if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            // A longer or shorter name changes how much room the message has, so the limit is
            // refreshed before validating.
            if (notify.childCode == CHAT_CHILD_NAME)
                ChatWndSetMaxChars(wnd);
            ChatWndValidate(wnd);
        }
        return;
    default:
        return;
    }
}

// The broadcast names only the set's start; its length comes from the store.
void ChatWndSetNameSet(ChatWnd* wnd) {
    std::vector<wchar_t> set;
    ChatWndWorld().nameSet(&set);
    // An empty vector may have a null data pointer, so an empty literal stands in for it, with a
    // count of 0.
    const CtlEditCandidates candidates = {set.empty() ? L"" : set.data(), 0, (uint32_t)set.size()};
    FrameSendMessage(ChatWndChild(wnd, CHAT_CHILD_NAME), CTL_EDIT_MSG_SET_CANDIDATES,
                     const_cast<CtlEditCandidates*>(&candidates), nullptr);
}

// Puts a line's unsent text back; true when it had the focus.
bool ChatWndRestoreLine(uint32_t edit, bool name) {
    std::wstring text;
    bool hadFocus = false;
    // A stored but empty text counts as nothing to restore, and its focus is not brought back
    // either.
    if (!ChatWndWorld().loadLine(name, &text, &hadFocus) || text.empty())
        return false;
    ChatWndSetLineText(edit, text.c_str());
    return hadFocus;
}

// Builds the children, restores their text and then applies the stored state and tab. The order
// matters: the name decides whether the whisper tab can be kept, the pages must exist before a tab
// is chosen, and the state slot must be filled before ChatWndSetStateAndTab changes it.
void ChatWndCreate(const FrameMsgHdr* hdr) {
    const uint32_t id = hdr->frameId;
    ChatWnd* wnd = CtlInstanceCreate<ChatWnd>(hdr);
    wnd->frame = id;
    const GmChatWorld& world = ChatWndWorld();
    FrameCreate(id, CHAT_WND_BUTTON_STYLES, CHAT_CHILD_STATE_BUTTON, ChatButtonProc, nullptr, nullptr);
    const uint32_t message = FrameCreate(id, CHAT_WND_MESSAGE_STYLES, CHAT_CHILD_MESSAGE, UiCtlEditProc, nullptr, nullptr);
    FrameSubclass(message, ChatEditProc, 0);
    const uint32_t name = FrameCreate(id, CHAT_WND_NAME_STYLES, CHAT_CHILD_NAME, UiCtlEditAutoCompleteProc, nullptr, nullptr);
    FrameSubclass(name, ChatEditProc, 0);
    FrameSendMessage(name, CTL_EDIT_MSG_SET_MAX_CHARS, reinterpret_cast<void*>(uintptr_t{GM_CHAT_WHISPER_NAME_CHARS + 1}),
                     nullptr);
    FrameSendMessage(name, CTL_EDIT_MSG_SET_HINT, const_cast<CodedString*>(world.text(CHAT_WND_NAME_PROMPT)), nullptr);
    FrameCreate(id, 0, CHAT_CHILD_FILTERS, ChatFiltersProc, nullptr, nullptr);
    const uint32_t log = FrameCreate(id, FRAME_STYLE_HIDDEN, CHAT_CHILD_LOG, ChatLogProc, nullptr, nullptr);
    FrameSetLayer(log, -1);
    FrameApplyForm(id, L"GmChat");
    const bool messageFocus = ChatWndRestoreLine(message, false);
    const bool nameFocus = ChatWndRestoreLine(name, true);
    // An unsent name from the previous window takes precedence; the last whisper name only fills a
    // line that is still empty.
    if (ChatWndLineText(name).empty()) {
        if (const wchar_t* last = world.lastWhisperName())
            ChatWndSetLineText(name, last);
    }
    ChatWndBuildTabs(wnd);
    wnd->stateSlot = FrameSubclass(id, ChatWndPassProc, 0);

    // Stored preferences are not assumed to be in range. A state above CHAT_STATE_ONCE becomes
    // closed, and a tab number that is too large becomes 0 below.
    uint32_t state = world.prefValue(CHAT_PREF_VALUE_STATE);
    if (state > CHAT_STATE_ONCE)
        state = CHAT_STATE_CLOSED;
    uint32_t tab = world.prefValue(CHAT_PREF_VALUE_TAB);
    // Without a name the whisper tab could not send anything, so the window starts on tab 0
    // instead.
    if (tab == CHAT_TAB_WHISPER && ChatWndLineText(name).empty())
        tab = 0;
    tab = ChatWndChooseTab(wnd, tab < CHAT_TABS ? tab : 0);
    // While the outpost hint is still pending, a closed window opens for one message so the hint
    // can be seen.
    if (state == CHAT_STATE_CLOSED && world.onOutpost() && world.prefFlag(CHAT_PREF_FLAG_OUTPOST_HINT))
        state = CHAT_STATE_ONCE;
    ChatWndSetStateAndTab(wnd, state, tab);

    // The focus is returned only after the state has decided which lines are shown. If both lines
    // claim it, the message line wins.
    if (messageFocus)
        FrameSetFocus(message);
    else if (nameFocus)
        FrameSetFocus(name);
    ChatWndSetNameSet(wnd);
    for (uint32_t t = 0; t < CHAT_TABS; ++t)
        FrameRegisterKey(id, GmChatTabHotKey(t), CHAT_WND_KEY_SHIFT_ONLY);
    FrameRegisterKey(id, CHAT_KEY_ACTION_COMMAND, CHAT_WND_KEY_ANY_MODIFIERS);
    for (uint32_t msg : s_chatWndUiMessages)
        FrameRegisterBroadcast(id, msg);
}

void ChatWndUiMessage(ChatWnd* wnd, uint32_t msgId, void* param) {
    switch (msgId) {
    case CHAT_UI_NAME_SET:
        ChatWndSetNameSet(wnd);
        return;
    case CHAT_UI_GUILD_SET:
    case CHAT_UI_GUILD_CLEARED:
        // Must be updated before the rebuild, which reads it to disable tabs.
        wnd->hasGuild = msgId == CHAT_UI_GUILD_SET;
        ChatWndBuildTabs(wnd);
        return;
    case CHAT_LOG_UI_FLAG_CHANGED: {
        // The parameter is the preference's number carried in the pointer. Only the listed numbers
        // cause a rebuild; a change to any other is ignored.
        const uint32_t pref = (uint32_t) reinterpret_cast<uintptr_t>(param);
        if (pref == 4 || (pref >= 7 && pref <= 10))
            ChatWndBuildTabs(wnd);
        return;
    }
    case CHAT_UI_INSERT:
        ChatWndInsert(wnd, static_cast<const wchar_t*>(param));
        return;
    default:
        return;
    }
}

}  // namespace

// Cases that handle a message return 1, and those that break fall through to FrameDefProc. The
// instance exists only between create and destroy, so notifications and broadcasts check the
// stored pointer first.
int ChatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ChatWndCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (*hdr->param)
            for (uint32_t msg : s_chatWndUiMessages)
                FrameUnregisterBroadcast(id, msg);
        CtlInstanceDestroy<ChatWnd>(hdr);
        return 1;
    case FRAME_MSG_CHAR: {
        // The designator that switched the tab is not typed.
        ChatWnd* wnd = CtlInstanceFromMsg<ChatWnd>(hdr);
        if (wnd->keyHook) {
            wnd->keyHook = false;
            FrameUnregisterKeyHook(id);
            return 1;
        }
        break;
    }
    case FRAME_MSG_KEY_DOWN: {
        ChatWnd* wnd = CtlInstanceFromMsg<ChatWnd>(hdr);
        const auto* key = static_cast<const FrameMsgKey*>(param);
        // While the hook waits for the character, key presses are left to the default handling, so
        // the same press cannot switch the tab a second time.
        if (wnd->keyHook)
            break;
        const uint32_t tab = GmChatTabFromHotKey(key->key);
        if (tab < CHAT_TABS) {
            ChatWndSelectTab(wnd, tab);
            return 1;
        }
        // Opens the line with a slash already typed, replacing any earlier text but keeping the
        // current tab.
        if (key->key == CHAT_KEY_ACTION_COMMAND) {
            ChatWndSetStateAndTab(wnd, ChatWndOpenState(wnd), wnd->tab);
            ChatWndSetLineText(ChatWndChild(wnd, CHAT_CHILD_MESSAGE), L"/");
            ChatWndFocusMessage(wnd);
            return 1;
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The line can still be read at this point, so its text and focus are saved for the next
        // window. This needs no instance and therefore comes before the check below.
        if (notify->notifyId == FRAME_NOTIFY_DESTROYING &&
            (notify->childCode == CHAT_CHILD_MESSAGE || notify->childCode == CHAT_CHILD_NAME)) {
            const std::wstring text = ChatWndLineText(notify->frameId);
            ChatWndWorld().saveLine(notify->childCode == CHAT_CHILD_NAME, text.c_str(),
                                    FrameGetFocus() == notify->frameId);
            return 1;
        }
        if (*hdr->param)
            ChatWndNotify(CtlInstanceFromMsg<ChatWnd>(hdr), *notify);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = {measure->availWidth, measure->availHeight};
        return 1;
    }
    case CHAT_MSG_CLOSE: {
        ChatWnd* wnd = CtlInstanceFromMsg<ChatWnd>(hdr);
        ChatWndSetStateAndTab(wnd, CHAT_STATE_CLOSED, wnd->tab);
        return 1;
    }
    case CHAT_MSG_FOCUS: {
        ChatWnd* wnd = CtlInstanceFromMsg<ChatWnd>(hdr);
        const uint32_t name = ChatWndChild(wnd, CHAT_CHILD_NAME);
        const uint32_t message = ChatWndChild(wnd, CHAT_CHILD_MESSAGE);
        // A missing whisper name is asked for first. When neither line is shown, the focus stays
        // where it is.
        if (FrameIsShown(name) && ChatWndLineText(name).empty())
            FrameSetFocus(name);
        else if (FrameIsShown(message))
            FrameSetFocus(message);
        return 1;
    }
    case CHAT_MSG_IS_CLOSED:
        if (out)
            *static_cast<uint32_t*>(out) = CtlInstanceFromMsg<ChatWnd>(hdr)->state == CHAT_STATE_CLOSED ? 1 : 0;
        return 1;
    case CHAT_MSG_OPEN:
    case CHAT_MSG_OPEN_ONCE: {
        ChatWnd* wnd = CtlInstanceFromMsg<ChatWnd>(hdr);
        // Acts only on a closed window, so CHAT_MSG_OPEN does not turn one opened for a single
        // message into a fully open one.
        if (wnd->state == CHAT_STATE_CLOSED)
            ChatWndSetStateAndTab(wnd, hdr->msgId == CHAT_MSG_OPEN ? CHAT_STATE_OPEN : CHAT_STATE_ONCE, wnd->tab);
        return 1;
    }
    case CHAT_MSG_WHISPER:
        ChatWndWhisper(CtlInstanceFromMsg<ChatWnd>(hdr), static_cast<const wchar_t*>(param));
        return 1;
    default:
        // Broadcasts such as CHAT_UI_INSERT have numbers from 0x10000000 up. They are ignored by
        // the window until its instance exists.
        if (hdr->msgId >= 0x10000000u && *hdr->param) {
            ChatWndUiMessage(CtlInstanceFromMsg<ChatWnd>(hdr), hdr->msgId, param);
            return 1;
        }
        break;
    }
    return FrameDefProc(hdr, param, out);
}

bool GmChatIsActionKeyDown() {
    return GmChatIsActionKeyDownIn(FrameIsKeyDown);
}

// Several keys may be bound to the action, and one held key is enough. The index starts at 0 and
// is handed back to FrameEnumRemappedKeys on each pass as its position in the list; with no key
// bound the result is false.
bool GmChatIsActionKeyDownIn(bool (*keyDown)(uint32_t osKey)) {
    if (ChatWndWorld().observing())
        return false;
    uint32_t index = 0;
    uint32_t osKey = 0;
    while (FrameEnumRemappedKeys(CHAT_KEY_ACTION_REPORT, &index, &osKey)) {
        if (keyDown(osKey))
            return true;
    }
    return false;
}
