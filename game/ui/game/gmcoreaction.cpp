// World actions and the core-action list: the default action on an agent,
// the actions the player may take on it, and the requests each makes.
#include "game/ui/game/gmcoreaction.h"

#include "base/os/oserr.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/const/constmission.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcoreaction_int.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmwalk.h"

namespace {

// Turns an agent into a world action and the action into a request. CoreClassOf sorts the agent by
// view type, death and kind, and s_coreRules gives that class its default action and its mask of
// offered actions. GmViewSelect starts from the default, GmCoreBuildActions lists the mask and
// GmCoreRunAction runs a list entry; world actions from either path end in GmCoreWorldAction. Game
// state is read and requests are sent through the s_coreWorld table, apart from the view flags and
// the attack click counter, which the game view holds.
constexpr uint32_t CORE_AV_VIEW_CHAR = 219;
constexpr uint32_t CORE_AV_VIEW_GADGET = 512;
constexpr uint32_t CORE_AV_VIEW_ITEM = 1024;
constexpr uint32_t CORE_CHAR_FLAG_DEAD = 0x10;
// A character of kind 1, 4 or 5 talks in an outpost when its class record
// has this flag.
constexpr uint32_t CORE_CLASS_FLAG_TALKS = 0x4;
constexpr uint32_t CORE_KEY_ACTION_CALL = 148;
constexpr uint32_t CORE_HINT_CHILD = 95;
// The item flag of a weapon that attacks.
constexpr uint32_t CORE_ITEM_FLAG_ATTACKS = 1u << 25;

// No controlled agent, a carried bundle, no equipped item or no item data each give false, and
// living agents of kind 2 or 3 then default to move to instead of attack.
bool CoreRealCanAttack() {
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!controlled || CharCliAgentGetBundle(controlled))
        return false;
    const uint32_t item = ItemCliEquipGetItem(ItemCliGetPlayerInventoryId(), 0, nullptr);
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    return data && (data->flags & CORE_ITEM_FLAG_ATTACKS);
}

