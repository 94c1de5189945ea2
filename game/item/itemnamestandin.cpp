// Item names before the name builder exists: both names are the base name
// as the server sent it, and there is no description.
#include "game/item/itemcli_int.h"

void ItemNameBuild(const ItemClient::CItem* item, std::wstring* name, std::wstring* nameSingle,
                   std::wstring* description) {
    *name = item->m_baseName;
    *nameSingle = item->m_baseName;
    description->clear();
}
