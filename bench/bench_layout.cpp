// The layout builder: filling, measuring and applying a Ui::CLayout of a
// dialog of 300 nodes (13 rows of two columns of nine children and a
// spacer) beside the same rectangles placed by a hand-written loop of
// FrameMarginsPlace calls.
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frame_int.h"

namespace {

using Ui::CLayout;

// Builds one dialog whose child frames are placed twice, first by the layout tree and then by
// direct margin calls. Both sides move the same frames, so the positions are read back after each
// side and compared before the timing starts. A child's number ties the sides together: the layout
// adds a frame by it, and the loop uses it as an index into the vector of frame ids. The sizes are
// shared too: a row is 9 * 12 + 4 = 112 high, so 13 rows take 1456 of the dialog's 1500.
constexpr uint32_t ROWS = 13, COLUMNS = 2, CHILDREN = 9, SPACER_AFTER = 4;
constexpr float CHILD_W = 40, CHILD_H = 12, SPACER = 4;
constexpr float DIALOG_W = 200, DIALOG_H = 1500;
// Root, rows, columns, and per column its children and one spacer.
constexpr uint32_t NODES = 1 + ROWS + ROWS * COLUMNS * (1 + CHILDREN + 1);
// Keeps the node count true to the 300 in the benchmark's printed label when a constant changes.
static_assert(NODES == 300);

// Answers the measure message with a fixed size, so the layout gets the same 40 by 12 that the
// hand-written loop assumes.
int ChildProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(param)->size = {CHILD_W, CHILD_H};
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Numbers the children without gaps, column by column: row 1, column 0, child 3 gives (1 * 2 + 0)
// * 9 + 3 = 21, and the last is 233.
uint32_t Code(uint32_t row, uint32_t column, uint32_t child) {
    return (row * COLUMNS + column) * CHILDREN + child;
}

// Each Begin needs its End, innermost first: a missing one would nest the next row or column
// inside the one before.
void Fill(CLayout* layout) {
    layout->BeginColumn(CLayout::H_LEFT, CLayout::V_TOP, true);
    for (uint32_t r = 0; r < ROWS; ++r) {
        layout->BeginRow(CLayout::H_LEFT, CLayout::V_TOP, true);
        for (uint32_t c = 0; c < COLUMNS; ++c) {
            layout->BeginColumn(CLayout::H_LEFT, CLayout::V_TOP, true);
            for (uint32_t i = 0; i < CHILDREN; ++i) {
                layout->AddFrame(Code(r, c, i), CLayout::H_LEFT, CLayout::V_TOP, true);
                if (i + 1 == SPACER_AFTER)
                    layout->AddSpacer(SPACER, CLayout::H_LEFT, CLayout::V_TOP);
            }
            layout->End();
        }
        layout->End();
    }
    layout->End();
}

// What the layout computes, by hand: rows stacked from the top, columns
// side by side, children stacked in each column.
void PlaceByHand(uint32_t dialog, const std::vector<uint32_t>& children) {
    const float rowHeight = CHILDREN * CHILD_H + SPACER;
    for (uint32_t r = 0; r < ROWS; ++r) {
        // Heights count upwards, so row 0 has its top at 1500 and row 1 at 1388.
        const float top = DIALOG_H - (float)r * rowHeight;
        for (uint32_t c = 0; c < COLUMNS; ++c) {
            // Left, bottom, right, top. The rectangle is passed by address and carried from child
            // to child, so each column has to start with a fresh one.
            FrameRect column = {(float)c * CHILD_W, top - rowHeight, (float)(c + 1) * CHILD_W, top};
            for (uint32_t i = 0; i < CHILDREN; ++i) {
                FrameMarginsParams params = {};
                FrameMarginsPlace(children[Code(r, c, i)], FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_V,
                                  &column, &params);
                // The spacer follows the fourth child (i == 3), as in Fill; the two must agree or
                // the later children's positions differ.
                if (i + 1 == SPACER_AFTER)
                    FrameMarginsAdvance(SPACER, FRAME_MARGINS_TOP, &column);
            }
        }
    }
    (void)dialog;
}

std::vector<FramePosition> Positions(const std::vector<uint32_t>& children) {
    std::vector<FramePosition> positions(children.size());
    for (size_t i = 0; i < children.size(); ++i)
        FrameGetPosition(children[i], &positions[i]);
    return positions;
}

bool Same(const std::vector<FramePosition>& a, const std::vector<FramePosition>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Exact comparison with no tolerance; the sizes fed to both sides are whole numbers, which
        // a float holds exactly.
        if (a[i].flags != b[i].flags || a[i].c0 != b[i].c0 || a[i].c1 != b[i].c1 || a[i].c2 != b[i].c2 ||
            a[i].c3 != b[i].c3)
            return false;
    }
    return true;
}

}  // namespace

BENCH(layout) {
    // Nothing is drawn, but the screen metrics need a device.
    const BenchNullDevice device;
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    const uint32_t dialog = FrameCreate(0, 0, 1, FrameRootProc, nullptr, nullptr);
    FrameSetRect(dialog, {0, 0}, {DIALOG_W, DIALOG_H});
    std::vector<uint32_t> children(ROWS * COLUMNS * CHILDREN);
    for (uint32_t code = 0; code < children.size(); ++code)
        children[code] = FrameCreate(dialog, 0, code, ChildProc, nullptr, nullptr);

    CLayout layout;
    layout.SetFrame(dialog);
    FrameSize measured = {0, 0};
    auto ours = [&] {
        // Fill only adds nodes, so without this each run would build on the tree of the last.
        layout.Clear();
        Fill(&layout);
        measured = layout.Measure({DIALOG_W, DIALOG_H});
        // Made anew in each run because Apply takes it by address.
        FrameRect rect = {0, 0, DIALOG_W, DIALOG_H};
        layout.Apply(&rect);
    };
    auto byHand = [&] { PlaceByHand(dialog, children); };
    ours();
    // Must be read before byHand moves the same frames.
    const std::vector<FramePosition> fromLayout = Positions(children);
    byHand();
    const std::vector<FramePosition> fromHand = Positions(children);
    // The measured size has to be what the children need, 80 by 1456, and not the 200 by 1500
    // offered.
    const bool same = Same(fromLayout, fromHand) && measured.width == COLUMNS * CHILD_W &&
                      measured.height == ROWS * (CHILDREN * CHILD_H + SPACER);
    BenchCompare("layout builder, fill, measure and apply of 300 nodes", "FrameMarginsPlace loop",
                 BenchRate("layouts/s", 1), ours, byHand, [&] { return same; });

    // The layout is emptied while its frames still exist; the ids are recycled and reset only
    // after the dialog and the root are destroyed.
    layout.Clear();
    FrameDestroy(dialog);
    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
}
