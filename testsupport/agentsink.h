// Records the agents' stall reports (messages 10 and 11) in place of the game
// connection: while the object lives it is the tracker's sink on the current
// property context and the program's send function.
#pragma once

#include <cstdint>
#include <vector>

namespace vhtest {

class AgentSinkRecorder {
public:
    AgentSinkRecorder();
    ~AgentSinkRecorder();
    AgentSinkRecorder(const AgentSinkRecorder&) = delete;
    AgentSinkRecorder& operator=(const AgentSinkRecorder&) = delete;

    // The ids sent so far, in order.
    std::vector<uint32_t> sent;

private:
    void* m_previousSink;
    void (*m_previousFunc)(void* connection, uint32_t msgId);
};

}  // namespace vhtest
