// The preference tables and the clamp procedures of the value rows.
#include "game/pref/prconst.h"

#include "base/os/osinput.h"
#include "game/lang/lang.h"
#include "game/pref/uiprefmap.h"

namespace {

// Short names for the location column of the enum, string and value tables. The location decides
// which record a preference is written with and so which write timer a change arms.
constexpr uint32_t ACCT = PREF_LOCATION_ACCT;
constexpr uint32_t LOCAL = PREF_LOCATION_LOCAL;
// As a maximum this is the largest uint32_t, so no value can lie above it.
constexpr uint32_t NONE = 0xFFFFFFFF;
// Languages of PrefClampLanguage besides 0 to 10.
constexpr int32_t LANGUAGE_LAST = 10;
// The one accepted language number outside 0 to 10. It needs its own test in PrefClampLanguage,
// since raising LANGUAGE_LAST to 17 would also let 11 to 16 past the first check.
constexpr uint32_t LANGUAGE_EXTRA = 17;

// An enum preference is handled by its index into a list like this one. In the lists that count up
// from 0, index and value are the same number.
const int32_t CHAR_SORT_ORDERS[] = {0, 1, 2};
const int32_t ZERO_TO_FOUR[] = {0, 1, 2, 3, 4};
const int32_t ZERO_TO_THREE[] = {0, 1, 2, 3};
// Here index and value differ: index 0 is -1 and index 1 is 0. A value missing from the list
// selects index 0, so setting 5 gives -1. Putting another entry first would change that fallback
// as well as the index that broadcasts carry.
const int32_t UI_SCALES[] = {-1, 0, 1, 2};

// Takes the length from the array's type, so a row's count follows its list when entries are
// added. A pointer does not match the parameter and fails to compile.
template <typename T, uint32_t N>
constexpr uint32_t Count(const T (&)[N]) {
    return N;
}

// Asked anew whenever a clamp needs it, not kept from loading, so a change of the user's language
// counts from the next clamp on.
int DefaultLanguage() {
    return OsGetDefaultLanguage();
}

}  // namespace

// Each row ties a name to its list of allowed values, with the count taken from the same list;
// both mentions in a row have to name the same array, or the count would not fit the values. The
// number before the location differs from row to row and is not the row's position: CharSortOrder
// is row 0 and carries 7. All of these rows are local, so changing one leaves the account's and
// the character's writes alone.
const PrefEnumInfo s_enumInfo[PREF_ENUMS] = {
    {L"CharSortOrder", Count(CHAR_SORT_ORDERS), CHAR_SORT_ORDERS, 7, LOCAL},
    {L"MultiSample", Count(ZERO_TO_FOUR), ZERO_TO_FOUR, 3, LOCAL},
    {L"Reflections", Count(ZERO_TO_THREE), ZERO_TO_THREE, 0, LOCAL},
    {L"ShaderQuality", Count(ZERO_TO_THREE), ZERO_TO_THREE, 6, LOCAL},
    {L"ShadowQuality", Count(ZERO_TO_FOUR), ZERO_TO_FOUR, 2, LOCAL},
    {L"TerrainQuality", Count(ZERO_TO_FOUR), ZERO_TO_FOUR, 1, LOCAL},
    {L"UiScale", Count(UI_SCALES), UI_SCALES, 5, LOCAL},
    {L"FpsLimit", Count(ZERO_TO_THREE), ZERO_TO_THREE, 8, LOCAL},
};

