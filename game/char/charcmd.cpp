// Commands of the controlled character.
#include "game/char/charcmd.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/char/charhero.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/composite/composite.h"
#include "game/const/constdeck.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"

namespace {

// Reads the pointer from the client context at each call, so a command always sees the current
// controlled character; null means there is none. Alive and StopControlled both go through this.
CharCliChar* Present() {
    return ICharCliGetContext()->playerControlledChar;
}

// Gives null both for a missing and for a dead character, so a caller needs one test before it
// moves the character or sends.
CharCliChar* Alive() {
    CharCliChar* character = Present();
    return character && !(character->m_serverFlags & CHAR_STATUS_DEAD) ? character : nullptr;
}

// Asks for one exact map kind, so an outpost fails and so does the state without a map.
bool GameMap() {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

// Stops the controlled character's movement before a message that acts.
void StopControlled() {
    // Goes through Present and not Alive, so a dead character is stopped too, as
    // CharCliWorldAction0 needs; without a character nothing happens.
    if (CharCliChar* character = Present())
        character->Stop();
}

// Skill types that leave the character's current action going.
bool TypeKeepsAction(uint32_t type) {
    // One of two ways to keep the action: CharCliPlayerUseSkill skips the stop when either this
    // answers true or the skill's own SKILLFLAG_KEEP_ACTION is set.
    switch (type) {
    case 3:
    case 15:
    case 16:
    case 20:
        return true;
    default:
        return false;
    }
}

// The move kind by the sign of the forward input (row) and of the side input
// (column): negative, zero, positive.
constexpr uint32_t s_moveKinds[3][3] = {
    /* forward > 0 */ {2, 1, 3},
    /* forward < 0 */ {5, 4, 6},
    /* forward = 0 */ {7, 1, 8},
};

// Gives the column of s_moveKinds. Only exact zero (of either sign) is the middle column; there is
// no dead zone, so -0.25 already counts as negative.
unsigned SignColumn(float value) {
    return value < 0.0f ? 0 : value == 0.0f ? 1 : 2;
}

// What a skill's target rule asks of a target (every bit must hold).
enum : uint32_t {
    TARGET_ALIVE = 0x1,
    TARGET_DEAD = 0x2,
    TARGET_SELF = 0x4,
    TARGET_NOT_SELF = 0x8,
    TARGET_FRIENDLY = 0x10,
    // Tested as "not friendly", so any relation that CharCliRelationIsFriendly refuses passes, not
    // just open enemies.
    TARGET_HOSTILE = 0x20,
    TARGET_PLAYER = 0x40,
    TARGET_PARTY = 0x80,     // in the player's own party
    TARGET_OWN_PET = 0x100,  // a pet of the controlled agent
    TARGET_INFO_8 = 0x200,
    TARGET_INFO_100 = 0x400,
    TARGET_INFO_200 = 0x800,
    TARGET_INFO_4000 = 0x1000,
    TARGET_STATUS_4_CLEAR = 0x2000,
    // Answers false for every target without an assertion, unlike TARGET_NO_RULE, which marks a
    // type that callers must not pass at all.
    TARGET_NEVER = 0x4000,
    TARGET_NO_RULE = 0x8000,  // not a target type
};

// Indexed by the skill's target type, so the order of rows is fixed and a new type also needs the
// bound in CharCliSkillTargetIsValid raised. Type 6, for example, is 0x2 | 0x8 | 0x80 = 0x8A:
// dead, not the player's own agent, and in the party.
constexpr uint32_t s_targetRules[20] = {
    /* 0 */ TARGET_ALIVE | TARGET_SELF,
    /* 1 */ TARGET_ALIVE,
    /* 2 */ TARGET_ALIVE | TARGET_NOT_SELF,
    /* 3 */ TARGET_FRIENDLY | TARGET_ALIVE,
    /* 4 */ TARGET_FRIENDLY | TARGET_ALIVE | TARGET_NOT_SELF,
    /* 5 */ TARGET_HOSTILE | TARGET_ALIVE,
    /* 6 */ TARGET_DEAD | TARGET_NOT_SELF | TARGET_PARTY,
    /* 7 */ TARGET_OWN_PET | TARGET_DEAD,
    /* 8 */ TARGET_NEVER,
    /* 9 */ TARGET_ALIVE | TARGET_INFO_200,
    /* 10 */ TARGET_NEVER,
    /* 11 */ TARGET_DEAD | TARGET_STATUS_4_CLEAR | TARGET_INFO_8,
    /* 12 */ TARGET_ALIVE | TARGET_PLAYER,
    /* 13 */ TARGET_ALIVE | TARGET_PLAYER | TARGET_NOT_SELF,
    /* 14 */ TARGET_FRIENDLY | TARGET_ALIVE | TARGET_INFO_100,
    /* 15 */ TARGET_FRIENDLY | TARGET_DEAD | TARGET_NOT_SELF,
    /* 16 */ TARGET_HOSTILE | TARGET_ALIVE,
    /* 17 */ TARGET_NO_RULE,
    /* 18 */ TARGET_FRIENDLY | TARGET_ALIVE | TARGET_INFO_4000,
    /* 19 */ TARGET_ALIVE | TARGET_INFO_4000,
};

// Refused because of the map: the map kind, else 0.
uint32_t OutpostOnly() {
    // Callers take any non-zero result as a refusal and hand it on as their own result. This
    // relies on every kind but the outpost being non-zero, since a kind of 0 would read as
    // permission.
    const uint32_t map = MissionCliGetMap();
    return map == MISSION_CLI_MAP_OUTPOST ? 0 : map;
}

// The upper bound is inclusive, one wider than in CharCliHeroAdd: with HEROES at 38, hero 38 can
// be kicked but not added.
void AssertHeroKick(uint32_t hero) {
    ASSERT(hero <= HEROES);
    ASSERT(hero != HERO_UNUSED);
}

}  // namespace

// Only the signs count, not the sizes. Forward 0.5 with side -0.25 is row 0, column 0, kind 2;
// with both inputs zero it is row 2, column 1, kind 1, the same as plain forward.
uint32_t CharCliWalkMoveKind(float forward, float side) {
    const unsigned row = forward > 0.0f ? 0 : forward < 0.0f ? 1 : 2;
    return s_moveKinds[row][SignColumn(side)];
}

// ---------------------------------------------------------------------------
// Using a skill.

void CharCliPlayerUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t flag) {
    // All refusals come before the first side effect, so a refused use neither stops the character
    // nor leaves a pending entry. Once they pass, the order is stop, pending entry, message.
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    if (!GameMap() || !Alive())
        return;
    uint32_t skill;
    uint32_t copy;
    // A skill of 0 marks an empty slot. The copy goes with the skill id from here on, into both
    // the pending entry and the message.
    CharCliSkillGetSlot(agent, hotKey, &skill, &copy);
    if (!skill)
        return;
    // A slot that is recharging or disabled cannot be used now.
    if (CharCliSkillGetRecharge(agent, hotKey) != 0)
        return;
    const SkillData* data = ConstSkillGet(skill);
    // Limited and sealed-deck maps skip the chapter test altogether, so there a skill of a chapter
    // outside the mask can still be sent.
    const uint32_t map = MissionCliGetMapId();
    if (!ConstSealedDeckIsLimitedMap(map) && !ConstSealedDeckIsSealedDeckMap(map)) {
        // Chapter 0 is every chapter's (the masks never carry bit 0).
        const uint32_t mask =
            CharCliIsPvpCharacter() ? MissionCliGetPvpChapterMask() : MissionCliGetPvmChapterMask();
        // Bit n of the mask admits chapter n. With mask 0x38, chapter 2 gives 0x38 >> 2 = 0xE,
        // whose low bit is 0, so it is refused; mask 0x04 gives 1 and lets it through. The test
        // for 32 has to come before the shift, because shifting a 32-bit value by 32 or more is
        // undefined.
        if (data->chapter && (data->chapter >= 32 || !(mask >> data->chapter & 1)))
            return;
    }
    // These types have no message to send. Leaving before the stop keeps the character moving when
    // such a skill is pressed.
    if (data->type == SKILL_TYPE_NONE || data->type == 17)
        return;
    // The stop must precede the message, so that the character is already standing when the use
    // goes out.
    if (!TypeKeepsAction(data->type) && !(data->flags & SKILLFLAG_KEEP_ACTION))
        StopControlled();
    // Recorded before the send, so the client already shows the use as pending by the time the
    // message goes out.
    CharCliSkillOnPendingAdd(agent, skill, copy);
    // Attack skills have their own message, with the same four fields in the same order.
    if (data->type == SKILL_TYPE_ATTACK)
        CharMsgSendUseAttackSkill(skill, copy, target, flag);
    else
        CharMsgSendUseSkill(skill, copy, target, flag);
}

