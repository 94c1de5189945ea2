// Devices, frames and render queues on the recording back end: the records
// each operation sends, byte for byte, and when.
#include <cstring>
#include <string>

#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"

using namespace grtest;

namespace {

using GetTitleProc = const char* (*)(uint32_t);

// Every bit but bit 19 (0x80000). Both a new device and a change of mode leave this word pending,
// and the record below is what the back end gets when it is applied.
constexpr uint32_t APPLY_ALL = 0xFFF7FFFF;
// A record is written here as 32-bit words: its length in bytes, its type, then its payload. Three
// words make the 12.
const W APPLY_ALL_RECORD = {12, DDI_CMD_APPLY_CHANGES, APPLY_ALL};

// The tests read back what the recorder rec took in: Words(n) gives the records of back-end call n
// as words, Types(n) just their types. One call can carry several records, so the call count shows
// when something was sent and the records show what was sent.
class GrDeviceTest : public GrTest {};

// Follows a device from creation to its first finished frame. Creation sends a single record and
// applies nothing; the full pending word goes out when the first clear opens a sub-frame.
TEST_F(GrDeviceTest, CreationSendsTheQueryTableAndTheFirstSubFrameAppliesEverything) {
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 3, nullptr);
    ASSERT_TRUE(handle);
    m_handles.push_back(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    EXPECT_EQ(GrDeviceFromHandle(nullptr), device);  // the first device is the default
    EXPECT_EQ(GrDeviceGetDefaultId(), GrDeviceGetId(device));

    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].device, GrDeviceGetId(device));
    const auto records = CRecordingDdi::Records(rec.calls[0].bytes);
    ASSERT_EQ(records.size(), 1u);
    const auto create = DdiCmdRead<DdiCmdCreateDevice>(records[0].data());
    // The length in the header must cover the whole struct, because the header's byte count is
    // what delimits records in a buffer.
    EXPECT_EQ(create.hdr.bytes, sizeof(DdiCmdCreateDevice));
    EXPECT_EQ(create.hdr.type, DDI_CMD_CREATE_DEVICE);
    EXPECT_EQ(create.adapter, 3u);
    ASSERT_EQ(create.queries, rec.queries);
    ASSERT_TRUE(rec.queries->slot[DDI_QUERY_DEVICE_GET_TITLE]);
    // Query slots hold untyped procedures, so the test casts the slot back to its real signature
    // before calling it, as a back end has to.
    auto getTitle = reinterpret_cast<GetTitleProc>(rec.queries->slot[DDI_QUERY_DEVICE_GET_TITLE]);
    // A device whose title was not set still answers with a string, so a caller of this slot gets
    // text and not null here.
    EXPECT_STREQ(getTitle(GrDeviceGetId(device)), "Untitled");
    EXPECT_EQ(IGrDeviceGetPending(device), APPLY_ALL);

    rec.Clear();
    const GrColor color{0xFF336699};
    // The clear opens the sub-frame, which sends the pending changes in a call of their own. The
    // clear record itself stays queued, which is why there is one call here and not two.
    GrDeviceClear(device, GR_CLEAR_COLOR, &color);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(Words(0), Records{APPLY_ALL_RECORD});
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);

    // Ending the frame sends the waiting clear, followed by the two records that EndFrame adds, in
    // one buffer.
    GrDeviceEndFrame(device);
    ASSERT_EQ(rec.calls.size(), 2u);
    const Records frame = Words(1);
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[0], (W{16, DDI_CMD_CLEAR, GR_CLEAR_COLOR, 0xFF336699}));
    EXPECT_EQ(frame[1][1], DDI_CMD_PERF_GRAPH);  // the frame-time graph's sample
    EXPECT_EQ(frame[2], (W{12, DDI_CMD_END_FRAME, 0}));

    // The title comes in as wide characters and is kept as UTF-8: U+00E9 becomes the two bytes C3
    // A9. With the frame ended, the change waits as a pending bit.
    GrDeviceSetTitle(device, L"Varnholt \u00e9");
    EXPECT_STREQ(getTitle(GrDeviceGetId(device)), "Varnholt \xc3\xa9");
    EXPECT_EQ(IGrDeviceGetPending(device), GR_PENDING_TITLE);
}

// Each mode has its own row of metrics. A write to a row that is not current is stored quietly,
// while a write to the current row raises pending bits, and switching modes raises the full word.
TEST_F(GrDeviceTest, MetricsRaiseTheirPendingBitOnlyOnTheCurrentMode) {
    GrDevice* device = NewDevice();
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    // Validate applies what the mode change raised, so the checks below start from an empty
    // pending word.
    EXPECT_TRUE(GrDeviceValidate(device));
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);

    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, 3, 60);
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, 3), 60u);
    EXPECT_EQ(GrDeviceGetMetric(device, 3), 0u);  // windowed holds none

    // One metric can raise several bits: 0x82400 is 0x80000 + 0x2000 + 0x400. The first of these
    // is the bit that APPLY_ALL leaves out.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 16, 1);
    EXPECT_EQ(IGrDeviceGetPending(device), 0x82400u);
    // Reading a metric of the current mode is not a pure read: it sends pending changes first, so
    // the answer reflects what was applied. Code that reads a metric must expect back-end traffic.
    EXPECT_EQ(GrDeviceGetMetric(device, 16), 1u);  // the query applied the change
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);

    GrDeviceSetMode(device, GR_MODE_WINDOWED);  // the same mode: nothing changes
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    EXPECT_EQ(IGrDeviceGetPending(device), APPLY_ALL);
    // The 60 written while the windowed mode was current was kept in the fullscreen row, and shows
    // now that this row is the current one.
    EXPECT_EQ(GrDeviceGetMetric(device, 3), 60u);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_SHADER_QUALITY), 3u);  // the default

    // These two metrics may be read but not set. EXPECT_ASSERTS matches the text of the failed
    // condition, so rewording the assertion in the device breaks the test.
    EXPECT_ASSERTS(GrDeviceSetModeMetric(device, 0, GR_METRIC_TEXTURE_MAX_CX, 1),
                   "metric != GR_METRIC_TEXTURE_MAX_CX");
    EXPECT_ASSERTS(GrDeviceSetModeMetric(device, 0, GR_METRIC_TEXTURE_MAX_CY, 1),
                   "metric != GR_METRIC_TEXTURE_MAX_CY");
}

