// The game's top frame "Game": the one child of the root frame that owns the
// login, character and game screens. It alone decides which of them exists
// (loading screen, pre-game scene, character creation, store, game view and
// the modal dialogs of a session), switching between them on the UI
// messages of the game modules and the notifications of its children; it
// answers the UI state query, turns play and travel requests into game
// messages or redirects of the mission client, loads the world map and
// uploads the character's look when a map is left. Game thread only.
//
// The module also holds small procedures that other windows share: a panel
// background, the root's caption buttons, a banner model and a textured
// quad.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

// Child codes of the Game frame.
enum : uint32_t {
    UI_GAME_CHILD_LOADING = 0,
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT_DIALOG = 2,
    UI_GAME_CHILD_CHAR_CREATE = 3,
    UI_GAME_CHILD_STORE = 4,
    UI_GAME_CHILD_PREGAME = 5,
    UI_GAME_CHILD_VIEW = 6,
    UI_GAME_CHILD_SKILL_TEXT_OFFER = 7,
    UI_GAME_CHILD_WAIT_CREATION = 8,
    UI_GAME_CHILD_RECONNECT = 9,
    UI_GAME_CHILD_RECONNECT_LOGIN = 10,
    UI_GAME_CHILD_NOTICE = 11,
    UI_GAME_CHILD_QUESTION = 12,
    UI_GAME_CHILD_WAIT_TRAVEL = 13,
    UI_GAME_CHILD_ERROR_REAUTH = 14,
    UI_GAME_CHILD_LEAVE_QUESTION = 15,
    UI_GAME_CHILD_ERROR_TRAVEL = 16,
    UI_GAME_CHILD_ERROR = 17,
};

// UI messages the Game frame listens to (besides the mission client's,
// game/mission/missioncli.h).
enum : uint32_t {
    UI_MSG_PLAYER_AGENT_SET = 0x10000013,    // none
    UI_MSG_AGENT_VIEW_READY = 0x1000006F,    // the agent view record
    UI_MSG_LOADING_DONE = 0x10000075,        // none
    UI_MSG_SEND_SUMMARY = 0x10000099,        // const uint32_t[3] {map, unread, value}
    UI_MSG_NOTICE = 0x100000A8,              // const wchar_t* [1]: {coded text}
    UI_MSG_QUESTION = 0x1000013C,            // UiGameQuestion
    UI_MSG_PREGAME_OPENED = 0x10000143,      // none (broadcast by the Game frame)
    UI_MSG_TRAVEL_CANCELLED = 0x10000171,    // none (broadcast by the Game frame)
    UI_MSG_TRAVEL_HOME = 0x10000176,         // none: to map 549
    UI_MSG_TRAVEL_TO_ID = 0x10000177,        // const uint8_t[16] id
    UI_MSG_TRAVEL_PLAYED_MAP = 0x10000178,   // none: back to the map last played
    UI_MSG_TRAVEL_RETURN = 0x10000179,       // none: the server chooses
    UI_MSG_TRAVEL_TO_MAP = 0x1000017A,       // UiGameTravelToMap
    // The guild window's travel: to the guild of that key (the own guild or
    // an inviting one), and the plain guild travel without one.
    UI_MSG_TRAVEL_GUILD = 0x100001D0,        // const uint8_t[16] guild key
    UI_MSG_TRAVEL_GUILD_PLAIN = 0x100001D1,  // none
    // A private chat with a player: the chat window opens a line to them.
    UI_MSG_PRIVATE_CHAT = 0x10000090,        // const wchar_t* player name
};

struct UiGameQuestion {
    uint32_t unread;
    const wchar_t* text;  // coded; null: no dialog
};

struct UiGameTravelToMap {
    uint32_t map;
    int32_t territory;
    int32_t language;
    uint32_t district;
};

// ---------------------------------------------------------------------------
// Destinations.

