/*
 * Keeps one pair of directional preview lights shared by reference count, and equips a composite's
 * slots from an item array while posing the model to suit the item held. UiCharModelAddLights has
 * to come before UiCharModelApplyLights, and each add is paired with one UiCharModelReleaseLights.
 * UiCharModelSetSlot dresses the composite and, for slots 0 and 1, goes on to
 * UiCharModelSetStance, which turns the item type into a row of letters, each letter into an
 * animation id, and plays the first one the model has.
 */
#include "game/ui/uicharmodel.h"

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "game/composite/composite.h"
#include "game/item/itemcli.h"
#include "game/ui/uicharmodel_int.h"

namespace {

// --- Preview lights ---------------------------------------------------------

struct PreviewLight {
    uint8_t color[3];
    float intensity;
    MathVec3 direction;
    uint8_t ambient[3];
};

// Both directions are about unit length. The second light has no ambient, so the first alone
// supplies it.
const PreviewLight PREVIEW_LIGHTS[2] = {
    {{134, 164, 209}, 0.347f, {0.2195f, -0.8458f, 0.4843f}, {112, 98, 98}},
    {{255, 205, 125}, 0.3232f, {0.0f, -1.0f, 0.0f}, {0, 0, 0}},
};

// The zone and the lights exist only while this is above zero.
uint32_t s_charLightRefCount;
HGrLightZone s_lightZone;
HGrLight s_lights[2];
float s_lightScale = 1.0f;

// --- Stances ----------------------------------------------------------------

constexpr uint32_t STANCE_CHARS = 12;
// No row of STANCES has this type, so an empty hand or an item without data gets STANCE_DEFAULT.
constexpr uint32_t STANCE_NO_ITEM_TYPE = 46;

// The letters are in order of preference; the places after the last one are zero.
struct StanceRow {
    uint8_t itemType;
    char letters[STANCE_CHARS];
};

const StanceRow STANCES[] = {
    {1, "wstuhcr"},  {2, "wstuhcr"},  {12, "wstuhcr"}, {27, "wstuhcr"}, {5, "bswuhcr"},
    {6, "phbuscr"},  {15, "hbwsucr"}, {22, "rswcubh"}, {24, "stuhbcr"}, {26, "crswuhb"},
    {28, "tsrcubh"}, {32, "dswtuhc"}, {35, "yhcwsur"}, {36, "atrswch"},
};
const char STANCE_DEFAULT[STANCE_CHARS] = "usthbcr";

constexpr uint32_t STANCE_ANIMATION_BASE = 0x8985FC25;
constexpr uint32_t STANCE_ANIMATION_NONE = 0x33E46F23;

// Sequence flags: keep a playing sequence running, or restart it.
constexpr uint32_t SEQUENCE_KEEP = 16;
constexpr uint32_t SEQUENCE_RESTART = 18;

UiCharModelTestHooks s_uiCharModelHooks;

// A null hook falls back to the model's own lookup, so a test may replace just one of the two
// calls.
void GetSequences(HModel model, uint32_t id, uint32_t* count, uint32_t* start) {
    if (s_uiCharModelHooks.getSequences)
        s_uiCharModelHooks.getSequences(model, id, count, start);
    else
        ModelGetSequences(model, id, count, start);
}

uint32_t ItemType(uint32_t itemId) {
    const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
    return data ? data->type : STANCE_NO_ITEM_TYPE;
}

// The item a slot shows: only one the item client knows.
uint32_t SlotItem(const uint32_t* items, uint32_t slot) {
    // An id that fails validation becomes 0, which dresses the slot as empty.
    const uint32_t itemId = items[slot];
    return itemId && ItemCliValidate(itemId) ? itemId : 0;
}

void Dress(HComposite composite, const uint32_t* items, const uint32_t* dyes, uint32_t slot) {
    // Without a dye array the item gets dye 0.
    CompositeSetSlot(composite, slot, SlotItem(items, slot), dyes ? dyes[slot] : 0);
}

}  // namespace

void UiCharModelSetTestHooks(const UiCharModelTestHooks* hooks) {
    // The hooks are copied, so the caller's struct need not outlive the call; null restores the
    // defaults.
    s_uiCharModelHooks = hooks ? *hooks : UiCharModelTestHooks{};
}

const char* IUiCharModelStance(uint32_t itemType) {
    for (const StanceRow& row : STANCES) {
        if (row.itemType == itemType)
            return row.letters;
    }
    return STANCE_DEFAULT;
}

// Several letters share an animation: k gives the same id as j (base + 9), v the same as q (base +
// 15), and z the same as x (base + 21). Anything outside a to z, including the zero padding of a
// row, gives STANCE_ANIMATION_NONE.
uint32_t IUiCharModelStanceAnimation(char letter) {
    if (letter >= 'a' && letter <= 'j')
        return STANCE_ANIMATION_BASE + (uint32_t)(letter - 'a');
    if (letter == 'k')
        return STANCE_ANIMATION_BASE + 9;
    if (letter >= 'l' && letter <= 'u')
        return STANCE_ANIMATION_BASE + 10 + (uint32_t)(letter - 'l');
    switch (letter) {
    case 'v':
        return STANCE_ANIMATION_BASE + 15;
    case 'w':
        return STANCE_ANIMATION_BASE + 20;
    case 'x':
    case 'z':
        return STANCE_ANIMATION_BASE + 21;
    case 'y':
        return STANCE_ANIMATION_BASE + 22;
    default:
        return STANCE_ANIMATION_NONE;
    }
}

