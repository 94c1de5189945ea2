#include "engine/controls/ctllayout.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;
using Ui::CLayout;

// A child that measures as the size in its user data (width << 16 | height).
int SizedProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const uint32_t dims = FrameGetUserData(hdr->frameId);
        *static_cast<const FrameMsgMeasure*>(param)->size = {(float)(dims >> 16), (float)(dims & 0xffff)};
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

int DialogProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

std::string Str(const FrameRect& r) {
    char text[96];
    snprintf(text, sizeof(text), "%g %g %g %g", r.x0, r.y0, r.x1, r.y1);
    return text;
}

class CtlLayout : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        dialog = Make(parent, 0, 9, DialogProc);
        FrameSetRect(dialog, {0, 0}, {400, 300});
        layout.SetFrame(dialog);
    }

    uint32_t Child(uint32_t code, uint32_t width, uint32_t height) {
        const uint32_t child = Make(dialog, 0, code, SizedProc);
        FrameSetUserData(child, width << 16 | height);
        return child;
    }

    // Applies the layout to the dialog's whole client area and returns the
    // children's rectangles, by child code.
    std::vector<std::string> Place(std::initializer_list<uint32_t> codes, FrameRect* left = nullptr) {
        FrameRect rect = {0, 0, 400, 300};
        layout.Apply(&rect);
        if (left)
            *left = rect;
        FrameLayoutPass();
        std::vector<std::string> rects;
        for (const uint32_t code : codes)
            rects.push_back(Str(FrameFromId(FrameGetChild(dialog, code))->geometry.frameRect));
        return rects;
    }

    uint32_t dialog = 0;
    CLayout layout;
};

// The typical dialog: a centred column (at least 300 wide) holding an inner
// column of two texts with a spacer at the top and a row of two buttons at
// the bottom.
TEST_F(CtlLayout, TypicalDialog) {
    Child(1, 200, 20);
    Child(2, 150, 16);
    Child(3, 80, 24);
    Child(4, 80, 24);
    layout.BeginColumn(CLayout::H_CENTER, CLayout::V_CENTER, true)->SetDims({300, 0}, CLayout::DIMS_MIN);
    layout.BeginColumn(CLayout::H_CENTER, CLayout::V_TOP, true);
    layout.AddFrame(1, CLayout::H_LEFT, CLayout::V_TOP, true);
    layout.AddSpacer(10, CLayout::H_LEFT, CLayout::V_TOP);
    layout.AddFrame(2, CLayout::H_LEFT, CLayout::V_TOP, true);
    layout.End();
    layout.BeginRow(CLayout::H_CENTER, CLayout::V_BOTTOM, true);
    layout.AddFrame(3, CLayout::H_LEFT, CLayout::V_CENTER, true);
    layout.AddSpacer(8, CLayout::H_LEFT, CLayout::V_CENTER);
    layout.AddFrame(4, CLayout::H_LEFT, CLayout::V_CENTER, true);
    layout.End();
    layout.End();

    // 300 wide (the minimum over the widest child, 200); 20 + 10 + 16 of
    // the texts and 24 of the buttons high.
    const FrameSize size = layout.Measure({0, 0});
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 70);
    // The column {50, 115, 350, 185} centred in 400 x 300; the inner column
    // 200 wide centred in it at the top; the row 168 wide centred at the
    // bottom.
    EXPECT_EQ(Place({1, 2, 3, 4}), (std::vector<std::string>{"100 165 300 185", "100 139 250 155",
                                                             "116 115 196 139", "204 115 284 139"}));
}

// Rows in columns: a row is as high as its tallest child plus its margins;
// a column as high as its advancing children.
TEST_F(CtlLayout, RowsInColumns) {
    Child(1, 40, 30);
    Child(2, 60, 10);
    Child(3, 50, 20);
    layout.BeginColumn(CLayout::H_LEFT, CLayout::V_TOP, true);
    layout.BeginRow(CLayout::H_LEFT, CLayout::V_TOP, true)->SetMargins({5, 2, 5, 3});
    layout.AddFrame(1, CLayout::H_LEFT, CLayout::V_TOP, true);
    layout.AddFrame(2, CLayout::H_LEFT, CLayout::V_BOTTOM, true);
    layout.End();
    layout.AddFrame(3, CLayout::H_RIGHT, CLayout::V_TOP, true);
    layout.End();
    const FrameSize size = layout.Measure({400, 300});
    EXPECT_EQ(size.width, 110);  // 5 + 40 + 60 + 5
    EXPECT_EQ(size.height, 55);  // 3 + 30 + 2, then 20
    FrameRect left;
    EXPECT_EQ(Place({1, 2, 3}, &left),
              (std::vector<std::string>{"5 267 45 297", "45 267 105 277", "60 245 110 265"}));
    // The outer column took its height from the top.
    EXPECT_EQ(Str(left), "0 0 400 245");
}

