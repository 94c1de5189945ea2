// The game view's key actions and developer keys.
#include "game/ui/game/gmviewkeys.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/grpostproc.h"
#include "engine/map/map.h"
#include "engine/map/mapdebug.h"
#include "engine/map/mapfacade.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapquery.h"
#include "engine/map/props/props.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charhero.h"
#include "game/char/charplayer.h"
#include "game/char/charskill.h"
#include "game/cinematic/cineclient.h"
#include "game/comm/comm.h"
#include "game/const/constpost.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/pref/prapi.h"
#include "game/ui/dialog/dlgdev.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmcoreaction.h"
#include "game/ui/game/gmstartmenubase.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmview_int.h"
#include "game/ui/game/gmviewkeys_int.h"
#include "game/ui/game/gmwalk.h"
#include "game/ui/game/skill.h"
#include "game/ui/uierror.h"

namespace {

// Each registration in this file uses one of these three flag sets. A key is unregistered with the
// same set it was registered with, as key 68 does when it swaps 41 for 5 and back.
constexpr uint32_t KEYS_KEY_FLAGS = FRAME_KEY_ANY_MODS;                                       // 4
constexpr uint32_t KEYS_DEV_KEY_FLAGS = FRAME_KEY_PRIORITY | FRAME_KEY_CTRL | FRAME_KEY_SHIFT;  // 41
constexpr uint32_t KEYS_DEV_KEY_68_ENGAGED_FLAGS = FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODS;    // 5
// Pins the combined values at compile time: 4 for ordinary keys, 41 for developer keys and 5 for
// key 68 while it is engaged. A change to the FRAME_KEY_ bits stops the build here.
static_assert(KEYS_KEY_FLAGS == 4 && KEYS_DEV_KEY_FLAGS == 41 && KEYS_DEV_KEY_68_ENGAGED_FLAGS == 5);
// These two are bits of the modifiers argument that comes with a key press, a different set from
// the FRAME_KEY_ registration flags. The value 4 means Shift here, but any modifiers in
// KEYS_KEY_FLAGS.
constexpr uint32_t KEYS_MOD_2 = 2;  // modifier key 1 (Ctrl)
constexpr uint32_t KEYS_MOD_4 = 4;  // modifier key 2 (Shift)

// Target masks of tab targeting: M1 in a game map and elsewhere.
constexpr uint32_t KEYS_MASK_M1_GAME = 8200;
constexpr uint32_t KEYS_MASK_M1_ELSEWHERE = 0x2000001;
// Key 188 picks one of these three masks on each press. In a game map the player's and the
// observer's differ in one bit, 0x02000000, which the observer's lacks; outside a game map neither
// is used.
constexpr uint32_t KEYS_MASK_188_PLAYER = 0x0A000093;
constexpr uint32_t KEYS_MASK_188_OBSERVER = 0x08000093;
constexpr uint32_t KEYS_MASK_188_ELSEWHERE = 0xA0;
constexpr uint32_t KEYS_MASK_ALLIES = 0x1000600;

// State bits of GmView touched here.
constexpr uint32_t KEYS_FLAG_SKILL_LOG = 0x4;
// Set from the press of key 68 until its release. It keeps a repeated press from flipping the
// preference again, and tells the release that there is a flip to undo.
constexpr uint32_t KEYS_FLAG_QUICK_TOGGLE = 0x20000;

constexpr uint32_t KEYS_PREF_CONCISE_SKILLS = 50;
constexpr uint32_t KEYS_PREF_NAMES_A = 89;
constexpr uint32_t KEYS_PREF_NAMES_B = 90;
constexpr uint32_t KEYS_MAP_PREF_SHOWN = 1;

// Children and their messages.
constexpr uint32_t KEYS_CHILD_CHAT = 12;
constexpr uint32_t KEYS_CHILD_COMPASS = 13;
constexpr uint32_t KEYS_CHILD_INVENTORY = 35;
constexpr uint32_t KEYS_CHILD_START_MENU_BAR = 110;
constexpr uint32_t KEYS_CHILD_WEAPON_BAR = 113;
constexpr uint32_t KEYS_CHILD_CONFIRM = 87;
// The leave-observing confirmation: its text and the error code of a
// confirmation dialog.
constexpr uint32_t KEYS_TEXT_LEAVE_OBSERVING = 830;
constexpr uint32_t KEYS_ERROR_CONFIRM = 104;
constexpr uint32_t KEYS_ROW_TRADE = 53;
constexpr uint32_t KEYS_ROW_INVENTORY = 17;

// The player's actions (not an observer's) and everybody's, in the order
// they are registered (189 twice, as given: the second adds nothing).
const uint32_t s_playerKeys[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205, 134, 143,
                                 138, 139, 194, 253, 142, 202, 203, 184, 301};
// Registered for players and observers alike. Key 194 is in both lists because it acts for both:
// an observer gets the leave confirmation, a player toggles a dialog.
const uint32_t s_commonKeys[] = {128, 176, 206, 207, 133, 140, 185, 186, 228, 194, 191, 189, 182, 189, 302, 303,
                                 209, 210, 211, 212, 213, 144, 208, 218, 136, 190, 161, 137, 148, 304, 150, 151,
                                 152, 153, 154, 155, 156, 157, 198, 199, 200, 201, 147, 188, 195, 149, 227, 158,
                                 196, 197, 159, 160, 300, 305, 306, 214, 215, 216, 217, 258, 259, 260, 261, 219,
                                 220, 221, 222, 294, 295, 296, 297, 223, 224, 225, 226, 254, 255, 256, 257};
// Registered for a game master alone and with KEYS_DEV_KEY_FLAGS, so these numbers need Ctrl and
// Shift. A new key needs an entry here, a case in GmViewOnDeveloperKey and a new count in the
// assertion below.
const uint32_t s_developerKeys[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                                    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};
static_assert(sizeof(s_developerKeys) / sizeof(s_developerKeys[0]) == 25);

// Toggled rows of the floating dialogs by key.
struct GmKeyRow {
    uint32_t key;
    uint32_t row;
};
// KeysActionTable searches this table before anything else, so a key listed here never reaches its
// ranges or its switch. Key 139, for example, toggles row 17, the row that keys 178 to 181 open.
const GmKeyRow s_toggleRows[] = {
    {138, 8},  {139, 17}, {142, 39}, {143, 10}, {182, 23}, {184, 19},
    {185, 13}, {186, 14}, {189, 41}, {228, 16}, {253, 28},
};

// Tells whether a key is a shortcut to start menu items that are all unavailable. One key can
// stand for several items, so the loop walks them with index as its cursor and a single available
// item is enough to let the key through. A key with no item is not blocked.
bool KeysRealStartMenuBlocks(uint32_t key) {
    uint32_t index = 0;
    bool shortcut = false;
    for (uint32_t item; (item = StartMenuItemFromAction(key, &index)) != START_MENU_NO_ITEM;) {
        shortcut = true;
        if (StartMenuItemIsAvailable(item))
            return false;
    }
    return shortcut;
}

// Turns the direction code into the matching agent view call and returns that call's result. Left
// is the default branch, so an unknown code also steps left.
uint32_t KeysRealStep(uint32_t how, uint32_t mask) {
    switch (how) {
    case GM_KEYS_TARGET_NEAREST:
        return AvTargetNearest(mask);
    case GM_KEYS_TARGET_NEXT:
        return AvTargetNext(mask);
    case GM_KEYS_TARGET_PREVIOUS:
        return AvTargetPrevious(mask);
    case GM_KEYS_TARGET_RIGHT:
        return AvTargetNextRight(mask);
    default:
        return AvTargetNextLeft(mask);
    }
}

// The engine's debug switches the developer keys flip.
struct GmDevSwitches {
    bool models;     // key 34: impostors suspended and full detail forced
    bool graphics;   // key 40: the default device's debug mode 1
};
// The on/off state of keys 34 and 40 is kept here because the engine calls take an absolute 0 or
// 1, not a toggle.
GmDevSwitches s_devSwitches;

// Carries out the developer keys that only touch engine or agent state. GmViewOnDeveloperKey lists
// the same keys and passes them on through the devSwitch hook, so a key added here must be added
// there too.
void KeysRealDevSwitch(uint32_t key) {
    switch (key) {
    case 33:
        MapToggleDebugGrid();
        break;
    case 34:
        s_devSwitches.models = !s_devSwitches.models;
        ModelSetImpostorsSuspended(s_devSwitches.models ? 1 : 0);
        ModelSetForceFullDetail(s_devSwitches.models ? 1 : 0);
        break;
    case 35:
        ModelToggleDebug();
        break;
    case 39:
        MapDumpProps();
        break;
    case 40:
        s_devSwitches.graphics = !s_devSwitches.graphics;
        // The default device is looked up by a null handle, so its existence is checked first.
        if (GrDeviceHasDefault())
            GrDeviceSetDebugMode(GrDeviceFromHandle(nullptr), s_devSwitches.graphics ? 1 : 0);
        break;
    case 65:
        LogMsgA(LOG_DIAGNOSTIC, "Agent view error log: the agent view keeps none to save to \"AvError.log\"");
        break;
    case 75:
        MapTerrainDebugCommand(1);
        break;
    case 79:
        MapToggleWalkableDebug();
        break;
    case 80:
        MapTogglePathDebug(GrColor{0x60FF0000u});
        break;
    case 83:
        AgentResyncAll();
        break;
    case 86:
        // Flips between 0 and 1, where a value other than 1 counts as off and becomes 1. The
        // statistics are printed on both flips.
        MapSetPref(MAP_PREF_VIS_DEBUG, MapGetPref(MAP_PREF_VIS_DEBUG) == KEYS_MAP_PREF_SHOWN ? 0 : KEYS_MAP_PREF_SHOWN);
        MapPrintStats();
        break;
    default:
        break;
    }
}

// The table used in normal running. It is filled by position, so its entries must stay in the
// order of the fields of GmViewKeysWorld. The lambdas capture nothing, which lets them become
// plain function pointers, and adapt calls whose arguments differ from the hook's.
const GmViewKeysWorld s_realKeysWorld = {
    MissionCliIsGameMaster,
    MissionCliIsObserver,
    MissionCliGetMap,
    CineCliIsPlaying,
    MissionCliIsRestrictedMap,
    CharCliIsPvpCharacter,
    KeysRealStartMenuBlocks,
    AvGetTarget,
    AvGetSelectedAgent,
    AvGetAutoTarget,
    CharCliAgentGetControlled,
    AvValidate,
    AvQuery,
    KeysRealStep,
    AvSetSelectedAgent,
    AvClearTargetCycle,
    CharCliGameViewCommand,
    CharCliWalkStop,
    []() { CharCliBundleDrop(); },
    [](uint32_t slot) {
        // The skill goes to the agent controlled at the moment of the press; with none controlled
        // the key does nothing.
        if (const uint32_t agent = CharCliAgentGetControlled())
            GmSkillUseHotkey(agent, slot);
    },
    [](const wchar_t* text) { CommCliSend(text, 0); },
    KeysRealDevSwitch,
    [](uint32_t index) {
        // The start point is looked up before the teleport, so an index without one returns false
        // and moves nobody.
        if (!MapGetStartPoint(1, index))
            return false;
        GmWalkTeleportToStart(index);
        return true;
    },
    GmWalkTeleportToCursor,
    []() { return MapGetStartCount(1); },
    [](uint32_t msg, const uint32_t* words, uint32_t) {
        // The broadcast takes a non-const pointer and no length, hence the cast and the ignored
        // count. Receivers must treat the words as read-only.
        FrameBroadcastMessage(msg, const_cast<uint32_t*>(words), nullptr);
    },
};
// The world and agent queries of the key code mostly go through this pointer, so a test can
// replace them. It is never null: GmViewKeysSetTestHooks puts the real table back when given null.
const GmViewKeysWorld* s_gmKeys = &s_realKeysWorld;

// The developer keys' own state: the start point the teleport keys stand on.
uint32_t s_startIndex;

// Chosen afresh on each key action, so the mask follows a change of map without any reset.
uint32_t KeysMaskM1() {
    return s_gmKeys->mapKind() == MISSION_CLI_MAP_GAME ? KEYS_MASK_M1_GAME : KEYS_MASK_M1_ELSEWHERE;
}

// Sends a message to a child by its code and returns the answer. A missing child gives 0, the same
// as an answer of 0, so a caller that must tell them apart looks the child up itself, as key 161
// does. The value travels in the pointer argument: a plain number or the address of a string.
uint32_t KeysSendChild(uint32_t frameId, uint32_t code, uint32_t msg, uintptr_t value = 0) {
    const uint32_t child = FrameGetChild(frameId, code);
    if (!child)
        return 0;
    return (uint32_t)FrameSendMessage(child, msg, reinterpret_cast<void*>(value), nullptr);
}

// The array behind the list lives only until the end of the calling statement, so a receiver must
// copy the words it wants to keep.
void KeysBroadcast(uint32_t msg, std::initializer_list<uint32_t> words) {
    s_gmKeys->broadcast(msg, words.begin(), (uint32_t)words.size());
}

// Key 133: every open floating dialog but the trade closes; the chat window
// gets message 70.
void KeysCloseDialogs(uint32_t frameId) {
    for (uint32_t row = 0; row < GM_DIALOGS; ++row)
        if (row != KEYS_ROW_TRADE)
            GmViewShowDialog(frameId, row, false, nullptr);
    KeysSendChild(frameId, KEYS_CHILD_CHAT, 70);
}

// Sets a name flag to the stored preference, or to its opposite while the key is held. With the
// preference on, a press (inverted) clears the bit and the release sets it again; with it off, the
// other way round. The bit goes into exactly one of the set and clear arguments, and the masks are
// updated after the flags they depend on.
void KeysSetNamesHeld(uint32_t bit, bool inverted, uint32_t pref) {
    const bool on = (PrefGetFlag(pref) != 0) != inverted;
    GmViewModifyFlags(on ? bit : 0, on ? 0 : bit);
    GmViewUpdateNameMasks();
}

// Key 209..213: template dialogs 2..6 through their broadcasts.
void KeysTemplateKey(uint32_t key) {
    // Key 209 gives kind 2 and key 213 gives kind 6. Kinds 2 and 5 are ignored unless the
    // character is a PvP one.
    const uint32_t kind = key - 209 + 2;
    if ((kind == 2 || kind == 5) && !s_gmKeys->pvpCharacter())
        return;
    // Asks the receivers about this kind first. A nonzero answer leads to message 0x100001B4 in
    // place of one of the opening messages below. This broadcast bypasses the hook because the
    // hook has no way to return an answer.
    uint32_t shown[1] = {kind};
    uint32_t answer = 0;
    FrameBroadcastMessage(0x100001B5, shown, &answer);
    if (answer) {
        KeysBroadcast(0x100001B4, {kind});
        return;
    }
    const uint32_t controlled = s_gmKeys->controlled();
    // Kinds 2 and 3 share one message and kinds 5 and 6 another, told apart by a first word of 1
    // or 0. Kind 4 has its own message and carries no agent.
    if (kind == 2 || kind == 3)
        KeysBroadcast(0x100001B6, {kind == 2 ? 1u : 0u, controlled});
    else if (kind == 4)
        KeysBroadcast(0x100001B7, {2});
    else
        KeysBroadcast(0x100001B8, {kind == 5 ? 1u : 0u, controlled});
}

// The agent of the hero in commander slot 0..6 (0: none or not in the
// world).
uint32_t KeysHeroAgentOfSlot(uint32_t slot) {
    // The range is checked before the slot indexes the array, and the context before it is read.
    if (slot >= 7 || !GmContextIsCreated())
        return 0;
    const uint32_t hero = GmContextGet()->heroCommanderSlot[slot];
    if (!hero)
        return 0;
    // The slot holds a hero, not an agent, so the enumeration is walked from a zero cursor until
    // an entry for that hero turns up. A hero without an entry yields 0.
    uint32_t cursor = 0;
    while (const HeroAgent* entry = CharCliHeroEnum(&cursor))
        if (entry->hero == hero)
            return entry->agent;
    return 0;
}

void KeysStepTargets(uint32_t how, uint32_t mask) {
    s_gmKeys->step(how, mask);
}

// The developer key's post-processing preset: -1 off, else 1..8.
int32_t s_postPreset = -1;

}  // namespace

