// The agent doll: a doll that keeps showing one agent of the world.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charhero.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/const/constchar.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/game/gmdoll_int.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/uitip.h"

namespace {

// Wraps a doll child frame and keeps it in step with one agent. The owner names the agent by
// message; GmAgentDollShow then empties the doll and refills its look, colours, flags, items and
// tip, and the broadcasts registered at creation later redo just the part they concern. World data
// is read through the replaceable table s_gmAgentDollWorld, so the refreshes do not call the
// clients directly. Mouse notifications of the doll are passed up to the parent, and drops are
// judged by one function for both query and drop. Live instances are listed in s_gmAgentDolls,
// which lets the IGmAgentDoll functions find one by its frame id.
constexpr uint32_t GM_AGENT_DOLL_NARROW_HERO = 16;
constexpr uint32_t GM_AGENT_DOLL_CAMERA_BUST = 3;
constexpr uint32_t GM_AGENT_DOLL_BUST_MASK = 0xFFFFFF70;
constexpr uint32_t GM_AGENT_DOLL_MARK_A = 0x1;
constexpr uint32_t GM_AGENT_DOLL_MARK_B = 0x2;
constexpr uint32_t GM_AGENT_DOLL_MARK_A_ART = 265544;
constexpr uint32_t GM_AGENT_DOLL_MARK_B_ART = 257163;
constexpr float GM_AGENT_DOLL_MARK_GROW = 4.0f;

// UI messages the agent doll follows.
enum : uint32_t {
    GM_AGENT_DOLL_UI_VIEW_MADE = 0x10000007,     // param: agent
    GM_AGENT_DOLL_UI_HERO_VALUE = 0x1000003E,    // second word: the agent
    GM_AGENT_DOLL_UI_FEATURES = 0x1000006B,
    GM_AGENT_DOLL_UI_GUILD_A = 0x100000C9,
    GM_AGENT_DOLL_UI_GUILD_B = 0x100000CA,
    GM_AGENT_DOLL_UI_GUILD_C = 0x100000DE,
    GM_AGENT_DOLL_UI_EQUIPPED = 0x100000ED,      // {inventory, item, slot, present}
    GM_AGENT_DOLL_UI_UNEQUIPPED = 0x100000F0,    // {inventory, ?, slot}
};
// Registered for each agent doll at creation. Following another broadcast takes an entry here as
// well as a case in GmAgentDollOnMessage.
const uint32_t s_gmAgentDollBroadcasts[] = {
    GM_AGENT_DOLL_UI_VIEW_MADE, GM_AGENT_DOLL_UI_HERO_VALUE, GM_AGENT_DOLL_UI_FEATURES,
    GM_AGENT_DOLL_UI_GUILD_A,   GM_AGENT_DOLL_UI_GUILD_B,    GM_AGENT_DOLL_UI_GUILD_C,
    GM_AGENT_DOLL_UI_EQUIPPED,  GM_AGENT_DOLL_UI_UNEQUIPPED,
};

// State of one agent doll, owned by its frame: made on FRAME_MSG_CREATE, deleted on
// FRAME_MSG_DESTROY.
struct GmAgentDoll {
    uint32_t frameId = 0;
    // 0 means nobody is shown, and the doll child is hidden.
    uint32_t agent = 0;
    bool hasTeamColors = false;
    // A copy of the owner's words, meaningful only while hasTeamColors is set.
    uint32_t teamColors[DOLL_TEAM_COLOR_WORDS] = {};
    // Copied into the overlay's user data, because the overlay's paint code reads it from there.
    uint32_t marks = 0;
};

// The list does not own its entries; each is added on create and taken out before its deletion.
TArray<GmAgentDoll*> s_gmAgentDolls;

// --- The world as the clients see it --------------------------------------------

uint32_t GmAgentDollRealEquipItem(uint32_t agent, uint32_t piece) {
    return CharCliAgentGetEquipItem(agent, piece);
}
uint32_t GmAgentDollRealEquipColor(uint32_t agent, uint32_t piece) {
    return CharCliAgentGetEquipColor(agent, piece);
}
// Reads the appearance from the summary obtained with a null composite handle, not from the
// character client.
uint32_t GmAgentDollRealControlledAppearance() {
    CompositeSummary summary{};
    CompositeGetSummary(nullptr, &summary);
    return summary.appearance;
}
// Gives 0 for an agent that is no hero, and callers use the result as that test.
uint32_t GmAgentDollRealHeroOf(uint32_t agent) {
    const HeroAgent* hero = CharCliHeroFind(agent);
    return hero ? hero->hero : 0;
}
HComposite GmAgentDollRealHeroComposite(uint32_t hero) {
    // The data check comes before ConstHeroGet, so a hero without data yields null and a log line
    // instead of a lookup.
    if (!HeroDataFind(hero)) {
        LogMsgA(LOG_DIAGNOSTIC, "GmAgentDoll: hero %u has no data", hero);
        return nullptr;
    }
    const float origin[3] = {0, 0, 0};
    return CompositeCreateMonster(ConstHeroGet(hero)->fileId, 0, origin, nullptr, nullptr);
}
// A pet's look is its agent view's.
HComposite GmAgentDollRealPetComposite(uint32_t agent) {
    // An agent without pet data gives null, which sends the caller on to the plain agent model.
    CharPetInfo pet{};
    return PetGet(agent, &pet) ? AvGetAgentModel(agent) : nullptr;
}
uint32_t GmAgentDollRealEquipGetItem(uint32_t inventory, uint32_t slot) {
    // The call needs a place for this flag, but its value is not used here.
    bool shown = false;
    return ItemCliEquipGetItem(inventory, slot, &shown);
}
uint32_t GmAgentDollRealWithdrawLimit() {
    return GmGoldGetWithdrawLimit();
}
// Null when the player has no guild; GmAgentDollRefreshTeamColors then sends the doll a null cape.
const uint32_t* GmAgentDollRealOwnCape() {
    const uint32_t guild = GuildCliGetPlayerGuildId();
    return guild ? GuildCliGetCape(guild) : nullptr;
}
const wchar_t* GmAgentDollRealName(uint32_t agent) {
    return CharCliAgentGetName(agent);
}

void GmAgentDollRealClose(HComposite composite) {
    HandleCloseSafe(composite);
}

// The entries are matched by position, so their order must follow the fields of GmAgentDollWorld.
const GmAgentDollWorld s_gmAgentDollRealWorld = {
    CharCliAgentGetControlled,
    CharCliAgentGetAppearance,
    GmAgentDollRealEquipItem,
    GmAgentDollRealEquipColor,
    GmAgentDollRealControlledAppearance,
    GmAgentDollRealHeroOf,
    GmAgentDollRealHeroComposite,
    GmAgentDollRealPetComposite,
    AvGetAgentModel,
    GmItemGetAgentInventory,
    GmAgentDollRealEquipGetItem,
    ItemCliValidate,
    ItemCliCanEquip,
    ItemCliGetEquipMask,
    GmAgentDollRealWithdrawLimit,
    CharCliGetFeatureFlags,
    MissionCliGetMap,
    MissionCliGetMapFlags,
    GmAgentDollRealOwnCape,
    GmAgentDollRealName,
    GmAgentDollRealClose,
};
// Never null, since GmAgentDollSetWorld puts the real table in place of a null one; users need no
// check.
const GmAgentDollWorld* s_gmAgentDollWorld = &s_gmAgentDollRealWorld;

// --- Doll messages -----------------------------------------------------------------

uint32_t GmAgentDollChild(const GmAgentDoll* ad) {
    return FrameGetChild(ad->frameId, GM_AGENT_DOLL_CHILD_DOLL);
}

// Without a doll child the message is dropped. Several senders pass the address of a local, so the
// receiver may use param only during the call.
void GmAgentDollSend(const GmAgentDoll* ad, uint32_t msgId, void* param) {
    if (const uint32_t doll = GmAgentDollChild(ad))
        FrameSendMessage(doll, msgId, param, nullptr);
}

// Here the pointer itself carries the number; there is nothing behind it to read.
void GmAgentDollSendValue(const GmAgentDoll* ad, uint32_t msgId, uint32_t value) {
    GmAgentDollSend(ad, msgId, (void*)(uintptr_t)value);
}

// The handle is only lent to the doll: whoever got it from the world still has to close it.
void GmAgentDollSendMonster(const GmAgentDoll* ad, HComposite composite, bool narrow) {
    GmAgentDollSend(ad, narrow ? GM_DOLL_MSG_MONSTER_NARROW : GM_DOLL_MSG_MONSTER, &composite);
}

// Item 0 empties the slot.
void GmAgentDollSetSlot(const GmAgentDoll* ad, uint32_t slot, uint32_t item) {
    GmDollEquip equip = {item, slot, 0};
    GmAgentDollSend(ad, GM_DOLL_MSG_EQUIP, &equip);
}

// --- Refreshes -----------------------------------------------------------------------

void GmAgentDollRefreshAppearance(const GmAgentDoll* ad) {
    // The first fitting source wins: the controlled agent's own appearance, then an agent's
    // appearance word with its worn pieces, then a model for a hero, a pet or another agent. With
    // agent 0 the doll is left as it is.
    const uint32_t agent = ad->agent;
    if (!agent)
        return;
    const GmAgentDollWorld* world = s_gmAgentDollWorld;
    if (agent == world->controlledAgent()) {
        // The null monster goes before the appearance because the doll may still hold the model of
        // an agent shown earlier.
        GmAgentDollSendMonster(ad, nullptr, false);
        GmAgentDollSendValue(ad, GM_DOLL_MSG_APPEARANCE, world->controlledAppearance());
        return;
    }
    if (const uint32_t appearance = world->agentAppearance(agent)) {
        GmAgentDollSendMonster(ad, nullptr, false);
        GmAgentDollSendValue(ad, GM_DOLL_MSG_APPEARANCE, appearance);
        for (uint32_t piece = 0; piece < CHAR_VISIBLE_PIECES; ++piece) {
            const uint32_t word = world->equipItem(agent, piece);
            // Only the low half decides: 0x00050000 is skipped, while 0x00050123 sends 0x123, 5
            // and the piece's colour.
            if (!(word & 0xFFFF))
                continue;
            GmDollItemModel item = {word & 0xFFFF, word >> 16, world->equipColor(agent, piece)};
            GmAgentDollSend(ad, GM_DOLL_MSG_ITEM_MODEL, &item);
        }
        return;
    }
    HComposite composite = nullptr;
    bool narrow = false;
    // A hero whose composite can't be made ends with no model; the pet and plain agent sources are
    // tried only for agents that are not heroes.
    if (const uint32_t hero = world->heroOf(agent)) {
        composite = world->heroComposite(hero);
        narrow = hero == GM_AGENT_DOLL_NARROW_HERO;
    } else if ((composite = world->petComposite(agent)) == nullptr) {
        composite = world->agentComposite(agent);
    }
    // Nothing is sent without a model, so the doll keeps its look. GM_AGENT_DOLL_UI_VIEW_MADE for
    // this agent runs the refresh again.
    if (!composite)
        return;
    GmAgentDollSendMonster(ad, composite, narrow);
    // Closed only after the doll has received it, and through the same table that supplied it.
    world->closeComposite(composite);
}

void GmAgentDollRefreshTeamColors(const GmAgentDoll* ad) {
    // Colours set by the owner come first, then the own guild's cape if this is the controlled
    // agent. In other cases null is sent, which replaces a cape left from before.
    const uint32_t* cape = nullptr;
    if (ad->hasTeamColors)
        cape = ad->teamColors;
    else if (ad->agent && ad->agent == s_gmAgentDollWorld->controlledAgent())
        cape = s_gmAgentDollWorld->ownCape();
    GmAgentDollSend(ad, GM_DOLL_MSG_TEAM_COLORS, const_cast<uint32_t*>(cape));
}

void GmAgentDollRefreshFlags(const GmAgentDoll* ad) {
    uint32_t value = 0;
    const GmAgentDollWorld* world = s_gmAgentDollWorld;
    if (ad->agent && ad->agent == world->controlledAgent())
        value = IGmAgentDollControlledFlags(world->featureFlags(), world->mapKind(), world->mapFlags(),
                                            ad->hasTeamColors);
    // The full mask makes the doll take over each bit of the value, so an agent other than the
    // controlled one gets its flags reset to 0.
    GmDollFlags flags = {~0u, value};
    GmAgentDollSend(ad, GM_DOLL_MSG_FLAGS, &flags);
}

void GmAgentDollShow(GmAgentDoll* ad, uint32_t agent) {
    // Naming the same agent again does nothing; changes to that agent arrive through the
    // broadcasts.
    if (agent == ad->agent)
        return;
    // Stored before the refreshes below, because they read the agent from the state.
    ad->agent = agent;
    const uint32_t doll = GmAgentDollChild(ad);
    if (doll)
        FrameShow(doll, agent != 0);
    if (!agent)
        FrameClearTip(ad->frameId);
    // Each slot is emptied first, because the loop further down only fills slots that have an item
    // and would leave the previous agent's items in the others.
    for (uint32_t slot = 0; slot < DOLL_EQUIP_SLOTS; ++slot)
        GmAgentDollSetSlot(ad, slot, 0);
    GmAgentDollRefreshAppearance(ad);
    GmAgentDollRefreshTeamColors(ad);
    GmAgentDollRefreshFlags(ad);
    if (!agent)
        return;
    const GmAgentDollWorld* world = s_gmAgentDollWorld;
    if (const uint32_t inventory = world->agentInventory(agent)) {
        // An agent with an appearance word takes just slots 0 and 1 from its inventory; one
        // without it takes the full set of doll slots.
        const uint32_t slots = world->agentAppearance(agent) ? 2 : DOLL_EQUIP_SLOTS;
        for (uint32_t slot = 0; slot < slots; ++slot) {
            const uint32_t item = world->equipGetItem(inventory, slot);
            // An item that fails validation is treated like an empty slot, which was already
            // cleared above.
            if (item && world->itemValid(item))
                GmAgentDollSetSlot(ad, slot, item);
        }
    }
    if (FrameTestStyles(ad->frameId, AGENT_DOLL_STYLE_NAME_TIP)) {
        const wchar_t* name = world->agentName(agent);
        if (name) {
            // The size is in bytes and includes the terminating 0: a three-letter name counts 4
            // characters, or 8 bytes where wchar_t has 2.
            FrameSetTip(ad->frameId, 0, UiTipProc, name, (uint32_t)((wcslen(name) + 1) * sizeof(wchar_t)));
            FrameSetTipPlacement(ad->frameId, 4, 2, FramePoint{0, 0});
        }
    }
}

// --- Overlay marks -------------------------------------------------------------------

// The marks cover the frame grown by a few pixels: B as a frame of nine
// slices on layer 0, A as one picture on layer 5.
void GmAgentDollPaintMarks(uint32_t frameId, const FrameMsgPaint& paint) {
    // The overlay's proc has no GmAgentDoll at hand, so the bits come from the frame's user data.
    const uint32_t marks = FrameGetUserData(frameId);
    // Grows by 4 on each side: a client area from 0,0 to 64,64 is painted from -4,-4 to 68,68.
    const FrameRect rect = {paint.clientRect.x0 - GM_AGENT_DOLL_MARK_GROW, paint.clientRect.y0 - GM_AGENT_DOLL_MARK_GROW,
                            paint.clientRect.x1 + GM_AGENT_DOLL_MARK_GROW, paint.clientRect.y1 + GM_AGENT_DOLL_MARK_GROW};
    wchar_t path[3];
    // Each bit of paint.layers stands for one layer, 0x1 for layer 0 and 0x20 for layer 5, so each
    // picture is added only when its own layer is being painted.
    if ((marks & GM_AGENT_DOLL_MARK_B) && (paint.layers & 0x1) && FileIdToPath(GM_AGENT_DOLL_MARK_B_ART, path))
        FrameAddArtNineSliceThirds(frameId, rect, path, FrameDims{32, 32}, 7, 26, 0, nullptr);
    if ((marks & GM_AGENT_DOLL_MARK_A) && (paint.layers & 0x20) && FileIdToPath(GM_AGENT_DOLL_MARK_A_ART, path))
        FrameAddArt(frameId, rect, path, FrameDims{32, 32}, FramePoint{0, 0}, FramePoint{32, 32}, 14, 26, 5,
                    nullptr);
}

int GmAgentDollOverlayProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        GmAgentDollPaintMarks(hdr->frameId, *static_cast<const FrameMsgPaint*>(param));
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

void GmAgentDollSetMark(GmAgentDoll* ad, uint32_t bit, bool on) {
    uint32_t overlay = FrameGetChild(ad->frameId, GM_AGENT_DOLL_CHILD_OVERLAY);
    // The overlay is made by the first mark message, even one that turns a mark off, so a doll
    // that never gets one does without the extra frame.
    if (!overlay) {
        overlay = FrameCreate(ad->frameId, FRAME_STYLE_FILL_PARENT, GM_AGENT_DOLL_CHILD_OVERLAY,
                              GmAgentDollOverlayProc, nullptr, nullptr);
        // Layer 2 lies beyond the doll's 0 and the highlight's 1.
        FrameSetLayer(overlay, 2);
        // The overlay covers the whole frame, so it gives up the mouse and leaves clicks and drops
        // to what it covers.
        FrameSetMouseFlags(overlay, 0, ~0u);
    }
    // Setting B on marks 0x1 gives 0x3, and clearing A from that gives 0x2. An unchanged result
    // skips the repaint.
    const uint32_t marks = on ? ad->marks | bit : ad->marks & ~bit;
    if (marks == ad->marks)
        return;
    ad->marks = marks;
    // Has to be set before the invalidation, as the repaint reads the marks from here.
    FrameSetUserData(overlay, marks);
    FrameInvalidate(overlay);
}

// --- Drag and drop ------------------------------------------------------------------

uint32_t GmAgentDollDropAnswer(const GmAgentDoll* ad, const FrameMsgDrag& drag) {
    // Returns the kind of drop accepted, or 0 to refuse. It changes nothing, so the query can call
    // it repeatedly while the drag goes on.
    const GmAgentDollWorld* world = s_gmAgentDollWorld;
    if (!ad->agent)
        return 0;
    // Storage gold is accepted only on the controlled agent, and only while the withdraw limit is
    // above 0.
    if (drag.dragType == GM_AGENT_DOLL_DRAG_STORAGE_GOLD)
        return ad->agent == world->controlledAgent() && world->withdrawLimit() > 0 ? (uint32_t)GM_AGENT_DOLL_DROP_GOLD
                                                                                     : 0u;
    if (drag.dragType != GM_AGENT_DOLL_DRAG_ITEM || !drag.data)
        return 0;
    // The drag data of an item points to its id; the null check above has to come first.
    const uint32_t item = *static_cast<const uint32_t*>(drag.data);
    if (!item || !world->agentInventory(ad->agent) || !world->itemCanEquip(item))
        return 0;
    const uint32_t mask = world->itemEquipMask(item) & EQUIP_MASK_ALL;
    // Heroes refuse armour here, while other equipment may still be dropped on them.
    if (GmItemEquipMaskHasArmor(mask) && world->heroOf(ad->agent))
        return 0;
    return GM_AGENT_DOLL_DROP_ITEM;
}

// --- Messages ---------------------------------------------------------------------------

int GmAgentDollOnMessage(GmAgentDoll* ad, uint32_t msgId, void* param) {
    // The first switch takes the messages an owner sends, the second the followed broadcasts. The
    // result 0 tells GmAgentDollProc to pass the message on to the default handling.
    switch (msgId) {
    case GM_AGENT_DOLL_MSG_AGENT:
        GmAgentDollShow(ad, (uint32_t)(uintptr_t)param);
        return 1;
    case GM_AGENT_DOLL_MSG_BACKGROUND:
        // The doll child gets its background style only at creation and only with this style, so
        // the message makes no sense without it.
        ASSERT_TEXT(FrameTestStyles(ad->frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND),
                    "style & AGENT_DOLL_STYLE_ENABLE_BACKGROUND");
        GmAgentDollSend(ad, GM_DOLL_MSG_BACKGROUND, param);
        // With no agent, GmAgentDollRefreshAppearance sends nothing, so a fixed appearance and a
        // full part mask are given here. A later camera message sends a new mask.
        if (!ad->agent) {
            GmAgentDollSendValue(ad, GM_DOLL_MSG_APPEARANCE, CharDataAppearanceMakeSlot(3, 1));
            GmAgentDollSendValue(ad, GM_DOLL_MSG_PART_MASK, ~0u);
        }
        return 1;
    case GM_AGENT_DOLL_MSG_MARK_A:
        GmAgentDollSetMark(ad, GM_AGENT_DOLL_MARK_A, param != nullptr);
        return 1;
    case GM_AGENT_DOLL_MSG_MARK_B:
        GmAgentDollSetMark(ad, GM_AGENT_DOLL_MARK_B, param != nullptr);
        return 1;
    case GM_AGENT_DOLL_MSG_MOUSE:
        GmAgentDollSend(ad, GM_DOLL_MSG_MOUSE, param);
        return 1;
    case GM_AGENT_DOLL_MSG_TEAM_COLORS:
        // A null param withdraws the owner's colours. The flags are refreshed too, because the
        // controlled agent's flags depend on hasTeamColors.
        ad->hasTeamColors = param != nullptr;
        if (param)
            memcpy(ad->teamColors, param, sizeof(ad->teamColors));
        GmAgentDollRefreshTeamColors(ad);
        GmAgentDollRefreshFlags(ad);
        return 1;
    case GM_AGENT_DOLL_MSG_CAMERA: {
        const GmDollCamera& camera = *static_cast<const GmDollCamera*>(param);
        GmDollCamera copy = camera;
        GmAgentDollSend(ad, GM_DOLL_MSG_CAMERA, &copy);
        // The bust mask needs both camera mode 3 and an immediate move; any other camera message
        // sends mask 0.
        const bool bust = camera.mode == GM_AGENT_DOLL_CAMERA_BUST && camera.immediate;
        GmAgentDollSendValue(ad, GM_DOLL_MSG_PART_MASK, bust ? GM_AGENT_DOLL_BUST_MASK : 0);
        return 1;
    }
    default:
        break;
    }
    // Only a cast so far: for GM_AGENT_DOLL_UI_VIEW_MADE param is the agent id itself and must not
    // be read through.
    const uint32_t* words = static_cast<const uint32_t*>(param);
    switch (msgId) {
    case GM_AGENT_DOLL_UI_VIEW_MADE:
        // The test for a non-zero agent keeps an empty doll from matching a param of 0.
        if (ad->agent && (uint32_t)(uintptr_t)param == ad->agent)
            GmAgentDollRefreshAppearance(ad);
        return 1;
    case GM_AGENT_DOLL_UI_HERO_VALUE:
        if (ad->agent && words && words[1] == ad->agent)
            GmAgentDollRefreshAppearance(ad);
        return 1;
    case GM_AGENT_DOLL_UI_FEATURES:
        // Feature flags enter only into the controlled agent's doll flags, so other dolls have
        // nothing to redo.
        if (ad->agent && ad->agent == s_gmAgentDollWorld->controlledAgent())
            GmAgentDollRefreshFlags(ad);
        return 1;
    case GM_AGENT_DOLL_UI_GUILD_A:
    case GM_AGENT_DOLL_UI_GUILD_B:
    case GM_AGENT_DOLL_UI_GUILD_C:
        // No agent check is needed, since the refresh itself decides whether the own cape applies.
        GmAgentDollRefreshTeamColors(ad);
        return 1;
    case GM_AGENT_DOLL_UI_EQUIPPED:
        // Only changes in the shown agent's inventory and within the doll's slots count. Words
        // {inventory, 57, 1, 1} put item 57 into slot 1, and a last word of 0 empties that slot.
        if (ad->agent && words && words[2] < DOLL_EQUIP_SLOTS &&
            words[0] == s_gmAgentDollWorld->agentInventory(ad->agent))
            GmAgentDollSetSlot(ad, words[2], words[3] ? words[1] : 0);
        return 1;
    case GM_AGENT_DOLL_UI_UNEQUIPPED:
        if (ad->agent && words && words[2] < DOLL_EQUIP_SLOTS &&
            words[0] == s_gmAgentDollWorld->agentInventory(ad->agent))
            GmAgentDollSetSlot(ad, words[2], 0);
        return 1;
    default:
        return 0;
    }
}

// Null means the frame is not a live agent doll; the getters turn that into 0.
GmAgentDoll* GmAgentDollFind(uint32_t frameId) {
    for (unsigned i = 0; i < s_gmAgentDolls.Count(); ++i)
        if (s_gmAgentDolls[i]->frameId == frameId)
            return s_gmAgentDolls[i];
    return nullptr;
}

}  // namespace

