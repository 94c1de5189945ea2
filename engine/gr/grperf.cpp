// Performance counters with their one-second frame history, and the
// performance graphs whose samples the back end draws.
#include <deque>
#include <string>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/grperf_int.h"

// Running totals, not per-frame values: a frame's share is the difference of two snapshots, and
// unsigned subtraction keeps that right when a total wraps.
uint32_t g_grCounters[GR_COUNTERS];

namespace {

// The totals as they stood when a frame ended, with the clock time of that moment.
struct FrameRecord {
    uint32_t counter[GR_COUNTERS];
    uint32_t timeMs;
};

// The History constructor reads this clock for its first record, so the pointer has to hold a
// function before Frames() is first called.
GrPerfClockProc s_grPerfClock = TimeGetMs;

struct History {
    // The history starts with one all-zero record, so front() and back() are valid before a frame
    // has ended and the first GrPerfFrameStep finds 1 == 0 + 1.
    History() { records.push_back(FrameRecord{{}, s_grPerfClock()}); }
    std::deque<FrameRecord> records;  // oldest first; spare storage is the deque's
};

// Built on the first call and never deleted, so it stays usable while other statics are being
// destroyed.
History& Frames() {
    static History* s_history = new History;
    return *s_history;
}

// Owns copies of all its text. The pointer arrays point into the string vectors beside them, so
// the names must not change once the pointers are taken.
class CGrPerfGraph : public CGrIdObject {
public:
    CGrPerfGraph() : CGrIdObject(DDI_ID_PERF_GRAPH) {}
    std::wstring m_title;
    std::vector<std::wstring> m_seriesNames;
    std::vector<const wchar_t*> m_seriesNamePtrs;
    std::vector<uint32_t> m_seriesColors;
    float m_range[2] = {};
    std::vector<std::wstring> m_toggleNames;
    std::vector<const wchar_t*> m_toggleNamePtrs;
    // All bits are set until IGrPerfGraphSetToggles replaces the whole word.
    uint32_t m_toggleState = 0xFFFFFFFFu;
    // One float per series. The size is fixed in GrPerfGraphCreate, because queued commands hold
    // the address of this buffer.
    std::vector<float> m_samples;
};

CGrPerfGraph* GraphOf(HGrPerfGraph graph) {
    auto* ptr = static_cast<CGrPerfGraph*>(HandleGetObject(graph, HANDLE_KEY("grpg")));
    ASSERT(ptr);
    return ptr;
}

}  // namespace

// Takes only the counters listed; the frame counter is refused because GrPerfFrameStep alone
// advances it. An amount shows in period 1 at once and in the other periods after the next frame
// step.
void GrPerfAddCounter(uint32_t counter, uint32_t amount) {
    switch (counter) {
        case GR_COUNTER_DRAW_CALLS:
        case GR_COUNTER_MATERIALS:
        case GR_COUNTER_MATERIAL_PASSES:
        case GR_COUNTER_PARTICLES:
        case GR_COUNTER_VERTICES_HARDWARE_TRANSFORM:
        case GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM:
        case GR_COUNTER_VIDMEM_RESOURCES:
        case GR_COUNTER_VIDMEM_TOTAL:
            g_grCounters[counter] += amount;
            return;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'counter'");
    }
}

// Period 0 is the mean per frame over the history, 1 the amount since the last frame ended, 2 the
// last whole frame, 3 the sum over the history, and the rest give the total at the last frame end.
// An index out of range asserts and returns 0.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    if (counter >= GR_COUNTERS || period >= GR_PERIODS)
        return 0;
    const std::deque<FrameRecord>& records = Frames().records;
    const FrameRecord& newest = records.back();
    const FrameRecord& oldest = records.front();
    switch (period) {
        case 0: {
            const uint32_t frames =
                newest.counter[GR_COUNTER_FRAMES] - oldest.counter[GR_COUNTER_FRAMES];
            if (!frames)
                return 0;  // no frame has ended yet
            // Adding half the divisor rounds to nearest: 7 calls over 2 frames give (7 + 1) / 2 =
            // 4.
            return (newest.counter[counter] - oldest.counter[counter] + frames / 2) / frames;
        }
        case 1:
            return g_grCounters[counter] - newest.counter[counter];
        case 2:
            // A single record is the zero one from the start or a reset, with no frame before it
            // to subtract.
            return records.size() < 2
                       ? 0
                       : newest.counter[counter] - records[records.size() - 2].counter[counter];
        case 3:
            return newest.counter[counter] - oldest.counter[counter];
        default:
            return newest.counter[counter];
    }
}

