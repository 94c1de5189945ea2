// The Direct3D 9 back end on Wine's real Direct3D: the executor's rules, the
// device's life through creation, clearing, presenting, loss and reset, the
// adapters' workaround and capability words, and the main window. Failures
// that Wine and Xvfb cannot produce are injected through the wrapper. Tests
// about creating, destroying or replacing a device make their own; the rest
// share one device made for their suite.
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "base/os/osfpu.h"
#include "base/os/win32/osinput_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/dx9/dx9_draw_test.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "testsupport/d3dwrap.h"
#include "testsupport/dx9pump.h"
#include "testsupport/fakeddiqueries.h"
#include "testsupport/vh_test.h"

using vhtest::CD3dWrap;
using vhtest::CFakeDdiQueries;

namespace {

// The whole program's: the drawing suites' shared device goes at its end.
class Dx9TestEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this after the last suite of the program has finished, and it owns the
    // registered environment object, so nothing here deletes it.
    void TearDown() override { DxDrawTest::DropSharedDevice(); }
};

::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new Dx9TestEnvironment);

// The device number that Exec and Run pass unless told otherwise. Records that need no context,
// such as mode and adapter queries, are run with 0 instead.
constexpr uint32_t DEVICE = 1;
// Contains the 0x2000 bit that the resize tests send alone, but not 0x1000, 0x4000 or 0x20000,
// which the shader cache test passes separately or adds to it.
constexpr uint32_t FULL_UPDATE = 0x2B8D;

// A buffer of records laid end to end.
class Buffer {
public:
    // Appends one record directly behind the previous one, with no padding between them. It
    // returns the buffer, so several records can be chained in one expression.
    template <class T>
    Buffer& Add(const T& record) {
        // The start is kept as an offset, not a pointer, because the resize below may move the
        // storage.
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        DdiCmdWrite(&m_bytes[at], record);
        return *this;
    }
    // Runs the whole buffer in one call and leaves it unchanged. An empty buffer passes size 0,
    // which the executor answers with DX_OK. With several records the answer is that of the last
    // one.
    uint32_t Run(uint32_t device = DEVICE) const {
        return DxDdiExecute(device, static_cast<uint32_t>(m_bytes.size()), m_bytes.data());
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Runs a single record in a buffer of its own, so the answer is that record's and not a later
// one's.
template <class T>
uint32_t Exec(const T& record, uint32_t device = DEVICE) {
    return Buffer().Add(record).Run(device);
}

// The default flags ask for the colour alone. The depth format test passes 7, which asks for the
// stencil as well.
DdiCmdClear Clear(uint32_t color, uint32_t flags = 1) {
    return DdiCmdClear{{sizeof(DdiCmdClear), DDI_CMD_CLEAR}, flags, color};
}
DdiCmdApplyChanges Update(uint32_t flags) {
    return DdiCmdApplyChanges{{sizeof(DdiCmdApplyChanges), DDI_CMD_APPLY_CHANGES}, flags};
}
// A nonzero skip ends the frame without presenting it, so the frame cap does not sleep for it
// either.
DdiCmdEndFrame EndFrame(uint32_t skip = 0) {
    return DdiCmdEndFrame{{sizeof(DdiCmdEndFrame), DDI_CMD_END_FRAME}, skip};
}
// A record that is just its header. It serves the commands without arguments and also the type
// numbers that the executor has to refuse.
DdiCmd Bare(uint32_t type) {
    return DdiCmd{sizeof(DdiCmd), type};
}
// The four results go to out[0] to out[3], so the caller must pass an array of at least four
// values.
DdiCmdModeInfo ModeInfo(uint32_t adapter, uint32_t mode, uint32_t* out) {
    return DdiCmdModeInfo{{sizeof(DdiCmdModeInfo), DDI_CMD_MODE_INFO}, adapter, mode,
                          out,    out + 1, out + 2, out + 3};
}
// Callers pass null for the name or the memory when they do not want them. The capacity counts
// characters with the terminator: 8 leaves room for seven letters.
DdiCmdAdapterInfo AdapterInfo(uint32_t adapter, wchar_t* name, uint32_t capacity, uint32_t* flags,
                              uint32_t* memory) {
    return DdiCmdAdapterInfo{{sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO}, adapter, capacity,
                             name, flags, memory};
}

// Every window message the back end posted for the event loop, by number.
std::vector<uintptr_t> PostedMessages() {
    // Reading takes the records out of the queue, so tests also call this just to empty it before
    // the step they examine.
    std::vector<uintptr_t> messages;
    OsQueuedMsg record;
    while (OsInputQueueForTest().Read(sizeof(record), &record))
        messages.push_back(record.message);
    return messages;
}

bool Contains(const std::vector<uintptr_t>& messages, uintptr_t message) {
    for (uintptr_t m : messages) {
        if (m == message)
            return true;
    }
    return false;
}

// Drops a WM_QUIT that destroying the last window posted to this thread.
bool TakeQuit() {
    // The loop removes all messages waiting for this thread, not just WM_QUIT, and dispatches none
    // of them. A WM_QUIT left behind would make a later call answer true for a window it had
    // nothing to do with.
    MSG msg;
    bool quit = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            quit = true;
    }
    return quit;
}

// Whether the back end wrote the metric (any mode when mode is 3).
bool WroteMetric(const CFakeDdiQueries& queries, uint32_t metric, uint32_t mode) {
    // The list grows until a test or the shared fixture's SetUp clears it, so the answer covers
    // everything written since then.
    for (const auto& write : queries.writes) {
        if (write.metric == metric && (mode == 3 || write.mode == mode))
            return true;
    }
    return false;
}

// Tests that create, destroy or replace their own context and device (the
// drawing suites' shared device goes first: the back end takes one query
// table and one wrapper at a time).
class Dx9Test : public ::testing::Test {
protected:
    // Runs before the first test object of the suite exists, so the shared device is gone before
    // the wrapper and the query table below are constructed.
    static void SetUpTestSuite() { DxDrawTest::DropSharedDevice(); }
    // The input queue outlives a single test. It is emptied before and after, so that messages
    // cannot pass from one test to the next.
    void SetUp() override { OsInputResetForTest(); }
    // Runs while the wrapper and the query table still exist, since members are destroyed after
    // TearDown. The context has to go first, then the back end, and both may still use those two
    // objects. The check skips tests that have already destroyed their context or used another
    // number.
    void TearDown() override {
        if (DxGetContext(DEVICE))
            Exec(Bare(DDI_CMD_DESTROY_DEVICE));
        TakeQuit();
        DxShutdown();
        OsInputResetForTest();
    }

    // A context on adapter 0 with windowed metrics of the given size.
    uint32_t Create(uint32_t width = 320, uint32_t height = 200) {
        // Metrics 10 and 11 are the width and height of the client area. They are set before the
        // create record, so the context finds a complete windowed mode from the start.
        queries.Device(DEVICE).mode = GR_MODE_WINDOWED;
        queries.Set(DEVICE, GR_MODE_WINDOWED, 6, 10);
        queries.Set(DEVICE, GR_MODE_WINDOWED, 7, 40);
        queries.Set(DEVICE, GR_MODE_WINDOWED, 10, width);
        queries.Set(DEVICE, GR_MODE_WINDOWED, 11, height);
        // The answer is handed back unchecked, because some tests expect the creation to fail.
        return Exec(DdiCmdCreateDevice{{sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE}, 0,
                                      queries.Table()});
    }

    // A context with its device made by a full update.
    DxContext* CreateWithDevice(uint32_t width = 320, uint32_t height = 200) {
        // GoogleTest's ASSERT macros cannot be used in a function that returns a value. These
        // checks therefore record a failure and go on, and callers must test the context and its
        // device themselves before using them.
        EXPECT_EQ(Create(width, height), DX_OK);
        EXPECT_EQ(Exec(Update(FULL_UPDATE)), DX_OK);
        DxContext* context = DxGetContext(DEVICE);
        EXPECT_TRUE(context && context->device);
        return context;
    }

