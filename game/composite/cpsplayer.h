// Player composites: the model of a player character composed from its
// appearance word (profession, race, sex, face, hair, skin and hair colours,
// height) and its equipment. Base body parts, item parts laid over or in
// place of them, costumes hiding head parts, the emblem, and the size by
// profession, sex and height. Game thread only.
#pragma once

#include <cstdint>

#include "game/composite/cpsbase.h"
#include "game/composite/cpscomponent.h"
#include "game/composite/cpstex.h"

// Components of a player composite: 0 face, 1 (item only), 2 hair, 3..6 the
// body parts, 7 the emblem.
constexpr uint32_t COMPOSITE_COMPONENTS_PLAYER = 8;
// The component an item kind takes (ConstCompositeGetComponent) when none.
constexpr uint32_t COMPOSITE_COMPONENT_NONE = 8;
// Geometry files of one rebuild: a base and an item part per component.
constexpr uint32_t COMPOSITE_PLAYER_GEOMETRY = 2 * COMPOSITE_COMPONENTS_PLAYER;
constexpr uint8_t COMPOSITE_CLASS_INDEX_NONE = 255;

// Creation flags.
enum : uint32_t {
    COMPOSITE_PLAYER_SKELETON_2 = 0x1,    // skeleton list type 2 instead of 1
    COMPOSITE_PLAYER_MODEL_FLAG_16 = 0x2, // model flags 272 instead of 256
    COMPOSITE_PLAYER_LINK_LOADED = 0x4,   // link held items only once their model is loaded
};

// The body costume that hides the face, component 1 and the hair.
constexpr uint32_t COMPOSITE_COSTUME_BODY_HOOD = 2801;

// The appearance word's fields: 0 face, 1 hair colour, 2 hair style,
// 3 profession, 4 race, 5 height (signed, -8..7), 6 sex, 7 skin colour.
uint32_t CompositeAppearanceField(uint32_t appearance, uint32_t field);
int32_t CompositeAppearanceHeight(uint32_t appearance);

// The scale of a profession (< 11), sex and height (-8..7).
float CompositePlayerScale(uint32_t profession, uint32_t sex, int32_t height);

class CCompositePlayer : public CCompositeBase {
public:
    CCompositePlayer(HModel model, uint32_t flags, uint32_t resolution, uint32_t appearance,
                     uint32_t race, uint32_t sex, uint32_t profession);
    ~CCompositePlayer() override;

    uint32_t ItemClassFlags(uint32_t slot) override;
    void SlotAdded(uint32_t slot) override;
    void SlotUpdated(uint32_t slot) override;
    void SlotRemoved(uint32_t slot) override;
    int Update() override;
    int AcceptLinkModel(HModel model) override;
    uint32_t Profession() override;

    // Puts an item composite on its component with a colour word, the item
    // flags and the dye byte.
    void SetItem(uint32_t compositeId, uint32_t color, uint32_t itemFlags, uint32_t dye);
    // Sets the base components of the appearance word.
    void SetBaseComponents();
    // New visibility masks: the bits that change are rebuilt and re-painted.
    void SetVisibilityMasks(uint32_t baseMask, uint32_t itemMask);

    uint32_t m_appearance;
    CompositeComponent m_componentBase[COMPOSITE_COMPONENTS_PLAYER];
    uint32_t m_geometryFlags[COMPOSITE_PLAYER_GEOMETRY] = {};
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENTS_PLAYER] = {};
    CompositeComponent m_componentItem[COMPOSITE_COMPONENTS_PLAYER];
    uint16_t m_changedMask = 0xFFFF;
    uint16_t m_blitMask = 0xFFFF;
    uint32_t m_pendingMask = 0;
    uint16_t m_baseVisible = 0xFFFF;
    uint16_t m_itemVisible = 0xFFFF;
    uint32_t m_flags;
    uint32_t m_profession;
    uint32_t m_resolution;
    uint32_t m_race;
    uint32_t m_sex;
};

// A player composite of an appearance word: race, sex and profession that
// have no parts are substituted (logged); *scale (when given) gets its
// scale. The caller owns the reference the object starts with.
CCompositePlayer* CompositePlayerCreate(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                        const float position[3], float* scale);

// Applies a new appearance word; 1 when applied or unchanged, 0 when race,
// sex or profession differ (nothing changes). *scale (when given) gets the
// scale.
int CompositePlayerSetAppearance(CCompositePlayer* player, uint32_t appearance, float* scale);
// Removes every item component.
void CompositePlayerClearItems(CCompositePlayer* player);
// Paints a team colour (non-zero) and/or a cape (may be null) into the
// emblem and shows the emblem component.
void CompositePlayerSetTabard(CCompositePlayer* player, uint32_t teamColorId,
                              const CompositeCape* cape);
// Empties the emblem component.
void CompositePlayerClearTabard(CCompositePlayer* player);
// The geometry file of an item composite for a sex (its stand-alone model
// when it has one); 0 (logged) when it is no item or has no geometry.
uint32_t CompositePlayerGetItemGeometry(uint32_t compositeId, uint32_t sex);

// The summary of a player composite.
void CompositePlayerGetSummary(const CCompositePlayer* player, CompositeSummary* out);
