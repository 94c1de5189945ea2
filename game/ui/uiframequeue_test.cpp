#include "game/ui/uiframequeue.h"

#include <string>
#include <vector>

#include "game/ui/uiroot_fixture_test.h"

namespace {

// What the entries and the listener saw: "<code>:<msg>" per entry message,
// "shown <value>" per broadcast.
std::vector<std::string> s_seen;
// Entries with these codes clear the out word of the closing message.
uint32_t s_keepShownCode = 0xffffffffu;

int EntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case UI_QUEUE_ENTRY_MSG_ACTIVATED:
    case UI_QUEUE_ENTRY_MSG_ADDED:
        s_seen.push_back(std::to_string(FrameGetCode(hdr->frameId)) + ":" + std::to_string(hdr->msgId));
        return 1;
    case UI_QUEUE_ENTRY_MSG_CLOSING:
        s_seen.push_back(std::to_string(FrameGetCode(hdr->frameId)) + ":71");
        if (FrameGetCode(hdr->frameId) == s_keepShownCode)
            *static_cast<uint32_t*>(out) = 0;
        return 1;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {40, 20};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_QUEUE_ENTRY_SHOWN);
    if (hdr->msgId == UI_MSG_QUEUE_ENTRY_SHOWN) {
        s_seen.push_back("shown " + std::to_string(*static_cast<const uint32_t*>(param)));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class UiFrameQueueTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        IUiFrameQueueReset();
        s_seen.clear();
        s_keepShownCode = 0xffffffffu;
        UiRootFrameTest::SetUp();
        FrameCreate(m_root, 0, 900, ListenerProc, nullptr, nullptr);
    }
    void TearDown() override {
        UiRootFrameTest::TearDown();
        IUiFrameQueueReset();
    }
    uint32_t Queue(uint32_t code, uint32_t priority, uint32_t styles = 0) {
        return FrameCreate(m_root, styles, code, UiFrameQueueProc, &priority, nullptr);
    }
    uint32_t Add(uint32_t queue, uint32_t code) {
        UiPlacementItemCreate create = {0, code, EntryProc, nullptr};
        uint32_t entry = 0;
        FrameSendMessage(queue, UI_QUEUE_MSG_ADD_ENTRY, &create, &entry);
        return entry;
    }
    void Close(uint32_t queue, uint32_t code) {
        FrameSendMessage(queue, UI_QUEUE_MSG_CLOSE_ENTRY, &code, nullptr);
    }
    static uint32_t Notify(uint32_t entry, uint32_t notifyId) {
        uint32_t answer = 0xdead;
        FrameNotifyParent(entry, notifyId, nullptr, &answer);
        return answer;
    }
    static std::vector<std::string> Seen() {
        std::vector<std::string> seen;
        seen.swap(s_seen);
        return seen;
    }
    using Lines = std::vector<std::string>;
};

// Equal priorities: the entry queued first shows first, whichever queue it
// is in; the other waits hidden.
TEST_F(UiFrameQueueTest, EqualPrioritiesShowTheOldestFirst) {
    const uint32_t blurb = Queue(1, 0);
    const uint32_t notify = Queue(2, 0);
    const uint32_t first = Add(notify, 10);
    const uint32_t second = Add(blurb, 11);
    EXPECT_EQ(IUiFrameQueueActive(), first);
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_FALSE(FrameIsShown(second));
    EXPECT_EQ(Seen(), (Lines{"10:70", "shown 1"}));
    EXPECT_EQ(Notify(first, UI_QUEUE_NOTIFY_IS_ACTIVE), 1u);
    EXPECT_EQ(Notify(second, UI_QUEUE_NOTIFY_IS_ACTIVE), 0u);
    Close(notify, 10);
    EXPECT_EQ(Seen(), (Lines{"10:71", "shown 0", "11:70", "shown 1"}));
    EXPECT_EQ(IUiFrameQueueActive(), second);
    EXPECT_FALSE(FrameIsShown(first));
    EXPECT_EQ(FrameGetUserData(first), UI_QUEUE_NOT_QUEUED);
}

// A higher-priority entry added while a lower one is active waits for it;
// message 72 goes only to an active entry of the same queue.
TEST_F(UiFrameQueueTest, HigherPriorityWaitsForTheActiveEntry) {
    const uint32_t low = Queue(1, 0);
    const uint32_t high = Queue(2, 3);
    const uint32_t active = Add(low, 10);
    Seen();
    const uint32_t waiting = Add(high, 20);
    EXPECT_EQ(Seen(), Lines{});
    EXPECT_EQ(IUiFrameQueueActive(), active);
    EXPECT_FALSE(FrameIsShown(waiting));
    Add(low, 11);
    EXPECT_EQ(Seen(), (Lines{"10:72"}));
    // Closing the active entry: the high queue goes first, though its
    // entry is younger than 11.
    Close(low, 10);
    EXPECT_EQ(Seen(), (Lines{"10:71", "shown 0", "20:70", "shown 1"}));
    EXPECT_EQ(IUiFrameQueueActive(), waiting);
}

