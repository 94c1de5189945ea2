// Server texts, NPC dialogs, number lists, information lines, numbered texts
// and notices: assembled in the context, posted whole.
#include <cstring>
#include <string>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charcmd.h"
#include "game/char/charenv.h"
#include "game/char/charsrv.h"

namespace {

const CharSrvServices* s_charsrvTextServices = nullptr;

CharCliContext* CharsrvTextCtx() {
    return ICharCliGetContext();
}

float CharsrvTextFloatOf(uint32_t bits) {
    float x;
    memcpy(&x, &bits, sizeof(x));
    return x;
}

const wchar_t* NullIfEmpty(const wchar_t* text) {
    return text && *text ? text : nullptr;
}

// Appends a piece so that the pieces form one string; a buffer that would
// pass its limit is emptied instead.
void AppendPiece(TArray<wchar_t>* buffer, const wchar_t* text, const char* what) {
    const unsigned length = static_cast<unsigned>(wcslen(text));
    unsigned start = buffer->Count();
    if (start && (*buffer)[start - 1] == 0)
        --start;
    if (start + length + 1 > CHAR_ACCUM_TEXT_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "%s: text longer than %u units dropped", what,
                static_cast<unsigned>(CHAR_ACCUM_TEXT_MAX));
        buffer->Truncate(0);
        return;
    }
    buffer->SetCount(start + length + 1, start + length + 1);
    memcpy(buffer->Ptr() + start, text, (length + 1) * sizeof(wchar_t));
}

const wchar_t* BufferText(const TArray<wchar_t>& buffer) {
    return buffer.Count() ? buffer.Ptr() : L"";
}

bool AppendList(uint32_t list, uint32_t count, const uint32_t* numbers) {
    TArray<uint32_t>& target = CharsrvTextCtx()->accumIntList[list];
    if (target.Count() + count > CHAR_ACCUM_LIST_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Number list %u: more than %u numbers dropped", list,
                static_cast<unsigned>(CHAR_ACCUM_LIST_MAX));
        target.Truncate(0);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        target.Add(numbers[i]);
    return true;
}

void PostDialog(uint32_t kind, uint32_t value, std::initializer_list<uintptr_t> words) {
    CharCliContext* context = CharsrvTextCtx();
    CharMsgDialog dialog = {kind, context->dialogAgent, value, context->dialogFresh, {}};
    unsigned i = 0;
    for (uintptr_t word : words)
        dialog.word[i++] = word;
    ICharBroadcast(CHAR_MSG_DIALOG, &dialog, sizeof(dialog));
    context->dialogFresh = 0;
}

uintptr_t FloatWord(float x) {
    uint32_t bits;
    memcpy(&bits, &x, sizeof(bits));
    return bits;
}

const CodedString* ResolvePlayer(uint32_t player) {
    const wchar_t* name = CharCliPlayerGetName(player);
    if (!name || !*name)
        return nullptr;
    // Units below 10 are format words of coded text.
    std::wstring clean(name);
    for (wchar_t& c : clean)
        if (c < STRING_CHAR_FIRST)
            c = 0xFFFD;
    return TextEncode(8, {{TEXT_PARAM_STR1, clean.c_str()}});
}

// Steps shared by messages 93 and 96: the re-encoded text, or null when the
// message is dropped.
const CodedString* PlayerText(uint32_t player, bool grammar) {
    CharCliContext* context = CharsrvTextCtx();
    const CodedString* text = BufferText(context->accumMessageText);
    if (*text && !TextValidateCoded(text)) {
        LogMsgA(LOG_DIAGNOSTIC, "Invalid coded string received from server");
        return nullptr;
    }
    if (player) {
        if (player & CHAR_CLASS_BASE_MASK) {
            LogMsgA(LOG_DIAGNOSTIC, "Player message: player id 0x%08X out of range", player);
            return nullptr;
        }
        if (player < context->players.Count()) {
            const CharText& name = context->players[player].charName;
            if (!name.IsEmpty() && ICharSrvServices().isIgnored(name.Get()))
                return nullptr;
        }
    }
    const CodedString* literal =
        TextEncodeLiteral(text, TEXT_PARAM_LATE1, TEXT_PARAM_LATE3, ResolvePlayer);
    if (grammar) {
        const uint32_t speaker = player ? player : context->playerId;
        if (speaker < context->players.Count() && CharCliPlayerGetName(speaker)) {
            const uint32_t sex =
                CharCliAppearanceGetSlot(6, context->players[speaker].info.word[3]);
            if (*literal)
                literal = TextAppendId(literal, sex ? 10 : 11);
        }
    }
    return literal;
}

}  // namespace

