// The Game frame's steps and geometry, for its own files and its tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/uigame.h"

struct GcLoginResult;
struct MainCliStartInfo;

// s_flags bits.
enum : uint32_t {
    UI_GAME_FLAG_CREATING = 0x1,     // character creation is being prepared or runs
    UI_GAME_FLAG_CREATE_PVP = 0x2,   // the character being created plays PvP
    UI_GAME_FLAG_QUIT = 0x4,         // quitting the program was asked
    UI_GAME_FLAG_LEAVING = 0x8,      // leaving the game was asked (logout or quit)
};

// The steps the frame's messages run (gameFrame: the Game frame).
void UiGameCreateView(uint32_t gameFrame);
void UiGameOnGameLeft(uint32_t gameFrame, uint32_t result);
void UiGameOnLoginComplete(uint32_t gameFrame, const GcLoginResult* result);
void UiGameReleaseWorld();
void UiGameOnNotify(uint32_t gameFrame, const FrameMsgNotify& notify);

// The module's state, for tests.
uint32_t IUiGameGetFlags();
uint32_t IUiGameGetConnectFlags();
uint32_t IUiGameGetDownloadMode();
const UiGameTarget& IUiGameGetLastTarget();

// The destination of a play request (UiGamePlayCharacter's rules) from the
// request's map and id, the resetmap flag and the decoded summary's
// instance id and map (summaryDecoded false: no summary). preferred(map,
// &territory, &language) gives the district preferred for the summary's
// map and whether the account's territory accepts it; mapType(map) the
// mission-table type.
struct UiGamePlayInputs {
    uint32_t map;
    const uint8_t* id;  // or null
    bool resetMap;
    bool summaryDecoded;
    const uint8_t* summaryInstance;  // 16 bytes (when decoded)
    uint32_t summaryMap;
    bool (*preferred)(uint32_t map, int32_t* territory, int32_t* language);
    uint32_t (*mapType)(uint32_t map);
};
UiGameTarget IUiGameChooseDestination(const UiGamePlayInputs& inputs);

// The banner band's 8 vertices (position x, y, z and u, v; column by column,
// the row at H first) for a frame of width w and height h, before the pixel
// snap of the outer columns and the rows (snap: FrameSnapValue, or null for
// none).
struct UiBannerVertex {
    float x, y, z;
    float u, v;
};
void IUiBannerVertices(float w, float h, float (*snap)(float), UiBannerVertex out[8]);
extern const uint16_t UI_BANNER_INDICES[18];

// The quad's 4 vertices with n coordinate sets: position x, y, z then n
// pairs {u, v}; out holds 4 * (3 + 2n) floats.
void IUiQuadVertices(FrameSize size, uint32_t n, const FramePoint* extents, const FramePoint* offsets,
                     float* out);
extern const uint16_t UI_QUAD_INDICES[6];

// Test seam; a null slot (or null hooks) uses the real call.
struct UiGameTestHooks {
    FrameProc pregameProc;                      // UiPregameProc
    int32_t (*getTerritory)();                  // InGetTerritory: the installation's territory
    void (*setTerritory)(uint32_t territory);   // InSetTerritory
    MainCliStartInfo* (*getStartInfo)();        // the UI's copy of the start record
};
void UiGameSetTestHooks(const UiGameTestHooks* hooks);
