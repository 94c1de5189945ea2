// A composite component: one part of a composite character, with its
// geometry file, its four images (armour layer, armour dye mask, skin layer,
// skin dye mask, shared through the part-image cache) and its two colour
// adjustments. Components live inside composites. Game thread only.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/composite/cpstex.h"

// Component flags.
enum : uint32_t {
    COMPOSITE_COMPONENT_ARMOR_DYE = 0x1,   // the armour layer is dyeable through its mask
    COMPOSITE_COMPONENT_SKIN_DYE = 0x2,    // the skin layer is dyeable
    COMPOSITE_COMPONENT_LOW_RES = 0x8,     // half-resolution images
    COMPOSITE_COMPONENT_OVERLAY = 0x10,    // geometry added on top of the base part
    COMPOSITE_COMPONENT_PLACEHOLDER = 0x20,  // image i still a placeholder: this bit << i
};

struct CompositeComponent {
    uint32_t flags;
    uint32_t fileBase;      // first file slot of the sex: 0 or 5
    uint32_t m_id;          // composite id, 0 = empty
    uint32_t geometry;      // geometry file id
    HGrTexture m_texture[4];  // armour, armour mask, skin, skin mask (owned)
    bool hasArmorColor;
    bool hasSkinColor;
    CompositeColor armorColor;
    CompositeColor skinColor;
};

// Empties a component that holds nothing yet.
void CompositeComponentInit(CompositeComponent* component);
// Empties a component: closes its images and drops both colours.
void CompositeComponentReset(CompositeComponent* component);
// Puts part `id` (a record of the composite data, "id") on the component for
// a sex at a resolution (0 full, 1 half); *pending (when given) tells
// whether an image is still a placeholder.
void CompositeComponentSet(CompositeComponent* component, uint32_t id, uint32_t sex,
                           uint32_t resolution, bool* pending);
// The geometry file id ("m_id": a part is set) and whether it is an overlay.
uint32_t CompositeComponentGetGeometry(const CompositeComponent* component, bool* overlay);
// Colours from 5-byte records (hair and skin colours).
void CompositeComponentSetArmourColorRecord(CompositeComponent* component, const uint8_t record[5]);
void CompositeComponentSetSkinColorRecord(CompositeComponent* component, const uint8_t record[5]);
// Both colours from one item colour.
void CompositeComponentSetItemColor(CompositeComponent* component, const CompositeColor& color);
// Asks again for the images that are placeholders; *pending tells whether
// one still is.
void CompositeComponentUpgrade(CompositeComponent* component, bool* pending);
// Paints the skin layer into blit 0 (mode 1) and the armour layer into blit
// 1 (mode 0), dyed where the component is dyeable and has a colour.
void CompositeComponentPaint(const CompositeComponent* component, HModel model,
                             uint32_t profession, uint32_t sex, uint32_t index,
                             uint32_t resolution);
