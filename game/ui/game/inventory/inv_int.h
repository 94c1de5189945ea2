// Shared inside the inventory windows and with their tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/const/constcolor.h"

// The test seam (null members: the real calls).
struct InvTestHooks {
    // Plays a UI sound by its archive file id (null: UiPlaySound of its path).
    void (*playSound)(uint32_t fileId);
    // Recolours a dye cursor's texture (null: GrTextureAdjustColor).
    void (*adjustColor)(HGrTexture texture, const ColorShift& shift);
    // The equipment panel's doll (null: GmAgentDollProc, which draws the
    // agent's model).
    FrameProc dollProc;
};
void InvSetTestHooks(const InvTestHooks* hooks);
void InvPlaySound(uint32_t fileId);
void InvAdjustColor(HGrTexture texture, const ColorShift& shift);
FrameProc InvDollProc();

// Art of the inventory windows (archive file ids).
constexpr uint32_t INV_ART_SLOT_BACKGROUNDS = 122694;      // 512 x 256, 20 cells of 52 x 64
constexpr uint32_t INV_ART_SLOT_BACKGROUNDS_ALT = 122695;  // the same for the alternate look
constexpr uint32_t INV_ART_SLOT_CURSOR = 122696;           // over an occupied slot
constexpr uint32_t INV_ART_CURSOR_DROP = 122697;           // a drag that can drop
constexpr uint32_t INV_ART_CURSOR_NO_DROP = 122698;        // a drag that cannot
constexpr uint32_t INV_ART_CURSOR_REFUSED = 122699;        // image file shown over a refused drop
constexpr uint32_t INV_ART_TRASH = 122676;                 // 32 x 32
constexpr uint32_t INV_ART_CURSOR_TOOL = 122700;           // tool drags
constexpr uint32_t INV_ART_CURSOR_SALVAGE_1 = 122701;
constexpr uint32_t INV_ART_CURSOR_SALVAGE_2 = 122702;
constexpr uint32_t INV_ART_TOOL_A = 122703;  // overlays of the tool drags
constexpr uint32_t INV_ART_TOOL_B = 122704;
constexpr uint32_t INV_ART_TOOL_C = 122705;
constexpr uint32_t INV_ART_BAG_BACKGROUND = 122707;  // 32 x 32, a nine-slice in thirds

// Sounds (archive file ids).
constexpr uint32_t INV_SOUND_DYE = 91610;
constexpr uint32_t INV_SOUND_DYE_DRAG = 91611;
constexpr uint32_t INV_SOUND_KIT = 91612;
constexpr uint32_t INV_SOUND_USE_ON = 91613;
constexpr uint32_t INV_SOUND_SALVAGE = 91614;
// The upgrade sounds: by the component's kind group and its flags.
constexpr uint32_t INV_SOUND_UPGRADE_FIRST = 91615;  // ten in a row

// The apply sound of an upgrade component (its upgrade kind and flags).
uint32_t InvSlotUpgradeSound(uint32_t upgradeKind, uint32_t flags);

// The bag view's grid: columns for a width (0 without the fit style), the
// first row's column in aggregate mode and the measured size.
struct InvBagGrid {
    uint32_t columns;
    uint32_t offset;
    float width, height;
};
InvBagGrid InvBagMeasureGrid(uint32_t slotCount, float width, bool fitWidth, bool aggregate,
                             uint32_t slotsBefore);

// Uses an item of the bag view (a frame of InvBagProc) by its type and tool
// kind: a use request or a tool drag from the item's slot.
void InvBagUseItem(uint32_t bagFrame, uint32_t itemId);

// The visibility state of a part's bits in the feature flag word (7: none
// matches) and its text id.
uint32_t InvVisibilityGetState(uint32_t part, uint32_t featureFlags);
uint32_t InvVisibilityStateText(uint32_t state);
// An entry (and the button) of a visibility menu: the state's icon over the
// toggle control; create parameter: the address of the state.
int InvVisibilityEntryProc(const FrameMsgHdr* hdr, void* param, void* out);

// Whether an item id names a known item whose detail has arrived (the
// drag rules ask detail queries; a server value may name anything).
bool InvItemReady(uint32_t itemId);
// Items a bag item's bag holds (0 for a bag item that holds no bag).
uint32_t InvItemBagHeld(uint32_t bagItemId, uint32_t* bagSlot);

// Art of the storage window (archive file ids): the tab icons (256 x 256,
// 18 cells of 32 x 32); the element pictures and the art laid over them
// (128 x 128, cell i at ((i mod 8) x 16, (i div 8) x 16)).
constexpr uint32_t INV_ART_ACCOUNT_TABS = 122711;
constexpr uint32_t INV_ART_ELEMENTS = 143027;
constexpr uint32_t INV_ART_ELEMENTS_OVERLAY = 122712;
// The element cells' bright, plain and dim image lists, 38 cells each.
constexpr uint32_t INV_ELEMENT_IMAGE_LISTS = 3;
constexpr uint32_t INV_ELEMENT_IMAGE_CELLS = 38;
