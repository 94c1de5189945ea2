// The agents before the simulation exists: there are none to clear. The call
// is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/agent/agent.h"

void AgentClear(uint32_t advance) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AgentClear(%u)", advance);
}