// A new device has no mode, so there is no row to read from and each metric answers 0, with no
// index taken from GR_MODE_NONE.
TEST_F(GrDeviceTest, NoCurrentModeAnswersZeroForEveryMetric) {
    GrDevice* device = NewDevice();
    for (uint32_t metric = 0; metric < GR_METRICS; ++metric)
        EXPECT_EQ(GrDeviceGetMetric(device, metric), 0u) << metric;
    EXPECT_EQ(GrDeviceGetMode(device), uint32_t(GR_MODE_NONE));
    // The shader-quality getter differs from the plain metric query: without a mode it falls back
    // to 3, where the loop above got 0 for the same metric.
    EXPECT_EQ(GrDeviceGetShaderQuality(GrDeviceGetId(device)), 3u);
}

// Fog, viewport and clip planes queue their records whether or not a frame is open. Outside one
// the records carry flag 0 and the settings also raise pending bits; inside one they carry flag 1
// and raise none.
TEST_F(GrDeviceTest, SettingsOutsideAFrameGoOutWithTheNextApply) {
    GrDevice* device = QuietDevice();
    const GrColor fog{0x80102030};
    GrDeviceSetFog(device, &fog, 10.0f, 200.0f);
    const float viewport[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    GrDeviceSetViewport(device, viewport);
    GrDeviceSetClipPlanes(device, 0, nullptr);
    // Three settings raise three bits: 0x40000 + 0x40 + 0x2. No call has been made yet, since a
    // setting alone does not open a frame.
    EXPECT_EQ(IGrDeviceGetPending(device), 0x40042u);
    EXPECT_TRUE(rec.calls.empty());

    const GrColor black{0};
    GrDeviceClear(device, 1, &black);
    ASSERT_EQ(rec.calls.size(), 1u);
    // The queued settings travel in the same buffer as the apply record and ahead of it, so the
    // back end has the new values before it is told to apply them. The clear is not here; it waits
    // in its queue.
    EXPECT_EQ(Words(0), (Records{
                            {24, DDI_CMD_FOG, 0x80102030, RecDdiFloatBits(10), RecDdiFloatBits(200), 0},
                            {28, DDI_CMD_VIEWPORT, 0, RecDdiFloatBits(0.25f), RecDdiFloatBits(0.5f),
                             RecDdiFloatBits(1), 0},
                            {16, DDI_CMD_CLIP_PLANES, 0, 0},
                            {12, DDI_CMD_APPLY_CHANGES, 0x40042},
                        }));
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);

    // Inside the frame the same records carry flag 1 and raise nothing.
    const float planes[2][4] = {{1, 0, 0, -5}, {0, 1, 0, 2}};
    GrDeviceSetClipPlanes(device, 2, planes);
    GrDeviceSetHaze(device, 50.0f, 100.0f);
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);
    EXPECT_TRUE(GrDeviceEndSubFrame(device));
    const Records sub = Words(1);
    // The first record of this call is the clear left over from above, so the two settings made
    // inside the frame are records 1 and 2.
    ASSERT_EQ(sub.size(), 3u);
    // The length depends on the plane count: four words of header, flag and count make 16 bytes,
    // and two planes of four floats make 32, together 48. With no planes, as above, the record is
    // 16 bytes.
    EXPECT_EQ(sub[1], (W{48, DDI_CMD_CLIP_PLANES, 1, 2, RecDdiFloatBits(1), 0, 0,
                         RecDdiFloatBits(-5), 0, RecDdiFloatBits(1), 0, RecDdiFloatBits(2)}));
    EXPECT_EQ(sub[2], (W{20, DDI_CMD_HAZE, RecDdiFloatBits(50), RecDdiFloatBits(100), 1}));
}

// The rectangle is x0, y0, x1, y1 as fractions of the target. Each case breaks one condition and
// keeps the others, so a case can match just its own assertion. The conditions allow equality, so
// a viewport of zero width or height passes.
TEST_F(GrDeviceTest, ViewportOutsideTheTargetIsFatal) {
    GrDevice* device = QuietDevice();
    const struct {
        float rect[4];
        const char* text;
    } cases[] = {
        {{-0.1f, 0, 1, 1}, "viewport.x0 >= 0"},
        {{0, -0.1f, 1, 1}, "viewport.y0 >= 0"},
        {{0.5f, 0, 0.4f, 1}, "viewport.x1 >= viewport.x0"},
        {{0, 0.5f, 1, 0.4f}, "viewport.y1 >= viewport.y0"},
        {{0, 0, 1.1f, 1}, "viewport.x1 <= 1"},
        {{0, 0, 1, 1.1f}, "viewport.y1 <= 1"},
    };
    for (const auto& c : cases)
        EXPECT_ASSERTS(GrDeviceSetViewport(device, c.rect), c.text);
}