// An action can have several keys bound to it. The enumeration keeps its place in index, which
// must start at 0, and one key that is down is enough.
bool CoreRealActionHeld(uint32_t action) {
    uint32_t index = 0, osKey = 0;
    while (FrameEnumRemappedKeys(action, &index, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}

// The initializers are positional and must follow the member order of GmCoreWorld. Many members
// share a signature, so two swapped entries such as AvGetType and AvGetCharFlags would still
// compile.
const GmCoreWorld s_realCoreWorld = {
    AvValidate,
    AvGetType,
    [](uint32_t agent) -> uint32_t { return AvGetCharKind(agent); },
    AvGetCharFlags,
    AvGetCharPlayerId,
    [](uint32_t agent, MathVec2* position, uint32_t* plane) {
        const AgentPoint point = AgentGetPoint(agent);
        *position = point.position;
        *plane = point.plane;
    },
    AvGetAutoTarget,
    AvSetSelectedAgent,
    MissionCliIsObserver,
    MissionCliGetMap,
    [](uint32_t* flags, uint32_t* type) {
        // A map id outside the table reports flags 0 and type 0. Type 0 is neither 7 nor 11, so
        // GmViewSelect counts no attack clicks there.
        const uint32_t mapId = MissionCliGetMapId();
        const MissionClientData* row = mapId < MISSIONS ? ConstMissionGet(mapId) : nullptr;
        *flags = row ? row->flags : 0;
        *type = row ? row->type : 0;
    },
    MissionCliGetPlayerId,
    CharCliAgentGetControlled,
    CharCliAgentGetClassFlags,
    CoreRealCanAttack,
    [](uint32_t player) { return PartyCliFindPlayer(0, player); },
    [](uint32_t agent) { return PartyCliFindHero(0, agent) || PartyCliFindHenchman(0, agent); },
    []() { return CoreRealActionHeld(CORE_KEY_ACTION_CALL); },
    []() { return (GmViewGetHideByte(CORE_HINT_CHILD) & (1u << GM_VIEW_SHOW_USER)) != 0; },
    [](uint32_t msg, const uint32_t* words, uint32_t) {
        // The word count isn't passed on, so a receiver has to know from the message how many
        // words it may read.
        FrameBroadcastMessage(msg, const_cast<uint32_t*>(words), nullptr);
    },
    GmCamNoteClick,
    GmWalkMoveToPoint,
    CharCliWorldAction0,
    CharCliWorldAction1,
    CharCliWorldAction2,
    CharCliWorldAction3,
    CharCliWorldAction5,
    CharCliSendAgentAction,
    CharCliGameViewValue,
    CharCliGameViewAgent,
};
const GmCoreWorld* s_coreWorld = &s_realCoreWorld;

bool CoreIsDead(uint32_t agent) {
    return (s_coreWorld->charFlags(agent) & CORE_CHAR_FLAG_DEAD) != 0;
}

bool CoreIsCharacter(uint32_t agent) {
    return s_coreWorld->viewType(agent) == CORE_AV_VIEW_CHAR;
}

// The order matters: agent 0 and agents without a view are turned away before their flags are
// read.
bool CoreControlledAlive(uint32_t controlled) {
    return controlled && s_coreWorld->valid(controlled) && !CoreIsDead(controlled);
}

// One row per kind of agent: its default action and the actions it offers
// (bit n = world action n). Kinds 1, 4 and 5 talk only in an outpost with
// the class flag; kinds 2 and 3 are attacked only with a weapon that can.
struct GmCoreRule {
    uint32_t action;
    uint32_t mask;
};
// The values index s_coreRules, so a new class needs its row at the same position. The assertion
// below the table catches a differing count, not a differing order.
enum GmCoreAgentClass : uint32_t {
    CORE_CLASS_GADGET,
    CORE_CLASS_ITEM,
    CORE_CLASS_OTHER,
    CORE_CLASS_DEAD,
    CORE_CLASS_FOE_ARMED,
    CORE_CLASS_FOE_UNARMED,
    CORE_CLASS_TALKER,
    CORE_CLASS_NPC_TALKS,
    CORE_CLASS_NPC_SILENT,
    CORE_CLASS_NO_KIND,
    CORE_AGENT_CLASSES
};
// The masks are sums of 1 << action: 0x0A is bit 1 (move to) plus bit 3 (pick up). GM_WORLD_NONE
// is 6, a bit that no mask has, so a row can offer move to without having a default.
constexpr GmCoreRule s_coreRules[] = {
    {GM_WORLD_USE_GADGET, 0x22},  // gadget: move to, use
    {GM_WORLD_PICK_UP, 0x0A},     // item: move to, pick up
    {GM_WORLD_NONE, 0x02},        // other non-character
    {GM_WORLD_MOVE_TO, 0x02},     // dead character
    {GM_WORLD_ATTACK, 0x03},      // kind 2 or 3 that the player can attack
    {GM_WORLD_MOVE_TO, 0x02},     // kind 2 or 3 without a weapon that attacks
    {GM_WORLD_TALK, 0x06},        // kind 6
    {GM_WORLD_TALK, 0x06},        // kind 1, 4, 5 in an outpost with the class flag
    {GM_WORLD_MOVE_TO, 0x02},     // kind 1, 4, 5 elsewhere
    {GM_WORLD_NONE, 0x02},        // a character without a kind
};
static_assert(sizeof(s_coreRules) / sizeof(s_coreRules[0]) == CORE_AGENT_CLASSES);

// View type comes first because only characters go on to the kind test, and death comes before
// kind, so that a dead foe is walked to and not attacked.
GmCoreAgentClass CoreClassOf(uint32_t agent) {
    switch (s_coreWorld->viewType(agent)) {
    case CORE_AV_VIEW_GADGET:
        return CORE_CLASS_GADGET;
    case CORE_AV_VIEW_ITEM:
        return CORE_CLASS_ITEM;
    case CORE_AV_VIEW_CHAR:
        break;
    default:
        return CORE_CLASS_OTHER;
    }
    if (CoreIsDead(agent))
        return CORE_CLASS_DEAD;
    switch (s_coreWorld->charKind(agent)) {
    case 2:
    case 3:
        return s_coreWorld->canAttack() ? CORE_CLASS_FOE_ARMED : CORE_CLASS_FOE_UNARMED;
    case 6:
        return CORE_CLASS_TALKER;
    case 1:
    case 4:
    case 5:
        // Both conditions are needed: with the class flag on a game map, or in an outpost without
        // it, the character is only moved to.
        return s_coreWorld->mapKind() == MISSION_CLI_MAP_OUTPOST &&
                       (s_coreWorld->classFlags(agent) & CORE_CLASS_FLAG_TALKS)
                   ? CORE_CLASS_NPC_TALKS
                   : CORE_CLASS_NPC_SILENT;
    default:
        return CORE_CLASS_NO_KIND;
    }
}

// The agent action that calls an agent: 0 for a dead character with a view,
// 10 otherwise.
uint32_t CoreCallKind(uint32_t agent) {
    // An invalid agent gets 10 without its type or flags being read.
    return s_coreWorld->valid(agent) && CoreIsCharacter(agent) && CoreIsDead(agent) ? 0 : 10;
}

}  // namespace

void GmCoreSetTestHooks(const GmCoreWorld* world) {
    // The table is kept by pointer, not copied, so it must stay alive until another one or null is
    // set.
    s_coreWorld = world ? world : &s_realCoreWorld;
}

const GmCoreWorld* IGmCoreWorld() {
    return s_coreWorld;
}

bool GmCoreCanAttack() {
    return s_coreWorld->canAttack();
}

bool GmCoreIsCallHeld() {
    return !s_coreWorld->observer() && s_coreWorld->callKeyHeld();
}

uint32_t GmCoreDefaultAction(uint32_t agentId) {
    ASSERT_TEXT(s_coreWorld->valid(agentId), "AvValidate(targetAgentId)");
    return s_coreRules[CoreClassOf(agentId)].action;
}

uint32_t GmCoreActionMask(uint32_t agentId) {
    ASSERT_TEXT(s_coreWorld->valid(agentId), "AvValidate(targetAgentId)");
    const GmCoreAgentClass agentClass = CoreClassOf(agentId);
    // Trade comes from the player id and not from the rule table. A living player character of
    // kind 1 on a game map has 0x02 from its row and gains bit 4, giving 0x12.
    uint32_t mask = s_coreRules[agentClass].mask;
    // A living player (no kind-3 character) also trades.
    if (CoreIsCharacter(agentId) && s_coreWorld->playerOf(agentId) && s_coreWorld->charKind(agentId) != 3)
        mask |= 1u << GM_WORLD_TRADE;
    return mask;
}

void GmCoreWorldAction(uint32_t action, uint32_t agentId, bool singleClick) {
    ASSERT_TEXT(action < GM_WORLD_ACTIONS, "action < WORLD_ACTIONS");
    ASSERT_TEXT(s_coreWorld->valid(agentId), "AvValidate(targetAgentId)");
    // A single click never counts as a call, even with the key held. The value goes out as the
    // request's second argument.
    const uint32_t called = !singleClick && GmCoreIsCallHeld() ? 1 : 0;
    switch (action) {
    case GM_WORLD_ATTACK:
        // The default action doesn't look at the map kind for foes, so an attack can arrive here
        // in an outpost. It ends without a request or a change of selection.
        if (s_coreWorld->mapKind() != MISSION_CLI_MAP_GAME)
            return;
        s_coreWorld->attack(agentId, called);
        // Attacking the automatic target also makes it the selected agent; attacking another agent
        // leaves the selection alone.
        if (agentId == s_coreWorld->autoTarget())
            s_coreWorld->setSelected(agentId);
        break;
    case GM_WORLD_MOVE_TO:
        // Items, gadgets and dead characters are approached as a fixed point, read once now. A
        // living character is named by its agent id instead.
        if (!CoreIsCharacter(agentId) || CoreIsDead(agentId)) {
            MathVec2 position;
            uint32_t plane = 0;
            s_coreWorld->point(agentId, &position, &plane);
            s_coreWorld->moveToPoint(position.x, position.y, plane);
        } else {
            s_coreWorld->moveTo(agentId);
        }
        // The move request has no argument for a call, so the call follows as an agent action of
        // its own, of kind 3.
        if (called)
            s_coreWorld->agentAction(3, agentId);
        break;
    case GM_WORLD_TALK:
        s_coreWorld->talk(agentId, called);
        break;
    case GM_WORLD_PICK_UP:
        s_coreWorld->pickUp(agentId, called);
        break;
    case GM_WORLD_TRADE: {
        // Trade only tells the UI which agent was meant; no character request is made here and the
        // call modifier has no effect.
        const uint32_t words[1] = {agentId};
        s_coreWorld->broadcast(GM_MSG_TRADE_AGENT, words, 1);
        break;
    }
    case GM_WORLD_USE_GADGET:
        s_coreWorld->useGadget(agentId, called);
        break;
    default:
        break;
    }
}

// Each world action is written at most once, by the default or by the loop, so six of them and the
// call fit well within the array.
uint32_t GmCoreBuildActions(uint32_t agentId, uint32_t actions[GM_CORE_ACTIONS]) {
    ASSERT_TEXT(actions, "actionsList");
    if (!s_coreWorld->valid(agentId) || s_coreWorld->observer())
        return 0;
    uint32_t count = 0;
    const uint32_t controlled = s_coreWorld->controlled();
    // For the controlled character itself, or while it is dead or missing, the list holds the call
    // alone.
    if (agentId != controlled && CoreControlledAlive(controlled)) {
        static const uint32_t displayOrder[] = {0, 3, 5, 1, 2, 4};
        static_assert(sizeof(displayOrder) / sizeof(displayOrder[0]) ==
                      GM_CORE_ACTION_WORLD_TERM - GM_CORE_ACTION_WORLD_FIRST);
        const uint32_t mask = GmCoreActionMask(agentId);
        const uint32_t first = GmCoreDefaultAction(agentId);
        // The default can be GM_WORLD_NONE, which must not become an entry. For a living player of
        // kind 6 the mask is 0x16 and the default 2, so the list is 26, then 25 and 28 from the
        // loop, then 3.
        if (first < GM_WORLD_ACTIONS && (mask & (1u << first)))
            actions[count++] = GM_CORE_ACTION_WORLD_FIRST + first;
        for (uint32_t action : displayOrder)
            if (action != first && (mask & (1u << action)))
                actions[count++] = GM_CORE_ACTION_WORLD_FIRST + action;
    }
    actions[count++] = GM_CORE_ACTION_CALL;
    return count;
}

void GmCoreRunAction(uint32_t agentId, uint32_t action) {
    ASSERT_TEXT(action < GM_CORE_ACTIONS, "action < CORE_ACTIONS");
    ASSERT_TEXT(s_coreWorld->valid(agentId), "AvValidate(m_target.agentId)");
    if (action == GM_CORE_ACTION_CALL) {
        s_coreWorld->agentAction(CoreCallKind(agentId), agentId);
        return;
    }
    ASSERT_TEXT(action >= GM_CORE_ACTION_WORLD_FIRST && action < GM_CORE_ACTION_WORLD_TERM, "");
    // Entry 28 becomes action 4, trade. The mask isn't consulted again, so the caller should pass
    // an entry that was built for this agent. With singleClick false, a held call key counts.
    GmCoreWorldAction(action - GM_CORE_ACTION_WORLD_FIRST, agentId, false);
}

// ---------------------------------------------------------------------------
// The game view's selection decision.

void GmViewSelect(uint32_t agentId, bool forceMove, uint32_t selectFlags) {
    ASSERT_TEXT(!(selectFlags & GM_SELECT_NO_INTERACT), "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
    ASSERT_TEXT(!((selectFlags & GM_SELECT_DBL_CLICK) && !(selectFlags & GM_SELECT_DUE_TO_CLICK)),
                "!( (selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & "
                "UiMsgGameSelect::FLAG_DUE_TO_CLICK) )");
    if (!s_coreWorld->valid(agentId) || s_coreWorld->observer())
        return;
    // This is an equality and not a bit test: a double click has value 3 and so isn't a single
    // click.
    const bool singleClick = selectFlags == GM_SELECT_DUE_TO_CLICK;
    const uint32_t viewFlags = GmViewGetFlags();
    uint32_t action = GM_WORLD_NONE;
    const uint32_t controlled = s_coreWorld->controlled();
    // When one of these conditions fails the action stays GM_WORLD_NONE, and the agent can still
    // be called at the end of the function.
    if (!(viewFlags & GM_VIEW_FLAG_ACTIONS_HELD) && !(singleClick && (viewFlags & GM_VIEW_FLAG_CLICK_SELECTS)) &&
        controlled && CoreControlledAlive(controlled) && controlled != agentId) {
        const uint32_t kind = CoreIsCharacter(agentId) ? s_coreWorld->charKind(agentId) : 0;
        // A single click on a living character of kind 1, 2, 4 or 5 takes no action, while kinds 3
        // and 6 are acted on at once. A dead character is walked to whatever its kind.
        const bool selectsOnly = singleClick && CoreIsCharacter(agentId) && !CoreIsDead(agentId) &&
                                 (kind == 1 || kind == 2 || kind == 4 || kind == 5);
        if (!selectsOnly) {
            action = GmCoreDefaultAction(agentId);
            // GM_WORLD_NONE is left alone, so a forced move on an agent without a default action
            // still reaches the call below.
            if (forceMove && action != GM_WORLD_MOVE_TO && action != GM_WORLD_TRADE && action != GM_WORLD_NONE)
                action = GM_WORLD_MOVE_TO;
        }
    }
    if (action != GM_WORLD_NONE) {
        if (action == GM_WORLD_ATTACK) {
            uint32_t missionFlags = 0, missionType = 0;
            s_coreWorld->missionRow(&missionFlags, &missionType);
            if (!(missionFlags & 0x40000) && (missionType == 7 || missionType == 11)) {
                // From 0, the fifth attack reaches 5.0, shows the hint and starts the count over.
                // Fractions count too: 3.5 becomes 4.5 and shows nothing. The count also starts
                // over when the user has hidden the hint window.
                float clicks = GmViewGetAttackClicks() + 1.0f;
                if (clicks >= 5.0f) {
                    if (!s_coreWorld->hintHidden()) {
                        const uint32_t hint[5] = {0x10000000, 2243, 0, 15000, 18};
                        s_coreWorld->broadcast(GM_MSG_HINT, hint, 5);
                    }
                    clicks = 0.0f;
                }
                GmViewSetAttackClicks(clicks);
            }
        }
        // Keys and other windows pass no click bit, so only mouse clicks are noted, and before the
        // action runs.
        if (selectFlags & GM_SELECT_DUE_TO_CLICK)
            s_coreWorld->noteClick();
        GmCoreWorldAction(action, agentId, singleClick);
        return;
    }
    // Reached only without an action. A single click ends here, while a key or a double click goes
    // on to call the agent if the modifier is held.
    if (singleClick || !GmCoreIsCallHeld())
        return;
    s_coreWorld->agentAction(CoreCallKind(agentId), agentId);
}

bool GmViewCanFocusPlayer(uint32_t playerId) {
    if (s_coreWorld->observer())
        return true;
    // The test for 0 keeps "no player" from matching an own player id that is 0 as well.
    if (playerId && playerId == s_coreWorld->ownPlayer())
        return true;
    const uint32_t controlled = s_coreWorld->controlled();
    // A living character can't focus other players; once it is dead, members of its party become
    // available.
    return controlled && s_coreWorld->valid(controlled) && CoreIsDead(controlled) &&
           s_coreWorld->partyHasPlayer(playerId);
}

bool GmViewCanFocusAgent(uint32_t agentId) {
    if (s_coreWorld->observer())
        return true;
    // An agent that belongs to a player is judged by the player rule alone. An invalid agent
    // counts as having no player and falls through to the agent tests.
    if (const uint32_t player = s_coreWorld->valid(agentId) ? s_coreWorld->playerOf(agentId) : 0)
        return GmViewCanFocusPlayer(player);
    const uint32_t controlled = s_coreWorld->controlled();
    if (agentId == controlled)
        return true;
    return controlled && s_coreWorld->valid(controlled) && CoreIsDead(controlled) && s_coreWorld->partyHasAgent(agentId);
}

void GmViewSelectPlayer(uint32_t agentId, uint32_t playerId) {
    // The selection comes first and doesn't depend on the focus rules: held actions or a refused
    // focus leave the agent selected.
    if (s_coreWorld->valid(agentId))
        s_coreWorld->setSelected(agentId);
    if (GmViewGetFlags() & GM_VIEW_FLAG_ACTIONS_HELD)
        return;
    // The player is tried before the agent, and at most one request is sent. For a party hero with
    // player id 0, a dead controlled character fails the player test and focuses the agent
    // instead.
    if (GmViewCanFocusPlayer(playerId))
        s_coreWorld->focusPlayer(playerId);
    else if (GmViewCanFocusAgent(agentId))
        s_coreWorld->focusAgent(agentId);
}