// Closing a waiting entry destroys it; its destroy notification broadcasts
// 0 and the active entry is left alone.
TEST_F(UiFrameQueueTest, ClosingAWaitingEntryDestroysIt) {
    const uint32_t queue = Queue(1, 2);
    const uint32_t active = Add(queue, 10);
    const uint32_t waiting = Add(queue, 11);
    Seen();
    Close(queue, 11);
    EXPECT_FALSE(FrameGetChild(queue, 11));
    EXPECT_FALSE(FrameIsValid(waiting) && !FrameIsDestroying(waiting));
    EXPECT_EQ(Seen(), (Lines{"shown 0"}));
    EXPECT_EQ(IUiFrameQueueActive(), active);
    EXPECT_TRUE(FrameIsShown(active));
}

// An active entry that clears the closing message's out word stays shown,
// dequeued, and the next entry is shown beside it.
TEST_F(UiFrameQueueTest, ActiveEntryMayStayShownOnClose) {
    const uint32_t queue = Queue(1, 2);
    const uint32_t kept = Add(queue, 10);
    const uint32_t next = Add(queue, 11);
    Seen();
    s_keepShownCode = 10;
    Close(queue, 10);
    EXPECT_EQ(Seen(), (Lines{"10:71", "11:70", "shown 1"}));
    EXPECT_TRUE(FrameIsShown(kept));
    EXPECT_TRUE(FrameIsShown(next));
    EXPECT_EQ(FrameGetUserData(kept), UI_QUEUE_NOT_QUEUED);
    EXPECT_EQ(IUiFrameQueueActive(), next);
    // A dequeued shown entry is not closed again.
    Close(queue, 10);
    EXPECT_EQ(Seen(), Lines{});
}

TEST_F(UiFrameQueueTest, Notifications) {
    const uint32_t queue = Queue(1, 0);
    const uint32_t active = Add(queue, 10);
    const uint32_t waiting = Add(queue, 11);
    Seen();
    // 8 hides without activating another.
    Notify(active, UI_QUEUE_NOTIFY_HIDE);
    EXPECT_EQ(Seen(), (Lines{"shown 0"}));
    EXPECT_FALSE(FrameIsShown(active));
    EXPECT_EQ(IUiFrameQueueActive(), active);
    EXPECT_FALSE(FrameIsShown(waiting));
    EXPECT_EQ(Notify(active, UI_QUEUE_NOTIFY_SIBLING_QUEUED), 1u);
    // 7 dequeues without hiding and activates the next.
    Notify(active, UI_QUEUE_NOTIFY_DEQUEUE_KEEP);
    EXPECT_EQ(Seen(), (Lines{"11:70", "shown 1"}));
    EXPECT_EQ(IUiFrameQueueActive(), waiting);
    // The dequeued entry went to the end of the child order.
    EXPECT_EQ(FrameGetRelative(queue, FRAME_REL_LAST_CHILD, 0), active);
    EXPECT_EQ(Notify(waiting, UI_QUEUE_NOTIFY_SIBLING_QUEUED), 0u);
    // 9 requeues a dequeued entry behind; the active one is left alone.
    Notify(active, UI_QUEUE_NOTIFY_REQUEUE);
    Notify(waiting, UI_QUEUE_NOTIFY_REQUEUE);
    EXPECT_EQ(Seen(), Lines{});
    EXPECT_EQ(Notify(waiting, UI_QUEUE_NOTIFY_SIBLING_QUEUED), 1u);
    // 6 dequeues and hides, then the requeued entry shows.
    Notify(waiting, UI_QUEUE_NOTIFY_DEQUEUE_HIDE);
    EXPECT_EQ(Seen(), (Lines{"shown 0", "10:70", "shown 1"}));
    EXPECT_EQ(IUiFrameQueueActive(), active);
    EXPECT_TRUE(FrameIsShown(active));
}

