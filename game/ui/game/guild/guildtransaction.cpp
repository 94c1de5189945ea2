// Guild transactions: every change the guild window asks of the server is
// numbered, handed to the guild client with its number as the cookie and
// kept until the guild client reports its result; the player then sees a
// chat line on success or an error box on failure.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/comm/comm.h"
#include "game/guild/guildcli.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/uiapi.h"
#include "game/ui/uierror.h"

namespace {

// Tracks guild requests from the moment they are sent until their result arrives.
// GuildTransactionStart numbers a request, stores a record and passes it to the guild client;
// GuildTransactionComplete finds the record by that number, removes it and shows a text chosen
// from the tables by type and result. The records live in one manager, which must be created
// before the first start. A result can arrive while the request is still being made, so the record
// has to be stored first. The hooks can replace the chat, error, sound and broadcast outputs.
struct GuildTransactionRecord {
    uint32_t type;
    uint32_t transactionId;
    // Kept for the texts shown later, apart from the operand that is sent. The extra element holds
    // the terminator.
    wchar_t name[GUILD_TRANSACTION_NAME_CHARS + 1];
};

struct GuildTransactionMgr {
    // Parent of the error boxes that GuildTransactionComplete opens.
    uint32_t frame = 0;
    // Starts at 1, which leaves 0 free as GuildTransactionStart's answer for a request that is no
    // longer pending.
    uint32_t nextTransactionId = 1;
    // Order carries no meaning here, because records are looked up by id and removed with
    // DeleteUnordered.
    TArray<GuildTransactionRecord> pending;
};

// Null outside the span between Create and Destroy; GuildTransactionFind accepts that and reports
// nothing pending.
GuildTransactionMgr* s_transactionMgr;
GuildUiHooks s_guildUiHooks;

// Per type: the name text of the generic error and the success text.
struct GuildTransactionTexts {
    uint32_t nameText;
    uint32_t successText;
};
// Indexed directly by transaction type, so the rows must stay in type order. Row 0 is a filler, as
// GuildTransactionStart asserts against type 0.
const GuildTransactionTexts s_guildTransactionTexts[TRANSACTIONS] = {
    {0, 0},          {595, 1836},   {596, 1837},   {605, 27934}, {593, 1846},
    {592, 1845},     {599, 27935},  {594, 27932},  {607, 27933}, {598, 1840},
    {600, 1841},     {602, 1847},   {603, 1848},   {604, 1849},  {610, 27936},
    {624, 27937},    {606, 1851},   {27532, 27938}, {27533, 27939},
};

// The error texts of ShowError: (types, code, text); code 0 with a type is
// that type's text for every other code (type 3's).
struct GuildTransactionError {
    // One bit per type, so types with the same texts share a row: bits 4 and 7 together give 16 +
    // 128 = 144.
    uint32_t typeBits;
    uint32_t code;
    uint32_t text;
};
constexpr uint32_t GuildTransactionBit(uint32_t type) {
    return 1u << type;
}
// The wildcard is this value and not 0; a row that carries it matches any result code.
constexpr uint32_t GUILD_TRANSACTION_ANY_CODE = 0xFFFFFFFF;
// Searched from the top with the first match winning, so a wildcard row must come after the exact
// codes of its type. For type 3, code 10 gives 1852 and code 19 gives 643, while code 99 runs on
// to the wildcard and gives 641.
const GuildTransactionError s_guildTransactionErrors[] = {
    {GuildTransactionBit(1), 25, 619},
    {GuildTransactionBit(1), 26, 620},
    {GuildTransactionBit(1), 29, 621},
    {GuildTransactionBit(2), 25, 622},
    {GuildTransactionBit(2), 26, 623},
    {GuildTransactionBit(3), 10, 1852},
    {GuildTransactionBit(3), 19, 643},
    {GuildTransactionBit(3), GUILD_TRANSACTION_ANY_CODE, 641},
    {GuildTransactionBit(4) | GuildTransactionBit(7), 3, 34372},
    {GuildTransactionBit(4) | GuildTransactionBit(7), 17, 642},
    {GuildTransactionBit(5) | GuildTransactionBit(8), 17, 1835},
    {GuildTransactionBit(6), 3, 1842},
    {GuildTransactionBit(6), 4, 32230},
    {GuildTransactionBit(6), 5, 1843},
    {GuildTransactionBit(6), 6, 32926},
    {GuildTransactionBit(6), 7, 28236},
    {GuildTransactionBit(6), 13, 28234},
    {GuildTransactionBit(6), 15, 28235},
    {GuildTransactionBit(6), 22, 31698},
    {GuildTransactionBit(6), 23, 28237},
    {GuildTransactionBit(6), 25, 632},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 12, 629},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 14, 625},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 15, 626},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 16, 628},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 18, 627},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 21, 630},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 23, 631},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 25, 632},
    {GuildTransactionBit(9) | GuildTransactionBit(10), 26, 633},
    {GuildTransactionBit(11) | GuildTransactionBit(13), 19, 643},
    {GuildTransactionBit(11) | GuildTransactionBit(13), 25, 634},
    {GuildTransactionBit(11) | GuildTransactionBit(13), 26, 635},
    {GuildTransactionBit(12), 13, 28239},
    {GuildTransactionBit(12), 25, 28238},
    {GuildTransactionBit(14), 20, 28240},
    {GuildTransactionBit(15), 19, 643},
    {GuildTransactionBit(15), 20, 28241},
    {GuildTransactionBit(16), 25, 637},
    {GuildTransactionBit(16), 26, 638},
    {GuildTransactionBit(16), 29, 639},
    {GuildTransactionBit(17), 17, 1838},
    {GuildTransactionBit(17), 25, 1839},
    {GuildTransactionBit(18), 17, 27928},
    {GuildTransactionBit(18), 25, 27929},
};

