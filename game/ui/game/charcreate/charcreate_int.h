// Character creation inside its folder: the creation context that holds
// every choice made so far and keeps the server's creation character in step
// with it, the messages through which it tells the pages what changed, and
// the seams the tests swap.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/const/constchar.h"

// Creation states, in the order Next walks them.
enum : uint32_t {
    CREATE_STATE_CHAPTER_SELECTION = 0,
    CREATE_STATE_PROFESSION = 1,
    CREATE_STATE_SEX = 2,
    CREATE_STATE_APPEARANCE = 3,
    CREATE_STATE_BODY = 4,
    CREATE_STATE_NAME = 5,
    CREATE_STATES = 6,  // also "no state yet"
};

// Page messages: UI broadcasts from the context to the pages.
enum : uint32_t {
    CHAR_CREATE_MSG_APPEARANCE = 0x20000000,  // param: const uint32_t* property
    CHAR_CREATE_MSG_SEX = 0x20000001,
    CHAR_CREATE_MSG_CHAPTER = 0x20000002,     // param: const uint32_t* chapter
    CHAR_CREATE_MSG_CAN_CREATE = 0x20000003,
    CHAR_CREATE_MSG_SLOT = 0x20000004,        // param: const uint32_t* creation slot
    CHAR_CREATE_MSG_FLAGS = 0x20000005,
    CHAR_CREATE_MSG_PROFESSION = 0x20000006,
    CHAR_CREATE_MSG_STATE = 0x20000008,
};

// Children of the root (child code = row of the state table).
enum : uint32_t {
    CHAR_CREATE_CHILD_APPEARANCE = 0,
    CHAR_CREATE_CHILD_BODY_SCALE = 1,
    CHAR_CREATE_CHILD_CAMERA_HELP = 2,
    CHAR_CREATE_CHILD_CHAPTER = 3,
    CHAR_CREATE_CHILD_DOLL = 4,
    CHAR_CREATE_CHILD_ITEM_COLOR = 5,
    CHAR_CREATE_CHILD_NAME = 6,
    CHAR_CREATE_CHILD_PROFESSION = 7,
    CHAR_CREATE_CHILD_SEX = 8,
    CHAR_CREATE_CHILD_STATE = 9,
    CHAR_CREATE_CHILD_CANCEL = 10,
    CHAR_CREATE_CHILD_CREATE = 11,
    CHAR_CREATE_CHILD_NEXT = 12,
    CHAR_CREATE_CHILD_PREV = 13,
    CHAR_CREATE_CHILD_TITLE = 14,
    CHAR_CREATE_ROWS = 15,
    CHAR_CREATE_CHILD_WAIT = 16,
    CHAR_CREATE_CHILD_CREATE_ERROR = 17,
    CHAR_CREATE_CHILD_PLAY_ERROR = 18,
};

// Messages of the pages that the root sends.
enum : uint32_t {
    CHAR_CREATE_NAME_MSG_GET = 70,  // param: max characters, out: wchar_t buffer
};

// Model view messages (to the pre-game scene that shows the character).
enum : uint32_t {
    CHAR_CREATE_MODEL_MSG_GET_SLOT = 77,     // out: uint32_t scene slot
    CHAR_CREATE_MODEL_MSG_CAMERA = 81,       // param: const uint32_t* mode 0..3
};

constexpr uint32_t CR_EQUIPMENT_SLOTS = 9;
constexpr uint32_t CR_NO_EQUIP_SLOT = 9;
constexpr uint32_t CR_PROFESSION_NONE = 11;
constexpr uint32_t CR_NAME_CHARS = 20;
constexpr uint32_t CR_PROFESSION_MS = 50;  // spacing of profession requests
constexpr uint32_t CR_SLOT_MS = 500;       // spacing of dye requests

// Display flags.
enum : uint32_t {
    CR_FLAG_SHOW_HEAD = 0x1,
    CR_FLAG_PVP = 0x2,
};

