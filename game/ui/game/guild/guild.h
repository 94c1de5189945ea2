// The guild window: the transactions that carry every change the window asks
// of the server (guildtransaction), the window's context that keeps the page
// and collapse state between openings (guildcontext), the window and its
// navigation frame (guildwnd) and the invitations (guildinvitation). Game
// thread only.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Transactions.

// Transaction types, named by what starts them; the request each one sends
// and the rank it needs are the guild client's (game/guild/guildcli.h).
enum : uint32_t {
    TRANSACTION_NONE = 0,
    GUILD_TRANSACTION_MAKE_LEADER = 1,        // member menu, officer target: request 177
    GUILD_TRANSACTION_DEMOTE = 2,             // member menu, leader on member or officer: 178
    GUILD_TRANSACTION_LEADER_LEAVE = 3,       // own menu entry of the leader: 185
    GUILD_TRANSACTION_ACCEPT_INVITE = 4,      // alliance or guest invitation list: 180
    GUILD_TRANSACTION_ACCEPT_MEMBERSHIP = 5,  // member invitation list: 180
    GUILD_TRANSACTION_INVITE_GUILD = 6,       // guild invite editor: 179 kind 0
    GUILD_TRANSACTION_DECLINE_INVITE = 7,     // alliance or guest invitation list: 181
    GUILD_TRANSACTION_DECLINE_MEMBERSHIP = 8, // member invitation list: 181
    GUILD_TRANSACTION_INVITE_MEMBER = 9,      // member invite editor: 179 kind 1
    GUILD_TRANSACTION_INVITE_GUEST = 10,      // guest invite editor: 179 kind 2
    GUILD_TRANSACTION_CANCEL_INVITE = 11,     // member menu, invited target: 182
    GUILD_TRANSACTION_ALLIANCE_REMOVE = 12,   // alliance page, other guild: 183
    GUILD_TRANSACTION_KICK = 13,              // member menu, lower rank: 184
    GUILD_TRANSACTION_ALLIANCE_LEAVE = 14,    // alliance page, own guild: 186
    GUILD_TRANSACTION_LEAVE = 15,             // own menu entry of a member or officer: 185
    GUILD_TRANSACTION_PROMOTE = 16,           // member menu, member target: 187
    GUILD_TRANSACTION_CANCEL_ALLIANCE = 17,   // alliance page, pending guild: 189 kind 0
    GUILD_TRANSACTION_REMOVE_GUEST = 18,      // member menu, guest target: 189 kind 2
    TRANSACTIONS = 19,
};

// Result codes the client itself gives (the others are the server's).
enum : uint32_t {
    GUILD_TRANSACTION_RESULT_OK = 0,
    GUILD_TRANSACTION_RESULT_NO_INVITE = 17,
    GUILD_TRANSACTION_RESULT_RANK = 25,
};

// What a transaction acts on: a name (members, players, guilds), an
// invitation id or a guild index (index). Types 3, 14 and 15 take none.
struct GuildTransactionOperand {
    const wchar_t* name;
    uint32_t index;
};

// The manager lives as long as the guild window whose frame is given: the
// error boxes open under that frame. Asserts "!s_transactionMgr".
void GuildTransactionMgrCreate(uint32_t frame);
// Drops every pending transaction (a later result finds nothing).
void GuildTransactionMgrDestroy();
// Numbers the transaction, keeps it with name (up to 32 characters; null for
// none) for the texts and hands the operand with the id as the cookie to the
// guild client. Returns the id while it is pending, 0 when the guild client
// answered it at once (a refused rank or a missing invitation).
uint32_t GuildTransactionStart(uint32_t type, const GuildTransactionOperand* operand,
                               const wchar_t* name);
// GUILD_MSG_RESULT {transaction id, result}: a chat line on success, an
// error box on failure; an id that is not pending is ignored.
void GuildTransactionComplete(uint32_t transactionId, uint32_t result);
// Whether a transaction is pending under that id.
bool GuildTransactionIsPending(uint32_t transactionId);
