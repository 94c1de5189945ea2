// The score boards' frames: the summary line of the game view (its child
// 100) and the pulse effect the summary sets beside a changed text.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    SCORE_MSG_UPDATE = 70,  // summary: param the next record
};

// The summary line. Create parameter and SCORE_MSG_UPDATE: the record of
// the character client's summary broadcast (CharMsgValues158: team colour
// ids A and B and an unread word, then texts A and B).
int ScoreSummaryProc(const FrameMsgHdr* hdr, void* param, void* out);

// The pulsing marker beside a changed text. Create parameter: a pointer to
// its float size.
int CompassQuestEffectProc(const FrameMsgHdr* hdr, void* param, void* out);
