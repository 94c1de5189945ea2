#include "base/rtl/list.h"

#include <cstddef>
#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <vector>

#include "base/rtl/array.h"
#include "testsupport/vh_test.h"

// Raw access to links and terminators, for checking the invariants.
template <class T>
struct TListProbe {
    static const TLink<T>* Prev(const TLink<T>& link) { return link.m_prevLink; }
    static unsigned_ptr NextValue(const TLink<T>& link) { return (unsigned_ptr)link.m_next; }
    static const TLink<T>& Terminator(const TListBase<T>& list) { return list.m_terminator; }
};

namespace {

// A node with two links: `a` at a nonzero offset, `b` further on.
struct ListNode {
    int id = 0;
    TLink<ListNode> a;
    uint32_t pad = 0;
    TLink<ListNode> b;
};

const int OFFSET_A = (int)offsetof(ListNode, a);
const int OFFSET_B = (int)offsetof(ListNode, b);

using ListProbe = TListProbe<ListNode>;

std::vector<int> Ids(const TListBase<ListNode>& list) {
    std::vector<int> ids;
    for (ListNode* n = list.Head(); n; n = list.Next(n))
        ids.push_back(n->id);
    return ids;
}

// Checks every structural invariant of `list` and that it holds exactly
// `expected`, in order.
void CheckList(const TListBase<ListNode>& list, const std::vector<int>& expected) {
    const int offset = list.LinkOffset();
    const TLink<ListNode>& term = ListProbe::Terminator(list);
    const unsigned_ptr endMark = ((unsigned_ptr)&term - (unsigned_ptr)(intptr_t)offset) | 1;

    EXPECT_EQ(Ids(list), expected);
    std::vector<int> backwards;
    for (ListNode* n = list.Tail(); n; n = list.Prev(n))
        backwards.push_back(n->id);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, expected);

    if (expected.empty()) {
        EXPECT_EQ(list.Head(), nullptr);
        EXPECT_EQ(list.Tail(), nullptr);
        EXPECT_EQ(ListProbe::Prev(term), &term);
        EXPECT_EQ(ListProbe::NextValue(term), endMark);
        return;
    }

    // Around the ring from the terminator: each link's next link points back
    // to it, only the last next is tagged (with the end mark), and every link
    // reports the list's offset.
    const TLink<ListNode>* link = &term;
    for (size_t i = 0; i <= expected.size(); ++i) {
        const unsigned_ptr next = ListProbe::NextValue(*link);
        if (i < expected.size()) {
            ASSERT_EQ(next & 1, 0u) << "link " << i;
            EXPECT_EQ(((const ListNode*)next)->id, expected[i]);
        } else {
            EXPECT_EQ(next, endMark);
        }
        const TLink<ListNode>* nextLink = (const TLink<ListNode>*)((next & ~(unsigned_ptr)1) + offset);
        ASSERT_EQ(ListProbe::Prev(*nextLink), link) << "link " << i;
        EXPECT_EQ(link->CalcLinkOffset(), offset);
        EXPECT_TRUE(link->IsLinked());
        link = nextLink;
    }
    EXPECT_EQ(link, &term);
}

void CheckUnlinked(const TLink<ListNode>& link) {
    EXPECT_FALSE(link.IsLinked());
    EXPECT_EQ(ListProbe::Prev(link), &link);
    EXPECT_EQ(ListProbe::NextValue(link) & 1, 1u);
}

class RtlList : public testing::Test {
protected:
    RtlList() {
        for (int i = 0; i < 8; ++i)
            nodes[i].id = i;
    }
    ListNode nodes[8];
    TList<ListNode> list{OFFSET_A};
    TList<ListNode> other{OFFSET_A};
};

}  // namespace

TEST_F(RtlList, EndsAreNullAndLinkTypesPlaceAtTheEnds) {
    CheckList(list, {});
    list.Link(&nodes[1], LIST_LINK_AFTER, nullptr);   // AFTER null: the head
    list.Link(&nodes[2], LIST_LINK_BEFORE, nullptr);  // BEFORE null: the tail
    list.Link(&nodes[0], LIST_LINK_AFTER, nullptr);
    list.Link(&nodes[3], LIST_LINK_BEFORE, nullptr);
    CheckList(list, {0, 1, 2, 3});
    EXPECT_EQ(list.Prev(&nodes[0]), nullptr);
    EXPECT_EQ(list.Next(&nodes[3]), nullptr);

    list.Link(&nodes[4], LIST_LINK_AFTER, &nodes[1]);
    list.Link(&nodes[5], LIST_LINK_BEFORE, &nodes[1]);
    CheckList(list, {0, 5, 1, 4, 2, 3});
    // Relinking within the same list moves the node.
    list.Link(&nodes[0], LIST_LINK_BEFORE, nullptr);
    CheckList(list, {5, 1, 4, 2, 3, 0});
    list.Link(&nodes[0], LIST_LINK_AFTER, &nodes[1]);
    CheckList(list, {5, 1, 0, 4, 2, 3});
}

