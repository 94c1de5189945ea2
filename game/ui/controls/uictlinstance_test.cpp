/*
 * Checks the message table, the object's lifetime and the close veto with an instance that only
 * records what is called on it. RecorderProc puts that instance over a tracing base class, so a
 * test can see both the operation that ran and the message that went on below. The records are
 * file-wide and cleared before each test. One test skips frames altogether and drives the template
 * on a local slot, to look at the slot itself.
 */
#include "game/ui/controls/uictlinstance.h"

#include <map>
#include <string>
#include <vector>

#include "engine/frame/frame_test.h"
#include "testsupport/vh_test.h"

namespace {

// Which operation ran, with what it was given.
struct Call {
    std::string op;
    void* arg;
    void* out;
};
std::vector<Call> s_calls;
void* s_createParam;
// Raised by the constructor and lowered by the destructor, so zero after a destroy shows that the
// object was really destroyed.
int s_live;
// What OnQueryClose answers. It is read at the time of the call, so a test can change it between
// two closes.
int s_veto;

// Overrides every operation, including the reserved ones, so a message sent to the wrong one shows
// up under that name.
class Recorder : public UiCtlInstance {
public:
    Recorder() { ++s_live; }
    ~Recorder() { --s_live; }

    void Log(const char* op, void* arg = nullptr, void* out = nullptr) { s_calls.push_back({op, arg, out}); }
    void OnUpdate(void* d) override { Log("OnUpdate", d); }
    void OnTick(void* d) override { Log("OnTick", d); }
    void OnLayerRect(void* d) override { Log("OnLayerRect", d); }
    void OnChar(void* d) override { Log("OnChar", d); }
    void OnQueryClose(void* out) override {
        Log("OnQueryClose", nullptr, out);
        if (out)
            *static_cast<int*>(out) = s_veto;
    }
    void OnPaint(void* d) override { Log("OnPaint", d); }
    void OnCreate(void* d) override {
        Log("OnCreate", d);
        // The data is the address of the create parameter, so one read gives the pointer passed to
        // FrameCreate. It is kept for the test to compare.
        s_createParam = d ? *static_cast<void**>(d) : nullptr;
    }
    void Reserved7() override { Log("Reserved7"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void OnEnable(void* d) override { Log("OnEnable", d); }
    void OnGetInsets(void* out) override { Log("OnGetInsets", nullptr, out); }
    void Reserved11() override { Log("Reserved11"); }
    void Reserved12() override { Log("Reserved12"); }
    void OnKeyDown(void* d) override { Log("OnKeyDown", d); }
    void OnKeyRemap() override { Log("OnKeyRemap"); }
    void OnLanguage(void* d) override { Log("OnLanguage", d); }
    void OnMouseDown(void* d) override { Log("OnMouseDown", d); }
    void OnMouseHover(void* d) override { Log("OnMouseHover", d); }
    void OnMouseMove(void* d) override { Log("OnMouseMove", d); }
    void OnMouseUp(void* d) override { Log("OnMouseUp", d); }
    void OnEventMessage(void* d) override { Log("OnEventMessage", d); }
    void OnNotify(void* d) override { Log("OnNotify", d); }
    void OnNotifySelf(void* d, void* out) override { Log("OnNotifySelf", d, out); }
    void OnMoved(void* d) override { Log("OnMoved", d); }
    void OnPreRender(void* d) override { Log("OnPreRender", d); }
    void OnRenderCacheDraw(void* d) override { Log("OnRenderCacheDraw", d); }
    void OnShow(void* d) override { Log("OnShow", d); }
    void OnLayout(void* d) override { Log("OnLayout", d); }
    void OnMeasure(void* d) override { Log("OnMeasure", d); }
    void OnText(void* d) override { Log("OnText", d); }
    void OnTimer(void* d) override { Log("OnTimer", d); }
};

// The recorder's procedure over trace class 1, which sees what reaches
// FrameDefProc.
int RecorderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The class query is answered before the template sees it, since it names the base class and
    // is not for the object.
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = frametest::TraceProc<1>;
        return 0;
    }
    return UiCtlInstanceRun<Recorder>(hdr, param, out);
}

class UiCtlInstanceTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Cleared after the base set-up, so nothing recorded during it counts towards a test.
        s_calls.clear();
        s_live = 0;
        s_veto = 0;
    }
    uint32_t Make() { return FrameCreate(1, 0, 0, RecorderProc, nullptr, nullptr); }
};

