// The skill list of a skill-pack product: a popup of the pack's skills,
// grouped by chapter and profession under a header row per profession, two
// skills a row with their icons and names; a group is sorted by name once
// the last of its names has been decoded. The details page shows it and uses
// its counts in the pack's description. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr uint32_t STORE_SKILL_NAME_CHARS = 128;
constexpr uint32_t STORE_SKILL_CHAPTERS = 6;
constexpr uint32_t STORE_SKILL_PROFESSIONS = 11;
constexpr uint32_t STORE_SKILL_GROUPS = STORE_SKILL_CHAPTERS * STORE_SKILL_PROFESSIONS;

// One skill of the list; the name is empty until it has been decoded.
struct StoreSkillEntry {
    uint32_t chapter;
    wchar_t name[STORE_SKILL_NAME_CHARS];
    uint32_t profession;
    uint32_t skill;
};

// The answer of a fill: core skills added, and chapter skills added.
struct StoreSkillCounts {
    uint32_t core;
    uint32_t chapter;
};

enum : uint32_t {
    STORE_SKILLS_CHILD_VIEW = 0,
    STORE_SKILLS_CHILD_TITLE = 1,
};
enum : uint32_t {
    STORE_SKILLS_MSG_FILL = 70,     // param: the product; out: StoreSkillCounts*
    STORE_SKILLS_MSG_GET_PAGE = 90, // out: uint32_t, the frame list of the rows (tests)
};
// A pair row's message: param the address of two consecutive entries.
enum : uint32_t {
    STORE_PAIR_MSG_SET = 70,
    STORE_PAIR_MSG_GET = 90,  // out: StorePairRowState (tests)
};
struct StorePairRowState {
    uint32_t skill[2];
    uint32_t ready[2];
};

constexpr uint32_t STORE_SKILL_NAME_COLOUR = 0xFFF0F0F0;
constexpr uint32_t STORE_SKILL_ELITE_COLOUR = 0xFFE6B932;
constexpr uint32_t STORE_SKILL_OVERLAY_ART = 104946;
constexpr uint32_t STORE_SKILL_OVERLAY_NORMAL = 0;
constexpr uint32_t STORE_SKILL_OVERLAY_ELITE = 2;

// The tag of a name request: skill | chapter << 24 | profession << 16. False
// when a part does not fit (chapter or profession 0xFF or more, skill 0xFFFF
// or more).
bool StoreSkillTag(uint32_t chapter, uint32_t profession, uint32_t skill, uint32_t* tag);
// The parts of a tag.
void StoreSkillUntag(uint32_t tag, uint32_t* chapter, uint32_t* profession, uint32_t* skill);
// Copies a decoded name into an entry: at most STORE_SKILL_NAME_CHARS - 1
// characters and a terminator.
void StoreSkillCopyName(StoreSkillEntry* entry, const wchar_t* name);

// The walk over the skills players learn by chapter and profession
// (CharCliSkillFindByChapterProfession); tests set their own, null restores it.
using StoreSkillWalkFn = bool (*)(uint32_t chapter, uint32_t profession, uint32_t* cursor, uint32_t* skill);
void IStoreSkillSetWalk(StoreSkillWalkFn walk);

int StoreSkillListProc(const FrameMsgHdr* hdr, void* param, void* out);
// Frame-list items of the list: a profession's header (create parameter the
// profession) and a row of two skills.
int StoreSkillHeaderRowProc(const FrameMsgHdr* hdr, void* param, void* out);
int StoreSkillPairRowProc(const FrameMsgHdr* hdr, void* param, void* out);
