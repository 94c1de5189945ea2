// Skill bars and skill state: the eight hot-key slots of every agent whose
// bar the server reports, with adrenaline, recharge, slot flags, the active
// slot and pending uses, and the player character's owned skills with their
// copies. A skill on a bar is named by (skill id, copy). Game thread only.
#pragma once

#include <cstdint>

// UI broadcast codes of the skill state (payload records below).
enum : uint32_t {
    CHAR_MSG_SKILL_COPY_ADDED = 0x10000051,    // {skill, copy, -1}
    CHAR_MSG_SKILL_REPLACED = 0x10000054,      // parameter: the skill id
    CHAR_MSG_ADRENALINE_GAINED = 0x10000058,   // {agent, float 25.0}
    CHAR_MSG_ADRENALINE_CHANGED = 0x10000059,  // {agent}
    CHAR_MSG_SKILL_SLOT_FLAG = 0x1000005A,     // {agent, hotkey, on}
    CHAR_MSG_SKILL_PENDING = 0x1000005B,       // {agent, skill, copy, added}
    CHAR_MSG_SKILL_ACTIVE = 0x1000005C,        // {agent, skill, copy, on}
    CHAR_MSG_SKILL_RECHARGE = 0x1000005D,      // {agent, skill, copy, float total, float remaining}
    CHAR_MSG_SKILL_BAR_CHANGED = 0x1000005E,   // {agent}
    CHAR_MSG_SKILLS_OWNED = 0x1000005F,        // null parameter
    CHAR_MSG_SKILL_COPY_REMOVED = 0x10000060,  // {skill, copy}
};

// The active slot of a bar with none.
constexpr uint32_t CHAR_SKILL_NO_SLOT = 8;
// A recharge end that never comes.
constexpr uint32_t CHAR_SKILL_DISABLED = 0xFFFFFFFF;
// The longest recharge the client counts (a longer one from the server is
// held at this): about 24 days.
constexpr uint64_t CHAR_SKILL_RECHARGE_MAX_MS = 0x7FFF0000;
// What a command returns for an agent without a skill bar.
constexpr uint32_t CHAR_SKILL_NO_BAR = 0xFFFFFFFF;

// Queries (hotkey 0..7; a larger one is a fatal assertion). An agent without
// a bar yields 0 or false.
void CharCliSkillGetSlot(uint32_t agent, uint32_t hotkey, uint32_t* skill, uint32_t* copy);
uint32_t CharCliSkillGetAdrenaline(uint32_t agent, uint32_t hotkey);
bool CharCliSkillIsSlotFlagged(uint32_t agent, uint32_t hotkey);
bool CharCliSkillIsPending(uint32_t agent, uint32_t hotkey);
bool CharCliSkillIsActive(uint32_t agent, uint32_t hotkey);
// Milliseconds until the slot is ready: 0 ready, 2147483647 disabled, and 1
// once the end has passed until the server says the slot is ready.
uint32_t CharCliSkillGetRecharge(uint32_t agent, uint32_t hotkey);
// Walks the owned skills upward from bit *cursor: 0 at the end, else 1 with
// the skill and its copies, the cursor past it.
int CharCliSkillInventoryNext(uint32_t* cursor, uint32_t* skill, uint32_t* copies);
// 0 when the skill is not owned, else its copies.
uint32_t CharCliSkillInventoryGetCopies(uint32_t skill);
// Walks the skill table upward from id *cursor to the last skill id for the
// next skill that players learn (useClass 1) of the chapter and profession:
// true with its id and the cursor past it, false when none is left.
bool CharCliSkillFindByChapterProfession(uint32_t chapter, uint32_t profession, uint32_t* cursor, uint32_t* skill);

// Commands: 0 when the message went out; else the map kind that refuses it
// (or CHAR_SKILL_NO_BAR), with nothing sent or changed.
uint32_t CharCliSkillUseOnTarget(uint32_t agent, uint32_t hotkey, uint32_t target);  // 26
uint32_t CharCliSkillUse(uint32_t agent, uint32_t hotkey);                           // 27
uint32_t CharCliSkillSetHotkey(uint32_t agent, uint32_t hotkey, uint32_t skill,
                               uint32_t copy);  // 90
uint32_t CharCliSkillSetBar(uint32_t agent, uint32_t count, const uint32_t* skills);  // 91
uint32_t CharCliSkillSwapHotkeys(uint32_t agent, uint32_t hotkey1, uint32_t hotkey2);  // 92, 93

// Receiving operations of the server's skill messages.
void CharCliSkillOnAdrenalineGain(uint32_t agent, uint32_t amount);                       // 206
void CharCliSkillOnAdrenalineClear(uint32_t agent);                                       // 207
void CharCliSkillOnAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy,
                                 uint32_t value);                                         // 208
void CharCliSkillOnAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy);        // 209
void CharCliSkillOnOwnedSkillBytes(uint32_t count, const uint32_t* words);                // 210
void CharCliSkillOnReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy);  // 213
void CharCliSkillOnHotkeySet(uint32_t agent, uint32_t hotkey, uint32_t skill,
                             uint32_t copy);                                              // 216
void CharCliSkillOnBarSet(uint32_t agent, uint32_t skillsCount, const uint32_t* skills,
                          uint32_t copiesCount, const uint32_t* copies,
                          uint32_t createFlag);                                           // 217
void CharCliSkillOnOwnedSkills(uint32_t count, const uint32_t* words);                    // 218
void CharCliSkillOnSkillAdd(uint32_t skill, uint32_t copies);                             // 219
void CharCliSkillOnSkillCopies(uint32_t skill, uint32_t copies);                          // 220
void CharCliSkillOnSkillRemove(uint32_t skill);                                           // 221
void CharCliSkillOnPendingRemove(uint32_t agent, uint32_t skill, uint32_t copy);          // 225, 226
// Also the local step of the general use-skill command.
void CharCliSkillOnPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy);             // 227
void CharCliSkillOnRechargeStart(uint32_t agent, uint32_t skill, uint32_t copy,
                                 uint32_t seconds);                                       // 228
void CharCliSkillOnRechargeEnd(uint32_t agent, uint32_t skill, uint32_t copy);            // 229
void CharCliSkillOnDisable(uint32_t agent, uint32_t skill, uint32_t copy);                // 230
// total and remaining: bit patterns of 32-bit float seconds.
void CharCliSkillOnRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t total,
                            uint32_t remaining);                                          // 231
void CharCliSkillOnSlotFlag(uint32_t agent, uint32_t hotkey, uint32_t on);                // 99
void CharCliSkillOnSlotFlags(uint32_t agent, uint32_t mask);                              // 100
void CharCliSkillOnActivate(uint32_t agent, uint32_t skill, uint32_t copy);               // 103
void CharCliSkillOnActivateEnd(uint32_t agent);                                           // 104
// The agent's bar goes (message 247).
void CharCliSkillOnAgentForget(uint32_t agent);
