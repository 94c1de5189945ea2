// Characters, players and names of the character client.
#include "game/char/charplayer.h"

#include <string>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "game/agentview/av.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/chardata.h"
#include "game/char/charenv.h"
#include "game/char/charhero.h"
#include "game/char/charscore.h"
#include "game/const/constchar.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"

namespace {

// Keeps the character client's records of players, monster classes, agents and the account name:
// the On functions store what server messages bring, and the accessors read it back. The shared
// state is the character context, with tables indexed by player, monster or agent and lists sorted
// by agent. A character object holds a class id whose base bits choose the monster or player table
// and whose other bits are the index. An override class or a per-agent extra can take the place of
// what that record says. Broadcasts follow the store, so receivers already read the new state.
const CharInfo s_noInfo = {};

// CharInfo flags bit that message 88 sets: the record holds what the server
// sent of the player (appearance, flags, professions).
constexpr uint32_t CHAR_PLAYER_INFO_ADDED = 8;

// The player's record, grown to the id; null (with a log line naming what
// was dropped) for an id with class bits or above the table's ceiling.
CharPlayer* PlayerRecord(uint32_t player, const char* what) {
    if (player & CHAR_CLASS_BASE_MASK) {
        LogMsgA(LOG_DIAGNOSTIC, "%s dropped: player id %#x has class bits", what, player);
        return nullptr;
    }
    // Callers that only want to read grow the table here too. Growth can move the records, so a
    // pointer taken from the table earlier must not be used after this call.
    CharPlayer* record =
        CharTableGrowTo(&ICharCliGetContext()->players, player, CHAR_PLAYER_ID_MAX);
    if (!record)
        LogMsgA(LOG_DIAGNOSTIC, "%s dropped: player %u is out of range", what, player);
    return record;
}

CharMonster* MonsterRecord(uint32_t index, const char* what) {
    CharMonster* record =
        CharTableGrowTo(&ICharCliGetContext()->monsters, index, CHAR_MONSTER_ID_MAX);
    if (!record)
        LogMsgA(LOG_DIAGNOSTIC, "%s dropped: monster %u is out of range", what, index);
    return record;
}

CharAgentExtra* ExtraRecord(uint32_t agent, const char* what) {
    CharAgentExtra* record =
        CharTableGrowTo(&ICharCliGetContext()->agentExtras, agent, CHAR_AGENT_ID_MAX);
    if (!record)
        LogMsgA(LOG_DIAGNOSTIC, "%s dropped: agent %u is out of range", what, agent);
    return record;
}

// A non-null result does not mean that something was set for the agent: CharCliOnAgentRemove
// leaves a default record in place, so callers also test the field they need.
const CharAgentExtra* FindExtra(uint32_t agent) {
    const CharCliContext* context = ICharCliGetContext();
    return agent < context->agentExtras.Count() ? &context->agentExtras[agent] : nullptr;
}

// Message 173 sets m_overrideClass to a monster class, and a value of 0 takes it back; m_class
// stays unchanged throughout. Names and relations go by m_class, while the info record and the
// enumerated values go by this result.
uint32_t EffectiveClass(const CharCliChar* object) {
    return object->m_overrideClass ? object->m_overrideClass : object->m_class;
}

// The character object of an agent the caller names (a programming error
// when there is none).
const CharCliChar* CharacterOf(uint32_t agent) {
    const CharCliChar* object = CharCliCharGet(agent);
    ASSERT(object);  // the agent exists and is a character
    return object;
}

void CharplayerPostRecord(uint32_t msgId, const CharAcctNameData* record) {
    ICharBroadcast(msgId, record, sizeof(*record));
}

// The teams of the current game map for a team key (the mission client's
// list; each team is a party) gain or lose the agent as a minion.
void TellTeams(uint32_t teamKey, uint32_t agent, bool joined) {
    // Outside a game map no party is told, though the caller still adds or deletes its display
    // entry.
    if (MissionCliGetMap() != MISSION_CLI_MAP_GAME)
        return;
    for (uint32_t k = 0;; ++k) {
        const uint32_t team = MissionCliTeamGet(teamKey, k);
        if (!team)
            break;
        if (joined)
            PartyCliAddMinion(team, agent);
        else
            PartyCliRemoveMinion(team, agent);
    }
}

// The relation of an agent on the player's team, by its info flags (first
// match, in order).
struct SameTeamRow {
    uint32_t flags;
    uint32_t relation;
};
// Any shared bit matches and the order decides: flags 0x300 meet the 0x200 row first and give
// ALLY_C, while 0x10 or 0x20 alone is enough for OWN_PLAYER.
constexpr SameTeamRow s_sameTeam[] = {
    {0x30, CHAR_RELATION_OWN_PLAYER},
    {0x200, CHAR_RELATION_ALLY_C},
    {0x100, CHAR_RELATION_ALLY_B},
};

// The relation of an agent on another team, by its token; any other token is
// hostile.
struct TokenRow {
    uint32_t token;
    uint32_t relation;
};
constexpr TokenRow s_tokens[] = {
    {0x616E696D, CHAR_RELATION_NEUTRAL},
    {0x6E6F6E63, CHAR_RELATION_ALLY_C},
    {0x6E6F6E6E, CHAR_RELATION_ALLY_C},
};

}  // namespace