struct CharCreateContext {
    uint32_t appearance[CHAR_APPEARANCE_RACES][2][CHAR_PROFESSIONS];
    uint32_t nameValid;
    uint32_t created;            // the server reported the character: no more requests
    uint32_t netRequestPending;  // a profession or slot request awaits the server
    uint32_t flags;              // CR_FLAG_*
    uint32_t race;               // chapter - 1
    uint32_t modelFrame;
    uint32_t sex;
    uint32_t state;              // CREATE_STATES before the first
    uint32_t slotItem[CR_EQUIPMENT_SLOTS];
    uint32_t slotColor[CR_EQUIPMENT_SLOTS];
    uint32_t sentSlots;          // bit per slot: sent, its item not back yet
    uint32_t queuedSlots;        // bit per slot: waiting for the 500 ms spacing
    uint32_t lastSlotTime;
    uint32_t chapter;            // 1..3, 0 none yet
    uint32_t profession;
    uint32_t lastProfessionTime;
    uint32_t pendingProfession;  // CR_PROFESSION_NONE: none
    uint32_t cameraSeen;         // a state of 3..5 was shown (camera mode rule)
};

// Context operations (the context's owner is the root frame).
CharCreateContext* CrContextCreate(uint32_t pvp, uint32_t modelFrame);
void CrContextDestroy(CharCreateContext* ctx);
uint32_t CrContextGetState(const CharCreateContext* ctx);
void CrContextSetState(CharCreateContext* ctx, uint32_t state);
uint32_t CrContextGetAppearance(const CharCreateContext* ctx);
uint32_t CrContextGetAppearanceOf(const CharCreateContext* ctx, uint32_t sex);
uint32_t CrContextGetProperty(const CharCreateContext* ctx, uint32_t property);
void CrContextSetProperty(CharCreateContext* ctx, uint32_t property, uint32_t choiceIndex);
uint32_t CrContextGetChapter(const CharCreateContext* ctx);
void CrContextSetChapter(CharCreateContext* ctx, uint32_t chapter);
uint32_t CrContextGetSex(const CharCreateContext* ctx);
void CrContextSetSex(CharCreateContext* ctx, uint32_t sex);
uint32_t CrContextGetRace(const CharCreateContext* ctx);
uint32_t CrContextGetProfession(const CharCreateContext* ctx);
bool CrContextIsProfessionAvailable(const CharCreateContext* ctx, uint32_t profession);
void CrContextSelectProfession(CharCreateContext* ctx, uint32_t profession);
void CrContextSetProfession(CharCreateContext* ctx, uint32_t profession);
bool CrContextIsPvp(const CharCreateContext* ctx);
void CrContextSetPvp(CharCreateContext* ctx, bool on);
void CrContextSetFlags(CharCreateContext* ctx, uint32_t bits);
void CrContextClearFlags(CharCreateContext* ctx, uint32_t bits);
uint32_t CrContextTestFlags(const CharCreateContext* ctx, uint32_t bits);
void CrContextSetNameValid(CharCreateContext* ctx, bool ok);
bool CrContextCanCreate(const CharCreateContext* ctx);
void CrContextSetCreated(CharCreateContext* ctx);
uint32_t CrContextGetModelFrame(const CharCreateContext* ctx);
uint32_t CrContextSlotToEquipSlot(uint32_t slot);
uint32_t CrContextGetSlotItem(const CharCreateContext* ctx, uint32_t slot);
uint32_t CrContextGetSlotColor(const CharCreateContext* ctx, uint32_t slot);
void CrContextSetSlotColor(CharCreateContext* ctx, uint32_t slot, uint32_t color);
bool CrContextIsSlotBusy(const CharCreateContext* ctx, uint32_t slot);
// Every update broadcast: sends what waited for its spacing.
void CrContextUpdate(CharCreateContext* ctx);
// Item messages from the server during creation.
void CrContextItemAdded(CharCreateContext* ctx, uint32_t itemId);
void CrContextItemRemoved(CharCreateContext* ctx, uint32_t itemId);
// Camera mode of the model view for the current state (see the state bar).
uint32_t CrContextCameraMode(CharCreateContext* ctx);

// Appearance words: choice index to stored value and back, the number of
// choices of a property, and the random word of a new context.
uint32_t CrAppearanceValue(uint32_t property, uint32_t index, uint32_t race, uint32_t sex, uint32_t profession);
uint32_t CrAppearanceIndex(uint32_t property, uint32_t value, uint32_t race, uint32_t sex, uint32_t profession);
uint32_t CrAppearanceChoiceCount(uint32_t property, uint32_t race, uint32_t sex, uint32_t profession);
uint32_t CrRandomAppearance(uint32_t race, uint32_t profession, uint32_t sex);
uint32_t CrRandomDye();