    // Every pixel of the back buffer, through a system-memory copy.
    std::vector<uint32_t> BackBufferPixels(DxContext* context, uint32_t* width, uint32_t* height) {
        // Returns an empty list when a step fails. It reads the pixels as 32-bit values and needs
        // a back buffer without multisampling, because GetRenderTargetData refuses a multisampled
        // source.
        std::vector<uint32_t> pixels;
        IDirect3DDevice9* device = context->device;
        IDirect3DSurface9* back = nullptr;
        // On this failure width and height stay as the caller set them, which is why callers start
        // them at 0.
        if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
            return pixels;
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        *width = desc.Width;
        *height = desc.Height;
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData copies only into a system-memory surface of the same size and
        // format, so both come from the back buffer's own description.
        if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(device->GetRenderTargetData(back, copy))) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                for (uint32_t y = 0; y < desc.Height; ++y) {
                    // Pitch is in bytes and can be larger than four times the width, so rows are
                    // stepped in bytes and then read as pixels.
                    const auto* row = reinterpret_cast<const uint32_t*>(
                        static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
                    pixels.insert(pixels.end(), row, row + desc.Width);
                }
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        // GetBackBuffer added a reference. If it were kept, a later Reset of the device would
        // fail.
        back->Release();
        return pixels;
    }

    bool Wrote(uint32_t metric, uint32_t mode = 3) const {
        return WroteMetric(queries, metric, mode);
    }

    CD3dWrap wrap;
    CFakeDdiQueries queries;
};

// One context with its Direct3D device (320 x 200, windowed) for the whole
// suite. Each test starts with the device present and not lost, windowed
// and visible at that size, outside a scene, with no frame cap or pending
// driver error, no failure scripted, the counts at zero and no messages
// queued.
class Dx9SharedDeviceTest : public ::testing::Test {
protected:
    static constexpr uint32_t WIDTH = 320;
    static constexpr uint32_t HEIGHT = 200;

    // The wrapper must be in place before the create record, so that the device is made through
    // it. Both helpers live on the heap because they have to outlast the single test objects.
    static void SetUpTestSuite() {
        DxDrawTest::DropSharedDevice();
        OsInputResetForTest();
        s_wrap = new CD3dWrap;
        s_queries = new CFakeDdiQueries;
        SetWindowedMetrics();
        // The answers of these two records are not checked here. SetUp finds a missing context or
        // device and fails the test with a message.
        Exec(DdiCmdCreateDevice{{sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE}, 0,
                                s_queries->Table()});
        Exec(Update(FULL_UPDATE));
        s_context = DxGetContext(DEVICE);
    }

    // The context is destroyed and the back end shut down before the query table and the wrapper
    // are deleted, because both may still be used on the way. The pointers are then cleared, as
    // the context they referred to is gone.
    static void TearDownTestSuite() {
        if (DxGetContext(DEVICE))
            Exec(Bare(DDI_CMD_DESTROY_DEVICE));
        TakeQuit();
        DxShutdown();
        delete s_queries;
        delete s_wrap;
        s_queries = nullptr;
        s_wrap = nullptr;
        s_context = nullptr;
        OsInputResetForTest();
    }

    void SetUp() override {
        ASSERT_TRUE(s_context && s_context->device) << "no shared device";
        // Failures scripted by an earlier test are dropped first, or the repairing update further
        // down could meet one of them.
        s_wrap->ClearScript();
        SetWindowedMetrics();
        // Metric 3 is the frame cap. Setting it to 0 does not change minFrameMs by itself; the
        // update below takes it over.
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 3, 0);
        s_context->driverError = 0;
        HWND window = s_context->devWindow;
        ASSERT_TRUE(window && IsWindow(window));
        // The window must be restored before the update, because an update of a minimised window
        // answers DX_OK without resetting the device.
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
        // A test that left the device lost, hidden, resized or capped gets
        // it back the way the suite made it.
        if (s_context->inScene || s_context->devLost || s_context->minFrameMs ||
            s_context->devMode != GR_MODE_WINDOWED || s_context->backBufferDesc.Width != WIDTH ||
            s_context->backBufferDesc.Height != HEIGHT) {
            // One full update covers all of these cases: it resets a lost device, closes a scene
            // left open, and takes up the windowed mode, the size and the cap set above.
            ASSERT_EQ(Exec(Update(FULL_UPDATE)), DX_OK);
        }
        // The state is checked again after the repair. If an earlier test left something that the
        // update could not undo, the failure shows here and not as a puzzling result in the test
        // body.
        ASSERT_TRUE(s_context->device);
        ASSERT_FALSE(s_context->devLost);
        ASSERT_FALSE(s_context->inScene);
        ASSERT_EQ(s_context->minFrameMs, 0u);
        ASSERT_EQ(s_context->devMode, uint32_t(GR_MODE_WINDOWED));
        ASSERT_EQ(s_context->backBufferDesc.Width, WIDTH);
        ASSERT_EQ(s_context->backBufferDesc.Height, HEIGHT);
        ASSERT_TRUE(IsWindowVisible(window));
        ASSERT_FALSE(IsIconic(window));
        // The records are cleared last, because the repair above may itself reset the device,
        // write metrics and post messages.
        s_wrap->counts = {};
        s_wrap->calls.clear();
        s_queries->Device(DEVICE).resets = 0;
        s_queries->Device(DEVICE).setModes.clear();
        s_queries->writes.clear();
        OsInputResetForTest();
    }

    // Uses the same metric values as Dx9Test::Create does with its default size. It is static
    // because SetUpTestSuite calls it before any test object exists.
    static void SetWindowedMetrics() {
        s_queries->Device(DEVICE).mode = GR_MODE_WINDOWED;
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 6, 10);
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 7, 40);
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 10, WIDTH);
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 11, HEIGHT);
    }

    bool Wrote(uint32_t metric, uint32_t mode = 3) const {
        return WroteMetric(queries, metric, mode);
    }

    static CD3dWrap* s_wrap;
    static CFakeDdiQueries* s_queries;
    static DxContext* s_context;

    // These give the shared objects the same names as the members of Dx9Test, so test bodies read
    // alike in both fixtures. They are bound when a test object is constructed, after
    // SetUpTestSuite has made the objects.
    CD3dWrap& wrap = *s_wrap;
    CFakeDdiQueries& queries = *s_queries;
};

CD3dWrap* Dx9SharedDeviceTest::s_wrap;
CFakeDdiQueries* Dx9SharedDeviceTest::s_queries;
DxContext* Dx9SharedDeviceTest::s_context;

// --- The executor ---------------------------------------------------------------

TEST_F(Dx9Test, ExecutorEdgeCases) {
    uint32_t modeOut[4] = {};
    // A mode number far beyond any list, so the query finds the adapter but not the mode.
    const uint32_t badMode = 0x7FFFFFFF;
    const struct {
        const char* name;
        Buffer buffer;
        uint32_t result;
    } cases[] = {
        {"empty", Buffer(), DX_OK},
        {"last fails", Buffer().Add(ModeInfo(0, 0, modeOut)).Add(ModeInfo(0, badMode, modeOut)),
         DX_NO_MODE},
        {"first fails, last decides",
         Buffer().Add(ModeInfo(0, badMode, modeOut)).Add(ModeInfo(0, 0, modeOut)), DX_OK},
        {"no such adapter", Buffer().Add(ModeInfo(99, 0, modeOut)), DX_NO_DEVICE},
        {"type 35", Buffer().Add(Bare(35)), DX_FAILED},
        {"type 19", Buffer().Add(Bare(19)), DX_FAILED},
        {"type 31", Buffer().Add(Bare(31)), DX_FAILED},
        {"material outside a batch", Buffer().Add(DdiCmdDrawShader{{16, DDI_CMD_DRAW_SHADER}, 1, 0}),
         DX_FAILED},
    };
    // Device 0 is used because no context exists here. The two mixed buffers show that a failing
    // record does not stop the run: the later record still executes and its answer replaces the
    // earlier one.
    for (const auto& c : cases)
        EXPECT_EQ(c.buffer.Run(0), c.result) << c.name;

    // Unlike the shader record in the table, which is answered with DX_FAILED, a textures record
    // outside a batch is treated as a caller's mistake and asserts.
    EXPECT_ASSERTS(Exec(DdiCmdDrawTextures{{16, DDI_CMD_DRAW_TEXTURES}, 1, 0}, 0),
                   "Encountered draw command outside of draw batch");
    // The null back end answers DX_UNSUPPORTED even for an empty buffer, where the Direct3D
    // executor answers DX_OK.
    EXPECT_EQ(NullDdiExecute(0, 0, nullptr), DX_UNSUPPORTED);
    EXPECT_ASSERTS(Exec(Clear(0), 0), "context");  // a frame record without a context
}

