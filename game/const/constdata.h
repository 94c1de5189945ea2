// The generated rule tables (tools/tables/gen_rule_tables.py): only the accessors
// of game/const and their tests see them.
#pragma once

#include "game/const/const.h"
#include "game/const/constaccount.h"
#include "game/const/constcolor.h"
#include "game/const/constdeck.h"
#include "game/const/consteffect.h"
#include "game/const/constitem.h"
#include "game/const/constmanifest.h"
#include "game/const/constmission.h"

constexpr uint32_t CONST_COMPONENT_LISTS =
    CHAR_PROFESSIONS * CHAR_APPEARANCE_SEXES * MODEL_NUM_TEX_BLITIDS;

struct MusicPairData {
    uint32_t kind;
    uint32_t value;
};

extern const int32_t s_energyTable[CONST_SKILL_ENERGY_INDICES];
extern const SkillData s_skill[CONST_SKILLS];
extern const EffectData s_effect[CONST_EFFECTS];
extern const AuraData s_aura[CONST_AURAS];
extern const GlowData s_glow[CONST_GLOWS];
extern const NpcBangData s_npcBang[CONST_NPC_BANGS];
extern const StreakClassData s_streakClass[CONST_STREAK_CLASSES];
extern const CostumeBodyData s_costumeBody[COSTUME_BODY_COUNT];
extern const CostumeHatData s_costumeHat[COSTUME_HAT_COUNT];
extern const uint32_t s_components[CONST_COMPOSITE_COMPONENT_TYPES];
extern const CompositeBlitDims s_dims[MODEL_NUM_TEX_BLITIDS];
extern const uint32_t s_format[MODEL_NUM_TEX_BLITIDS];
extern const uint32_t s_componentFiles[];
extern const uint16_t s_componentStarts[CONST_COMPONENT_LISTS][COMPOSITE_COMPONENTS + 1];
extern const CompositeRect s_componentRects[];
extern const uint16_t s_componentRectStarts[CONST_COMPONENT_LISTS][COMPOSITE_COMPONENTS + 1];
extern const MusicPairData s_musicPair[CONST_MUSIC_PAIRS];
extern const SeqFallbackData s_seqFallback[CONST_SEQ_FALLBACK_ROWS];
extern const TitleClientData s_titleClientData[CONST_TITLES];
extern const HeroClientData s_heroClientData[CONST_HEROES];

// The hair and skin colours: per sex, the records of every race and
// profession one after the other; per race and profession, its range.
struct ColorRange {
    uint32_t first;
    uint32_t count;
};
extern const uint8_t s_hairRecords[COLOR_SEXES][COLOR_HAIR_RECORDS][COLOR_RECORD_BYTES];
extern const uint32_t s_hairFlags[COLOR_HAIR_RECORDS];
extern const ColorRange s_hairInfo[COLOR_RACES][COLOR_PROFESSIONS];
extern const uint8_t s_skinRecords[COLOR_SEXES][COLOR_SKIN_RECORDS][COLOR_RECORD_BYTES];
extern const uint32_t s_skinFlags[COLOR_SKIN_RECORDS];
extern const ColorRange s_skinInfo[COLOR_RACES][COLOR_PROFESSIONS];

// Missions, maps and worlds.
struct WorldMissionList {
    uint32_t count;
    const uint32_t* maps;
};
struct WorldTileList {
    uint32_t count;
    const wchar_t* const* files;
};
struct WorldTileFiles {
    WorldTileList chunk, parchment, satellite;
};
extern const MissionClientData s_missionClientData[MISSIONS];
extern const MissionChapterData s_missionChapterData[CHAPTERS];
extern const WorldMissionList s_worldMissions[WORLD_MISSION_LISTS];
extern const WorldData s_worldData[WORLDS];
extern const WorldTileFiles s_worldTiles[WORLD_TILED];