void GrPerfFrameStep() {
    // Counted before the snapshot, so the record includes the frame that it ends.
    ++g_grCounters[GR_COUNTER_FRAMES];
    std::deque<FrameRecord>& records = Frames().records;
    ASSERT_TEXT(g_grCounters[GR_COUNTER_FRAMES] == records.back().counter[GR_COUNTER_FRAMES] + 1,
                "counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");
    FrameRecord record;
    std::memcpy(record.counter, g_grCounters, sizeof(record.counter));
    record.timeMs = s_grPerfClock();
    records.push_back(record);
    // Tests the second record, not the first, so the front stays the latest record at least a
    // second old. At 100 ms a frame that leaves 11 records spanning 1000 ms. After a single 5 s
    // frame the loop stops at two records, since the newest has age 0.
    while (records.size() >= 2 && record.timeMs - records[1].timeMs >= 1000)
        records.pop_front();
}

// Bad arguments assert and return null before anything is allocated. Titles, names, colors and
// range are copied, so the caller's arrays may go away afterwards. A null toggleNames, or a null
// entry in it, becomes an empty name.
HGrPerfGraph GrPerfGraphCreate(const wchar_t* title, uint32_t seriesCount,
                               const wchar_t* const* seriesNames, const uint32_t* seriesColors,
                               const float range[2], uint32_t toggleCount,
                               const wchar_t* const* toggleNames) {
    ASSERT(title);
    ASSERT(seriesCount);
    ASSERT_TEXT(seriesNames, "seriesName");
    ASSERT_TEXT(seriesColors, "seriesColor");
    ASSERT(toggleCount <= 32);
    ASSERT(range);
    if (!title || !seriesCount || !seriesNames || !seriesColors || toggleCount > 32 || !range)
        return nullptr;
    auto* graph = new CGrPerfGraph;
    graph->m_title = title;
    for (uint32_t i = 0; i < seriesCount; ++i) {
        ASSERT_TEXT(seriesNames[i], "seriesName");
        graph->m_seriesNames.emplace_back(seriesNames[i] ? seriesNames[i] : L"");
        graph->m_seriesColors.push_back(seriesColors[i]);
    }
    // Pointers are taken only after the last name is in, because a growing vector moves its
    // strings and can change what c_str() returns.
    for (const std::wstring& name : graph->m_seriesNames)
        graph->m_seriesNamePtrs.push_back(name.c_str());
    for (uint32_t i = 0; i < toggleCount; ++i)
        graph->m_toggleNames.emplace_back(toggleNames && toggleNames[i] ? toggleNames[i] : L"");
    for (const std::wstring& name : graph->m_toggleNames)
        graph->m_toggleNamePtrs.push_back(name.c_str());
    graph->m_range[0] = range[0];
    graph->m_range[1] = range[1];
    graph->m_samples.assign(seriesCount, 0.0f);
    return HandleCreate<HGrPerfGraph>(graph, "HGrPerfGraph", HANDLE_KEY("grpg"));
}

// Reads one float per series from samples. The command carries the buffer's address, not the
// values, so a later sample before the flush replaces what an earlier command shows.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float* samples) {
    ASSERT(samples);
    CGrPerfGraph* ptr = GraphOf(graph);
    std::memcpy(ptr->m_samples.data(), samples, 4 * ptr->m_samples.size());
    // Without a default device the buffer is still updated, but no command is queued.
    if (!GrDeviceHasDefault())
        return;
    DdiCmdPerfGraph record{{sizeof(DdiCmdPerfGraph), DDI_CMD_PERF_GRAPH}, ptr->m_ddiId,
                           ptr->m_samples.data()};
    DdiCmdWrite(GrDeviceAllocCommand(nullptr, 2, sizeof(record)), record);
}