TEST_F(Dx9Test, APresentedFrameReachesTheWindow) {
    // A known picture: one colour with a rectangle of another in a corner
    // and one across the middle, presented; then the screen under the
    // window's client area is read, not the back buffer. The X server maps a
    // newly shown window in its own time and a present before that shows
    // nothing, so the frame is presented again (with a pause) until the
    // screen shows it or two seconds have passed.
    DxContext* context = CreateWithDevice(320, 200);
    ASSERT_TRUE(context && context->device && context->devWindow);
    ASSERT_TRUE(IsWindowVisible(context->devWindow));
    // Right and bottom edges are exclusive: the first rectangle covers 40 x 20 pixels, the second
    // 120 x 20.
    const D3DRECT rects[2] = {{0, 0, 40, 20}, {100, 90, 220, 110}};
    // Counts the pixels that differ from the picture. The top byte is masked off, as what the
    // screen holds there says nothing about the frame. Pixel (39, 19) must have the rectangle's
    // colour and pixel (40, 19) the background's.
    const auto wrongPixels = [](const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
        size_t wrong = 0;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const bool inRect = (x < 40 && y < 20) || (x >= 100 && x < 220 && y >= 90 && y < 110);
                wrong += (pixels[size_t(y) * width + x] & 0xFFFFFF) != (inRect ? 0xC08040u : 0x3366CCu);
            }
        }
        return wrong;
    };
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = vhtest::PresentUntilShown(
        context->devWindow,
        [&] {
            // The executor's clear opens the scene and fills the background. The rectangles are
            // then cleared directly on the device, and ending the frame presents both. The whole
            // picture is drawn anew for each attempt, because the back buffer need not keep its
            // contents after a present.
            EXPECT_EQ(Exec(Clear(0xFF3366CC)), DX_OK);
            EXPECT_EQ(context->device->Clear(2, rects, D3DCLEAR_TARGET, 0xFFC08040u, 1.0f, 0), D3D_OK);
            EXPECT_EQ(Exec(EndFrame()), DX_OK);
        },
        [&](const std::vector<uint32_t>& shown, uint32_t w, uint32_t h) {
            // The size is compared first, so that the pixels are examined only for an image that
            // has the expected number of them.
            return w == 320 && h == 200 && wrongPixels(shown, w, h) == 0;
        },
        &width, &height);
    ASSERT_EQ(width, 320u);
    ASSERT_EQ(height, 200u);
    // This has to hold before the comparison below, which indexes the list by width and height and
    // prints its first element.
    ASSERT_EQ(pixels.size(), size_t(width) * height);
    EXPECT_EQ(wrongPixels(pixels, width, height), 0u)
        << "the window shows " << std::hex << pixels[0] << " at its corner";
    // The number of attempts depends on how soon the window is mapped, so just a lower bound can
    // be checked.
    EXPECT_GE(wrap.counts.present, 1);
}

TEST_F(Dx9Test, ThreadBindingEndsWithTheLastContextAndAfterAdapterInfo) {
    uint32_t modeOut[4];
    ASSERT_EQ(Exec(ModeInfo(0, 0, modeOut), 0), DX_OK);
    EXPECT_EQ(DxGetBoundThread(), GetCurrentThreadId());  // 27 keeps the binding
    uint32_t flags = 0;
    ASSERT_EQ(Exec(AdapterInfo(0, nullptr, 0, &flags, nullptr), 0), DX_OK);
    EXPECT_EQ(DxGetBoundThread(), 0u);  // 26 without contexts releases it
    EXPECT_NE(flags & DX_CAP_HARDWARE, 0u);

    ASSERT_EQ(Create(), DX_OK);
    EXPECT_EQ(DxGetBoundThread(), GetCurrentThreadId());
    ASSERT_EQ(Exec(AdapterInfo(0, nullptr, 0, &flags, nullptr), 0), DX_OK);
    EXPECT_EQ(DxGetBoundThread(), GetCurrentThreadId());  // a context still exists
    // While it is bound, another thread's call is a caller fault.
    std::optional<vhtest::AssertionFailure> failure;
    std::thread([&] {
        failure = vhtest::CatchAssertion([&] { Exec(ModeInfo(0, 0, modeOut), 0); });
    }).join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "s_threadId == threadId");

    // Destroying the last context also releases the thread binding, which the adapter query could
    // not do while that context existed.
    ASSERT_EQ(Exec(Bare(DDI_CMD_DESTROY_DEVICE)), DX_OK);
    EXPECT_EQ(DxGetContext(DEVICE), nullptr);
    EXPECT_EQ(DxGetBoundThread(), 0u);
    // Unbound, another thread may take over (and 26 lets go again).
    uint32_t result = DX_FAILED;
    // The result starts as DX_FAILED, so a call that did not succeed in the other thread cannot
    // pass for one that did. The join makes it readable here.
    std::thread([&] { result = Exec(AdapterInfo(0, nullptr, 0, &flags, nullptr), 0); }).join();
    EXPECT_EQ(result, DX_OK);
    EXPECT_EQ(DxGetBoundThread(), 0u);
}

TEST_F(Dx9Test, ThePrecisionControlIsRestored) {
    uint32_t modeOut[4];
    // Two different settings are tried, so an executor that left one fixed precision behind would
    // fail for at least one of them.
    for (uint16_t precision : {FPU_PRECISION_53, FPU_PRECISION_64}) {
        // The previous precision is kept and put back at the end of the pass, so the setting does
        // not leak into later tests.
        const uint16_t old = FpuSetPrecision(precision);
        Exec(ModeInfo(0, 0, modeOut), 0);
        EXPECT_EQ(FpuGetPrecision(), precision);
        FpuSetPrecision(old);
    }
}

// --- The device -----------------------------------------------------------------

// What the read-back routine was handed, as 32-bit pixels.
std::vector<uint32_t> s_readPixels;
uint32_t s_readFormat = 0;
// Copies the rows into s_readPixels, because the bits are taken during the call and examined
// later. dims holds width and height, pitch is in bytes. Pixels are taken as 32-bit whatever the
// format, so a test must check s_readFormat before relying on them. Null bits leave the list
// empty.
void CaptureRead(void*, uint32_t, const uint32_t*, const void* bits, uint32_t format,
                 const uint32_t* dims, uint32_t pitch) {
    s_readFormat = format;
    s_readPixels.clear();
    if (!bits)
        return;
    for (uint32_t y = 0; y < dims[1]; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits) +
                                                            size_t(y) * pitch);
        s_readPixels.insert(s_readPixels.end(), row, row + dims[0]);
    }
}