// The back end does not know the state stack. Popping therefore has to send the fog and haze of
// the entry that becomes current again, or the back end would keep drawing with the popped values.
TEST_F(GrDeviceTest, PopStateResendsFogAndHazeOfTheEntryBelow) {
    GrDevice* device = QuietDevice();
    const GrColor first{0xFF0000FF}, second{0xFF00FF00};
    GrDeviceSetFog(device, &first, 1, 2);
    GrDeviceSetHaze(device, 3, 4);
    GrDevicePushState(device);
    GrDeviceSetFog(device, &second, 5, 6);
    GrDeviceSetHaze(device, 7, 8);
    GrDevicePopState(device);
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    const Records records = Words(0);
    // Four settings give four records, the push adds none, and the pop adds one for fog and one
    // for haze, which makes six. The resent pair is at 4 and 5.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[4], (W{24, DDI_CMD_FOG, 0xFF0000FF, RecDdiFloatBits(1), RecDdiFloatBits(2), 0}));
    EXPECT_EQ(records[5], (W{20, DDI_CMD_HAZE, RecDdiFloatBits(3), RecDdiFloatBits(4), 0}));
    // One pop has already undone the one push, so a single entry is left. That bottom entry has to
    // stay, because the current fog and haze are read from the top of the stack.
    EXPECT_ASSERTS(GrDevicePopState(device), "ptr->m_stateStack.size() > 1");
}

// The queues are filled in the order 2, 1, 0, 2 on purpose, so that the order of the calls can
// come only from the queue number and not from the order of filling. Each record carries its
// queue's number as its value.
TEST_F(GrDeviceTest, FlushSendsQueuesZeroOneTwoEachInOneCall) {
    GrDevice* device = QuietDevice();
    for (uint32_t queue : {2u, 1u, 0u, 2u}) {
        DdiCmdWrite(GrDeviceAllocCommand(device, queue, 12),
                    DdiCmdOnOff{{12, DDI_CMD_PERF_HUD}, queue});
    }
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(Words(0), (Records{{12, DDI_CMD_PERF_HUD, 0}}));
    EXPECT_EQ(Words(1), (Records{{12, DDI_CMD_PERF_HUD, 1}}));
    // Records of the same queue keep the order they were made in and share one call.
    EXPECT_EQ(Words(2), (Records{{12, DDI_CMD_PERF_HUD, 2}, {12, DDI_CMD_PERF_HUD, 2}}));

    rec.Clear();
    EXPECT_TRUE(GrDeviceFlushQueues(device));  // empty queues: nothing sent
    EXPECT_TRUE(rec.calls.empty());
    // There are three queues, so 3 is the first number out of range.
    EXPECT_ASSERTS(GrDeviceAllocCommand(device, 3, 12), "type < GR_QUEUES");
}

// The back end may ask for room while it is reading a queue. Growing that same queue could move
// the bytes under the reader, so the new record is put in another queue and goes out with a later
// flush.
TEST_F(GrDeviceTest, ARecordMadeWhileItsQueueExecutesGoesToTheNextQueue) {
    GrDevice* device = QuietDevice();
    const uint32_t id = GrDeviceGetId(device);
    // The hook acts on a buffer that holds exactly one PERF_HUD record, so it answers the first
    // flush and not the buffer with the record it makes itself.
    rec.hook = [&](const vhtest::RecDdiCall& call, uint32_t&) {
        if (CRecordingDdi::Types(call.bytes) == W{DDI_CMD_PERF_HUD}) {
            // The back end asks for records of queue 2 and of queue 0.
            DdiCmdWrite(IGrDeviceAllocCommand(id, 2, 16),
                        DdiCmdDestroyId{{16, DDI_CMD_DESTROY_ID}, 6, 9});
            // A flush cannot be started from inside a flush. The device notes the queue being sent
            // in m_queueFlushing and asserts that none is in progress.
            EXPECT_ASSERTS(GrDeviceFlushQueues(device), "m_queueFlushing == GR_QUEUES");
        }
    };
    DdiCmdWrite(GrDeviceAllocCommand(device, 2, 12), DdiCmdOnOff{{12, DDI_CMD_PERF_HUD}, 1});
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    // The destroy record was made during the flush but is not part of it: there is still one call,
    // and the record shows up in the second flush.
    ASSERT_EQ(rec.calls.size(), 1u);
    rec.hook = nullptr;
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(Words(1), (Records{{16, DDI_CMD_DESTROY_ID, 6, 9}}));
}

// Two rules about failure: the result of a flush is that of the last queue, and an apply that
// fails leaves its bits pending so that a later sub-frame tries again.
TEST_F(GrDeviceTest, TheLastQueueDecidesTheFlushAndAFailedApplyStaysPending) {
    GrDevice* device = QuietDevice();
    const auto queueBoth = [&] {
        DdiCmdWrite(GrDeviceAllocCommand(device, 1, 12), DdiCmdOnOff{{12, DDI_CMD_PERF_HUD}, 1});
        DdiCmdWrite(GrDeviceAllocCommand(device, 2, 12), DdiCmdOnOff{{12, DDI_CMD_PERF_HUD}, 2});
    };
    queueBoth();
    // The recorder hands out these results call by call. Queue 0 is empty and makes no call, so
    // the first result goes to queue 1 and the second to queue 2.
    rec.results = {0, DDI_ERR_NOT_SUPPORTED};
    EXPECT_FALSE(GrDeviceFlushQueues(device));
    queueBoth();
    // The same error, now on queue 1, is lost to the caller: queue 2 succeeds after it and the
    // flush answers true.
    rec.results = {DDI_ERR_NOT_SUPPORTED, 0};
    EXPECT_TRUE(GrDeviceFlushQueues(device));

    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    rec.Clear();
    // A single result is set, so just the apply made by the next clear fails. The calls after it
    // succeed.
    rec.results = {DDI_ERR_NOT_SUPPORTED};
    const GrColor black{0};
    GrDeviceClear(device, 1, &black);
    EXPECT_EQ(IGrDeviceGetPending(device), APPLY_ALL);
    GrDeviceEndFrame(device);
    GrDeviceClear(device, 1, &black);  // the next sub-frame applies it again
    // Call 0 is the failed apply, call 1 the buffer of EndFrame, and call 2 the repeated apply
    // that finally empties the pending word.
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(Words(2), Records{APPLY_ALL_RECORD});
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);
}