// ---------------------------------------------------------------------------
// Accessors.

uint32_t ICharRelationOf(uint32_t agentToken, uint32_t playerToken, bool isPlayer,
                         uint32_t infoFlags) {
    if (agentToken == playerToken) {
        if (isPlayer)
            return CHAR_RELATION_OWN_PLAYER;
        for (const SameTeamRow& row : s_sameTeam) {
            if (infoFlags & row.flags)
                return row.relation;
        }
        return CHAR_RELATION_ALLY;
    }
    for (const TokenRow& row : s_tokens) {
        if (agentToken == row.token)
            return row.relation;
    }
    return CHAR_RELATION_HOSTILE;
}

// Goes from the mission client's player id through the player table to the agent. The result is 0
// without a client, a player or an agent, so code that compares an agent with it first tests that
// agent for 0.
uint32_t CharCliAgentGetControlled() {
    // Also asked on threads without the character client (0 there).
    if (!PropGet(PROP_SLOT_CHARACTER))
        return 0;
    const uint32_t player = MissionCliGetPlayerId();
    if (!player)
        return 0;
    const CharPlayer* record = PlayerRecord(player, "Controlled agent");
    return record ? record->agentId : 0;
}

// Splits the class id into base and index and picks the table by the base. The result is never
// null: an index beyond the table, or an unknown base after the assert, yields the shared empty
// record, whose words are all 0. Otherwise it points into the table and must be used before that
// table can grow.
const CharInfo* CharCliAgentGetRecord(uint32_t classId) {
    const uint32_t base = classId & CHAR_CLASS_BASE_MASK;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    const CharCliContext* context = ICharCliGetContext();
    switch (base) {
    case CHAR_CLASS_MONSTER_BASE:
        return index < context->monsters.Count() ? &context->monsters[index].info : &s_noInfo;
    case CHAR_CLASS_PLAYER_BASE:
        return index < context->players.Count() ? &context->players[index].info : &s_noInfo;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'baseClass'");
        return &s_noInfo;
    }
}

// Follows the override class, so a transformed player reports the monster's record, while
// CharCliAgentGetBaseInfo keeps to the player's own. Both assert that the agent has a character
// object.
const CharInfo* CharCliAgentGetInfo(uint32_t agent) {
    return CharCliAgentGetRecord(EffectiveClass(CharacterOf(agent)));
}

const CharInfo* CharCliAgentGetBaseInfo(uint32_t agent) {
    return CharCliAgentGetRecord(CharacterOf(agent)->m_class);
}

uint32_t CharCliAgentGetLook(uint32_t agent) {
    const CharAgentExtra* extra = FindExtra(agent);
    // Only an override with a nonzero top byte counts: 0x01000000 is returned, while 0x00FFFFFF is
    // passed over for word 2 of the class record.
    if (extra && (extra->infoOverride >> 24))
        return extra->infoOverride;
    return CharCliAgentGetInfo(agent)->word[2];
}

