// The district selector's list building, for its tests.
#pragma once

#include <cstdint>
#include <vector>

#include "game/ui/controls/uictldistrict.h"

enum : uint32_t {
    UI_DISTRICT_ENTRY_ANY = 0,     // a territory and language, no dialog
    UI_DISTRICT_ENTRY_DIALOG = 1,  // the same, opening the dialog
    UI_DISTRICT_ENTRY_CHOOSE = 2,  // choose a district: the dialog on the current one
    UI_DISTRICT_ENTRY_NUMBER = 3,  // one district number
};

uint32_t IUiDistrictPack(int32_t territory, uint32_t language, uint32_t kind, uint32_t number);
void IUiDistrictUnpack(uint32_t value, int32_t* territory, uint32_t* language, uint32_t* kind, uint32_t* number);

// What the list depends on besides the districts.
struct IUiDistrictWorld {
    int32_t accountTerritory;
    uint32_t uiLanguage;
    uint32_t preferredTerritory, preferredLanguage;  // value preferences 6 and 5
    uint32_t (*count)(uint32_t mission, int32_t territory, uint32_t language);  // 0: unknown
};

// The entry values of the control's list for current district c and shown
// district s, in order.
std::vector<uint32_t> IUiDistrictListValues(const UiDistrict& c, const UiDistrict& s, const IUiDistrictWorld& w);

// The region of a territory (6 none) and the dialog's lists: the regions in
// their order, the languages of a region.
uint32_t IUiDistrictRegion(int32_t territory);
std::vector<uint32_t> IUiDistrictDialogRegions(int32_t accountTerritory);
std::vector<uint32_t> IUiDistrictDialogLanguages(uint32_t region, int32_t accountTerritory);
