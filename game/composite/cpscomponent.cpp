// Composite components.
#include "game/composite/cpscomponent.h"

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "game/composite/cpscache.h"
#include "game/composite/data/cpsdata.h"

// Fills, recolours and paints one part of a composite. CompositeComponentSet reads the part's
// record, takes its images from the part-image cache and notes in flags what can be dyed and which
// images are placeholders; CompositeComponentUpgrade later swaps those, and
// CompositeComponentPaint draws the result into a model. The component owns its four texture
// handles, so it must be initialised before first use and reset before it is dropped. Colours are
// set separately and survive CompositeComponentSet, but not a reset.
void CompositeComponentInit(CompositeComponent* component) {
    ASSERT(component);
    *component = CompositeComponent{};
}

// Closing has to come before CompositeComponentInit, which overwrites the handles without closing
// them.
void CompositeComponentReset(CompositeComponent* component) {
    ASSERT(component);
    for (HGrTexture& texture : component->m_texture)
        HandleCloseSafe(texture);
    CompositeComponentInit(component);
}

void CompositeComponentSet(CompositeComponent* component, uint32_t id, uint32_t sex,
                           uint32_t resolution, bool* pending) {
    ASSERT(component);
    ASSERT(id);
    const CompositeDataItem& item = CompositeDataGetItem(id);
    // Each sex has five consecutive slots: geometry at base, then the four images at base + 1 to
    // base + 4. For sex 1, with base 5, the armour mask is slot 7.
    const uint32_t base = sex == 1 ? (uint32_t)COMPOSITE_SLOT_SEX1 : 0u;
    uint32_t flags = 0;
    if (item.header & COMPOSITE_HEADER_OVERLAY)
        flags |= COMPOSITE_COMPONENT_OVERLAY;
    if (resolution == 1)
        flags |= COMPOSITE_COMPONENT_LOW_RES;
    // Item records are dyeable where they have a mask, or for skin by a header bit; records below
    // the item range take both dyes without one.
    if (item.header >= COMPOSITE_HEADER_ITEM_FIRST) {
        if (item.file[base + 2])
            flags |= COMPOSITE_COMPONENT_ARMOR_DYE;
        if (item.file[base + 4] || (item.header & COMPOSITE_HEADER_SKIN_DYE))
            flags |= COMPOSITE_COMPONENT_SKIN_DYE;
    } else {
        flags |= COMPOSITE_COMPONENT_ARMOR_DYE | COMPOSITE_COMPONENT_SKIN_DYE;
    }
    component->fileBase = base;
    component->m_id = id;
    component->geometry = item.file[base];
    for (uint32_t i = 0; i < 4; ++i) {
        HandleCloseSafe(component->m_texture[i]);
        component->m_texture[i] = nullptr;
        const uint32_t fileId = item.file[base + 1 + i];
        if (!fileId)
            continue;
        // flags gets one bit per placeholder: images 0 and 2 give 0x20 and 0x80, together 0xA0,
        // inside the mask 0x1E0 tested below.
        bool placeholder = false;
        component->m_texture[i] = CompositeTextureCacheGet(
            fileId, resolution == 1 ? (uint32_t)COMPOSITE_CACHE_LOW : (uint32_t)COMPOSITE_CACHE_FULL, &placeholder);
        if (placeholder)
            flags |= COMPOSITE_COMPONENT_PLACEHOLDER << i;
    }
    component->flags = flags;
    if (pending)
        *pending = (flags & (0xFu * COMPOSITE_COMPONENT_PLACEHOLDER)) != 0;
}

uint32_t CompositeComponentGetGeometry(const CompositeComponent* component, bool* overlay) {
    ASSERT(component);
    ASSERT(component->m_id);
    ASSERT(overlay);
    *overlay = (component->flags & COMPOSITE_COMPONENT_OVERLAY) != 0;
    return component->geometry;
}

void CompositeComponentSetArmourColorRecord(CompositeComponent* component, const uint8_t record[5]) {
    ASSERT(component);
    component->armorColor = CompositeColorFromRecord(record);
    component->hasArmorColor = true;
}

void CompositeComponentSetSkinColorRecord(CompositeComponent* component, const uint8_t record[5]) {
    ASSERT(component);
    component->skinColor = CompositeColorFromRecord(record);
    component->hasSkinColor = true;
}

void CompositeComponentSetItemColor(CompositeComponent* component, const CompositeColor& color) {
    ASSERT(component);
    component->armorColor = color;
    component->skinColor = color;
    component->hasArmorColor = true;
    component->hasSkinColor = true;
}

// Images are swapped one by one, so some can be final while others still wait. The new texture is
// taken before the old one is closed, and a placeholder answer leaves the component as it was.
void CompositeComponentUpgrade(CompositeComponent* component, bool* pending) {
    ASSERT(component);
    ASSERT(pending);
    const uint32_t placeholders = 0xFu * COMPOSITE_COMPONENT_PLACEHOLDER;
    if (!(component->flags & placeholders)) {
        *pending = false;
        return;
    }
    const CompositeDataItem& item = CompositeDataGetItem(component->m_id);
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(component->flags & (COMPOSITE_COMPONENT_PLACEHOLDER << i)))
            continue;
        const uint32_t fileId = item.file[component->fileBase + 1 + i];
        ASSERT(fileId);
        bool placeholder = false;
        // For a full-resolution component, flags 0 gets the cache's existing placeholder entry
        // back until the full file is there.
        HGrTexture texture = CompositeTextureCacheGet(
            fileId, (component->flags & COMPOSITE_COMPONENT_LOW_RES) ? (uint32_t)COMPOSITE_CACHE_LOW : 0u,
            &placeholder);
        if (placeholder) {
            // The cache hands out a new handle even for a placeholder, so it must be closed or it
            // would leak.
            HandleClose(texture);
            continue;
        }
        ASSERT_TEXT(component->m_texture[i], "m_texture[index]");
        HandleClose(component->m_texture[i]);
        component->m_texture[i] = texture;
        component->flags &= ~(COMPOSITE_COMPONENT_PLACEHOLDER << i);
    }
    *pending = (component->flags & placeholders) != 0;
}

void CompositeComponentPaint(const CompositeComponent* component, HModel model,
                             uint32_t profession, uint32_t sex, uint32_t index,
                             uint32_t resolution) {
    ASSERT(component);
    ASSERT(model);
    const HGrTexture* images = component->m_texture;
    if (images[2]) {
        // The mask images[3] can be null here, since a header bit or a non-item record allows the
        // dye without one.
        if ((component->flags & COMPOSITE_COMPONENT_SKIN_DYE) && component->hasSkinColor)
            CompositeITextureBlit(model, images[2], profession, sex, MODEL_TEX_BLITID_SKIN, index,
                                    resolution, COMPOSITE_BLT_BLEND, component->skinColor,
                                    images[3]);
        else
            CompositeTexBlit(model, images[2], profession, sex, MODEL_TEX_BLITID_SKIN, index,
                             resolution, COMPOSITE_BLT_BLEND);
    }
    if (images[0]) {
        // A dyeable layer without a colour set is drawn undyed, through the plain blit.
        if ((component->flags & COMPOSITE_COMPONENT_ARMOR_DYE) && component->hasArmorColor)
            CompositeITextureBlit(model, images[0], profession, sex, MODEL_TEX_BLITID_ARMOR,
                                    index, resolution, COMPOSITE_BLT_COPY,
                                    component->armorColor, images[1]);
        else
            CompositeTexBlit(model, images[0], profession, sex, MODEL_TEX_BLITID_ARMOR, index,
                             resolution, COMPOSITE_BLT_COPY);
    }
}