uint32_t CharCliAgentGetClassFlags(uint32_t agent) {
    if (!CharCliCharGet(agent))
        return 0;
    const CharInfo* info = CharCliAgentGetInfo(agent);
    return info ? info->word[4] : 0;
}

uint32_t CharCliAgentGetKindValue(uint32_t agent) {
    const CharAgentExtra* extra = FindExtra(agent);
    if (extra && extra->value11)
        return extra->value11;
    return CharCliAgentGetInfo(agent)->word[7];
}

const CodedString* CharCliAgentGetName(uint32_t agent) {
    CharCliContext* context = ICharCliGetContext();
    // The sources are tried in a fixed order: own name, per-agent override, hero text, then the
    // class record. Testing agent for 0 keeps it from matching a controlled agent of 0, which
    // means there is none.
    if (!context->playerName.IsEmpty() && agent && agent == CharCliAgentGetControlled())
        return context->playerName.Get();
    const CharAgentExtra* extra = FindExtra(agent);
    // nameSet decides and not the text, so an override with an empty name still hides the names
    // below.
    if (extra && extra->nameSet)
        return extra->nameOverride.Get();
    if (const HeroAgent* hero = HeroAgentFind(agent)) {
        // Usable hero rows run from 1 to HEROES - 1. Any other row is logged and gives text 3, the
        // same text as for an agent without a valid character.
        if (hero->hero && hero->hero < HEROES)
            return TextEncodeId(ConstHeroGet(hero->hero)->text[0]);
        LogMsgA(LOG_DIAGNOSTIC, "Name of agent %u: hero row %u", agent, hero->hero);
        return TextEncodeId(3);
    }
    const CharCliChar* object = CharCliCharGet(agent);
    if (!object || !ICharAgentSim()->isValid(agent))
        return TextEncodeId(3);
    const uint32_t base = object->m_class & CHAR_CLASS_BASE_MASK;
    const uint32_t index = object->m_class & ~CHAR_CLASS_BASE_MASK;
    if (base == CHAR_CLASS_MONSTER_BASE)
        return index < context->monsters.Count() ? context->monsters[index].name.Get() : L"";
    if (base == CHAR_CLASS_PLAYER_BASE)
        return index < context->players.Count() ? context->players[index].displayName.Get() : L"";
    ASSERT_TEXT(false, "No valid case for switch variable 'baseClass'");
    return TextEncodeId(3);
}