// An apply may clear only the bits it sent. The back end can call into the device while it
// applies, and clearing the whole word afterwards would lose a change raised in the meantime.
TEST_F(GrDeviceTest, BitsRaisedByTheBackEndDuringAnApplyStayPending) {
    GrDevice* device = NewDevice();
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    EXPECT_TRUE(GrDeviceValidate(device));
    // Raises the title bit, so that the next Validate has something to send and the hook gets a
    // call to run in.
    GrDeviceSetTitle(device, L"t");
    const uint32_t id = GrDeviceGetId(device);
    rec.hook = [&](const vhtest::RecDdiCall&, uint32_t&) {
        rec.hook = nullptr;
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, 10, 800, 1);  // the user sized the window
    };
    // False does not mean that the back end refused: the apply went through, but a bit raised
    // during it is still pending. The title bit is gone and 0x2000, from the metric, remains.
    EXPECT_FALSE(GrDeviceValidate(device));
    EXPECT_EQ(IGrDeviceGetPending(device), 0x2000u);
}

// EndFrame works without any drawing before it: it opens the sub-frame itself. Nothing is pending
// on this device, so no apply call comes first and each frame makes exactly one call.
TEST_F(GrDeviceTest, EachEndFrameOpensASubFrameAndSendsOneEndFrameRecord) {
    GrDevice* device = QuietDevice();
    const uint32_t id = GrDeviceGetId(device);
    GrDeviceEndFrame(device);
    IGrDeviceMarkReset(id);
    GrDeviceEndFrame(device);
    ASSERT_EQ(rec.calls.size(), 2u);
    for (size_t call = 0; call < 2; ++call) {
        const Records records = Words(call);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0][1], DDI_CMD_PERF_GRAPH);
        // The last word reports a reset since the previous frame. The first frame sends 0; the
        // mark set between the two makes the second send 1, which here equals the call index.
        EXPECT_EQ(records[1], (W{12, DDI_CMD_END_FRAME, uint32_t(call)}));  // the reset shows once
    }
    EXPECT_EQ(GrDeviceGetResetCount(device), 1u);
}

// A frame of a quarter second or more is treated as a break and not as a sample: it is shown as
// measured, leaves the running average alone and drops the carried remainder.
TEST_F(GrDeviceTest, AQuarterSecondFrameShowsItsTimeWithTheOldRemainder) {
    GrDevice* device = QuietDevice();
    // These two values are shared by all devices, so the test sets them to known numbers and does
    // not rely on what earlier tests left.
    IGrDeviceSetFrameTimes(0.03f, 0.01f);
    // The clock counts in units of 100 ns, so 3,000,000 of them are 0.3 s.
    s_now += 3000000;  // 300 ms
    GrDeviceEndFrame(device);
    const auto graph = DdiCmdRead<DdiCmdPerfGraph>(CRecordingDdi::Records(rec.calls[0].bytes)[0].data());
    EXPECT_FLOAT_EQ(graph.samples[0], 300.0f);
    // The second sample adds the old remainder to the frame time, in milliseconds: 300 + 10 = 310.
    EXPECT_FLOAT_EQ(graph.samples[1], 310.0f);
    float average, remainder;
    IGrDeviceGetFrameTimes(&average, &remainder);
    EXPECT_FLOAT_EQ(average, 0.03f);
    EXPECT_EQ(remainder, 0.0f);

    // A short frame moves the average an eighth of the way.
    s_now += 500000;  // 50 ms
    GrDeviceEndFrame(device);
    IGrDeviceGetFrameTimes(&average, &remainder);
    // The frame took 0.05 s, so the average goes from 0.03 to 0.03 + (0.05 - 0.03) / 8 = 0.0325.
    // The long frame left no remainder to add, so the new one is 0.05 - 0.0325 = 0.0175.
    EXPECT_FLOAT_EQ(average, 0.03f + 0.02f * 0.125f);
    EXPECT_FLOAT_EQ(remainder, 0.05f - average);
}

// Window queries need their answer at once, so they flush as part of the call and return what the
// back end said. Within a sub-frame they assert.
TEST_F(GrDeviceTest, WindowQueriesFlushAndRefuseASubFrame) {
    GrDevice* device = QuietDevice();
    // Only its address matters, as a window handle to recognise. Being static, it can be used by
    // the hook without a capture.
    static int s_window;
    rec.hook = [](const vhtest::RecDdiCall& call, uint32_t&) {
        const auto records = CRecordingDdi::Records(call.bytes);
        // The record carries a pointer to the caller's variable, and the back end answers by
        // writing through it. The query is the last record of its buffer, hence back().
        if (DdiCmdRead<DdiCmd>(records.back().data()).type == DDI_CMD_GET_WINDOW)
            *DdiCmdRead<DdiCmdGetWindow>(records.back().data()).window = &s_window;
    };
    EXPECT_EQ(GrDeviceGetWindow(device), &s_window);
    rec.results = {DDI_ERR_NOT_SUPPORTED};
    EXPECT_FALSE(GrDeviceWindowCommand(device, 2, 3, 4));
    EXPECT_EQ(Words(1), (Records{{20, DDI_CMD_WINDOW, 2, 3, 4}}));
    const GrColor black{0};
    GrDeviceClear(device, 1, &black);
    EXPECT_ASSERTS(GrDeviceGetWindow(device), "!ptr->InSubFrame()");
    EXPECT_ASSERTS(GrDeviceValidate(device), "!ptr->InSubFrame()");
}

