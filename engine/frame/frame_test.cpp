// Frame records, ids, creation, destruction and close; class stacks,
// sending, notifications and broadcasts.
#include "engine/frame/frame_test.h"

using namespace frametest;
using Trace = std::vector<std::string>;

namespace {

// Checks frame lifetimes and message delivery by comparing recorded traces with the exact order
// expected. The cases build small trees under the root made by SetUp, mostly from TraceProc
// classes, which add one line per message they get; s_bases gives such a class a base and
// s_actions replaces its default handling. A case usually sets up, empties the trace with
// TakeTrace, performs one operation and compares what it left. These tables are shared by the
// whole program, so SetUp clears them, and TearDown drops the actions before it destroys the root,
// because many of them refer to locals of a case that has already returned.
class FrameCore : public FrameTest {};

// ---------------------------------------------------------------------------
// Ids.

TEST_F(FrameCore, IdsStartAtOneAndStayParkedUntilAPositiveTick) {
    // The fixture's root already holds id 1, so the first frame of a case gets 2.
    const uint32_t a = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    const uint32_t b = FrameCreate(0, 0, 2, nullptr, nullptr, nullptr);
    const uint32_t c = FrameCreate(0, 0, 3, nullptr, nullptr, nullptr);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(c, 4u);

    // The order matters for the end of the case: b (3) is parked before c (4), so c has to come
    // back first.
    FrameDestroy(b);
    FrameDestroy(c);
    EXPECT_FALSE(FrameIsValid(b));
    // Parked: a new frame in the same tick takes a new id.
    EXPECT_EQ(FrameCreate(0, 0, 9, nullptr, nullptr, nullptr), 5u);
    // A tick of 0 ms is no step: the ids stay parked.
    Tick(0);
    // This takes 6, which is why the first unused id at the end of the case is 7.
    EXPECT_EQ(FrameCreate(0, 0, 9, nullptr, nullptr, nullptr), 6u);
    // The next positive tick frees them; the last parked comes back first.
    Tick(16);
    // A freed id names no frame until a creation takes it, so it stays invalid after the tick.
    EXPECT_FALSE(FrameIsValid(c));
    // Freed ids come back like a stack, 4 and then 3, and once both are used the counter goes on
    // with 7.
    EXPECT_EQ(FrameCreate(0, 0, 9, nullptr, nullptr, nullptr), c);
    EXPECT_EQ(FrameCreate(0, 0, 9, nullptr, nullptr, nullptr), b);
    EXPECT_EQ(FrameCreate(0, 0, 9, nullptr, nullptr, nullptr), 7u);
}

TEST_F(FrameCore, ValidityOfIds) {
    const uint32_t a = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    const uint32_t b = FrameCreate(0, 0, 2, nullptr, nullptr, nullptr);
    FrameDestroy(b);
    // Id 1 is the root, and 99 is far above the ids handed out here, so a number out of range must
    // simply be invalid and not fail the lookup.
    struct Case { uint32_t id; bool valid; } cases[] = {
        {0, false}, {1, true}, {a, true}, {b, false /* parked */}, {99, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameIsValid(c.id), c.valid) << c.id;
    // Frees the parked ids directly, without the timers and updates that a tick would also run.
    IFrameRecycleIds();
    EXPECT_FALSE(FrameIsValid(b));  // free, no frame yet
    // FrameIsValid answers false for a dead id, but the calls that need a frame assert on it.
    EXPECT_ASSERTS(FrameFromId(b), "Validate(id)");
    EXPECT_ASSERTS(FrameAssertValid(99), "Validate(id)");
    // Zero is a caller's mistake and asserts, unlike the dead id below, which FrameDestroy accepts
    // so that a frame may be destroyed twice.
    EXPECT_ASSERTS(FrameDestroy(0), "frameId");
    FrameDestroy(b);  // a dead id is ignored
}

// ---------------------------------------------------------------------------
// Creation and destruction traces.

TEST_F(FrameCore, CreationTrace) {
    // TraceProc<1> hands this procedure back in message 4, so a frame created with class 1 gets
    // class 2 beneath it.
    s_bases[1] = TraceProc<2>;
    const uint32_t parent = FrameCreate(0, 0, 7, TraceProc<3>, nullptr, nullptr);
    // Drops the lines of the parent's own creation, so that the comparison below holds the child's
    // alone.
    TakeTrace();
    const uint32_t child = FrameCreate(parent, 0, 5, TraceProc<1>, nullptr, nullptr);
    // Messages 5 and 4 carry frame id 0 in the trace, since they are addressed to a class; from
    // message 9 on the lines name the child.
    const std::string p = std::to_string(parent), c = std::to_string(child);
    const Trace expected = {
        "C1:0:5", "C1:0:4",             // the top class, new to the program
        "C2:0:5", "C2:0:4",             // its base, new as well
        "C2:" + c + ":9", "C1:" + c + ":9",  // created base first
        "C1:" + c + ":47:" + c + ":2",  // notification 2: the child first,
        "C2:" + c + ":47:" + c + ":2",  // passed down its stack,
        "C3:" + p + ":46:" + c + ":2",  // then the parent
        "C1:" + c + ":10", "C2:" + c + ":10",
    };
    EXPECT_EQ(TakeTrace(), expected);
    // With no styles given there is neither a hidden nor a disabled bit, so the state can be
    // compared as a whole.
    EXPECT_EQ(FrameFromId(child)->state, FRAME_STATE_INITIAL | FRAME_STATE_CREATED);

    // Known procedures get message 5 no more; messages 4 and 9 as before.
    const uint32_t again = FrameCreate(parent, 0, 6, TraceProc<1>, nullptr, nullptr);
    const std::string a = std::to_string(again);
    const Trace second = {
        "C1:0:4", "C2:0:4", "C2:" + a + ":9", "C1:" + a + ":9",
        "C1:" + a + ":47:" + a + ":2", "C2:" + a + ":47:" + a + ":2",
        "C3:" + p + ":46:" + a + ":2", "C1:" + a + ":10", "C2:" + a + ":10",
    };
    // Classes 1 and 2 became known through the first child, which is still alive; apart from the
    // missing message 5 the order is unchanged.
    EXPECT_EQ(TakeTrace(), second);
}

// The creation hook sees a frame once its classes are created and before
// anyone is told of it; a class it pushes sees the creator's next sends.
TEST_F(FrameCore, TheCreationHookComesBetweenTheCreatesAndTheNotification) {
    // Static, because the hook is a lambda without captures and can reach no local of the case; it
    // is cleared first since it outlives a run of the case.
    static std::vector<uint32_t> s_hooked;
    s_hooked.clear();
    s_bases[1] = TraceProc<2>;
    const uint32_t parent = FrameCreate(0, 0, 7, TraceProc<3>, nullptr, nullptr);
    // Writes its own line into the shared trace, so its place among the messages can be compared
    // as well.
    IFrameSetCreateHook([](uint32_t id) {
        s_trace.push_back("hook:" + std::to_string(id));
        s_hooked.push_back(id);
        // True for the child only, as the creator has just class 3; so class 4 is pushed on one of
        // the two hooked frames.
        if (FrameHasClass(id, TraceProc<1>))
            FrameSubclass(id, TraceProc<4>, 0);
    });
    TakeTrace();
    uint32_t child = 0;
    // Runs inside the creation of the creator below. The parent has class 3 too, but it was
    // created before this action was set.
    s_actions[{3, FRAME_MSG_CREATE}] = [&](const FrameMsgHdr* hdr, void*, void*) {
        // A creator that sends to its new child at once.
        child = FrameCreate(hdr->frameId, 0, 5, TraceProc<1>, nullptr, nullptr);
        // Class 4 was pushed by the hook before FrameCreate returned, so this first send must
        // already pass through it.
        FrameSendMessage(child, FRAME_MSG_EX, nullptr, nullptr);
        return 1;
    };
    // The child is created completely within this frame's message 9, so the hook hears of the
    // child before it hears of the creator.
    const uint32_t creator = FrameCreate(parent, 0, 8, TraceProc<3>, nullptr, nullptr);
    // Removed before the last creation of the case, whose frame has class 1 and would otherwise
    // add a third id to s_hooked.
    IFrameSetCreateHook(nullptr);
    // Here p is the creator and not the frame called parent, which shows up only once, receiving
    // message 46 near the end.
    const std::string p = std::to_string(creator), c = std::to_string(child);
    const Trace expected = {
        "C3:0:4", "C3:" + p + ":9",             // the creator's create runs...
        "C1:0:5", "C1:0:4", "C2:0:5", "C2:0:4", "C2:" + c + ":9", "C1:" + c + ":9",
        "hook:" + c, "C4:0:5", "C4:" + c + ":9",  // the child's classes, then the hook
        "C4:" + c + ":47:" + c + ":2", "C1:" + c + ":47:" + c + ":2", "C2:" + c + ":47:" + c + ":2",
        "C3:" + p + ":46:" + c + ":2",
        "C4:" + c + ":10", "C1:" + c + ":10", "C2:" + c + ":10",
        "C4:" + c + ":70", "C1:" + c + ":70", "C2:" + c + ":70",  // ...whose send the pushed class sees
        "hook:" + p,                            // the creator's own turn
        "C3:" + p + ":47:" + p + ":2", "C3:" + std::to_string(parent) + ":46:" + p + ":2", "C3:" + p + ":10",
    };
    EXPECT_EQ(TakeTrace(), expected);
    // The inner frame comes first, because the creator's hook call waits until its message 9 has
    // returned.
    EXPECT_EQ(s_hooked, (std::vector<uint32_t>{child, creator}));
    // Removed: no more calls.
    FrameCreate(parent, 0, 9, TraceProc<1>, nullptr, nullptr);
    EXPECT_EQ(s_hooked.size(), 2u);
}

TEST_F(FrameCore, DestructionTrace) {
    s_bases[1] = TraceProc<2>;
    const uint32_t parent = FrameCreate(0, 0, 7, TraceProc<3>, nullptr, nullptr);
    // The tree is parent with first and second, and second with grandchild. Each frame has a
    // different top class, so the trace lines show whose turn it is.
    const uint32_t first = FrameCreate(parent, 0, 1, TraceProc<1>, nullptr, nullptr);
    const uint32_t second = FrameCreate(parent, 0, 2, TraceProc<4>, nullptr, nullptr);
    const uint32_t grandchild = FrameCreate(second, 0, 1, TraceProc<5>, nullptr, nullptr);
    TakeTrace();
    // Notification 3 once, before the children; the children go last first,
    // each before its parent's message 11; classes top first.
    s_actions[{3, FRAME_MSG_NOTIFY}] = [](const FrameMsgHdr* hdr, void* param, void* out) {
        return FrameDefProc(hdr, param, out);
    };
    FrameDestroy(parent);
    const std::string p = std::to_string(parent), f = std::to_string(first),
                      s = std::to_string(second), g = std::to_string(grandchild);
    // Second was created last and goes first; its grandchild is finished with message 11 before
    // second gets its own. A frame's notification goes to its direct parent, so the one from the
    // grandchild reaches class 4 and not class 3.
    const Trace expected = {
        "C3:" + p + ":47:" + p + ":3",
        "C4:" + s + ":47:" + s + ":3", "C3:" + p + ":46:" + s + ":3",
        "C5:" + g + ":47:" + g + ":3", "C4:" + s + ":46:" + g + ":3",
        "C5:" + g + ":11",
        "C4:" + s + ":11",
        "C1:" + f + ":47:" + f + ":3", "C2:" + f + ":47:" + f + ":3",
        "C3:" + p + ":46:" + f + ":3",
        "C1:" + f + ":11", "C2:" + f + ":11",
        "C3:" + p + ":11",
    };
    EXPECT_EQ(TakeTrace(), expected);
    for (uint32_t id : {parent, first, second, grandchild})
        EXPECT_FALSE(FrameIsValid(id));
    // Only the root is left, so the whole tree has gone and not just the frame that was named.
    EXPECT_EQ(IFrameCount(), 1u);
}

TEST_F(FrameCore, DestroyFromDestroyingNotificationStopsTheOuterDestruction) {
    const uint32_t parent = FrameCreate(0, 0, 7, TraceProc<3>, nullptr, nullptr);
    const uint32_t child = FrameCreate(parent, 0, 1, TraceProc<1>, nullptr, nullptr);
    // The parent answers the news of a destruction by destroying the same frame again, while the
    // first FrameDestroy is still running.
    s_actions[{3, FRAME_MSG_NOTIFY}] = [](const FrameMsgHdr*, void* param, void*) {
        auto* notify = static_cast<FrameMsgNotify*>(param);
        // The handler receives every notification sent to the parent, so it has to pick out this
        // one.
        if (notify->notifyId == FRAME_NOTIFY_DESTROYING)
            FrameDestroy(notify->frameId);
        return 0;
    };
    TakeTrace();
    FrameDestroy(child);
    const std::string p = std::to_string(parent), c = std::to_string(child);
    // One notification 3 and one message 11: the nested call does not announce the frame again,
    // and its class is not destroyed twice.
    const Trace expected = {
        "C1:" + c + ":47:" + c + ":3", "C3:" + p + ":46:" + c + ":3",  // once only
        "C1:" + c + ":11",
    };
    EXPECT_EQ(TakeTrace(), expected);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_TRUE(FrameIsValid(parent));
}

TEST_F(FrameCore, DestroyChildrenKeepsTheFrame) {
    const uint32_t parent = FrameCreate(0, 0, 7, TraceProc<3>, nullptr, nullptr);
    // Frames without a procedure are enough here, as the case looks at the tree and not at
    // messages.
    const uint32_t a = FrameCreate(parent, 0, 1, nullptr, nullptr, nullptr);
    const uint32_t b = FrameCreate(parent, 0, 2, nullptr, nullptr, nullptr);
    FrameDestroyChildren(parent);
    EXPECT_TRUE(FrameIsValid(parent));
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
    // Zero means there is no such relative; the destroyed children must be unlinked from the
    // parent as well as dead.
    EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_FIRST_CHILD, 0), 0u);
}

