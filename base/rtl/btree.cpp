#include "base/rtl/btree.h"

#include <algorithm>
#include <utility>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/mem.h"

static const char BTREE_SPARE_LABEL[] = "BTreeSpare";

static bool IsLeaf(const BtreeNode* node) {
    return !node->children[0];
}

// The position of key in a node: the number of its records r, counted from
// the first, up to and including the last one with compare(key, r) >= 0; 0
// when key sorts before the first record. *equal tells whether that last
// record compared equal. The scan runs from the last record down, so the
// comparison meets the records nearest the key's place last.
static unsigned SearchNode(const BtreeNode* node, const void* key, BtreeCompare compare,
                           void* userData, bool* equal) {
    *equal = false;
    const int first = compare(key, node->records[0], userData);
    if (first < 0)
        return 0;
    for (unsigned i = node->count; i > 1; --i) {
        const int result = compare(key, node->records[i - 1], userData);
        if (result >= 0) {
            *equal = result == 0;
            return i;
        }
    }
    *equal = first == 0;
    return 1;
}

void Btree::Init(BtreeCompare compare, size_t recordBytes) {
    ASSERT(!m_root);
    ASSERT(compare);
    ASSERT(recordBytes);
    // Elements of an earlier record size must not be handed out again.
    m_spare.FreeAll();
    m_compare = compare;
    m_recordBytes = recordBytes;
}

BtreeNode* Btree::NewNode() {
    return (Node*)MEM_ALLOC(sizeof(Node), MEM_FLAG_ZERO);
}

// Inserts element into the subtree of node. When node had to split, its
// separator and new right half are in *split and the result is true.
bool Btree::InsertInto(Node* node, void* element, Split* split) {
    bool equal;
    const unsigned pos = SearchNode(node, element, m_compare, nullptr, &equal);

    // What goes into this node: the element itself in a leaf, else the
    // separator and right half of a child that split.
    void* record = element;
    Node* right = nullptr;
    if (!IsLeaf(node)) {
        Split childSplit;
        if (!InsertInto(node->children[pos], element, &childSplit))
            return false;
        record = childSplit.separator;
        right = childSplit.right;
    }

    const unsigned count = node->count;
    if (count < BTREE_NODE_RECORDS) {
        MemMove(&node->records[pos + 1], &node->records[pos], (count - pos) * sizeof(void*));
        MemMove(&node->children[pos + 2], &node->children[pos + 1], (count - pos) * sizeof(Node*));
        node->records[pos] = record;
        node->children[pos + 1] = right;
        node->count = count + 1;
        return false;
    }

    // A full node: lay the 17 records (and 18 children) out in order, keep
    // the first 8 here, hand record 8 up and move the last 8 to a new node.
    void* records[BTREE_NODE_RECORDS + 1];
    Node* children[BTREE_NODE_RECORDS + 2];
    MemCopy(records, node->records, pos * sizeof(void*));
    records[pos] = record;
    MemCopy(&records[pos + 1], &node->records[pos], (count - pos) * sizeof(void*));
    MemCopy(children, node->children, (pos + 1) * sizeof(Node*));
    children[pos + 1] = right;
    MemCopy(&children[pos + 2], &node->children[pos + 1], (count - pos) * sizeof(Node*));

    const unsigned half = BTREE_NODE_MIN_RECORDS;
    Node* sibling = NewNode();
    MemCopy(node->records, records, half * sizeof(void*));
    MemCopy(node->children, children, (half + 1) * sizeof(Node*));
    node->count = half;
    MemCopy(sibling->records, &records[half + 1], half * sizeof(void*));
    MemCopy(sibling->children, &children[half + 1], (half + 1) * sizeof(Node*));
    sibling->count = half;

    split->separator = records[half];
    split->right = sibling;
    return true;
}