// When a back end turns creation down, the caller gets null and no half-made device is left
// behind, neither as the default nor in the back end.
TEST_F(GrDeviceTest, TheNullBackEndMakesNoDevice) {
    {
        // The real entries, without the recorder.
        const DdiExecuteProc d3d = IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, DxDdiExecute);
        const DdiExecuteProc null = IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
        EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr), nullptr);
        EXPECT_FALSE(GrDeviceHasDefault());
        EXPECT_EQ(GrDeviceGetDefaultId(), DDI_INVALID_ID);
        EXPECT_EQ(GrDeviceGetInterface(nullptr), int32_t(GR_INTERFACE_NONE));
        // Puts the recorder's entries back. The second half of this test depends on them to see
        // the calls.
        IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, d3d);
        IGrDeviceSetEntry(GR_INTERFACE_NULL, null);
    }
    // On the recorder: creation is sent, fails, and the device is destroyed.
    rec.results = {DDI_ERR_NOT_SUPPORTED};
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr), nullptr);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(Types(0), W{DDI_CMD_CREATE_DEVICE});
    EXPECT_EQ(Words(1), (Records{{8, DDI_CMD_DESTROY_DEVICE}}));
}

// The chooser asks for adapter information at most twice. An answer that succeeds without flag
// 0x40000 settles the choice; a failure or that flag passes on to the second question, and with no
// hardware found Direct3D is taken.
TEST_F(GrDeviceTest, InterfaceChoiceTakesTheFirstHardwareAdapter) {
    const struct {
        std::vector<uint32_t> results;
        uint32_t flags;
        int32_t expected;
    } cases[] = {
        {{0}, 0, GR_INTERFACE_NULL},
        {{0, 0}, 0x40000, GR_INTERFACE_DIRECT3D},  // reference rasteriser twice: the default
        {{7, 0}, 0, GR_INTERFACE_DIRECT3D},
        {{7, 7}, 0, GR_INTERFACE_DIRECT3D},
    };
    for (const auto& c : cases) {
        // The choice is remembered between calls, so without this the later cases would just
        // repeat the first answer.
        IGrDeviceResetInterface();
        rec.Clear();
        rec.results.assign(c.results.begin(), c.results.end());
        rec.hook = [&](const vhtest::RecDdiCall& call, uint32_t&) {
            ASSERT_EQ(call.bytes.size(), sizeof(DdiCmdAdapterInfo));
            const auto info = DdiCmdRead<DdiCmdAdapterInfo>(call.bytes.data());
            EXPECT_EQ(info.hdr.type, DDI_CMD_ADAPTER_INFO);
            // The question is asked before any device exists, so it goes out with device id 0, and
            // directly as one bare record instead of through a queue.
            EXPECT_EQ(call.device, 0u);
            *info.flags = c.flags;
        };
        EXPECT_EQ(GrDeviceSelectInterface(), c.expected);
        EXPECT_EQ(GrDeviceSelectInterface(), c.expected);  // chosen once
        // Two selections were made, but the calls stay within the two questions of one choice, so
        // the second selection did not ask again.
        EXPECT_LE(rec.calls.size(), 2u);
    }
}

// When the default device goes, no other device takes its place, even though the first one still
// exists. Code that relies on the default has to set a new one.
TEST_F(GrDeviceTest, DestroyingTheDefaultLeavesNone) {
    GrDevice* first = NewDevice();
    GrDevice* second = NewDevice();
    EXPECT_EQ(GrDeviceFromHandle(nullptr), first);
    GrDeviceSetDefault(second);
    EXPECT_EQ(GrDeviceGetDefaultId(), GrDeviceGetId(second));
    HandleClose(m_handles[1]);
    // The handle is closed already, so it must not stay in the list of handles the fixture keeps.
    m_handles.pop_back();
    EXPECT_FALSE(GrDeviceHasDefault());
    EXPECT_EQ(Words(0), (Records{{8, DDI_CMD_DESTROY_DEVICE}}));
}

}  // namespace

