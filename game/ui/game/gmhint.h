// Hints and the blurb: items of the HUD's frame queues "Hint" and "Blurb".
// A hint shows a text beside a picture or a skill of the skill bar for a
// reading time; the blurb collects the character client's information
// lines in a tooltip-like panel. Both fade in and out. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

enum : uint32_t {
    GM_HINT_CHILD_TEXT = 0,
    GM_HINT_CHILD_PICTURE = 1,
    GM_HINT_CHILD_SKILL = 2,
    GM_HINT_TIMER_READ = 0,
    // Hint ids 6..13 stand for the skills in slots 0..7 of the controlled
    // character's skill bar.
    GM_HINT_ID_FIRST_SLOT = 6,
    GM_HINT_ID_LAST_SLOT = 13,
    // Broadcast when a hint shows: const uint32_t* hint id.
    GM_HINT_MSG_SHOWN = 0x1000019A,
};

constexpr float GM_HINT_PICTURE_SIDE = 96.0f;
constexpr float GM_HINT_SKILL_SIDE = 64.0f;
constexpr float GM_HINT_GAP = 4.0f;

// Create parameter of a hint (read at creation).
struct GmHintCreate {
    uint32_t unused;
    const CodedString* text;  // or null
    uint32_t pictureFileId;   // 0: none
    uint32_t displayMs;       // 0: the text's reading time
    uint32_t hintId;
};

// The hint item (base: the game hint frame UiCtlHintProc); create
// parameter: const GmHintCreate*.
int GmHintItemProc(const FrameMsgHdr* hdr, void* param, void* out);

// The blurb.
enum : uint32_t {
    GM_BLURB_CHILD_LIST = 0,
    GM_BLURB_TIMER_READ = 0,
    GM_BLURB_TIMER_HIDE = 1,
    GM_BLURB_LINE_CHILD_TEXT = 0,
    GM_BLURB_LINE_CHILD_BULLET = 1,
    // A line's message: param 1 shows its bullet, 0 hides it.
    GM_BLURB_LINE_MSG_BULLET = 70,
    // Line flags.
    GM_BLURB_LINE_HEADING = 0x1,
    GM_BLURB_LINE_NEW_PANEL = 0x2,
};

constexpr uint32_t GM_BLURB_SOUND_NEW_LINES = 144773;
constexpr float GM_BLURB_READ_SECONDS = 21.0f;
constexpr float GM_BLURB_MAX_WIDTH = 500.0f;
constexpr uint32_t GM_BLURB_HEADING_COLOR = 0xFFFFEAB8;

// A line's create parameter (read at creation).
struct GmBlurbLineCreate {
    const CodedString* text;
    uint32_t flags;  // GM_BLURB_LINE_
};

// The blurb item (base: the game tooltip look UiCtlTipProc); no create
// parameter. It takes the character client's pending information lines
// and follows CHAR_MSG_INFO_LINE and CHAR_MSG_INFO_CLEAR.
int GmBlurbItemProc(const FrameMsgHdr* hdr, void* param, void* out);
// One line of the blurb; create parameter: const GmBlurbLineCreate*.
int GmBlurbLineProc(const FrameMsgHdr* hdr, void* param, void* out);
