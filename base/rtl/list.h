// Intrusive doubly linked lists.
//
// A node embeds a TLink<T> for each list it can be in; a list knows the byte
// offset of that link within the node (its link offset). Linking, unlinking
// and splicing never allocate, and a node can be in several lists at once
// through several links.
//
// A link holds the previous link and the next node. Each list has a
// terminator link that closes the ring: the terminator's next is the head
// node and its previous the tail's link. Where a next pointer would name the
// terminator, it holds (terminator address - link offset) with bit 0 set, so
// the next link is always (next with bit 0 cleared) + link offset, and the
// tag tells the end apart from a node. An unlinked link points at itself.
// Because a link can compute the offset from its neighbours
// (CalcLinkOffset), it can unlink itself without knowing its list.
//
// A node must be unlinked before its memory is freed; a link's destructor
// unlinks it. A list's destruction unlinks only its terminator: nodes still
// in it stay linked to one another and can still unlink themselves.
//
// Every broken precondition is a fatal assertion. A list and its nodes belong
// to one thread at a time; nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"

using unsigned_ptr = uintptr_t;

// Where TList::Link and TListBase::Splice put nodes relative to an existing
// node (null: the terminator, so AFTER null is the head, BEFORE null the tail).
enum : unsigned {
    LIST_LINK_AFTER  = 1,
    LIST_LINK_BEFORE = 2,
};

// The link offset of a list whose offset has not been set.
constexpr int LINK_OFFSET_UNINIT = (int)0xDDDDDDDD;

// True when a next-node value is the tagged end mark rather than a node.
inline bool TermCheck(const void* ptr) {
    return ((unsigned_ptr)ptr & 1) != 0;
}

template <class T>
class TListBase;

// Test programs define this to inspect the links' raw state.
template <class T>
struct TListProbe;

template <class T>
class TLink {
public:
    TLink() {
        ASSERT(!((unsigned_ptr)this & 3));
        Reset(0);
    }

    // A copy of a node is in no list.
    TLink(const TLink&) : TLink() {}

    // The new link takes the source's place in its list (the node moved);
    // the source is left unlinked.
    TLink(TLink&& other) : TLink() {
        TakePlaceOf(other);
    }

    // Assigning a node leaves the list membership of both as it was.
    TLink& operator=(const TLink&) {
        return *this;
    }

    // This link leaves its list and takes the source's place.
    TLink& operator=(TLink&& other) {
        if (this != &other) {
            Unlink();
            TakePlaceOf(other);
        }
        return *this;
    }

    ~TLink() {
        Unlink();
    }

    bool IsLinked() const {
        return m_prevLink != this;
    }

    // Unlinks this link from whatever list holds it and leaves it unlinked;
    // nothing happens to an unlinked link.
    void Unlink() {
        if (!IsLinked())
            return;
        const int linkOffset = CalcLinkOffset();
        NextLink(linkOffset)->m_prevLink = m_prevLink;
        m_prevLink->m_next = m_next;
        Reset(linkOffset);
    }

    // The link offset of the list that holds this link, read from the
    // previous link's next node.
    int CalcLinkOffset() const {
        return (int)((unsigned_ptr)this - (unsigned_ptr)Untag(m_prevLink->m_next));
    }

private:
    friend class TListBase<T>;
    friend struct TListProbe<T>;

    static T* Tag(const void* node) {
        return (T*)((unsigned_ptr)node | 1);
    }
    static T* Untag(const T* next) {
        return (T*)((unsigned_ptr)next & ~(unsigned_ptr)1);
    }
    static T* NodeOf(const TLink* link, int linkOffset) {
        return (T*)((unsigned_ptr)link - (unsigned_ptr)(intptr_t)linkOffset);
    }
    static TLink* LinkOf(const T* node, int linkOffset) {
        return (TLink*)((unsigned_ptr)node + (unsigned_ptr)(intptr_t)linkOffset);
    }

    // The following link: another node's or the terminator.
    TLink* NextLink(int linkOffset) const {
        return LinkOf(Untag(m_next), linkOffset);
    }

    void SetNextNode(T* ptr) {
        ASSERT(!TermCheck(ptr));
        m_next = ptr;
    }

    // The unlinked state, for a link at linkOffset within its node.
    void Reset(int linkOffset) {
        m_prevLink = this;
        m_next = Tag(NodeOf(this, linkOffset));
    }

    // Links `link`, which belongs to `node`, after this link.
    void InsertAfter(TLink* link, T* node, int linkOffset) {
        ASSERT(linkOffset == CalcLinkOffset());
        TLink* next = NextLink(linkOffset);
        link->m_prevLink = this;
        link->m_next = m_next;
        next->m_prevLink = link;
        SetNextNode(node);
    }