// Steps through the presets in a ring. From off (-1) eight presses show presets 1 to 8, and the
// ninth fades the effect out and returns to -1. Preset 0 is skipped, since anything below 1
// becomes 1.
void GmViewStepPostPreset() {
    if (s_postPreset >= (int32_t)CONST_POST_PRESETS - 1) {
        PostProcSetFadeOut(1.0f);
        s_postPreset = -1;
        return;
    }
    s_postPreset = s_postPreset < 1 ? 1 : s_postPreset + 1;
    const ConstPostPreset* preset = ConstPostGetPreset((uint32_t)s_postPreset);
    // The parameters are set before the fade-in, so the effect comes in with the new preset's
    // values.
    PostProcSetMotionBlur(preset->pairA, preset->pairB);
    PostProcSetTint(preset->tintStrength, preset->tint, 1.0f);
    PostProcSetWave(preset->waveAmount, preset->waveScale, preset->waveRate);
    PostProcSetFadeIn(1.0f);
}

int32_t GmViewGetPostPreset() {
    return s_postPreset;
}

// The prop under the cursor: the ray from the unprojected cursor against the
// props drawn, no farther than the terrain.
void GmViewPickProp() {
    MathVec3 start, direction;
    float cursor[2];
    GmViewGetCursor(cursor);
    if (!GmWalkViewRay(cursor[0], cursor[1], &start, &direction)) {
        LogMsgA(LOG_DIAGNOSTIC, "No prop intersection found");
        return;
    }
    // Starts at the full reach and is shortened to the terrain hit, if there is one. MapPickProp
    // then takes it as its limit, so a prop behind a hill is not reported.
    float distance = MAP_SEGMENT_REACH;
    MathVec3 ground;
    uint32_t plane = 0;
    if (MapIntersectSegment(start, direction, &ground, &plane))
        distance = std::sqrt(Vec3LengthSquared(Vec3Sub(ground, start)));
    uint32_t index = 0;
    const wchar_t* name = MapPickProp(start, direction, &distance, &index) ? MapGetPropName(index) : nullptr;
    if (!name) {
        LogMsgA(LOG_DIAGNOSTIC, "No prop intersection found");
        return;
    }
    // A name that holds an archive file id is logged as that number in hex; for other names the id
    // is 0 and the text itself is logged.
    if (const uint32_t fileId = ExtractArchiveFileId(name, nullptr))
        LogMsgA(LOG_DIAGNOSTIC, "Intersection with prop file 0x%x found", fileId);
    else
        LogMsgA(LOG_DIAGNOSTIC, "Intersection with prop file \"%ls\" found", name);
}