uint32_t CharCliAgentGetRelation(uint32_t agent) {
    const CharCliChar* object = CharacterOf(agent);
    const uint32_t token = ICharAgentSim()->getTeamToken(agent);
    const bool isPlayer = (object->m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
    // ICharRelationOf settles a player of the same team before it looks at flags and ignores them
    // for other teams, so 0 is enough for players. Going by m_class keeps the relation unchanged
    // through a transform.
    const uint32_t flags = isPlayer ? 0 : CharCliAgentGetRecord(object->m_class)->word[4];
    return ICharRelationOf(token, ICharCliGetContext()->playerTeamToken, isPlayer, flags);
}

bool CharCliRelationIsFriendly(uint32_t relation) {
    return relation != CHAR_RELATION_HOSTILE;
}

bool CharCliAgentIsDisplayed(uint32_t agent) {
    return ICharCliGetContext()->agentDisplays.SortedFind(agent, nullptr,
                                                         &CharAgentDisplay::agentId) != nullptr;
}

// Gives one value of the monster class per call. The caller starts *cursor at 0 and repeats until
// false; *value is written only when the result is true.
bool CharCliAgentEnumValues(uint32_t agent, uint32_t* cursor, uint32_t* value) {
    const CharCliChar* object = CharacterOf(agent);
    const uint32_t classId = EffectiveClass(object);
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return false;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    const CharCliContext* context = ICharCliGetContext();
    if (index >= context->monsters.Count())
        return false;
    const TArray<uint32_t>& values = context->monsters[index].values;
    while (*cursor < values.Count()) {
        const uint32_t k = (*cursor)++;
        // A set bit k in m_valueMask hides value k: a mask of 0x5 skips values 0 and 2. Values
        // from 32 on have no bit and are not hidden; the k < 32 test also prevents a shift by the
        // full width of the mask or more.
        if (k < 32 && (object->m_valueMask >> k & 1))
            continue;
        *value = values[k];
        return true;
    }
    return false;
}

uint32_t CharCliAgentGetExtraValue(uint32_t agent) {
    const CharAgentExtra* extra = FindExtra(agent);
    return extra ? extra->value0 : 0;
}

uint32_t CharCliAgentGetExtraValueA(uint32_t agent, uint32_t id) {
    ASSERT(id < 5);
    const CharAgentExtra* extra = FindExtra(agent);
    return extra ? extra->value14[id] : 0;
}

uint32_t CharCliAgentGetExtraValueB(uint32_t agent, uint32_t id) {
    ASSERT(id < 5);
    const CharAgentExtra* extra = FindExtra(agent);
    return extra ? extra->value15[id] : 0;
}

uint32_t CharCliAgentGetEquipped(uint32_t agent, uint32_t prop) {
    const CharCliChar* object = CharacterOf(agent);
    ASSERT_TEXT(prop < CHAR_EQUIP_SLOTS, "No valid case for switch variable 'prop'");
    return object->m_equip[prop];
}

namespace {

// Equipment slot of each visible piece.
constexpr uint32_t s_charVisiblePieceSlot[CHAR_VISIBLE_PIECES] = {4, 2, 6, 3, 5};

// The item shown in a visible piece of a player agent, with a composite
// look; null when none.
const ItemData* CharplayerPieceItem(uint32_t agent, uint32_t piece) {
    ASSERT_TEXT(piece < CHAR_VISIBLE_PIECES, "slot < 5");
    // A nonzero appearance also proves that the agent has a character object with a player class,
    // so the lookup below needs no null test. A transformed player gives 0 here and therefore
    // shows no pieces.
    if (!CharCliAgentGetAppearance(agent))
        return nullptr;
    const uint32_t item = CharCliCharGet(agent)->m_equip[s_charVisiblePieceSlot[piece]];
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    // The item data must exist, carry the composite flag and have a file id whose low 16 bits are
    // not 0; an id of 0x20000 therefore counts as none.
    return data && (data->flags & ITEM_FLAG_COMPOSITE) && (data->fileId & 0xFFFF) ? data : nullptr;
}

}  // namespace

uint32_t CharCliAgentGetAppearance(uint32_t agent) {
    const CharCliChar* object = CharCliCharGet(agent);
    if (!object || (EffectiveClass(object) & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_PLAYER_BASE)
        return 0;
    return CharCliAgentGetRecord(EffectiveClass(object))->word[3];
}

uint32_t CharCliAgentGetEquipItem(uint32_t agent, uint32_t piece) {
    const ItemData* data = CharplayerPieceItem(agent, piece);
    // Packs the material above the low half of the file id: file id 0x1234 with material 5 gives
    // 0x51234. A shown item has a nonzero low half, so 0 can only mean none.
    return data ? (data->fileId & 0xFFFF) | (uint32_t)data->material << 16 : 0;
}

uint32_t CharCliAgentGetEquipColor(uint32_t agent, uint32_t piece) {
    const ItemData* data = CharplayerPieceItem(agent, piece);
    return data ? data->dyeWord : 0;
}

// Slot 0 counts as a bundle only while the carry state says so; in other states the result is 0
// even if the slot is filled.
uint32_t CharCliAgentGetBundle(uint32_t agent) {
    const CharCliChar* object = CharCliCharGet(agent);
    return object && object->m_carryState == CHAR_CARRY_BUNDLE ? object->m_equip[0] : 0;
}

uint32_t CharCliPlayerGetAgentId(uint32_t player) {
    const CharPlayer* record = PlayerRecord(player, "Agent of a player");
    return record ? record->agentId : 0;
}

const CharInfo* CharCliPlayerGetInfo(uint32_t player) {
    const CharPlayer* record = PlayerRecord(player, "Info of a player");
    return record ? &record->info : &s_noInfo;
}

uint32_t CharCliPlayerGetAppearance(uint32_t player) {
    return CharCliPlayerGetInfo(player)->word[3];
}

const wchar_t* CharCliPlayerGetName(uint32_t player) {
    // Also asked on threads without the character client (no name there).
    CharCliContext* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHARACTER));
    if (!context)
        return nullptr;
    if (player && player == context->playerId && !context->playerName.IsEmpty())
        return context->playerName.Get();
    return player < context->players.Count() ? context->players[player].displayName.Get()
                                             : nullptr;
}