TEST_F(Dx9Test, AClearedFrameReadsBackExactlyAtTheMetricsSizeMultisampledOrNot) {
    DxContext* context = CreateWithDevice(320, 200);
    ASSERT_TRUE(context && context->device);
    // Creation and the first update report these metrics back through the query table.
    for (uint32_t metric : {10u, 11u, 17u, 18u, 19u, 20u, 21u, 25u})
        EXPECT_TRUE(Wrote(metric)) << metric;
    // Metrics 17, 18 and 25 are written for all modes, not just the one in use.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        EXPECT_TRUE(Wrote(25, mode) && Wrote(17, mode) && Wrote(18, mode)) << mode;
    EXPECT_EQ(DxDeviceReportsAdded(), 1u);  // whichever device came first

    const struct {
        uint32_t width, height;
    } sizes[] = {{320, 200}, {640, 480}};
    for (const auto& size : sizes) {
        if (size.width == 640) {
            // The player resizes the window; the next update takes the size.
            SendMessageW(context->devWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
            EXPECT_EQ(queries.Get(DEVICE, 10), 640u);
            ASSERT_EQ(Exec(Update(0x2000)), DX_OK);
        }
        EXPECT_EQ(queries.Get(DEVICE, 10), size.width);
        EXPECT_EQ(queries.Get(DEVICE, 11), size.height);
        ASSERT_EQ(Exec(Clear(0xFF3366CC)), DX_OK);
        EXPECT_TRUE(context->inScene);
        uint32_t width = 0, height = 0;
        // The back buffer is read while the scene is open, since its contents may be undefined
        // once the frame has been presented.
        const std::vector<uint32_t> pixels = BackBufferPixels(context, &width, &height);
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
        ASSERT_EQ(pixels.size(), size_t(size.width) * size.height);
        size_t wrong = 0;
        // The whole value is compared here, alpha included, unlike the tests that mask the top
        // byte.
        for (uint32_t pixel : pixels)
            wrong += pixel != 0xFF3366CC;
        EXPECT_EQ(wrong, 0u) << "first pixel " << std::hex << pixels[0];
        ASSERT_EQ(Exec(EndFrame()), DX_OK);
        EXPECT_FALSE(context->inScene);
    }
    // One present for each of the two sizes; the resizing update does not present.
    EXPECT_EQ(wrap.counts.present, 2);
    EXPECT_GT(queries.counterSum[GR_COUNTER_VIDMEM_TOTAL], 0u);

    // Multisampled at the first sample count the adapter offers (levels
    // 1-4), the frame reads back exactly through a resolved copy.
    uint32_t level = 0;
    // The capability bits 0x400, 0x800, 0x1000 and 0x2000 stand for levels 1 to 4, and the loop
    // stops at the lowest one offered. With 0x800 alone, i is 1 and the level becomes 2.
    for (uint32_t i = 0; i < 4 && !level; ++i)
        if (context->info.devCaps & (0x400u << i))
            level = i + 1;
    ASSERT_NE(level, 0u) << "the runtime offers no multisampling";
    queries.Set(DEVICE, GR_MODE_WINDOWED, 5, level);
    ASSERT_EQ(Exec(Update(FULL_UPDATE)), DX_OK);
    ASSERT_TRUE(context->device);
    ASSERT_NE(context->multiSampleType, 0u);
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* back = nullptr;
    // The surface itself is asked, because the context's own field would not show whether Direct3D
    // really made a multisampled back buffer.
    ASSERT_EQ(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    back->GetDesc(&desc);
    back->Release();
    EXPECT_NE(desc.MultiSampleType, D3DMULTISAMPLE_NONE);
    ASSERT_EQ(Exec(Clear(0xFF3366CC)), DX_OK);
    // A corner in another colour makes the picture uneven, so an image read back upside down,
    // shifted or with a wrong pitch would be noticed.
    const D3DRECT corner = {0, 0, 16, 8};
    context->device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFC08040u, 1.0f, 0);
    s_readPixels.clear();
    // BackBufferPixels cannot copy a multisampled surface, so the frame is read through the back
    // end's own record, which hands the resolved pixels to CaptureRead.
    ASSERT_EQ(Exec(DdiCmdReadPixels{{sizeof(DdiCmdReadPixels), DDI_CMD_READ_PIXELS}, CaptureRead,
                                    0, 0, 0, nullptr}),
              DX_OK);
    ASSERT_EQ(s_readFormat, uint32_t(GR_FORMAT_ARGB_8888));  // the display is 32-bit
    ASSERT_EQ(s_readPixels.size(), size_t(desc.Width) * desc.Height);
    size_t wrong = 0;
    for (uint32_t y = 0; y < desc.Height; ++y)
        for (uint32_t x = 0; x < desc.Width; ++x)
            wrong += (s_readPixels[size_t(y) * desc.Width + x] & 0xFFFFFF) !=
                     (x < 16 && y < 8 ? 0xC08040u : 0x3366CCu);
    EXPECT_EQ(wrong, 0u);
    ASSERT_EQ(Exec(EndFrame()), DX_OK);
}

TEST_F(Dx9SharedDeviceTest, ALostPresentIsRestoredAtTheNextSceneWithAResetMessage) {
    DxContext* context = s_context;
    ASSERT_TRUE(context && context->device);
    // Empties the queue, so the reset message found at the end must come from the steps below.
    PostedMessages();

    wrap.presentResults = {D3DERR_DEVICELOST};
    EXPECT_EQ(Exec(EndFrame()), DX_OK);  // the loss does not fail the flush
    EXPECT_TRUE(context->devLost);

    // A batch inside a scene of a lost device is skipped whole: its
    // sub-records are never dispatched, and the record after it still runs.
    context->inScene = 1;
    uint32_t modeOut[4];
    Buffer batch;
    // The batch's 32 is its own 16 bytes plus the 16 of the textures record, so skipping it lands
    // exactly on the mode query. That query fails on purpose: DX_NO_MODE as the answer proves that
    // it ran after the skipped batch.
    batch.Add(DdiCmdDrawBatch{{16, DDI_CMD_DRAW_BATCH}, 0, 32})
        .Add(DdiCmdDrawTextures{{16, DDI_CMD_DRAW_TEXTURES}, 1, 0})
        .Add(ModeInfo(0, 0x7FFFFFFF, modeOut));
    EXPECT_EQ(batch.Run(), DX_NO_MODE);
    // Cleared again so that the next clear really opens a scene, which is where the lost device is
    // restored.
    context->inScene = 0;

    // The count is taken just before the clear, so the check below shows that the restore took a
    // single reset.
    const int resets = wrap.counts.reset;
    EXPECT_EQ(Exec(Clear(0xFF000000)), DX_OK);
    EXPECT_FALSE(context->devLost);
    EXPECT_TRUE(context->inScene);
    EXPECT_EQ(wrap.counts.reset, resets + 1);
    EXPECT_EQ(queries.Device(DEVICE).resets, 1);
    EXPECT_TRUE(Contains(PostedMessages(), 0x8001));
}

TEST_F(Dx9SharedDeviceTest, AResetThatKeepsFailingAnswersOneAndLeavesTheDeviceLost) {
    DxContext* context = s_context;
    ASSERT_TRUE(context && context->device);
    // Each reset tries D24S8 and then D16.
    wrap.resetResults = std::deque<HRESULT>(6, D3DERR_DEVICELOST);
    // The six scripted failures last for three attempts of two formats each: this update, the next
    // one, and the restore tried when the clear opens a scene. Ending the frame tries none. The
    // last update then reaches the real Direct3D and succeeds.
    EXPECT_EQ(Exec(Update(FULL_UPDATE)), DX_UPDATE_FAILED);
    EXPECT_TRUE(context->devLost);
    EXPECT_EQ(Exec(Update(FULL_UPDATE)), DX_UPDATE_FAILED);
    // Frame records stay harmless while it is lost; the scene opening's
    // restore fails too.
    EXPECT_EQ(Exec(Clear(0xFF000000)), DX_OK);
    EXPECT_FALSE(context->inScene);
    EXPECT_EQ(Exec(EndFrame()), DX_OK);
    // The reset count of the query table stays at 0 because none of the attempts succeeded.
    EXPECT_EQ(queries.Device(DEVICE).resets, 0);
    EXPECT_EQ(Exec(Update(FULL_UPDATE)), DX_OK);  // the script is used up
    EXPECT_FALSE(context->devLost);
}

TEST_F(Dx9SharedDeviceTest, ADriverErrorIsReportedAfterTheFrame) {
    DxContext* context = s_context;
    ASSERT_TRUE(context && context->device);
    PostedMessages();
    // The flag is set directly on the context. Ending the frame clears it and posts message
    // 0x8000, and the second frame shows that the report is made once and not repeated.
    context->driverError = 1;
    EXPECT_EQ(Exec(EndFrame()), DX_OK);
    EXPECT_FALSE(context->driverError);
    EXPECT_TRUE(Contains(PostedMessages(), 0x8000));
    EXPECT_EQ(Exec(EndFrame()), DX_OK);
    EXPECT_FALSE(Contains(PostedMessages(), 0x8000));
}

TEST_F(Dx9Test, DepthFormatAndStencilFollowWhatTheDriverAccepts) {
    {
        // The first device is made and destroyed in a block of its own, as its context pointer is
        // useless after the destroy record.
        DxContext* context = CreateWithDevice();
        ASSERT_TRUE(context && context->device);
        EXPECT_EQ(wrap.lastDepthFormat, D3DFMT_D24S8);
        EXPECT_TRUE(context->hasStencil);
        EXPECT_EQ(context->depthFormat, uint32_t(D3DFMT_D24S8));
        EXPECT_NE(queries.Get(DEVICE, 19) & DX_CAP_STENCIL, 0u);
        Exec(Bare(DDI_CMD_DESTROY_DEVICE));
        TakeQuit();
    }
    // With D24S8 refused, creation falls back to D16. That format has no stencil bits, so both the
    // context's flag and the capability bit must go.
    wrap.refuseD24S8 = true;
    DxContext* context = CreateWithDevice();
    ASSERT_TRUE(context && context->device);
    EXPECT_EQ(wrap.lastDepthFormat, D3DFMT_D16);
    EXPECT_EQ(DxDeviceReportsAdded(), 1u);  // not again for the second device
    EXPECT_FALSE(context->hasStencil);
    EXPECT_EQ(context->depthFormat, uint32_t(D3DFMT_D16));
    EXPECT_EQ(queries.Get(DEVICE, 19) & DX_CAP_STENCIL, 0u);
    EXPECT_EQ(Exec(Clear(0, 7)), DX_OK);  // no stencil to clear: the rest is
}

TEST_F(Dx9SharedDeviceTest, AMinimisedWindowIsNotResetAndFramesStayHarmless) {
    DxContext* context = s_context;
    ASSERT_TRUE(context && context->device);
    // The restore at the end brings the window back for later tests. If an assertion stops this
    // one early, SetUp does the same.
    ShowWindow(context->devWindow, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(context->devWindow));
    const int resets = wrap.counts.reset;
    EXPECT_EQ(Exec(Update(FULL_UPDATE)), DX_OK);
    // The update answers DX_OK although it did nothing to the device: a minimised window has no
    // client area to size a back buffer by.
    EXPECT_EQ(wrap.counts.reset, resets);
    EXPECT_EQ(Exec(Clear(0xFF102030)), DX_OK);
    EXPECT_EQ(Exec(EndFrame()), DX_OK);
    ShowWindow(context->devWindow, SW_RESTORE);
}

TEST_F(Dx9Test, CreationAnswersWhatIsMissing) {
    // The scripts are lambdas without captures, which convert to plain function pointers; that is
    // why the wrapper is passed in as an argument.
    const struct {
        const char* name;
        void (*script)(CD3dWrap& wrap);
        uint32_t result;
    } cases[] = {
        {"no hardware rasterisation",
         [](CD3dWrap& w) { w.editCaps = [](D3DCAPS9& caps) { caps.DevCaps &= ~D3DDEVCAPS_HWRASTERIZATION; }; },
         DX_NO_DEVICE},
        {"no d3d9", [](CD3dWrap& w) { w.noDirect3D = true; }, DX_NO_DIRECT3D},
        {"creation throws", [](CD3dWrap& w) { w.throwOnCreate = true; }, DX_NO_DIRECT3D},
    };
    for (const auto& c : cases) {
        c.script(wrap);
        EXPECT_EQ(Create(), c.result) << c.name;
        // The destroy record is accepted even after a failed creation, and it frees the device
        // number for the next case.
        EXPECT_EQ(Exec(Bare(DDI_CMD_DESTROY_DEVICE)), DX_OK) << c.name;
        // Without the shutdown, a Direct3D object kept from one case could hide what the next one
        // scripts. The three script fields are then undone by hand, whichever of them the case has
        // set.
        DxShutdown();
        wrap.editCaps = nullptr;
        wrap.noDirect3D = false;
        wrap.throwOnCreate = false;
    }
}

TEST_F(Dx9Test, FailedCreationsFallBackToSoftwareVertexProcessing) {
    // Two refusals use up the attempts before the software one, and the third call reaches the
    // real Direct3D. The create count of 3 therefore includes the refused calls.
    wrap.createResults = {D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE};
    DxContext* context = CreateWithDevice();
    ASSERT_TRUE(context && context->device);
    EXPECT_EQ(wrap.counts.create, 3);
    EXPECT_EQ(wrap.lastBehaviour, DWORD(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    EXPECT_TRUE(context->softwareVertexProcessing);
}

uint64_t s_now;
std::vector<uint32_t> s_sleeps;
// Stands still until a test moves s_now. It counts 10000 units to the millisecond, so adding 5 *
// 10000 means 5 ms.
uint64_t FakeClock() {
    return s_now;
}
// Records the request without sleeping and without advancing the clock, so the test alone decides
// how much time passes between frames.
void FakeSleep(uint32_t ms) {
    s_sleeps.push_back(ms);
}

TEST_F(Dx9Test, TheFrameCapSleepsTheRestOfTheFrame) {
    // The hooks are passed as one set, so the wrapper's Create is named again here to keep the
    // device going through it.
    const DxTestHooks hooks{CD3dWrap::Create, FakeClock, FakeSleep, nullptr};
    DxSetTestHooks(&hooks);
    s_sleeps.clear();
    s_now = 1000000000;
    DxContext* context = CreateWithDevice();
    ASSERT_TRUE(context && context->device);
    // A cap of 50 frames a second gives 1000 / 50 = 20 ms a frame, which the 0x10 update stores in
    // minFrameMs.
    queries.Set(DEVICE, GR_MODE_WINDOWED, 3, 50);
    ASSERT_EQ(Exec(Update(0x10)), DX_OK);
    EXPECT_EQ(context->minFrameMs, 20u);
    ASSERT_EQ(Exec(EndFrame()), DX_OK);  // the first present has nothing to wait for
    EXPECT_TRUE(s_sleeps.empty());
    // 5 ms of the 20 have passed since the last present, so the next one must sleep the remaining
    // 15.
    s_now += 5 * 10000;
    ASSERT_EQ(Exec(EndFrame()), DX_OK);
    EXPECT_EQ(s_sleeps, std::vector<uint32_t>{15});
    // 30 ms is longer than the 20 ms a frame should take, so no second sleep is added to the list.
    s_now += 30 * 10000;
    ASSERT_EQ(Exec(EndFrame()), DX_OK);
    ASSERT_EQ(Exec(EndFrame(1)), DX_OK);  // not presented: no sleep either
    EXPECT_EQ(s_sleeps, std::vector<uint32_t>{15});
    EXPECT_EQ(context->frameCount, 5u);
}

TEST_F(Dx9Test, CapsCommandsAndInformation) {
    D3DADAPTER_IDENTIFIER9 id{};
    id.VendorId = 0x10DE;
    id.DeviceId = 0x1234;
    // The version is four 16-bit parts, two in each half: this is 6.14 in the high part and
    // 10.9000 in the low one.
    id.DriverVersion.HighPart = 6 << 16 | 14;
    id.DriverVersion.LowPart = 10 << 16 | 9000;
    wrap.identifier = id;
    DxContext* context = CreateWithDevice();
    ASSERT_TRUE(context && context->device);
    EXPECT_EQ(queries.Get(DEVICE, 18), 0x10DEu);
    EXPECT_EQ(queries.Get(DEVICE, 17), 0x1234u);

    // Both outputs start with values that the command must overwrite, so a command that wrote
    // nothing would be noticed.
    uint32_t cursor = 7;
    wchar_t vendor[16] = L"x";
    ASSERT_EQ(Exec(DdiCmdGetInfo{{sizeof(DdiCmdGetInfo), DDI_CMD_GET_INFO}, &cursor, 16, vendor}),
              DX_OK);
    EXPECT_EQ(cursor, 1u);
    EXPECT_STREQ(vendor, L"nvidia");

    // The bits are set by hand, so the outcome does not depend on what the adapter offers.
    // Disabling 0x800000 also takes 0x400000 away, while 0x8000 stays, and metric 19 must follow
    // the context.
    context->info.devCaps |= 0xC08000;
    ASSERT_EQ(Exec(DdiCmdDisableCaps{{12, DDI_CMD_DISABLE_CAPS}, 0x800000}), DX_OK);
    EXPECT_EQ(context->info.devCaps & 0xC08000, 0x8000u);  // 0x400000 went with it
    EXPECT_EQ(queries.Get(DEVICE, 19) & 0xC08000, 0x8000u);
    // Bit 0x1 is not among those that may be disabled, so the request asserts.
    EXPECT_ASSERTS(Exec(DdiCmdDisableCaps{{12, DDI_CMD_DISABLE_CAPS}, 0x1}),
                   "cmd.disabledDevCaps & allowDisable");

    void* window = nullptr;
    ASSERT_EQ(Exec(DdiCmdGetWindow{{sizeof(DdiCmdGetWindow), DDI_CMD_GET_WINDOW}, &window}), DX_OK);
    EXPECT_EQ(window, context->devWindow);
    // This removes the window alone: the context stays, its window pointer becomes null, and
    // frames can still be ended.
    ASSERT_EQ(Exec(Bare(DDI_CMD_DESTROY_WINDOW)), DX_OK);
    EXPECT_EQ(context->devWindow, nullptr);
    EXPECT_TRUE(TakeQuit());  // it was the last visible window
    EXPECT_EQ(Exec(EndFrame()), DX_OK);  // nothing to present into
}

// --- Adapters -------------------------------------------------------------------

constexpr uint64_t Driver(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Packs the parts as DriverVersion does, the first in the highest bits, so versions compare as
    // plain numbers. Driver(4, 14, 10, 6176) has 4 << 16 | 14 in its upper half and 10 << 16 |
    // 6176 in its lower. Parts must stay below 65536, or they run into their neighbour.
    return uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(c) << 16 | d;
}

TEST(Dx9Adapters, IdentifiersGiveWorkaroundsAndFamilyValues) {
    const struct {
        uint32_t vendor, device;
        uint64_t driver;
        uint32_t system;
        uint32_t compat;  // the bits the rules add (0x1 always)
        uint32_t familyA, familyB;
        const wchar_t* name;
    } cases[] = {
        {0x10DE, 0x0100, Driver(5, 13, 1, 0), 5, 0x4001, 2, 2, L"nvidia"},
        {0x10DE, 0x0100, Driver(6, 0, 0, 0), 5, 0x1, 2, 2, L"nvidia"},
        {0x10DE, 0x0100, Driver(4, 14, 10, 6175), 5, 0x404001, 2, 2, L"nvidia"},
        {0x10DE, 0x0100, Driver(4, 14, 10, 6176), 5, 0x4001, 2, 2, L"nvidia"},
        {0x12D2, 0x0100, Driver(7, 0, 0, 0), 6, 0x2001, 2, 2, L"nvidia"},
        {0x1002, 0x0100, Driver(4, 14, 10, 9137), 5, 0x400001, 2, 2, L"ati"},
        {0x8086, 0x0100, Driver(7, 0, 0, 0), 2, 0x10801, 2, 2, L"intel"},
        {0x121A, 0x0003, Driver(7, 0, 0, 0), 5, 0x1, 2, 2, L""},  // family 1 has no values row
        {0x3D3D, 0x0005, Driver(7, 0, 0, 0), 0, 0x1, 2, 2, L"3dlabs"},
        {0x5333, 0x0100, Driver(7, 0, 0, 0), 5, 0x1, 2, 2, L""},
    };
    // The rows with drivers 6175 and 6176 lie on both sides of a rule's end: 0x404001 is 0x400000
    // with 0x4000 and 0x1, and one version later the 0x400000 is gone.
    for (const auto& c : cases) {
        D3DADAPTER_IDENTIFIER9 id{};
        id.VendorId = c.vendor;
        id.DeviceId = c.device;
        id.DriverVersion.HighPart = LONG(c.driver >> 32);
        id.DriverVersion.LowPart = DWORD(c.driver);
        // Starts from zero, so the flags, values and name found below come from DxApplyCompat
        // alone.
        DxDeviceInfo info{};
        DxApplyCompat(id, c.system, &info);
        EXPECT_EQ(info.compatFlags, c.compat) << std::hex << c.vendor << " " << c.driver;
        EXPECT_EQ(info.familyValueA, c.familyA);
        EXPECT_EQ(info.familyValueB, c.familyB);
        EXPECT_STREQ(info.vendorName, c.name);
        EXPECT_EQ(info.vendorId, c.vendor);
    }
}

TEST(Dx9Adapters, ARulesDriverRangeEndIsExclusive) {
    // A family of 0 in a rule matches any family, which is why family 9 gets the first rule's
    // flag. The second rule names family 17, so a device of family 0 does not get it, although its
    // driver range covers the version.
    const DxCompatRule rules[] = {
        {6, 0, 0, 0, Driver(6, 14, 10, 0), Driver(6, 14, 10, 6177), 0x400000, 0},
        {3, 17, 0, 0, 0, ~uint64_t(0), 0x20000, 0},
    };
    const struct {
        uint32_t vendorClass, family, system;
        uint64_t driver;
        uint32_t flags;
    } cases[] = {
        {6, 0, 5, Driver(6, 14, 10, 6176), 0x400000},
        {6, 9, 5, Driver(6, 14, 10, 6177), 0},
        {6, 9, 5, Driver(6, 14, 10, 0), 0x400000},
        {6, 9, 5, Driver(6, 14, 9, 9999), 0},
        {3, 17, 1, Driver(1, 0, 0, 0), 0x20000},
        {3, 0, 1, Driver(1, 0, 0, 0), 0},  // a family the rule names must match
    };
    for (const auto& c : cases)
        EXPECT_EQ(DxCompatFromRules(rules, 2, c.vendorClass, c.family, c.system, c.driver), c.flags);

    // The low byte is the major version and the next byte the minor: 0x0A04 is 4.10 and 0x0105 is
    // 5.1. The upper 16 bits do not count, so 0x1DB10106 gives the same 0 as 0x0106, a version
    // without a code.
    const struct {
        uint32_t version, code;
    } systems[] = {{0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4},
                   {0x0105, 5}, {0x0006, 6}, {0x0106, 0}, {0x1DB10106, 0}};
    for (const auto& s : systems)
        EXPECT_EQ(DxSystemCode(s.version), s.code) << std::hex << s.version;
}

TEST(Dx9Adapters, CapabilitiesBecomeDevCaps) {
    // With vertex shaders in use the constant count is kept between 96 and 256: 64 becomes 96, 512
    // becomes 256 and 200 stays. Without them it is 0. Missing pixel shaders or the 0x10000 flag
    // switch them off. In the last row the shaders are forced by 0x4000000, and 0x40 has to
    // accompany it.
    const struct {
        uint32_t vsVersion, psVersion, maxConst;
        uint32_t compat;
        uint32_t vsConstants;
        bool vertexShaders;
    } cases[] = {
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 64, 0, 96, true},
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 512, 0, 256, true},
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 200, 0, 200, true},
        {D3DVS_VERSION(2, 0), 0, 256, 0, 0, false},  // no pixel shaders: none
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 256, 0x10000, 0, false},
        {0, D3DPS_VERSION(1, 1), 0, 0x4000040, 96, true},  // forced vs_1_1
    };
    for (const auto& c : cases) {
        D3DCAPS9 caps{};
        caps.VertexShaderVersion = c.vsVersion;
        caps.PixelShaderVersion = c.psVersion;
        caps.MaxVertexShaderConst = c.maxConst;
        caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION;
        DxDeviceInfo info{};
        info.deviceType = D3DDEVTYPE_HAL;
        info.compatFlags = c.compat;
        DxApplyCaps(caps, &info);
        EXPECT_EQ(info.vsConstants, c.vsConstants) << c.maxConst;
        // The two bits count as vertex shader support only when both are set, hence the comparison
        // with the whole mask.
        EXPECT_EQ((info.devCaps & 0xC00000) == 0xC00000, c.vertexShaders) << c.maxConst;
        EXPECT_EQ(info.devCaps & 0x20000C0, 0x20000C0u);
    }
    D3DCAPS9 caps{};
    DxDeviceInfo info{};
    // The same forcing flag as in the table's last row but without 0x40, which is what makes the
    // call assert.
    info.compatFlags = 0x4000000;  // forced vs_1_1 needs software vertex processing
    EXPECT_ASSERTS(DxApplyCaps(caps, &info),
                   "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
}

