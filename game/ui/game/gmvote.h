// The vote dialog: asks for the reason of a vote against a named character
// and sends the vote to the game server. The reason last chosen is kept in
// the value preference Vote. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The create parameter.
struct GmVoteParam {
    uint32_t leechAllowed;  // 0: the leech reason is disabled
    const wchar_t* name;    // the character voted against (required)
};

enum : uint32_t {
    GM_VOTE_REASON_BUTTONS = 6,     // the reason buttons are children 0..5
    GM_VOTE_CHILD_CANCEL = 6,
    GM_VOTE_CHILD_SEND = 7,
    GM_VOTE_CHILD_IMAGE = 8,
    GM_VOTE_CHILD_DESCRIPTION = 9,
    GM_VOTE_CHILD_HEADING = 10,
};

// The image list of the dialog's picture: three 64 x 64 cells of this art.
constexpr uint32_t GM_VOTE_ART_FILE = 144535;

// The reason of a reason button (child code < GM_VOTE_REASON_BUTTONS), and
// its label and description texts.
uint32_t GmVoteButtonReason(uint32_t childCode);
uint32_t GmVoteButtonLabel(uint32_t childCode);
uint32_t GmVoteButtonDescription(uint32_t childCode);
// The reason the preference holds: a stored value that names no reason
// (the preference file is outside input) reads as 0.
uint32_t GmVoteStoredReason();

// The rectangles of the layout, in the dialog's client coordinates (origin
// at the lower left), for a client of the given size.
struct GmVoteLayoutInput {
    float textHeight;                              // h
    FrameSize heading;                             // measured
    FrameSize buttons[GM_VOTE_REASON_BUTTONS];     // measured
    FrameSize description;                         // measured
    FrameSize send, cancel;                        // measured
};
struct GmVoteLayout {
    FrameRect image, heading, buttons[GM_VOTE_REASON_BUTTONS], description, send, cancel;
};
GmVoteLayout GmVoteComputeLayout(const GmVoteLayoutInput& in, float clientWidth, float clientHeight);
FrameSize GmVoteComputeSize(const GmVoteLayoutInput& in);

// Base procedure CtlDefDlgProc; the game view subclasses it with UiCtlDlgProc.
int VoteProc(const FrameMsgHdr* hdr, void* param, void* out);