// Every code of the frame messages and broadcasts: the operation of its row
// runs with the message's data (the out record for 7 and 19, both for 47)
// and the message then reaches the class below with its data unchanged;
// codes without a row run nothing.
TEST_F(UiCtlInstanceTest, EachCodeRunsItsSlotAndGoesOn) {
    const std::map<uint32_t, std::string> rows = {
        {1, "OnLayerRect"},     {3, "OnChar"},           {7, "OnQueryClose"},  {8, "OnPaint"},
        {12, "OnEnable"},       {19, "OnGetInsets"},     {30, "OnKeyDown"},    {34, "OnMouseDown"},
        {35, "OnMouseHover"},   {42, "OnMouseMove"},     {44, "OnMouseUp"},    {46, "OnNotify"},
        {47, "OnNotifySelf"},   {48, "OnMoved"},         {49, "OnRenderCacheDraw"}, {50, "OnShow"},
        {51, "OnLayout"},       {52, "OnMeasure"},       {54, "OnText"},       {55, "OnTimer"},
        {60, "OnUpdate"},       {61, "OnTick"},          {63, "OnKeyRemap"},   {64, "OnLanguage"},
        {66, "OnEventMessage"}, {67, "OnPreRender"},
    };
    const uint32_t id = Make();
    Frame* frame = FrameFromId(id);
    // Zeroed stand-alone buffers serve for every code, because the operations log their addresses
    // and do not read them. Only OnQueryClose writes, putting the veto of 0 into the out buffer.
    uint32_t data[16] = {};
    uint32_t outWord[16] = {};
    for (uint32_t code = 1; code <= 80; ++code) {
        // These five make or end classes and objects, or need a real record: a create would meet a
        // full slot and a destroy would delete the object in mid-loop.
        if (code == FRAME_MSG_CLASS_INFO || code == FRAME_MSG_CLASS_REGISTER || code == FRAME_MSG_CLASS_UNREGISTER ||
            code == FRAME_MSG_CREATE || code == FRAME_MSG_DESTROY)
            continue;
        s_calls.clear();
        // Drops what creation or the previous code left in the trace, so the count of one below is
        // for this message alone.
        TakeTrace();
        IFrameSend(frame, code, data, outWord);
        const auto row = rows.find(code);
        if (row == rows.end()) {
            // The text after the check is built only when it fails, so the first call is not read
            // from an empty list.
            EXPECT_TRUE(s_calls.empty()) << "code " << code << " ran " << s_calls[0].op;
        } else {
            ASSERT_EQ(s_calls.size(), 1u) << "code " << code;
            EXPECT_EQ(s_calls[0].op, row->second) << "code " << code;
            const bool takesOut = code == FRAME_MSG_QUERY_CLOSE || code == FRAME_MSG_GET_INSETS;
            const bool takesNothing = code == FRAME_MSG_KEY_REMAP;
            // Operations that take the out record, and OnKeyRemap, which takes nothing, are logged
            // with a null argument.
            EXPECT_EQ(s_calls[0].arg, takesOut || takesNothing ? nullptr : (void*)data) << "code " << code;
            EXPECT_EQ(s_calls[0].out, takesOut || code == FRAME_MSG_NOTIFY_SELF ? (void*)outWord : nullptr)
                << "code " << code;
        }
        const std::vector<std::string> trace = TakeTrace();
        ASSERT_EQ(trace.size(), 1u) << "code " << code;
        // Finding the text at position 0 means that the trace line begins with it: class 1, this
        // frame, this code. What follows is not compared.
        EXPECT_EQ(trace[0].rfind("C1:" + std::to_string(id) + ":" + std::to_string(code), 0), 0u) << trace[0];
    }
    // The table has 28 rows: the 26 above, create and destroy.
    FrameDestroy(id);
}