void Btree::Insert(const void* record) {
    ASSERT(!m_iterators);
    ASSERT(m_compare);
    void* element = m_spare.Alloc(std::max(m_recordBytes, sizeof(void*)), BTREE_SPARE_LABEL);
    MemCopy(element, record, m_recordBytes);

    if (!m_root) {
        m_root = NewNode();
        m_root->records[0] = element;
        m_root->count = 1;
        return;
    }
    Split split;
    if (InsertInto(m_root, element, &split)) {
        Node* root = NewNode();
        root->records[0] = split.separator;
        root->children[0] = m_root;
        root->children[1] = split.right;
        root->count = 1;
        m_root = root;
    }
}

const void* Btree::Find(const void* key, BtreeCompare compare, void* userData) const {
    ASSERT(compare);
    for (const Node* node = m_root; node;) {
        bool equal;
        const unsigned pos = SearchNode(node, key, compare, userData, &equal);
        if (equal)
            return node->records[pos - 1];
        node = node->children[pos];
    }
    return nullptr;
}

// Joins child j + 1 of parent into child j, with the separator between them,
// and closes the gap in parent.
void Btree::Merge(Node* parent, unsigned j) {
    Node* left = parent->children[j];
    Node* right = parent->children[j + 1];
    const unsigned leftCount = left->count;
    const unsigned rightCount = right->count;
    ASSERT(leftCount + 1 + rightCount <= BTREE_NODE_RECORDS);

    left->records[leftCount] = parent->records[j];
    MemCopy(&left->records[leftCount + 1], right->records, rightCount * sizeof(void*));
    MemCopy(&left->children[leftCount + 1], right->children, (rightCount + 1) * sizeof(Node*));
    left->count = leftCount + 1 + rightCount;
    MemFree(right);

    const unsigned count = parent->count;
    MemMove(&parent->records[j], &parent->records[j + 1], (count - j - 1) * sizeof(void*));
    MemMove(&parent->children[j + 1], &parent->children[j + 2], (count - j - 1) * sizeof(Node*));
    parent->children[count] = nullptr;
    parent->count = count - 1;
}

// Moves the separator before child j down to the front of child j and the
// left neighbour's last record up in its place.
static void TakeFromLeft(BtreeNode* parent, unsigned j) {
    BtreeNode* child = parent->children[j];
    BtreeNode* left = parent->children[j - 1];
    const unsigned count = child->count;
    MemMove(&child->records[1], &child->records[0], count * sizeof(void*));
    MemMove(&child->children[1], &child->children[0], (count + 1) * sizeof(BtreeNode*));
    child->records[0] = parent->records[j - 1];
    child->children[0] = left->children[left->count];
    child->count = count + 1;

    parent->records[j - 1] = left->records[left->count - 1];
    left->children[left->count] = nullptr;
    left->count--;
}

// Moves the separator after child j down to the end of child j and the right
// neighbour's first record up in its place.
static void TakeFromRight(BtreeNode* parent, unsigned j) {
    BtreeNode* child = parent->children[j];
    BtreeNode* right = parent->children[j + 1];
    const unsigned count = child->count;
    child->records[count] = parent->records[j];
    child->children[count + 1] = right->children[0];
    child->count = count + 1;

    parent->records[j] = right->records[0];
    const unsigned rightCount = right->count;
    MemMove(&right->records[0], &right->records[1], (rightCount - 1) * sizeof(void*));
    MemMove(&right->children[0], &right->children[1], rightCount * sizeof(BtreeNode*));
    right->children[rightCount] = nullptr;
    right->count = rightCount - 1;
}

// Brings child j of parent, left one record short, back to 8 records by
// borrowing from a neighbour that can spare one, else by merging.
void Btree::FixChild(Node* parent, unsigned j) {
    if (j > 0) {
        if (parent->children[j - 1]->count > BTREE_NODE_MIN_RECORDS)
            TakeFromLeft(parent, j);
        else if (j == parent->count)
            Merge(parent, j - 1);
        else if (parent->children[j + 1]->count > BTREE_NODE_MIN_RECORDS)
            TakeFromRight(parent, j);
        else
            Merge(parent, j - 1);
    } else {
        if (parent->children[1]->count > BTREE_NODE_MIN_RECORDS)
            TakeFromRight(parent, 0);
        else
            Merge(parent, 0);
    }
}

