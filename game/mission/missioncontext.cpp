// The mission client's context: creation and reset, the instance fields and
// flags, the chapter masks, the game-type table, region texts, names and
// the language messages.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/hooktable.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli_int.h"
#include "game/pref/prapi.h"

namespace {

// Registration happens as a side effect of initialising this constant, before main or at module
// load. The value itself carries nothing; what matters is that the initialiser runs, so that the
// mission slot has its create procedure. IMissionCliGetContext mentions both constants only to
// count them as used.
const int s_createSlot = PropSetCreateProc(PROP_SLOT_MISSION, MissionCliContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_MISSION, MissionCliContextDestroy);

MissionCliServices s_services;
bool s_servicesSet = false;

// The default table is copied by value on the first call, so later overlays change this copy and
// leave the defaults as they were. The flag records that the copy holds real entries, whether they
// came from here or from MissionCliSetTestHooks.
const MissionCliServices& Services() {
    if (!s_servicesSet) {
        s_services = *IMissionCliDefaultServices();
        s_servicesSet = true;
    }
    return s_services;
}

// The game-type table: {game type, column, map type}, first match wins.
struct GameTypeRow {
    uint8_t gameType;
    uint8_t column;
    uint8_t mapType;
};
// One map type can stand in both columns with different results: map type 12 gives game type 7 in
// column 1 and 8 in column 0. No column and map type pair occurs twice at present, so row order
// would start to matter only if a duplicate were added.
constexpr GameTypeRow s_gameTypes[] = {
    {5, 1, 1}, {5, 1, 0}, {5, 1, 6}, {5, 1, 7}, {5, 1, 15}, {15, 1, 19}, {0, 1, 13},
    {3, 1, 5}, {3, 1, 8}, {3, 1, 9}, {3, 1, 10}, {3, 1, 11}, {2, 1, 4}, {7, 1, 12},
    {16, 0, 20}, {6, 0, 16}, {6, 0, 1}, {6, 0, 0}, {6, 0, 6}, {6, 0, 7}, {4, 0, 5},
    {4, 0, 8}, {4, 0, 9}, {4, 0, 11}, {1, 0, 2}, {1, 0, 14}, {1, 0, 18}, {10, 0, 3},
    {8, 0, 12},
};
static_assert(sizeof(s_gameTypes) / sizeof(s_gameTypes[0]) == 29, "29 game-type rows");

// Region codes 0..10 and 17: long and short name text ids.
struct RegionText {
    uint32_t code;
    uint32_t longText;
    uint32_t shortText;
};
constexpr RegionText s_regionTexts[] = {
    {0, 2563, 57796},  {1, 2564, 57797},  {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},  {5, 2568, 57801},  {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804}, {9, 44179, 57805}, {10, 58781, 58782}, {17, 2572, 57806},
};

// Codes 11 to 16 and those above 17 have no row and give null, which the two text getters turn
// into MISSION_CLI_TEXT_NONE.
const RegionText* FindRegion(uint32_t code) {
    for (const RegionText& row : s_regionTexts)
        if (row.code == code)
            return &row;
    return nullptr;
}

// The bound check keeps an id at or past MISSIONS away from the table lookup. Callers must handle
// null; the getters below answer 0 or false for it.
const MissionClientData* CurrentRow() {
    const uint32_t map = IMissionCliGetContext()->mapId;
    return map < MISSIONS ? ConstMissionGet(map) : nullptr;
}

// The four masks from the account's masks as first received.
void ComputeChapterMasks(MissionCliContext* ctx) {
    const MissionCliServices& s = IMissionCliServices();
    const uint64_t access = s.getAccessMask(1);
    const uint64_t feature = s.getFeatureMask(1);
    // These four constants keep exactly the bits that s_tests looks at. A new test bit in the
    // table also has to be let through here, or it can never match.
    const uint32_t accessLow = (uint32_t)access & 0x70003F;
    const uint32_t accessHigh = (uint32_t)(access >> 32) & 0x700;
    const uint32_t featureLow = (uint32_t)feature & 0x60000;
    const uint32_t featureHigh = (uint32_t)(feature >> 32) & 3;
    // Per chapter 1..5: the test words of the owned, PvP, extra-PvE and
    // second extra masks, each as {access low, access high, feature low,
    // feature high}.
    struct Test {
        uint32_t words[4];
    };
    // Rows are chapters 1 to 5 and columns follow the order of masks[]. Chapters 1 to 3 are
    // decided by access bits alone, except that the last column reads the high access word;
    // chapters 4 and 5 depend on feature bits. An all-zero entry never matches, so chapter 5 has
    // neither extra mask.
    static const Test s_tests[5][4] = {
        {{{0x1, 0, 0, 0}}, {{0x9, 0, 0, 0}}, {{0x100000, 0, 0, 0}}, {{0, 0x100, 0, 0}}},
        {{{0x2, 0, 0, 0}}, {{0x12, 0, 0, 0}}, {{0x200000, 0, 0, 0}}, {{0, 0x200, 0, 0}}},
        {{{0x4, 0, 0, 0}}, {{0x24, 0, 0, 0}}, {{0x400000, 0, 0, 0}}, {{0, 0x400, 0, 0}}},
        {{{0, 0, 0x20000, 0}}, {{0, 0, 0x20000, 0x1}}, {{0, 0, 0x40000, 0}}, {{0, 0, 0x40000, 0}}},
        {{{0, 0, 0, 0x2}}, {{0, 0, 0, 0x2}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}},
    };
    const uint32_t input[4] = {accessLow, accessHigh, featureLow, featureHigh};
    uint32_t masks[4] = {};
    for (uint32_t c = 1; c <= 5; ++c) {
        for (uint32_t m = 0; m < 4; ++m) {
            const Test& test = s_tests[c - 1][m];
            for (uint32_t w = 0; w < 4; ++w)
                if (test.words[w] & input[w])
                    masks[m] |= 1u << c;
        }
    }
    // An empty mask stays 0, so bit 0 never appears alone. The largest possible result is 0x3F,
    // which cannot be confused with the 0xFFFFFFFF that marks a mask as not yet computed.
    for (uint32_t& mask : masks)
        if (mask)
            mask |= 1;
    ctx->chapterOwned = masks[0];
    ctx->chapterPvp = masks[1];
    ctx->chapterExtra = masks[2];
    ctx->chapterExtra2 = masks[3];
}

}  // namespace

