#include "testsupport/agentsink.h"

#include "engine/agent/agent.h"

namespace vhtest {

namespace {

void Send(void* connection, uint32_t msgId) {
    static_cast<AgentSinkRecorder*>(connection)->sent.push_back(msgId);
}

}  // namespace

AgentSinkRecorder::AgentSinkRecorder() {
    AgentSetTrackerSendFunc(Send);
    AgentSetTrackerSink(this);
}

AgentSinkRecorder::~AgentSinkRecorder() {
    AgentSetTrackerSink(nullptr);
    AgentSetTrackerSendFunc(nullptr);
}

}  // namespace vhtest
