// The layout builder: places the child frames of one frame in nested rows
// and columns. A dialog fills it each time it is laid out (open a column or
// row, add children by child code, spacers and nested containers, close each
// one with End), then either places every child inside a rectangle (Apply)
// or computes the size the arrangement needs (Measure). Frame coordinates:
// y grows upward, rectangles are {x0, y0, x1, y1} with the bottom at y0.
//
// Nodes come from one pool shared by every layout of the process; Clear
// (and the destructor) returns them. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// Fatal assertions on a forbidden combination of margin flags.
void CtlLayoutValidateMarginFlags(uint32_t marginFlags);

namespace Ui {

class CLayout {
public:
    // Margin flags: the frame system's placement flags.
    enum : uint32_t {
        BOTTOM = FRAME_MARGINS_BOTTOM,
        CENTER = FRAME_MARGINS_CENTER,  // for whichever axis has no other placement bit
        LEFT = FRAME_MARGINS_LEFT,
        RIGHT = FRAME_MARGINS_RIGHT,
        TOP = FRAME_MARGINS_TOP,
        FILL_H = FRAME_MARGINS_FILL_H,
        FILL_V = FRAME_MARGINS_FILL_V,
        ADVANCE_H = FRAME_MARGINS_ADVANCE_H,  // the next sibling starts beside it
        ADVANCE_V = FRAME_MARGINS_ADVANCE_V,  // the next sibling starts above or below it
        HORIZONTAL_MASK = 0x2e,
        VERTICAL_MASK = 0x53,
    };
    // Horizontal placement codes.
    enum : uint32_t { H_LEFT = 0, H_CENTER = 1, H_RIGHT = 2, H_FILL = 3 };
    // Vertical placement codes.
    enum : uint32_t { V_TOP = 0, V_CENTER = 1, V_BOTTOM = 2, V_FILL = 3 };
    // Kinds of SetDims.
    enum : uint32_t { DIMS_MAX = 0, DIMS_MIN = 1, DIMS_FIXED = 2 };
    enum : uint32_t { CODE_COLUMN = 0, CODE_FRAME = 1, CODE_SPACER = 2, CODE_ROW = 3 };
    // No bound: what a 0 of DIMS_MAX and of the measure's offer stands for.
    static constexpr float UNBOUNDED = 100000.0f;

    class SizeNode {
    public:
        // DIMS_MAX: a 0 coordinate is unbounded. DIMS_MIN and DIMS_FIXED: a 0
        // coordinate leaves that axis free.
        virtual void SetDims(FramePoint dims, uint32_t dimsType);
        // Space kept free on each side.
        virtual void SetMargins(const FrameInsets& margins);
        // A hidden child keeps its place.
        virtual void SetKeepSpace(bool keep);

        union {
            uint32_t childCode;  // CODE_FRAME
            float spacerSize;    // CODE_SPACER
        } m_value;
        FramePoint m_dims;
        uint8_t m_dimsKind;  // KIND_ bits below
        FrameInsets m_margins;
        uint32_t m_marginFlags;
        uint32_t m_nodeType;

        enum : uint8_t { KIND_MAX = 1, KIND_MIN = 2, KIND_FIXED = 4, KIND_KEEP_SPACE = 8 };

    protected:
        SizeNode(uint32_t nodeType, uint32_t marginFlags);
        ~SizeNode() = default;
        friend class CLayout;
    };

    CLayout();
    virtual ~CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    void SetFrame(uint32_t frameId);
    uint32_t GetFrame() const { return m_frameId; }

    SizeNode* BeginColumn(uint32_t hPlace, uint32_t vPlace, bool advance);
    SizeNode* BeginRow(uint32_t hPlace, uint32_t vPlace, bool advance);
    // Inside a row or column only.
    SizeNode* AddFrame(uint32_t childCode, uint32_t hPlace, uint32_t vPlace, bool advance);
    // A fixed gap along the direction of its container; never fills.
    SizeNode* AddSpacer(float size, uint32_t hPlace, uint32_t vPlace);
    // Closes the innermost open row or column.
    void End();
    void Clear();

    // Places the children within *rect; on return *rect holds the space the
    // outermost node did not take. Nothing happens while the layout is empty.
    void Apply(FrameRect* rect);
    // The size the arrangement needs within maxDims (a 0 coordinate:
    // unbounded); (0, 0) while the layout is empty.
    FrameSize Measure(FrameSize maxDims);
    // The frame messages of a frame that this layout fills: places the
    // children in the client area of FRAME_MSG_LAYOUT, and answers
    // FRAME_MSG_MEASURE with the arrangement's size (true), leaving the
    // answer as it was while the layout is empty (false).
    void ApplyToClient(const FrameMsgLayout& msg);
    bool AnswerMeasure(const FrameMsgMeasure& msg);

    static uint32_t MakeMarginFlags(uint32_t hPlace, uint32_t vPlace, bool advance);

protected:
    // The flags a spacer uses: the placement bits of an axis it does not
    // advance along are dropped.
    virtual uint32_t FilterMarginFlags(uint32_t flags) const;

private:
    SizeNode* Push(uint32_t nodeType, uint32_t marginFlags);
    bool IsVisible(const SizeNode* node) const;
    uint32_t ChildFrame(const SizeNode* node) const;
    FrameSize MeasureNode(unsigned* index, FrameSize maxDims, uint32_t parentAdvance);
    void ApplyNode(unsigned* index, FrameRect* margins, uint32_t parentAdvance);

    uint32_t m_frameId = 0;
    TArray<SizeNode*> m_nodes;  // document order; null closes the innermost container
};

}  // namespace Ui