const wchar_t* CharCliPlayerGetCharName(uint32_t player) {
    const CharCliContext* context = ICharCliGetContext();
    return player < context->players.Count() ? context->players[player].charName.Get() : nullptr;
}

const wchar_t* CharCliPlayerGetChatName(uint32_t player) {
    return CharCliPlayerGetCharName(player);
}

// The search starts at 1 because 0 is the answer for no match. The lowest id wins among equal
// names, and a removed player can still be found, since CharCliOnPlayerRemove keeps the names.
uint32_t CharCliPlayerFindByName(const wchar_t* name) {
    if (!name)
        return 0;
    const CharCliContext* context = ICharCliGetContext();
    for (uint32_t k = 1; k < context->players.Count(); ++k) {
        // The IsEmpty test keeps an empty search name from matching a record that has no name.
        if (StrCmp(context->players[k].charName.Get(), name) == 0 &&
            !context->players[k].charName.IsEmpty())
            return k;
    }
    return 0;
}

uint32_t CharCliPlayerGetValue(uint32_t player) {
    const CharCliContext* context = ICharCliGetContext();
    return player < context->players.Count() ? context->players[player].playerValue : 0;
}

const CodedString* CharCliGetPlayerName() {
    return ICharCliGetContext()->playerName.Get();
}

bool CharCliIsPvpCharacter() {
    const CharCliContext* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHARACTER));
    if (!context || !context->playerId || context->playerId >= context->players.Count())
        return false;
    return (context->players[context->playerId].info.word[4] & 0x800) != 0;
}

uint32_t CharCliGetLevel() {
    const CharCliContext* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHARACTER));
    if (!context || !context->playerId || context->playerId >= context->players.Count())
        return 0;
    // The level is the agent's value of kinds 36 and 37, kept per agent.
    const uint32_t agent = context->players[context->playerId].agentId;
    return agent && agent < context->agentExtras.Count() ? context->agentExtras[agent].value11 : 0;
}

uint32_t CharCliGetCampaign() {
    const CharCliContext* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHARACTER));
    if (!context || !context->playerId || context->playerId >= context->players.Count())
        return 0;
    const CharInfo& info = context->players[context->playerId].info;
    // Before message 88 the appearance word holds nothing the server sent, and whatever race its 0
    // decodes to would pass for a real campaign.
    if (!(info.word[4] & CHAR_PLAYER_INFO_ADDED))
        return 0;
    // Creation writes the chapter less one into the race slot.
    const uint32_t race = CharDataAppearanceGetSlot(CHAR_APPEARANCE_RACE, info.word[3]);
    // Slot 0 gives campaign 1, slot 1 gives 2; a slot at or above CHAR_APPEARANCE_RACES gives 0
    // for unknown.
    return race < CHAR_APPEARANCE_RACES ? race + 1 : 0;
}

const CharAcctNameData* CharCliGetAccountName() {
    return ICharCliGetContext()->acctNameData;
}

const wchar_t* CharCliGetAccountNameText() {
    const CharAcctNameData* record = ICharCliGetContext()->acctNameData;
    return record ? record->name.Get() : L"";
}

uint32_t CharCliHenchmanEnum(uint32_t* cursor) {
    const CharCliContext* context = ICharCliGetContext();
    return *cursor < context->henchmanAgents.Count() ? context->henchmanAgents[(*cursor)++] : 0;
}

uint32_t CharCliGetPartyFormationFlag() {
    return ICharCliGetContext()->partyFormationFlag;
}