// The counter wraps from -2 to 0 and never hands out -1; the first queue
// made while none exists restarts it.
TEST_F(UiFrameQueueTest, SequenceSkipsMinusOne) {
    const uint32_t queue = Queue(1, 0);
    EXPECT_EQ(IUiFrameQueueSequence(), 0u);
    IUiFrameQueueSetSequence(0xfffffffdu);
    const uint32_t a = Add(queue, 10);
    const uint32_t b = Add(queue, 11);
    const uint32_t c = Add(queue, 12);
    EXPECT_EQ(FrameGetUserData(a), 0xfffffffeu);
    EXPECT_EQ(FrameGetUserData(b), 0u);
    EXPECT_EQ(FrameGetUserData(c), 1u);
    FrameDestroy(queue);
    EXPECT_EQ(IUiFrameQueueCount(), 0u);
    IUiFrameQueueSetSequence(55);
    Queue(2, 0);
    EXPECT_EQ(IUiFrameQueueSequence(), 0u);
}

// An entry that sets its user word to -1 while it is created stays out of
// the queue (hidden, never activated).
int UnqueuedProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSetUserData(hdr->frameId, UI_QUEUE_NOT_QUEUED);
    return FrameDefProc(hdr, param, out);
}

TEST_F(UiFrameQueueTest, SelfDestroyingQueueAndUnqueuedEntries) {
    const uint32_t queue = Queue(1, 5, UI_QUEUE_STYLE_SELF_DESTROY);
    UiPlacementItemCreate create = {0, 7, UnqueuedProc, nullptr};
    const uint32_t loose = FrameSendMessage(queue, UI_QUEUE_MSG_ADD_ENTRY, &create, nullptr);
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
    EXPECT_FALSE(FrameIsShown(loose));
    const uint32_t entry = Add(queue, 10);
    EXPECT_EQ(IUiFrameQueueActive(), entry);
    uint32_t found = 0;
    uint32_t code = 10;
    FrameSendMessage(queue, UI_QUEUE_MSG_GET_ENTRY, &code, &found);
    EXPECT_EQ(found, entry);
    FrameDestroy(entry);
    EXPECT_EQ(IUiFrameQueueActive(), 0u);
    EXPECT_EQ(IUiFrameQueueCount(), 1u);
    FrameDestroy(loose);
    EXPECT_EQ(IUiFrameQueueCount(), 0u);
}

// Anchor flags from where the container sits; its items follow them.
TEST_F(UiFrameQueueTest, ContainerAnchorsItsItems) {
    const struct {
        FramePoint pos;
        uint32_t anchor;
        FramePoint item;
    } cases[] = {
        {{10, 10}, UI_ANCHOR_LEFT | UI_ANCHOR_BOTTOM, {0, 0}},
        {{850, 450}, UI_ANCHOR_RIGHT | UI_ANCHOR_TOP, {60, 80}},
        // Nearer the middle than either edge: centred on both axes.
        {{450, 250}, 0, {30, 40}},
        {{450, 10}, UI_ANCHOR_BOTTOM, {30, 0}},
        {{10, 260}, UI_ANCHOR_LEFT, {0, 40}},
    };
    const FrameSize screen = {1000, 600};
    const uint32_t holder = FrameCreate(m_root, 0, 49, FrameDefProc, nullptr, nullptr);
    FrameSetRect(holder, {0, 0}, screen);
    for (const auto& c : cases) {
        const uint32_t container = FrameCreate(holder, 0, 50, UiPlacementContainerProc, nullptr, nullptr);
        FrameSetRect(container, {c.pos.x, c.pos.y}, {100, 100});
        const uint32_t item = UiPlacementContainerCreateItem(container, 0, 3, EntryProc, nullptr);
        EXPECT_EQ(UiPlacementContainerGetItem(container, 3), item);
        EXPECT_EQ(UiPlacementContainerGetItem(container, 4), 0u);
        FrameLayoutPass();
        FrameLayoutPass();
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(item, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(UiChooseAnchor(c.pos, {100, 100}, screen, false), c.anchor) << c.pos.x;
        EXPECT_EQ(pos.x, c.item.x) << c.pos.x << "," << c.pos.y;
        EXPECT_EQ(pos.y, c.item.y) << c.pos.x << "," << c.pos.y;
        EXPECT_EQ(size.width, 40);
        EXPECT_EQ(size.height, 20);
        uint32_t code = 3;
        FrameSendMessage(container, UI_PLACEMENT_MSG_DESTROY_ITEM, &code, nullptr);
        EXPECT_EQ(UiPlacementContainerGetItem(container, 3), 0u);
        EXPECT_ASSERTS(FrameSendMessage(container, UI_PLACEMENT_MSG_DESTROY_ITEM, &code, nullptr), "itemFrame");
        FrameDestroy(container);
    }
}

}  // namespace
