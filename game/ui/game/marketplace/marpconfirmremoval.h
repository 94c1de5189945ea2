// The marketplace's confirm-removal dialog: an action on an item would take
// the item off the marketplace; the dialog names the item, gives the reason
// in one sentence and asks to confirm. The window that opens it stores its
// own context with it (an agent id, an inventory slot) and reads it back
// when the dialog answers. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr uint32_t MARKETPLACE_CONFIRM_REMOVAL_REASONS = 10;

// Create parameter (required): the item the action concerns (not 0), an
// item whose name is shown instead (0: none) and the reason (below
// MARKETPLACE_CONFIRM_REMOVAL_REASONS).
struct MarpConfirmRemovalCreate {
    uint32_t targetItemId;
    uint32_t secondItemId;
    uint32_t removalReason;
};

enum : uint32_t {
    MARP_CONFIRM_REMOVAL_CHILD_CONFIRM = 0,
    MARP_CONFIRM_REMOVAL_CHILD_CANCEL = 1,
    MARP_CONFIRM_REMOVAL_CHILD_TEXT = 2,
};

enum : uint32_t {
    MARP_CONFIRM_REMOVAL_MSG_GET_ITEM = 70,           // out: uint32_t target item id
    MARP_CONFIRM_REMOVAL_MSG_GET_AGENT = 71,          // out: uint32_t; stored before
    MARP_CONFIRM_REMOVAL_MSG_GET_SLOT = 72,           // out: uint32_t[2]; stored before
    MARP_CONFIRM_REMOVAL_MSG_SET_AGENT = 73,          // param: agent id as a value
    MARP_CONFIRM_REMOVAL_MSG_SET_SLOT = 74,           // param: const uint32_t[2]
};

// To the parent, param: the target item id as a value. Confirm and cancel
// destroy the dialog after notifying; a close request only notifies.
enum : uint32_t {
    MARP_CONFIRM_REMOVAL_NOTIFY_CONFIRMED = 6,
    MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED = 7,
};

int MarpConfirmRemovalProc(const FrameMsgHdr* hdr, void* param, void* out);

// The sentence's text id of a reason (reason 1 has none of its own and
// shares the sentence of reasons 6 to 9); 100298 from
// MARKETPLACE_CONFIRM_REMOVAL_REASONS up.
uint32_t MarpConfirmRemovalText(uint32_t reason);