// Items.
extern const uint32_t s_itemAttributes[ITEM_ATTRIBUTES];
extern const uint32_t s_itemDescriptions[ITEM_DESCRIPTIONS];
extern const uint32_t s_itemColors[ITEM_COLORS];
extern const uint8_t s_itemColorMaterial[ITEM_MATERIALS * ITEM_COLORS][COLOR_RECORD_BYTES];
extern const ItemElementData s_itemElements[ITEM_ELEMENTS];
extern const ItemBookData s_itemBooks[ITEM_BOOKS];
extern const ItemFormulaData s_itemFormulas[ITEM_FORMULAS];
extern const uint32_t s_itemStarterItems[ITEM_STARTER_ROWS];
extern const uint32_t s_itemStarterSeconds[ITEM_STARTER_ROWS];
extern const ItemPvpItemData s_itemPvpItems[ITEM_PVP_ITEM_COUNT];
extern const ItemPvpUnlockData s_itemPvpUnlocks[ITEM_PVP_UNLOCK_COUNT];

// Sealed decks and guild tables.
struct SealedDeckPool {
    uint32_t count;
    const uint32_t* skills;
};
struct SealedDeckPools {
    SealedDeckPool normal;
    SealedDeckPool extras[2];  // count 0 for none
    uint32_t fixed[SEALED_DECK_FIXED];  // padded with CONST_SKILLS
    SealedDeckPool elite;
};
extern const SealedDeckPools s_deckPools[SEALED_DECK_PROFESSIONS];
extern const uint32_t s_guildEmblems[GUILD_EMBLEMS];
extern const uint32_t s_guildPatterns[GUILD_PATTERNS][2];
extern const uint32_t s_guildPatternVariants[GUILD_PATTERN_VARIANTS];

// Keys, text sets, embedded texts, fonts and text styles.
struct ConstKeyInfo {
    uint32_t labelText;   // the key label of an action
    uint32_t nameText;    // the action's name
    uint32_t number;      // parameter 1, 0: none
    uint32_t group;       // parameter 2, 0: none
};
struct ConstFontData {
    uint32_t group;    // the font set
    uint32_t variant;  // the text scale step
    uint32_t face;     // the font index
    uint32_t flags;
    uint32_t height;
    uint32_t size;
    const wchar_t* files[CONST_FONT_FILES];  // one per character range, "" none
};
struct ConstTextStyleData {
    uint32_t style;
    uint32_t font;
    uint32_t flags;
    uint32_t red, green, blue;
    const wchar_t* name;  // the markup tag, or null
};
extern const uint32_t s_keyText[CONST_KEY_BINDINGS];
extern const uint32_t s_defaultKeys[CONST_KEY_BINDINGS];
extern const ConstKeyInfo s_keyInfo[CONST_KEY_TERM - CONST_KEY_FIRST];
extern const wchar_t* const* const s_fileId[CONST_TEXT_SETS];
extern const uint32_t s_encipheredRuns[1][2];  // [first, end) of text ids
extern const char* const s_textEmb[CONST_EMBEDDED_TEXTS][CONST_TEXT_EMB_VARIANTS];
extern const ConstFontData s_font[CONST_FONTS];
extern const ConstFontRange s_fontRanges[CONST_FONT_FILES];
extern const ConstTextStyleData s_textStyle[CONST_TEXT_STYLES];

// Account tables.
extern const StoreData s_store[CONST_STORE_ROWS];
extern const wchar_t* const s_countryCode[CONST_COUNTRIES];
extern const wchar_t* const s_stateCode[CONST_STATES];
extern const EulaData s_eula[CONST_EULA_TERRITORIES];

// Manifests, feats, credits.
extern const uint32_t s_manifest0[4711];
extern const uint32_t s_manifest1[3659];
extern const uint32_t s_manifest2[109];
extern const FeatData s_featData[CONST_FEATS];
extern const CreditData s_credits[CONST_CREDITS];