constexpr uint32_t GUILD_TRANSACTION_TEXT_CODE_11 = 71292;
constexpr uint32_t GUILD_TRANSACTION_TEXT_GENERIC = 617;

void GuildTransactionShowChat(uint32_t commType, const CodedString* text) {
    if (s_guildUiHooks.showChat)
        s_guildUiHooks.showChat(commType, text);
    else
        CommCliShowMessage(commType, text);
}

void GuildTransactionShowError(uint32_t parent, const CodedString* text) {
    if (s_guildUiHooks.showError)
        s_guildUiHooks.showError(parent, text);
    else
        UiErrorCreateDialog(parent, GUILD_CHILD_ERROR, text, false, false);
}

// Without a hook the file id is first turned into a path, and if that fails no sound is played.
void GuildTransactionPlaySound(uint32_t fileId) {
    if (s_guildUiHooks.playSound) {
        s_guildUiHooks.playSound(fileId);
        return;
    }
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        UiPlaySound(path, false);
}

// The record's name, or the empty text for a record without one.
const CodedString* GuildTransactionErrorText(const GuildTransactionRecord& record, uint32_t code) {
    // The type is used below both as a shift count and as a table index, so it must be in range.
    ASSERT_TEXT(record.type < TRANSACTIONS, "type < TRANSACTIONS");
    for (const GuildTransactionError& row : s_guildTransactionErrors) {
        if ((row.typeBits & GuildTransactionBit(record.type)) &&
            (row.code == code || row.code == GUILD_TRANSACTION_ANY_CODE))
            return TextEncode(row.text, {{TEXT_PARAM_STR1, record.name}});
    }
    // Tested only after the table, so a row of the type itself wins: code 11 gives 641 for type 3
    // but this text for type 6.
    if (code == 11)
        return TextEncodeId(GUILD_TRANSACTION_TEXT_CODE_11);
    // The fallback names the kind of transaction by its own text and adds the kept name and the
    // raw code, so a code without a row still tells the player something.
    return TextEncode(GUILD_TRANSACTION_TEXT_GENERIC,
                      {{TEXT_PARAM_CODED1, TextEncodeId(s_guildTransactionTexts[record.type].nameText)},
                       {TEXT_PARAM_STR1 + 1, record.name},
                       {TEXT_PARAM_NUM1, code}});
}