enum : uint32_t {
    UI_GAME_TARGET_ID = 0,      // the instance named by id
    UI_GAME_TARGET_MAP = 1,     // a map (district, language, territory)
    UI_GAME_TARGET_RETURN = 2,  // back where the server chooses
    UI_GAME_TARGET_NONE = 3,    // not set; never sent
};
constexpr uint32_t UI_GAME_NO_MAP = 877;
constexpr int32_t UI_GAME_TERRITORY_DEFAULT = -3;
constexpr int32_t UI_GAME_LANGUAGE_ANY = -1;

// A play or travel request's destination (copied as a whole).
struct UiGameTarget {
    uint8_t id[16];      // an instance (the own guild's hall, say); all zero: none
    uint32_t district;   // 0: any
    int32_t language;    // -1: any
    uint32_t map;        // UI_GAME_NO_MAP: none
    int32_t territory;   // -3: the default
    uint32_t kind;       // UI_GAME_TARGET_
};
static_assert(sizeof(UiGameTarget) == 36, "a destination is nine words");

UiGameTarget UiGameTargetById(const uint8_t id[16]);
UiGameTarget UiGameTargetMap(uint32_t map);
UiGameTarget UiGameTargetMapIn(uint32_t map, int32_t territory, int32_t language, uint32_t district);
UiGameTarget UiGameTargetNone();
// Whether a 16-byte id is all zero.
bool UiIdIsZero(const uint8_t id[16]);

// ---------------------------------------------------------------------------
// The Game frame.

int UiGameProc(const FrameMsgHdr* hdr, void* param, void* out);

// Travel: directly on the game connection while it is live, the player is
// not observing and the map has no PvP rules; otherwise through a redirect
// of the mission client under a network wait. The target is kept for a retry.
void UiGameTravel(uint32_t gameFrame, const UiGameTarget& target, uint32_t flag);
// Enters the world with the chosen character: map (UI_GAME_NO_MAP: none)
// and id (null or zero: none) name the destination, else the command line's
// resetmap, else the summary's last place; maps out of the table or of
// type 21 become map 0. friendStatus 4 is sent as 1.
void UiGamePlayCharacter(uint32_t gameFrame, uint32_t map, const uint8_t* id, uint32_t friendStatus,
                         uint32_t summaryBytes, const void* summary);
// Back to the pre-game scene: on its login screen (with the automatic login
// when the start record holds account, password and character); on the
// character selection keeping the login; after logging out.
void UiGameStartPregame(uint32_t gameFrame);
void UiGameReturnToPregame(uint32_t gameFrame);
void UiGameLogout(uint32_t gameFrame);
// Uploads the controlled character's look and place (map UI_GAME_NO_MAP:
// the current instance) when it changed; false when nothing was sent.
bool UiGameSendCharacterSummary(uint32_t map, uint32_t value);
// The account dialogs over the pre-game scene (account creation may open
// the web page instead where the territory wants it).
void UiGameOpenAccountCreate(uint32_t gameFrame, uint32_t styles, void* param);
void UiGameOpenAccountDialog(uint32_t gameFrame, uint32_t styles);

// The notice and question dialogs (children 11 and 12), over the engine's
// message dialog; create parameter: the coded text.
int UiGameNoticeDialogProc(const FrameMsgHdr* hdr, void* param, void* out);
int UiGameQuestionDialogProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Shared procedures and models.

// A panel: the nine-slice panel art over the frame (paint with bit 0 of the
// layers), insets {8, 14, 16, 10} (left, bottom, right, top), never hit.
int UiPanelProc(const FrameMsgHdr* hdr, void* param, void* out);
// The root's caption buttons: a push button drawn from six 21 x 21 images
// (close, restore, minimise; each with its pushed look).
int UiRootSysBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// The banner band along the frame's H edge (128 units high, caps of 384 at
// both ends) as a model on the frame's content layer.
void UiBuildBannerModel(uint32_t frameId, FrameSize size, uint32_t layer);
// A quad of size with n texture-coordinate sets, set i spanning extents[i]
// from offsets[i]; the caller owns the geoset.
HGrGeoset UiBuildQuadGeoset(FrameSize size, uint32_t n, const FramePoint* extents,
                            const FramePoint* offsets);