namespace {

// Step 8: the action table.
bool KeysActionTable(uint32_t frameId, uint32_t key, uint32_t modifiers) {
    // The table and the number ranges are tried first, then the switch. The result tells the
    // caller whether the key was handled, and most handled keys return true even when their
    // conditions leave nothing to do.
    for (const GmKeyRow& row : s_toggleRows) {
        if (row.key == key) {
            GmViewToggleDialog(frameId, row.row, nullptr);
            return true;
        }
    }
    // Keys 129 to 132 become the values 0 to 3.
    if (key >= 129 && key <= 132) {
        KeysSendChild(frameId, KEYS_CHILD_WEAPON_BAR, 70, key - 129);
        return true;
    }
    // Party slots are spread over two runs of keys: 150 to 157 are slots 0 to 7, and 198 to 201
    // are slots 8 to 11.
    if (key >= 150 && key <= 157) {
        GmViewTargetPartySlot(key - 150);
        return true;
    }
    if (key >= 198 && key <= 201) {
        GmViewTargetPartySlot(key - 198 + 8);
        return true;
    }
    if (key >= 164 && key <= 171) {
        s_gmKeys->useSkill(key - 164);
        return true;
    }
    if (key >= 209 && key <= 213) {
        KeysTemplateKey(key);
        return true;
    }
    // The first of eight skill keys for each of the seven heroes. The runs are not contiguous: 253
    // to 261 belong to other actions, so hero 3 starts at 262. Key 271, for example, is hero 4,
    // slot 1.
    static const uint32_t heroSkillFirsts[] = {229, 237, 245, 262, 270, 278, 286};
    for (uint32_t hero = 0; hero < 7; ++hero) {
        if (key >= heroSkillFirsts[hero] && key < heroSkillFirsts[hero] + 8) {
            GmViewUseHeroSkill(hero, key - heroSkillFirsts[hero]);
            return true;
        }
    }
    const uint32_t m1 = KeysMaskM1();
    switch (key) {
    case 128:
        GmViewSelect(s_gmKeys->target(), false, 0);
        return true;
    case 133:
        KeysCloseDialogs(frameId);
        return true;
    case 134:
        // Shift selects the opposite value: 0 with it, 1 without.
        KeysSendChild(frameId, KEYS_CHILD_WEAPON_BAR, 71, (modifiers & KEYS_MOD_4) ? 0 : 1);
        return true;
    case 136:
        // With Ctrl the chat window is handed the name of the targeted player. A missing or
        // invalid target, or one that is no player or has no name, leaves the chat untouched,
        // though the key still counts as handled.
        if (!(modifiers & KEYS_MOD_2)) {
            KeysSendChild(frameId, KEYS_CHILD_CHAT, 74);
            KeysSendChild(frameId, KEYS_CHILD_CHAT, 71);
        } else {
            const uint32_t target = s_gmKeys->target();
            const uint32_t player = target && s_gmKeys->valid(target) ? AvGetCharPlayerId(target) : 0;
            const wchar_t* name = player ? CharCliPlayerGetChatName(player) : nullptr;
            if (name)
                KeysSendChild(frameId, KEYS_CHILD_CHAT, 75, reinterpret_cast<uintptr_t>(name));
        }
        return true;
    case 137:
        KeysSetNamesHeld(GM_VIEW_FLAG_NAMES_A, true, KEYS_PREF_NAMES_A);
        return true;
    case 148:
        KeysSetNamesHeld(GM_VIEW_FLAG_NAMES_B, true, KEYS_PREF_NAMES_B);
        return true;
    case 144:
        GmCamSetReverse(true);
        return true;
    case 147:
        KeysStepTargets(GM_KEYS_TARGET_NEAREST, m1);
        return true;
    case 149:
        // Shift reverses the direction. Key 158 is the mirror image, so Shift with 149 does what
        // 158 does alone. Keys 196 and 197 pair up the same way with the allies' mask.
        KeysStepTargets((modifiers & KEYS_MOD_4) ? GM_KEYS_TARGET_PREVIOUS : GM_KEYS_TARGET_NEXT, m1);
        return true;
    case 158:
        KeysStepTargets((modifiers & KEYS_MOD_4) ? GM_KEYS_TARGET_NEXT : GM_KEYS_TARGET_PREVIOUS, m1);
        return true;
    case 159: {
        const PartyPlayer* caller = PartyCliGetCaller(0);
        if (caller)
            KeysBroadcast(GM_MSG_SELECT_AGENT, {4, caller->calledTarget});
        return true;
    }
    case 160: {
        const uint32_t controlled = s_gmKeys->controlled();
        if (controlled && s_gmKeys->valid(controlled))
            s_gmKeys->setSelected(controlled);
        return true;
    }
    case 161: {
        const uint32_t chat = FrameGetChild(frameId, KEYS_CHILD_CHAT);
        // The inner send runs first: the chat's answer to message 72 decides whether it then gets
        // 73 or 70. The check for the child keeps a missing chat from being taken for an answer of
        // 0.
        if (chat)
            KeysSendChild(frameId, KEYS_CHILD_CHAT, KeysSendChild(frameId, KEYS_CHILD_CHAT, 72) ? 73 : 70);
        return true;
    }
    case 175:
        // The controlled agent's own calls come first and the walk is flushed, then the same key
        // goes on to the compass, where GmViewCommandHero sends it as flag 8.
        s_gmKeys->cancelAction();
        s_gmKeys->positionRefresh();
        GmWalkFlush();
        GmViewCommandHero(frameId, 175);
        return true;
    case 176:
        GmCamSetFreeLook(true);
        return true;
    case 178:
    case 179:
    case 180:
    case 181:
        // Does nothing while the inventory child exists or in a restricted game map. Otherwise the
        // dialog must be opened before the message, since KeysSendChild drops messages to a
        // missing child. Keys 178 to 181 arrive there as 0 to 3.
        if (!FrameGetChild(frameId, KEYS_CHILD_INVENTORY) &&
            !(s_gmKeys->mapKind() == MISSION_CLI_MAP_GAME && s_gmKeys->restrictedMap())) {
            GmViewShowDialog(frameId, KEYS_ROW_INVENTORY, true, nullptr);
            KeysSendChild(frameId, GM_VIEW_CHILD_FIRST_DIALOG + KEYS_ROW_INVENTORY, 72, key - 178);
        }
        return true;
    case 188: {
        uint32_t mask = KEYS_MASK_188_ELSEWHERE;
        if (s_gmKeys->mapKind() == MISSION_CLI_MAP_GAME)
            mask = s_gmKeys->observer() ? KEYS_MASK_188_OBSERVER : KEYS_MASK_188_PLAYER;
        KeysStepTargets(GM_KEYS_TARGET_NEAREST, mask);
        return true;
    }
    case 190: {
        KeysSendChild(frameId, KEYS_CHILD_CHAT, 74);
        const wchar_t* name = ChatEditGetLastWhisperName();
        // Without a last whisper name an empty string is sent, so the chat gets a valid string
        // pointer in either case.
        KeysSendChild(frameId, KEYS_CHILD_CHAT, 75, reinterpret_cast<uintptr_t>(name ? name : L""));
        return true;
    }
    case 191:
        if (s_gmKeys->mapKind() == MISSION_CLI_MAP_OUTPOST)
            GmViewToggleDialog(frameId, 29, nullptr);
        else
            GmViewTogglePartyWindow(frameId);
        return true;
    case 194:
        if (s_gmKeys->observer()) {
            // The confirmation is created once; pressing the key again while it is open adds no
            // second one.
            if (!FrameGetChild(frameId, KEYS_CHILD_CONFIRM))
                UiErrorCreateCodeDialog(frameId, KEYS_CHILD_CONFIRM, TextEncodeId(KEYS_TEXT_LEAVE_OBSERVING),
                                        KEYS_ERROR_CONFIRM);
        } else {
            GmViewToggleDialog(frameId, 26, nullptr);
        }
        return true;
    case 195:
        KeysStepTargets(GM_KEYS_TARGET_NEAREST, KEYS_MASK_ALLIES);
        return true;
    case 196:
        KeysStepTargets((modifiers & KEYS_MOD_4) ? GM_KEYS_TARGET_PREVIOUS : GM_KEYS_TARGET_NEXT, KEYS_MASK_ALLIES);
        return true;
    case 197:
        KeysStepTargets((modifiers & KEYS_MOD_4) ? GM_KEYS_TARGET_NEXT : GM_KEYS_TARGET_PREVIOUS, KEYS_MASK_ALLIES);
        return true;
    case 202:
        // Forward without Shift and backward with it; key 203 has the two swapped.
        GmViewCyclePartyTarget(!(modifiers & KEYS_MOD_4));
        return true;
    case 203:
        GmViewCyclePartyTarget((modifiers & KEYS_MOD_4) != 0);
        return true;
    case 204:
        GmViewSelect(s_gmKeys->target(), true, 0);
        return true;
    case 205:
        s_gmKeys->bundleDrop();
        return true;
    case 206:
        GmCamWheel(1.0f);
        return true;
    case 207:
        GmCamWheel(-1.0f);
        return true;
    case 208:
        // Stays set until the key is released. Meanwhile the hero skill keys toggle a skill
        // instead of using it, see GmViewUseHeroSkill.
        GmViewModifyFlags(GM_VIEW_FLAG_ACTIONS_HELD, 0);
        return true;
    case 214:
    case 215:
    case 216:
    case 217:
    case 219:
    case 258:
    case 259:
    case 260:
    case 261:
        GmViewCommandHero(frameId, key);
        return true;
    case 218:
        if (s_gmKeys->pvpCharacter() && s_gmKeys->mapKind() == MISSION_CLI_MAP_OUTPOST)
            GmViewToggleDialog(frameId, 38, nullptr);
        return true;
    case 220:
    case 221:
    case 222:
    case 294:
    case 295:
    case 296:
    case 297: {
        // Keys 220 to 222 are slots 0 to 2 and keys 294 to 297 are slots 3 to 6, so key 295 gives
        // 295 - 294 + 3 = 4. The broadcast goes out with agent 0 when the slot has no hero in the
        // world.
        const uint32_t slot = key <= 222 ? key - 220 : key - 294 + 3;
        KeysBroadcast(0x10000199, {KeysHeroAgentOfSlot(slot)});
        return true;
    }
    case 227:
        s_gmKeys->setSelected(0);
        return true;
    case 300: {
        // Picks a target in three stages: from a selected agent that fits the mask it steps to the
        // next one; otherwise a fitting automatic target becomes the selection; otherwise the
        // nearest is taken.
        const uint32_t selected = s_gmKeys->selected();
        const uint32_t automatic = s_gmKeys->autoTarget();
        if (selected && s_gmKeys->query(selected, m1))
            KeysStepTargets(GM_KEYS_TARGET_NEXT, m1);
        else if (automatic && s_gmKeys->query(automatic, m1))
            s_gmKeys->setSelected(automatic);
        else
            KeysStepTargets(GM_KEYS_TARGET_NEAREST, m1);
        return true;
    }
    case 301: {
        // With nothing selected the automatic target is selected first, so the camera and the
        // selection agree. If there is neither, the camera is given agent 0.
        uint32_t agent = s_gmKeys->selected();
        if (!agent) {
            agent = s_gmKeys->autoTarget();
            if (agent)
                s_gmKeys->setSelected(agent);
        }
        GmCamSetFaceAgent(agent);
        return true;
    }
    case 302:
        // Dialogs are closed only when no agent is selected; with a selection, only the target
        // cycle is cleared and the dialogs stay open.
        if (s_gmKeys->selected())
            s_gmKeys->clearTargetCycle();
        else
            KeysCloseDialogs(frameId);
        return true;
    case 303:
        KeysSendChild(frameId, KEYS_CHILD_START_MENU_BAR, 70);
        return true;
    case 304:
        // Turns both name flags on whatever the preferences say. The release in GmViewOnKeyUp
        // takes back just those whose preference is off.
        GmViewModifyFlags(GM_VIEW_FLAG_NAMES_A | GM_VIEW_FLAG_NAMES_B, 0);
        GmViewUpdateNameMasks();
        return true;
    case 305:
        KeysStepTargets(GM_KEYS_TARGET_RIGHT, m1);
        return true;
    case 306:
        KeysStepTargets(GM_KEYS_TARGET_LEFT, m1);
        return true;
    default:
        return false;
    }
}

}  // namespace

