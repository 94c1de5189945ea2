// The one-time offer of the concise skill descriptions (the Game frame's
// child 7 after a login while flag preference 37 is set). Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    ACT_CONCISE_CHILD_USE = 0,       // button: use the concise texts
    ACT_CONCISE_CHILD_KEEP = 1,      // button: keep the full texts
    ACT_CONCISE_CHILD_QUESTION = 2,
    ACT_CONCISE_CHILD_CONCISE = 3,   // the example skill's name and concise description
    ACT_CONCISE_CHILD_FULL = 4,      // the same with the full description
};
enum : uint32_t {
    ACT_CONCISE_NOTIFY_CONCISE = 6,
    ACT_CONCISE_NOTIFY_FULL = 7,
};
// Flag preferences: the offer is pending; skill descriptions are concise.
constexpr uint32_t ACT_CONCISE_PREF_FLAG_OFFER = 37;
constexpr uint32_t ACT_CONCISE_PREF_FLAG_CONCISE = 50;

// Either button stores the choice, clears the offer, tells the parent and
// destroys the dialog.
int ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, void* param, void* out);
