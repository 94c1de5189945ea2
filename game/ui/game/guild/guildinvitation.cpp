// Guild invitations: the guest invitation's time left, the invitation
// list's buttons, accepting and declining, and the invite editor's gold
// check before it starts the invite transaction.
#include "base/os/oserr.h"
#include "game/item/itemcli.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/uigame.h"

namespace {

// Works out what the guild invitation views show and do, from the time a guest invitation has left
// to the buttons of an invitation list, and turns accepting, declining and inviting into guild
// transactions. The minutes left feed the time text, while the button rules combine the player's
// rank and world with the row state the caller passes in. For the invite editor, GuildInviteCheck
// picks the next step and GuildInviteSend starts the transaction, and both read the same table
// row. Nothing is remembered here between calls, so the caller has to keep the returned
// transaction id.
constexpr uint32_t GUILD_TEXT_EMPTY = 100298;

// Indexed by the invite type, so the rows must stay in the order of the type values. A row's
// nameChars may not exceed GUILD_NAME_CHARS, because names are cut into buffers of
// GUILD_NAME_CHARS + 1.
const GuildInviteDef s_inviteDef[GUILD_INVITE_TYPES] = {
    {1000, 28231, 32, GUILD_TEXT_EMPTY, GUILD_TRANSACTION_INVITE_GUILD, 523},
    {100, 28232, 20, GUILD_TEXT_EMPTY, GUILD_TRANSACTION_INVITE_MEMBER, 524},
    {100, 28233, 20, GUILD_TEXT_EMPTY, GUILD_TRANSACTION_INVITE_GUEST, 525},
};

}  // namespace

uint32_t GuildInviteDate(const GuildInvite& invite) {
    return invite.valueA;
}

uint32_t GuildInviteElapsedMinutes(const GuildInvite& invite) {
    return invite.valueB;
}

// The result is 0 for every invitation, which sends GuildInvitationAccept down its transaction
// path rather than the travel broadcast.
uint32_t GuildInviteFlag(const GuildInvite&) {
    return 0;
}

// Adds the minutes the invitation had on arrival to the whole minutes since then. The clock
// difference is taken in 32 bits, so it survives a wrap of nowMs: from arrivalMs 0xFFFFFFF0 to
// nowMs 0x0000EA50 is 60000 ms, one minute.
uint32_t GuildInviteMinutesLeft(const GuildInvite& invite, uint32_t nowMs) {
    // Server minutes are any 32-bit value: add in 64 bits.
    const uint64_t minutes =
        (uint64_t)GuildInviteElapsedMinutes(invite) + (uint32_t)(nowMs - invite.arrivalMs) / 60000u;
    // An invitation past its limit gives 0; without the comparison the subtraction would wrap to a
    // huge number.
    return minutes < GUILD_INVITE_GUEST_MINUTES ? (uint32_t)(GUILD_INVITE_GUEST_MINUTES - minutes) : 0;
}

const CodedString* GuildInviteTimeLeftText(const GuildInvite& invite, uint32_t nowMs) {
    const uint32_t left = GuildInviteMinutesLeft(invite, nowMs);
    // Hours are rounded up: 60 minutes give (60 + 59) / 60 = 1 and 61 give 2, while 59 is still
    // told in minutes.
    if (left >= 60)
        return TextEncode(GUILD_TEXT_HOURS_LEFT, {{TEXT_PARAM_NUM1, (left + 59) / 60}});
    return TextEncode(GUILD_TEXT_MINUTES_LEFT, {{TEXT_PARAM_NUM1, left}});
}