TEST_F(RtlList, LinkingANodeOfAnotherListMovesIt) {
    list.Link(&nodes[0], LIST_LINK_BEFORE, nullptr);
    list.Link(&nodes[1], LIST_LINK_BEFORE, nullptr);
    list.Link(&nodes[2], LIST_LINK_BEFORE, nullptr);
    other.Link(&nodes[1], LIST_LINK_BEFORE, nullptr);
    CheckList(list, {0, 2});
    CheckList(other, {1});
}

TEST_F(RtlList, UnlinkResetsAndUnlinkingTwiceChangesNothing) {
    for (int i = 0; i < 3; ++i)
        list.Link(&nodes[i], LIST_LINK_BEFORE, nullptr);
    list.Unlink(&nodes[1]);
    CheckUnlinked(nodes[1].a);
    CheckList(list, {0, 2});
    list.Unlink(&nodes[1]);
    nodes[1].a.Unlink();
    CheckUnlinked(nodes[1].a);
    CheckList(list, {0, 2});

    nodes[2].a.Unlink();  // without the list
    CheckList(list, {0});
    CheckUnlinked(nodes[7].a);  // never linked
    nodes[7].a.Unlink();
    CheckUnlinked(nodes[7].a);

    list.Link(&nodes[3], LIST_LINK_BEFORE, nullptr);
    list.UnlinkAll();
    CheckList(list, {});
    CheckUnlinked(nodes[0].a);
    CheckUnlinked(nodes[3].a);
}

