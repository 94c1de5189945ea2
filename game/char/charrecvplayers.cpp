// Handlers of the character protocol's server messages on players, characters and names.
#include "game/char/charrecv_int.h"

#include <cstring>

#include "base/os/oserr.h"
#include "game/char/chardata.h"

// Decodes server messages about players, agents, names and monsters and passes each one on to a
// single operation in g_charRecvOps. A handler wraps the raw message in a CCharRecvReader and
// reads its fields front to back. The reader takes no offsets, so the order of the reads is the
// message layout and can't be rearranged. Values go into locals first because C++ leaves the order
// of evaluating call arguments open. No state is kept here between messages, the second parameter
// is unused, and the handlers return 1.
int ICharRecv48(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const name = in.Text(32);
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const uint32_t value4 = in.Word();
    const uint32_t value5 = in.Word();
    const uint32_t value6 = in.Word();
    g_charRecvOps.CharCliOnAcctNameData(name, value1, value2, value3, value4, value5, value6);
    return 1;
}

int ICharRecv49(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const name = in.Text(32);
    g_charRecvOps.CharCliOnAcctName(name);
    return 1;
}

// Six words with no name in front, unlike ICharRecv48, which has to read its text before the same
// number of values.
int ICharRecv50(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const uint32_t value4 = in.Word();
    const uint32_t value5 = in.Word();
    const uint32_t value6 = in.Word();
    g_charRecvOps.CharCliOnAcctValues(value1, value2, value3, value4, value5, value6);
    return 1;
}

// Both ids are plain uint32_t, so a swap of the two reads would compile and quietly pass the agent
// as the player.
int ICharRecv52(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliOnPartyValue(player, agent);
    return 1;
}

int ICharRecv61(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliOnAgentRemove(agent);
    return 1;
}

// The appearance word is passed on whole and the profession has its own word here, whereas
// ICharRecv88 takes the primary profession out of the appearance.
int ICharRecv85(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t monsterIndex = in.Word();
    const uint32_t value = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    const uint32_t appearance = in.Word();
    const uint32_t value4 = in.Word();
    const uint32_t profession = in.Word();
    const uint32_t level = in.Word();
    // The name comes last in the message, so the eight words before it must all have been read.
    const wchar_t* const name = in.Text(8);
    g_charRecvOps.CharCliOnMonsterClass(monsterIndex, value, value2, value3, appearance, value4,
                                        profession, level, name);
    return 1;
}

int ICharRecv86(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t index = in.Word();
    // List fills this in, so it has no meaning until the next statement has run.
    uint32_t count;
    const uint32_t* const values = in.List(MONSTER_COMPOSITE_MAX_DWORDS, &count);
    // This has to come before the copy below: the local array has room for
    // MONSTER_COMPOSITE_MAX_DWORDS words, and a larger count would write past its end.
    ASSERT_TEXT(count <= MONSTER_COMPOSITE_MAX_DWORDS,
                "message.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS");
    // Zero-filled so that the words after count are defined. With count 2, copy[0] and copy[1]
    // come from the message and the rest stay 0.
    uint32_t copy[MONSTER_COMPOSITE_MAX_DWORDS] = {};
    // count is in words but memcpy takes bytes, so 3 words copy 12 bytes.
    memcpy(copy, values, count * sizeof(uint32_t));
    // copy lives on this stack frame, so the pointer is good only for the length of the call.
    g_charRecvOps.CharCliOnMonsterValues(index, count, copy);
    return 1;
}

int ICharRecv87(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t index = in.Word();
    const wchar_t* const name = in.Text(32);
    g_charRecvOps.CharCliOnPlayerCharName(index, name);
    return 1;
}

// Collects the player's description in a CharRecvPlayer, while the index, the agent and the name
// travel beside it as separate arguments.
int ICharRecv88(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t playerIndex = in.Word();
    const uint32_t agent = in.Word();
    // Cleared first, so a field that this handler doesn't fill reaches the operation as zero.
    CharRecvPlayer info = {};
    info.appearance = in.Word();
    // Worked out from the appearance word just read, not from the message. It takes nothing from
    // the reader, so the next Word is still the secondary profession.
    info.primaryProfession = CharDataAppearanceGetSlot(CHAR_APPEARANCE_PROFESSION, info.appearance);
    info.secondaryProfession = in.Word();
    info.flags = in.Word();
    (void)in.Word();  // not passed
    // The word discarded above still had to be read; without that, the text would be taken from
    // one field too early.
    const wchar_t* const name = in.Text(32);
    g_charRecvOps.CharCliOnPlayerAdd(playerIndex, agent, info, name);
    return 1;
}

int ICharRecv89(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t index = in.Word();
    g_charRecvOps.CharCliOnPlayerRemove(index);
    return 1;
}

int ICharRecv90(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t clientFlags = in.Word();
    g_charRecvOps.CharCliOnClientFlags(clientFlags);
    return 1;
}

int ICharRecv91(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t secondAgent = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnAgentLink(agent, secondAgent, value);
    return 1;
}

// The value is read as a full word and goes on unmasked, whatever its name suggests about its
// size.
int ICharRecv111(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t byte = in.Word();
    g_charRecvOps.CharCliOnPartyFormationFlag(byte);
    return 1;
}

int ICharRecv112(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    g_charRecvOps.CharCliOnHenchmanAdd(agent);
    return 1;
}

int ICharRecv123(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnCharacterValue(value);
    return 1;
}

int ICharRecv124(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t inventoryId = in.Word();
    g_charRecvOps.CharCliOnIgnoredValue(inventoryId);
    return 1;
}

int ICharRecv153(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t infoOverride = in.Word();
    g_charRecvOps.CharCliOnAgentLook(agent, infoOverride);
    return 1;
}

int ICharRecv154(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const wchar_t* const name = in.Text(32);
    g_charRecvOps.CharCliOnAgentName(agent, name);
    return 1;
}

int ICharRecv169(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t teamToken = in.Word();
    const uint32_t index = in.Word();
    g_charRecvOps.CharCliOnAgentDisplay(agent, teamToken, index);
    return 1;
}

int ICharRecv173(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t agent = in.Word();
    const uint32_t index = in.Word();
    g_charRecvOps.CharCliOnAgentClass(agent, index);
    return 1;
}

int ICharRecv174(const void* message, void*) {
    CCharRecvReader in(message);
    const wchar_t* const name = in.Text(32);
    g_charRecvOps.CharCliOnOwnPlayerName(name);
    return 1;
}

int ICharRecv175(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnGroupValue(player, value);
    return 1;
}

// The order of the ids carries the direction of the link: the first player points at the second.
// Both have the same type, so the compiler would not notice a swap.
int ICharRecv176(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t targetPlayer = in.Word();
    g_charRecvOps.CharCliOnGroupLeader(player, targetPlayer);
    return 1;
}

int ICharRecv241(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t teamToken = in.Word();
    g_charRecvOps.CharCliOnTeamToken(teamToken);
    return 1;
}

int ICharRecv243(const void* message, void*) {
    CCharRecvReader in(message);
    const uint32_t player = in.Word();
    const uint32_t value = in.Word();
    g_charRecvOps.CharCliOnPlayerValue(player, value);
    return 1;
}