void CharSrvSetServices(const CharSrvServices* services) {
    s_charsrvTextServices = services;
}

const CharSrvServices& ICharSrvServices() {
    return s_charsrvTextServices ? *s_charsrvTextServices : ICharSrvDefaultServices();
}

uint32_t CharCliDialogGetAgent() {
    return CharsrvTextCtx()->dialogAgent;
}

uint32_t CharCliDialogIsFresh() {
    return CharsrvTextCtx()->dialogFresh;
}

void CharCliOnMessageTextPiece(const wchar_t* text) {
    AppendPiece(&CharsrvTextCtx()->accumMessageText, text, "Message text");
}

void CharCliOnDialogTextPiece(const wchar_t* text) {
    AppendPiece(&CharsrvTextCtx()->accumDialogText, text, "Dialog text");
}

void CharCliOnPlayerMessage(uint32_t player, uint32_t channel) {
    if (const CodedString* text = PlayerText(player, true)) {
        CharMsgText post = {channel, text};
        ICharBroadcast(CHAR_MSG_PLAYER_MESSAGE, &post, sizeof(post));
    }
    CharsrvTextCtx()->accumMessageText.Truncate(0);
}

void CharCliOnPlayerNotice(uint32_t player, uint32_t value) {
    if (const CodedString* text = PlayerText(player, false)) {
        CharMsgPlayerNotice post = {value, text, player};
        ICharBroadcast(CHAR_MSG_PLAYER_NOTICE, &post, sizeof(post));
    }
    CharsrvTextCtx()->accumMessageText.Truncate(0);
}

void CharCliOnAgentMessage(uint32_t agent, uint32_t value, const wchar_t* name) {
    const CodedString* text = BufferText(CharsrvTextCtx()->accumMessageText);
    if (*text && !TextValidateCoded(text)) {
        LogMsgA(LOG_DIAGNOSTIC, "Invalid coded string received from server");
    } else {
        CharMsgAgentMessage post = {value, text, name, agent, 0};
        ICharBroadcast(CHAR_MSG_AGENT_MESSAGE, &post, sizeof(post));
    }
    CharsrvTextCtx()->accumMessageText.Truncate(0);
}

void CharCliOnNamedMessage(uint32_t value, const wchar_t* senderName, const wchar_t* tag) {
    const CodedString* text = BufferText(CharsrvTextCtx()->accumMessageText);
    if (!*text || !TextValidateCoded(text)) {
        LogMsgA(LOG_DIAGNOSTIC, "Invalid coded string received from server");
    } else if (!ICharSrvServices().isIgnored(senderName)) {
        CharMsgNamedMessage post = {value, text, senderName, tag};
        ICharBroadcast(CHAR_MSG_NAMED_MESSAGE, &post, sizeof(post));
    }
    CharsrvTextCtx()->accumMessageText.Truncate(0);
}

// ---------------------------------------------------------------------------
// NPC dialogs.

void CharCliOnDialogText(uint32_t agent) {
    CharCliContext* context = CharsrvTextCtx();
    if (context->playerControlledChar)
        CharCliFaceAgent(context->playerControlledChar, agent);
    CharMsgDialogText post = {1, agent, NullIfEmpty(BufferText(context->accumDialogText))};
    ICharBroadcast(CHAR_MSG_DIALOG_TEXT, &post, sizeof(post));
    context->accumDialogText.Truncate(0);
}

