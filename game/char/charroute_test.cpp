// The route of every server message of the character protocol: each receive
// row has one route, and its handler calls exactly the operations the route
// names (a forwarding handler) or one operation of its part; driven through
// the receive rows with a recording operation table.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/char/charrecv.h"
#include "game/char/charrecvrecorder.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdesc.h"

namespace {

std::vector<std::string> Names(const std::vector<std::string>& calls) {
    std::vector<std::string> names;
    for (const std::string& call : calls)
        names.push_back(call.substr(0, call.find('(')));
    return names;
}

std::vector<std::string> Split(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

class CharRouteTest : public testing::Test {
protected:
    void SetUp() override {
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        CharRecvRecorderInstall(&m_calls);
    }
    void TearDown() override {
        CharRecvRecorderInstall(nullptr);
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
    }
    std::vector<std::string> m_calls;
    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(CharRouteTest, EveryReceiveRowHasOneRouteAndItsHandlerCallsItsOperations) {
    unsigned rowCount = 0;
    const MsgRecvRow* rows = ICharMsgGetRecvRows(&rowCount);
    unsigned routeCount = 0;
    const CharRoute* routes = CharCliGetRoutes(&routeCount);
    ASSERT_EQ(rowCount, routeCount);
    unsigned perPart[CHAR_ROUTE_FORWARD + 1] = {};
    for (unsigned i = 0; i < rowCount; ++i) {
        const uint32_t id = rows[i].cmds[0];
        SCOPED_TRACE(testing::Message() << "message " << id);
        ASSERT_EQ(routes[i].id, id);
        ASSERT_EQ(CharCliGetRoute(id), &routes[i]);
        ASSERT_LE(routes[i].part, CHAR_ROUTE_FORWARD);
        ++perPart[routes[i].part];
        EXPECT_EQ(routes[i].operations != nullptr, routes[i].part == CHAR_ROUTE_FORWARD);

        // Every field zero: no flag set, empty lists and texts.
        std::vector<uint8_t> message(MsgDescGetBytes(rows[i].cmds, rows[i].count, 1 << 16));
        memcpy(message.data(), &id, sizeof(id));
        m_calls.clear();
        ASSERT_EQ(rows[i].dispatch(message.data(), nullptr), 1);
        std::vector<std::string> expect = Split(routes[i].operations);
        if (id == 171)
            expect.pop_back();  // the flag is clear: no selection
        if (routes[i].part == CHAR_ROUTE_FORWARD)
            EXPECT_EQ(Names(m_calls), expect);
        else
            EXPECT_EQ(m_calls.size(), 1u) << testing::PrintToString(m_calls);
    }
    // The ids of each part as the routing map lists them.
    EXPECT_EQ(perPart[CHAR_ROUTE_PLAYERS], 25u);
    EXPECT_EQ(perPart[CHAR_ROUTE_VALUES], 22u);
    EXPECT_EQ(perPart[CHAR_ROUTE_TEXTS], 55u);
    EXPECT_EQ(perPart[CHAR_ROUTE_QUESTS], 28u);
    EXPECT_EQ(perPart[CHAR_ROUTE_STATS], 16u);
    EXPECT_EQ(perPart[CHAR_ROUTE_FORWARD], 56u);
    EXPECT_EQ(CharCliGetRoute(78), nullptr);
    EXPECT_EQ(CharCliGetRoute(84), nullptr);
    EXPECT_EQ(CharCliGetRoute(126), nullptr);
    EXPECT_EQ(CharCliGetRoute(253), nullptr);
}

}  // namespace
