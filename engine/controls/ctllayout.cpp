// The layout builder.
#include "engine/controls/ctllayout.h"

#include <algorithm>
#include <limits>
#include <new>

#include "base/os/oserr.h"
#include "base/rtl/spare.h"

namespace {

using Ui::CLayout;

// Every layout's nodes, for the whole process; emptied at exit.
CSpareAlloc s_nodePool;

// A container passes one of these bits down as the axis along which its children use up room.
constexpr uint32_t ADVANCE_BITS = CLayout::ADVANCE_H | CLayout::ADVANCE_V;

// A rectangle without area is still valid; only crossed edges fail.
bool IsValid(const FrameRect& r) {
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

bool Any(uint32_t flags, uint32_t bits) {
    return (flags & bits) != 0;
}

// CENTER counts for an axis without another placement bit.
bool CentredH(uint32_t flags) {
    // CENTER is one bit shared by both axes. LEFT | CENTER therefore means left on the horizontal
    // axis and centred on the vertical one.
    return Any(flags, CLayout::CENTER) && !Any(flags, CLayout::LEFT | CLayout::RIGHT | CLayout::FILL_H);
}
bool CentredV(uint32_t flags) {
    return Any(flags, CLayout::CENTER) && !Any(flags, CLayout::BOTTOM | CLayout::TOP | CLayout::FILL_V);
}

}  // namespace

// Each axis needs a placement, and an axis may not combine opposite edges or an edge with filling.
// ApplyNode tests the bits one after another and relies on this.
void CtlLayoutValidateMarginFlags(uint32_t marginFlags) {
    ASSERT_TEXT(marginFlags & CLayout::HORIZONTAL_MASK, "marginFlags & HORIZONTAL_MASK");
    ASSERT_TEXT(marginFlags & CLayout::VERTICAL_MASK, "marginFlags & VERTICAL_MASK");
    ASSERT_TEXT(!((marginFlags & CLayout::LEFT) && (marginFlags & CLayout::RIGHT)),
                "!(IS_TRUE(marginFlags & LEFT) && IS_TRUE(marginFlags & RIGHT))");
    ASSERT_TEXT(!((marginFlags & CLayout::BOTTOM) && (marginFlags & CLayout::TOP)),
                "!(IS_TRUE(marginFlags & BOTTOM) && IS_TRUE(marginFlags & TOP))");
    ASSERT_TEXT(!((marginFlags & CLayout::FILL_H) && (marginFlags & (CLayout::LEFT | CLayout::RIGHT))),
                "!(IS_TRUE(marginFlags & FILL_H) && IS_TRUE(marginFlags & (LEFT | RIGHT)))");
    ASSERT_TEXT(!((marginFlags & CLayout::FILL_V) && (marginFlags & (CLayout::BOTTOM | CLayout::TOP))),
                "!(IS_TRUE(marginFlags & FILL_V) && IS_TRUE(marginFlags & (BOTTOM | TOP)))");
}

namespace Ui {

// ---------------------------------------------------------------------------
// Nodes.

CLayout::SizeNode::SizeNode(uint32_t nodeType, uint32_t marginFlags)
    : m_dims{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
      m_dimsKind(0),
      m_margins{0, 0, 0, 0},
      m_marginFlags(marginFlags),
      m_nodeType(nodeType) {
    m_value.childCode = 0;
}

// Sets the limit, minimum or fixed size of a node, replacing whichever kind it had. An unknown
// type leaves the node unchanged. For the minimum and fixed kinds a 0 means that the axis follows
// the contents.
void CLayout::SizeNode::SetDims(FramePoint dims, uint32_t dimsType) {
    uint8_t kind = 0;
    switch (dimsType) {
    case DIMS_MAX:
        kind = KIND_MAX;
        // A zero here means no limit; taken literally it would squeeze the axis to nothing in the
        // std::min of MeasureNode.
        if (dims.x == 0)
            dims.x = UNBOUNDED;
        if (dims.y == 0)
            dims.y = UNBOUNDED;
        break;
    case DIMS_MIN:
        kind = KIND_MIN;
        break;
    case DIMS_FIXED:
        kind = KIND_FIXED;
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'dimsType'");
        return;
    }
    m_dims = dims;
    // The keep-space bit shares this byte and has to survive a change of kind.
    m_dimsKind = (uint8_t)((m_dimsKind & KIND_KEEP_SPACE) | kind);
}

void CLayout::SizeNode::SetMargins(const FrameInsets& margins) {
    m_margins = margins;
}

// Lets a hidden child frame go on taking up its room. A child that does not exist takes none
// either way.
void CLayout::SizeNode::SetKeepSpace(bool keep) {
    m_dimsKind = (uint8_t)(keep ? m_dimsKind | KIND_KEEP_SPACE : m_dimsKind & ~KIND_KEEP_SPACE);
}

// ---------------------------------------------------------------------------
// Building.

CLayout::CLayout() {
    m_nodes.SetChunkSize(64);
}

CLayout::~CLayout() {
    Clear();
}

// The child codes of the nodes are looked up under this frame, so it must be set before a layout
// with nodes is measured or applied.
void CLayout::SetFrame(uint32_t frameId) {
    m_frameId = frameId;
}

// Turns the two placement numbers into flag bits. They index the tables directly, so the table
// order must match the placement constants. A centred axis gets no advance bit because it has no
// edge to move: left, centred vertically and advancing gives LEFT | CENTER | ADVANCE_H.
uint32_t CLayout::MakeMarginFlags(uint32_t hPlace, uint32_t vPlace, bool advance) {
    static const uint32_t hFlags[] = {LEFT, CENTER, RIGHT, FILL_H};
    static const uint32_t vFlags[] = {TOP, CENTER, BOTTOM, FILL_V};
    ASSERT_TEXT(hPlace < 4 && vPlace < 4, "No valid case for switch variable 'hPlace'");
    if (hPlace >= 4 || vPlace >= 4)
        return CENTER;
    uint32_t flags = hFlags[hPlace] | vFlags[vPlace];
    if (advance) {
        if (hPlace != H_CENTER)
            flags |= ADVANCE_H;
        if (vPlace != V_CENTER)
            flags |= ADVANCE_V;
    }
    return flags;
}

// Clears the placement bits of an axis that does not advance. A spacer is left with the edge that
// lies along its parent's direction.
uint32_t CLayout::FilterMarginFlags(uint32_t flags) const {
    if (!(flags & ADVANCE_H))
        flags &= ~(uint32_t)HORIZONTAL_MASK;
    if (!(flags & ADVANCE_V))
        flags &= ~(uint32_t)VERTICAL_MASK;
    return flags;
}

// Appends to one flat list that holds the tree in order: a container, its children, then a null.
// The layout owns the node; the returned pointer is for setting dims and margins and is good until
// Clear.
CLayout::SizeNode* CLayout::Push(uint32_t nodeType, uint32_t marginFlags) {
    void* memory = s_nodePool.Alloc(sizeof(SizeNode), "Ui::CLayout::SizeNode");
    SizeNode* node = new (memory) SizeNode(nodeType, marginFlags);
    // Other nodes start with no limit. A spacer keeps kind 0, so its dims are ignored and its size
    // comes from spacerSize alone.
    if (nodeType != CODE_SPACER)
        node->SetDims({UNBOUNDED, UNBOUNDED}, DIMS_MAX);
    m_nodes.Add(node);
    return node;
}

// Opens a column: nodes added from here on are its children until the matching End.
CLayout::SizeNode* CLayout::BeginColumn(uint32_t hPlace, uint32_t vPlace, bool advance) {
    const uint32_t flags = MakeMarginFlags(hPlace, vPlace, advance);
    CtlLayoutValidateMarginFlags(flags);
    return Push(CODE_COLUMN, flags);
}

CLayout::SizeNode* CLayout::BeginRow(uint32_t hPlace, uint32_t vPlace, bool advance) {
    const uint32_t flags = MakeMarginFlags(hPlace, vPlace, advance);
    CtlLayoutValidateMarginFlags(flags);
    return Push(CODE_ROW, flags);
}

// Just the code is stored. The child frame is looked up whenever the layout is measured or
// applied, so it may be created later or replaced.
CLayout::SizeNode* CLayout::AddFrame(uint32_t childCode, uint32_t hPlace, uint32_t vPlace, bool advance) {
    ASSERT_TEXT(m_nodes.Count() != 0, "m_nodes.Count() != 0");
    const uint32_t flags = MakeMarginFlags(hPlace, vPlace, advance);
    CtlLayoutValidateMarginFlags(flags);
    SizeNode* node = Push(CODE_FRAME, flags);
    node->m_value.childCode = childCode;
    return node;
}

// A spacer carries advance bits for its placed edges, and the direction of its parent later
// decides which one counts. Filling is refused since a spacer has a size of its own.
CLayout::SizeNode* CLayout::AddSpacer(float size, uint32_t hPlace, uint32_t vPlace) {
    uint32_t flags = MakeMarginFlags(hPlace, vPlace, true);
    ASSERT_TEXT(flags, "marginFlags");
    if (flags & (LEFT | RIGHT))
        flags |= ADVANCE_H;
    if (flags & (BOTTOM | TOP))
        flags |= ADVANCE_V;
    ASSERT_TEXT(!(flags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    SizeNode* node = Push(CODE_SPACER, flags);
    node->m_value.spacerSize = size;
    return node;
}

void CLayout::End() {
    ASSERT_TEXT(m_nodes.Count(), "m_nodes.Count()");
    // A null closes the innermost open row or column. A column with a frame and a row holding one
    // frame is stored as column, frame, row, frame, null, null.
    m_nodes.Add(nullptr);
}

// Empties the layout so it can be built again; the frame id stays. The nodes were built in pool
// memory with placement new, so they are destroyed by hand before the memory goes back. Null
// entries are end marks and own nothing.
void CLayout::Clear() {
    for (unsigned i = 0; i < m_nodes.Count(); ++i) {
        if (SizeNode* node = m_nodes[i]) {
            node->~SizeNode();
            s_nodePool.Free(node);
        }
    }
    m_nodes.Truncate(0);
}

// ---------------------------------------------------------------------------
// Measuring and placing.

uint32_t CLayout::ChildFrame(const SizeNode* node) const {
    ASSERT_TEXT(m_frameId, "frameId");
    return FrameGetChild(m_frameId, node->m_value.childCode);
}

// Rows, columns and spacers count as visible. A frame node needs an existing child that is shown
// or told to keep its space.
bool CLayout::IsVisible(const SizeNode* node) const {
    if (node->m_nodeType != CODE_FRAME)
        return true;
    const uint32_t child = ChildFrame(node);
    return child && (FrameIsShown(child) || (node->m_dimsKind & SizeNode::KIND_KEEP_SPACE));
}

// Returns the size of a node with its margins. On entry *index is at the node, on return at its
// last entry: the node itself for a frame or spacer, the closing null for a container. The loops
// here and in ApplyNode step on from there, so each path must keep to this.
FrameSize CLayout::MeasureNode(unsigned* index, FrameSize maxDims, uint32_t parentAdvance) {
    ASSERT_TEXT(index, "index");
    ASSERT_TEXT(*index < m_nodes.Count(), "node == NULL");
    const SizeNode* node = m_nodes[*index];
    ASSERT_TEXT(node, "node");
    const float hMargin = node->m_margins.left + node->m_margins.right;
    const float vMargin = node->m_margins.bottom + node->m_margins.top;
    const uint8_t kind = node->m_dimsKind;
    FrameSize local = maxDims;
    if (kind & SizeNode::KIND_MAX) {
        local.width = std::min(local.width, node->m_dims.x);
        local.height = std::min(local.height, node->m_dims.y);
    }
    // With both axes fixed the contents cannot change the result, but a container's children are
    // still walked to bring the index to the closing null.
    bool fullyFixed = false;
    if (kind & SizeNode::KIND_FIXED) {
        // A fixed axis is what the node's contents are measured within.
        if (node->m_dims.x != 0 && node->m_dims.y != 0)
            fullyFixed = true;
        else if (node->m_dims.x != 0)
            local.width = node->m_dims.x;
        else if (node->m_dims.y != 0)
            local.height = node->m_dims.y;
    }
    local.width = local.width - hMargin > 0 ? local.width - hMargin : 0;
    local.height = local.height - vMargin > 0 ? local.height - vMargin : 0;

    FrameSize size = {0, 0};
    const bool visible = IsVisible(node);
    switch (node->m_nodeType) {
    case CODE_FRAME:
        if (!fullyFixed && visible)
            size = FrameMeasure(ChildFrame(node), local);
        break;
    case CODE_SPACER: {
        // Keeps the placement bits but only the parent's advance direction. A spacer of size 8
        // placed left and top measures 8 wide in a row and 8 high in a column, with 0 on the other
        // axis.
        const uint32_t f = FilterMarginFlags((parentAdvance | ~ADVANCE_BITS) & node->m_marginFlags);
        if (f & (LEFT | RIGHT))
            size.width = node->m_value.spacerSize;
        else if (f & (BOTTOM | TOP))
            size.height = node->m_value.spacerSize;
        break;
    }
    default: {
        // A row adds up widths and takes the greatest height; a column does the reverse. Each
        // advancing child reduces the room offered to the next.
        const bool row = node->m_nodeType == CODE_ROW;
        const uint32_t direction = row ? ADVANCE_H : ADVANCE_V;
        for (++*index;; ++*index) {
            ASSERT_TEXT(*index < m_nodes.Count(), "node == NULL");
            if (*index >= m_nodes.Count()) {
                // Steps back so the index still names an entry when the closing null is absent.
                --*index;
                break;
            }
            const SizeNode* child = m_nodes[*index];
            if (!child)
                break;
            FrameSize childSize = MeasureNode(index, local, direction);
            // A child with a fixed or minimum size can measure more than it was offered. Clipping
            // keeps the remaining room from going negative: with 100 offered, children of 70 and
            // 50 count as 70 and 30.
            childSize.width = std::min(childSize.width, local.width);
            childSize.height = std::min(childSize.height, local.height);
            if (fullyFixed)
                continue;
            // A child that does not advance lies over its siblings: it uses up no room along the
            // container's direction but still counts on the cross axis.
            const bool advances = Any(child->m_marginFlags, ADVANCE_BITS);
            if (row) {
                ASSERT_TEXT(child->m_marginFlags & HORIZONTAL_MASK,
                            "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
                if (advances) {
                    size.width += childSize.width;
                    local.width -= childSize.width;
                    ASSERT_TEXT(local.width >= 0.0f, "localMaxDims.x >= 0.0f");
                }
                size.height = std::max(size.height, childSize.height);
            } else {
                ASSERT_TEXT(child->m_marginFlags & VERTICAL_MASK, "node->m_marginFlags.TestBits(VERTICAL_MASK)");
                size.width = std::max(size.width, childSize.width);
                if (advances) {
                    size.height += childSize.height;
                    local.height -= childSize.height;
                    ASSERT_TEXT(local.height >= 0.0f, "localMaxDims.y >= 0.0f");
                }
            }
        }
        break;
    }
    }

    // Fixed dims replace the measured size and minimum dims raise it, axis by axis. Margins are
    // added afterwards, so both kinds exclude them. A hidden node adds neither dims nor margins.
    if (visible) {
        if (kind & SizeNode::KIND_FIXED) {
            if (node->m_dims.x != 0)
                size.width = node->m_dims.x;
            if (node->m_dims.y != 0)
                size.height = node->m_dims.y;
        } else if (kind & SizeNode::KIND_MIN) {
            if (node->m_dims.x != 0)
                size.width = std::max(size.width, node->m_dims.x);
            if (node->m_dims.y != 0)
                size.height = std::max(size.height, node->m_dims.y);
        }
        size.width += hMargin;
        size.height += vMargin;
    }
    // A node whose margins (or advancing contents) took all the room
    // measures the whole offer along that axis.
    if (local.width == 0)
        size.width = maxDims.width;
    if (local.height == 0)
        size.height = maxDims.height;
    return size;
}

// Places a node within *margins, the room still free in its parent, and writes back what is left
// for the next sibling. The index follows the same rule as in MeasureNode.
void CLayout::ApplyNode(unsigned* index, FrameRect* margins, uint32_t parentAdvance) {
    ASSERT_TEXT(index, "index");
    ASSERT_TEXT(margins, "margins");
    ASSERT_TEXT(*index < m_nodes.Count(), "node == NULL");
    SizeNode* node = m_nodes[*index];
    ASSERT_TEXT(node, "node");
    const FrameRect in = *margins;
    ASSERT_TEXT(IsValid(in), "MathRectIsValid(margins)");
    FrameRect r = in;
    // Taken before the margins come off, since MeasureNode subtracts them itself.
    FrameSize avail = {r.x1 - r.x0, r.y1 - r.y0};
    const uint8_t kind = node->m_dimsKind;
    if (kind & SizeNode::KIND_MAX) {
        avail.width = std::min(avail.width, node->m_dims.x);
        avail.height = std::min(avail.height, node->m_dims.y);
    }
    // A node centred on both axes uses up no room. Others keep just the advance bit of the
    // parent's direction, so in a row LEFT | TOP with both advance bits moves the left edge alone.
    uint32_t flags = node->m_marginFlags;
    if ((flags & ~ADVANCE_BITS) == CENTER)
        flags &= ~ADVANCE_BITS;
    else
        flags &= ~(ADVANCE_BITS & ~parentAdvance);

    const FrameInsets& m = node->m_margins;
    const float hMargin = m.left + m.right;
    const float vMargin = m.bottom + m.top;
    const bool visible = IsVisible(node);
    // An edge placement takes the margin on its own side now and the opposite one after the
    // contents. A centred or filled axis needs both now, because its position depends on the room
    // between them.
    if (visible) {
        if (flags & LEFT)
            FrameMarginsAdvance(m.left, FRAME_MARGINS_LEFT, &r);
        if (flags & RIGHT)
            FrameMarginsAdvance(m.right, FRAME_MARGINS_RIGHT, &r);
        if (CentredH(flags) || (flags & FILL_H)) {
            FrameMarginsAdvance(m.left, FRAME_MARGINS_LEFT, &r);
            FrameMarginsAdvance(m.right, FRAME_MARGINS_RIGHT, &r);
        }
        if (flags & BOTTOM)
            FrameMarginsAdvance(m.bottom, FRAME_MARGINS_BOTTOM, &r);
        if (flags & TOP)
            FrameMarginsAdvance(m.top, FRAME_MARGINS_TOP, &r);
        if (CentredV(flags) || (flags & FILL_V)) {
            FrameMarginsAdvance(m.bottom, FRAME_MARGINS_BOTTOM, &r);
            FrameMarginsAdvance(m.top, FRAME_MARGINS_TOP, &r);
        }
    }

    switch (node->m_nodeType) {
    case CODE_FRAME: {
        if (!visible)
            break;
        // The mask tells which meaning the value has: 0x1 exact, 0x2 at most, 0x4 at least for the
        // width, and 0x8, 0x10, 0x20 likewise for the height.
        FrameMarginsParams params = {};
        const bool fixed = (kind & SizeNode::KIND_FIXED) != 0, min = (kind & SizeNode::KIND_MIN) != 0;
        if (node->m_dims.x != 0) {
            // A fixed size cannot be exact on a filled axis; there it acts as an upper limit.
            if (fixed && !(flags & FILL_H)) {
                params.inputMask |= 0x1;
                params.width = node->m_dims.x;
            } else if (min) {
                params.inputMask |= 0x4;
                params.width = node->m_dims.x;
            } else {
                params.inputMask |= 0x2;
                // A maximum includes the margins, so they come off here: 100 with margins of 10
                // and 10 leaves 80 for the child. Fixed and minimum sizes are passed as they are.
                params.width = std::max(node->m_dims.x - hMargin, 0.0f);
            }
        }
        if (node->m_dims.y != 0) {
            if (fixed && !(flags & FILL_V)) {
                params.inputMask |= 0x8;
                params.height = node->m_dims.y;
            } else if (min) {
                params.inputMask |= 0x20;
                params.height = node->m_dims.y;
            } else {
                params.inputMask |= 0x10;
                params.height = std::max(node->m_dims.y - vMargin, 0.0f);
            }
        }
        FrameMarginsPlace(ChildFrame(node), flags, &r, &params);
        break;
    }
    case CODE_SPACER: {
        flags = FilterMarginFlags(flags);
        if (flags & FRAME_MARGINS_EDGE_FLAGS)
            FrameMarginsAdvance(node->m_value.spacerSize, flags, &r);
        break;
    }
    default: {
        const bool row = node->m_nodeType == CODE_ROW;
        const uint32_t direction = row ? ADVANCE_H : ADVANCE_V;
        // Measuring runs on a copy of the index, because the children are walked a second time
        // below to be placed.
        unsigned measureIndex = *index;
        FrameSize size = MeasureNode(&measureIndex, avail, direction);
        // The measured size includes the margins, but r has already been moved in by them.
        size.width = std::max(size.width - hMargin, 0.0f);
        size.height = std::max(size.height - vMargin, 0.0f);
        // The box for the contents. Y grows upward, so with r from 0 to 100 and a height of 30,
        // BOTTOM gives 0 to 30, TOP 70 to 100 and centred 35 to 65. A filled axis keeps the whole
        // of r.
        FrameRect c = r;
        if (flags & BOTTOM) {
            c.y1 = r.y0 + size.height;
        } else if (flags & TOP) {
            c.y0 = r.y1 - size.height;
        } else if (CentredV(flags)) {
            const float mid = (r.y0 + r.y1) / 2;
            c.y0 = mid - size.height / 2;
            c.y1 = mid + size.height / 2;
        }
        if (flags & LEFT) {
            c.x1 = r.x0 + size.width;
        } else if (flags & RIGHT) {
            c.x0 = r.x1 - size.width;
        } else if (CentredH(flags)) {
            const float mid = (r.x0 + r.x1) / 2;
            c.x0 = mid - size.width / 2;
            c.x1 = mid + size.width / 2;
        }
        ASSERT_TEXT(IsValid(c), "MathRectIsValid(fixedRect)");
        for (++*index;; ++*index) {
            ASSERT_TEXT(*index < m_nodes.Count(), "node == NULL");
            if (*index >= m_nodes.Count()) {
                --*index;
                break;
            }
            const SizeNode* child = m_nodes[*index];
            if (!child)
                break;
            ASSERT_TEXT(node->m_nodeType != CODE_ROW || (child->m_marginFlags & HORIZONTAL_MASK),
                        "thisNode->m_nodeType != CODE_ROW || IS_TRUE(node->m_marginFlags & HORIZONTAL_MASK)");
            ASSERT_TEXT(node->m_nodeType != CODE_COLUMN || (child->m_marginFlags & VERTICAL_MASK),
                        "thisNode->m_nodeType != CODE_COLUMN || IS_TRUE(node->m_marginFlags & VERTICAL_MASK)");
            // Each child takes its part from c, not from r, so room left over inside the container
            // does not affect the parent.
            ApplyNode(index, &c, direction);
        }
        // Now the container's own size is taken from the parent's room. The flags were reduced
        // above, so at most the parent's direction moves.
        if (flags & ADVANCE_V) {
            if (flags & BOTTOM)
                FrameMarginsAdvance(size.height, FRAME_MARGINS_BOTTOM, &r);
            else if (flags & TOP)
                FrameMarginsAdvance(size.height, FRAME_MARGINS_TOP, &r);
        }
        if (flags & ADVANCE_H) {
            if (flags & LEFT)
                FrameMarginsAdvance(size.width, FRAME_MARGINS_LEFT, &r);
            else if (flags & RIGHT)
                FrameMarginsAdvance(size.width, FRAME_MARGINS_RIGHT, &r);
        }
        break;
    }
    }

    if (visible) {
        // Takes the margin on the far side. A left-placed container 40 wide with margins 5 and 10
        // moves x0 from 0 to 5, 45 and then 55.
        if (flags & ADVANCE_H) {
            if (flags & LEFT)
                FrameMarginsAdvance(m.right, FRAME_MARGINS_LEFT, &r);
            else if (flags & RIGHT)
                FrameMarginsAdvance(m.left, FRAME_MARGINS_RIGHT, &r);
        } else if (hMargin != 0) {
            // On an axis that does not advance, the margins applied only to this node, so the next
            // sibling gets the full extent back.
            r.x0 = in.x0;
            r.x1 = in.x1;
        }
        if (flags & ADVANCE_V) {
            if (flags & BOTTOM)
                FrameMarginsAdvance(m.top, FRAME_MARGINS_BOTTOM, &r);
            else if (flags & TOP)
                FrameMarginsAdvance(m.bottom, FRAME_MARGINS_TOP, &r);
        } else if (vMargin != 0) {
            r.y0 = in.y0;
            r.y1 = in.y1;
        }
    }
    ASSERT_TEXT(IsValid(r), "MathRectIsValid(localMargins)");
    *margins = r;
}

// Places the whole layout in *rect, which afterwards holds the room left over. The root is treated
// as the child of a column. An empty layout leaves the rectangle unchanged.
void CLayout::Apply(FrameRect* rect) {
    ASSERT_TEXT(rect, "margins");
    if (!m_nodes.Count())
        return;
    ASSERT_TEXT(m_frameId, "m_frameId");
    unsigned index = 0;
    ApplyNode(&index, rect, ADVANCE_V);
    // The walk must end on the last null. A second root or an unmatched End would leave entries
    // behind it.
    ASSERT_TEXT(index == m_nodes.Count() - 1, "index == m_nodes.Count() - 1");
    ASSERT_TEXT(!m_nodes.Top(), "*m_nodes.Top() == NULL");
}

void CLayout::ApplyToClient(const FrameMsgLayout& msg) {
    FrameRect rect = {0, 0, msg.clientWidth, msg.clientHeight};
    Apply(&rect);
}

// Returns false and leaves msg.size alone when there is nothing to report, as with an empty
// layout, so the caller can answer in another way.
bool CLayout::AnswerMeasure(const FrameMsgMeasure& msg) {
    const FrameSize size = Measure({msg.availWidth, msg.availHeight});
    if (size.width == 0 && size.height == 0)
        return false;
    *msg.size = size;
    return true;
}

// A zero offer on an axis means no limit, so it is replaced before the walk; MeasureNode would
// take it as no room at all.
FrameSize CLayout::Measure(FrameSize maxDims) {
    if (!m_nodes.Count())
        return {0, 0};
    ASSERT_TEXT(m_frameId, "m_frameId");
    if (maxDims.width == 0)
        maxDims.width = UNBOUNDED;
    if (maxDims.height == 0)
        maxDims.height = UNBOUNDED;
    unsigned index = 0;
    const FrameSize size = MeasureNode(&index, maxDims, ADVANCE_V);
    ASSERT_TEXT(index == m_nodes.Count() - 1, "index == m_nodes.Count() - 1");
    ASSERT_TEXT(!m_nodes.Top(), "*m_nodes.Top() == NULL");
    return size;
}

}  // namespace Ui