// Maps a type to a client request, with the transaction id as the cookie that comes back with the
// result. The first switch deals with the types that take no operand and returns, so the assert
// after it holds for all the others.
void GuildTransactionRequest(uint32_t type, uint32_t transactionId,
                             const GuildTransactionOperand* operand) {
    switch (type) {
    case GUILD_TRANSACTION_LEADER_LEAVE:
    case GUILD_TRANSACTION_LEAVE:
        ASSERT_TEXT(!operand, "!operand");
        // Both ways of leaving send the same request; the type kept in the record is what tells
        // their texts apart afterwards.
        GuildCliRequest185(transactionId);
        return;
    case GUILD_TRANSACTION_ALLIANCE_LEAVE:
        ASSERT_TEXT(!operand, "!operand");
        GuildCliRequest186(transactionId);
        return;
    default:
        break;
    }
    ASSERT_TEXT(operand, "operand");
    switch (type) {
    case GUILD_TRANSACTION_MAKE_LEADER:
        GuildCliRequest177(transactionId, operand->name);
        break;
    case GUILD_TRANSACTION_DEMOTE:
        GuildCliRequest178(transactionId, operand->name);
        break;
    case GUILD_TRANSACTION_ACCEPT_INVITE:
    case GUILD_TRANSACTION_ACCEPT_MEMBERSHIP:
        // Accepting goes by the invitation's index and not by a name. Both accept types send the
        // same request.
        GuildCliRequest180(transactionId, operand->index);
        break;
    case GUILD_TRANSACTION_INVITE_GUILD:
        // The last argument tells the three invitations apart: 0 for a guild, 1 for a member and 2
        // for a guest. The cancel request 189 below uses 0 and 2 in the same way.
        GuildCliRequest179(transactionId, operand->name, 0);
        break;
    case GUILD_TRANSACTION_DECLINE_INVITE:
    case GUILD_TRANSACTION_DECLINE_MEMBERSHIP:
        GuildCliRequest181(transactionId, operand->index);
        break;
    case GUILD_TRANSACTION_INVITE_MEMBER:
        GuildCliRequest179(transactionId, operand->name, 1);
        break;
    case GUILD_TRANSACTION_INVITE_GUEST:
        GuildCliRequest179(transactionId, operand->name, 2);
        break;
    case GUILD_TRANSACTION_CANCEL_INVITE:
        GuildCliRequest182(transactionId, operand->name);
        break;
    case GUILD_TRANSACTION_ALLIANCE_REMOVE:
        GuildCliRequest183(transactionId, operand->index);
        break;
    case GUILD_TRANSACTION_KICK:
        GuildCliRequest184(transactionId, operand->name);
        break;
    case GUILD_TRANSACTION_PROMOTE:
        GuildCliRequest187(transactionId, operand->name);
        break;
    case GUILD_TRANSACTION_CANCEL_ALLIANCE:
        GuildCliRequest189(transactionId, operand->name, 0);
        break;
    case GUILD_TRANSACTION_REMOVE_GUEST:
        GuildCliRequest189(transactionId, operand->name, 2);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'type'");
        break;
    }
}

// The index holds only until the pending array changes, so use it at once and look it up again
// after any call that may complete a transaction.
int GuildTransactionFind(uint32_t transactionId) {
    if (!s_transactionMgr)
        return -1;
    for (unsigned k = 0; k < s_transactionMgr->pending.Count(); ++k) {
        if (s_transactionMgr->pending[k].transactionId == transactionId)
            return (int)k;
    }
    return -1;
}

}  // namespace

// Only the hooks that are set replace the current ones, so a null member leaves an earlier hook in
// place. Passing null clears them all.
void GuildUiSetTestHooks(const GuildUiHooks* hooks) {
    if (!hooks) {
        s_guildUiHooks = {};
        return;
    }
    if (hooks->showChat)
        s_guildUiHooks.showChat = hooks->showChat;
    if (hooks->showError)
        s_guildUiHooks.showError = hooks->showError;
    if (hooks->playSound)
        s_guildUiHooks.playSound = hooks->playSound;
    if (hooks->broadcast)
        s_guildUiHooks.broadcast = hooks->broadcast;
}