GuildInvitationButtons GuildInvitationButtonsGet(uint32_t kind, bool rowSelected,
                                                 uint32_t rowPending,
                                                 uint32_t acceptTransactionId) {
    GuildInvitationButtons b = {};
    const int32_t rank = GuildCliGetPlayerRank();
    switch (kind) {
    case GUILD_INVITE_ALLIANCE:
        b.acceptShown = rank == 5;
        b.declineShown = rank == 5;
        break;
    // Guests get no decline button: b starts zeroed and declineShown is left that way.
    case GUILD_INVITE_GUEST:
        b.acceptShown = GuildTravelWorld() != 1;
        break;
    default:
        b.acceptShown = true;
        b.declineShown = true;
        break;
    }
    // Accepting also waits for acceptTransactionId, whichever row that belongs to; declining looks
    // at the selected row alone.
    const bool rowFree = rowSelected && !rowPending;
    b.acceptEnabled = b.acceptShown && rowFree && !acceptTransactionId;
    b.declineEnabled = b.declineShown && rowFree;
    // Decline is tested first because in the cases above it is never shown without accept.
    b.form = b.declineShown  ? "GuildInvitationList-AcceptDecline"
             : b.acceptShown ? "GuildInvitationList-Accept"
                             : "GuildInvitationList";
    return b;
}

uint32_t GuildInvitationAccept(const GuildInvite& invite, uint32_t flag) {
    // The travel path starts no transaction, so it returns 0 and leaves nothing to wait for. The
    // key lives on the stack, so a receiver that needs it after the broadcast must copy it.
    if (flag == 1) {
        uint8_t key[GUILD_GUID_BYTES];
        for (uint32_t k = 0; k < GUILD_GUID_BYTES; ++k)
            key[k] = invite.guid[k];
        GuildUiBroadcast(UI_MSG_TRAVEL_GUILD, key);
        return 0;
    }
    const GuildTransactionOperand operand = {nullptr, invite.id};
    return GuildTransactionStart(invite.kind == GUILD_INVITE_MEMBER ? GUILD_TRANSACTION_ACCEPT_MEMBERSHIP
                                                                    : GUILD_TRANSACTION_ACCEPT_INVITE,
                                 &operand, invite.guildName);
}

uint32_t GuildInvitationDecline(const GuildInvite& invite) {
    const GuildTransactionOperand operand = {nullptr, invite.id};
    return GuildTransactionStart(invite.kind == GUILD_INVITE_MEMBER ? GUILD_TRANSACTION_DECLINE_MEMBERSHIP
                                                                    : GUILD_TRANSACTION_DECLINE_INVITE,
                                 &operand, invite.guildName);
}

const GuildInviteDef& GuildInviteGetDef(uint32_t inviteType) {
    ASSERT_TEXT(inviteType < GUILD_INVITE_TYPES, "(unsigned)inviteType < arrsize(s_inviteDef)");
    return s_inviteDef[inviteType];
}

// Compares the gold with the price before anything is sent. With a price of 100 and 60 gold the
// text names the missing 40; the subtraction cannot wrap, since gold is below the price there. The
// text stays null for the send step, which is chosen when the type is free or has no confirmation
// text.
GuildInviteStep GuildInviteCheck(uint32_t inviteType, uint32_t gold, const wchar_t* name,
                                 const CodedString** text) {
    const GuildInviteDef& def = GuildInviteGetDef(inviteType);
    *text = nullptr;
    if (gold < def.goldCost) {
        *text = TextEncode(def.noGoldText, {{TEXT_PARAM_CODED1, ItemCliFormatGold(def.goldCost - gold, false)},
                                            {TEXT_PARAM_STR1 + 1, name}});
        return GUILD_INVITE_STEP_NO_GOLD;
    }
    if (!def.goldCost || !def.confirmText)
        return GUILD_INVITE_STEP_SEND;
    *text = TextEncode(def.confirmText, {{TEXT_PARAM_CODED1, ItemCliFormatGold(def.goldCost, false)},
                                         {TEXT_PARAM_STR1 + 1, name}});
    return GUILD_INVITE_STEP_CONFIRM;
}

// Does not look at the gold, so GuildInviteCheck has to come first. The zeroed buffer ends the
// name even when it is cut at nameChars.
uint32_t GuildInviteSend(uint32_t inviteType, const wchar_t* name) {
    const GuildInviteDef& def = GuildInviteGetDef(inviteType);
    wchar_t cut[GUILD_NAME_CHARS + 1] = {};
    for (uint32_t k = 0; k < def.nameChars && name[k]; ++k)
        cut[k] = name[k];
    const GuildTransactionOperand operand = {cut, 0};
    return GuildTransactionStart(def.transaction, &operand, cut);
}