// Returns the table used before, so a caller can put it back. The pointer is kept, not a copy, so
// the table must outlive its use, and dolls already shown are not refreshed by the switch.
const GmAgentDollWorld* GmAgentDollSetWorld(const GmAgentDollWorld* world) {
    const GmAgentDollWorld* old = s_gmAgentDollWorld;
    s_gmAgentDollWorld = world ? world : &s_gmAgentDollRealWorld;
    return old;
}

const GmAgentDollWorld* GmAgentDollRealWorld() {
    return &s_gmAgentDollRealWorld;
}

// A clear feature bit sets a doll flag, and the two map kinds read alternate bits. In an outpost f
// = 0x2 gives 0xE; on a game map f = 0x41 gives 0x6. Other map kinds start from 0.
uint32_t IGmAgentDollControlledFlags(uint32_t f, uint32_t mapKind, uint32_t mapFlags, bool teamColors) {
    uint32_t value = 0;
    if (mapKind == MISSION_CLI_MAP_OUTPOST) {
        value = (f & 0x2 ? 0 : 0x1) | (f & 0x8 ? 0 : 0x2) | (f & 0x20 ? 0 : 0x4) | (f & 0x80 ? 0 : 0x8);
    } else if (mapKind == MISSION_CLI_MAP_GAME) {
        value = (f & 0x1 ? 0 : 0x1) | (f & 0x4 ? 0 : 0x2) | (f & 0x10 ? 0 : 0x4) | (f & 0x40 ? 0 : 0x8);
        // Applies only while 0x40000 is set and 0x40000000 is not: 0x6 then becomes 0xE.
        if ((mapFlags & 0x40000) && !(mapFlags & 0x40000000))
            value |= 0xC;
    }
    // Comes last so that it overrides the result for any map kind: 0x1 becomes 0xC.
    if (teamColors)
        value = (value & ~1u) | 0xC;
    return value;
}

