// The frame tree: parents and children in child and depth order, the code
// and name tables, and the popup and overlay tables with popup activation.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_int.h"

namespace {

// One node per popup or overlay frame. The popup list's order is the popup
// order, back to front: its last node is the active popup.
struct FrameTableNode {
    // The node only borrows the relation. It must be gone before the frame is unlinked, which
    // IFrameRelUnlink asserts.
    FrameRelation* relation;
    TLink<FrameTableNode> link;
};

struct FrameTables {
    // Each table and list finds its link through an offset into the element, so the offsets must
    // be set before the first insertion.
    FrameTables() {
        codeTable.Init(HASH_LINK_OFFSET(FrameRelation, codeLink), 8);
        nameTable.Init(HASH_LINK_OFFSET(FrameRelation, nameLink), 8);
        popups.SetLinkOffset(LIST_LINK_OFFSET(FrameTableNode, link));
        overlays.SetLinkOffset(LIST_LINK_OFFSET(FrameTableNode, link));
    }
    // Every frame by {parent, child code}; its first node is the root.
    THash<FrameRelation, FrameCodeKey> codeTable;
    // Named frames by {parent, name hash}.
    THash<FrameRelation, FrameNameKey> nameTable;
    TList<FrameTableNode> popups;
    TList<FrameTableNode> overlays;
    // The popup that Activate keeps above ordinary popups, or null when there is none.
    Frame* dragFrame = nullptr;
};

FrameTables* s_frameRelTables;

// Creates the tables on first use. Code that can answer without them tests s_frameRelTables
// instead, so a mere query allocates nothing.
FrameTables& FrameRelTables() {
    if (!s_frameRelTables)
        s_frameRelTables = new (MEM_ALLOC(sizeof(FrameTables), 0)) FrameTables;
    return *s_frameRelTables;
}

// Hashes the parent's frame id together with a child code or name hash. The root's null parent
// counts as id 0. A non-null parent must have a frame, so a cursor can't serve as one.
uint32_t PairHash(const FrameRelation* parent, uint32_t word) {
    const uint32_t key[2] = {parent ? parent->frame->msg.frameId : 0, word};
    return HashCompute8(key);
}

// Linear search by relation; null means the frame has no node in this list.
FrameTableNode* FindNode(TList<FrameTableNode>& list, const FrameRelation* relation) {
    for (FrameTableNode* node = list.Head(); node; node = list.Next(node)) {
        if (node->relation == relation)
            return node;
    }
    return nullptr;
}

// Frames only: iteration cursors (relations without a frame) are skipped.
FrameRelation* SkipForward(const TList<FrameRelation>& list, FrameRelation* rel) {
    while (rel && !rel->frame)
        rel = list.Next(rel);
    return rel;
}

// Mirror of SkipForward, towards the head. Null goes in and comes out unchanged, so callers can
// pass the end of a list.
FrameRelation* SkipBackward(const TList<FrameRelation>& list, FrameRelation* rel) {
    while (rel && !rel->frame)
        rel = list.Prev(rel);
    return rel;
}

// Links the relation before the first frame of a greater layer (at the end
// when there is none). The list is sorted, so that frame is found from the
// back: it follows the last frame whose layer is not greater.
void InsertByDepth(FrameRelation* parent, FrameRelation* relation) {
    TList<FrameRelation>& list = parent->m_depthList;
    // Unlinked first, so that a relation being moved can't be found as its own neighbour.
    relation->depthLink.Unlink();
    FrameRelation* lastNotGreater = list.Tail();
    // Cursors are passed over as well, since their layer says nothing about the order. With layers
    // 0, 0, 5 and a new 0, the search stops at the second 0 and the result is 0, 0, new, 5: among
    // equals the latest comes last.
    while (lastNotGreater && (!lastNotGreater->frame || lastNotGreater->layer > relation->layer))
        lastNotGreater = list.Prev(lastNotGreater);
    FrameRelation* before = lastNotGreater ? list.Next(lastNotGreater) : list.Head();
    // Cursors standing in the gap stay in front of the new frame, so a forward walk that has
    // reached this point still visits it.
    before = SkipForward(list, before);
    list.Link(relation, LIST_LINK_BEFORE, before);
}

// The code alone is not enough: the frame must also be a direct child of the root. The same code
// deeper in the tree marks an ordinary popup.
bool IsTooltip(const FrameTableNode* node) {
    const FrameRelation* rel = node->relation;
    return rel->code == FRAME_CODE_TOOLTIP && rel->GetParent() && !rel->GetParent()->GetParent();
}

// Reads the tables without creating them; a caller that holds a node has them already.
bool IsDrag(const FrameTableNode* node) {
    return s_frameRelTables->dragFrame && node->relation == &s_frameRelTables->dragFrame->relation;
}

// Only a difference from a remembered value has meaning, so wrapping to 0 after the largest value
// still counts as a change.
uint32_t s_frameRelDrawOrderSerial;

void DrawOrderChanged() {
    // The render cache rebuilds its draw order and the mouse routing tests
    // the hover frame again when they see the serial move.
    ++s_frameRelDrawOrderSerial;
}

// Activates node (or only deactivates the active popup when node is null).
// active: the popup active until now (for a new popup, the one that was last
// before it was appended).
void Activate(FrameTableNode* node, FrameTableNode* active) {
    TList<FrameTableNode>& popups = FrameRelTables().popups;
    // The old popup hears 0 before the new one hears 1, and before the list is reordered.
    if (active)
        IFrameSend(active->relation->frame, FRAME_MSG_ACTIVATE, (void*)(uintptr_t)0, nullptr);
    if (!node)
        return;
    // Stays false when the node is already in place, so that repeated activation doesn't make the
    // draw order be rebuilt.
    bool changed = false;
    if (IsTooltip(node)) {
        if (popups.Tail() != node) {
            popups.Link(node, LIST_LINK_BEFORE, nullptr);
            changed = true;
        }
    } else {
        // Ordinary popups and the drag frame alike go above every ordinary
        // popup and stay below the tool tip; the drag frame also stays above
        // the ordinary popups, which skip it.
        const bool drag = IsDrag(node);
        // The topmost other popup that this node has to cover; the node belongs directly after it.
        FrameTableNode* above = nullptr;
        for (FrameTableNode* n = popups.Tail(); n; n = popups.Prev(n)) {
            // Example: B is appended to A, tooltip, giving A, tooltip, B. The walk from the back
            // skips B and the tooltip and stops at A. A's next node isn't B, so B is linked after
            // A, giving A, B, tooltip.
            if (n == node || IsTooltip(n) || (!drag && IsDrag(n)))
                continue;
            above = n;
            break;
        }
        // With no other ordinary popup it goes to the back, so that the
        // tool tip and the drag frame stay above it.
        if (above ? popups.Next(above) != node : popups.Head() != node) {
            popups.Link(node, LIST_LINK_AFTER, above);
            changed = true;
        }
    }
    // Sent even when the order did not change: activating the popup that is already last sends it
    // 0 and then 1.
    IFrameSend(node->relation->frame, FRAME_MSG_ACTIVATE, (void*)(uintptr_t)1, nullptr);
    if (changed)
        DrawOrderChanged();
}

}  // namespace

