// The chat log's questions answered by the game: the chat-log store and
// filter, the preferences, the account client's build codes, the players
// and the agent view, and the game text.
#include <algorithm>
#include <string>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "game/account/accountcli.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charplayer.h"
#include "game/comm/comm.h"
#include "game/const/consttime.h"
#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/chat/gmchatlogwnd.h"
#include "game/ui/game/chat/gmchatwnd.h"
#include "game/net/cli/gcapi.h"
#include "base/services/url.h"

namespace {

// Connects the chat log and the chat window to the game through two constant tables of functions,
// handed out by GmChatLogGameWorld and GmChatGameWorld. Some entries are the game's own functions;
// the wrappers here adapt others by converting arguments, checking results or choosing a text id.
// A record function encodes sender and text into s_chatWorldRecord, and ChatWorldLineText joins an
// optional time and a coded text in s_chatWorldLine. Two buffers let a record's text be passed on
// to the line without being overwritten, but both are reused, so a result has to be used before
// the next call that writes its buffer.
constexpr uint32_t CHAT_WORLD_TEXT_SAYS = 1643;
constexpr uint32_t CHAT_WORLD_TEXT_OBSERVER_SAYS = 1644;
constexpr uint32_t CHAT_WORLD_TEXT_TAGGED_NAME = 2067;
constexpr uint32_t CHAT_WORLD_TEXT_ALLIANCE_SAYS = 36304;
constexpr uint32_t CHAT_WORLD_TEXT_WHISPER_ERROR = 57736;
constexpr uint32_t CHAT_WORLD_TEXT_TIME = 100270;
constexpr uint32_t CHAT_WORLD_TEXT_EMPTY = 1;
constexpr uint32_t CHAT_WORLD_TIME_COLOR = 0xC8FFFFFF;
constexpr uint32_t CHAT_WORLD_SKILL_DISCLAIMER = 75648;
constexpr uint32_t CHAT_WORLD_EQUIP_DISCLAIMER = 75647;

TextWordArray s_chatWorldLine;
TextWordArray s_chatWorldRecord;

bool ChatWorldTypeFiltered(uint32_t commType) {
    return ChatCommTypeGetPref(commType) != 0;
}

// ChatFilterText takes a writable array and no length, so the text is copied out with a terminator
// and read back up to the first null. Anything after a null inside the string is dropped.
void ChatWorldFilter(std::wstring* text) {
    std::vector<wchar_t> buffer(text->begin(), text->end());
    buffer.push_back(0);
    ChatFilterText(buffer.data(), PrefGetChatFilterLevel());
    text->assign(buffer.data());
}

int ChatWorldTemplateType(const wchar_t* code) {
    AccountTemplateDataSkill skill = {};
    AccountTemplateDataEquip equip = {};
    const uint32_t type = AccountCliTemplateDecode(code, &skill, &equip);
    return type < ACCOUNT_TEMPLATE_TYPES ? (int)type : -1;
}

// Goes from sender text to name, player and agent, and gives 0 as soon as a step fails. A player
// can have an agent id that AvValidate refuses; that also gives 0.
uint32_t ChatWorldAgentOfPlayer(const wchar_t* sender) {
    wchar_t name[21] = {};
    ChatExtractName(name, sender, 21);
    const uint32_t player = CharCliPlayerFindByName(name);
    const uint32_t agent = player ? CharCliPlayerGetAgentId(player) : 0;
    return agent && AvValidate(agent) ? agent : 0;
}

const CodedString* ChatWorldLineText(const CodedString* coded, uint32_t commType, uint64_t fileTime) {
    if (PrefGetFlag(CHAT_PREF_TIMESTAMPS)) {
        // The colour goes into the template as decimal text: 0xC8FFFFFF becomes 3372220415. No
        // 32-bit value needs more than ten digits, so 12 places are enough with the terminator.
        wchar_t color[12];
        swprintf(color, 12, L"%u", CHAT_WORLD_TIME_COLOR);
        const wchar_t* time = ConstTimeFormatTimeOfDay(fileTime, OsTimeGetFormatFlags());
        TextBufferEncode(&s_chatWorldLine, CHAT_WORLD_TEXT_TIME,
                         {{TEXT_PARAM_STR1, color}, {TEXT_PARAM_CODED1 + 1, TextEncode(8, {{TEXT_PARAM_STR1, time}})}});
        TextBufferAppend(&s_chatWorldLine, 8, {{TEXT_PARAM_STR1, L" "}});
    } else {
        // The buffer keeps its content between calls and the code below appends, so even without a
        // time it has to be started anew, or the previous line would stay in front.
        TextBufferEncodeId(&s_chatWorldLine, CHAT_WORLD_TEXT_EMPTY);
    }
    if (commType == COMM_CHANNEL_WHISPER_ERROR)
        TextBufferAppendId(&s_chatWorldLine, CHAT_WORLD_TEXT_WHISPER_ERROR);
    return TextBufferAppendCoded(&s_chatWorldLine, coded);
}

const CodedString* ChatWorldAgentLine(const void* record) {
    const auto* line = static_cast<const CommAgentChatLine*>(record);
    if (!line->text || !line->name)
        return nullptr;
    return TextBufferEncode(&s_chatWorldRecord, CHAT_WORLD_TEXT_SAYS,
                            {{TEXT_PARAM_STR1, line->name}, {TEXT_PARAM_CODED1 + 1, line->text}});
}

const CodedString* ChatWorldNamedLine(const void* record) {
    const auto* line = static_cast<const CommNamedChatLine*>(record);
    if (!line->text || !line->sender)
        return nullptr;
    if (!line->tag || !line->tag[0])
        return TextBufferEncode(&s_chatWorldRecord, CHAT_WORLD_TEXT_SAYS,
                                {{TEXT_PARAM_STR1, line->sender}, {TEXT_PARAM_CODED1 + 1, line->text}});
    // The tagged name is an encoded text of its own, so it needs a second buffer and goes into the
    // coded slot, where an untagged sender uses the string slot. The local buffer has to outlive
    // the encoding below.
    TextWordArray tagged;
    const CodedString* name = TextBufferEncode(&tagged, CHAT_WORLD_TEXT_TAGGED_NAME,
                                               {{TEXT_PARAM_STR1, line->sender}, {TEXT_PARAM_STR1 + 1, line->tag}});
    return TextBufferEncode(&s_chatWorldRecord, CHAT_WORLD_TEXT_SAYS,
                            {{TEXT_PARAM_CODED1, name}, {TEXT_PARAM_CODED1 + 1, line->text}});
}

const CodedString* ChatWorldPlayerLine(const void* record) {
    const auto* line = static_cast<const CommPlayerChatLine*>(record);
    if (!line->text)
        return nullptr;
    const wchar_t* sender = CharCliPlayerGetName(line->player);
    uint32_t textId = CHAT_WORLD_TEXT_SAYS;
    // The observer text needs both the observer channel and a client that is observing; otherwise
    // the channel goes on to the next test.
    if (line->channel == COMM_CHANNEL_OBSERVER && MissionCliIsObserver())
        textId = CHAT_WORLD_TEXT_OBSERVER_SAYS;
    else if (line->channel == 1)
        textId = CHAT_WORLD_TEXT_ALLIANCE_SAYS;
    // A player without a name still gets a line, with an empty sender, whereas the two functions
    // above return null when the name is missing.
    return TextBufferEncode(&s_chatWorldRecord, textId,
                            {{TEXT_PARAM_STR1, sender ? sender : L""}, {TEXT_PARAM_CODED1 + 1, line->text}});
}

const CodedString* ChatWorldDisclaimer(uint32_t templateType) {
    return TextEncodeId(templateType == ACCOUNT_TEMPLATE_TYPE_SKILL ? CHAT_WORLD_SKILL_DISCLAIMER
                                                                    : CHAT_WORLD_EQUIP_DISCLAIMER);
}

void ChatWorldSetLive(bool live) {
    if (live)
        ChatLogSetLive();
    else
        ChatLogHold();
}

void ChatWorldSetTypeFiltered(uint32_t commType, bool filtered) {
    const uint32_t pref = ChatCommTypeGetPrefId(commType);
    ASSERT_TEXT(pref != PREF_FLAGS, "PREF_FLAGS != prefFilterFlag");
    PrefSetFlag(pref, filtered ? 1 : 0);
}

// Entries are matched to the members of GmChatLogWorld by position, so their order has to follow
// its declaration. Two entries of the same signature could be swapped and still compile.
const GmChatLogWorld s_chatGameWorld = {
    ChatLogGetEntry,
    ChatWorldTypeFiltered,
    ChatWorldFilter,
    ChatWorldTemplateType,
    ChatWorldAgentOfPlayer,
    AvSetSelectedAgent,
    ChatWorldLineText,
    ChatWorldAgentLine,
    ChatWorldNamedLine,
    ChatWorldPlayerLine,
    ChatWorldDisclaimer,
    TimeGetCurrentFileTime,
    TextGetLanguage,
    ChatWorldSetLive,
    ChatWorldSetTypeFiltered,
    TextEncodeId,
    MissionCliIsObserver,
};

constexpr unsigned CHAT_WORLD_WIKI_URL = 20;
constexpr unsigned CHAT_WORLD_SEARCH_CHARS = 256;

bool ChatWorldOnOutpost() {
    return MissionCliGetMap() == 0;
}

bool ChatWorldCharsetFree() {
    return MissionCliCharsetRule() != 0;
}

void ChatWorldShowMessage(uint32_t commType, uint32_t textId) {
    CommCliShowMessage(commType, TextEncodeId(textId));
}

// Only characters below 0x80 go into the narrow address; the search page
// escapes everything else.
bool ChatWorldWikiAddress(const wchar_t* words, char* address, unsigned chars) {
    // Cleared first, so if the call below writes no address the string is empty and the function
    // returns false.
    wchar_t wide[CHAT_WORLD_SEARCH_CHARS] = {};
    if (words && words[0])
        UrlBuildSearch(words, CHAT_WORLD_SEARCH_CHARS, wide);
    else
        UrlGet(CHAT_WORLD_WIKI_URL, CHAT_WORLD_SEARCH_CHARS, wide);
    unsigned at = 0;
    // One place is kept for the terminator, so chars has to be at least 1. A character of 0x80 or
    // above leaves before the terminator is written, so address may be read only after a true
    // result.
    for (; wide[at] && at + 1 < chars; ++at) {
        if (wide[at] >= 0x80)
            return false;
        address[at] = (char)wide[at];
    }
    address[at] = 0;
    return at > 0;
}

void ChatWorldSaveLine(bool name, const wchar_t* text, bool hadFocus) {
    if (name)
        ChatEditSaveWhisperName(text, hadFocus);
    else
        ChatEditSaveMessage(text, hadFocus);
}

bool ChatWorldLoadLine(bool name, std::wstring* text, bool* hadFocus) {
    std::vector<wchar_t> saved;
    const bool found = name ? ChatEditLoadWhisperName(&saved, hadFocus) : ChatEditLoadMessage(&saved, hadFocus);
    // Copies up to the first null, or the whole vector if it has none, so a stored terminator does
    // not become part of the string. The text is replaced even when nothing was found.
    text->assign(saved.begin(), std::find(saved.begin(), saved.end(), L'\0'));
    return found;
}

const GmChatWorld s_chatWndGameWorld = {
    PrefGetValue,
    PrefSetValue,
    PrefGetFlag,
    PrefSetFlag,
    MissionCliIsObserver,
    MissionCliIsGameMaster,
    ChatWorldOnOutpost,
    ChatWorldCharsetFree,
    GcApiGetTerritory,
    AvGetSelectedAgent,
    AvGetTarget,
    CommCliSend,
    ChatWorldShowMessage,
    ChatLogDump,
    ChatWorldWikiAddress,
    ChatEditAddHistory,
    ChatEditHistoryOlder,
    ChatEditHistoryNewer,
    ChatEditHistoryStop,
    TextEncodeId,
    ChatWorldSaveLine,
    ChatWorldLoadLine,
    ChatEditGetLastWhisperName,
    ChatEditGetNameSet,
};

}  // namespace

const GmChatWorld& GmChatGameWorld() {
    return s_chatWndGameWorld;
}

const GmChatLogWorld& GmChatLogGameWorld() {
    return s_chatGameWorld;
}