void CharCliOnDialogAgent(uint32_t agent) {
    CharCliContext* context = CharsrvTextCtx();
    if (context->playerControlledChar)
        CharCliFaceAgent(context->playerControlledChar, agent);
    context->dialogAgent = agent;
    context->dialogFresh = 1;
}

void CharCliOnDialogValue(uint32_t kind, uint32_t value) {
    PostDialog(kind, value, {});
}

void CharCliOnDialogButton(uint32_t kind, const wchar_t* text) {
    TArray<uint32_t>& list = CharsrvTextCtx()->accumIntList[0];
    if (!list.Count()) {
        LogMsgA(LOG_DIAGNOSTIC, "Dialog button (kind %u) without numbers dropped", kind);
        return;
    }
    PostDialog(kind, 0,
               {FloatWord(1.0f), list.Count() - 1, reinterpret_cast<uintptr_t>(list.Ptr() + 1),
                reinterpret_cast<uintptr_t>(text), list[0]});
    list.Truncate(0);
}

void CharCliOnDialogList(uint32_t kind, uint32_t value, uint32_t count, const uint32_t* numbers) {
    PostDialog(kind, value, {count, reinterpret_cast<uintptr_t>(numbers)});
}

void CharCliOnDialogPair(uint32_t kind, uint32_t value, uint32_t value2) {
    PostDialog(kind, 0, {value, value2});
}

void CharCliOnDialogByte(uint32_t kind, uint32_t byte) {
    PostDialog(kind, 0, {byte});
}

void CharCliOnDialogFloatList(uint32_t kind, uint32_t floatValue) {
    TArray<uint32_t>& list = CharsrvTextCtx()->accumIntList[0];
    PostDialog(kind, 0, {floatValue, list.Count(), reinterpret_cast<uintptr_t>(list.Ptr())});
    list.Truncate(0);
}

void CharCliOnDialogFlagList(uint32_t kind) {
    TArray<uint32_t>& list = CharsrvTextCtx()->accumIntList[0];
    if (kind == 10) {
        TArray<uint32_t> pairs;
        pairs.SetCount(2 * list.Count(), 2 * list.Count());
        for (unsigned i = 0; i < list.Count(); ++i) {
            pairs[2 * i] = list[i] & 0x7FFFFFFF;
            pairs[2 * i + 1] = list[i] >> 31;
        }
        PostDialog(kind, 0, {list.Count(), reinterpret_cast<uintptr_t>(pairs.Ptr())});
    }
    list.Truncate(0);
}

void CharCliOnDialogKinded(uint32_t kind, uint32_t value, uint32_t byte, uint32_t byte2) {
    if (kind == 12)
        PostDialog(12, 0, {value, byte, byte2});
    else if (kind == 13)
        PostDialog(13, 0, {value, byte});
}

void CharCliOnDialogNotice(uint32_t byte, uint32_t value) {
    const uint32_t post[2] = {byte, value};
    ICharBroadcast(CHAR_MSG_DIALOG_NOTICE, post, sizeof(post));
}

void CharCliOnDialogClose(uint32_t byte) {
    const uint32_t post[1] = {byte};
    ICharBroadcast(CHAR_MSG_DIALOG_CLOSE, post, sizeof(post));
}

void CharCliOnDialogCost(uint32_t value, uint32_t value2) {
    const uint32_t post[3] = {15, value, value2};
    ICharBroadcast(CHAR_MSG_DIALOG_COST, post, sizeof(post));
}

// ---------------------------------------------------------------------------
// Number lists.

void CharCliOnListAppend0(uint32_t count, const uint32_t* list) {
    AppendList(0, count, list);
}

void CharCliOnListAppend1(uint32_t count, const uint32_t* list) {
    AppendList(1, count, list);
}

void CharCliOnListAppend(uint32_t selector, uint32_t count, const uint32_t* list) {
    AppendList(selector ? 1 : 0, count, list);
}

void CharCliOnListFlush0(uint32_t value) {
    TArray<uint32_t>& list = CharsrvTextCtx()->accumIntList[0];
    CharMsgList post = {value, list.Count(), list.Ptr()};
    ICharBroadcast(CHAR_MSG_LIST0, &post, sizeof(post));
    list.Truncate(0);
}