uint32_t FrameCodeKey::GetHash() const {
    return PairHash(m_parent, code);
}

uint32_t FrameNameKey::GetHash() const {
    return PairHash(m_parent, nameHash);
}

// A child sits in two lists of its parent at once, so each list needs the offset of its own link.
FrameRelation::FrameRelation() {
    m_childList.SetLinkOffset(LIST_LINK_OFFSET(FrameRelation, childLink));
    m_depthList.SetLinkOffset(LIST_LINK_OFFSET(FrameRelation, depthLink));
}

uint32_t IFrameGetDrawOrderSerial() {
    return s_frameRelDrawOrderSerial;
}

// Enters a frame into the tree and the lookup tables. The parent must have been linked before.
// Popup and overlay nodes are separate and come from IFrameRelAddTables.
void IFrameRelLink(Frame* frame, Frame* parent, uint32_t childCode, const wchar_t* name) {
    FrameTables& tables = FrameRelTables();
    FrameRelation* rel = &frame->relation;
    FrameRelation* parentRel = parent ? &parent->relation : nullptr;
    rel->frame = frame;
    rel->FrameCodeKey::m_parent = parentRel;
    rel->code = childCode;
    rel->FrameNameKey::m_parent = parentRel;
    rel->nameHash = name ? StrHashI(name) : 0;
    // Set before InsertByDepth, which compares it: a new frame goes after its siblings of layer 0
    // and below, and before those of greater layers.
    rel->layer = 0;
    // A frame without a parent is accepted only while the table is empty. That keeps the root
    // first in the table, where IFrameGetRoot looks for it.
    ASSERT_TEXT(parentRel || !tables.codeTable.Head(), "m_keyCode.m_parent || !s_codeTable.Head()");
    if (parentRel) {
        parentRel->m_childList.Link(rel, LIST_LINK_BEFORE, nullptr);
        InsertByDepth(parentRel, rel);
    }
    tables.codeTable.Add(rel, rel->FrameCodeKey::GetHash());
    // The first sibling with a name keeps it: a later one with the same parent and hash stays out
    // of the name table, though it is still found by its code.
    if (name && !tables.nameTable.Find(static_cast<const FrameNameKey&>(*rel)))
        tables.nameTable.Add(rel, rel->FrameNameKey::GetHash());
}