    // Puts this (unlinked) link where `other` is and leaves `other` unlinked.
    void TakePlaceOf(TLink& other) {
        if (!other.IsLinked())
            return;
        const int linkOffset = other.CalcLinkOffset();
        m_prevLink = other.m_prevLink;
        m_next = other.m_next;
        NextLink(linkOffset)->m_prevLink = this;
        // The previous link names this node, tagged when this is a terminator.
        const unsigned_ptr tag = (unsigned_ptr)m_prevLink->m_next & 1;
        m_prevLink->m_next = (T*)((unsigned_ptr)NodeOf(this, linkOffset) | tag);
        other.Reset(linkOffset);
    }

    TLink* m_prevLink;  // the previous node's link or a terminator
    T* m_next;          // the next node, or the tagged end mark
};

// A list of T linked through the TLink<T> at m_linkOffset within each node.
template <class T>
class TListBase {
public:
    // A list whose link offset is still to be set (SetLinkOffset).
    TListBase() : m_linkOffset(LINK_OFFSET_UNINIT) {
        ResetTerminator();
    }

    explicit TListBase(int linkOffset) : m_linkOffset(linkOffset) {
        ResetTerminator();
    }

    TListBase(const TListBase&) = delete;
    TListBase& operator=(const TListBase&) = delete;