// Keeps the pointer and not a copy, so a test's table must live until the hooks are reset with
// null.
void GmViewKeysSetTestHooks(const GmViewKeysWorld* world) {
    s_gmKeys = world ? world : &s_realKeysWorld;
}

// Registers the view's whole key set from nothing, as needed on a frame without keys; developer
// key 70 calls it after unregistering everything. Observer state, game master state and camera
// mode are read at this moment, so a later change of them takes effect only with a new
// registration.
void GmViewRegisterKeys(uint32_t frameId) {
    if (!s_gmKeys->observer()) {
        for (uint32_t key : s_playerKeys)
            FrameRegisterKey(frameId, key, KEYS_KEY_FLAGS);
        for (uint32_t key = 164; key <= 171; ++key)
            FrameRegisterKey(frameId, key, KEYS_KEY_FLAGS);
        // The hero skill keys: 229 to 252 are 24 keys for heroes 0 to 2, and 262 to 293 are 32
        // keys for heroes 3 to 6. Both ranges must match heroSkillFirsts in KeysActionTable.
        for (uint32_t key = 229; key <= 252; ++key)
            FrameRegisterKey(frameId, key, KEYS_KEY_FLAGS);
        for (uint32_t key = 262; key <= 293; ++key)
            FrameRegisterKey(frameId, key, KEYS_KEY_FLAGS);
        GmWalkRegisterKeys(frameId);
    }
    for (uint32_t key : s_commonKeys)
        FrameRegisterKey(frameId, key, KEYS_KEY_FLAGS);
    if (s_gmKeys->gameMaster())
        GmViewRegisterDeveloperKeys(frameId);
    if (GmCamGetMode(2))
        GmCamFlyRegisterKeys(frameId);
}