TEST_F(FrameCore, StartStateFollowsTheFinalStyles) {
    struct Case {
        uint32_t styles;
        uint32_t set;    // styles a class sets in message 4
        uint32_t clear;  // styles it clears
        uint32_t state;  // start bits expected
    } cases[] = {
        {0, 0, 0, 0},
        {FRAME_STYLE_HIDDEN, 0, 0, FRAME_STATE_HIDDEN},
        {FRAME_STYLE_DISABLED, 0, 0, FRAME_STATE_DISABLED},
        {FRAME_STYLE_HIDDEN, 0, FRAME_STYLE_HIDDEN, 0},
        {0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED, 0, FRAME_STATE_HIDDEN | FRAME_STATE_DISABLED},
    };
    for (const Case& c : cases) {
        // Message 4 comes before the start state is worked out, so a class can still change the
        // styles through the pointer. The row is captured by value, so the stored action does not
        // depend on the loop variable.
        s_actions[{1, FRAME_MSG_CLASS_INFO}] = [c](const FrameMsgHdr*, void* param, void*) {
            auto* info = static_cast<FrameMsgClassInfo*>(param);
            *info->styles = (*info->styles | c.set) & ~c.clear;
            return 0;
        };
        const uint32_t id = FrameCreate(0, c.styles, 1, TraceProc<1>, nullptr, nullptr);
        // The mask leaves out the created and initial bits. In the fourth row the creator asks for
        // hidden and the class clears it, so 0 is expected; in the last row the class adds both
        // styles itself and both bits appear.
        EXPECT_EQ(FrameFromId(id)->state & (FRAME_STATE_HIDDEN | FRAME_STATE_DISABLED), c.state)
            << c.styles << " " << c.set << " " << c.clear;
        FrameDestroy(id);
    }
}

