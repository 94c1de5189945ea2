// Internal to the property contexts and their tests.
#pragma once

#include "base/rtl/prop.h"

// The process-exit step: runs the destroyers once more on the default
// context's non-null slots (23 down to 0), clearing each destroyer from the
// table once it ran. Fatal ("context == &s_defaultContext") when the calling
// thread has a current context other than the default.
void IPropExitCleanup();

// The default context and the registered procedures, for tests that must put
// the tables back after exercising the exit step.
PropContext* IPropDefaultContext();
PropCreateProc IPropGetCreateProc(int index);
PropDestroyProc IPropGetDestroyProc(int index);