// Creation makes the object (OnCreate first, with the create parameter
// record), destruction runs OnDestroy last and deletes it.
TEST_F(UiCtlInstanceTest, CreateFirstDestroyLast) {
    int createParam = 7;
    const uint32_t id = FrameCreate(1, 0, 0, RecorderProc, &createParam, nullptr);
    // Stops the test here if nothing was recorded, since reading the front of an empty list is
    // undefined.
    ASSERT_FALSE(s_calls.empty());
    EXPECT_EQ(s_calls.front().op, "OnCreate");
    EXPECT_EQ(s_createParam, &createParam);
    EXPECT_EQ(s_live, 1);
    FrameDestroy(id);
    EXPECT_EQ(s_calls.back().op, "OnDestroy");
    EXPECT_EQ(s_live, 0);
}

// The template on a class slot of its own: the object knows its frame, and
// the slot is empty after the destroy.
TEST_F(UiCtlInstanceTest, TheSlotIsEmptyAfterDestroy) {
    void* slot = nullptr;
    // A header made by hand for frame 0, with the address of a local variable as its class slot.
    // The same header is used again below with other message codes.
    FrameMsgHdr hdr = {0, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    void* createParam = nullptr;
    UiCtlInstanceRun<Recorder>(&hdr, &createParam, nullptr);
    ASSERT_TRUE(slot);
    EXPECT_EQ(UiCtlInstanceFromMsg(&hdr), slot);
    hdr.msgId = FRAME_MSG_DESTROY;
    UiCtlInstanceRun<Recorder>(&hdr, nullptr, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(s_live, 0);
    std::vector<std::string> ops;
    for (const Call& call : s_calls)
        ops.push_back(call.op);
    // The whole list is compared, so an extra call fails as well as a missing or misplaced one.
    EXPECT_EQ(ops, (std::vector<std::string>{"OnCreate", "OnDestroy"}));

    // Reading an object that is not there, or creating over one, is fatal.
    EXPECT_ASSERTS(UiCtlInstanceFromMsg(&hdr), "ptr");
    FrameMsgHdr noSlot = {0, 0, nullptr, 0, 0, 0};
    EXPECT_ASSERTS(UiCtlInstanceFromMsg(&noSlot), "hdr.param");
    // Any address that is not null will do as an occupied slot: the assertion comes before the
    // template would use it.
    int other = 0;
    slot = &other;
    hdr.msgId = FRAME_MSG_CREATE;
    EXPECT_ASSERTS(UiCtlInstanceRun<Recorder>(&hdr, &createParam, nullptr), "!*hdr.param");
}

// OnQueryClose gets the veto word: non-zero keeps the frame, zero lets it go.
TEST_F(UiCtlInstanceTest, QueryCloseVetoes) {
    const uint32_t id = Make();
    s_veto = 1;
    FrameClose(id);
    EXPECT_TRUE(FrameIsValid(id));
    bool asked = false;
    // Looks through all calls, as creating the frame has recorded others. The out pointer must be
    // there too, or the veto could not have been given.
    for (const Call& call : s_calls)
        asked |= call.op == "OnQueryClose" && call.out != nullptr;
    EXPECT_TRUE(asked);
    s_veto = 0;
    // The same frame is closed again with the answer now 0. This time it goes, and its object with
    // it.
    FrameClose(id);
    EXPECT_FALSE(FrameIsValid(id));
    EXPECT_EQ(s_live, 0);
}

}  // namespace
