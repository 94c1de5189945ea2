// The item image's questions bound to the item client, the rule tables, the
// composites, the archive, the preferences and the icon textures.
#include "base/rtl/file.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlitemimage_int.h"
#include "game/ui/uiicon.h"

namespace {

// Item 0 and items the client does not know answer 0, which means no rarity colour. PvP unlocks
// also answer 0, as they have no flags here.
uint32_t ItemImageWorldFlags(uint32_t type, uint32_t itemId) {
    if (type == GM_CTL_ITEM_TYPE_ITEM) {
        const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
        return data ? data->flags : 0;
    }
    // The id indexes a table, so it is checked against the row count first.
    if (type == GM_CTL_ITEM_TYPE_PVP_ITEM && itemId < ITEM_PVP_ITEM_COUNT)
        return ConstItemPvpGetItem(itemId)->flags;
    return 0;
}

// An answer of 0 means there is no art, which is also what a PvP unlock or an id out of range
// gets.
uint32_t ItemImageWorldArtFile(uint32_t type, uint32_t itemId) {
    uint32_t fileId = 0, flags = 0;
    if (type == GM_CTL_ITEM_TYPE_ITEM) {
        const ItemData* data = itemId ? ItemCliGetData(itemId) : nullptr;
        if (!data)
            return 0;
        fileId = data->fileId;
        flags = data->flags;
    } else if (type == GM_CTL_ITEM_TYPE_PVP_ITEM && itemId < ITEM_PVP_ITEM_COUNT) {
        const ItemPvpItemData* row = ConstItemPvpGetItem(itemId);
        fileId = row->model;
        flags = row->flags;
    }
    // For a composite item the id found so far names a composite and not a file, so it is
    // exchanged for the composite's geometry file.
    if (fileId && (flags & ITEM_FLAG_COMPOSITE))
        fileId = CompositeGetGeometry(fileId);
    return fileId;
}

// The quantity is asked for only when the client has the item's data; otherwise the answer is 0.
uint32_t ItemImageWorldQuantity(uint32_t itemId) {
    return itemId && ItemCliGetData(itemId) ? ItemCliGetQuantity(itemId) : 0;
}

bool ItemImageWorldFileExists(uint32_t fileId) {
    // The order matters: the query passes a null archive, so it is made only once a default
    // archive is known to exist.
    return fileId && ArchiveHasDefault() && ArchiveFileExists(nullptr, fileId, 0);
}

bool ItemImageWorldPrefFlag(uint32_t pref) {
    return PrefGetFlag(pref) != 0;
}

// Only PvP items use aux. An id out of range or an unknown type gives a null texture, which the
// caller has to handle.
HGrTexture ItemImageWorldIcon(uint32_t type, uint32_t itemId, uint32_t aux) {
    switch (type) {
    case GM_CTL_ITEM_TYPE_ITEM:
        return UiIconGetItem(itemId);
    case GM_CTL_ITEM_TYPE_PVP_ITEM:
        return itemId < ITEM_PVP_ITEM_COUNT ? UiIconGetPvpItem(itemId, aux) : nullptr;
    case GM_CTL_ITEM_TYPE_PVP_UNLOCK:
        return itemId < ITEM_PVP_UNLOCK_COUNT ? UiIconGetUnlock(itemId) : nullptr;
    default:
        return nullptr;
    }
}

// The entries are positional and must keep the order of the struct's members.
const ItemImageWorld ITEM_IMAGE_WORLD = {
    ItemImageWorldFlags, ItemImageWorldArtFile,   ItemImageWorldQuantity,
    ItemImageWorldFileExists, ItemImageWorldPrefFlag, ItemImageWorldIcon,
};

}  // namespace

const ItemImageWorld* IItemImageWorld() {
    return &ITEM_IMAGE_WORLD;
}