HGrLightZone IUiCharModelLightZone() {
    return s_lightZone;
}

HGrLight IUiCharModelLight(uint32_t index) {
    ASSERT(index < 2);
    return s_lights[index];
}

uint32_t IUiCharModelLightRefCount() {
    return s_charLightRefCount;
}

float IUiCharModelLightScale() {
    return s_lightScale;
}

void UiCharModelAddLights() {
    if (s_charLightRefCount++)
        return;
    // The texture detail is read only by the first holder; a later change has no effect until all
    // holders have released and the lights are built again. With detail on, the first light's
    // intensity is 0.347 * 0.5 = 0.1735.
    s_lightScale = ModelGetTextureDetail() ? 0.5f : 1.0f;
    s_lightZone = GrLightZoneCreate(0);
    for (uint32_t i = 0; i < 2; ++i) {
        const PreviewLight& def = PREVIEW_LIGHTS[i];
        s_lights[i] = GrLightCreateInZone(s_lightZone, GR_LIGHT_DIRECTIONAL, def.color,
                                          def.intensity * s_lightScale);
        GrLightSetAmbient(s_lights[i], def.ambient, s_lightScale);
        GrLightSetDirection(s_lights[i], &def.direction, false);
    }
}

void UiCharModelApplyLights(uint32_t count, const HGrModel* models) {
    ASSERT_TEXT(s_charLightRefCount, "s_charLightRefCount");
    ASSERT_TEXT(count && models, "count && models");
    GrModelsSetLightZone(count, models, s_lightZone);
}

void UiCharModelReleaseLights() {
    ASSERT_TEXT(s_charLightRefCount, "s_charLightRefCount");
    if (--s_charLightRefCount)
        return;
    for (HGrLight& light : s_lights) {
        HandleClose(light);
        // Cleared so that the accessors return null, not a closed handle, until the next add.
        light = nullptr;
    }
    HandleClose(s_lightZone);
    s_lightZone = nullptr;
}

void UiCharModelSetStance(HModel model, uint32_t itemId, bool restart) {
    const char* stance = IUiCharModelStance(ItemType(itemId));
    // Stays 0 when the model has none of the animations, and sequence 0 is then set.
    uint32_t sequence = 0;
    // Type 5, for example, tries b (base + 1), then s (base + 17), and stops at the first id with
    // a sequence. The zero padding is tried as well, as STANCE_ANIMATION_NONE.
    for (uint32_t i = 0; i < STANCE_CHARS; ++i) {
        uint32_t count = 0;
        uint32_t start = 0;
        GetSequences(model, IUiCharModelStanceAnimation(stance[i]), &count, &start);
        if (count) {
            sequence = start;
            break;
        }
    }
    const uint32_t flags = restart ? SEQUENCE_RESTART : SEQUENCE_KEEP;
    if (s_uiCharModelHooks.setSequence)
        s_uiCharModelHooks.setSequence(model, sequence, flags);
    else
        ModelSetSequence(model, sequence, flags);
}

void UiCharModelSetSlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                        uint32_t slot, uint32_t flags) {
    ASSERT(items);
    // The empty flags win over whatever the item array holds for these three slots.
    if ((slot == 4 && (flags & UI_CHAR_MODEL_SLOT_EMPTY_4)) || (slot == 7 && (flags & UI_CHAR_MODEL_SLOT_EMPTY_7)) ||
        (slot == 8 && (flags & UI_CHAR_MODEL_SLOT_EMPTY_8))) {
        CompositeSetSlot(composite, slot, 0, 0);
        return;
    }
    // Only slots 0 and 1, the hands, affect the stance.
    if (slot > 1) {
        Dress(composite, items, dyes, slot);
        return;
    }
    const bool restart = (flags & UI_CHAR_MODEL_SLOT_RESTART) != 0;
    const uint32_t mainHand = SlotItem(items, 0);
    const ItemData* mainData = mainHand ? ItemCliGetData(mainHand) : nullptr;
    // A two-handed main item empties slot 1 even if the array has an item there, and it alone
    // decides the stance, whichever hand was asked for.
    if (mainData && (mainData->flags & ITEM_FLAG_TWO_HANDED)) {
        CompositeSetSlot(composite, 1, 0, 0);
        Dress(composite, items, dyes, 0);
        UiCharModelSetStance(model, mainHand, restart);
        return;
    }
    // Both hands are dressed whichever of them changed, since a two-handed item shown earlier may
    // have left slot 1 empty.
    Dress(composite, items, dyes, 1);
    Dress(composite, items, dyes, 0);
    UiCharModelSetStance(model, SlotItem(items, slot), restart);
    // The main hand's stance is set last and so wins; the item in slot 1 decides only when slot 0
    // shows nothing.
    if (slot == 1 && mainHand)
        UiCharModelSetStance(model, mainHand, restart);
}