uint32_t CharCliGetFeatureFlags() {
    return ICharCliGetContext()->visFlags;
}

// ---------------------------------------------------------------------------
// Server messages.

void CharCliOnAcctNameData(const wchar_t* name, uint32_t value1, uint32_t value2, uint32_t value3,
                           uint32_t value4, uint32_t value5, uint32_t value6) {
    CharCliContext* context = ICharCliGetContext();
    // A repeated message overwrites the existing record instead of allocating another, so a
    // pointer handed out by CharCliGetAccountName stays usable.
    if (context->acctNameData)
        LogMsgA(LOG_DIAGNOSTIC, "Message 48: the account name record is replaced");
    else
        context->acctNameData = new CharAcctNameData;
    CharAcctNameData* record = context->acctNameData;
    record->name.Set(name);
    const uint32_t values[6] = {value1, value2, value3, value4, value5, value6};
    for (unsigned k = 0; k < 6; ++k)
        record->value[k] = values[k];
    record->reserved = 0;
    CharplayerPostRecord(CHAR_MSG_ACCT_NAME_DATA, record);
}

void CharCliOnAcctName(const wchar_t* name) {
    CharAcctNameData* record = ICharCliGetContext()->acctNameData;
    // Message 49 changes only the name and needs the record that message 48 creates. Arriving
    // earlier, it is dropped; message 50 follows the same rule for the six values.
    if (!record) {
        LogMsgA(LOG_DIAGNOSTIC, "Message 49 dropped: no account name record");
        return;
    }
    record->name.Set(name);
    CharplayerPostRecord(CHAR_MSG_ACCT_NAME, record);
}

void CharCliOnAcctValues(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                         uint32_t value5, uint32_t value6) {
    CharAcctNameData* record = ICharCliGetContext()->acctNameData;
    if (!record) {
        LogMsgA(LOG_DIAGNOSTIC, "Message 50 dropped: no account name record");
        return;
    }
    const uint32_t values[6] = {value1, value2, value3, value4, value5, value6};
    for (unsigned k = 0; k < 6; ++k)
        record->value[k] = values[k];
    CharplayerPostRecord(CHAR_MSG_ACCT_VALUES, record);
}

void CharCliOnPartyValue(uint32_t player, uint32_t value) {
    PartyCliSetCall(player, value);
}

void CharCliOnAgentRemove(uint32_t agent) {
    CharCliContext* context = ICharCliGetContext();
    unsigned index;
    if (const CharAgentDisplay* display =
            context->agentDisplays.SortedFind(agent, &index, &CharAgentDisplay::agentId)) {
        // The parties are told before the entry is deleted, because display points into the list
        // and its teamKey would be lost or replaced by the next entry's.
        TellTeams(display->teamKey, agent, false);
        context->agentDisplays.DeleteOrdered(index);
    }
    AvCharResetStored(agent);
    // The table is indexed by agent, so the extra is reset in place and not taken out. If the id
    // is used again, the new agent starts without the old name, look or values.
    if (agent < context->agentExtras.Count())
        context->agentExtras[agent] = CharAgentExtra{};
    if (context->henchmanAgents.SortedFind(agent, &index)) {
        context->henchmanAgents.DeleteOrdered(index);
        const uint32_t post[1] = {agent};
        ICharBroadcast(CHAR_MSG_HENCHMAN_REMOVED, post, sizeof(post));
    }
}

void CharCliOnMonsterClass(uint32_t index, uint32_t value, uint32_t value2, uint32_t value3,
                           uint32_t appearance, uint32_t value4, uint32_t profession,
                           uint32_t level, const wchar_t* name) {
    CharMonster* record = MonsterRecord(index, "Message 85");
    if (!record)
        return;
    record->info = CharInfo{{value, value2, value3, appearance, value4, profession, level, 0}};
    record->name.Set(name);
    // The values belonged to the previous definition. Message 86 therefore has to follow message
    // 85; in the other order its values are lost here.
    record->values.Truncate(0);
}

