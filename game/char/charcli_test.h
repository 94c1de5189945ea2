// Shared by the tests of the character client's state modules: a fresh
// property context, the recording agent simulation and broadcast recorder,
// a recording game connection, and the server messages run through the
// client's own receive rows.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "testsupport/missionseam.h"
#include "net/msg/msgchannel.h"
#include "testsupport/charagentsim.h"
#include "testsupport/fakemsgconn.h"

namespace chartest {

using vhtest::CharAgentSimFake;
using vhtest::RecordingMsgConn;
using Broadcast = CharAgentSimFake::Broadcast;

inline uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class CharCliTest : public testing::Test {
protected:
    void SetUp() override {
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        CharCliSetTestHooks(nullptr);
        static const CharMsgTestHooks hooks = {RecordingMsgConn::Connection,
                                               RecordingMsgConn::SendData};
        CharMsgSetTestHooks(&hooks);
        RecordingMsgConn::Clear();
        MissionSeamReset();
        MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
        MissionSeamApply();
    }
    void TearDown() override {
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
        CharMsgSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        MissionSeamReset();
    }

    static CharCliContext* Context() { return ICharCliGetContext(); }

    // Runs a server message (id first, every field one word) through its
    // receive row.
    static void Dispatch(std::vector<uint32_t> words) {
        unsigned count;
        const MsgRecvRow* rows = ICharMsgGetRecvRows(&count);
        for (unsigned k = 0; k < count; ++k) {
            if (rows[k].cmds[0] == words[0]) {
                words.resize(2048);
                EXPECT_EQ(1, rows[k].dispatch(words.data(), nullptr));
                return;
            }
        }
        ADD_FAILURE() << "no row " << words[0];
    }

    // The words of every block sent since the last call.
    static std::vector<std::vector<uint32_t>> Sent() { return RecordingMsgConn::TakeWords(); }

    // Makes agent the controlled one as the server does: the mission
    // client's player id, and that player's record naming the agent.
    static void SetControlledPlayer(uint32_t player, uint32_t agent) {
        IMissionCliGetContext()->playerId = player;
        CharPlayer* record = CharTableGrowTo(&Context()->players, player, CHAR_PLAYER_ID_MAX);
        ASSERT_NE(nullptr, record);
        record->agentId = agent;
        Context()->playerId = player;
    }

    CharAgentSimFake m_sim;

private:
    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

}  // namespace chartest