TEST_F(FrameCore, CreateParametersAndClassFlagsReachTheirClasses) {
    int top = 1, base = 2;
    // Sets the base itself, as s_bases is empty in this case, and gives it other flags and another
    // parameter than the top class has.
    s_actions[{1, FRAME_MSG_CLASS_INFO}] = [&](const FrameMsgHdr*, void* param, void*) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        EXPECT_EQ(info->createParam, &top);
        // The base's parameter starts out as that of the class above, so a class that leaves it
        // alone passes its own parameter down.
        EXPECT_EQ(*info->baseCreateParam, &top);
        *info->baseProc = TraceProc<2>;
        *info->baseFlags = 0x40;
        *info->baseCreateParam = &base;
        return 0;
    };
    std::vector<std::pair<void*, uint32_t>> created;
    for (int cls : {1, 2}) {
        // In message 9 the param points at the create parameter and is not the parameter itself,
        // hence the extra dereference.
        s_actions[{cls, FRAME_MSG_CREATE}] = [&created](const FrameMsgHdr* hdr, void* param, void*) {
            created.push_back({*static_cast<void**>(param), hdr->classFlags});
            return 0;
        };
    }
    const uint32_t id = FrameCreate(0, 0, 1, TraceProc<1>, &top, nullptr);
    // Stops the case if a create is missing, since the next lines index both entries.
    ASSERT_EQ(created.size(), 2u);
    // The base is created first, with the pointer and the flags 0x40 its subclass chose. The
    // comparison is exact, so CLASS_FLAG_DISPATCHABLE must not show in the header during the
    // create.
    EXPECT_EQ(created[0], std::make_pair((void*)&base, 0x40u));
    EXPECT_EQ(created[1], std::make_pair((void*)&top, 0u));
    // The question covers the whole stack: class 2 is found although class 1 lies above it.
    EXPECT_TRUE(FrameHasClass(id, TraceProc<2>));
    EXPECT_FALSE(FrameHasClass(id, TraceProc<3>));
}