TEST_F(RtlList, SpliceMovesARangeInOrder) {
    for (int i = 0; i < 5; ++i)
        list.Link(&nodes[i], LIST_LINK_BEFORE, nullptr);
    other.Link(&nodes[6], LIST_LINK_BEFORE, nullptr);
    other.Link(&nodes[7], LIST_LINK_BEFORE, nullptr);

    // An empty range (nothing strictly between 1 and 2) changes neither.
    other.Splice(&list, &nodes[1], &nodes[2], LIST_LINK_AFTER, nullptr);
    CheckList(list, {0, 1, 2, 3, 4});
    CheckList(other, {6, 7});

    // 1, 2, 3 (strictly between 0 and 4) go before 7.
    other.Splice(&list, &nodes[0], &nodes[4], LIST_LINK_BEFORE, &nodes[7]);
    CheckList(list, {0, 4});
    CheckList(other, {6, 1, 2, 3, 7});

    // From the head up to a node, after the other's tail.
    list.Splice(&other, nullptr, &nodes[2], LIST_LINK_AFTER, &nodes[4]);
    CheckList(list, {0, 4, 6, 1});
    CheckList(other, {2, 3, 7});

    // From a node to the tail, at the head.
    list.Splice(&other, &nodes[2], nullptr, LIST_LINK_AFTER, nullptr);
    CheckList(list, {3, 7, 0, 4, 6, 1});
    CheckList(other, {2});

    // A whole list leaves the source empty with a valid terminator.
    other.Splice(&list, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    CheckList(list, {});
    CheckList(other, {2, 3, 7, 0, 4, 6, 1});
    list.Link(&nodes[5], LIST_LINK_AFTER, nullptr);
    CheckList(list, {5});

    // A whole empty list is an empty range.
    TList<ListNode> empty(OFFSET_A);
    list.Splice(&empty, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    CheckList(list, {5});
    CheckList(empty, {});
}

TEST_F(RtlList, BrokenPreconditionsAreFatal) {
    for (int i = 0; i < 3; ++i)
        list.Link(&nodes[i], LIST_LINK_BEFORE, nullptr);
    TList<ListNode> unset;
    TList<ListNode> byB(OFFSET_B);
    byB.Link(&nodes[6], LIST_LINK_BEFORE, nullptr);

    EXPECT_ASSERTS(list.Next(nullptr), "node");
    EXPECT_ASSERTS(list.Prev(nullptr), "node");
    EXPECT_ASSERTS(list.Unlink(nullptr), "node");
    EXPECT_ASSERTS(list.Link(nullptr, LIST_LINK_AFTER, &nodes[0]), "node");
    EXPECT_ASSERTS(list.Link(&nodes[0], LIST_LINK_AFTER, &nodes[0]), "node != existingNode");
    EXPECT_ASSERTS(unset.Link(&nodes[5], LIST_LINK_AFTER, nullptr),
                   "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_ASSERTS(unset.Next(&nodes[5]), "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_ASSERTS(list.Link(&nodes[5], 3, nullptr),
                   "(linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE)");
    EXPECT_ASSERTS(list.SetLinkOffset(OFFSET_B), "!Head()");
    // Linking after a node that is not in a list of this offset.
    EXPECT_ASSERTS(list.Link(&nodes[5], LIST_LINK_AFTER, &nodes[6]), "linkOffset == CalcLinkOffset()");

    EXPECT_ASSERTS(unset.Splice(&list, nullptr, nullptr, LIST_LINK_AFTER, nullptr),
                   "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_ASSERTS(list.Splice(&byB, nullptr, nullptr, LIST_LINK_AFTER, nullptr),
                   "m_linkOffset == list->m_linkOffset");
    EXPECT_ASSERTS(list.Splice(&list, nullptr, &nodes[1], LIST_LINK_AFTER, nullptr),
                   "sourceTerminator != &m_terminator");
    EXPECT_ASSERTS(other.Splice(&list, nullptr, nullptr, 0, nullptr),
                   "No valid case for switch variable 'linkType'");
    // Ranges that would run through the source's terminator.
    EXPECT_ASSERTS(other.Splice(&list, &nodes[2], &nodes[0], LIST_LINK_AFTER, nullptr), "firstNode");
    EXPECT_ASSERTS(other.Splice(&list, &nodes[0], &nodes[0], LIST_LINK_AFTER, nullptr), "lastNextNode");

    // Nothing was changed by the refused calls.
    CheckList(list, {0, 1, 2});
    CheckList(other, {});
    CheckList(byB, {6});

    auto failure = vhtest::CatchAssertion([&] { list.Next(nullptr); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, "base/rtl/list.h");
    EXPECT_GT(failure->line, 0);
}

TEST(RtlListDeclare, OffsetComesFromTheMember) {
    LIST_DECLARE(ListNode, b) byB;
    EXPECT_EQ(byB.LinkOffset(), OFFSET_B);
    EXPECT_EQ(LIST_LINK_OFFSET(ListNode, a), OFFSET_A);

    // A class that is not standard-layout.
    struct Polymorphic {
        virtual ~Polymorphic() = default;
        int value = 0;
        TLink<Polymorphic> link;
    };
    Polymorphic p;
    LIST_DECLARE(Polymorphic, link) list;
    EXPECT_EQ(list.LinkOffset(), (int)((char*)&p.link - (char*)&p));
    list.Link(&p, LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(list.Head(), &p);
    EXPECT_TRUE(p.link.IsLinked());

    TList<ListNode> unset;
    EXPECT_EQ(unset.LinkOffset(), LINK_OFFSET_UNINIT);
    EXPECT_EQ(unset.Head(), nullptr);
    EXPECT_EQ(unset.Tail(), nullptr);
    unset.SetLinkOffset(OFFSET_A);
    ListNode n;
    unset.Link(&n, LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(unset.Tail(), &n);
}

// A list destroyed while it holds nodes leaves them linked to one another;
// they can still unlink themselves.
TEST(RtlListLifetime, NodesOutliveTheirList) {
    ListNode nodes[3];
    {
        TList<ListNode> list(OFFSET_A);
        for (ListNode& n : nodes)
            list.Link(&n, LIST_LINK_BEFORE, nullptr);
    }
    EXPECT_TRUE(nodes[1].a.IsLinked());
    nodes[1].a.Unlink();
    CheckUnlinked(nodes[1].a);
    nodes[0].a.Unlink();
    CheckUnlinked(nodes[0].a);
    EXPECT_FALSE(nodes[2].a.IsLinked());  // the last one is alone again
}

TEST(RtlListLifetime, MovedListTakesTheNodes) {
    ListNode nodes[3];
    for (int i = 0; i < 3; ++i)
        nodes[i].id = i;
    TList<ListNode> a(OFFSET_A);
    for (ListNode& n : nodes)
        a.Link(&n, LIST_LINK_BEFORE, nullptr);
    TList<ListNode> b(std::move(a));
    CheckList(a, {});
    CheckList(b, {0, 1, 2});
    TList<ListNode> c(OFFSET_B);
    c = std::move(b);
    EXPECT_EQ(c.LinkOffset(), OFFSET_A);
    CheckList(c, {0, 1, 2});
    CheckList(b, {});
}

// Records in a growing array keep their place in a list when the array moves
// them, and a removed record leaves the list.
TEST(RtlListLifetime, RecordsInAnArrayStayLinkedWhenTheArrayMoves) {
    TList<ListNode> list(OFFSET_A);
    TArray<ListNode> records;
    std::vector<void*> ballast;  // keeps the array from always growing in place
    int moves = 0;
    for (int i = 0; i < 500; ++i) {
        const ListNode* before = records.Ptr();
        ListNode node;
        node.id = i;
        records.Add(node);  // a copy is in no list
        CheckUnlinked(records[(unsigned)i].a);
        list.Link(&records[(unsigned)i], LIST_LINK_BEFORE, nullptr);
        if (before && records.Ptr() != before)
            ++moves;
        if (i % 20 == 0)
            ballast.push_back(MemAlloc(64, 0, __FILE__, __LINE__));
    }
    for (void* block : ballast)
        MemFree(block);
    EXPECT_GT(moves, 0);
    std::vector<int> expected(500);
    for (int i = 0; i < 500; ++i)
        expected[i] = i;
    CheckList(list, expected);
    for (ListNode* n = list.Head(); n; n = list.Next(n))
        ASSERT_TRUE(n >= records.Ptr() && n < records.Ptr() + records.Count());

    records.DeleteOrdered(10);
    records.DeleteUnordered(0);
    expected.erase(expected.begin() + 10);
    expected.erase(expected.begin());
    CheckList(list, expected);
}

// An array of lists (a hash table's slots) grows without losing nodes.
TEST(RtlListLifetime, ArrayOfListsGrows) {
    std::vector<ListNode> nodes(200);
    TArray<TList<ListNode>> slots;
    for (int i = 0; i < 200; ++i) {
        nodes[i].id = i;
        if (i % 4 == 0)
            slots.Add(TList<ListNode>(OFFSET_A));
        slots[slots.Count() - 1].Link(&nodes[i], LIST_LINK_BEFORE, nullptr);
    }
    ASSERT_EQ(slots.Count(), 50u);
    for (unsigned s = 0; s < 50; ++s) {
        int base = (int)s * 4;
        CheckList(slots[s], {base, base + 1, base + 2, base + 3});
    }
    // Shrinking moves the kept lists once more.
    slots.SetAlloc(10, 10);
    for (unsigned s = 0; s < 10; ++s) {
        int base = (int)s * 4;
        CheckList(slots[s], {base, base + 1, base + 2, base + 3});
    }
}

namespace {

struct Counted {
    static int s_alive;
    static std::vector<int> s_deleted;
    int id;
    TLink<Counted> link;
    explicit Counted(int i) : id(i) { ++s_alive; }
    ~Counted() {
        --s_alive;
        s_deleted.push_back(id);
    }
};
int Counted::s_alive;
std::vector<int> Counted::s_deleted;

}  // namespace

TEST(RtlListOwning, NodesAreAllocatedLinkedAndFreed) {
    Counted::s_deleted.clear();
    {
        TListOwning<Counted> list(LIST_LINK_OFFSET(Counted, link));
        Counted* one = list.New(LIST_LINK_BEFORE, nullptr, 1);
        list.New(LIST_LINK_BEFORE, nullptr, 3);
        list.New(LIST_LINK_AFTER, one, 2);
        list.New(LIST_LINK_AFTER, nullptr, 0);
        EXPECT_EQ(Counted::s_alive, 4);
        EXPECT_GE(MemSize(one), sizeof(Counted));
        std::vector<int> ids;
        for (Counted* c = list.Head(); c; c = list.Next(c))
            ids.push_back(c->id);
        EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3}));
        list.Delete(one);
        EXPECT_EQ(Counted::s_alive, 3);
        EXPECT_EQ(list.Next(list.Head())->id, 2);

        TListOwning<Counted> moved(std::move(list));
        EXPECT_EQ(list.Head(), nullptr);
        EXPECT_EQ(moved.Head()->id, 0);
    }
    EXPECT_EQ(Counted::s_alive, 0);
    EXPECT_EQ(Counted::s_deleted, (std::vector<int>{1, 0, 2, 3}));
}

// A random walk of link, unlink, splice and unlink-all over three lists
// against std::list. Lists 0 and 1 link through `a` (a node is in at most one
// of them and moves between them); list 2 links through `b`, so a node can be
// in list 2 and in list 0 or 1 at once. Every invariant is checked after each
// step.
TEST(RtlListRandom, MatchesStdList) {
    const int NODES = 24;
    std::vector<ListNode> nodes(NODES);
    for (int i = 0; i < NODES; ++i)
        nodes[i].id = i;
    TList<ListNode> lists[3] = {TList<ListNode>(OFFSET_A), TList<ListNode>(OFFSET_A), TList<ListNode>(OFFSET_B)};
    std::list<int> models[3];
    std::mt19937 rng(12345);
    auto pick = [&](size_t n) { return (size_t)(rng() % n); };
    // The models whose lists share a link with list l.
    auto sameLink = [](int l) { return l == 2 ? std::vector<int>{2} : std::vector<int>{0, 1}; };
    auto position = [](std::list<int>& model, int id) {
        return std::find(model.begin(), model.end(), id);
    };

    for (int step = 0; step < 6000; ++step) {
        int l = (int)pick(3);
        std::list<int>& model = models[l];
        switch (pick(10)) {
        case 0: case 1: case 2: case 3: {  // link
            int id = (int)pick(NODES);
            unsigned type = pick(2) ? LIST_LINK_AFTER : LIST_LINK_BEFORE;
            std::vector<int> others;
            for (int m : model)
                if (m != id)
                    others.push_back(m);
            ListNode* existing = nullptr;
            if (!others.empty() && pick(4))
                existing = &nodes[others[pick(others.size())]];
            lists[l].Link(&nodes[id], type, existing);
            for (int m : sameLink(l))
                models[m].remove(id);
            std::list<int>::iterator at;
            if (existing) {
                at = position(model, existing->id);
                if (type == LIST_LINK_AFTER)
                    ++at;
            } else {
                at = type == LIST_LINK_AFTER ? model.begin() : model.end();
            }
            model.insert(at, id);
            break;
        }
        case 4: {  // unlink through the list
            if (model.empty())
                break;
            int id = *std::next(model.begin(), (long)pick(model.size()));
            lists[l].Unlink(&nodes[id]);
            model.remove(id);
            break;
        }
        case 5: {  // a link unlinks itself, in a list or not
            int id = (int)pick(NODES);
            if (l == 2) {
                nodes[id].b.Unlink();
                models[2].remove(id);
            } else {
                nodes[id].a.Unlink();
                models[0].remove(id);
                models[1].remove(id);
            }
            break;
        }
        case 6: case 7: case 8: {  // splice between lists 0 and 1
            int from = (int)pick(2);
            int to = 1 - from;
            std::list<int>& source = models[from];
            std::list<int>& dest = models[to];
            // The range strictly between positions after and before.
            long n = (long)source.size();
            long after = (long)pick((size_t)n + 1) - 1;            // -1: from the head
            long before = after + 1 + (long)pick((size_t)(n - after));  // n: to the tail
            ListNode* afterNode = after >= 0 ? &nodes[*std::next(source.begin(), after)] : nullptr;
            ListNode* beforeNode = before < n ? &nodes[*std::next(source.begin(), before)] : nullptr;
            unsigned type = pick(2) ? LIST_LINK_AFTER : LIST_LINK_BEFORE;
            ListNode* existing = nullptr;
            if (!dest.empty() && pick(3))
                existing = &nodes[*std::next(dest.begin(), (long)pick(dest.size()))];
            lists[to].Splice(&lists[from], afterNode, beforeNode, type, existing);

            std::list<int> run;
            run.splice(run.begin(), source, std::next(source.begin(), after + 1),
                       std::next(source.begin(), before));
            std::list<int>::iterator at;
            if (existing) {
                at = position(dest, existing->id);
                if (type == LIST_LINK_AFTER)
                    ++at;
            } else {
                at = type == LIST_LINK_AFTER ? dest.begin() : dest.end();
            }
            dest.splice(at, run);
            break;
        }
        case 9:  // now and then, empty a list
            if (pick(5) == 0) {
                lists[l].UnlinkAll();
                model.clear();
            }
            break;
        }

        for (int i = 0; i < 3; ++i) {
            CheckList(lists[i], std::vector<int>(models[i].begin(), models[i].end()));
            if (testing::Test::HasFailure())
                FAIL() << "step " << step << ", list " << i;
        }
        for (const ListNode& node : nodes) {
            bool inA = position(models[0], node.id) != models[0].end() ||
                       position(models[1], node.id) != models[1].end();
            bool inB = position(models[2], node.id) != models[2].end();
            if (!inA)
                CheckUnlinked(node.a);
            if (!inB)
                CheckUnlinked(node.b);
            EXPECT_EQ(node.a.IsLinked(), inA);
            EXPECT_EQ(node.b.IsLinked(), inB);
        }
        if (testing::Test::HasFailure())
            FAIL() << "step " << step;
    }
}