void GmViewRegisterDeveloperKeys(uint32_t frameId) {
    ASSERT_TEXT(s_gmKeys->gameMaster(), "MissionCliIsGameMaster()");
    for (uint32_t key : s_developerKeys)
        FrameRegisterKey(frameId, key, KEYS_DEV_KEY_FLAGS);
}

// Handles a key only when the modifiers match the developer combination exactly. Otherwise it
// returns false and GmViewOnKeyAction treats the key as an ordinary one. The caller must have
// checked for a game master, which is asserted.
bool GmViewOnDeveloperKey(uint32_t frameId, uint32_t key, uint32_t modifiers) {
    ASSERT_TEXT(s_gmKeys->gameMaster(), "MissionCliIsGameMaster()");
    if (modifiers != GM_VIEW_DEV_MODIFIERS)
        return false;
    switch (key) {
    case 26:
    case 27: {
        const uint32_t count = s_gmKeys->startCount();
        // Without start points the key is still consumed, and the modulo below never divides by
        // zero.
        if (!count)
            return true;
        // Wraps in both directions; adding count - 1 steps back without an unsigned underflow.
        // With 5 points, key 26 goes from 0 to 4 and key 27 from 4 to 0. The modulo also brings an
        // index left over from a map with more points back into range.
        s_startIndex = key == 27 ? (s_startIndex + 1) % count : (s_startIndex + count - 1) % count;
        s_gmKeys->teleportToStart(s_startIndex);
        return true;
    }
    case 33:
    case 34:
    case 35:
    case 39:
    case 40:
    case 65:
    case 75:
    case 79:
    case 80:
    case 83:
    case 86:
        s_gmKeys->devSwitch(key);
        return true;
    case 36:
        DlgDevSoundToggle(frameId);
        return true;
    case 37:
        DlgDevTextToggle(frameId);
        return true;
    case 38:
        GmViewStepPostPreset();
        return true;
    case 41:
        s_gmKeys->chatCommand(L"/.write");
        return true;
    case 42:
        GmViewPickProp();
        return true;
    case 68:
        // The press flips the preference and the release flips it back. In between the key is
        // registered for any modifiers instead of Ctrl and Shift, so it still matches if those are
        // let go first.
        if (!(GmViewGetFlags() & KEYS_FLAG_QUICK_TOGGLE)) {
            LogMsgA(LOG_DIAGNOSTIC, "Engaging quick-toggle of concise skill descriptions.");
            PrefSetFlag(KEYS_PREF_CONCISE_SKILLS, PrefGetFlag(KEYS_PREF_CONCISE_SKILLS) ? 0 : 1);
            GmViewModifyFlags(KEYS_FLAG_QUICK_TOGGLE, 0);
            FrameUnregisterKey(frameId, 68, KEYS_DEV_KEY_FLAGS);
            FrameRegisterKey(frameId, 68, KEYS_DEV_KEY_68_ENGAGED_FLAGS);
        }
        return true;
    case 69:
        return true;
    case 70:
        // The mode must change before the keys are registered again, because GmViewRegisterKeys
        // adds the fly keys according to the new mode.
        GmCamSetMode(2, !GmCamGetMode(2));
        FrameUnregisterAllKeys(frameId);
        GmViewRegisterKeys(frameId);
        return true;
    case 76: {
        // The flag and the five broadcast registrations, 0x10000023 to 0x10000027, change
        // together, so the view receives these messages through this key only while the flag is
        // set.
        const bool on = !(GmViewGetFlags() & KEYS_FLAG_SKILL_LOG);
        GmViewModifyFlags(on ? KEYS_FLAG_SKILL_LOG : 0, on ? 0 : KEYS_FLAG_SKILL_LOG);
        for (uint32_t msg = 0x10000023; msg <= 0x10000027; ++msg) {
            if (on)
                FrameRegisterBroadcast(frameId, msg);
            else
                FrameUnregisterBroadcast(frameId, msg);
        }
        return true;
    }
    case 84:
        s_gmKeys->teleportToCursor();
        return true;
    case 90:
        s_gmKeys->chatCommand(L"/.hotkey 1 4");
        return true;
    default:
        return false;
    }
}