// Takes the frame out of the tree and both tables. IFrameRelRemoveTables must have run first for a
// popup or overlay, because its node points at this relation.
void IFrameRelUnlink(Frame* frame) {
    FrameRelation* rel = &frame->relation;
    FrameRelation* parent = rel->GetParent();
    ASSERT_TEXT(!parent || rel->childLink.IsLinked(),
                "!m_keyCode.m_parent || m_keyCode.m_parent->m_childList.IsLinked(this)");
    ASSERT_TEXT(!parent || rel->depthLink.IsLinked(),
                "!m_keyCode.m_parent || m_keyCode.m_parent->m_depthList.IsLinked(this)");
    ASSERT_TEXT(!s_frameRelTables || !FindNode(s_frameRelTables->overlays, rel), "!s_overlayTable.Find(this)");
    ASSERT_TEXT(!s_frameRelTables || !FindNode(s_frameRelTables->popups, rel), "!s_popupTable.Find(this)");
    rel->childLink.Unlink();
    rel->depthLink.Unlink();
    rel->codeLink.Unlink();
    rel->nameLink.Unlink();
    // Whatever is still in the lists, cursors included, is cut loose, so that no link leads into
    // the frame afterwards.
    rel->m_childList.UnlinkAll();
    rel->m_depthList.UnlinkAll();
}

Frame* IFrameGetRoot() {
    ASSERT_TEXT(s_frameRelTables && s_frameRelTables->codeTable.Head(), "s_codeTable.Head()");
    return s_frameRelTables->codeTable.Head()->frame;
}

Frame* IFrameGetParent(const Frame* frame) {
    const FrameRelation* parent = frame->relation.GetParent();
    return parent ? parent->frame : nullptr;
}

Frame* IFrameFindChildByName(Frame* parent, const wchar_t* name) {
    ASSERT(name);
    return IFrameFindChildByNameHash(parent, StrHashI(name));
}

// Looks the child up among direct children only. A hash of 0 stands for an unnamed frame and finds
// nothing.
Frame* IFrameFindChildByNameHash(Frame* parent, uint32_t nameHash) {
    ASSERT(parent);
    if (!s_frameRelTables || !nameHash)
        return nullptr;
    FrameNameKey key;
    key.m_parent = &parent->relation;
    key.nameHash = nameHash;
    FrameRelation* rel = s_frameRelTables->nameTable.Find(key);
    return rel ? rel->frame : nullptr;
}

Frame* IFrameGetChild(Frame* parent, uint32_t code) {
    ASSERT(parent);
    if (!s_frameRelTables)
        return nullptr;
    FrameCodeKey key;
    key.m_parent = &parent->relation;
    key.code = code;
    FrameRelation* rel = s_frameRelTables->codeTable.Find(key);
    return rel ? rel->frame : nullptr;
}

namespace {

// Gives the direction of a walk. The first and next relations run from head to tail, the last and
// previous ones from tail to head.
bool IsForward(uint32_t relation) {
    switch (relation) {
    case FRAME_REL_FIRST_DEPTH:
    case FRAME_REL_FIRST_CHILD:
    case FRAME_REL_NEXT_DEPTH:
    case FRAME_REL_NEXT_CHILD:
        return true;
    case FRAME_REL_LAST_CHILD:
    case FRAME_REL_PREV_DEPTH:
    case FRAME_REL_PREV_CHILD:
    case FRAME_REL_LAST_DEPTH:
        return false;
    default:
        ErrReportAssertion("No valid case for switch variable 'relation'", __FILE__, __LINE__);
    }
}

bool IsDepth(uint32_t relation) {
    return relation == FRAME_REL_FIRST_DEPTH || relation == FRAME_REL_NEXT_DEPTH ||
           relation == FRAME_REL_PREV_DEPTH || relation == FRAME_REL_LAST_DEPTH;
}

// The list of the parent that holds the cursor for this relation.
TList<FrameRelation>& CursorList(FrameRelation* parent, uint32_t relation) {
    return IsDepth(relation) ? parent->m_depthList : parent->m_childList;
}

}  // namespace

