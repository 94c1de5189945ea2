// In-memory B-tree of fixed-size records.
//
// A Btree keeps copies of records in the order of a comparison function. Each
// record lives in an element of the tree's own pool (CSpareAlloc, labelled
// "BTreeSpare"); a node holds up to 16 record pointers, and every node but the
// root at least 8. Records that compare equal are all kept; a new one goes
// after the equal ones already there.
//
// Lookups may use a comparison other than the tree's order, as long as it
// orders the records the same way in the region it searches (for example
// "the record that ends where the key starts" on a tree of extents ordered by
// offset). Such a comparison may also steer the search and note candidates
// in its user value without ever reporting a match.
//
// A BtreeIter walks the records from the largest down. While any iterator is
// open on a tree, the tree must not change: Insert, Remove, Clear and Destroy
// are fatal ("!m_iterators").
//
// A tree belongs to one thread at a time; nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/rtl/spare.h"

// The order of records: < 0 when a sorts before b, 0 when equal, > 0 after.
// The tree passes null as userData; Find passes its caller's value.
using BtreeCompare = int (*)(const void* a, const void* b, void* userData);

constexpr unsigned BTREE_NODE_RECORDS = 16;
constexpr unsigned BTREE_NODE_MIN_RECORDS = BTREE_NODE_RECORDS / 2;

template <class T>
struct TBtreeProbe;

// A node of a tree; only the tree and its iterators touch it.
struct BtreeNode {
    unsigned count;                                // records held, 1 to 16
    BtreeNode* children[BTREE_NODE_RECORDS + 1];   // child i holds the records between
                                                   // records i - 1 and i; all null in a leaf
    void* records[BTREE_NODE_RECORDS];             // ascending
};

class Btree {
public:
    Btree() = default;
    ~Btree() { Destroy(); }

    Btree(const Btree&) = delete;
    Btree& operator=(const Btree&) = delete;

    // Makes the tree empty, ordered by compare, with records of recordBytes
    // (at least 1). The tree must be empty.
    void Init(BtreeCompare compare, size_t recordBytes);

    // Copies recordBytes from record into a new element and inserts it after
    // any records equal to it.
    void Insert(const void* record);

    // The record r for which compare(key, r, userData) is 0, or null. The
    // search descends from the root as the tree's own search does, so compare
    // must order the records it meets as the tree does.
    const void* Find(const void* key, BtreeCompare compare, void* userData) const;

    // Removes one record equal to key in the tree's order and returns its
    // element to the pool; an absent key changes nothing. key may point at a
    // record of this tree.
    void Remove(const void* key);

    // Frees every node and element; the tree stays ready for use with the
    // same order and record size.
    void Clear();
    void Destroy() { Clear(); }

private:
    friend class BtreeIter;
    template <class T>
    friend struct TBtreeProbe;

    using Node = BtreeNode;

    // What a node that split hands up to its parent.
    struct Split {
        void* separator;
        Node* right;
    };

    Node* NewNode();
    bool InsertInto(Node* node, void* element, Split* split);
    bool RemoveFrom(Node* node, const void* key, void** removed);
    void FixChild(Node* parent, unsigned j);
    void Merge(Node* parent, unsigned j);
    static void FreeNodes(Node* node);

    Node* m_root = nullptr;
    BtreeCompare m_compare = nullptr;
    CSpareAlloc m_spare;
    size_t m_recordBytes = 0;
    unsigned m_iterators = 0;  // iterators currently open on the tree
};

// A reverse iterator. Last opens it on a tree (blocking changes to the tree)
// and returns the largest record; Prev steps to the next smaller one. Close,
// or the iterator's destruction, releases the tree.
class BtreeIter {
public:
    BtreeIter() = default;
    ~BtreeIter() { Close(); }

    BtreeIter(const BtreeIter&) = delete;
    BtreeIter& operator=(const BtreeIter&) = delete;

    // The largest record of tree, or null when it is empty. The iterator is
    // open afterwards unless the tree is empty; an iterator already open is
    // closed first.
    const void* Last(Btree* tree);

    // The next smaller record, or null once the smallest has been returned.
    // The iterator stays open until it is closed.
    const void* Prev();

    // Releases the tree; an iterator that is not open is left as it is.
    void Close();

private:
    // Deep enough for any tree that fits in memory: a tree of depth d holds
    // at least 2 * 9^(d - 2) records.
    static constexpr unsigned MAX_DEPTH = 32;

    struct Level {
        BtreeNode* node;
        unsigned pos;  // a leaf: records below pos not yet returned; inner node: the child being walked
    };

    void PushRightmost(BtreeNode* node);
    const void* StepBack();

    Btree* m_tree = nullptr;
    bool m_forward = false;  // only the reverse direction exists
    unsigned m_depth = 0;
    Level m_stack[MAX_DEPTH];
};