// Offers a press to its handlers in a fixed order and returns true once one consumes it: developer
// keys, free flight, start menu check, world map, walking and last the action table. A cinematic
// or a full world map ends the chain with false.
bool GmViewOnKeyAction(uint32_t frameId, uint32_t key, uint32_t modifiers) {
    if (s_gmKeys->gameMaster() && GmViewOnDeveloperKey(frameId, key, modifiers))
        return true;
    const bool freeFly = GmCamGetMode(2);
    // Comes before the cinematic check, so the flying camera can also be steered during a
    // cinematic.
    if (freeFly && GmCamFlyKeyDown(key))
        return true;
    if (s_gmKeys->cinematic())
        return false;
    // A shortcut whose menu items are all unavailable is swallowed here and never reaches the
    // action table.
    if (s_gmKeys->startMenuBlocks(key))
        return true;
    // Must stay ahead of the full map check below, or the key could not act on a world map that is
    // already full.
    if (key == 140) {
        GmViewToggleWorldMap(frameId);
        return true;
    }
    if (GmViewIsWorldMapFull(frameId))
        return false;
    // Observers and the flying camera do not walk. A key that does start a walk also closes the
    // NPC dialogs.
    if (!s_gmKeys->observer() && !freeFly && GmWalkKeyDown(key)) {
        GmViewCloseNpcDialogs(frameId);
        return true;
    }
    return KeysActionTable(frameId, key, modifiers);
}