namespace {

#include "engine/gr/grdev_reference.inc"

// The same calls as tools/refs/gen_ddi_records.py, whose buffers come from a
// layout written apart from this one.
TEST_F(GrDeviceTest, BuffersMatchTheIndependentLayout) {
    // The calls from here on must keep the order and values used by the generating script; a
    // change on one side needs the same change on the other.
    GrDevice* device = QuietDevice();
    const uint32_t id = GrDeviceGetId(device);
    const GrColor fog{0x80102030};
    GrDeviceSetFog(device, &fog, 10.0f, 200.0f);
    GrDeviceSetHaze(device, 50.0f, 100.0f);
    const float viewport[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    GrDeviceSetViewport(device, viewport);
    const float planes[2][4] = {{1, 0, 0, -5}, {0, 1, 0, 2}};
    GrDeviceSetClipPlanes(device, 2, planes);
    GrDeviceSetClipPlanes(device, 0, nullptr);
    const GrColor color{0xFF336699};
    GrDeviceClear(device, 1, &color);
    EXPECT_TRUE(GrDeviceEndSubFrame(device));
    const uint32_t ids[3] = {5, 7, 40};
    GrTextureMarkUsed(id, 3, ids, 0b101, 0);
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    IGrIdMarkDevice(id, DDI_ID_GEOSET, 100);
    IGrIdMark(DDI_ID_GEOSET, 100);
    EXPECT_TRUE(GrDeviceFlushQueues(device));

    // The count is asserted before the loop, since the loop indexes the reference table by call
    // number and would run past its end if more calls were made.
    ASSERT_EQ(rec.calls.size(), DDI_REFERENCE_BUFFERS.size());
    for (size_t i = 0; i < rec.calls.size(); ++i) {
        EXPECT_EQ(rec.calls[i].device, id);
        EXPECT_EQ(rec.calls[i].bytes, DDI_REFERENCE_BUFFERS[i]) << "buffer " << i;
    }
}

}  // namespace

namespace {

// Reading pixels closes an open sub-frame first, so that queued drawing reaches the target before
// it is read. The back end then calls the convert procedure carried in the record, which writes to
// the caller's buffer.
TEST_F(GrDeviceTest, ReadPixelsEndsTheSubFrameAndConvertsTheTarget) {
    GrDevice* device = QuietDevice();
    // The back end's target: 3 x 2 pixels of ARGB 8888 with a padded pitch.
    const uint32_t target[2][4] = {{0xFF336699, 0xFF336699, 0xFF336699, 0},
                                   {0xFF336699, 0xFF336699, 0xFF336699, 0}};
    const uint32_t targetDims[2] = {3, 2};
    bool withTarget = true;
    rec.hook = [&](const vhtest::RecDdiCall& call, uint32_t&) {
        const auto records = CRecordingDdi::Records(call.bytes);
        // The flush of the clear reaches this hook too and has no bits to fill in, so it is passed
        // over.
        if (DdiCmdRead<DdiCmd>(records.back().data()).type != DDI_CMD_READ_PIXELS)
            return;
        const auto read = DdiCmdRead<DdiCmdReadPixels>(records.back().data());
        const uint32_t dims[2] = {read.width, read.height};
        // The pitch is 16 bytes although three pixels take 12. Stepping by 12 would start row 1 on
        // the padding word, and pixel 0,1 would come out as 0 instead of 0xFF336699.
        read.convert(read.bits, read.format, dims, withTarget ? target : nullptr, 0, targetDims, 16);
    };
    const GrColor black{0};
    GrDeviceClear(device, 1, &black);
    uint32_t pixels[3][4];
    // A pattern that is neither the target's colour nor zero makes untouched pixels visible.
    std::memset(pixels, 0xAB, sizeof(pixels));
    const uint32_t dims[2] = {4, 3};
    GrDeviceReadPixels(device, GR_FORMAT_ARGB_8888, dims, pixels);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(Types(0), W{DDI_CMD_CLEAR});  // the sub-frame ended first
    EXPECT_EQ(Types(1), W{DDI_CMD_READ_PIXELS});
    for (uint32_t y = 0; y < 3; ++y) {
        // The 4 x 3 destination is larger than the 3 x 2 target. The common part is copied without
        // scaling and the rest is left as it was: pixel 2,1 has the colour, pixels 3,0 and 0,2
        // keep the pattern.
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[y][x], x < 3 && y < 2 ? 0xFF336699u : 0xABABABABu) << x << "," << y;
    }
    // With no source bits the destination is cleared completely, including the pixels the first
    // read had left alone.
    withTarget = false;
    GrDeviceReadPixels(device, GR_FORMAT_ARGB_8888, dims, pixels);
    for (const auto& row : pixels) {
        for (uint32_t pixel : row)
            EXPECT_EQ(pixel, 0u);
    }
    EXPECT_ASSERTS(GrDeviceReadPixels(device, GR_FORMAT_ARGB_8888, dims, nullptr), "bits");
}

}  // namespace

namespace {

// Each call queues a record, even when the mode stays the same. The value is 1 for mode 1 and 0
// for the other modes used, so 1, 1, 3, 0 gives 1, 1, 0, 0.
TEST_F(GrDeviceTest, EachDebugModeChangeSwitchesThePerformanceDisplay) {
    GrDevice* device = QuietDevice();
    for (uint32_t mode : {1u, 1u, 3u, 0u})
        GrDeviceSetDebugMode(device, mode);
    EXPECT_EQ(GrDeviceGetDebugMode(device), 0u);
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    ASSERT_EQ(rec.calls.size(), 1u);  // queue 1 only
    EXPECT_EQ(Words(0), (Records{{12, DDI_CMD_PERF_HUD, 1},
                                 {12, DDI_CMD_PERF_HUD, 1},
                                 {12, DDI_CMD_PERF_HUD, 0},
                                 {12, DDI_CMD_PERF_HUD, 0}}));
    EXPECT_ASSERTS(GrDeviceSetDebugMode(device, GR_DEBUGS), "debugMode < GR_DEBUGS");

    // The record goes to the device whose mode changes, default or not.
    GrDevice* second = QuietDevice();
    // Makes sure that the second device is not the default; otherwise the check below could not
    // tell the two routes apart.
    ASSERT_NE(GrDeviceFromHandle(nullptr), second);
    GrDeviceSetDebugMode(second, 1);
    GrDeviceSetDebugMode(second, 0);
    // Flushing the default device must send nothing: a record sent to the default by mistake would
    // appear here.
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(GrDeviceFlushQueues(second));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].device, GrDeviceGetId(second));
    EXPECT_EQ(Words(0), (Records{{12, DDI_CMD_PERF_HUD, 1}, {12, DDI_CMD_PERF_HUD, 0}}));
}

}  // namespace

namespace {

// A texture for the device to hold: a render target (no bits).
HGrTexture NewTexture() {
    // The size has no bearing on the tests; they use the texture for its id and its lifetime. The
    // caller owns the returned reference and closes it.
    const uint32_t dims[2] = {64, 32};
    return GrTextureCreateRenderTarget(dims, 1);
}

}  // namespace

