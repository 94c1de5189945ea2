// The account client: account-wide state that the game server reports during
// play (features with their units, the timers of account promotions, PvP item,
// skill and other unlocks), the player's build templates saved as files, and
// the text codes of skill and equipment builds.
//
// Game thread only, like every game-state module. The state lives in slot 10
// of the property context (PROP_SLOT_ACCOUNT); the account channel's 15
// receive rows (messages 15-29 of protocol 0) are registered at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/array.h"

class CBitReader;
class CBitWriter;

// ---------------------------------------------------------------------------
// Build templates in memory.

constexpr uint32_t ACCOUNT_TEMPLATE_ATTRIBS = 12;
constexpr uint32_t ACCOUNT_TEMPLATE_SKILLS = 8;
constexpr uint32_t ACCOUNT_TEMPLATE_ITEMS = 7;
constexpr uint32_t ACCOUNT_TEMPLATE_UPGRADES = 3;

struct AccountTemplateDataSkill {
    uint32_t profPrimary;    // 1..10 (0 = none)
    uint32_t profSecondary;  // 0..10 (0 = none)
    uint32_t attribCount;    // entries used of attrib, at most 11
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];       // attribute ids 0..50
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS];  // ranks 0..12
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];         // skill ids, 0 = empty slot
};
static_assert(sizeof(AccountTemplateDataSkill) == 35 * 4, "35 words");

struct AccountTemplateItem {
    uint32_t slot;          // equipment slot 0..7
    uint32_t pvpItem;       // row of the PvP item table, below 340
    uint32_t upgradeCount;  // 0..3
    uint32_t upgrade[ACCOUNT_TEMPLATE_UPGRADES];  // PvP unlock ids, below 390
    uint32_t color;         // dye colour 0..13, never 1
};

struct AccountTemplateDataEquip {
    uint32_t itemCount;  // 0..7
    AccountTemplateItem item[ACCOUNT_TEMPLATE_ITEMS];
};
static_assert(sizeof(AccountTemplateDataEquip) == 50 * 4, "50 words");

// ---------------------------------------------------------------------------
// Template codes: a Base64 text (standard alphabet, no fill) of a
// little-endian bit stream. Decoders take outside input: they never assert
// and never read past the bits; a failed decode may leave a partly filled
// record.

enum : uint32_t {
    ACCOUNT_TEMPLATE_DECODE_SKILL = 0,
    ACCOUNT_TEMPLATE_DECODE_EQUIP = 1,
    ACCOUNT_TEMPLATE_DECODE_INVALID = 2,
};

// Error values of the text decoders and of the template store.
enum : uint32_t {
    ACCOUNT_TEMPLATE_ERROR_CODE = 0,  // the code does not decode
    ACCOUNT_TEMPLATE_ERROR_NAME = 1,  // the name is empty or refused
    ACCOUNT_TEMPLATE_ERROR_FILE = 2,  // a file could not be read or written
    ACCOUNT_TEMPLATE_ERROR_NONE = 3,
};

// Text up to the first character outside the alphabet (the terminator, "=",
// a space ...) to bytes: ceil(6 x characters / 8) bytes replace *bytesOut.
void AccountTemplateTextToBits(TArray<uint8_t>* bytesOut, const char* text);
// The same for a text of `chars` characters that need no terminator.
void AccountTemplateTextToBitsN(TArray<uint8_t>* bytesOut, const char* text, unsigned chars);
// Bytes to text: ceil(8 x bytes / 6) characters replace *textOut.
void AccountTemplateBitsToText(std::string* textOut, const uint8_t* bytes, unsigned count);

// The bit layouts; the writers assert on data out of range.
void AccountTemplateWriteSkill(CBitWriter* writer, const AccountTemplateDataSkill& data);
void AccountTemplateWriteEquip(CBitWriter* writer, const AccountTemplateDataEquip& data);
// A record's code text (asserts "code").
void AccountTemplateEncodeSkill(const AccountTemplateDataSkill& data, std::wstring* code);
void AccountTemplateEncodeEquip(const AccountTemplateDataEquip& data, std::wstring* code);

// One kind from a reader: true for a valid code. The skill decoder takes kind
// 14 version 0 and the legacy form (any other header but 15); the equipment
// decoder kind 15 version 0 and the legacy form (any other header but 14).
bool AccountTemplateDecodeSkill(AccountTemplateDataSkill* data, CBitReader* reader);
bool AccountTemplateDecodeEquip(AccountTemplateDataEquip* data, CBitReader* reader);
// Either kind: ACCOUNT_TEMPLATE_DECODE_*. Both records are required.
uint32_t AccountTemplateDecode(CBitReader* reader, AccountTemplateDataSkill* skillData,
                               AccountTemplateDataEquip* equipData);
// Wide text in, record out: true on success (*error stays 3), else false
// with *error 0. Assert "code", the record and "error".
bool AccountTemplateDecodeSkillText(const wchar_t* code, AccountTemplateDataSkill* skillData,
                                    uint32_t* error);
bool AccountTemplateDecodeEquipText(const wchar_t* code, AccountTemplateDataEquip* equipData,
                                    uint32_t* error);
// Clears profSecondary when no attribute entry and no skill belongs to it
// (asserts "data").
void AccountTemplateDropUnusedSecondary(AccountTemplateDataSkill* data);

// ---------------------------------------------------------------------------
// Account client queries and commands.