TEST_F(FrameCore, ClassSeesItsOwnSendsDuringCreateButNotTheClassAbove) {
    s_bases[1] = TraceProc<2>;
    // The base sends from inside its own message 9, when class 1 above it has not been created
    // yet.
    s_actions[{2, FRAME_MSG_CREATE}] = [](const FrameMsgHdr* hdr, void*, void*) {
        FrameSendMessage(hdr->frameId, FRAME_MSG_EX, nullptr, nullptr);
        return 0;
    };
    const uint32_t id = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    const std::string f = std::to_string(id);
    const Trace trace = TakeTrace();
    // Message 70 appears once, for class 2: the sender is reachable during its own create, while
    // class 1 is left out until its message 9 has come.
    const Trace expected = {"C1:0:5", "C1:0:4", "C2:0:5", "C2:0:4", "C2:" + f + ":9",
                            "C2:" + f + ":70", "C1:" + f + ":9", "C1:" + f + ":47:" + f + ":2",
                            "C2:" + f + ":47:" + f + ":2", "C1:" + f + ":10", "C2:" + f + ":10"};
    EXPECT_EQ(trace, expected);
}

TEST_F(FrameCore, UnregisterArrivesWhenTheLastFrameGoes) {
    // Two frames share class 1 and one has class 2, so that a class with several frames can be
    // told from one with a single frame.
    const uint32_t a = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    const uint32_t b = FrameCreate(0, 0, 2, TraceProc<2>, nullptr, nullptr);
    FrameCreate(0, 0, 3, TraceProc<1>, nullptr, nullptr);
    FrameDestroy(a);
    FrameDestroy(b);
    // Anything the two destructions traced is dropped; both messages 6 must still come after this
    // point, when the last frame of all has gone.
    TakeTrace();
    IFrameDestroy(root);
    // TearDown destroys the root only if this pointer is set, so it has to be cleared after
    // destroying it here.
    root = nullptr;
    Trace trace = TakeTrace();
    // The two 6s come last, from the end of the registry (sorted by address).
    ASSERT_GE(trace.size(), 2u);
    const Trace last(trace.end() - 2, trace.end());
    // The addresses of the procedures depend on the build, so the order is worked out: the
    // registry is walked from its end, and the higher address comes first.
    const bool oneFirst = (uintptr_t)TraceProc<1> > (uintptr_t)TraceProc<2>;
    const Trace expected = oneFirst ? Trace{"C1:0:6", "C2:0:6"} : Trace{"C2:0:6", "C1:0:6"};
    EXPECT_EQ(last, expected);
    // Class 1 had two frames but is unregistered once.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "C1:0:6"), 1);
}