void CharCliOnListFlushPairs(uint32_t value) {
    TArray<uint32_t>* lists = CharsrvTextCtx()->accumIntList;
    if (lists[0].Count() != lists[1].Count()) {
        LogMsgA(LOG_DIAGNOSTIC, "Number pairs: lists of %u and %u numbers dropped", lists[0].Count(),
                lists[1].Count());
    } else {
        CharMsgListPairs post = {value, lists[0].Count(), lists[0].Ptr(), lists[1].Ptr()};
        ICharBroadcast(CHAR_MSG_LIST_PAIRS, &post, sizeof(post));
    }
    lists[0].Truncate(0);
    lists[1].Truncate(0);
}

void CharCliOnListFlushBoth(uint32_t value) {
    TArray<uint32_t>* lists = CharsrvTextCtx()->accumIntList;
    CharMsgTwoLists post = {value, lists[0].Count(), lists[0].Ptr(), lists[1].Count(),
                            lists[1].Ptr()};
    ICharBroadcast(CHAR_MSG_LIST_BOTH, &post, sizeof(post));
    lists[0].Truncate(0);
    lists[1].Truncate(0);
}

void CharCliOnListFlushSkills() {
    TArray<uint32_t>* lists = CharsrvTextCtx()->accumIntList;
    CharMsgSkillLists post = {lists[1].Count(), lists[1].Ptr(), lists[0].Count(), lists[0].Ptr()};
    ICharBroadcast(CHAR_MSG_SKILL_LIST, &post, sizeof(post));
    lists[0].Truncate(0);
    lists[1].Truncate(0);
}

void CharCliOnSkillListDone() {
    ICharBroadcast(CHAR_MSG_SKILL_LIST_DONE, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Information lines and numbered texts.

void CharCliOnInfoLine(const wchar_t* text, uint32_t value) {
    TArray<CharInfoLine>& lines = CharsrvTextCtx()->infoLines;
    if (lines.Count() >= CHAR_INFO_LINES_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Information lines: more than %u dropped",
                static_cast<unsigned>(CHAR_INFO_LINES_MAX));
        lines.Truncate(0);
        return;
    }
    CharInfoLine line;
    line.value = value;
    line.text.Set(text);
    lines.Add(line);
    CharMsgInfoLine post = {text, value};
    ICharBroadcast(CHAR_MSG_INFO_LINE, &post, sizeof(post));
}

void CharCliOnInfoClear() {
    CharsrvTextCtx()->infoLines.Truncate(0);
    ICharBroadcast(CHAR_MSG_INFO_CLEAR, nullptr, 0);
}

void CharCliOnTextsClear() {
    CharCliContext* context = CharsrvTextCtx();
    context->infoLines.Truncate(0);
    context->textEntries.Truncate(0);
    context->lastSentPoint = CharPointUnset();
    ICharBroadcast(CHAR_MSG_TEXTS_CLEAR, nullptr, 0);
}

void CharCliOnTextEntry(uint32_t id, uint32_t value, const wchar_t* text) {
    TArray<CharTextEntry>& entries = CharsrvTextCtx()->textEntries;
    unsigned index;
    if (entries.SortedFind(id, &index, &CharTextEntry::id))
        return;
    if (entries.Count() >= CHAR_TEXT_ENTRIES_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Numbered texts: more than %u dropped",
                static_cast<unsigned>(CHAR_TEXT_ENTRIES_MAX));
        entries.Truncate(0);
        return;
    }
    CharTextEntry entry;
    entry.id = id;
    entry.text.Set(text);
    entry.value = value;
    entries.Insert(index, entry);
    CharMsgTextEntry post = {id, text, value};
    ICharBroadcast(CHAR_MSG_TEXT_ENTRY, &post, sizeof(post));
}