    // The nodes move to the new list, in order; the source is left empty.
    TListBase(TListBase&& other) : m_linkOffset(other.m_linkOffset) {
        ResetTerminator();
        if (other.Head())
            Splice(&other, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    }

    // Unlinks this list's nodes, then takes over the source's nodes.
    TListBase& operator=(TListBase&& other) {
        if (this != &other) {
            UnlinkAll();
            SetLinkOffset(other.m_linkOffset);
            if (other.Head())
                Splice(&other, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
        }
        return *this;
    }

    // Sets or changes the link offset; only while the list is empty.
    void SetLinkOffset(int linkOffset) {
        ASSERT(!Head());
        m_linkOffset = linkOffset;
        ResetTerminator();
    }

    int LinkOffset() const {
        return m_linkOffset;
    }

    // The first node; null when the list is empty.
    T* Head() const {
        T* next = m_terminator.m_next;
        return TermCheck(next) ? nullptr : next;
    }

    // The last node; null when the list is empty.
    T* Tail() const {
        T* last = m_terminator.m_prevLink->m_prevLink->m_next;
        return TermCheck(last) ? nullptr : last;
    }

    // The node after `node`; null at the end.
    T* Next(const T* node) const {
        ASSERT(node);
        T* next = GetLink(node)->m_next;
        return TermCheck(next) ? nullptr : next;
    }

    // The node before `node`; null at the start.
    T* Prev(const T* node) const {
        ASSERT(node);
        T* prev = GetLink(node)->m_prevLink->m_prevLink->m_next;
        return TermCheck(prev) ? nullptr : prev;
    }

    // Links `node` after (LIST_LINK_AFTER) or before (LIST_LINK_BEFORE)
    // existingNode, a node of this list, or the terminator when existingNode
    // is null: AFTER null makes it the head, BEFORE null the tail. The node
    // leaves whatever list it was in first (this one included).
    void Link(T* node, unsigned linkType, T* existingNode) {
        ASSERT(node != existingNode);
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
        ASSERT(node);
        TLink<T>* link = GetLink(node);
        link->Unlink();
        TLink<T>* existing = existingNode ? GetLink(existingNode) : &m_terminator;
        TLink<T>* prev = linkType == LIST_LINK_AFTER ? existing : existing->m_prevLink;
        prev->InsertAfter(link, node, m_linkOffset);
    }

    // Unlinks `node` (of this list) and leaves its link unlinked.
    void Unlink(T* node) {
        ASSERT(node);
        GetLink(node)->Unlink();
    }

    // Unlinks every node, leaving each link unlinked and the list empty.
    void UnlinkAll() {
        while (T* node = Head())
            GetLink(node)->Unlink();
    }

    // Moves the nodes of `list` (another list with the same link offset)
    // strictly between afterNode and beforeNode, in their order, to after or
    // before existingNode of this list (null: this list's terminator).
    // afterNode null means from the source's head, beforeNode null to its
    // tail; both null move the whole list. afterNode must precede beforeNode.
    // Constant time.
    void Splice(TListBase* list, T* afterNode, T* beforeNode, unsigned linkType, T* existingNode) {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        ASSERT(m_linkOffset == list->m_linkOffset);
        TLink<T>* sourceTerminator = &list->m_terminator;
        ASSERT(sourceTerminator != &m_terminator);

        T* firstNode = afterNode ? list->Next(afterNode) : list->Head();
        if (firstNode == beforeNode)
            return;  // an empty range

        TLink<T>* afterLink = afterNode ? GetLink(afterNode) : sourceTerminator;
        TLink<T>* beforeLink = beforeNode ? GetLink(beforeNode) : sourceTerminator;
        TLink<T>* firstLink = afterLink->NextLink(m_linkOffset);
        ASSERT(firstLink != beforeLink);
        ASSERT(firstNode);
        TLink<T>* lastLink = beforeLink->m_prevLink;
        T* lastNextNode = lastLink->m_prevLink->m_next;  // the range's last node
        if (TermCheck(lastNextNode))
            lastNextNode = nullptr;
        ASSERT(lastNextNode);

        TLink<T>* destPrev;
        switch (linkType) {
        case LIST_LINK_AFTER:
            destPrev = existingNode ? GetLink(existingNode) : &m_terminator;
            break;
        case LIST_LINK_BEFORE:
            destPrev = (existingNode ? GetLink(existingNode) : &m_terminator)->m_prevLink;
            break;
        default:
            ErrReportAssertion("No valid case for switch variable 'linkType'", __FILE__, __LINE__);
        }
        ASSERT(m_linkOffset == destPrev->CalcLinkOffset());

        // Close the gap in the source.
        afterLink->m_next = lastLink->m_next;
        beforeLink->m_prevLink = afterLink;

        // Open this list after destPrev.
        TLink<T>* destNext = destPrev->NextLink(m_linkOffset);
        lastLink->m_next = destPrev->m_next;
        destNext->m_prevLink = lastLink;
        firstLink->m_prevLink = destPrev;
        destPrev->SetNextNode(firstNode);
    }

protected:
    TLink<T>* GetLink(const T* node) const {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return TLink<T>::LinkOf(node, m_linkOffset);
    }

private:
    friend struct TListProbe<T>;

    void ResetTerminator() {
        m_terminator.Reset(m_linkOffset);
    }

    int m_linkOffset;          // of each node's TLink<T>; LINK_OFFSET_UNINIT until set
    TLink<T> m_terminator;     // next: the head node; previous: the tail's link
};

// A list that does not own its nodes. Destroying it leaves the nodes where
// they are (still linked to one another).
template <class T>
class TList : public TListBase<T> {
public:
    TList() = default;
    explicit TList(int linkOffset) : TListBase<T>(linkOffset) {}
};

// The offset of `link` within T, for a list's link offset:
// ListLinkOffset(&CFoo::m_link).
template <class T>
int ListLinkOffset(TLink<T> T::*link) {
    // Address arithmetic on a nominal, suitably aligned node address; no
    // memory is read or written. offsetof would warn on classes that are not
    // standard-layout (those with virtual functions).
    const unsigned_ptr base = 0x10000;
    const T* node = reinterpret_cast<const T*>(base);
    return (int)(reinterpret_cast<unsigned_ptr>(&(node->*link)) - base);
}

#define LIST_LINK_OFFSET(T, link) ListLinkOffset(&T::link)

// A list whose link offset is fixed by the node's link member:
//   LIST_DECLARE(CFoo, m_link) m_foos;
template <class T, TLink<T> T::*LINK>
class TListDeclare : public TList<T> {
public:
    TListDeclare() : TList<T>(ListLinkOffset(LINK)) {}
};

#define LIST_DECLARE(T, link) TListDeclare<T, &T::link>

// A list that owns its nodes: New allocates and links a node, Delete unlinks
// and frees one, and the list's destruction deletes every node it still
// holds. Nodes come from the allocator, one block each.
template <class T>
class TListOwning : public TList<T> {
public:
    TListOwning() = default;
    explicit TListOwning(int linkOffset) : TList<T>(linkOffset) {}
    TListOwning(TListOwning&&) = default;

    TListOwning& operator=(TListOwning&& other) {
        if (this != &other) {
            DeleteAll();
            TList<T>::operator=(std::move(other));
        }
        return *this;
    }

    ~TListOwning() {
        DeleteAll();
    }

    // Allocates a node constructed from args and links it after or before
    // existingNode (as TList::Link).
    template <class... Args>
    T* New(unsigned linkType, T* existingNode, Args&&... args) {
        T* node = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T(std::forward<Args>(args)...);
        this->Link(node, linkType, existingNode);
        return node;
    }

    // Unlinks, destroys and frees a node of this list.
    void Delete(T* node) {
        this->Unlink(node);
        node->~T();
        MemFree(node);
    }

    void DeleteAll() {
        while (T* node = this->Head())
            Delete(node);
    }
};