uint32_t IGmAgentDollGetAgent(uint32_t frameId) {
    const GmAgentDoll* ad = GmAgentDollFind(frameId);
    return ad ? ad->agent : 0;
}

int IGmAgentDollDeliver(uint32_t frameId, uint32_t msgId, void* param) {
    GmAgentDoll* ad = GmAgentDollFind(frameId);
    ASSERT(ad);
    // The header points to this local slot, not the frame's own, so a create or destroy message
    // sent this way would leave the frame's slot unchanged.
    void* slot = ad;
    const FrameMsgHdr hdr = {frameId, msgId, &slot, FrameTestStyles(frameId, ~0u), 0, 0};
    return GmAgentDollProc(&hdr, param, nullptr);
}

uint32_t IGmAgentDollGetMarks(uint32_t frameId) {
    const GmAgentDoll* ad = GmAgentDollFind(frameId);
    return ad ? ad->marks : 0;
}

int GmAgentDollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Null before the create message and after destroy, which is why the default branch tests it.
    GmAgentDoll* ad = hdr->param ? static_cast<GmAgentDoll*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ad = new GmAgentDoll;
        ad->frameId = hdr->frameId;
        *hdr->param = ad;
        s_gmAgentDolls.Add(ad);
        uint32_t styles = (uint32_t)DOLL_STYLE_AGENT | (uint32_t)FRAME_STYLE_FILL_PARENT;
        if (hdr->styles & AGENT_DOLL_STYLE_ENABLE_BACKGROUND)
            styles |= DOLL_STYLE_BACKGROUND;
        const uint32_t doll = FrameCreate(hdr->frameId, styles, GM_AGENT_DOLL_CHILD_DOLL, GmDollProc, nullptr, nullptr);
        FrameSetLayer(doll, 0);
        // Hidden until GmAgentDollShow is given an agent, matching the initial agent of 0.
        FrameShow(doll, 0);
        if (hdr->styles & AGENT_DOLL_STYLE_HIGHLIGHT) {
            const uint32_t highlight = FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, GM_AGENT_DOLL_CHILD_HIGHLIGHT,
                                                   UiCtlHighlightProc, nullptr, nullptr);
            FrameSetLayer(highlight, 1);
        }
        // Asks for drops on this frame, which the drag query and drop cases below answer.
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        for (uint32_t msg : s_gmAgentDollBroadcasts)
            FrameRegisterBroadcast(hdr->frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (ad) {
            // Must leave the list before the deletion, because GmAgentDollFind reads through each
            // entry. The order of the list does not matter.
            for (unsigned i = 0; i < s_gmAgentDolls.Count(); ++i) {
                if (s_gmAgentDolls[i] == ad) {
                    s_gmAgentDolls.DeleteUnordered(i);
                    break;
                }
            }
            delete ad;
        }
        *hdr->param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.childCode == GM_AGENT_DOLL_CHILD_DOLL &&
            (notify.notifyId == GM_DOLL_NOTIFY_MOUSE_DOWN || notify.notifyId == GM_DOLL_NOTIFY_HOVER)) {
            // The notification goes up under this control's own id with its param unchanged, so
            // the parent need not know about the doll child.
            const uint32_t id = notify.notifyId == GM_DOLL_NOTIFY_MOUSE_DOWN ? GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN
                                                                            : GM_AGENT_DOLL_NOTIFY_HOVER;
            FrameNotifyParent(hdr->frameId, id, notify.param, nullptr);
            return 1;
        }
        break;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const FrameMsgDrag& drag = *static_cast<const FrameMsgDrag*>(param);
        // A refusal returns 0 and leaves the result untouched, whereas the drop case below writes
        // the answer even when it is 0.
        if (const uint32_t answer = GmAgentDollDropAnswer(ad, drag)) {
            if (drag.result)
                *drag.result = answer;
            return 1;
        }
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameMsgDrag& drag = *static_cast<const FrameMsgDrag*>(param);
        const uint32_t answer = GmAgentDollDropAnswer(ad, drag);
        if (drag.result)
            *drag.result = answer;
        // Only items are announced, as the pair of item id and agent. For gold the sender learns
        // the outcome from the result alone. This answer also implies that drag.data is non-null.
        if (answer == GM_AGENT_DOLL_DROP_ITEM) {
            uint32_t record[2] = {*static_cast<const uint32_t*>(drag.data), ad->agent};
            FrameBroadcastMessage(GM_AGENT_DOLL_MSG_ITEM_DROPPED, record, nullptr);
        }
        return 1;
    }
    default:
        // Messages in the doll's own range are not meant for this frame; owners use the
        // GM_AGENT_DOLL_MSG ids, which are translated for the child.
        if (ad && hdr->msgId >= GM_DOLL_MSG_START_DELAY && hdr->msgId <= GM_DOLL_MSG_LAST)
            ASSERT_TEXT(false, "msgId >= DOLL_MSG_EX");
        if (ad && hdr->msgId >= FRAME_MSG_EX && GmAgentDollOnMessage(ad, hdr->msgId, param))
            return 1;
        break;
    }
    return FrameDefProc(hdr, param, out);
}
