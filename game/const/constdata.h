// The generated rule tables (tools/gen_rule_tables.py): only the accessors
// of game/const and their tests see them.
#pragma once

#include "game/const/constcolor.h"
#include "game/const/constdeck.h"
#include "game/const/consteffect.h"
#include "game/const/constitem.h"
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
extern const MusicPairData s_musicPair[CONST_MUSIC_PAIRS];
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
