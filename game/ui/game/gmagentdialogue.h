// NPC dialogue balloons: an item of the HUD's frame queues "NpcDialogue1"
// and "NpcDialogue2" that shows a speaker's portrait, name and words for a
// reading time, fades in and out, and puts the words in the chat log when
// it shows. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

enum : uint32_t {
    GM_NPC_DIALOGUE_CHILD_NAME = 0,
    GM_NPC_DIALOGUE_CHILD_WORDS = 1,
    GM_NPC_DIALOGUE_CHILD_PORTRAIT = 2,
    GM_NPC_DIALOGUE_TIMER_READ = 0,
    // out: float, the display seconds (0 while the words are awaited).
    GM_NPC_DIALOGUE_MSG_GET_DISPLAY_SECONDS = 90,
    // Frame style: the portrait on the right.
    GM_NPC_DIALOGUE_STYLE_PORTRAIT_RIGHT = 0x1000,
};

constexpr uint32_t GM_NPC_DIALOGUE_SOUND_SHOWN = 175322;
// The chat channel of the line a shown balloon adds to the chat log.
constexpr uint32_t GM_NPC_DIALOGUE_CHAT_CHANNEL = 11;
constexpr float GM_NPC_DIALOGUE_PORTRAIT = 70.0f;
constexpr float GM_NPC_DIALOGUE_GAP = 4.0f;
// Seconds a balloon keeps the screen once another waits behind it.
constexpr float GM_NPC_DIALOGUE_WAIT_CUT = 4.0f;

// Create parameter (copied at creation). The name is the speaker's name as
// the server gives it (literal text, also the chat line's sender); the
// words are coded text. A display time of 0 takes the reading time of the
// decoded words (GmTextGetDisplaySeconds).
struct GmNpcDialogueCreate {
    uint32_t speaker;  // agent id
    const wchar_t* name;
    const CodedString* words;
    uint32_t displayMs;
};

// The queue item; create parameter: const GmNpcDialogueCreate*.
int GmNpcDialogueItemProc(const FrameMsgHdr* hdr, void* param, void* out);

// The balloon's display seconds (message 90).
float GmNpcDialogueGetDisplaySeconds(uint32_t frameId);