void CharCliOnMonsterValues(uint32_t index, uint32_t count, const uint32_t* values) {
    CharMonster* record = MonsterRecord(index, "Message 86");
    if (!record)
        return;
    record->values = TArray<uint32_t>();
    record->values.SetCount(count, count);
    for (uint32_t k = 0; k < count; ++k)
        record->values[k] = values[k];
}

namespace {

// The server's name becomes a literal parameter of the display name: code
// units below STRING_CHAR_FIRST (the coded strings' control words, which the
// encoder refuses) become U+FFFD there.
void SetNames(CharPlayer* record, const wchar_t* name) {
    record->charName.Set(name);
    std::wstring literal = name ? name : L"";
    for (wchar_t& c : literal)
        if (c < STRING_CHAR_FIRST)
            c = 0xFFFD;
    record->displayName.Set(TextEncode(CHAR_PLAYER_NAME_TEXT, {{TEXT_PARAM_STR1, literal.c_str()}}));
}

}  // namespace

void CharCliOnPlayerCharName(uint32_t player, const wchar_t* name) {
    CharPlayer* record = PlayerRecord(player, "Message 87");
    if (!record)
        return;
    // From here the player is known by name only. Emptying the info also drops
    // CHAR_PLAYER_INFO_ADDED, so CharCliGetCampaign gives 0 for the own player until message 88
    // arrives.
    record->agentId = 0;
    record->info = CharInfo{};
    SetNames(record, name);
}

void CharCliOnPlayerAdd(uint32_t player, uint32_t agent, const CharRecvPlayer& info,
                        const wchar_t* name) {
    CharPlayer* record = PlayerRecord(player, "Message 88");
    if (!record)
        return;
    record->agentId = agent;
    // Cleared first because only words 3 to 6 are filled below; the others would otherwise carry
    // over from an earlier use of the id.
    record->info = CharInfo{};
    record->info.word[3] = info.appearance;
    record->info.word[4] = info.flags | CHAR_PLAYER_INFO_ADDED;
    record->info.word[5] = info.primaryProfession;
    record->info.word[6] = info.secondaryProfession;
    SetNames(record, name);
    if (agent)
        AvCharSetProfessions(agent, record->info.word[5], record->info.word[6]);
    // Comes after the record is filled, because the ranking finds its teams through the agentId
    // values in the player table.
    ObserverRefresh();
}

void CharCliOnPlayerRemove(uint32_t player) {
    CharPlayer* record = PlayerRecord(player, "Message 89");
    if (!record)
        return;
    // The agent is cleaned up while its id is still known; the reset of the record below erases
    // it.
    if (record->agentId)
        CharCliOnAgentRemove(record->agentId);
    // The removal may not grow the table, but look the record up again all
    // the same: nothing above may keep a pointer into it.
    record = &ICharCliGetContext()->players[player];
    // The names outlive the reset, so lookups by id or by name still work for a player who left,
    // now with agentId 0.
    const CharText charName = record->charName;
    const CharText displayName = record->displayName;
    *record = CharPlayer{};
    // The default record has replaced link as well, so its chunk size has to be set again.
    record->link.pointers.SetChunkSize(64);
    record->charName = charName;
    record->displayName = displayName;
    ObserverRefresh();
}

void CharCliOnClientFlags(uint32_t flags) {
    ICharCliGetContext()->clientFlags = flags;
}

void CharCliOnAgentLink(uint32_t agent, uint32_t second, uint32_t value) {
    // Links of other agents are ignored. The test for 0 keeps agent 0 from matching when no agent
    // is controlled.
    if (agent && agent == CharCliAgentGetControlled())
        AvCharLinkValue(second, value);
}

void CharCliOnPartyFormationFlag(uint32_t flag) {
    ICharCliGetContext()->partyFormationFlag = flag;
    const uint32_t post[1] = {flag};
    ICharBroadcast(CHAR_MSG_FORMATION_FLAG, post, sizeof(post));
}