// Each sample for this graph is two floats, the time first and the smooth time second.
HGrPerfGraph IGrPerfGraphCreateFrameTime() {
    static const wchar_t* const s_names[2] = {L"Time", L"Smooth time"};
    static const uint32_t s_colors[2] = {0xFF4040FFu, 0xFFFFFF00u};
    static const float s_range[2] = {0.0f, 100.0f};
    return GrPerfGraphCreate(L"Frame Time (ms)", 2, s_names, s_colors, s_range, 0, nullptr);
}

// The pointers handed out lead into the graph itself and last only as long as it does. For an
// unknown id only the two counts are written.
void IGrPerfGraphGetData(uint32_t graph, const wchar_t** title, uint32_t* seriesCount,
                         const wchar_t* const** seriesNames, const uint32_t** seriesColors,
                         const float** range, uint32_t* toggleCount,
                         const wchar_t* const** toggleNames, uint32_t* toggleState) {
    if (!IGrIdIsValid(DDI_ID_PERF_GRAPH, graph)) {
        *seriesCount = 0;
        *toggleCount = 0;
        return;
    }
    auto* ptr = static_cast<CGrPerfGraph*>(IGrIdDeref(DDI_ID_PERF_GRAPH, graph));
    *title = ptr->m_title.c_str();
    *seriesCount = static_cast<uint32_t>(ptr->m_seriesNames.size());
    *seriesNames = ptr->m_seriesNamePtrs.data();
    *seriesColors = ptr->m_seriesColors.data();
    *range = ptr->m_range;
    *toggleCount = static_cast<uint32_t>(ptr->m_toggleNames.size());
    *toggleNames = ptr->m_toggleNamePtrs.data();
    *toggleState = ptr->m_toggleState;
}

void IGrPerfGraphSetToggles(uint32_t graph, uint32_t toggleState) {
    if (IGrIdIsValid(DDI_ID_PERF_GRAPH, graph))
        static_cast<CGrPerfGraph*>(IGrIdDeref(DDI_ID_PERF_GRAPH, graph))->m_toggleState =
            toggleState;
}

const float* IGrPerfGraphSamples(HGrPerfGraph graph) {
    return GraphOf(graph)->m_samples.data();
}

uint32_t IGrPerfGraphId(HGrPerfGraph graph) {
    return GraphOf(graph)->m_ddiId;
}

// Records already taken keep the old clock's times, so a change of clock should be followed by
// IGrPerfReset.
GrPerfClockProc IGrPerfSetClock(GrPerfClockProc clock) {
    const GrPerfClockProc old = s_grPerfClock;
    s_grPerfClock = clock;
    return old;
}

// Puts back the single zero record along with the zero counters; the assert in GrPerfFrameStep
// needs the two to agree.
void IGrPerfReset() {
    std::memset(g_grCounters, 0, sizeof(g_grCounters));
    std::deque<FrameRecord>& records = Frames().records;
    records.clear();
    records.push_back(FrameRecord{{}, s_grPerfClock()});
}

// The text names the source first although destFormat comes first in the parameters. Each flag bit
// adds its own note, so flags 5 ends in " (blending) (preserve rgb)".
std::string IGrPerfBlitReportText(const char* label, uint32_t destFormat, uint32_t sourceFormat,
                                  uint32_t flags) {
    // A null name gives empty text, and characters from 0x80 up become '?'.
    auto narrow = [](const wchar_t* name) {
        std::string text;
        for (; name && *name; ++name)
            text.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
        return text;
    };
    std::string line = std::string(label ? label : "") + ": No direct blitter for conversion from " +
                       narrow(ImgFmtGetName(sourceFormat)) + " to " +
                       narrow(ImgFmtGetName(destFormat));
    if (flags & 0x1)
        line += " (blending)";
    if (flags & 0x4)
        line += " (preserve rgb)";
    if (flags & 0x2)
        line += " (preserve alpha)";
    return line;
}

// The line goes to the debug output, which this client does not keep.
void GrPerfReportBlit(const char* path, int line, const char* label, uint32_t destFormat,
                      uint32_t sourceFormat, uint32_t flags) {
    (void)path;
    (void)line;
    (void)IGrPerfBlitReportText(label, destFormat, sourceFormat, flags);
}