void GuildUiBroadcast(uint32_t msgId, void* param) {
    if (s_guildUiHooks.broadcast)
        s_guildUiHooks.broadcast(msgId, param);
    else
        FrameBroadcastMessage(msgId, param, nullptr);
}

// There is one manager at a time; a second Create without a Destroy trips the assert. A new
// manager numbers from 1 again.
void GuildTransactionMgrCreate(uint32_t frame) {
    ASSERT_TEXT(!s_transactionMgr, "!s_transactionMgr");
    s_transactionMgr = new GuildTransactionMgr;
    s_transactionMgr->frame = frame;
    s_transactionMgr->pending.SetChunkSize(3);
}

// Pending records are dropped without a message to the player. A result that comes in later finds
// no manager and ends in the log line of GuildTransactionComplete.
void GuildTransactionMgrDestroy() {
    delete s_transactionMgr;
    s_transactionMgr = nullptr;
}

// Returns the id while the transaction is still waiting, or 0 if its result came in during the
// call. Zero therefore means already answered, and the player has been shown the outcome.
uint32_t GuildTransactionStart(uint32_t type, const GuildTransactionOperand* operand,
                               const wchar_t* name) {
    ASSERT_TEXT(type > TRANSACTION_NONE && type < TRANSACTIONS,
                "type > TRANSACTION_NONE && type < TRANSACTIONS");
    ASSERT_TEXT(s_transactionMgr, "s_transactionMgr");
    const uint32_t transactionId = s_transactionMgr->nextTransactionId++;
    // Zeroed as a whole, so the name is terminated however the copy below ends, and stays empty
    // when no name is given.
    GuildTransactionRecord record = {};
    record.type = type;
    record.transactionId = transactionId;
    if (name) {
        for (uint32_t k = 0; k < GUILD_TRANSACTION_NAME_CHARS && name[k]; ++k)
            record.name[k] = name[k];
    }
    // Must come before the request: the guild client can refuse at once and complete the
    // transaction inside the call, and without the record that result would be logged as not
    // pending.
    s_transactionMgr->pending.Add(record);
    GuildTransactionRequest(type, transactionId, operand);
    return GuildTransactionFind(transactionId) < 0 ? 0 : transactionId;
}

// Each id is answered once. A second result for it, or one for an unknown id, is logged and shows
// nothing.
void GuildTransactionComplete(uint32_t transactionId, uint32_t result) {
    const int index = GuildTransactionFind(transactionId);
    if (index < 0) {
        LogMsgA(LOG_DIAGNOSTIC, "Guild: result %u for transaction %u, which is not pending",
                result, transactionId);
        return;
    }
    // The texts may open a dialog that sends messages: work on a copy.
    const GuildTransactionRecord record = s_transactionMgr->pending[(unsigned)index];
    // Removed before anything is shown, so code that runs from the chat line or the error box
    // already sees the transaction as finished.
    s_transactionMgr->pending.DeleteUnordered((unsigned)index);
    if (result == GUILD_TRANSACTION_RESULT_OK) {
        // The success text takes the name as a parameter only if the record has one; otherwise the
        // plain text is used.
        const uint32_t text = s_guildTransactionTexts[record.type].successText;
        GuildTransactionShowChat(GUILD_TRANSACTION_CHAT_CHANNEL,
                                 record.name[0] ? TextEncode(text, {{TEXT_PARAM_STR1, record.name}})
                                                : TextEncodeId(text));
        // Of all the types, only an accepted membership also plays a sound.
        if (record.type == GUILD_TRANSACTION_ACCEPT_MEMBERSHIP)
            GuildTransactionPlaySound(GUILD_TRANSACTION_JOIN_SOUND);
    } else {
        GuildTransactionShowError(s_transactionMgr->frame, GuildTransactionErrorText(record, result));
    }
}

bool GuildTransactionIsPending(uint32_t transactionId) {
    return GuildTransactionFind(transactionId) >= 0;
}