TEST_F(CtlLayout, EmptyLayout) {
    FrameRect rect = {1, 2, 3, 4};
    layout.Apply(&rect);
    EXPECT_EQ(Str(rect), "1 2 3 4");
    const FrameSize size = layout.Measure({100, 100});
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    // Without a frame as well.
    CLayout unbound;
    unbound.Apply(&rect);
    EXPECT_EQ(unbound.Measure({0, 0}).width, 0);
}

// A hidden child takes neither its size nor its margins, unless it keeps
// its space; a missing child is hidden.
TEST_F(CtlLayout, HiddenChildren) {
    Child(1, 50, 10);
    const uint32_t hidden = Child(2, 50, 10);
    Child(3, 50, 10);
    FrameShow(hidden, 0);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        layout.Clear();
        layout.BeginColumn(CLayout::H_FILL, CLayout::V_FILL, false);
        layout.AddFrame(1, CLayout::H_LEFT, CLayout::V_TOP, true)->SetMargins({0, 5, 0, 5});
        CLayout::SizeNode* node = layout.AddFrame(2, CLayout::H_LEFT, CLayout::V_TOP, true);
        node->SetMargins({0, 7, 0, 7});
        node->SetKeepSpace(keep);
        layout.AddFrame(77, CLayout::H_LEFT, CLayout::V_TOP, true)->SetMargins({0, 9, 0, 9});
        layout.AddFrame(3, CLayout::H_LEFT, CLayout::V_TOP, true);
        layout.End();
        EXPECT_EQ(layout.Measure({400, 300}).height, keep ? 54 : 30);
        EXPECT_EQ(Place({1, 3})[1], keep ? "0 246 50 256" : "0 270 50 280");
        if (keep) {
            EXPECT_EQ(Place({2})[0], "0 263 50 273");
        }
    }
}