TEST(Dx9Adapters, VideoMemoryBeyondFourGigabytesIsClamped) {
    // 4095 MB is the largest value that fits in 32 bits; 4096 << 20 would be 2^32. The last row
    // would overflow even a 64-bit shift and come out as 0, so the limit has to be tested before
    // the shift.
    const struct {
        uint64_t megabytes;
        uint32_t bytes;
    } cases[] = {{0, 0}, {128, 128u << 20}, {4095, 4095u << 20}, {4096, 0xFFFFFFFFu},
                 {1ull << 50, 0xFFFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(DxMegabytesToBytes(c.megabytes), c.bytes) << c.megabytes;
}

TEST_F(Dx9Test, AChosenIdentifierReachesTheAdapterRecord) {
    D3DADAPTER_IDENTIFIER9 id{};
    id.VendorId = 0x10DE;
    id.DeviceId = 0x0100;
    // Driver 5.13 with this vendor and device falls under the same rule as the first row of the
    // workaround table, which is why 0x4001 is expected below.
    id.DriverVersion.HighPart = 5 << 16 | 13;
    std::strcpy(id.Description, "Chosen Adapter");
    wrap.identifier = id;
    wchar_t name[8];
    uint32_t flags = 0, memory = 0;
    // Eight characters hold seven letters and the terminator, so the description is cut after the
    // space.
    ASSERT_EQ(Exec(AdapterInfo(0, name, 8, &flags, &memory), 0), DX_OK);
    EXPECT_STREQ(name, L"Chosen ");
    DxDeviceInfo info{};
    ASSERT_TRUE(DxCopyDeviceInfo(0, &info));
    EXPECT_EQ(info.compatFlags & 0x4001, 0x4001u);
    EXPECT_EQ(flags, info.devCaps);
    EXPECT_EQ(memory, info.videoMemory);
    // Adapters are numbered from 0, so their count is the first number that does not exist.
    EXPECT_EQ(Exec(AdapterInfo(DxAdapterCount(), name, 8, &flags, &memory), 0), DX_NO_DEVICE);
}

// --- The window -----------------------------------------------------------------

TEST_F(Dx9SharedDeviceTest, TheWindowKeepsItselfAndItsSizeAgainstTheSystem) {
    DxContext* context = s_context;
    ASSERT_TRUE(context && context->device);
    HWND window = context->devWindow;
    wchar_t className[64];
    GetClassNameW(window, className, 64);
    EXPECT_STREQ(className, L"Brennick_Dx_Window_Class");

    // The default handling of WM_CLOSE would destroy the window, so its survival shows that the
    // window procedure keeps the message to itself.
    SendMessageW(window, WM_CLOSE, 0, 0);  // the close box
    EXPECT_TRUE(IsWindow(window));

    queries.writes.clear();
    // A maximised or minimised size must not reach the metrics, unlike the SIZE_RESTORED message
    // that stands for the player's own resizing.
    SendMessageW(window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(900, 700));
    EXPECT_FALSE(Wrote(10));
    EXPECT_FALSE(Wrote(11));
    SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FALSE(Wrote(10));

    // A request larger than the work area: the work area less the title bar.
    queries.Set(DEVICE, GR_MODE_WINDOWED, 10, 5000);
    queries.Set(DEVICE, GR_MODE_WINDOWED, 11, 5000);
    // The update shrinks the request and writes the result back to the metrics, with the back
    // buffer following. The window stays at this size afterwards, and the next test's SetUp brings
    // it back.
    ASSERT_EQ(Exec(Update(0x2000)), DX_OK);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(queries.Get(DEVICE, 10), uint32_t(work.right - work.left));
    EXPECT_EQ(queries.Get(DEVICE, 11), uint32_t(work.bottom - work.top - context->frameBorder[1]));
    EXPECT_EQ(context->backBufferDesc.Height, queries.Get(DEVICE, 11));
}

TEST_F(Dx9SharedDeviceTest, AltEnterInHiddenModeIsSwallowed) {
    DxContext* context = s_context;
    ASSERT_TRUE(context && context->device);
    queries.Device(DEVICE).mode = GR_MODE_HIDDEN;
    ASSERT_EQ(Exec(Update(FULL_UPDATE)), DX_OK);
    ASSERT_EQ(context->devMode, uint32_t(GR_MODE_HIDDEN));
    EXPECT_FALSE(IsWindowVisible(context->devWindow));
    queries.Device(DEVICE).setModes.clear();
    const int resets = wrap.counts.reset;
    // Alt+Enter reaches a window as SC_KEYMENU with the key in the last argument. The answer 0
    // marks it as handled, and the checks below show that it caused neither a change of mode nor a
    // reset.
    EXPECT_EQ(SendMessageW(context->devWindow, WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN), 0);
    EXPECT_EQ(context->devMode, uint32_t(GR_MODE_HIDDEN));
    EXPECT_TRUE(queries.Device(DEVICE).setModes.empty());
    EXPECT_EQ(wrap.counts.reset, resets);
}

TEST_F(Dx9Test, AnAdapterBeyondTheListLeavesTheContextHiddenWithoutWindow) {
    // Direct3D is brought up first, because the count taken next depends on its adapters.
    ASSERT_TRUE(DxGetDirect3D());
    const uint32_t beyond = DxAdapterCount();
    ASSERT_EQ(Exec(DdiCmdCreateDevice{{sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE}, beyond,
                                      queries.Table()}),
              DX_NO_DEVICE);
    // The context remains although the creation was refused. Updates then have nothing to do and
    // answer DX_OK, while records that need a device answer DX_NO_DEVICE.
    DxContext* context = DxGetContext(DEVICE);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->devMode, uint32_t(GR_MODE_HIDDEN));
    EXPECT_EQ(context->devWindow, nullptr);
    EXPECT_EQ(Exec(Update(FULL_UPDATE)), DX_OK);  // no window: nothing to update
    EXPECT_EQ(Exec(Clear(0)), DX_NO_DEVICE);
    EXPECT_EQ(Exec(EndFrame()), DX_NO_DEVICE);
}

TEST_F(Dx9SharedDeviceTest, WindowCommandsReachTheInputMethodLayer) {
    // Each command runs on the window; the input-method layer has nothing
    // open here, so each is harmless.
    for (uint32_t command = 0; command <= 6; ++command) {
        EXPECT_EQ(Exec(DdiCmdWindow{{sizeof(DdiCmdWindow), DDI_CMD_WINDOW}, command, 0, 0}), DX_OK)
            << command;
    }
    EXPECT_EQ(Exec(DdiCmdWindow{{sizeof(DdiCmdWindow), DDI_CMD_WINDOW}, 1, 0, 0}), DX_OK);
    // Commands 0 to 6 are the whole range, so 7 is the first that the switch does not know.
    EXPECT_ASSERTS(Exec(DdiCmdWindow{{sizeof(DdiCmdWindow), DDI_CMD_WINDOW}, 7, 0, 0}),
                   "No valid case for switch variable 'command'");
}

TEST_F(Dx9Test, DestroyingTheLastWindowEndsTheMessageLoop) {
    ASSERT_EQ(Create(), DX_OK);
    // The first call shows that creating the context posted no quit, so the one found after the
    // destroy record must come from it.
    EXPECT_FALSE(TakeQuit());
    ASSERT_EQ(Exec(Bare(DDI_CMD_DESTROY_DEVICE)), DX_OK);
    EXPECT_TRUE(TakeQuit());
    EXPECT_EQ(DxVisibleCount(), 0u);
}

}  // namespace

