// The game UI's calls that the client shell makes.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct LogQueue;
struct MainCliStartInfo;

// Starts the UI on the game thread with the log queue and the start record;
// 0 when it cannot start (it has then posted the quit event itself).
uint32_t UiInitialize(LogQueue* logQueue, const MainCliStartInfo* startInfo);
void UiCreateRoot();
void UiShutdown();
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

// The text id of a territory's name; 100298 for a code the UI does not know.
uint32_t UiGetTerritoryTextId(int32_t territory);

// True when the address is a wiki page (it contains "wiki.").
bool UiIsWikiUrl(const char* url);

// The edges a frame at pos with size should keep its distance to inside a
// parent of parentSize: per axis the nearer edge (left 2 or right 8, bottom 4
// or top 16). When exact is false an axis whose centre lies nearer than both
// edges gets no bit (the frame stays centred on it).
uint32_t UiChooseAnchor(const FramePoint& pos, const FrameSize& size, const FrameSize& parentSize,
                        bool exact);