// ---------------------------------------------------------------------------
// Close.

TEST_F(FrameCore, CloseAsksTheFrameAndThenItsParent) {
    struct Case {
        int frameVeto, parentVeto;
        bool destroyInQuery;
        int result;  // of IFrameClose
        bool parentAsked;
    } cases[] = {
        {0, 0, false, 1, true},
        {1, 0, false, 0, false},
        {0, 1, false, 0, true},
        {0, 0, true, 1, false},  // gone while asking: closed, parent never asked
    };
    for (const Case& c : cases) {
        const uint32_t parent = FrameCreate(0, 0, 7, TraceProc<3>, nullptr, nullptr);
        const uint32_t child = FrameCreate(parent, 0, 1, TraceProc<1>, nullptr, nullptr);
        // The answer goes out through an int, where nonzero refuses the close. The third kind of
        // row destroys the frame while it is being asked.
        s_actions[{1, FRAME_MSG_QUERY_CLOSE}] = [c](const FrameMsgHdr* hdr, void*, void* out) {
            *static_cast<int*>(out) = c.frameVeto;
            if (c.destroyInQuery)
                FrameDestroy(hdr->frameId);
            return 0;
        };
        bool asked = false;
        s_actions[{3, FRAME_MSG_NOTIFY}] = [&asked, c](const FrameMsgHdr*, void* param, void*) {
            auto* notify = static_cast<FrameMsgNotify*>(param);
            // Needed for the last row: destroying the child inside the query also notifies the
            // parent, and that must not count as being asked.
            if (notify->notifyId == FRAME_NOTIFY_CLOSE) {
                asked = true;
                *static_cast<int*>(notify->out) = c.parentVeto;
            }
            return 0;
        };
        // The result is 1 if the frame is closed by the end of the call, also when its own handler
        // destroyed it.
        EXPECT_EQ(IFrameClose(FrameFromId(child)), c.result);
        EXPECT_EQ(asked, c.parentAsked);
        // The child survives exactly when the close was refused.
        EXPECT_EQ(FrameIsValid(child), c.result == 0);
        // The actions go before the pass ends, because one of them refers to asked, which dies
        // with the pass, and the next pass creates frames of the same classes.
        s_actions.clear();
        FrameDestroy(parent);
    }
}