namespace {

// --- The graphics layer's device on this back end ---------------------------------

// Releasing the shader objects (a new shader quality, filter or texture
// option) takes the shared program cache with them; the device must have it
// again before it draws, whether or not the update also resets the device.
TEST_F(Dx9Test, UpdatesThatReleaseTheShadersLeaveAProgramCache) {
    ASSERT_EQ(Create(), DX_OK);
    // The first entry makes the device, so the later ones work on a device that already has a
    // cache to lose.
    const uint32_t updates[] = {FULL_UPDATE, 0x1000, 0x4000, FULL_UPDATE | 0x20000};
    for (uint32_t flags : updates) {
        ASSERT_EQ(Exec(Update(flags)), DX_OK) << std::hex << flags;
        DxContext* context = DxGetContext(DEVICE);
        ASSERT_TRUE(context && context->device);
        EXPECT_TRUE(context->shaderCache) << std::hex << flags;
    }
}


TEST_F(Dx9Test, ALayerDeviceClearsItsWindowedBackBufferExactly) {
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    // The layer chooses the number itself. It is used below to find the back end's context behind
    // the layer's device.
    const uint32_t id = GrDeviceGetId(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, 200);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, 150);
    GrDeviceSetTitle(device, L"Varnholt");

    const GrColor color{0xFF336699};
    // The mode, metrics and title set above are just pending until this clear, which makes the
    // back end apply them and create its device.
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &color);
    EXPECT_EQ(IGrDeviceGetPending(device), 0u);  // the back end applied everything
    // Ending a sub-frame does not present. Two are ended here and one frame at the end, and the
    // present count must be 1.
    EXPECT_TRUE(GrDeviceEndSubFrame(device));
    DxContext* context = DxGetContext(id);
    ASSERT_TRUE(context && context->device);
    EXPECT_EQ(GrDeviceGetMetric(device, 10), 200u);
    EXPECT_EQ(GrDeviceGetMetric(device, 11), 150u);
    EXPECT_NE(GrDeviceGetMetric(device, 19) & DX_CAP_HARDWARE, 0u);
    wchar_t title[32] = {};
    GetWindowTextW(context->devWindow, title, 32);
    EXPECT_STREQ(title, L"Varnholt");
    EXPECT_EQ(GrDeviceGetWindow(device), static_cast<void*>(context->devWindow));

    // The clear opened a scene that the back buffer holds until the frame ends.
    GrDeviceClear(device, GR_CLEAR_COLOR, &color);
    EXPECT_TRUE(GrDeviceEndSubFrame(device));
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = BackBufferPixels(context, &width, &height);
    EXPECT_EQ(width, 200u);
    EXPECT_EQ(height, 150u);
    size_t wrong = 0;
    for (uint32_t pixel : pixels)
        wrong += pixel != 0xFF336699;
    EXPECT_EQ(pixels.size(), size_t(200) * 150);
    EXPECT_EQ(wrong, 0u);
    GrDeviceEndFrame(device);
    EXPECT_EQ(wrap.counts.present, 1);

    // Closing the handle destroys the back end's context too, so the context pointer must not be
    // used after this.
    HandleClose(handle);
    EXPECT_EQ(DxGetContext(id), nullptr);
    TakeQuit();
}

}  // namespace

