/*
 * Checks the chat filter in two ways: on a small trie built here, where each rule can be tried
 * alone, and on the built-in trie, whose structure is walked node by node before sample lines are
 * run through it. TestTrie turns words into the flat table the filter searches, and its Filter
 * method runs the filter on a copy of a line. Character normalization and the null text assert
 * have tests of their own.
 */
#include "net/const/constfilterchat.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/const/constfilterchat_int.h"
#include "testsupport/vh_test.h"

namespace {

using Actions = std::array<uint8_t, 3>;

// A trie built breadth first from (word, actions) pairs, laid out as the
// generator lays out the built-in one.
class TestTrie {
public:
    // Works in two passes: the words first go into a linked tree, where shared prefixes share
    // nodes, then the tree is flattened level by level. With the words of Trie() the five first
    // characters take nodes 0 to 4, and the child of node 0 becomes node 5.
    TestTrie(std::initializer_list<std::pair<std::wstring, Actions>> words) {
        for (const auto& [word, actions] : words) {
            Node* node = &m_root;
            for (wchar_t ch : word) {
                auto& child = node->children[ch];
                if (!child)
                    child = std::make_unique<Node>();
                node = child.get();
            }
            // Only a word's last node gets its actions. The nodes on the way keep 0, no match yet,
            // unless they end a word too, as "bad" does inside "badass".
            node->actions = actions;
        }
        // Nodes enter the queue and m_nodes together, so queue[head] is always the tree node of
        // m_nodes[head]. The loop below depends on this to fill in the right record.
        std::vector<const Node*> queue;
        for (const auto& [ch, child] : m_root.children) {
            m_nodes.push_back(Record(ch, *child));
            queue.push_back(child.get());
        }
        m_rootCount = (unsigned)m_nodes.size();
        for (size_t head = 0; head < queue.size(); ++head) {
            const Node* node = queue[head];
            if (!node->children.empty()) {
                // The children are appended just below, so the table's present size is the index
                // of the first one. It has to be read before they are pushed. A leaf keeps 0 and
                // 0, an empty range in which the search finds nothing.
                m_nodes[head].firstChild = (uint16_t)m_nodes.size();
                m_nodes[head].childCount = (uint16_t)node->children.size();
            }
            for (const auto& [ch, child] : node->children) {
                m_nodes.push_back(Record(ch, *child));
                queue.push_back(child.get());
            }
        }
    }

    std::wstring Filter(const std::wstring& text, unsigned level) const {
        std::wstring copy = text;
        // The filter writes into the buffer it is given, and the string's own terminator ends the
        // text, so an empty string works too.
        IChatFilterApply(copy.data(), level, m_nodes.data(), m_rootCount);
        return copy;
    }

private:
    struct Node {
        // The map's order by character gives the sorted siblings that the filter's binary search
        // needs.
        std::map<wchar_t, std::unique_ptr<Node>> children;
        Actions actions = {0, 0, 0};
    };
    static FilterRec Record(wchar_t ch, const Node& node) {
        return FilterRec{(uint16_t)ch, 0, 0, {node.actions[0], node.actions[1], node.actions[2]}, 0};
    }