void CharCliOnTextEntryMark(uint32_t id) {
    CharTextEntry* entry = CharsrvTextCtx()->textEntries.SortedFind(id, nullptr, &CharTextEntry::id);
    if (!entry)
        return;
    entry->value |= 2;
    ICharBroadcast(CHAR_MSG_TEXT_ENTRY_MARK, &id, sizeof(id));
}

void CharCliOnTextEntryText(uint32_t id, const wchar_t* text) {
    CharTextEntry* entry = CharsrvTextCtx()->textEntries.SortedFind(id, nullptr, &CharTextEntry::id);
    if (!entry)
        return;
    entry->text.Set(text);
    ICharBroadcast(CHAR_MSG_TEXT_ENTRY_TEXT, &id, sizeof(id));
}

bool CharCliInfoLineEnum(uint32_t* cursor, uint32_t* value, const wchar_t** text) {
    const TArray<CharInfoLine>& lines = CharsrvTextCtx()->infoLines;
    if (*cursor >= lines.Count())
        return false;
    *value = lines[*cursor].value;
    *text = lines[*cursor].text.Get();
    ++*cursor;
    return true;
}

int CharCliTextEntryEnum(uint32_t* cursor) {
    const TArray<CharTextEntry>& entries = CharsrvTextCtx()->textEntries;
    if (*cursor >= entries.Count())
        return -1;
    return static_cast<int>(entries[(*cursor)++].id);
}

void CharCliTextEntryGet(uint32_t id, const wchar_t** text, uint32_t* flags) {
    const CharTextEntry* ptr = CharsrvTextCtx()->textEntries.SortedFind(id, nullptr, &CharTextEntry::id);
    ASSERT(ptr);
    *text = ptr->text.Get();
    *flags = ptr->value;
}

// ---------------------------------------------------------------------------
// Other notices.

void CharCliOnServerString(const wchar_t* text) {
    ICharBroadcast(CHAR_MSG_SERVER_STRING, text,
                   static_cast<unsigned>((wcslen(text) + 1) * sizeof(wchar_t)));
}

void CharCliOnNotice(const wchar_t* text, const wchar_t* text2, uint32_t byte, uint32_t value) {
    CharMsgNotice post = {NullIfEmpty(text), NullIfEmpty(text2), byte, -1.0f, value};
    ICharBroadcast(CHAR_MSG_NOTICE, &post, sizeof(post));
}

void CharCliOnFloatPair(uint32_t floatA, uint32_t floatB) {
    const float post[2] = {CharsrvTextFloatOf(floatA), CharsrvTextFloatOf(floatB)};
    ICharBroadcast(CHAR_MSG_FLOAT_PAIR, post, sizeof(post));
}

void CharCliOnFloatPairAgent(uint32_t floatA, uint32_t floatB, uint32_t agent) {
    const uint32_t post[3] = {floatA, floatB, agent};
    ICharBroadcast(CHAR_MSG_FLOAT_PAIR_AGENT, post, sizeof(post));
}

void CharCliOnFloatPairPoint(uint32_t floatA, uint32_t floatB, const CharRecvPoint& position) {
    uint32_t post[6] = {floatA, floatB, 0, 0, position.plane, 0};
    memcpy(&post[2], &position.x, 4);
    memcpy(&post[3], &position.y, 4);
    ICharBroadcast(CHAR_MSG_FLOAT_PAIR_POINT, post, sizeof(post));
}

void CharCliOnScaledValue(uint32_t value, uint32_t value2) {
    const float scaled = static_cast<float>(static_cast<int32_t>(value)) / 5.0f;
    uint32_t post[2] = {value2, 0};
    memcpy(&post[1], &scaled, 4);
    ICharBroadcast(CHAR_MSG_SCALED_VALUE, post, sizeof(post));
}

void CharCliOnTriple(uint32_t value, uint32_t count, const uint32_t* records) {
    CharMsgHeroes post = {value, count, records};
    ICharBroadcast(CHAR_MSG_HEROES, &post, sizeof(post));
}

