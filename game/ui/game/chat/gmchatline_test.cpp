#include <string>
#include <vector>

#include "game/ui/game/chat/gmchat.h"
#include "testsupport/vh_test.h"

namespace {

// A filter that blanks any text holding "zork" and dashes "darn"; build
// codes "S..." are skills (type 0), "E..." equipment (1), "X..." a type the
// log has no disclaimer for (2); others do not decode.
struct LineFixture {
    std::vector<std::wstring> filtered;
    std::vector<std::wstring> decoded;

    static void Filter(std::wstring* text, void* context) {
        static_cast<LineFixture*>(context)->filtered.push_back(*text);
        if (text->find(L"zork") != std::wstring::npos) {
            text->clear();
            return;
        }
        for (size_t at; (at = text->find(L"darn")) != std::wstring::npos;)
            text->replace(at, 4, L"----");
    }
    static int Type(const wchar_t* code, void* context) {
        static_cast<LineFixture*>(context)->decoded.push_back(code);
        switch (code[0]) {
        case L'S':
            return 0;
        case L'E':
            return 1;
        case L'X':
            return 2;
        default:
            return -1;
        }
    }
    static const wchar_t* Disclaimer(uint32_t type, void*) {
        return type == 0 ? L"Skills: " : L"Gear: ";
    }
    GmChatLineHooks Hooks() {
        return {Filter, Type, Disclaimer, this};
    }
};

const wchar_t SENDER[] = L"<a=1>Abc</a>: ";

std::wstring Rewrite(const std::wstring& typed, uint32_t commType, std::vector<GmChatLineLink>* links,
                     LineFixture* fixture) {
    const std::wstring decoded = SENDER + std::wstring(L"<quote>") + typed;
    return GmChatLineRewrite(decoded.c_str(), commType, fixture->Hooks(), links);
}

TEST(GmChatLine, RewriteTable) {
    const std::wstring link1 = L"<a=2 color=@Quest>[Skills: </a><a=2 color=4292927712><quote=4>Fire</a>"
                               L"<a=2 color=@Quest>]</a>";
    const struct {
        const wchar_t* typed;
        uint32_t commType;
        std::wstring markup;  // after the sender
        uint32_t linkCount;
    } cases[] = {
        {L"hello", 0, L"<quote=5>hello", 0},
        // Typed markup stays literal: counted, never read as a tag.
        {L"<b>x</b>", 3, L"<quote=8><b>x</b>", 0},
        {L"a<quote>b", 9, L"<quote=9>a<quote>b", 0},
        {L"", 0, L"", 0},
        // A build becomes anchor 2 between counted runs.
        {L"see [Fire;S1] now", 0, L"<quote=4>see " + link1 + L"<quote=4> now", 1},
        // Not on the all and trade channels.
        {L"[Fire;S1]", 3, L"<quote=9>[Fire;S1]", 0},
        {L"[Fire;S1]", 12, L"<quote=9>[Fire;S1]", 0},
        // Malformed or undecodable: the scan stops, the rest stays quoted.
        {L"[Fire]", 0, L"<quote=6>[Fire]", 0},
        {L"[;S1]", 0, L"<quote=5>[;S1]", 0},
        {L"[Fire;]", 0, L"<quote=7>[Fire;]", 0},
        {L"[Fire;Q1]", 0, L"<quote=9>[Fire;Q1]", 0},
        {L"[Fire;X1]", 0, L"<quote=9>[Fire;X1]", 0},
        {L"[a [Fire;S1]", 0, L"<a=2 color=@Quest>[Skills: </a><a=2 color=4292927712><quote=7>a [Fire</a>"
                             L"<a=2 color=@Quest>]</a>", 1},
        // The filter dashes words of the player's text and names alike.
        {L"darn [darn;S1]", 0, L"<quote=5>---- <a=2 color=@Quest>[Skills: </a><a=2 color=4292927712>"
                               L"<quote=4>----</a><a=2 color=@Quest>]</a>", 1},
        // Observer lines keep their paragraph tags as paragraphs.
        {L"one<p>two", 11, L"<quote=3>one<p><quote=3>two", 0},
        {L"<p>", 11, L"<p>", 0},
        {L"one<p>two", 0, L"<quote=9>one<p>two", 0},
    };
    for (const auto& c : cases) {
        LineFixture fixture;
        std::vector<GmChatLineLink> links;
        const std::wstring out = Rewrite(c.typed, c.commType, &links, &fixture);
        EXPECT_EQ(out, SENDER + c.markup) << std::wstring(c.typed).size() << " type " << c.commType;
        EXPECT_EQ(links.size(), c.linkCount);
    }
}

TEST(GmChatLine, LinksInOrder) {
    LineFixture fixture;
    std::vector<GmChatLineLink> links;
    links.push_back({9, L"stale", L"stale", 0});
    const std::wstring out = Rewrite(L"[A;S1][B;E2] [C;S3] [D;Q] [E;S4]", 9, &links, &fixture);
    ASSERT_EQ(links.size(), 3u);
    const struct {
        uint32_t anchor;
        const wchar_t* code;
        const wchar_t* name;
        uint32_t type;
    } expected[] = {{2, L"S1", L"A", 0}, {3, L"E2", L"B", 1}, {4, L"S3", L"C", 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(links[i].anchorId, expected[i].anchor);
        EXPECT_EQ(links[i].code, expected[i].code);
        EXPECT_EQ(links[i].name, expected[i].name);
        EXPECT_EQ(links[i].templateType, expected[i].type);
    }
    EXPECT_NE(out.find(L"<a=3 color=@Quest>[Gear: </a>"), std::wstring::npos);
    // The undecodable fourth ends the scan: the fifth stays text.
    EXPECT_NE(out.find(L"<quote=13> [D;Q] [E;S4]"), std::wstring::npos) << std::string(out.begin(), out.end());
    EXPECT_EQ(fixture.decoded, (std::vector<std::wstring>{L"S1", L"E2", L"S3", L"Q"}));
}

TEST(GmChatLine, FilteredAwayAndUnquoted) {
    LineFixture fixture;
    std::vector<GmChatLineLink> links;
    // A text made only of a filtered-out word leaves an empty line.
    EXPECT_EQ(Rewrite(L"zork", 0, &links, &fixture), L"");
    EXPECT_EQ(fixture.filtered, (std::vector<std::wstring>{L"zork"}));
    // The filter never sees the markup around the player's text.
    fixture.filtered.clear();
    Rewrite(L"hi", 0, &links, &fixture);
    EXPECT_EQ(fixture.filtered, (std::vector<std::wstring>{L"hi"}));
    // A line without "<quote>" is the system's own and stays as it is.
    fixture.filtered.clear();
    EXPECT_EQ(GmChatLineRewrite(L"<c=#ff0000>Notice</c>", 0, fixture.Hooks(), &links), L"<c=#ff0000>Notice</c>");
    EXPECT_TRUE(fixture.filtered.empty());
    EXPECT_EQ(GmChatLineRewrite(nullptr, 0, fixture.Hooks(), &links), L"");
}

// A long hostile line: bounded output, every '<' and '[' counted in a run.
TEST(GmChatLine, LongHostileLine) {
    LineFixture fixture;
    std::vector<GmChatLineLink> links;
    const std::wstring name(2000, L'n');
    const std::wstring typed = L"<b>[" + name + L";S1]</a>[";
    const std::wstring out = Rewrite(typed, 0, &links, &fixture);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].name, name);
    EXPECT_NE(out.find(L"<quote=3><b>"), std::wstring::npos);
    EXPECT_NE(out.find(L"<quote=2000>" + name + L"</a>"), std::wstring::npos);
    EXPECT_NE(out.find(L"<quote=5></a>["), std::wstring::npos);
    EXPECT_LT(out.size(), typed.size() + 300);
}

}  // namespace