    Node m_root;
    std::vector<FilterRec> m_nodes;
    unsigned m_rootCount = 0;
};

// The three actions of a word are for levels 1, 2 and 3. So "bad" matches inside longer words at
// level 1, also spaced out at level 2, and only as a whole word at level 3, while "ugly" has no
// match at level 3.
const TestTrie& Trie() {
    static const TestTrie s_trie = {
        {L"bad", {1, 2, 4}},
        {L"badass", {1, 1, 1}},
        {L"ugly", {3, 3, 0}},
        {L"\u3042\u307b", {1, 2, 1}},                 // hiragana a, ho
        {L"abcdefghijklmnop", {1, 1, 1}},            // 16 characters
        {L"zyxwvutsrqponmlkji", {1, 1, 1}},          // 18 characters
    };
    return s_trie;
}

struct FilterCase {
    const wchar_t* text;
    unsigned level;
    const wchar_t* filtered;
};

// For "badas" at level 1 the matcher records an end of 3 at the 'd', goes on towards "badass", and
// fails at the terminator, where it masks the recorded 3 characters: "---as". For the length
// limit, a matcher begun at index 0 has its slot taken again at index 17. A 16-character word is
// masked at index 16, just in time; the 18-character word loses its matcher before its last letter
// is fed.
TEST(ChatFilter, EdgeCasesOnASmallTrie) {
    const FilterCase cases[] = {
        // Levels 0 and 4 (and above) leave the text alone.
        {L"bad ugly", 0, L"bad ugly"},
        {L"bad ugly", 4, L"bad ugly"},
        {L"bad ugly", 99, L"bad ugly"},
        {L"bad ugly", 1, L"--- ----"},
        // Action 2 finds a word spelled out with spaces, and keeps the spaces.
        {L"b a d", 2, L"- - -"},
        {L"b  a   d!", 2, L"-  -   -!"},
        {L"b a d", 1, L"b a d"},
        {L"b a d", 3, L"b a d"},
        // Action 1 inside a longer word; action 4 only for a whole word.
        {L"xbadx", 1, L"x---x"},
        {L"xbadx", 3, L"xbadx"},
        {L"badx", 3, L"badx"},
        {L"xbad", 3, L"xbad"},
        {L"bad", 3, L"---"},
        {L"a bad day", 3, L"a --- day"},
        {L"bad!", 3, L"---!"},
        // Action 3: at a word start only.
        {L"uglyness", 1, L"----ness"},
        {L"so ugly", 1, L"so ----"},
        {L"xugly", 1, L"xugly"},
        {L"ugly", 3, L"ugly"},
        // Full-width and upper-case letters match.
        {L"\uff22\uff21\uff24", 1, L"---"},
        {L"BaD", 1, L"---"},
        {L"B\uff41D", 3, L"---"},
        // Punctuation counts as a space and keeps its place.
        {L"b.a.d", 2, L"-.-.-"},
        {L"b-a_d", 2, L"---_-"},
        {L"b.a.d", 1, L"b.a.d"},
        {L"\"bad\"", 3, L"\"---\""},
        // The longest match wins; a shorter one stands when the longer fails.
        {L"badass", 1, L"------"},
        {L"badas", 1, L"---as"},
        {L"badbad", 1, L"------"},
        // Katakana, full and half width, reads as hiragana.
        {L"\u30a2\u30db", 1, L"--"},
        {L"\uff71\uff8e", 1, L"--"},
        {L"\u3042\u3000\u307b", 2, L"-\u3000-"},
        // 16 characters fit the matchers; 18 do not.
        {L"abcdefghijklmnop", 1, L"----------------"},
        {L"zyxwvutsrqponmlkji", 1, L"zyxwvutsrqponmlkji"},
        {L"", 1, L""},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(Trie().Filter(c.text, c.level), c.filtered) << c.level << " " << c.filtered;
}

// The values sit on both sides of the range edges: 0x00BF becomes a space and 0x00C0 stays, 0x30F6
// drops by 0x60 to 0x3096 and 0x30F7 stays. Full-width 0xFF21 takes two steps, first to 'A' and
// then to 'a'.
TEST(ChatFilter, Normalization) {
    const struct {
        wchar_t from;
        wchar_t to;
    } cases[] = {
        {L'a', L'a'},     {L'Z', L'z'},     {L'0', L'0'},     {L'9', L'9'},
        {L' ', L' '},     {L'/', L' '},     {L':', L' '},     {L'@', L' '},
        {L'[', L' '},     {L'`', L' '},     {L'{', L' '},     {0x00A0, L' '},
        {0x00BF, L' '},   {0x00C0, 0x00C0}, {0x00FF, 0x00FF}, {0x0009, 0x0009},
        {0xFF01, L' '},   {0xFF21, L'a'},   {0xFF41, L'a'},   {0xFF10, L'0'},
        {0xFF5E, L' '},   {0xFF5F, 0xFF5F}, {0x3000, L' '},   {0x301F, L' '},
        {0x2010, L' '},   {0x2670, L' '},   {0x2671, 0x2671}, {0xFF61, L' '},
        {0xFF65, L' '},   {0x30A1, 0x3041}, {0x30F6, 0x3096}, {0x30F7, 0x30F7},
        {0x30FC, 0x30FC}, {0xFF66, 0x3092}, {0xFF67, 0x3041}, {0xFF70, 0x30FC},
        {0xFF76, 0x304B}, {0xFF82, 0x3064}, {0xFF6F, 0x3063}, {0xFF9D, 0x3093},
        {0xFF9E, 0x309B}, {0xFF9F, 0x309C}, {0x4E2D, 0x4E2D}, {0xAC00, 0xAC00},
    };
    for (const auto& c : cases)
        EXPECT_EQ((unsigned)IChatFilterNormalize(c.from), (unsigned)c.to)
            << std::hex << (unsigned)c.from;
}

TEST(ChatFilter, BuiltInTrieIsWellFormed) {
    unsigned count = 0;
    unsigned rootCount = 0;
    const FilterRec* nodes = IChatFilterGetTrie(&count, &rootCount);
    ASSERT_GT(rootCount, 0u);
    ASSERT_LE(rootCount, count);
    // Every node but the root's children is the child of exactly one node,
    // children lie in the table, sorted, and the records are clean.
    std::vector<unsigned> parents(count, 0);
    // The root has no record in the table, so its children are counted here; otherwise they would
    // end with no parent.
    for (unsigned i = 0; i < rootCount; ++i)
        ++parents[i];
    // A failed ASSERT in the lambda leaves only the lambda and the test runs on, which is why the
    // parent count below has its own bound on k. The strict comparison also rules out two siblings
    // with the same character.
    auto checkRange = [&](unsigned first, unsigned n) {
        ASSERT_LE(first + n, count);
        for (unsigned k = first; k + 1 < first + n; ++k)
            EXPECT_LT(nodes[k].ch, nodes[k + 1].ch) << k;
    };
    checkRange(0, rootCount);
    for (unsigned i = 0; i < count; ++i) {
        const FilterRec& node = nodes[i];
        EXPECT_EQ(node.zero, 0);
        EXPECT_NE(node.ch, 0);
        // Spaces are never fed to the matchers, so a node for one could not be reached.
        EXPECT_NE(IChatFilterNormalize(node.ch), L' ');
        // The text is normalized before the search; a node holding 'A' would never be found, since
        // the text then has 'a'.
        EXPECT_EQ(IChatFilterNormalize(node.ch), node.ch) << i;
        for (uint8_t action : node.level)
            EXPECT_LE(action, FILTER_ACTION_WHOLE_WORD);
        checkRange(node.firstChild, node.childCount);
        for (unsigned k = node.firstChild; k < node.firstChild + node.childCount && k < count; ++k)
            ++parents[k];
        // A leaf ends a word at some level.
        if (!node.childCount) {
            EXPECT_TRUE(node.level[0] || node.level[1] || node.level[2]) << i;
        }
    }
    // A count of 0 means a node that no child range covers, and 2 or more means that ranges
    // overlap.
    for (unsigned i = 0; i < count; ++i)
        EXPECT_EQ(parents[i], 1u) << i;
}

// Some lines come in pairs that pin down a rule. At level 2 "you ass" is masked while "a classic
// assassin" is not, which only the whole-word action allows: a word-start match would mask the
// beginning of "assassin".
TEST(ChatFilter, BuiltInList) {
    const FilterCase cases[] = {
        {L"What the FUCK", 1, L"What the ----"},
        {L"What the f u c k", 1, L"What the f u c k"},
        {L"What the f u c k", 3, L"What the - - - -"},
        {L"motherfucker!", 1, L"------------!"},
        {L"a classic assassin", 2, L"a classic assassin"},
        {L"you ass", 2, L"you ---"},
        {L"you ass", 1, L"you ass"},
        {L"Shitake", 2, L"----ake"},
        {L"Shitake", 1, L"Shitake"},
        {L"\u30d0\u30ab", 2, L"--"},
        {L"Good game, well played", 3, L"Good game, well played"},
    };
    for (const FilterCase& c : cases) {
        // The filter changes its argument, so each literal is copied first.
        std::wstring text = c.text;
        ChatFilterApply(text.data(), c.level);
        EXPECT_EQ(text, c.filtered) << c.level << " " << c.filtered;
    }
}

// The null check comes before the level is looked at, so a null text is fatal at level 0 as well.
TEST(ChatFilter, NullTextAsserts) {
    EXPECT_ASSERTS(ChatFilterApply(nullptr, 1), "text");
}

}  // namespace