void CharCliOnHint(uint32_t hintId, const wchar_t* text, uint32_t seconds, uint32_t value,
                   uint32_t value2) {
    if (hintId & 0x10000000) {
        LogMsgA(LOG_DIAGNOSTIC, "Hint 0x%08X: a client hint id from the server dropped", hintId);
        return;
    }
    CharMsgHint post = {hintId, text, value, seconds * 1000 + 500, value2};
    ICharBroadcast(CHAR_MSG_HINT, &post, sizeof(post));
}

void CharCliOnValueE0(uint32_t value) {
    ICharBroadcast(CHAR_MSG_VALUE_E0, &value, sizeof(value));
}

void CharCliOnRecordA1(uint32_t value, const wchar_t* text, uint32_t value2, uint32_t value3) {
    CharMsgRecordA1 post = {value, text, value2, value3};
    ICharBroadcast(CHAR_MSG_RECORD_A1, &post, sizeof(post));
}

void CharCliOnSkillNotice(uint32_t agent, uint32_t skill) {
    const CBitArray& known = CharsrvTextCtx()->skillOwnedBits;
    const uint32_t post[3] = {skill, agent, known.GetBit(skill) ? 1u : 0u};
    ICharBroadcast(CHAR_MSG_SKILL_NOTICE, post, sizeof(post));
}

void CharCliOnAgentNotice(uint32_t agent, uint32_t kind, uint32_t value) {
    switch (kind) {
    case 0: {
        const uint32_t post[3] = {agent, value & 1, (value >> 1) & 1};
        ICharBroadcast(CHAR_MSG_AGENT_NOTICE0, post, sizeof(post));
        break;
    }
    case 1:
        ICharBroadcast(CHAR_MSG_AGENT_NOTICE0 + 1, &agent, sizeof(agent));
        break;
    case 2: {
        const uint32_t post[2] = {agent, value};
        ICharBroadcast(CHAR_MSG_AGENT_NOTICE0 + 2, post, sizeof(post));
        break;
    }
    case 3:
    case 4:
    case 5:
        ICharBroadcast(CHAR_MSG_AGENT_NOTICE0 + kind, nullptr, 0);
        break;
    default:
        break;
    }
}

void CharCliOnQuad(uint32_t player, uint32_t value, uint32_t knotCount, const CharMsgKnot* knots) {
    CharMsgStroke post = {player, value, knotCount, knots};
    ICharBroadcast(CHAR_MSG_MINIMAP_STROKE, &post, sizeof(post));
}

void CharCliOnPairValue(const CharMsgKnot* point, uint32_t value) {
    const int32_t post[3] = {point->x, point->y, static_cast<int32_t>(value)};
    ICharBroadcast(CHAR_MSG_MINIMAP_POINT, post, sizeof(post));
}

void CharCliOnValues0C(uint32_t agent, const wchar_t* name, uint32_t byte, const wchar_t* text) {
    CharMsgValues0C post = {agent, name, byte, 0, text};
    ICharBroadcast(CHAR_MSG_VALUES_0C, &post, sizeof(post));
}

void CharCliOnValues17(uint32_t agent, const wchar_t* text) {
    CharMsgValues17 post = {agent, text, {0, 0}};
    ICharBroadcast(CHAR_MSG_VALUES_17, &post, sizeof(post));
}

void CharCliOnFlag146() {
    const uint32_t post[3] = {0, 0, 1};
    ICharBroadcast(CHAR_MSG_FLAG_146, post, sizeof(post));
}

void CharCliOnValues158(uint32_t value, uint32_t value2, uint32_t value3, const wchar_t* text,
                        const wchar_t* text2) {
    CharMsgValues158 post = {{value, value2, value3}, text, text2};
    ICharBroadcast(CHAR_MSG_VALUES_158, &post, sizeof(post));
}

void CharCliOnPairBB(uint32_t value, uint32_t value2) {
    const uint32_t post[2] = {value, value2};
    ICharBroadcast(CHAR_MSG_PAIR_BB, post, sizeof(post));
}

void CharCliOnNamedValue(const wchar_t* name, uint32_t byte) {
    CharMsgNamedValue post = {byte, name};
    ICharBroadcast(CHAR_MSG_NAMED_VALUE, &post, sizeof(post));
}