namespace {

// Two one-colour quads (format 0x105, 4 x 4 textures) through the graphics
// layer's models, render queue and batches, under an orthographic view of
// the screen in pixels (y up: a mirrored view would turn the one-sided quads
// away): an opaque red one, and a half-alpha blue one of sort order 11 in
// front of it, partly over it. Pixel centres lie on whole numbers, so edges
// half way between them cover whole pixels.
TEST_F(Dx9Test, ALayerDeviceDrawsModelsWhereTheyLieAndBlendsTheTranslucentOne) {
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    constexpr uint32_t WIDTH = 200, HEIGHT = 150;
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, WIDTH);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, HEIGHT);

    // The transforms belong to the layer and not to this device, so they are reset both here and
    // at the end to keep tests apart.
    IGrTransformResetAll();
    const GrRect screen{0, 0, float(WIDTH), float(HEIGHT)};
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &screen, 10);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    const GrColor red{0xFFFF0000}, blue{0x800000FF}, black{0xFF000000};
    const HGrMaterial materials[2] = {GrBuildMaterialColor(&red, 0, 0),
                                      GrBuildMaterialColor(&blue, 0, 0)};
    uint32_t shader, word, collage, flags, sortOrder = 0;
    // The sort order is read back to make sure that the blue material is queued as translucent;
    // the other values are not examined.
    IGrMaterialGetDrawValues(materials[1], &shader, &word, &collage, &flags, &sortOrder);
    EXPECT_EQ(sortOrder, 11u);
    // In x the red quad covers the centres 40 to 119 and the blue one 100 to 159; in y they cover
    // 30 to 99 and 80 to 129. They overlap in 20 x 20 pixels.
    const float rects[2][4] = {{39.5f, 29.5f, 119.5f, 99.5f},     // 80 x 70 pixels
                               {99.5f, 79.5f, 159.5f, 129.5f}};  // 60 x 50 pixels
    // The blue quad is the nearer one, at depth 2 against 5, so the depth test lets it be drawn
    // over the red.
    const float depths[2] = {5, 2};
    HGrModel models[2];
    for (int i = 0; i < 2; ++i) {
        models[i] = GrBuildQuadModel(rects[i], depths[i], 1, materials[i]);
        ASSERT_TRUE(models[i]);
        GrModelSetTransform(models[i], 0);
        GrModelAttachView(models[i]);
    }

    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    GrDeviceDrawModels(device, 2, models, 0);
    // The filling differs from all the expected colours, so pixels that the read leaves untouched
    // count as wrong.
    std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT, 0x12345678);
    const uint32_t dims[2] = {WIDTH, HEIGHT};
    GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, pixels.data());

    // Blue at alpha 128 over what lies below, by hand. Row r of the image
    // has its pixel centres at y = HEIGHT - r (the view has y up).
    const float a = 128.0f / 255.0f;
    // Row 0 has its centre at y = 150 and row 149 at y = 1, so the red quad appears in rows 51 to
    // 120. The edges lie on halves and the centres on whole numbers, so a strict comparison cannot
    // meet a tie.
    const auto inside = [&](int i, uint32_t x, uint32_t y) {
        const float wx = float(x), wy = float(HEIGHT - y);
        return wx > rects[i][0] && wx < rects[i][2] && wy > rects[i][1] && wy < rects[i][3];
    };
    size_t wrong = 0;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            float want[3] = {inside(0, x, y) ? 255.0f : 0.0f, 0, 0};
            // Where the quads overlap, red becomes 255 * (1 - 128 / 255) = 127 and blue 128. Over
            // the black background the result is 0 and 128.
            if (inside(1, x, y)) {
                want[0] *= 1 - a;
                want[2] = 255 * a;
            }
            const uint32_t got = pixels[size_t(y) * WIDTH + x];
            const float have[3] = {float(got >> 16 & 0xFF), float(got >> 8 & 0xFF),
                                   float(got & 0xFF)};
            bool ok = true;
            // One step of difference in each channel is accepted, since the blending may round
            // either way.
            for (int c = 0; c < 3; ++c)
                ok = ok && std::fabs(have[c] - want[c]) <= 1.0f;
            // The counter goes up for each wrong pixel, but just the first eight are printed, so a
            // completely wrong image does not flood the log.
            if (!ok && wrong++ < 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got;
        }
    }
    EXPECT_EQ(wrong, 0u);

    GrDeviceEndFrame(device);
    // The models and materials are closed while the device still exists; its own handle goes last.
    for (int i = 0; i < 2; ++i) {
        HandleClose(models[i]);
        HandleClose(materials[i]);
    }
    IGrTransformResetAll();
    HandleClose(handle);
    TakeQuit();
}

}  // namespace