// Ends what a press began. Unlike the press it is not filtered by cinematic, start menu or world
// map, so a held state is released even if one of them came up in between.
void GmViewOnKeyUp(uint32_t frameId, uint32_t key) {
    if (s_gmKeys->gameMaster() && key == 68 && (GmViewGetFlags() & KEYS_FLAG_QUICK_TOGGLE)) {
        LogMsgA(LOG_DIAGNOSTIC, "Disengaging quick-toggle of concise skill descriptions.");
        // Flips the current value and restores no saved one: a preference of 0 becomes 1 on the
        // press and 0 again here. The modifiers play no part.
        PrefSetFlag(KEYS_PREF_CONCISE_SKILLS, PrefGetFlag(KEYS_PREF_CONCISE_SKILLS) ? 0 : 1);
        GmViewModifyFlags(0, KEYS_FLAG_QUICK_TOGGLE);
        FrameUnregisterKey(frameId, 68, KEYS_DEV_KEY_68_ENGAGED_FLAGS);
        FrameRegisterKey(frameId, 68, KEYS_DEV_KEY_FLAGS);
        return;
    }
    switch (key) {
    case 137:
        KeysSetNamesHeld(GM_VIEW_FLAG_NAMES_A, false, KEYS_PREF_NAMES_A);
        break;
    case 148:
        KeysSetNamesHeld(GM_VIEW_FLAG_NAMES_B, false, KEYS_PREF_NAMES_B);
        break;
    case 304: {
        // Collects the name flags whose preference is off. With A on and B off, only B is cleared
        // and the names of A stay.
        uint32_t clear = 0;
        if (!PrefGetFlag(KEYS_PREF_NAMES_A))
            clear |= GM_VIEW_FLAG_NAMES_A;
        if (!PrefGetFlag(KEYS_PREF_NAMES_B))
            clear |= GM_VIEW_FLAG_NAMES_B;
        GmViewModifyFlags(0, clear);
        GmViewUpdateNameMasks();
        break;
    }
    case 144:
        GmCamSetReverse(false);
        break;
    case 176:
        GmCamSetFreeLook(false);
        break;
    case 208:
        GmViewModifyFlags(0, GM_VIEW_FLAG_ACTIONS_HELD);
        break;
    default:
        break;
    }
    // Runs whatever the camera mode is, so a fly key pressed before leaving free flight still gets
    // its release.
    GmCamFlyKeyUp(key);
    if (!s_gmKeys->observer())
        GmWalkKeyUp(key);
}

// Translates a command key into a message to the compass. Key 214 is flag 0, 215 to 217 are 1 to
// 3, 258 to 261 are 4 to 7 and 175 is 8. Key 219 carries no flag and uses a message of its own.
// Other keys fail the assertion, and without a compass nothing is sent.
void GmViewCommandHero(uint32_t frameId, uint32_t key) {
    uint32_t flag = 0;
    switch (key) {
    case 214:
        flag = 0;
        break;
    case 215:
    case 216:
    case 217:
        flag = key - 214;
        break;
    case 258:
    case 259:
    case 260:
    case 261:
        flag = key - 258 + 4;
        break;
    case 175:
        flag = 8;
        break;
    case 219:
        break;
    default:
        ASSERT_TEXT(false,
                    "key == CONST_KEY_COMMAND_HENCHMEN || key == CONST_KEY_COMMAND_HERO1 || key == "
                    "CONST_KEY_COMMAND_HERO2 || key == CONST_KEY_COMMAND_HERO3 || key == CONST_KEY_COMMAND_HERO4 || "
                    "key == CONST_KEY_COMMAND_HERO5 || key == CONST_KEY_COMMAND_HERO6 || key == "
                    "CONST_KEY_COMMAND_HERO7 || key == CONST_KEY_ACTION_CANCEL || key == "
                    "CONST_KEY_COMMAND_PARTY_CANCEL");
        return;
    }
    if (!FrameGetChild(frameId, KEYS_CHILD_COMPASS))
        return;
    if (key == 219)
        KeysSendChild(frameId, KEYS_CHILD_COMPASS, 75, 0);
    else
        KeysSendChild(frameId, KEYS_CHILD_COMPASS, 74, flag);
}

// Uses or toggles one skill of the hero in a commander slot. The agent is looked up on each press,
// and an empty slot, an invalid agent or an empty skill slot ends it quietly.
void GmViewUseHeroSkill(uint32_t hero, uint32_t slot) {
    const uint32_t agent = KeysHeroAgentOfSlot(hero);
    if (!agent || !s_gmKeys->valid(agent))
        return;
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetSlot(agent, slot, &skill, &copy);
    if (!skill)
        return;
    // Checked ahead of the map kind, so toggling also works outside a game map, while using a
    // skill does not.
    if (GmViewGetFlags() & GM_VIEW_FLAG_ACTIONS_HELD) {
        CharCliCommandSkillToggle(agent, slot);
        return;
    }
    if (s_gmKeys->mapKind() != MISSION_CLI_MAP_GAME)
        return;
    // A pending skill is used without a target; otherwise the current target goes with it.
    if (CharCliSkillIsPending(agent, slot))
        CharCliSkillUse(agent, slot);
    else
        CharCliSkillUseOnTarget(agent, slot, s_gmKeys->target());
}