// Starts a walk that survives changes to the list, by placing a frameless relation in the list
// itself. Every Begin needs an IFrameCursorEnd, also when the walk ran to its end.
void IFrameCursorBegin(FrameRelation* cursor, Frame* parent, uint32_t relation) {
    ASSERT(cursor && !cursor->frame);
    ASSERT(parent);
    const bool forward = IsForward(relation);
    // A cursor's own parent stays null (that is what makes it a cursor to the
    // lookups); the list it walks is remembered through its name key's parent.
    cursor->FrameNameKey::m_parent = &parent->relation;
    // A null neighbour means the head for a forward walk and the tail for a backward one, so the
    // first step meets the outermost frame.
    CursorList(&parent->relation, relation)
        .Link(cursor, forward ? LIST_LINK_AFTER : LIST_LINK_BEFORE, nullptr);
}

Frame* IFrameCursorNext(FrameRelation* cursor, uint32_t relation) {
    ASSERT_TEXT(cursor && cursor->FrameNameKey::m_parent, "marker");
    TList<FrameRelation>& list = CursorList(cursor->FrameNameKey::m_parent, relation);
    // Also fires when the relation names the other list than the one given at Begin, or when the
    // parent was unlinked during the walk.
    ASSERT_TEXT((IsDepth(relation) ? cursor->depthLink : cursor->childLink).IsLinked(), "marker");
    if (IsForward(relation)) {
        FrameRelation* found = SkipForward(list, list.Next(cursor));
        // The cursor stays where it is at the end, so a later call can still find frames added
        // beyond it.
        if (!found)
            return nullptr;
        // The cursor moves past the frame before it is returned, so the caller may destroy that
        // frame. From cursor, A, B the list becomes A, cursor, B; with A gone, the next step still
        // finds B.
        list.Link(cursor, LIST_LINK_AFTER, found);
        return found->frame;
    }
    FrameRelation* found = SkipBackward(list, list.Prev(cursor));
    if (!found)
        return nullptr;
    list.Link(cursor, LIST_LINK_BEFORE, found);
    return found->frame;
}

// Only one of the links was in use, but the relation isn't passed here, so both are released.
// Clearing the remembered parent makes a further IFrameCursorNext assert.
void IFrameCursorEnd(FrameRelation* cursor) {
    cursor->childLink.Unlink();
    cursor->depthLink.Unlink();
    cursor->FrameNameKey::m_parent = nullptr;
}

// Gives a popup or overlay its node; other frames are left alone. IFrameRelRemoveTables chooses
// the list by the same style bits, so they must not change in between.
void IFrameRelAddTables(Frame* frame) {
    const uint32_t kinds = frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY);
    if (!kinds)
        return;
    ASSERT_TEXT(kinds != (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY),
                "A frame cannot be both a popup and an overlay.");
    FrameTables& tables = FrameRelTables();
    FrameTableNode* node = new (MEM_ALLOC(sizeof(FrameTableNode), 0)) FrameTableNode;
    node->relation = &frame->relation;
    if (kinds == FRAME_STYLE_POPUP) {
        // Read before the new node is appended, since afterwards the tail would be the new popup
        // itself.
        FrameTableNode* active = tables.popups.Tail();
        tables.popups.Link(node, LIST_LINK_BEFORE, nullptr);
        DrawOrderChanged();
        Activate(node, active);
    } else {
        tables.overlays.Link(node, LIST_LINK_BEFORE, nullptr);
        DrawOrderChanged();
    }
}