// Turns the target type into a set of demands and checks the target against each. An agent that is
// unknown answers false; a type outside the table, type 17 or a missing controlled character is a
// caller's error and asserts.
bool CharCliSkillTargetIsValid(uint32_t targetType, uint32_t targetAgent) {
    ASSERT(targetAgent);
    const CharCliChar* target = CharCliCharGet(targetAgent);
    // The agent must be known twice, as a character object and in the simulation. The null test
    // also guards the reads of target below.
    if (!target || !ICharAgentSim()->isValid(targetAgent))
        return false;
    // The self and pet rules compare against this agent, so the question has no meaning without a
    // controlled character.
    const uint32_t controlledAgent = CharCliAgentGetControlled();
    ASSERT(controlledAgent);
    ASSERT_TEXT(CharCliCharGet(controlledAgent), "agentDef == VH_AGENTDEF_CHAR");
    // The bound is tested first, so the table is not read with an index past its end.
    ASSERT_TEXT(targetType < 20 && s_targetRules[targetType] != TARGET_NO_RULE,
                "No valid case for switch variable 'targetType'");
    const uint32_t rule = s_targetRules[targetType];
    if (rule & TARGET_NEVER)
        return false;

    const bool dead = (target->m_serverFlags & CHAR_STATUS_DEAD) != 0;
    const bool self = targetAgent == controlledAgent;
    const bool friendly = CharCliRelationIsFriendly(CharCliAgentGetRelation(targetAgent));
    // The base bits of the class tell a player from other characters; for a player, the remaining
    // bits are the player number that the party lookup below uses.
    const bool isPlayer = (target->m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
    const uint32_t infoFlags = CharCliAgentGetRecord(target->m_class)->word[4];

    // A bit set in the rule is a demand and a clear bit asks nothing. All demands must hold, so
    // the order of these tests does not change the answer. With type 6, a dead party member
    // passes, while a dead ally outside the party gets as far as the party test and fails there.
    if ((rule & TARGET_ALIVE) && dead)
        return false;
    if ((rule & TARGET_DEAD) && !dead)
        return false;
    if ((rule & TARGET_SELF) && !self)
        return false;
    if ((rule & TARGET_NOT_SELF) && self)
        return false;
    if ((rule & TARGET_FRIENDLY) && !friendly)
        return false;
    if ((rule & TARGET_HOSTILE) && friendly)
        return false;
    if ((rule & TARGET_PLAYER) && !isPlayer)
        return false;
    if ((rule & TARGET_INFO_8) && !(infoFlags & 0x8))
        return false;
    if ((rule & TARGET_INFO_100) && !(infoFlags & 0x100))
        return false;
    if ((rule & TARGET_INFO_200) && !(infoFlags & 0x200))
        return false;
    if ((rule & TARGET_INFO_4000) && !(infoFlags & 0x4000))
        return false;
    // The one flag test that works the other way round: the target fails when the bit is set.
    if ((rule & TARGET_STATUS_4_CLEAR) && (target->m_serverFlags & 0x4))
        return false;
    // Players are looked up in the party by player number, taken from the class without its base
    // bits; other characters are looked up by agent id.
    if (rule & TARGET_PARTY) {
        const bool member =
            isPlayer ? PartyCliGetMemberByPlayer(0, target->m_class & ~CHAR_CLASS_BASE_MASK) != nullptr
                     : PartyCliGetMemberByAgent(0, targetAgent) != nullptr;
        if (!member)
            return false;
    }
    if (rule & TARGET_OWN_PET) {
        CharPetInfo pet;
        // The owner is read only after PetGet succeeds. A pet that belongs to another agent fails,
        // even when dead as type 7 asks.
        if (!PetGet(targetAgent, &pet) || pet.ownerAgent != controlledAgent)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Walking.

namespace {

// After a refused move: stop, and when the agent stands where it cannot walk,
// take every agent back to the server's copy.
void Refused(CharCliChar* character, const AgentPoint& point) {
    // Both callers pass the position read before the attempted move, so the walkable test below is
    // about where the character stood, not where it wanted to go.
    character->Stop();
    if (!ICharAgentSim()->isPointWalkable(point))
        ICharAgentSim()->resyncAll();
}

}  // namespace

// Moves the character on the client at once and then tells the server, if send is set. With send
// false the walk stays local.
void CharCliWalkDirection(float dirX, float dirY, float scale, float forward, float side,
                          bool send) {
    CharCliChar* character = Alive();
    if (!character)
        return;
    // Read before WalkDir, so the message carries the point where the walk began.
    const AgentPoint point = ICharAgentSim()->getPoint(character->m_agent);
    const MathVec2 scaled = {dirX * scale, dirY * scale};
    const uint32_t kind = CharCliWalkMoveKind(forward, side);
    if (!character->WalkDir(point, scaled, kind))
        Refused(character, point);
    // Reached after a refused move as well: the refusal corrects the client's side, and the server
    // still gets the request.
    if (send)
        CharMsgSendWalkDirection(point.position.x, point.position.y, point.plane, scaled.x,
                                 scaled.y, kind);
}

// Takes the goal only if it lies inside the map, starts the walk on the client and then sends the
// goal, not the current position.
void CharCliWalkToPoint(float x, float y) {
    CharCliChar* character = Alive();
    if (!character)
        return;
    float rect[4];
    ICharAgentSim()->getMapRect(rect);
    // The low edges belong to the map and the high edges do not: on a map from -2048 to 2048, x =
    // -2048 is accepted and x = 2048 is not. Testing for "inside" and negating also rejects a NaN,
    // which fails every comparison.
    if (!(x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3]))
        return;
    const AgentPoint current = ICharAgentSim()->getPoint(character->m_agent);
    // The caller gives no plane, so the goal is taken to be on the plane the character stands on
    // now.
    const AgentPoint point = {{x, y}, current.plane, 0};
    if (!character->GoTo(point))
        Refused(character, current);
    CharMsgSendWalkToPoint(x, y, point.plane);
}

// Changes the local character and sends nothing; the direction is passed on unscaled.
void CharCliSetWalkDirection(float dirX, float dirY) {
    if (CharCliChar* character = Alive())
        character->SetWalkDir(MathVec2{dirX, dirY});
}

// Local only, like CharCliSetWalkDirection. The range is the caller's duty and is asserted even
// when no living character is there to turn.
void CharCliRotate(float rotation) {
    ASSERT_TEXT((rotation >= -1.0f) && (rotation <= 1.0f),
                "(rotation >= -1.0f) && (rotation <= 1.0f)");
    if (CharCliChar* character = Alive())
        character->Rotate(rotation);
}

// Halts and reports only if the character has moved since the last reported stop, so repeated
// calls on the spot send nothing and do not halt again.
void CharCliWalkStop() {
    CharCliChar* character = Alive();
    if (!character)
        return;
    CharCliContext* context = ICharCliGetContext();
    const AgentPoint point = ICharAgentSim()->getPoint(character->m_agent);
    // A reference into the context, so the comparison must be done before lastSentPoint is
    // overwritten below.
    const CharPoint& last = context->lastSentPoint;
    // Each axis is compared by itself, not the distance. After a stop at (10, 10), (10.99, 10.99)
    // is still the same place, while (11, 10) differs by a full unit and is sent. A change of
    // plane counts as a move at any distance.
    if (std::fabs(point.position.x - last.x) < 1.0f &&
        std::fabs(point.position.y - last.y) < 1.0f && point.plane == last.plane)
        return;
    ASSERT(character == context->playerControlledChar);
    context->lastSentPoint = CharPoint{point.position.x, point.position.y, point.plane,
                                       point.reserved};
    character->Halt();
    CharMsgSendWalkStop(point.position.x, point.position.y, point.plane);
}

// The output is zeroed first, so every early return leaves (0, 0). A dead character still has a
// facing, hence Present.
void CharCliGetDirection(float out[2]) {
    out[0] = out[1] = 0.0f;
    const CharCliChar* character = Present();
    if (!character || !ICharAgentSim()->isValid(character->m_agent))
        return;
    const MathVec2 direction = ICharAgentSim()->getDirection(character->m_agent);
    out[0] = direction.x;
    out[1] = direction.y;
}

void CharCliFaceAgent(CharCliChar* character, uint32_t agent) {
    const CharAgentSim* sim = ICharAgentSim();
    // The null test stands before the read of m_flags. A character with CHAR_FLAG_NO_TURN keeps
    // its facing.
    if (!character || !sim->isValid(agent) || (character->m_flags & CHAR_FLAG_NO_TURN))
        return;
    const AgentPoint from = sim->getPoint(character->m_agent);
    const AgentPoint to = sim->getPoint(agent);
    const float dx = to.position.x - from.position.x;
    const float dy = to.position.y - from.position.y;
    // Two agents on the same spot give no direction to turn to, so the facing stays as it is.
    if (dx == 0.0f && dy == 0.0f)
        return;
    // atan2 takes dy first and gives radians from the +X axis: a target straight along +Y (dx 0,
    // dy 5) gives about 1.5708.
    sim->rotateTo(character->m_agent, std::atan2(dy, dx), 2.0943952f, 0);
}

// ---------------------------------------------------------------------------
// Other commands.

void CharCliQuestSelectOther() {
    // Set before the broadcast, so a listener that reads activeQuest already finds the new value.
    ICharCliGetContext()->activeQuest = 0xFFFFFFFF;
    ICharBroadcastValue(0x1000014B, 0);
    CharMsgSendQuestSelectOther();
}

// The quest must be in the log, which SortedFind searches by questId. The log itself is not
// changed here; only the request goes out.
void CharCliQuestAbandon(uint32_t quest) {
    ASSERT_TEXT(ICharCliGetContext()->challengeSortArray.SortedFind(quest, nullptr,
                                                                   &CharQuest::questId),
                "context->challengeSortArray.Find(challenge)");
    CharMsgSendQuestAbandon(quest);
}

void CharCliQuestRequestDescription(uint32_t quest) {
    ASSERT_TEXT(ICharCliGetContext()->challengeSortArray.SortedFind(quest, nullptr,
                                                                   &CharQuest::questId),
                "context->challengeSortArray.Find(challenge)");
    CharMsgSendQuestRequestDescription(quest);
}

// Only the mode's bound is asserted; the agent goes out as given, as in the other commands of this
// group.
void CharCliCommandSetMode(uint32_t agent, uint32_t mode) {
    ASSERT(mode < CHAR_AI_MODES);
    CharMsgSendCommandSetMode(agent, mode);
}

void CharCliCommandTarget(uint32_t agent, uint32_t target) {
    CharMsgSendCommandTarget(agent, target);
}

void CharCliCommandClear(uint32_t agent) {
    CharMsgSendCommandClear(agent);
}

void CharCliCommandSkillToggle(uint32_t agent, uint32_t hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    CharMsgSendCommandSkillToggle(agent, hotKey);
}

// Needs the game map but no controlled character, so flags can be placed while the character is
// dead.
void CharCliCommandFlag(uint32_t agent, float x, float y, uint32_t plane) {
    if (GameMap())
        CharMsgSendCommandFlag(agent, x, y, plane);
}

void CharCliCommandFlagAll(float x, float y, uint32_t plane) {
    if (GameMap())
        CharMsgSendCommandFlagAll(x, y, plane);
}

// Sends only in an outpost; elsewhere the caller gets the map kind back as the reason and nothing
// goes out.
uint32_t CharCliHeroAdd(uint32_t hero) {
    ASSERT(hero < HEROES);
    ASSERT(hero != HERO_UNUSED);
    if (const uint32_t refused = OutpostOnly())
        return refused;
    CharMsgSendHeroAdd(hero);
    return 0;
}

uint32_t CharCliHeroKick(uint32_t hero) {
    AssertHeroKick(hero);
    if (const uint32_t refused = OutpostOnly())
        return refused;
    CharMsgSendHeroKick(hero);
    return 0;
}

// The look and the last message are the same on every map; only the kick between them depends on
// being in an outpost. The kick goes out before the roster entry is cleared.
void CharCliMercenaryClear(uint32_t hero) {
    AssertHeroKick(hero);
    HeroSetLook(hero, 0);
    if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
        CharMsgSendHeroKick(hero);
    CharMsgSendMercenary(hero, 0);
}

void CharCliMercenarySet(uint32_t hero, uint32_t choice) {
    AssertHeroKick(hero);
    CompositeSummary summary = {};
    // Without a summary the look falls back to 0, the value CharCliMercenaryClear sets.
    const uint32_t look = CompositeGetSummary(nullptr, &summary) ? summary.appearance : 0;
    HeroSetLook(hero, look);
    if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
        CharMsgSendHeroKick(hero);
    // Shifted by one because 0 is what CharCliMercenaryClear sends: choice 0 goes out as 1 and
    // choice 2 as 3.
    CharMsgSendMercenary(hero, choice + 1);
}

void CharCliSendObserveTarget(uint32_t value) {
    CharMsgSendObserveTarget(value);
}

void CharCliEffectNotice(uint32_t value, uint32_t agent) {
    CharMsgSendEffectNotice(value, agent);
}

void CharCliEffectAgentNotice(uint32_t agent, uint32_t value) {
    CharMsgSendEffectAgentNotice(agent, value);
}

void CharCliSendAgentAction(uint32_t kind, uint32_t agent) {
    CharMsgSendAgentAction(kind, agent);
}

void CharCliSkillBarNotice(uint32_t agent, uint32_t value) {
    CharMsgSendSkillBarNotice(agent, value);
}

void CharCliWeaponBarNotice(uint32_t value, uint32_t agent, uint32_t agent2) {
    CharMsgSendWeaponBarNotice(value, agent, agent2);
}

// Differs from the other world actions in both checks: it needs the game map, and a dead character
// may use it.
void CharCliWorldAction0(uint32_t agent, uint32_t callFlag) {
    if (!GameMap() || !Present())
        return;
    StopControlled();
    CharMsgSendWorldAction0(agent, callFlag);
}

void CharCliGameViewCommand() {
    if (Alive())
        CharMsgSendGameViewCommand();
}

void CharCliEffectValueNotice(uint32_t value) {
    if (Present())
        CharMsgSendEffectValueNotice(value);
}

void CharCliCompassDraw(uint32_t value, uint32_t knotCount, const CharMsgKnot* knots) {
    CharMsgSendCompassDraw(value, knotCount, knots);
}

void CharCliSendGameValue(uint32_t value, uint32_t value2) {
    if (GameMap())
        CharMsgSendGameValue(value, value2);
}

// Sends the same message as CharCliSendGameValue with 1 as the second value, but reports a refusal
// by returning the map kind.
uint32_t CharCliSendGameValueOn(uint32_t value) {
    if (!GameMap())
        return MissionCliGetMap();
    CharMsgSendGameValue(value, 1);
    return 0;
}

// Returns 1 both without a controlled character and when it carries no bundle; a dead character is
// not refused here.
uint32_t CharCliBundleDrop() {
    const CharCliChar* character = Present();
    if (!character || !CharCliAgentGetBundle(character->m_agent))
        return 1;
    CharMsgSendBundleDrop();
    return 0;
}

void CharCliGameViewTarget(uint32_t value) {
    CharMsgSendGameViewTarget(value);
}

void CharCliItemUse(uint32_t item) {
    CharMsgSendItemUse(item);
}

void CharCliItemUseOn(uint32_t item, uint32_t value) {
    CharMsgSendItemUseOn(item, value);
}

void CharCliWeaponSetChange(uint32_t set) {
    CharMsgSendWeaponSetChange(set);
}

// The life check comes first, so a dead character is not stopped either. The stop then precedes
// the message, as in the other acting commands below.
void CharCliWorldAction1(uint32_t agent) {
    if (!Alive())
        return;
    StopControlled();
    CharMsgSendWorldAction1(agent);
}

void CharCliVendorRequestItems(uint32_t selection, uint32_t value, uint32_t itemCount,
                               const uint32_t* items) {
    if (Alive())
        CharMsgSendVendorRequestItems(selection, value, itemCount, items);
}

void CharCliVendorRequestValues(uint32_t value, uint32_t value2, uint32_t value3) {
    if (Alive())
        CharMsgSendVendorRequestValues(value, value2, value3);
}

void CharCliVendorRequestNames(uint32_t value, const wchar_t* name, const wchar_t* tag) {
    if (Alive())
        CharMsgSendVendorRequestNames(value, name, tag);
}

void CharCliVendorRequestPair(uint32_t value, const uint32_t design[CHAR_MSG_TABARD_VALUES]) {
    if (Alive())
        CharMsgSendVendorRequestPair(value, design);
}

void CharCliWorldAction2(uint32_t agent, uint32_t callFlag) {
    if (!Alive())
        return;
    StopControlled();
    CharMsgSendWorldAction2(agent, callFlag);
}

void CharCliSendPreviewSelection(uint32_t taggedId) {
    if (Alive())
        CharMsgSendPreviewSelection(taggedId);
}

void CharCliSkillPlace(uint32_t value) {
    if (Alive())
        CharMsgSendSkillPlace(value);
}

void CharCliWorldAction3(uint32_t agent, uint32_t callFlag) {
    if (!Alive())
        return;
    StopControlled();
    CharMsgSendWorldAction3(agent, callFlag);
}

void CharCliSetSecondaryProfession(uint32_t agent, uint32_t profession) {
    CharMsgSendSetSecondaryProfession(agent, profession);
}

void CharCliGameViewAgent(uint32_t agent) {
    CharMsgSendGameViewAgent(agent);
}

void CharCliMapWindowValue(uint32_t value) {
    CharMsgSendMapWindowValue(value);
}

void CharCliGameViewValue(uint32_t value) {
    CharMsgSendGameViewValue(value);
}

// Presence is enough, so preferences still go out while the character is dead.
void CharCliSendPrefData(uint32_t bytes, const void* data) {
    if (Present())
        CharMsgSendPrefData(bytes, data);
}

// Uses the same half-open map bounds as CharCliWalkToPoint, but moves nothing and takes the plane
// from the caller.
void CharCliSendMapPoint(float x, float y, uint32_t plane) {
    float rect[4];
    ICharAgentSim()->getMapRect(rect);
    if (!(x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3]))
        return;
    if (Alive())
        CharMsgSendMapPoint(x, y, plane);
}

void CharCliGameViewAgentAction(uint32_t agent) {
    if (!Alive())
        return;
    StopControlled();
    CharMsgSendGameViewAgentAction(agent);
}

void CharCliVendorRequestValue(uint32_t value) {
    if (Alive())
        CharMsgSendVendorRequestValue(value);
}

void CharCliVendorRequestLists(uint32_t value, uint32_t value2, uint32_t value3,
                               uint32_t giveCount, const uint32_t* give, uint32_t value4,
                               uint32_t recvCount, const uint32_t* recv) {
    if (Alive())
        CharMsgSendVendorRequestLists(value, value2, value3, giveCount, give, value4, recvCount,
                                      recv);
}

// Compares the expected quantities with the items the client holds and passes them on only on a
// mismatch. expectedQuantities, when given, must have itemCount entries, in the order of items.
void CharCliSendTransaction(uint32_t kind, uint32_t gold, uint32_t itemCount,
                            const uint32_t* items, const uint32_t* expectedQuantities,
                            uint32_t value, uint32_t recvCount, const uint32_t* recvItems,
                            const uint32_t* extra) {
    if (!Alive())
        return;
    const uint32_t* quantities = nullptr;
    if (expectedQuantities) {
        for (uint32_t k = 0; k < itemCount; ++k) {
            // One mismatch is enough, because the whole array is then sent. With 3 and 5 held and
            // 3 and 4 expected, the loop stops at the second item and both expected values go out.
            if (ItemCliGetQuantity(items[k]) != expectedQuantities[k]) {
                quantities = expectedQuantities;
                break;
            }
        }
    }
    CharMsgSendTransaction(kind, gold, itemCount, items, quantities, value, recvCount, recvItems,
                           extra);
}

void CharCliVendorRequestText(uint32_t value, const wchar_t* text) {
    if (Alive())
        CharMsgSendVendorRequestText(value, text);
}

void CharCliItemRequest(uint32_t value, uint32_t value2, uint32_t value3) {
    CharMsgSendItemRequest(value, value2, value3);
}

void CharCliItemRequestOn(uint32_t agent, uint32_t value, uint32_t value2, uint32_t value3) {
    CharMsgSendItemRequestOn(agent, value, value2, value3);
}

void CharCliWorldAction5(uint32_t agent, uint32_t callFlag) {
    if (!Alive())
        return;
    StopControlled();
    CharMsgSendWorldAction5(agent, callFlag);
}

void CharCliGameViewAgentCommand(uint32_t agent, uint32_t value) {
    if (!Alive())
        return;
    StopControlled();
    CharMsgSendGameViewAgentCommand(agent, value);
}

// A reply needs a living character but does not stop it, unlike the world actions.
void CharCliNpcDialogReply(uint32_t value) {
    if (Alive())
        CharMsgSendNpcDialogReply(value);
}

void CharCliSetHairStyle(uint32_t value) {
    CharMsgSendHairStyle(value);
}

void CharCliInventoryValue(uint32_t value, uint32_t value2) {
    CharMsgSendInventoryValue(value, value2);
}

void CharCliAttributeWindowValue(uint32_t value) {
    CharMsgSendAttributeWindowValue(value);
}

void CharCliAttributeWindowReset() {
    CharMsgSendAttributeWindowReset();
}

void CharCliSkillCaptureConfirm() {
    CharMsgSendSkillCaptureConfirm();
}

void CharCliSkillCaptureChoose(uint32_t skill) {
    CharMsgSendSkillCaptureChoose(skill);
}

void CharCliCreateCharacterValue(uint32_t value, uint32_t value2) {
    CharMsgSendCreateCharacterValue(value, value2);
}

// Only the vote's bound is checked; no character or map is needed.
void CharCliVote(const wchar_t* text, uint32_t vote) {
    ASSERT(vote < CHAR_VOTES);
    CharMsgSendVote(text, vote);
}

void CharCliSendSelection(uint32_t agent, uint32_t agent2) {
    CharMsgSendSelection(agent, agent2);
}

// A local switch that sends no message; without a controlled character the setting is dropped, not
// kept for a later one.
void CharCliSetTurnsAllowed(bool allowed) {
    if (CharCliChar* character = Present())
        character->SetTurnsAllowed(allowed);
}

// The three skill-bar calls add no check of map or life; the skill block's result goes back to the
// caller unchanged.
uint32_t CharCliSkillbarSetHotkey(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    return CharCliSkillSetHotkey(agent, hotKey, skill, copy);
}

uint32_t CharCliSkillbarSetBar(uint32_t agent, uint32_t count, const uint32_t* skills) {
    return CharCliSkillSetBar(agent, count, skills);
}

uint32_t CharCliSkillbarSwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2) {
    return CharCliSkillSwapHotkeys(agent, hotKey1, hotKey2);
}