// Removes one record equal to key from the subtree of node; the removed
// element goes to *removed. False when the subtree holds no such record.
bool Btree::RemoveFrom(Node* node, const void* key, void** removed) {
    bool equal;
    const unsigned pos = SearchNode(node, key, m_compare, nullptr, &equal);
    if (IsLeaf(node)) {
        if (!equal)
            return false;
        *removed = node->records[pos - 1];
        MemMove(&node->records[pos - 1], &node->records[pos], (node->count - pos) * sizeof(void*));
        node->count--;
        return true;
    }

    if (equal) {
        // Trade places with the in-order successor, which sits first in the
        // leftmost leaf of the right subtree, and remove it from there: every
        // record of that subtree sorts at or after key, so the search reaches
        // the traded record or another equal one.
        Node* leaf = node->children[pos];
        while (!IsLeaf(leaf))
            leaf = leaf->children[0];
        std::swap(node->records[pos - 1], leaf->records[0]);
        const bool found = RemoveFrom(node->children[pos], key, removed);
        ASSERT(found);
    } else if (!RemoveFrom(node->children[pos], key, removed)) {
        return false;
    }

    if (node->children[pos]->count < BTREE_NODE_MIN_RECORDS)
        FixChild(node, pos);
    return true;
}

void Btree::Remove(const void* key) {
    ASSERT(!m_iterators);
    if (!m_root)
        return;
    void* removed = nullptr;
    if (!RemoveFrom(m_root, key, &removed))
        return;
    if (!m_root->count) {
        Node* root = m_root;
        m_root = root->children[0];
        MemFree(root);
    }
    // Only now, as key may be the removed record itself.
    m_spare.Free(removed);
}

void Btree::FreeNodes(Node* node) {
    if (!node)
        return;
    if (!IsLeaf(node)) {
        for (unsigned i = 0; i <= node->count; ++i)
            FreeNodes(node->children[i]);
    }
    MemFree(node);
}

void Btree::Clear() {
    ASSERT(!m_iterators);
    FreeNodes(m_root);
    m_root = nullptr;
    m_spare.FreeAll();
}

void BtreeIter::PushRightmost(BtreeNode* node) {
    for (; node; node = node->children[node->count]) {
        ASSERT(m_depth < MAX_DEPTH);
        m_stack[m_depth++] = Level{node, node->count};
    }
}

// Returns the record before the current position and moves there: the next
// one down in a leaf; else, climbing out of exhausted nodes, the separator
// left of the child just walked, after which the walk goes on down the
// rightmost path of the child before it.
const void* BtreeIter::StepBack() {
    ASSERT(!m_forward);
    while (m_depth) {
        Level& top = m_stack[m_depth - 1];
        if (top.pos) {
            --top.pos;
            const void* record = top.node->records[top.pos];
            if (!IsLeaf(top.node))
                PushRightmost(top.node->children[top.pos]);
            return record;
        }
        --m_depth;
    }
    return nullptr;
}

const void* BtreeIter::Last(Btree* tree) {
    ASSERT(tree);
    Close();
    if (!tree->m_root)
        return nullptr;
    m_tree = tree;
    tree->m_iterators++;
    PushRightmost(tree->m_root);
    return StepBack();
}

const void* BtreeIter::Prev() {
    ASSERT(m_tree);
    return StepBack();
}

void BtreeIter::Close() {
    if (!m_tree)
        return;
    ASSERT(m_tree->m_iterators);
    m_tree->m_iterators--;
    m_tree = nullptr;
    m_depth = 0;
}
