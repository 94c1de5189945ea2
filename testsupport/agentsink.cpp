/*
 * Swaps the tracker's send function and sink for a recorder and restores the previous pair on
 * destruction, so nested recorders must be destroyed in reverse order of their creation.
 */
#include "testsupport/agentsink.h"

#include "engine/agent/agent.h"

namespace vhtest {

namespace {

void Send(void* connection, uint32_t msgId) {
    static_cast<AgentSinkRecorder*>(connection)->sent.push_back(msgId);
}

}  // namespace

AgentSinkRecorder::AgentSinkRecorder()
    : m_previousSink(AgentGetTrackerSink()), m_previousFunc(AgentGetTrackerSendFunc()) {
    AgentSetTrackerSendFunc(Send);
    AgentSetTrackerSink(this);
}

AgentSinkRecorder::~AgentSinkRecorder() {
    AgentSetTrackerSink(m_previousSink);
    AgentSetTrackerSendFunc(m_previousFunc);
}

}  // namespace vhtest