// ---------------------------------------------------------------------------
// Services.

const MissionCliServices& IMissionCliServices() {
    return Services();
}

// Each call starts again from the defaults, so hooks from an earlier call do not linger, and null
// simply restores the defaults. Setting the flag first stops Services() from copying the defaults
// over the hooks later.
void MissionCliSetTestHooks(const MissionCliServices* hooks) {
    s_services = *IMissionCliDefaultServices();
    s_servicesSet = true;
    if (!hooks)
        return;
    HookTableOverlay(&s_services, *hooks);
}

int IMissionDrop(uint32_t id, const char* rule) {
    LogMsgA(LOG_WARNING, "Mission protocol: message %u dropped: %s", id, rule);
    return 1;
}

void IMissionPost(uint32_t msgId, void* param) {
    IMissionCliServices().broadcast(msgId, param);
}

uint32_t IMissionNowMs() {
    return IMissionCliServices().nowMs();
}

int64_t IMissionNowSeconds() {
    return IMissionCliServices().nowSeconds();
}

// Copies at most chars - 1 characters and then terminates: "abcdef" with chars 4 becomes "abc". A
// null source gives an empty string. The terminator is written unconditionally, so chars must be
// at least 1.
void IMissionCopyText(wchar_t* to, const wchar_t* from, size_t chars) {
    size_t i = 0;
    for (; from && from[i] && i + 1 < chars; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// Works on the finished copy, so truncation and null are already settled. Each character below
// STRING_CHAR_FIRST is replaced one for one by U+FFFD, the Unicode replacement character, which
// leaves the length unchanged.
void IMissionCopyName(wchar_t* to, const wchar_t* from, size_t chars) {
    IMissionCopyText(to, from, chars);
    for (; *to; ++to)
        if (*to < STRING_CHAR_FIRST)
            *to = 0xFFFD;
}

// ---------------------------------------------------------------------------
// The context.

MissionCliContext* IMissionCliGetContext() {
    (void)s_createSlot;
    (void)s_destroySlot;
    MissionCliContext* context = static_cast<MissionCliContext*>(PropGet(PROP_SLOT_MISSION));
    ASSERT(context);
    return context;
}

void* MissionCliContextCreate() {
    return new MissionCliContext;
}

void MissionCliContextDestroy(void* context) {
    delete static_cast<MissionCliContext*>(context);
}

// Clearing the flags also resets behaviour elsewhere: MissionCliLanguageStep waits for both
// language bits again, and the language setters stop sending until the connected flag returns. The
// assignments here do not cover playedMapId, playerId, the guid, the transfer text or the chapter
// masks.
void MissionCliResetInstance() {
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->clock.reset();
    ctx->characterName[0] = 0;
    ctx->connFlags = 0;
    ctx->districtNumber = -1;
    ctx->districtRegion = MISSION_CLI_NO_REGION;
    ctx->mapId = MISSION_CLI_NO_MAP;
    ctx->map = MISSION_CLI_MAP_NONE;
    ctx->lastObserveRequestMs = 0;
    ctx->playerFlags = 0;
    ctx->serverClockOffset = 0;
    ctx->instanceValue = 0;
    ctx->textAccumulator.clear();
    IMissionManifestForget(&ctx->download);
    IMissionClearInstanceTables(ctx);
}

// ---------------------------------------------------------------------------
// Instance queries.

uint32_t MissionCliGetMap() {
    return IMissionCliGetContext()->map;
}

uint32_t MissionCliGetMapId() {
    return IMissionCliGetContext()->mapId;
}

uint32_t MissionCliGetPlayedMapId() {
    return IMissionCliGetContext()->playedMapId;
}

int32_t MissionCliGetDistrictNumber() {
    return IMissionCliGetContext()->districtNumber;
}

uint32_t MissionCliGetDistrictRegion() {
    return IMissionCliGetContext()->districtRegion;
}

uint32_t MissionCliGetDistrictRegionText(uint32_t code) {
    const RegionText* row = FindRegion(code);
    return row ? row->longText : MISSION_CLI_TEXT_NONE;
}

uint32_t MissionCliGetDistrictRegionShortText(uint32_t code) {
    const RegionText* row = FindRegion(code);
    return row ? row->shortText : MISSION_CLI_TEXT_NONE;
}

uint32_t MissionCliGetPlayerId() {
    return IMissionCliGetContext()->playerId;
}

bool MissionCliIsObserver() {
    return IMissionCliGetContext()->playerFlags & PLAYER_FLAG_OBSERVER;
}

bool MissionCliIsGameMaster() {
    return IMissionCliGetContext()->playerFlags & PLAYER_FLAG_GAME_MASTER;
}

bool MissionCliIsDeveloper() {
    return IMissionCliGetContext()->playerFlags & PLAYER_FLAG_DEVELOPER;
}

bool MissionCliIsConnected() {
    return IMissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED;
}

bool MissionCliIsPvpMap() {
    return IMissionCliGetContext()->connFlags & MISSION_CONN_PVP;
}

// Either bit is enough; the two need not be set together.
bool MissionCliIsTransferPending() {
    return IMissionCliGetContext()->connFlags & (MISSION_CONN_CONNECTING | MISSION_CONN_TRANSFER);
}

uint32_t MissionCliGetMapFlags() {
    const MissionClientData* row = CurrentRow();
    return row ? row->flags : 0;
}

uint32_t MissionCliGetMapType() {
    const MissionClientData* row = CurrentRow();
    return row ? row->type : 0;
}

uint32_t MissionCliGetDistrictMapId() {
    const MissionClientData* row = CurrentRow();
    return row ? row->region : 0;
}

bool MissionCliIsRestrictedMap() {
    const MissionClientData* row = CurrentRow();
    return row && row->category == MISSION_CATEGORY_RESTRICTED;
}

// Having no current map row counts as unrestricted and gives 1.
uint32_t MissionCliCharsetRule() {
    return MissionCliIsRestrictedMap() ? 0 : 1;
}

// Map type 4 or territory -2 decides the answer at once, whatever the map state. Otherwise the
// client must be in MISSION_CLI_MAP_GAME with a valid row that has flag bit 18 or type 6, so a
// type 6 map in another state gives false.
bool MissionCliIsMapRuleSet() {
    const MissionClientData* row = CurrentRow();
    const uint32_t type = row ? row->type : 0;
    if (type == 4 || IMissionCliServices().getTerritory() == (uint32_t)-2)
        return true;
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME && row &&
           ((row->flags & (1u << 18)) || type == 6);
}

bool MissionCliUseAltContent() {
    const uint32_t territory = IMissionCliServices().getAccountTerritory();
    return territory == 5 || territory == 6;
}

// The flag is inverted into the column: nonzero selects column 0. Map type 5 therefore gives 3
// with flag 0 and 4 with flag 1. A pair without a row, such as map type 2 with flag 0, returns
// MISSION_CLI_GAME_TYPES as the "no match" value.
uint32_t MissionGetGameType(uint32_t flag, uint32_t mapType) {
    const uint32_t column = flag ? 0 : 1;
    for (const GameTypeRow& row : s_gameTypes)
        if (row.column == column && row.mapType == mapType)
            return row.gameType;
    return MISSION_CLI_GAME_TYPES;
}

uint32_t MissionCliGetGameType(uint32_t mapId, uint32_t flag) {
    ASSERT(mapId < MISSIONS);
    return MissionGetGameType(flag, ConstMissionGet(mapId)->type);
}

// ---------------------------------------------------------------------------
// Chapter masks.

uint32_t MissionCliGetPvmChapterMask() {
    // The masks are computed on first use, and one computation fills all four, so the getters can
    // be called in any order. With access 0x200001 and feature 0, owned is 3 and extra is 5, and
    // the union returned is 7.
    MissionCliContext* ctx = IMissionCliGetContext();
    if (ctx->chapterOwned == 0xFFFFFFFF)
        ComputeChapterMasks(ctx);
    return ctx->chapterOwned | ctx->chapterExtra;
}

uint32_t MissionCliGetOwnedChapterMask() {
    MissionCliContext* ctx = IMissionCliGetContext();
    if (ctx->chapterOwned == 0xFFFFFFFF)
        ComputeChapterMasks(ctx);
    return ctx->chapterOwned;
}

uint32_t MissionCliGetPvpChapterMask() {
    MissionCliContext* ctx = IMissionCliGetContext();
    if (ctx->chapterPvp == 0xFFFFFFFF)
        ComputeChapterMasks(ctx);
    return ctx->chapterPvp;
}

// Puts back the "not computed" mark, so the next getter reads the account masks again through the
// services.
void MissionCliResetChapterMasks() {
    MissionCliContext* ctx = IMissionCliGetContext();
    ctx->chapterOwned = ctx->chapterPvp = ctx->chapterExtra = ctx->chapterExtra2 = 0xFFFFFFFF;
}

// ---------------------------------------------------------------------------
// Values, time and names.

uint32_t MissionCliConfigGet(const char* name, uint32_t defaultValue) {
    ASSERT(name);
    const MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->configValues.find(name);
    return it == ctx->configValues.end() ? defaultValue : it->second;
}

// The unsigned addition wraps modulo 2^64, so a negative offset correctly moves the time back.
// After an instance reset the offset is 0 and this is the local time.
uint64_t MissionCliGetServerTime() {
    return TimeGetCurrentFileTime() + (uint64_t)IMissionCliGetContext()->serverClockOffset;
}

uint32_t MissionCliGetInstanceValue() {
    return IMissionCliGetContext()->instanceValue;
}

const uint8_t* MissionCliGetCharacterGuid() {
    return IMissionCliGetContext()->guid;
}

// The array parameter is really a pointer, so the compiler does not check its size; the caller
// must supply at least MISSION_CLI_ID_BYTES readable bytes.
void MissionCliSetCharacterGuid(const uint8_t guid[MISSION_CLI_ID_BYTES]) {
    ASSERT(guid);
    memcpy(IMissionCliGetContext()->guid, guid, MISSION_CLI_ID_BYTES);
}

const wchar_t* MissionCliGetCharacterName() {
    return IMissionCliGetContext()->characterName;
}

void MissionCliSetCharacterName(const wchar_t* name) {
    IMissionCopyText(IMissionCliGetContext()->characterName, name, MISSION_CLI_CHARACTER_NAME_CHARS);
}

const wchar_t* MissionCliGetTransferText() {
    return IMissionCliGetContext()->transferText;
}

void MissionCliSetTransferText(const wchar_t* text) {
    IMissionCopyText(IMissionCliGetContext()->transferText, text, MISSION_CLI_TRANSFER_TEXT_CHARS);
}

// ---------------------------------------------------------------------------
// Languages.

void MissionCliLanguageStep() {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const uint32_t both = MISSION_CONN_LANG_A | MISSION_CONN_LANG_B;
    if ((ctx->connFlags & both) != both)
        return;
    if (ctx->connFlags & MISSION_CONN_PVP) {
        MissionCliSendReady();
        return;
    }
    const MissionCliServices& s = IMissionCliServices();
    uint32_t text = s.prefGetValue(PREF_VALUE_LANGUAGE);
    uint32_t audio = s.prefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    // The range test runs first, so langIsText sees only 0 to 10. Text and audio fall back to 0
    // independently: a text value of 11 becomes 0 without affecting a valid audio value.
    if (text > 10 || !s.langIsText(text))
        text = 0;
    if (audio > 10 || !s.langIsAudio(audio))
        audio = 0;
    MissionCliSendLanguages(text, audio);
}

namespace {

// Content fetched in another language is no longer current: every mission's
// mask bit goes, stamped now, and the store is written.
void MissionStoreForgetCurrent() {
    MissionStore* store = &IMissionCliGetContext()->store;
    // Loading must come before the memset, as a later load could bring old mask bits back. The
    // dirty flag and the stamp are set before the save so that it sees them.
    MissionStoreLoad(store);
    memset(store->mask, 0, sizeof(store->mask));
    store->flags |= MISSION_STORE_DIRTY;
    store->stamp = IMissionFileIo().nowFiletime();
    MissionStoreSave(store);
}

}  // namespace

// A value above 10 is ignored entirely, with no message and no store change. For a valid one the
// store is cleared even while disconnected, and even if the language is the same as before, since
// nothing here compares them.
void MissionCliSetTextLanguage(uint32_t language) {
    if (language > 10)
        return;
    if (MissionCliIsConnected())
        MissionCliSendTextLanguage(language);
    MissionStoreForgetCurrent();
}

// Follows the same rules as the text setter, and clears the same shared mask, so a change of audio
// alone also makes all stored missions non-current.
void MissionCliSetAudioLanguage(uint32_t language) {
    if (language > 10)
        return;
    if (MissionCliIsConnected())
        MissionCliSendAudioLanguage(language);
    MissionStoreForgetCurrent();
}