// Must run while the frame can still receive messages: if it is the last popup, it is told of its
// deactivation, and the popup before it is activated.
void IFrameRelRemoveTables(Frame* frame) {
    const uint32_t kinds = frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY);
    if (!kinds)
        return;
    FrameTables& tables = FrameRelTables();
    // Forgotten before the activation below, where IsDrag would otherwise still single out the
    // departing frame.
    if (tables.dragFrame == frame)
        tables.dragFrame = nullptr;
    FrameRelation* rel = &frame->relation;
    if (kinds & FRAME_STYLE_POPUP) {
        FrameTableNode* thisNode = FindNode(tables.popups, rel);
        ASSERT(thisNode);
        // With no popup before it, Activate receives a null node and only deactivates this one. A
        // popup further back leaves without any activation message.
        if (tables.popups.Tail() == thisNode)
            Activate(tables.popups.Prev(thisNode), thisNode);
        // The activation may have re-linked it; it is found again.
        thisNode = FindNode(tables.popups, rel);
        ASSERT(thisNode);
        // The node was built by placement new, so its destructor is called by hand before the
        // memory is released.
        thisNode->~FrameTableNode();
        MemFree(thisNode);
    } else {
        FrameTableNode* thisNode = FindNode(tables.overlays, rel);
        ASSERT(thisNode);
        thisNode->~FrameTableNode();
        MemFree(thisNode);
    }
    DrawOrderChanged();
}

// Replaces the array's contents with the popups from back to front. It is a snapshot: later
// activations don't reorder it, and its pointers don't keep the frames alive.
void IFrameGetPopups(TArray<Frame*>* popups) {
    popups->Truncate(0);
    if (!s_frameRelTables)
        return;
    for (FrameTableNode* n = s_frameRelTables->popups.Head(); n; n = s_frameRelTables->popups.Next(n))
        popups->Add(n->relation->frame);
}

void IFrameGetOverlays(TArray<Frame*>* overlays) {
    overlays->Truncate(0);
    if (!s_frameRelTables)
        return;
    for (FrameTableNode* n = s_frameRelTables->overlays.Head(); n; n = s_frameRelTables->overlays.Next(n))
        overlays->Add(n->relation->frame);
}

// Only records the frame. Its place in the popup order changes at the next Activate, and the draw
// order serial doesn't move here.
void IFrameSetDragFrame(Frame* frame) {
    FrameRelTables().dragFrame = frame;
}

uint32_t FrameGetParent(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    Frame* parent = IFrameGetParent(FrameFromId(frameId));
    return parent ? parent->msg.frameId : 0;
}

// An id of 0 means the root here, unlike in the neighbouring functions, which assert on it. The
// answer is 0 when no child has the code.
uint32_t FrameGetChild(uint32_t frameId, uint32_t code) {
    Frame* parent = frameId ? FrameFromId(frameId) : IFrameGetRoot();
    FrameCodeKey key;
    key.m_parent = &parent->relation;
    key.code = code;
    FrameRelation* rel = FrameRelTables().codeTable.Find(key);
    return rel ? rel->frame->msg.frameId : 0;
}

uint32_t FrameGetCode(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return FrameFromId(frameId)->msg.childCode;
}

// frameId names the parent whose children are walked. The marker is the sibling to step from and
// is ignored for the first and last relations. The result is 0 past either end; depth order runs
// from the lowest layer to the highest.
uint32_t FrameGetRelative(uint32_t frameId, uint32_t relation, uint32_t markerFrameId) {
    ASSERT_TEXT(frameId, "frameId");
    FrameRelation* parent = &FrameFromId(frameId)->relation;
    FrameRelation* found = nullptr;
    FrameRelation* marker = nullptr;
    if (relation == FRAME_REL_NEXT_DEPTH || relation == FRAME_REL_PREV_DEPTH ||
        relation == FRAME_REL_NEXT_CHILD || relation == FRAME_REL_PREV_CHILD) {
        marker = &FrameFromId(markerFrameId)->relation;
        ASSERT(marker->GetParent() == parent);
    }
    const TList<FrameRelation>& children = parent->m_childList;
    const TList<FrameRelation>& depth = parent->m_depthList;
    switch (relation) {
    case FRAME_REL_FIRST_DEPTH: found = SkipForward(depth, depth.Head()); break;
    case FRAME_REL_FIRST_CHILD: found = SkipForward(children, children.Head()); break;
    case FRAME_REL_NEXT_DEPTH: found = SkipForward(depth, depth.Next(marker)); break;
    case FRAME_REL_LAST_CHILD: found = SkipBackward(children, children.Tail()); break;
    case FRAME_REL_PREV_DEPTH: found = SkipBackward(depth, depth.Prev(marker)); break;
    case FRAME_REL_NEXT_CHILD: found = SkipForward(children, children.Next(marker)); break;
    case FRAME_REL_PREV_CHILD: found = SkipBackward(children, children.Prev(marker)); break;
    case FRAME_REL_LAST_DEPTH: found = SkipBackward(depth, depth.Tail()); break;
    default:
        ErrReportAssertion("No valid case for switch variable 'relation'", __FILE__, __LINE__);
    }
    return found ? found->frame->msg.frameId : 0;
}