// A cursor image is set in a fixed order: pending changes are applied, what is queued is flushed,
// and then the cursor record is queued for the next flush. The device holds a reference to the
// image until it is replaced.
TEST_F(GrDeviceTest, CursorAppliesAndFlushesFirstAndHoldsItsTexture) {
    // A new device, not a quiet one, because the test needs the full pending word to see the apply
    // go first.
    GrDevice* device = NewDevice();
    HGrTexture texture = NewTexture();
    const uint32_t id = IGrTextureGetId(texture);
    const int32_t hotspot[2] = {3, -2};
    GrDeviceSetCursor(device, texture, hotspot);
    HandleClose(texture);  // the device keeps its own reference
    EXPECT_TRUE(IGrIdIsValid(DDI_ID_TEXTURE, id));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(Words(0), Records{APPLY_ALL_RECORD});  // the cursor record waits
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    // The hotspot may be negative; -2 goes out as its 32-bit two's complement, 0xFFFFFFFE.
    EXPECT_EQ(Words(1), (Records{{20, DDI_CMD_CURSOR, id, 3, 0xFFFFFFFEu}}));

    GrDeviceSetCursor(device, nullptr, hotspot);  // no image: the old one is let go
    // The old texture dies with the call itself, before the record that removes the cursor has
    // been sent.
    EXPECT_FALSE(IGrIdIsValid(DDI_ID_TEXTURE, id));
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    EXPECT_EQ(Words(2), (Records{{20, DDI_CMD_CURSOR, DDI_INVALID_ID, 3, 0xFFFFFFFEu}}));

    const GrColor black{0};
    GrDeviceClear(device, 1, &black);
    HGrTexture other = NewTexture();
    EXPECT_ASSERTS(GrDeviceSetCursor(device, other, hotspot), "!ptr->InSubFrame()");
    GrDeviceSetCursor(device, nullptr, hotspot);  // without an image it may
    HandleClose(other);
}

// Setting a texture as target opens a sub-frame and leaves its record queued for the drawing that
// follows. Setting null goes back to the window, ends the sub-frame and sends at once.
TEST_F(GrDeviceTest, RenderTargetTextureKeepsTheSubFrameAndNullEndsIt) {
    GrDevice* device = QuietDevice();
    HGrTexture texture = NewTexture();
    const uint32_t id = IGrTextureGetId(texture);
    GrDeviceSetRenderTarget(device, texture, true);
    EXPECT_TRUE(rec.calls.empty());  // nothing was queued before it
    EXPECT_TRUE(device->InSubFrame());
    const GrColor grey{0xFF808080};
    GrDeviceClear(device, 1, &grey);
    EXPECT_ASSERTS(GrDeviceCopyToTexture(device, texture), "!ptr->InSubFrame()");
    EXPECT_TRUE(GrDeviceEndSubFrame(device));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(Words(0), (Records{{16, DDI_CMD_RENDER_TARGET, id, 1},
                                 {16, DDI_CMD_CLEAR, 1, 0xFF808080}}));
    // Ending the sub-frame is not enough to allow a copy: the texture is still the render target,
    // and that is a condition of its own.
    EXPECT_ASSERTS(GrDeviceCopyToTexture(device, texture), "!ptr->m_renderTarget");

    rec.Clear();
    GrDeviceSetRenderTarget(device, nullptr, true);  // back to the window, at once
    EXPECT_FALSE(device->InSubFrame());
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(Words(0), (Records{{16, DDI_CMD_RENDER_TARGET, DDI_INVALID_ID, 1}}));
    // The window's target is used with its depth buffer, so null together with false is refused.
    EXPECT_ASSERTS(GrDeviceSetRenderTarget(device, nullptr, false), "texture || useDepthBuffer");

    rec.results = {DDI_ERR_NOT_SUPPORTED};  // a copy between different sizes
    EXPECT_FALSE(GrDeviceCopyToTexture(device, texture));
    EXPECT_EQ(Words(1), (Records{{12, DDI_CMD_COPY_TO_TEXTURE, id}}));
    // The one error result was used up by the copy before, so this copy succeeds: the return value
    // is the back end's answer to that call.
    EXPECT_TRUE(GrDeviceCopyToTexture(device, texture));
    HandleClose(texture);
}

// The use set is a bit field indexed by texture id, with its word count in front. Touching sends
// it without a separate flush, as a single record however many textures are given.
TEST_F(GrDeviceTest, TouchedTexturesGoOutAsOneUseSetInQueueOne) {
    GrDevice* device = QuietDevice();
    std::vector<HGrTexture> textures;
    for (int i = 0; i < 40; ++i)
        textures.push_back(NewTexture());
    textures[5] = nullptr;  // a missing entry is skipped
    GrDeviceTouchTextures(device, 40, textures.data());
    ASSERT_EQ(rec.calls.size(), 1u);
    const Records records = Words(0);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_GE(records[0].size(), 3u);
    EXPECT_EQ(records[0][1], DDI_CMD_TEXTURE_USE);
    // Starts as zero words, as many as the record claims to hold, so the comparison below also
    // catches bits set for textures that were not touched.
    std::vector<uint32_t> expected(records[0][2]);
    for (int i = 0; i < 40; ++i) {
        if (!textures[i])
            continue;
        const uint32_t id = IGrTextureGetId(textures[i]);
        ASSERT_LT(id / 32, expected.size());
        // Id 37, for example, is bit 5 of word 1, since 37 / 32 = 1 with 5 left over.
        expected[id / 32] |= 1u << (id % 32);
    }
    EXPECT_EQ(W(records[0].begin() + 3, records[0].end()), expected);
    for (HGrTexture texture : textures)
        if (texture)
            HandleClose(texture);
}