void CharCliOnHenchmanAdd(uint32_t agent) {
    TArray<uint32_t>& list = ICharCliGetContext()->henchmanAgents;
    unsigned index;
    // A repeated add makes no second entry but is still posted below, so receivers have to accept
    // the same agent more than once.
    if (!list.SortedFind(agent, &index))
        list.Insert(index, agent);
    const uint32_t post[1] = {agent};
    ICharBroadcast(CHAR_MSG_HENCHMAN_ADDED, post, sizeof(post));
}

void CharCliOnCharacterValue(uint32_t value) {
    ICharCliGetContext()->characterValue = value;
}

void CharCliOnIgnoredValue(uint32_t) {}

void CharCliOnAgentLook(uint32_t agent, uint32_t infoOverride) {
    if (CharAgentExtra* extra = ExtraRecord(agent, "Message 153"))
        extra->infoOverride = infoOverride;
}

void CharCliOnAgentName(uint32_t agent, const wchar_t* name) {
    CharAgentExtra* extra = ExtraRecord(agent, "Message 154");
    if (!extra)
        return;
    const wchar_t* text = name ? name : L"";
    // Compared before Set overwrites the old text. A first override counts as a change even when
    // it is empty, because from then on it hides the agent's other names.
    const bool changed = !extra->nameSet || StrCmp(extra->nameOverride.Get(), text) != 0;
    extra->nameOverride.Set(text);
    extra->nameSet = 1;
    // An unchanged name, or one of an agent outside the display list, is stored without a post.
    // The posted pointer refers to the stored text, which a later message 154 can replace.
    if (changed && CharCliAgentIsDisplayed(agent)) {
        struct {
            uint32_t agent;
            const wchar_t* name;
        } payload = {agent, extra->nameOverride.Get()};
        ICharBroadcast(CHAR_MSG_AGENT_NAME, &payload, sizeof(payload));
    }
}

void CharCliOnAgentDisplay(uint32_t agent, uint32_t teamKey, uint32_t classId) {
    TArray<CharAgentDisplay>& list = ICharCliGetContext()->agentDisplays;
    unsigned index;
    // The first entry wins: a repeat is not told to the teams again and cannot change teamKey, so
    // the removal uses the same key as the join.
    if (list.SortedFind(agent, &index, &CharAgentDisplay::agentId))
        return;
    list.Insert(index, CharAgentDisplay{agent, teamKey, classId});
    TellTeams(teamKey, agent, true);
}

void CharCliOnAgentClass(uint32_t agent, uint32_t value) {
    CharCliChar* object = CharCliCharGet(agent);
    if (!object) {
        LogMsgA(LOG_DIAGNOSTIC, "Message 173 dropped: agent %u is no character", agent);
        return;
    }
    if (value & CHAR_CLASS_BASE_MASK) {
        LogMsgA(LOG_DIAGNOSTIC, "Message 173 dropped: monster %#x has class bits", value);
        return;
    }
    if (value) {
        // Set before the view is asked and whatever it answers, so the record lookups follow the
        // new class even when the view does not accept the call.
        object->m_overrideClass = CHAR_CLASS_MONSTER_BASE + value;
        if (AvCharDispatchAccepts(agent, true, "AvCharTransform"))
            AvCharTransform(agent, object->m_overrideClass);
    } else {
        object->m_overrideClass = 0;
        if (AvCharDispatchAccepts(agent, true, "AvCharUntransform"))
            AvCharUntransform(agent);
    }
}

void CharCliOnOwnPlayerName(const wchar_t* name) {
    ICharCliGetContext()->playerName.Set(name);
}

void CharCliOnTeamToken(uint32_t token) {
    // CharCliAgentGetRelation compares agents with this token on every call, so relations change
    // at once; no message is posted about it.
    ICharCliGetContext()->playerTeamToken = token;
}

void CharCliOnPlayerValue(uint32_t player, uint32_t value) {
    // Grows the table if needed, so the value may arrive before messages 87 and 88, which leave
    // playerValue as it is.
    CharPlayer* record = PlayerRecord(player, "Message 243");
    if (!record)
        return;
    record->playerValue = value;
    const uint32_t payload[2] = {player, value};
    ICharBroadcast(CHAR_MSG_PLAYER_VALUE, payload, sizeof(payload));
}