// A flag's number is its row here, as the trailing comments count, so a row inserted in the middle
// would shift all later flags. The second column is a separate number that no two rows share: row
// 0 carries 72. Local rows have a name, while account and character rows have null. The last
// column is the default: 0, 1, PREF_DEFAULT_KEEP for a flag that an account reset leaves as it is,
// or PREF_DEFAULT_RECOMMENDED, which only PostProcess uses and which takes the setting from the
// adapter's recommendation.
const PrefFlagInfo s_flagInfo[PREF_FLAGS] = {
    {nullptr, 72, PREF_LOCATION_ACCT, 0},  // 0
    {nullptr, 73, PREF_LOCATION_ACCT, 0},  // 1
    {nullptr, 17, PREF_LOCATION_ACCT, 0},  // 2
    {nullptr, 16, PREF_LOCATION_ACCT, 0},  // 3
    {nullptr, 31, PREF_LOCATION_ACCT, 0},  // 4
    {nullptr, 35, PREF_LOCATION_ACCT, 0},  // 5
    {nullptr, 18, PREF_LOCATION_ACCT, 0},  // 6
    {nullptr, 19, PREF_LOCATION_ACCT, 0},  // 7
    {nullptr, 20, PREF_LOCATION_ACCT, 0},  // 8
    {nullptr, 21, PREF_LOCATION_ACCT, 0},  // 9
    {nullptr, 22, PREF_LOCATION_ACCT, 0},  // 10
    {nullptr, 36, PREF_LOCATION_CHAR, 1},  // 11
    {nullptr, 58, PREF_LOCATION_CHAR, 1},  // 12
    {nullptr, 10, PREF_LOCATION_CHAR, 1},  // 13
    {nullptr, 11, PREF_LOCATION_CHAR, 1},  // 14
    {nullptr, 12, PREF_LOCATION_CHAR, 1},  // 15
    {nullptr, 13, PREF_LOCATION_CHAR, 1},  // 16
    {nullptr, 48, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 17
    {nullptr, 76, PREF_LOCATION_ACCT, 1},  // 18
    {L"LanguageAudioMatchText", 49, PREF_LOCATION_LOCAL, 1},  // 19
    {L"AutoHideUi", 40, PREF_LOCATION_LOCAL, PREF_DEFAULT_KEEP},  // 20
    {nullptr, 9, PREF_LOCATION_ACCT, 1},  // 21
    {nullptr, 5, PREF_LOCATION_ACCT, 0},  // 22
    {nullptr, 3, PREF_LOCATION_ACCT, 1},  // 23
    {nullptr, 47, PREF_LOCATION_ACCT, 1},  // 24
    {nullptr, 38, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 25
    {nullptr, 37, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 26
    {nullptr, 63, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 27
    {nullptr, 64, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 28
    {nullptr, 65, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 29
    {nullptr, 66, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 30
    {nullptr, 67, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 31
    {nullptr, 68, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 32
    {nullptr, 69, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 33
    {nullptr, 70, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 34
    {nullptr, 71, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 35
    {nullptr, 30, PREF_LOCATION_ACCT, 0},  // 36
    {nullptr, 79, PREF_LOCATION_ACCT, 0},  // 37
    {nullptr, 53, PREF_LOCATION_ACCT, 0},  // 38
    {nullptr, 54, PREF_LOCATION_ACCT, 0},  // 39
    {nullptr, 55, PREF_LOCATION_ACCT, 0},  // 40
    {nullptr, 56, PREF_LOCATION_ACCT, 0},  // 41
    {nullptr, 57, PREF_LOCATION_ACCT, 0},  // 42
    {nullptr, 52, PREF_LOCATION_ACCT, 0},  // 43
    {L"PostProcess", 1, PREF_LOCATION_LOCAL, PREF_DEFAULT_RECOMMENDED},  // 44
    {L"EmailAddress", 15, PREF_LOCATION_LOCAL, 1},  // 45
    {L"Windowed", 2, PREF_LOCATION_LOCAL, 1},  // 46
    {nullptr, 4, PREF_LOCATION_ACCT, 1},  // 47
    {nullptr, 6, PREF_LOCATION_CHAR, 1},  // 48
    {nullptr, 7, PREF_LOCATION_CHAR, 0},  // 49
    {nullptr, 77, PREF_LOCATION_ACCT, 1},  // 50
    {nullptr, 43, PREF_LOCATION_ACCT, 0},  // 51
    {nullptr, 42, PREF_LOCATION_ACCT, 0},  // 52
    {nullptr, 50, PREF_LOCATION_ACCT, 0},  // 53
    {L"SoundEax", 34, PREF_LOCATION_LOCAL, 0},  // 54
    {L"SoundGlobalFocus", 39, PREF_LOCATION_LOCAL, 0},  // 55
    {L"SoundHardware3d", 33, PREF_LOCATION_LOCAL, 0},  // 56
    {nullptr, 60, PREF_LOCATION_ACCT, 1},  // 57
    {nullptr, 75, PREF_LOCATION_ACCT, 1},  // 58
    {nullptr, 14, PREF_LOCATION_ACCT, 1},  // 59
    {nullptr, 78, PREF_LOCATION_ACCT, 0},  // 60
    {nullptr, 25, PREF_LOCATION_ACCT, 1},  // 61
    {nullptr, 26, PREF_LOCATION_ACCT, 1},  // 62
    {nullptr, 27, PREF_LOCATION_ACCT, 1},  // 63
    {nullptr, 28, PREF_LOCATION_ACCT, 1},  // 64
    {L"VerticalSync", 29, PREF_LOCATION_LOCAL, 1},  // 65
    {nullptr, 8, PREF_LOCATION_ACCT, 0},  // 66
    {L"WarnOnUrlLaunchGeneric", 61, PREF_LOCATION_LOCAL, 1},  // 67
    {L"WarnOnUrlLaunchWiki", 62, PREF_LOCATION_LOCAL, 1},  // 68
    {nullptr, 41, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 69
    {nullptr, 74, PREF_LOCATION_ACCT, 1},  // 70
    {L"MarketplaceDelistWarning", 80, PREF_LOCATION_LOCAL, 1},  // 71
    {L"MarketplaceOverdraftWarning", 81, PREF_LOCATION_LOCAL, 1},  // 72
    {L"SealedC0", 82, PREF_LOCATION_LOCAL, 1},  // 73
    {L"SealedC1", 83, PREF_LOCATION_LOCAL, 1},  // 74
    {L"SealedC2", 84, PREF_LOCATION_LOCAL, 1},  // 75
    {L"SealedC3", 85, PREF_LOCATION_LOCAL, 1},  // 76
    {L"SealedC4", 86, PREF_LOCATION_LOCAL, 1},  // 77
    {L"SoundOptimizeStereo", 87, PREF_LOCATION_LOCAL, 0},  // 78
    {nullptr, 88, PREF_LOCATION_ACCT, 1},  // 79
    {L"PortalAuth", 89, PREF_LOCATION_LOCAL, PREF_DEFAULT_KEEP},  // 80
    {L"DisablePortal", 90, PREF_LOCATION_LOCAL, PREF_DEFAULT_KEEP},  // 81
    {L"PlayerResolution", 91, PREF_LOCATION_LOCAL, 0},  // 82
    {L"WindowedFullscreen", 92, PREF_LOCATION_LOCAL, 0},  // 83
    {L"NoLod", 93, PREF_LOCATION_LOCAL, 0},  // 84
    {nullptr, 94, PREF_LOCATION_ACCT, 0},  // 85
    {nullptr, 95, PREF_LOCATION_ACCT, 0},  // 86
    {nullptr, 96, PREF_LOCATION_ACCT, 0},  // 87
    {nullptr, 97, PREF_LOCATION_ACCT, 0},  // 88
    {nullptr, 98, PREF_LOCATION_ACCT, 0},  // 89
    {nullptr, 99, PREF_LOCATION_ACCT, 0},  // 90
    {nullptr, 100, PREF_LOCATION_ACCT, 0},  // 91
    {nullptr, 101, PREF_LOCATION_ACCT, PREF_DEFAULT_KEEP},  // 92
};

const PrefStringInfo s_stringInfo[PREF_STRINGS] = {
    {L"Email", 0, nullptr, 0, LOCAL},
    {L"SlotOrder", PREF_STRING_CASE_SENSITIVE, nullptr, 1, ACCT},
    {L"SecurityCharacterName", PREF_STRING_CASE_SENSITIVE, nullptr, 2, LOCAL},
};

// Each of these four macros fills the last four columns of a value row: the clamp procedure, the
// mapping procedure, the minimum and the maximum. A row therefore uses exactly one of them or,
// like the two language rows, spells the columns out. They are undefined again right after the
// table.
#define RANGE(lo, hi) PrefClampRange, nullptr, lo, hi
// Runs the range clamp with bounds that each uint32_t meets, so the value comes back unchanged.
// RANGE is expanded where NO_RANGE is used, so it has to stay defined until the table ends.
#define NO_RANGE RANGE(0, NONE)
// No clamp procedure at all, so the two zeros are placeholders and not a range of 0 to 0.
#define NO_CLAMP nullptr, nullptr, 0, 0
// For rows whose client value and stored form differ. The pairs come from UiGetPrefMapping and
// take the place of a range: a client value without a pair asserts, and a stored form without one
// selects the first pair. For SkillListSortMethod client 3 is stored as 7, and stored 3 is read as
// client 4.
#define MAPPED nullptr, UiGetPrefMapping, 0, 0
// A value's number is its row here, because the clamps index this table with it; VolMusic is row
// 27. The number in the third column is another one, unique to each row: VolMusic carries 11. It
// also tells apart the rows that share a name, such as the two called DistrictLastVisitedLanguage,
// so a name alone does not identify a row. PREF_VALUE_STRICT makes the public setter assert when
// clamping changes the value; without it the clamped value is simply taken. Values from records
// are clamped without that assertion in both kinds of row.
const PrefValueInfo s_valueInfo[PREF_VALUES] = {
    {L"AutoTournPartySort", 0, 27, ACCT, MAPPED},
    {L"ChatState", 0, 16, LOCAL, NO_RANGE},
    {L"ChatTab", 0, 14, LOCAL, NO_RANGE},
    {L"DistrictLastVisitedLanguage", 0, 29, ACCT, NO_CLAMP},
    {L"DistrictLastVisitedLanguage", 0, 30, ACCT, NO_CLAMP},
    {L"DistrictLastVisitedNonInternationalLanguage", 0, 31, ACCT, NO_CLAMP},
    {L"DistrictLastVisitedNonInternationalLanguage", 0, 32, ACCT, NO_CLAMP},
    {L"FloaterScale", PREF_VALUE_STRICT, 21, LOCAL, RANGE(0, 100)},
    {L"FullscreenGamma", 0, 15, LOCAL, RANGE(0, 0x38000)},
    {L"InventoryBag", PREF_VALUE_STRICT, 12, LOCAL, RANGE(0, 5)},
    {L"Language", PREF_VALUE_STRICT, 0, LOCAL, PrefClampLanguage, nullptr, 0, 0},
    {L"LanguageAudio", PREF_VALUE_STRICT, 20, LOCAL, PrefClampLanguageAudio, nullptr, 0, 0},
    {L"LastDevice", PREF_VALUE_STRICT, 13, LOCAL, RANGE(0, 0xFFFF)},
    {L"Refresh", 0, 1, LOCAL, NO_RANGE},
    {L"ScreenSizeX", 0, 2, LOCAL, RANGE(640, NONE)},
    {L"ScreenSizeY", 0, 3, LOCAL, RANGE(480, NONE)},
    {L"SkillListFilterRarity", 0, 24, ACCT, MAPPED},
    {L"SkillListSortMethod", 0, 25, ACCT, MAPPED},
    {L"SkillListViewMode", 0, 26, ACCT, MAPPED},
    {L"SoundQuality", PREF_VALUE_STRICT, 17, LOCAL, RANGE(0, 4)},
    {L"StorageBagPage", 0, 23, LOCAL, RANGE(0, 14)},  // the storage window's fourteen pages and the material page
    {L"Territory", 0, 22, LOCAL, RANGE(0, 6)},
    {L"TextureLod", 0, 4, LOCAL, RANGE(0, 2)},
    {L"TexFilterMode", 0, 28, LOCAL, NO_RANGE},
    {L"VolBackground", PREF_VALUE_STRICT, 9, LOCAL, RANGE(0, 100)},
    {L"VolDialog", PREF_VALUE_STRICT, 18, LOCAL, RANGE(0, 100)},
    {L"VolEffect", PREF_VALUE_STRICT, 10, LOCAL, RANGE(0, 100)},
    {L"VolMusic", PREF_VALUE_STRICT, 11, LOCAL, RANGE(0, 100)},
    {L"VolUi", PREF_VALUE_STRICT, 19, LOCAL, RANGE(0, 100)},
    {L"Vote", 0, 33, ACCT, NO_RANGE},
    {L"WindowPosX", 0, 5, LOCAL, RANGE(0, 0x7FFFFFFF)},
    {L"WindowPosY", 0, 6, LOCAL, RANGE(0, 0x7FFFFFFF)},
    {L"WindowSizeX", 0, 7, LOCAL, RANGE(20, NONE)},
    {L"WindowSizeY", 0, 8, LOCAL, RANGE(20, NONE)},
    {L"SealedSeed", 0, 34, LOCAL, NO_RANGE},
    {L"SealedCount", 0, 35, LOCAL, NO_RANGE},
    {L"CameraFov", 0, 36, LOCAL, RANGE(50, 100)},
    {L"CameraRotationSpeed", 0, 37, LOCAL, RANGE(25, 175)},
    {L"ScreenBorderless", 0, 38, LOCAL, NO_RANGE},
    {L"VolMaster", PREF_VALUE_STRICT, 39, LOCAL, NO_RANGE},
    {L"ClockMode", PREF_VALUE_STRICT, 40, ACCT, RANGE(0, 2)},
};
#undef RANGE
#undef NO_RANGE
#undef NO_CLAMP
#undef MAPPED

// Rows 0 to 50 are shown by default; every window is the account's but row
// 70 (local, never stored) and row 93 (the character's).
const PrefWindowInfo s_windowInfo[PREF_WINDOWS] = {
    {nullptr, 49, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 0
    {nullptr, 50, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 1
    {nullptr, 55, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 2
    {nullptr, 44, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 3
    {nullptr, 3, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 4
    {nullptr, 58, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 5
    {nullptr, 103, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 6
    {nullptr, 0, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 7
    {nullptr, 77, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 8
    {nullptr, 78, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 9
    {nullptr, 7, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 10
    {nullptr, 82, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 11
    {nullptr, 5, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 12
    {nullptr, 48, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 13
    {nullptr, 56, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 14
    {nullptr, 76, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 15
    {nullptr, 54, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 16
    {nullptr, 53, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 17
    {nullptr, 57, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 18
    {nullptr, 59, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 19
    {nullptr, 10, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 20
    {nullptr, 6, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 21
    {nullptr, 60, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 22
    {nullptr, 4, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 23
    {nullptr, 45, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 24
    {nullptr, 61, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 25
    {nullptr, 29, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 26
    {nullptr, 62, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 27
    {nullptr, 11, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 28
    {nullptr, 13, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 29
    {nullptr, 12, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 30
    {nullptr, 8, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 31
    {nullptr, 63, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 32
    {nullptr, 9, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 33
    {nullptr, 1, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 34
    {nullptr, 14, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 35
    {nullptr, 15, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 36
    {nullptr, 28, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 37
    {nullptr, 18, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 38
    {nullptr, 19, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 39
    {nullptr, 20, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 40
    {nullptr, 90, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 41
    {nullptr, 21, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 42
    {nullptr, 22, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 43
    {nullptr, 23, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 44
    {nullptr, 47, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 45
    {nullptr, 24, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 46
    {nullptr, 25, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 47
    {nullptr, 80, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 48
    {nullptr, 26, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 49
    {nullptr, 27, PREF_LOCATION_ACCT, PREF_WINDOW_INFO_SHOWN},  // 50
    {nullptr, 68, PREF_LOCATION_ACCT, 0},  // 51
    {nullptr, 69, PREF_LOCATION_ACCT, 0},  // 52
    {nullptr, 70, PREF_LOCATION_ACCT, 0},  // 53
    {nullptr, 31, PREF_LOCATION_ACCT, 0},  // 54
    {nullptr, 17, PREF_LOCATION_ACCT, 0},  // 55
    {nullptr, 39, PREF_LOCATION_ACCT, 0},  // 56
    {nullptr, 81, PREF_LOCATION_ACCT, 0},  // 57
    {nullptr, 32, PREF_LOCATION_ACCT, 0},  // 58
    {nullptr, 33, PREF_LOCATION_ACCT, 0},  // 59
    {nullptr, 93, PREF_LOCATION_ACCT, 0},  // 60
    {nullptr, 89, PREF_LOCATION_ACCT, 0},  // 61
    {nullptr, 34, PREF_LOCATION_ACCT, 0},  // 62
    {nullptr, 42, PREF_LOCATION_ACCT, 0},  // 63
    {nullptr, 35, PREF_LOCATION_ACCT, 0},  // 64
    {nullptr, 46, PREF_LOCATION_ACCT, 0},  // 65
    {nullptr, 36, PREF_LOCATION_ACCT, 0},  // 66
    {nullptr, 91, PREF_LOCATION_ACCT, 0},  // 67
    {nullptr, 51, PREF_LOCATION_ACCT, 0},  // 68
    {nullptr, 65, PREF_LOCATION_ACCT, 0},  // 69
    {nullptr, 66, PREF_LOCATION_LOCAL, 0},  // 70
    {nullptr, 85, PREF_LOCATION_ACCT, 0},  // 71
    {nullptr, 30, PREF_LOCATION_ACCT, 0},  // 72
    {nullptr, 16, PREF_LOCATION_ACCT, 0},  // 73
    {nullptr, 84, PREF_LOCATION_ACCT, 0},  // 74
    {nullptr, 86, PREF_LOCATION_ACCT, 0},  // 75
    {nullptr, 87, PREF_LOCATION_ACCT, 0},  // 76
    {nullptr, 88, PREF_LOCATION_ACCT, 0},  // 77
    {nullptr, 79, PREF_LOCATION_ACCT, 0},  // 78
    {nullptr, 37, PREF_LOCATION_ACCT, 0},  // 79
    {nullptr, 64, PREF_LOCATION_ACCT, 0},  // 80
    {nullptr, 38, PREF_LOCATION_ACCT, 0},  // 81
    {nullptr, 92, PREF_LOCATION_ACCT, 0},  // 82
    {nullptr, 52, PREF_LOCATION_ACCT, 0},  // 83
    {nullptr, 83, PREF_LOCATION_ACCT, 0},  // 84
    {nullptr, 71, PREF_LOCATION_ACCT, 0},  // 85
    {nullptr, 72, PREF_LOCATION_ACCT, 0},  // 86
    {nullptr, 73, PREF_LOCATION_ACCT, 0},  // 87
    {nullptr, 74, PREF_LOCATION_ACCT, 0},  // 88
    {nullptr, 75, PREF_LOCATION_ACCT, 0},  // 89
    {nullptr, 40, PREF_LOCATION_ACCT, 0},  // 90
    {nullptr, 67, PREF_LOCATION_ACCT, 0},  // 91
    {nullptr, 43, PREF_LOCATION_ACCT, 0},  // 92
    {nullptr, 94, PREF_LOCATION_CHAR, 0},  // 93
    {nullptr, 95, PREF_LOCATION_ACCT, 0},  // 94
    {nullptr, 96, PREF_LOCATION_ACCT, 0},  // 95
    {nullptr, 97, PREF_LOCATION_ACCT, 0},  // 96
    {nullptr, 98, PREF_LOCATION_ACCT, 0},  // 97
    {nullptr, 99, PREF_LOCATION_ACCT, 0},  // 98
    {nullptr, 100, PREF_LOCATION_ACCT, 0},  // 99
    {nullptr, 101, PREF_LOCATION_ACCT, 0},  // 100
    {nullptr, 102, PREF_LOCATION_ACCT, 0},  // 101
};

// Meant for rows that give real bounds. The language rows and the mapped rows leave both at 0, and
// passing them through here would turn each value into 0.
uint32_t PrefClampRange(uint32_t pref, uint32_t value) {
    // Indexes without a check of its own, so pref has to be below PREF_VALUES.
    const PrefValueInfo& info = s_valueInfo[pref];
    // Both bounds are allowed values, and anything outside becomes the minimum, even from above:
    // with 50 to 100, 120 gives 50. The comparison is unsigned, so a negative number arrives as a
    // very large one. With WindowPosX, -10 comes in as 0xFFFFFFF6, exceeds 0x7FFFFFFF and becomes
    // 0.
    return (value < info.minimum || value > info.maximum) ? info.minimum : value;
}

// Works in two steps that treat a bad value differently: a number outside the known set is
// replaced by the user's language, while a known number that is no text language becomes 0. With
// the user's language at 3, 12 gives 3, 7 gives 0 and 17 stays. The row number is not needed, as
// the rule is the same whatever the row.
uint32_t PrefClampLanguage(uint32_t, uint32_t value) {
    // The casts make a value such as 0xFFFFFFFF read as -1, so it counts as below 0 and takes the
    // user's language too.
    if (value != LANGUAGE_EXTRA && ((int32_t)value < 0 || (int32_t)value > LANGUAGE_LAST))
        value = (uint32_t)DefaultLanguage();
    // Also covers the replacement made above: if the user's language is no text language either,
    // the result is 0.
    return LangIsTextLanguage(value) ? value : 0;
}

// Unlike the text clamp, this one has no number range: each value that is not spoken tries the
// user's language first and only then 0. With the user's language at 3, 8 gives 3. 7 is kept here
// although the text clamp turns it into 0, so the two procedures cannot stand in for each other.
uint32_t PrefClampLanguageAudio(uint32_t, uint32_t value) {
    if (LangIsAudioLanguage(value))
        return value;
    // Looked up only once the value itself has failed, so a spoken language is kept whatever the
    // user's language is.
    const uint32_t fallback = (uint32_t)DefaultLanguage();
    // The user's language has to pass the same test before it is used, because it may be one
    // without speech; 0 is returned without a further check.
    return LangIsAudioLanguage(fallback) ? fallback : 0;
}
