// The placement container: an invisible frame whose items stay anchored to
// the side of the screen the container sits on. The frame queue: a
// placement container whose entries are shown one at a time across every
// queue of the UI (the oldest entry of the highest-priority queue that has
// one). Game thread only; the queue state is process-wide.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/uiapi.h"

// The anchor flags are those of UiChooseAnchor (UI_ANCHOR_LEFT ...), kept
// in the container's class slot; none on an axis centres the items on it.

enum : uint32_t {
    UI_PLACEMENT_MSG_CREATE_ITEM = 70,   // UiPlacementItemCreate, out: uint32_t frameId
    UI_PLACEMENT_MSG_DESTROY_ITEM = 71,  // const uint32_t childCode
    UI_PLACEMENT_MSG_GET_ITEM = 72,      // const uint32_t childCode, out: uint32_t frameId

    UI_QUEUE_MSG_CLEAR = 73,        // none
    UI_QUEUE_MSG_CLOSE_ENTRY = 74,  // const uint32_t childCode
    UI_QUEUE_MSG_ADD_ENTRY = 75,    // UiPlacementItemCreate, out: uint32_t frameId or null
    UI_QUEUE_MSG_GET_ENTRY = 77,    // const uint32_t childCode, out: uint32_t frameId

    // Sent by the queue to its entries.
    UI_QUEUE_ENTRY_MSG_ACTIVATED = 70,  // none: the entry is shown
    UI_QUEUE_ENTRY_MSG_CLOSING = 71,    // out: uint32_t, preset 1; 0 keeps the entry shown
    UI_QUEUE_ENTRY_MSG_ADDED = 72,      // none: a new entry joined the active entry's queue
};

// Notifications an entry sends to its queue (FrameNotifyParent).
enum : uint32_t {
    UI_QUEUE_NOTIFY_DEQUEUE_HIDE = 6,    // dequeue and hide
    UI_QUEUE_NOTIFY_DEQUEUE_KEEP = 7,    // dequeue, stay shown
    UI_QUEUE_NOTIFY_HIDE = 8,            // hide, stay queued and active
    UI_QUEUE_NOTIFY_REQUEUE = 9,         // queue again at the end
    UI_QUEUE_NOTIFY_IS_ACTIVE = 10,      // out: uint32_t 1 when active
    UI_QUEUE_NOTIFY_SIBLING_QUEUED = 11, // out: uint32_t 1 when a later sibling is queued
};

// Broadcast with const uint32_t 1 when an entry is activated, 0 when the
// queue hides a queued entry.
constexpr uint32_t UI_MSG_QUEUE_ENTRY_SHOWN = 0x1000009A;

// Style of a queue that destroys itself with its last entry.
constexpr uint32_t UI_QUEUE_STYLE_SELF_DESTROY = 0x1000;

// The user word of an entry that is not queued (an entry may set it while
// it is created to stay out of the queue).
constexpr uint32_t UI_QUEUE_NOT_QUEUED = 0xffffffffu;

struct UiPlacementItemCreate {
    uint32_t styles;
    uint32_t childCode;
    FrameProc frameProc;
    void* createParam;
};

// The placement container; create parameter: none.
int UiPlacementContainerProc(const FrameMsgHdr* hdr, void* param, void* out);
// The frame queue; create parameter: the address of a uint32_t priority
// (required).
int UiFrameQueueProc(const FrameMsgHdr* hdr, void* param, void* out);

uint32_t UiPlacementContainerCreateItem(uint32_t containerFrameId, uint32_t styles, uint32_t childCode,
                                        FrameProc frameProc, void* createParam);
// 0 when there is no item with the code.
uint32_t UiPlacementContainerGetItem(uint32_t containerFrameId, uint32_t childCode);

// Test hooks: the process-wide queue state.
uint32_t IUiFrameQueueActive();
uint32_t IUiFrameQueueSequence();
void IUiFrameQueueSetSequence(uint32_t sequence);
uint32_t IUiFrameQueueCount();
// Forgets every queue (their frames are the caller's).
void IUiFrameQueueReset();