// The question goes out as its own call each time and the flush result is the answer, so nothing
// is remembered from the first, successful call.
TEST_F(GrDeviceTest, ValidateMaterialSendsTheShaderAndAnswersTheFlush) {
    GrDevice* device = QuietDevice();
    const GrColor white{0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    uint32_t shader, word, collage, flags, sortOrder;
    IGrMaterialGetDrawValues(material, &shader, &word, &collage, &flags, &sortOrder);
    EXPECT_TRUE(GrDeviceValidateMaterial(device, material));
    rec.results = {DDI_ERR_NO_DEVICE};
    EXPECT_FALSE(GrDeviceValidateMaterial(device, material));
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(Words(1), (Records{{12, DDI_CMD_VALIDATE_MATERIAL, shader}}));
    GrDeviceClear(device, 1, &white);
    EXPECT_ASSERTS(GrDeviceValidateMaterial(device, material), "!devicePtr->InSubFrame()");
    HandleClose(material);
}

// The override adds the colour flag if it is missing and keeps the others, so a depth-only clear
// in mode 2 becomes colour plus depth. The modes without it pass both the flags and the red
// through unchanged.
TEST_F(GrDeviceTest, DebugModesTwoAndThreeForceADarkBlueColourClear) {
    GrDevice* device = QuietDevice();
    const GrColor red{0xFFFF0000};
    const struct {
        uint32_t mode;
        uint32_t flags;
        W record;
    } cases[] = {
        {2, GR_CLEAR_DEPTH, {16, DDI_CMD_CLEAR, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0x00000080}},
        {3, GR_CLEAR_COLOR, {16, DDI_CMD_CLEAR, GR_CLEAR_COLOR, 0x00000080}},
        {4, GR_CLEAR_DEPTH, {16, DDI_CMD_CLEAR, GR_CLEAR_DEPTH, 0xFFFF0000}},
        {5, GR_CLEAR_DEPTH, {16, DDI_CMD_CLEAR, GR_CLEAR_DEPTH, 0xFFFF0000}},
        {0, GR_CLEAR_DEPTH, {16, DDI_CMD_CLEAR, GR_CLEAR_DEPTH, 0xFFFF0000}},
    };
    for (const auto& c : cases) {
        GrDeviceSetDebugMode(device, c.mode);
        rec.Clear();
        GrDeviceClear(device, c.flags, &red);
        EXPECT_TRUE(GrDeviceEndSubFrame(device));
        // Changing the mode queues a display record as well, which may go out before the clear.
        // The clear is therefore looked up as the last record of the last call.
        const Records records = Words(rec.calls.size() - 1);
        EXPECT_EQ(records.back(), c.record) << c.mode;
    }
}

// GetMaterial replaces the draw's values in place. In modes 2 to 4 just flag 0x80 of the draw
// counts: it picks entry 1, whose flags are 0x180, over entry 0 with 0x100. The marked shader word
// and the bits in 0xE0000 make no difference here.
TEST(GrDebugOverride, DrawsGetTheMaterialOfTheirKind) {
    struct Draw {
        uint32_t shaderWord;
        uint32_t flags;
        uint32_t expectedFlags;  // of the material handed out
    };
    const struct {
        uint32_t mode;
        std::vector<Draw> draws;
    } cases[] = {
        {2, {{0, 0, 0x100}, {0, 0x80, 0x180}, {0x4000000, 0xE0000, 0x100}}},
        {3, {{0, 0x80, 0x180}, {0, 0x1, 0x100}}},
        {4, {{0, 0, 0x100}, {0, 0x80 | 0x20000, 0x180}}},
    };
    for (const auto& c : cases) {
        GrDebugOverride* object = GrDebugCreate(c.mode);
        ASSERT_TRUE(object);
        ASSERT_EQ(object->m_entries.size(), 2u);
        for (const Draw& draw : c.draws) {
            uint32_t shader = 7, word = draw.shaderWord, collage = 9, flags = draw.flags;
            object->GetMaterial(&shader, &word, &collage, &flags);
            EXPECT_EQ(flags, draw.expectedFlags) << c.mode;
            // The flags that came back tell which entry was used, and the shader id has to come
            // from that same entry.
            EXPECT_EQ(shader, object->m_entries[flags == 0x180 ? 1 : 0].shaderId);
        }
        GrDebugRelease(object);
    }

    // Mode 5: grey, red for marked shader words, magenta for sorted triangles.
    GrDebugOverride* six = GrDebugCreate(5);
    ASSERT_TRUE(six);
    ASSERT_EQ(six->m_entries.size(), 6u);
    const struct {
        uint32_t shaderWord, flags;
        size_t entry;
    } draws[] = {
        {0, 0, 0},       {0, 0x80, 1},         {0x4000000, 0, 2},
        {0x4000000, 0x80, 3}, {0, 0x40000, 4}, {0x4000000, 0x80 | 0x20000, 5},
    };
    for (const auto& d : draws) {
        uint32_t shader = 0, word = d.shaderWord, collage = 0, flags = d.flags;
        six->GetMaterial(&shader, &word, &collage, &flags);
        EXPECT_EQ(flags, six->m_entries[d.entry].flags) << d.entry;
        EXPECT_EQ(flags, (d.entry & 1) ? 0x180u : 0x100u) << d.entry;
    }
    GrDebugRelease(six);
    // Modes 0 and 1 have no override object, so a null result is normal and callers must allow for
    // it.
    EXPECT_EQ(GrDebugCreate(0), nullptr);
    EXPECT_EQ(GrDebugCreate(1), nullptr);
}

// The destination format is passed before the source, while the text names the source first. Flag
// bits 1, 2 and 4 each add a suffix in that order, so 5 = 1 + 4 gives blending and then preserve
// rgb.
TEST(GrPerfBlitReport, NamesBothFormatsAndEachFlag) {
    const struct {
        uint32_t flags;
        const char* suffix;
    } cases[] = {
        {0, ""},
        {1, " (blending)"},
        {2, " (preserve alpha)"},
        {4, " (preserve rgb)"},
        {5, " (blending) (preserve rgb)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IGrPerfBlitReportText("ProcessBlt()", GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565,
                                        c.flags),
                  std::string("ProcessBlt(): No direct blitter for conversion from RGB 565 to "
                              "ARGB 8888") +
                      c.suffix);
    }
}
