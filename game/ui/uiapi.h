// The game UI's calls that the client shell makes.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/sound/snd.h"

struct EventHdr;
struct LogQueue;
struct MainCliStartInfo;

// Starts the UI on the game thread with the log queue and the start record;
// 0 when it cannot start (it has then posted the quit event itself).
// In order: the UI context, the graphics device in its display mode (with
// the hardware warning), the frames, the languages, the UI's settings of
// the world, camera, sound, models and textures, its fonts, text styles and
// forms.
uint32_t UiInitialize(LogQueue* logQueue, const MainCliStartInfo* startInfo);
// Creates the root frame "Root" with its caption buttons and the game's top
// frame, and lays the screen out.
void UiCreateRoot();
// Undoes UiInitialize (also one that failed part way).
void UiShutdown();
// The copy of the start record that UiInitialize took (null before).
const MainCliStartInfo* UiGetStartInfo();
// The start record's password goes once the login screen has it: it is
// kept nowhere after that.
void UiClearStartPassword();
// The crash-report mail's sender address is the player's account name: the
// client shell gives the UI the call that stores it (null: none).
void UiSetReportSenderSink(void (*sink)(const wchar_t* address));
void UiSetReportSender(const wchar_t* address);
// The graphics driver failed (event 8): the player is told, the run ends.
void UiOnDriverError(const EventHdr* hdr, const void* data);

// What the UI shows now, as the game's top frames answer it.
enum : uint32_t {
    UI_STATE_ACCOUNT_DIALOG = 0,
    UI_STATE_LOGIN = 1,
    UI_STATE_CHAR_SELECT = 2,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
    UI_STATE_CHAR_CREATE = 4,
    UI_STATE_PREGAME = 5,
    UI_STATE_STORE = 6,
    UI_STATE_LOADING = 7,
    UI_STATE_GAME = 8,
    UI_STATE_GAME_LEAVING = 9,  // logout or quit requested
    UI_STATE_NONE = 10,
};
// The UI message that asks the state (out: uint32_t, preset UI_STATE_NONE).
constexpr uint32_t UI_MSG_GET_STATE = 0x10000170;
// The UI state: broadcasts UI_MSG_GET_STATE; UI_STATE_NONE when no frame answers.
uint32_t UiGetState();
// The frame-rate cap asked for (0: none) bounded by the command line's fps,
// the FpsLimit preference and the display: 15 to 400 frames a second, and no
// limit at all when vertical sync already paces the frames at that rate.
void UiSetFrameRate(uint32_t fps);

// Territories the UI names: codes 0 to 6 and the shared region -2.
enum : int32_t {
    UI_TERRITORY_SHARED = -2,
};

// Anchoring bits of UiChooseAnchor (the frame system's position flags).
enum : uint32_t {
    UI_ANCHOR_LEFT = 2,
    UI_ANCHOR_BOTTOM = 4,
    UI_ANCHOR_RIGHT = 8,
    UI_ANCHOR_TOP = 16,
};

// Plays a UI sound (SndPlay); flag set plays it with the flags of a sound
// that may overlap itself. UI sounds play without a handle: the result is
// null.
HSound UiPlaySound(const wchar_t* name, bool flag);

// The image file of a skill: its second image when the alternative content
// is in use and the skill has one.
const wchar_t* UiGetSkillImageFile(uint32_t skill);

// The text id of a territory's name; 100298 for a code the UI does not know.
uint32_t UiGetTerritoryTextId(int32_t territory);

// The district the player last visited, for a map: the stored territory
// and language, made valid (a territory above 6 becomes the current
// district's region, else the account's territory; a language above 10 or
// not offered in the territory becomes the mission client's one, mapped
// into the territory's languages); maps of mission kind 19 go to the
// shared region (-2) when the account's territory may play there. Asserts
// "MISSIONS != mission", "preferredTerritory", "preferredLanguage".
void UiGetPreferredDistrict(uint32_t mission, int32_t* preferredTerritory,
                            uint32_t* preferredLanguage);

// True when the address is a wiki page (it contains "wiki.").
bool UiIsWikiUrl(const char* url);

// The edges a frame at pos with size should keep its distance to inside a
// parent of parentSize: per axis the nearer edge (left 2 or right 8, bottom 4
// or top 16). When exact is false an axis whose centre lies nearer than both
// edges gets no bit (the frame stays centred on it).
uint32_t UiChooseAnchor(const FramePoint& pos, const FrameSize& size, const FrameSize& parentSize,
                        bool exact);