// SlotOrder after a create: the stored order (one character per scene slot
// + 1, in name order of the characters), the names of the account's
// characters in name order, the new name and its scene slot.
void CrInsertSlotOrder(const wchar_t* stored, uint32_t storedCount, const wchar_t* const* sortedNames,
                       uint32_t nameCount, const wchar_t* newName, uint32_t slot, wchar_t out[256]);

// The name page (child 6): a text (child 0) over the toolkit's name creator
// (child 1); 70 copies the typed name (param: maximum characters as a
// value, out: buffer).
enum : uint32_t {
    CHAR_CREATE_NAME_CHILD_TEXT = 0,
    CHAR_CREATE_NAME_CHILD_CREATOR = 1,
};
int CharCreateNamePageProc(const struct FrameMsgHdr* hdr, void* param, void* out);

// The name state's camera help (child 2): the text "TxtHelp" (child 0) and
// the picture "ImgHelp" (child 1), placed by the form
// "CharCreate-CameraHelp".
enum : uint32_t {
    CHAR_CREATE_CAMERA_CHILD_TEXT = 0,
    CHAR_CREATE_CAMERA_CHILD_PICTURE = 1,
};
int CharCreateCameraHelpProc(const struct FrameMsgHdr* hdr, void* param, void* out);

// The appearance doll's download list (its child 0 "Download"): 70 adds an
// equip slot whose item waits for its files, 71 removes it (param: the slot
// as a value). Child 0 is the text; the picture of slot e is child e + 1.
enum : uint32_t {
    CHAR_CREATE_DOWNLOAD_MSG_ADD = 70,
    CHAR_CREATE_DOWNLOAD_MSG_REMOVE = 71,
    CHAR_CREATE_DOWNLOAD_CHILD_TEXT = 0,
};
int CharCreateDownloadProc(const struct FrameMsgHdr* hdr, void* param, void* out);

// The chapter page's edition advertisement (create parameter: const
// uint32_t* card 0..2). OK destroys it; the link opens URL id 11.
constexpr uint32_t CHAR_CREATE_AD_CARDS = 3;
enum : uint32_t {
    CHAR_CREATE_AD_CHILD_TEXT = 0,
    CHAR_CREATE_AD_CHILD_PICTURE = 1,
    CHAR_CREATE_AD_CHILD_OK = 2,
    CHAR_CREATE_AD_CHILD_URL = 3,
    CHAR_CREATE_AD_MSG_GET_PICTURE = 70,  // out: CharCreateAdPicture (for tests)
};
// What the picture child was given: the texture file and its window.
struct CharCreateAdPicture {
    uint32_t fileId;
    FramePoint windowOrigin;
    FramePoint windowSize;
    FrameSize imageSize;
};
int CharCreateAdProc(const struct FrameMsgHdr* hdr, void* param, void* out);

// Seams. Every slot may be null (the real service then).
struct CharCreateTestHooks {
    uint32_t (*now)();                                     // TimeGetMs
    uint32_t (*random)();                                  // RandomUnsigned
    void (*playSound)(uint32_t fileId);                    // UiPlaySound of the file's path
    void (*setParamPair)(int32_t a, int32_t b);            // SndSetParamPair
    uint32_t (*componentCount)(uint32_t kind, uint32_t race, uint32_t profession);  // composite data
    uint32_t (*playerAgent)();                             // CharCliAgentGetControlled
};
void CharCreateSetTestHooks(const CharCreateTestHooks* hooks);
const CharCreateTestHooks& ICharCreateHooks();

// The page stand-ins (children 0, 1, 3-5 and 7-9) until the pages come: each
// records the page messages it hears.
struct CharCreatePageHeard {
    uint32_t child;
    uint32_t msg;
    uint32_t param;  // the message's word, 0 for none
};
uint32_t CharCreateStandInHeardCount();
const CharCreatePageHeard* CharCreateStandInHeard(uint32_t index);
void CharCreateStandInClearHeard();
// The context the last page was made with.
CharCreateContext* CharCreateStandInContext();
int CharCreatePageStandInProc(const struct FrameMsgHdr* hdr, void* param, void* out);