// Climbs from the other frame towards the root, so a frame also contains itself.
bool FrameContains(uint32_t frameId, uint32_t otherFrameId) {
    ASSERT_TEXT(frameId, "frameId");
    if (!otherFrameId)
        return false;
    const Frame* frame = FrameFromId(frameId);
    // The other id may name a frame that is gone: it is in no tree.
    for (const Frame* f = IFrameFind(otherFrameId); f; f = IFrameGetParent(f)) {
        if (f == frame)
            return true;
    }
    return false;
}

void FrameSetLayer(uint32_t frameId, int32_t layer) {
    ASSERT_TEXT(frameId, "frameId");
    FrameRelation* rel = &FrameFromId(frameId)->relation;
    // An unchanged layer returns early, because inserting again would move the frame behind its
    // siblings of the same layer.
    if (rel->layer == layer)
        return;
    rel->layer = layer;
    // The new layer is already stored, as the insertion sorts by it. The root has no siblings to
    // be sorted among.
    if (FrameRelation* parent = rel->GetParent())
        InsertByDepth(parent, rel);
    DrawOrderChanged();
}

int32_t FrameGetLayer(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return FrameFromId(frameId)->relation.layer;
}

// Moves a frame within its parent's child order only; depth order and the draw order serial stay
// as they are. With sibling id 0, "after" puts it first and "before" puts it last. Other values of
// where change nothing.
void FrameSetChildOrder(uint32_t frameId, uint32_t where, uint32_t siblingFrameId) {
    ASSERT_TEXT(frameId, "frameId");
    FrameRelation* rel = &FrameFromId(frameId)->relation;
    FrameRelation* parent = rel->GetParent();
    ASSERT(parent);
    FrameRelation* sibling = siblingFrameId ? &FrameFromId(siblingFrameId)->relation : nullptr;
    ASSERT_TEXT(!sibling || sibling->GetParent() == parent,
                "!sibling || sibling->relation.GetParent() == parent");
    // A frame can't be linked next to itself, so this request leaves the order alone.
    if (sibling == rel)
        return;
    if (where == FRAME_ORDER_AFTER)
        parent->m_childList.Link(rel, LIST_LINK_AFTER, sibling);
    else if (where == FRAME_ORDER_BEFORE)
        parent->m_childList.Link(rel, LIST_LINK_BEFORE, sibling);
}

// Activates the nearest popup at or above the frame. If there is none, node stays null and the
// last popup is merely deactivated.
void FrameActivate(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    Frame* frame = FrameFromId(frameId);
    while (frame && IFrameGetParent(frame) && !(frame->styles & FRAME_STYLE_POPUP))
        frame = IFrameGetParent(frame);
    FrameTableNode* node = nullptr;
    if (frame && (frame->styles & FRAME_STYLE_POPUP))
        node = FindNode(FrameRelTables().popups, &frame->relation);
    Activate(node, FrameRelTables().popups.Tail());
}

// Climbs until a disabled frame or a popup or overlay is reached. The popup's own flag is tested
// before the climb stops, but nothing above it counts: a button in an enabled popup is enabled
// even if the window owning the popup is disabled.
bool FrameIsEnabledInTree(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    for (const Frame* f = FrameFromId(frameId); f; f = IFrameGetParent(f)) {
        if (f->state & FRAME_STATE_DISABLED)
            return false;
        if (f->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            return true;
    }
    return true;
}

// Unlike the enabled test, this climb doesn't stop at popups or overlays, so a hidden ancestor
// hides them too.
bool FrameIsVisible(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    for (const Frame* f = FrameFromId(frameId); f; f = IFrameGetParent(f)) {
        if (f->state & FRAME_STATE_HIDING_MASK)
            return false;
    }
    return true;
}