// ---------------------------------------------------------------------------
// Sending and the default procedure.

TEST_F(FrameCore, MessagesWalkDownTheStack) {
    // Four classes; each but the base passes the message on, the base answers.
    s_bases[1] = TraceProc<2>;
    // Each class names the next as its base, so the stack from the top is 1, 2, 3, 4, with class 4
    // at index 0.
    s_bases[2] = TraceProc<3>;
    s_bases[3] = TraceProc<4>;
    std::vector<uint32_t> indexes;
    for (int cls : {1, 2, 3}) {
        s_actions[{cls, FRAME_MSG_EX}] = [&indexes](const FrameMsgHdr* hdr, void* p, void* o) {
            // The header's reserved field carries the index of the class being called, which shows
            // how far down FrameDefProc has moved.
            indexes.push_back(hdr->reserved);
            return FrameDefProc(hdr, p, o);
        };
    }
    s_actions[{4, FRAME_MSG_EX}] = [&indexes](const FrameMsgHdr* hdr, void* p, void* o) {
        indexes.push_back(hdr->reserved);
        EXPECT_EQ(FrameDefProc(hdr, p, o), 0);  // below the base: nothing
        return 42;
    };
    const uint32_t id = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    // The base's 42 comes back through three FrameDefProc calls, so each class above returned the
    // result it got from below.
    EXPECT_EQ(FrameSendMessage(id, FRAME_MSG_EX, nullptr, nullptr), 42);
    // Four classes are called from index 3 down to 0, each of them once.
    EXPECT_EQ(indexes, (std::vector<uint32_t>{3, 2, 1, 0}));
    // The root has no classes.
    EXPECT_EQ(FrameSendMessage(1, FRAME_MSG_EX, nullptr, nullptr), 0);
    // Codes below FRAME_MSG_EX are kept from the public send; the internal one takes them but
    // refuses the create message.
    EXPECT_ASSERTS(FrameSendMessage(id, FRAME_MSG_EX - 1, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    EXPECT_ASSERTS(IFrameSend(FrameFromId(id), FRAME_MSG_CREATE, nullptr, nullptr),
                   "msgId != FRAME_MSG_CREATE");
}

TEST_F(FrameCore, SubclassesInstallAndLeave) {
    const uint32_t id = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    TakeTrace();
    // The new class goes on top of the stack, and the return value is its index: 0 is class 1, so
    // this is 1.
    const uint32_t index = FrameSubclass(id, TraceProc<2>, 0x10);
    EXPECT_EQ(index, 1u);
    const std::string f = std::to_string(id);
    // A class added later gets 5 and 9 only. It is not asked for a base with message 4, and there
    // is no notification and no message 10, as the frame was finished before.
    EXPECT_EQ(TakeTrace(), (Trace{"C2:0:5", "C2:" + f + ":9"}));
    FrameSendMessage(id, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(TakeTrace(), (Trace{"C2:" + f + ":70", "C1:" + f + ":70"}));

    // The third argument is set and the fourth cleared: flags 0x10 become 0x4, and the
    // dispatchable flag, which callers may not set, stays.
    FrameSetClassFlags(id, TraceProc<2>, 0x4, 0x10);
    EXPECT_EQ(FrameFromId(id)->msg.m_classes[1].classFlags, CLASS_FLAG_DISPATCHABLE | 0x4);
    EXPECT_ASSERTS(FrameSetClassFlags(id, TraceProc<2>, CLASS_FLAG_DISPATCHABLE, 0),
                   "!(set & CLASS_FLAG_DISPATCHABLE)");

    // Replacing the class: the old one is destroyed, the new one created.
    EXPECT_EQ(FrameSetSubclass(id, 1, TraceProc<3>, 0), 0);
    EXPECT_EQ(TakeTrace(), (Trace{"C2:" + f + ":11", "C3:0:5", "C3:" + f + ":9"}));
    // Only the top class can be taken off, so index 0 asserts while two classes are there.
    EXPECT_ASSERTS(FrameUnsubclass(id, 0), "index == m_classes.Count() - 1");
    // Taking a class off sends it nothing, not even message 11, unlike the replacement above.
    FrameUnsubclass(id, 1);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_FALSE(FrameHasClass(id, TraceProc<3>));
    FrameSendMessage(id, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(TakeTrace(), (Trace{"C1:" + f + ":70"}));

    // A slot with instance data cannot be replaced.
    static int data;
    // Stands in for data that a class keeps in its slot; replacing the class would lose the
    // pointer.
    FrameFromId(id)->msg.m_classes[0].param = &data;
    EXPECT_ASSERTS(FrameSetSubclass(id, 0, TraceProc<3>, 0), "!m_classes[index].param");
    // Put back before TearDown destroys the frame, since the pointer was never set by the class.
    FrameFromId(id)->msg.m_classes[0].param = nullptr;
}

// ---------------------------------------------------------------------------
// Notifications.

TEST_F(FrameCore, Notifications) {
    const uint32_t parent = FrameCreate(0, 0, 7, TraceProc<3>, nullptr, nullptr);
    const uint32_t child = FrameCreate(parent, 0, 4, TraceProc<1>, nullptr, nullptr);
    int answer = 0;
    s_actions[{3, FRAME_MSG_NOTIFY}] = [](const FrameMsgHdr*, void* param, void*) {
        auto* notify = static_cast<FrameMsgNotify*>(param);
        // The code is the third argument of the child's FrameCreate, by which a parent can tell
        // its children apart.
        EXPECT_EQ(notify->childCode, 4u);
        if (notify->out)
            *static_cast<int*>(notify->out) = 5;
        return 0;
    };
    TakeTrace();
    // The parent writes through the notifier's own out pointer, so its 5 lands in answer.
    FrameNotifyParent(child, FRAME_NOTIFY_EX, nullptr, &answer);
    EXPECT_EQ(answer, 5);
    // Two lines: message 47 to the child itself and then 46 to the parent.
    EXPECT_EQ(TakeTrace().size(), 2u);

    // Handled by the notifier itself: the parent never hears it.
    s_actions[{1, FRAME_MSG_NOTIFY_SELF}] = [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<int*>(out) = 1;
        return 0;
    };
    FrameNotifyParent(child, FRAME_NOTIFY_EX, nullptr, nullptr);
    EXPECT_EQ(TakeTrace().size(), 1u);

    // Destroyed by its own handler: neither.
    s_actions[{1, FRAME_MSG_NOTIFY_SELF}] = [](const FrameMsgHdr* hdr, void*, void*) {
        FrameDestroy(hdr->frameId);
        return 0;
    };
    FrameNotifyParent(child, FRAME_NOTIFY_EX + 1, nullptr, nullptr);
    // The destruction leaves lines of its own in the trace, so only the one that must be absent is
    // looked for.
    for (const std::string& line : TakeTrace())
        EXPECT_NE(line, "C3:" + std::to_string(parent) + ":46:" + std::to_string(child) + ":7");
    EXPECT_FALSE(FrameIsValid(child));
    // The lower ids are the frame system's own, such as the destroying notification, and callers
    // cannot send them.
    EXPECT_ASSERTS(FrameNotifyParent(parent, FRAME_NOTIFY_EX - 1, nullptr, nullptr),
                   "notifyId >= FRAME_NOTIFY_EX");
}

// ---------------------------------------------------------------------------
// Broadcasts.

TEST_F(FrameCore, BroadcastsGoInRegistrationOrder) {
    s_quiet = {};
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 4; ++i)
        ids.push_back(FrameCreate(0, 0, i, TraceProc<1>, nullptr, nullptr));
    // The order differs from that of creation, so the trace shows which of the two a broadcast
    // follows. Registering ids[2] again neither moves it nor adds a second delivery.
    FrameRegisterBroadcast(ids[2], 100);
    FrameRegisterBroadcast(ids[0], 100);
    FrameRegisterBroadcast(ids[3], 100);
    FrameRegisterBroadcast(ids[2], 100);  // twice: once
    FrameRegisterBroadcast(ids[1], 101);
    TakeTrace();
    FrameBroadcastMessage(100, nullptr, nullptr);
    auto line = [](uint32_t id) { return "C1:" + std::to_string(id) + ":100"; };
    EXPECT_EQ(TakeTrace(), (Trace{line(ids[2]), line(ids[0]), line(ids[3])}));
    FrameBroadcastMessage(102, nullptr, nullptr);  // nobody registered
    EXPECT_TRUE(TakeTrace().empty());

    // During delivery: a frame registered now waits for the next broadcast; a
    // frame unregistered or destroyed before its turn is skipped.
    const uint32_t late = ids[1];
    const uint32_t gone = ids[0];
    const uint32_t off = ids[3];
    // Only ids[2] acts, and it is the first to be served, so the others are still waiting when the
    // list changes.
    s_actions[{1, 100}] = [&](const FrameMsgHdr* hdr, void*, void*) {
        if (hdr->frameId == ids[2]) {
            FrameRegisterBroadcast(late, 100);
            FrameUnregisterBroadcast(off, 100);
            FrameDestroy(gone);
        }
        return 0;
    };
    FrameBroadcastMessage(100, nullptr, nullptr);
    const std::string g = std::to_string(gone);
    // The destroyed frame leaves only its farewell lines; neither it nor the unregistered one gets
    // message 100.
    EXPECT_EQ(TakeTrace(), (Trace{line(ids[2]), "C1:" + g + ":47:" + g + ":3", "C1:" + g + ":11"}));
    FrameBroadcastMessage(100, nullptr, nullptr);
    // The handler runs its three calls again and they change nothing: late is registered already,
    // off is not, and a dead id is ignored.
    EXPECT_EQ(TakeTrace(), (Trace{line(ids[2]), line(late)}));
    EXPECT_ASSERTS(FrameBroadcastMessage(FRAME_MSG_TICK, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
}

}  // namespace
