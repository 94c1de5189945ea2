// Inside the feat board: its page, row and tip procedures, their child
// codes and what the tests read.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/game/feat/feat.h"

constexpr uint32_t FEAT_BOARDS = 13;     // board indices 0-12; 13 = none
constexpr uint32_t FEAT_CATEGORIES = 3;  // the pages
constexpr uint32_t FEAT_NAMES = 8;       // names of an entry at the most

enum : uint32_t {
    FEAT_BOARD_CHILD_DESCRIPTION = 0,
    FEAT_BOARD_CHILD_PAGES = 1,
    FEAT_BOARD_TIMER_REFRESH = 0,
    FEAT_PAGE_CHILD_HEADER = 0,
    FEAT_PAGE_CHILD_LIST = 1,
    FEAT_PAGE_MSG_ADD = 70,    // param: const MissionFeatDetail*
    FEAT_PAGE_MSG_CLEAR = 71,
    FEAT_ENTRY_CHILD_PLACE = 0,
    FEAT_ENTRY_CHILD_SCORE = 1,
    FEAT_ENTRY_CHILD_NAME = 2,
    FEAT_ENTRY_CHILD_MEDAL = 3,
    FEAT_DETAIL_CHILD_MEDAL = 0,
    FEAT_DETAIL_CHILD_RESULT = 1,
    FEAT_DETAIL_CHILD_MAP = 2,
    FEAT_DETAIL_CHILD_NAME_FIRST = 3,    // name i (1-based) is code i + 2
    FEAT_DETAIL_CHILD_BULLET_FIRST = 11, // the bullet before name i + 1 is code i + 10
};
constexpr float FEAT_BOARD_REFRESH_SECONDS = 30;
constexpr uint32_t FEAT_ENTRY_BAND_COLOR = 0x20FFFFFF;  // behind rows of even places

// The tab text of a category (the empty text past the three).
uint32_t FeatCategoryGetTabText(uint32_t category);

int FeatPageProc(const FrameMsgHdr* hdr, void* param, void* out);
int FeatEntryProc(const FrameMsgHdr* hdr, void* param, void* out);

// The tip of a row: create record {board, category, place}.
struct FeatDetailParam {
    uint32_t board, category, place;
};
int FeatDetailProc(const FrameMsgHdr* hdr, void* param, void* out);
// The medal image of a place in the tip (places past 3 share the last).
uint32_t FeatDetailMedalImage(uint32_t place);
// The flow of a tip's names from (x0, top) within x1: each name's lower
// left corner and whether the bullet before it (names 1 on) shows. Names
// share a line with a 7-unit bullet between them until one does not fit,
// which starts the next line without its bullet. The height the lines take.
struct FeatDetailFlowItem {
    float width, height;  // in
    float x, y;           // out: the name's lower-left corner
    bool bullet;          // out: the bullet before it shows (false for the first)
    float bulletX, bulletY;
};
float FeatDetailFlowNames(FeatDetailFlowItem* names, uint32_t count, float x0, float x1, float top);
// The size of a row's medal: 32 for the first place, else 24.
float FeatEntryMedalSize(uint32_t place);
// The text style of a row's texts by place.
int32_t FeatEntryTextStyle(uint32_t place);
// The tip placement's edges of a row whose middle lies at x of a root w wide.
void FeatEntryTipEdges(float x, float rootWidth, uint32_t* frameEdges, uint32_t* tipEdges);