// Selects by broadcast, not directly. A player entry holds a player id and an agent entry an agent
// id, so they need different messages. An empty slot or another kind sends nothing.
void GmViewTargetPartySlot(uint32_t slot) {
    const PartyMember* member = PartyCliGetMember(0, slot);
    if (!member)
        return;
    if (member->kind == PARTY_MEMBER_PLAYER)
        KeysBroadcast(GM_MSG_SELECT_PLAYER, {4, member->id});
    else if (member->kind == PARTY_MEMBER_AGENT)
        KeysBroadcast(GM_MSG_SELECT_AGENT, {4, member->id});
}

void GmViewCyclePartyTarget(bool forward) {
    const uint32_t party = 0;
    const uint32_t count = PartyCliGetPlayerCount(party) + PartyCliGetHenchmanCount(party) +
                           PartyCliGetHeroCount(party) + PartyCliGetMinionCount(party);
    if (!count)
        return;
    const uint32_t controlled = s_gmKeys->controlled();
    // While this is set, the search starts from the controlled agent instead of the target, and
    // members are accepted even without a valid agent.
    const bool dead = controlled && s_gmKeys->valid(controlled) && (AvGetCharFlags(controlled) & 0x10);
    const uint32_t from = dead ? controlled : s_gmKeys->target();
    const PartyMember* current = from ? PartyCliGetMemberByAgent(party, from) : nullptr;
    // The position count, one past the last member, stands for "outside the party" and is used
    // when the starting agent is no member.
    uint32_t position = current ? current->position : count;
    for (uint32_t step = 0; step < count; ++step) {
        // Works in a ring of count + 1 places and then skips the outside one. With 4 members,
        // forward from 3 gives 4 and so 0, and backward from 0 gives 4 and so 3. From outside,
        // forward starts at 0 and backward at 8 % 5 = 3. At most count steps are made, so the loop
        // ends even if no member qualifies.
        position = forward ? (position + 1) % (count + 1) : (position + count) % (count + 1);
        if (position == count)
            position = forward ? 0 : count - 1;
        const PartyMember* member = PartyCliGetMember(party, position);
        if (!member)
            continue;
        // A player entry holds a player id that must be turned into an agent; for the other kinds
        // the id is taken as the agent.
        const uint32_t agent =
            member->kind == PARTY_MEMBER_PLAYER ? CharCliPlayerGetAgentId(member->id) : member->id;
        if (dead || (agent && s_gmKeys->valid(agent))) {
            GmViewTargetPartySlot(position);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The party window.

namespace {

constexpr uint32_t KEYS_CHILD_PARTY_SPAWNED = 134;
constexpr uint32_t KEYS_PREF_PARTY_SHOWN = 36;
constexpr uint32_t KEYS_PREF_WINDOW_PARTY = 72;

// The party window until its own procedure comes: a plain frame.
int GmViewPartyStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

}  // namespace

// Opens or closes the party window. Closing needs no conditions, while opening needs a party to
// show: a ready observed party for an observer, an own party id for a player. A window that
// already exists is only activated.
void GmViewShowPartyWindow(uint32_t frameId, bool open) {
    const uint32_t party = FrameGetChild(frameId, GM_VIEW_CHILD_PARTY);
    if (!open) {
        if (party)
            FrameDestroy(party);
        return;
    }
    if (s_gmKeys->observer() ? !PartyCliIsObserveReady() : !PartyCliGetPlayerPartyId())
        return;
    if (party) {
        FrameActivate(party);
        return;
    }
    const uint32_t child = FrameCreate(frameId, 32, GM_VIEW_CHILD_PARTY, GmViewPartyStandInProc, nullptr, L"Party");
    // The hide byte is kept per child code and not in the window, so a newly created window has to
    // take it over here.
    if (GmViewGetHideByte(GM_VIEW_CHILD_PARTY))
        FrameShow(child, 0);
    if (FrameGetChild(frameId, 60))
        FrameSendMessage(child, 73, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    FrameApplyForm(frameId, L"GmView-Party");
    GmViewLoadWindowPref(child, false, true, KEYS_PREF_WINDOW_PARTY);
}

// Acts differently by role. A player's window is created or destroyed, except in an outpost, where
// an existing one is merely activated. An observer's window is kept and hidden or shown.
void GmViewTogglePartyWindow(uint32_t frameId) {
    const uint32_t party = FrameGetChild(frameId, GM_VIEW_CHILD_PARTY);
    if (!s_gmKeys->observer()) {
        if (s_gmKeys->mapKind() == MISSION_CLI_MAP_OUTPOST) {
            if (party)
                FrameActivate(party);
        } else {
            GmViewShowPartyWindow(frameId, party == 0);
        }
        return;
    }
    const bool hide = GmViewGetHideByte(GM_VIEW_CHILD_PARTY) == 0;
    GmViewSetChildHidden(frameId, GM_VIEW_CHILD_PARTY, !hide, GM_VIEW_SHOW_LOGIC);
    // The byte is read back after the call, and this result, not the requested one, decides what
    // is shown and stored. Both party children follow it, so they never disagree.
    const bool shown = GmViewGetHideByte(GM_VIEW_CHILD_PARTY) == 0;
    if (party)
        FrameShow(party, shown ? 1 : 0);
    if (const uint32_t spawned = FrameGetChild(frameId, KEYS_CHILD_PARTY_SPAWNED))
        FrameShow(spawned, shown ? 1 : 0);
    PrefSetFlag(KEYS_PREF_PARTY_SHOWN, shown ? 1 : 0);
    // An observer may have asked for the party while neither child exists; the window is created
    // then.
    if (shown && !FrameGetChild(frameId, GM_VIEW_CHILD_PARTY) && !FrameGetChild(frameId, KEYS_CHILD_PARTY_SPAWNED))
        GmViewShowPartyWindow(frameId, true);
}