// Total units of a feature; 0 without a record.
uint32_t AccountCliFeatureGetCount(uint32_t feature);
// The unused units of a feature: total - used when used < total, else 0; 0
// without a record.
uint32_t AccountCliFeatureGetAvailable(uint32_t feature);
// Type of the running promotion; ACCOUNT_PROMOTIONS (10) when there is none.
uint32_t AccountCliPromotionGetCurrent();
// Empties features and promotion timers and discards the pending unlock batch
// (the game connection ended). Templates and committed unlocks stay.
void AccountCliReset();

// Unlocks.
// The texts of a PvP unlock (below 390, asserted) through the item client's
// unlock text builder: the account's words when unlocked, else the table's
// default words. Both outputs are null when no text is built.
void AccountCliUnlockGetTexts(uint32_t unlock, uint32_t mode, const wchar_t** name,
                              const wchar_t** desc);
// The bit sets: words and their count (bit i of word i / 32 is id i).
const uint32_t* AccountCliUnlockGetPvpItems(uint32_t* wordCount);
const uint32_t* AccountCliUnlockGetSkills(uint32_t* wordCount);
// Whether the PvP unlocks were committed at least once.
bool AccountCliUnlocksAreReady();

// Template codes, forwarded.
void AccountCliTemplateEncodeSkill(const AccountTemplateDataSkill& data, std::wstring* code);
void AccountCliTemplateEncodeEquip(const AccountTemplateDataEquip& data, std::wstring* code);
bool AccountCliTemplateDecodeSkillText(const wchar_t* code, AccountTemplateDataSkill* data,
                                       uint32_t* error);
bool AccountCliTemplateDecodeEquipText(const wchar_t* code, AccountTemplateDataEquip* data,
                                       uint32_t* error);
void AccountCliTemplateDropUnusedSecondary(AccountTemplateDataSkill* data);
// True when an attribute or skill of the template belongs to its secondary
// profession.
bool AccountCliTemplateUsesSecondary(const AccountTemplateDataSkill& data);

// ---------------------------------------------------------------------------
// The template store: one text file per template below
// "<user data>\Templates\Skills" (type 0) or "...\Templates\Equipment"
// (type 1); names are relative paths without extension, sub-folders joined by
// backslashes, compared without regard to case. Errors: ACCOUNT_TEMPLATE_ERROR_*.

constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_SKILL = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_EQUIP = 1;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPES = 2;
constexpr uint32_t ACCOUNT_TEMPLATE_STORE_LOCAL = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_STORES = 1;

// Scans the type's folders and files once (asserts "type < arrsize(m_state)").
void AccountCliTemplateLoad(uint32_t type);
bool AccountCliTemplateIsReady(uint32_t type);
void AccountCliTemplateUnload(uint32_t type);
// Walks: *id := the next live id above it that matches; false and 0 at the end.
bool AccountCliTemplateNext(uint32_t type, uint32_t store, uint32_t* templateId);
// Templates directly in the folder named by filterPath ("Folder\"; "" for
// the top level).
bool AccountCliTemplateNextInDir(uint32_t type, const wchar_t* filterPath, uint32_t* templateId);
bool AccountCliTemplateDirNext(uint32_t type, const wchar_t* filterPath, uint32_t* dirId);
const wchar_t* AccountCliTemplateDirGetName(uint32_t dirId);
// The display name: the part of the name after its last backslash.
const wchar_t* AccountCliTemplateGetName(uint32_t templateId);
uint32_t AccountCliTemplateGetStore(uint32_t templateId);
uint32_t AccountCliTemplateGetType(uint32_t templateId);
// The full folder of a type (pathOut holds 260 characters).
void AccountCliTemplateGetFolder(uint32_t type, wchar_t* pathOut);
bool AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill* data,
                                uint32_t* error);
bool AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip* data,
                                uint32_t* error);
// Save and overwrite; the id of the saved template, 0 on failure.
uint32_t AccountCliTemplateSaveSkill(uint32_t store, const wchar_t* name,
                                     const AccountTemplateDataSkill& data, uint32_t* error);
uint32_t AccountCliTemplateSaveEquip(uint32_t store, const wchar_t* name,
                                     const AccountTemplateDataEquip& data, uint32_t* error);
// Saves under the new name without overwriting, then deletes the old one.
bool AccountCliTemplateRename(uint32_t templateId, const wchar_t* newName, uint32_t* error);
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t* error);
// A code pasted into chat: ACCOUNT_TEMPLATE_DECODE_*; both records cleared
// when invalid (asserts "templateCode").
uint32_t AccountCliTemplateDecode(const wchar_t* templateCode, AccountTemplateDataSkill* skillData,
                                  AccountTemplateDataEquip* equipData);

// ---------------------------------------------------------------------------
// Broadcast parameters.

struct AccountFeatureMsg {
    uint32_t feature, total, used;
};
struct AccountPromotionMsg {  // 0x10000145 set
    uint32_t type;
    uint32_t remaining;  // seconds
    uint32_t deadline;   // seconds from now
    uint32_t deadlineTime;
};
// 0x10000146 threshold: three words, as the character client's post of the
// same code ({0, 0, 1}), so that one reader serves both.
struct AccountPromotionThresholdMsg {
    uint32_t type;
    uint32_t remaining;  // seconds
    uint32_t zero;
};
struct AccountUnlockSetMsg {  // 0x100000BC
    uint32_t id, value[3];
};
struct AccountUnlockPvpMsg {  // 0x100000BE
    uint32_t unlock;
    const wchar_t* name;
    const wchar_t* desc;
    uint32_t firstValue;
};
struct AccountIdPairMsg {  // 0x100000C1
    uint32_t id, value;
};