// Advancing: centre-centre never advances; in a row a child takes width
// only, in a column height only, whatever other advance bit it has.
TEST_F(CtlLayout, Advance) {
    EXPECT_EQ(CLayout::MakeMarginFlags(CLayout::H_CENTER, CLayout::V_CENTER, true), (uint32_t)CLayout::CENTER);
    EXPECT_EQ(CLayout::MakeMarginFlags(CLayout::H_CENTER, CLayout::V_TOP, true), 0x112u);
    EXPECT_EQ(CLayout::MakeMarginFlags(CLayout::H_FILL, CLayout::V_BOTTOM, true), 0x1a1u);
    EXPECT_EQ(CLayout::MakeMarginFlags(CLayout::H_RIGHT, CLayout::V_FILL, false), 0x48u);
    Child(1, 40, 20);
    Child(2, 30, 10);
    struct Case {
        const char* name;
        bool row;
        uint32_t firstH, firstV;
        std::vector<std::string> rects;
    };
    const Case cases[] = {
        {"centre-centre in a column", false, CLayout::H_CENTER, CLayout::V_CENTER, {"180 140 220 160", "0 290 30 300"}},
        {"centre-centre in a row", true, CLayout::H_CENTER, CLayout::V_CENTER, {"180 140 220 160", "0 290 30 300"}},
        {"top-left in a column", false, CLayout::H_LEFT, CLayout::V_TOP, {"0 280 40 300", "0 270 30 280"}},
        {"top-left in a row", true, CLayout::H_LEFT, CLayout::V_TOP, {"0 280 40 300", "40 290 70 300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout.Clear();
        if (c.row)
            layout.BeginRow(CLayout::H_FILL, CLayout::V_FILL, false);
        else
            layout.BeginColumn(CLayout::H_FILL, CLayout::V_FILL, false);
        layout.AddFrame(1, c.firstH, c.firstV, true);
        layout.AddFrame(2, CLayout::H_LEFT, CLayout::V_TOP, true);
        layout.End();
        EXPECT_EQ(Place({1, 2}), c.rects);
    }
}

// Margins that use up the whole width measure the whole offer; fixed and
// maximum dimensions.
TEST_F(CtlLayout, MarginsAndDims) {
    Child(1, 50, 10);
    for (const float side : {100.0f, 200.0f}) {
        layout.Clear();
        layout.BeginColumn(CLayout::H_LEFT, CLayout::V_TOP, true);
        layout.AddFrame(1, CLayout::H_LEFT, CLayout::V_TOP, true)->SetMargins({side, 0, side, 0});
        layout.End();
        EXPECT_EQ(layout.Measure({400, 300}).width, side == 100 ? 250 : 400) << side;
    }

    layout.Clear();
    layout.BeginColumn(CLayout::H_LEFT, CLayout::V_TOP, true);
    CLayout::SizeNode* node = layout.AddFrame(1, CLayout::H_LEFT, CLayout::V_TOP, true);
    node->SetDims({0, 40}, CLayout::DIMS_FIXED);
    layout.End();
    const FrameSize size = layout.Measure({400, 300});
    EXPECT_EQ(size.width, 50);
    EXPECT_EQ(size.height, 40);
    EXPECT_EQ(Place({1})[0], "0 260 50 300");

    node->SetDims({0, 0}, CLayout::DIMS_MAX);
    EXPECT_EQ(node->m_dims.x, 100000);
    EXPECT_EQ(node->m_dims.y, 100000);
    node->SetDims({30, 0}, CLayout::DIMS_MAX);
    EXPECT_EQ(Place({1})[0], "0 290 30 300");
    node->SetKeepSpace(true);
    node->SetDims({0, 0}, CLayout::DIMS_MIN);
    EXPECT_EQ(node->m_dimsKind, CLayout::SizeNode::KIND_MIN | CLayout::SizeNode::KIND_KEEP_SPACE);
    EXPECT_ASSERTS(node->SetDims({0, 0}, 3), "No valid case for switch variable 'dimsType'");
}

// Misuse is a fatal assertion naming the condition.
TEST_F(CtlLayout, Validation) {
    EXPECT_ASSERTS(CtlLayoutValidateMarginFlags(CLayout::TOP), "marginFlags & HORIZONTAL_MASK");
    EXPECT_ASSERTS(CtlLayoutValidateMarginFlags(CLayout::LEFT), "marginFlags & VERTICAL_MASK");
    EXPECT_ASSERTS(CtlLayoutValidateMarginFlags(CLayout::LEFT | CLayout::RIGHT | CLayout::TOP),
                   "!(IS_TRUE(marginFlags & LEFT) && IS_TRUE(marginFlags & RIGHT))");
    EXPECT_ASSERTS(CtlLayoutValidateMarginFlags(CLayout::LEFT | CLayout::BOTTOM | CLayout::TOP),
                   "!(IS_TRUE(marginFlags & BOTTOM) && IS_TRUE(marginFlags & TOP))");
    EXPECT_ASSERTS(CtlLayoutValidateMarginFlags(CLayout::FILL_H | CLayout::LEFT | CLayout::TOP),
                   "!(IS_TRUE(marginFlags & FILL_H) && IS_TRUE(marginFlags & (LEFT | RIGHT)))");
    EXPECT_ASSERTS(CtlLayoutValidateMarginFlags(CLayout::FILL_V | CLayout::LEFT | CLayout::TOP),
                   "!(IS_TRUE(marginFlags & FILL_V) && IS_TRUE(marginFlags & (BOTTOM | TOP)))");
    EXPECT_ASSERTS(CLayout::MakeMarginFlags(4, 0, false), "No valid case for switch variable 'hPlace'");
    EXPECT_ASSERTS(CLayout::MakeMarginFlags(0, 4, false), "No valid case for switch variable 'hPlace'");
    EXPECT_ASSERTS(layout.AddFrame(1, 0, 0, true), "m_nodes.Count() != 0");
    EXPECT_ASSERTS(layout.End(), "m_nodes.Count()");
    layout.BeginColumn(0, 0, true);
    EXPECT_ASSERTS(layout.AddSpacer(5, CLayout::H_FILL, CLayout::V_TOP), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");

    // A missing End.
    Child(1, 10, 10);
    layout.Clear();
    layout.BeginColumn(0, 0, true);
    layout.AddFrame(1, 0, 0, true);
    EXPECT_ASSERTS(layout.Measure({100, 100}), "node == NULL");
    FrameRect rect = {0, 0, 100, 100};
    EXPECT_ASSERTS(layout.Apply(&rect), "node == NULL");
    // A layout without its frame.
    CLayout unbound;
    unbound.BeginColumn(0, 0, true);
    unbound.End();
    EXPECT_ASSERTS(unbound.Measure({100, 100}), "m_frameId");
}

}  // namespace
