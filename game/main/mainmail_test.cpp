#include "game/main/mainmail.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

TEST(MainMailReply, LinesMatchTheirPattern) {
    const struct {
        const char* received;
        const char* pattern;
        MainMailReply reply;
        uint32_t consumed;
    } cases[] = {
        {"220 ready\r\n", "2?? ", MAIN_MAIL_REPLY_MATCH, 11},
        {"220 ready\n", "2?? ", MAIN_MAIL_REPLY_MATCH, 10},
        {"250\r\n", "2?? ", MAIN_MAIL_REPLY_MATCH, 5},             // a code without text
        {"220 rea", "2?? ", MAIN_MAIL_REPLY_MORE, 0},              // the line is not complete
        {"", "2?? ", MAIN_MAIL_REPLY_MORE, 0},
        {"250-a\r\n250-b\r\n", "2?? ", MAIN_MAIL_REPLY_MORE, 14},  // continuation lines are dropped
        {"250-a\r\n250 b\r\nnext", "2?? ", MAIN_MAIL_REPLY_MATCH, 14},  // the rest stays
        {"354 go\r\n", "354 ", MAIN_MAIL_REPLY_MATCH, 8},
        {"250 ok\r\n", "354 ", MAIN_MAIL_REPLY_REFUSED, 8},        // another final reply
        {"554 no\r\n", "2?? ", MAIN_MAIL_REPLY_REFUSED, 8},
        {"421\r\n", "2?? ", MAIN_MAIL_REPLY_REFUSED, 5},
        {"noise\r\n220 ok\r\n", "2?? ", MAIN_MAIL_REPLY_MATCH, 15},  // other lines are dropped
        {"2x0 ok\r\n", "2?? ", MAIN_MAIL_REPLY_MATCH, 8},          // '?' is any character
        {"\r\n", "2?? ", MAIN_MAIL_REPLY_MORE, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        uint32_t consumed = 99;
        EXPECT_EQ(MainMailMatchReply(c.received, (uint32_t)strlen(c.received), c.pattern, &consumed),
                  c.reply);
        EXPECT_EQ(consumed, c.consumed);
    }
    // A full buffer without a line end can never match.
    const std::string full(MAIN_MAIL_REPLY_BYTES, '2');
    uint32_t consumed = 99;
    EXPECT_EQ(MainMailMatchReply(full.data(), MAIN_MAIL_REPLY_BYTES, "2?? ", &consumed),
              MAIN_MAIL_REPLY_FULL);
    EXPECT_EQ(consumed, 0u);
}

// A server written here: each receive hands out the next scripted piece;
// everything sent is kept.
struct ScriptedServer {
    std::vector<std::string> pieces;
    size_t next = 0;
    std::string sent;
    static bool Send(void* context, const void* data, uint32_t bytes) {
        ((ScriptedServer*)context)->sent.append((const char*)data, bytes);
        return true;
    }
    static int Receive(void* context, void* buffer, uint32_t bytes) {
        ScriptedServer* server = (ScriptedServer*)context;
        if (server->next == server->pieces.size())
            return 0;
        const std::string& piece = server->pieces[server->next++];
        const uint32_t n = (uint32_t)std::min<size_t>(piece.size(), bytes);
        memcpy(buffer, piece.data(), n);
        return (int)n;
    }
};

const MainMailParts PARTS = {"d.test", "n@d.test", "r@d.test", "s", "text", "n@d.test", ""};

uint32_t Converse(ScriptedServer* server, const MainMailParts& parts = PARTS) {
    return MainMailConverse(parts, {ScriptedServer::Send, ScriptedServer::Receive, server});
}

TEST(MainMailConverse, SucceedsOnlyOnceTheMessageIsAccepted) {
    const std::vector<std::string> replies = {"220 hi\r\n", "250 a\r\n", "250 b\r\n", "250 c\r\n",
                                              "354 d\r\n", "250 e\r\n", "221 f\r\n"};
    // The server closes after each number of replies: only after the
    // acceptance of the message does the mail count as sent.
    for (size_t given = 0; given <= replies.size(); ++given) {
        ScriptedServer server;
        server.pieces.assign(replies.begin(), replies.begin() + given);
        EXPECT_EQ(Converse(&server), given >= 6 ? 0u : 1u) << given;
    }
    // All replies in one piece, the greeting's in two.
    ScriptedServer server;
    server.pieces = {"22", "0 hi\r\n250 a\r\n250 b\r\n250 c\r\n354 d\r\n250 e\r\n"};
    EXPECT_EQ(Converse(&server), 0u);
    EXPECT_EQ(server.sent,
              "helo d.test\r\nmail from:<n@d.test>\r\nrcpt to:<r@d.test>\r\ndata\r\n"
              "From: n@d.test <n@d.test>\r\nTo: r@d.test\r\nSubject: s\r\n"
              "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\ntext\r\n*--> Email from <--*\r\n"
              "n@d.test\r\n\r\n\r\n.\r\nquit\r\n");
}

// Every piece that can begin a line of the message is stuffed, the sender
// too; the end line alone is not.
TEST(MainMailConverse, EveryLineOfTheMessageIsStuffed) {
    ScriptedServer server;
    server.pieces = {"220 hi\r\n250 a\r\n250 b\r\n250 c\r\n354 d\r\n250 e\r\n"};
    const MainMailParts parts = {"d.test", "n@d.test", "r@d.test", "s", ".a\n.", ".", ".b"};
    EXPECT_EQ(Converse(&server, parts), 0u);
    const std::string sent = server.sent;
    const std::string message = sent.substr(sent.find("data\r\n") + 6);
    EXPECT_EQ(message,
              "From: n@d.test <n@d.test>\r\nTo: r@d.test\r\nSubject: s\r\n"
              "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n..a\r\n..\r\n*--> Email from <--*\r\n"
              "..\r\n\r\n..b\r\n.\r\nquit\r\n");
}

TEST(MainMailConverse, FailsCleanly) {
    // A full reply buffer without a line end.
    ScriptedServer flood;
    flood.pieces = {std::string(MAIN_MAIL_REPLY_BYTES, 'x')};
    EXPECT_EQ(Converse(&flood), 1u);
    // No recipient: nothing is sent.
    ScriptedServer none;
    none.pieces = {"220 hi\r\n"};
    MainMailParts parts = PARTS;
    parts.recipients = " ; ;";
    EXPECT_EQ(Converse(&none, parts), 1u);
    EXPECT_EQ(none.sent, "");
    // A refusal of the sender.
    ScriptedServer refused;
    refused.pieces = {"220 hi\r\n250 a\r\n550 no\r\n250 b\r\n"};
    EXPECT_EQ(Converse(&refused), 1u);
    EXPECT_EQ(refused.sent, "helo d.test\r\nmail from:<n@d.test>\r\n");
}

}  // namespace
