// Shared by the live tests that log in through a real auth connection: takes
// the connection down as the client's shut-down does (every link closed and
// awaited, the connection layer stopped and drained, the server records
// freed) and resets the modules' state and test hooks for the next test.
#pragma once

#include <gtest/gtest.h>

#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"
#include "game/net/cli/gcsrv_int.h"

// `drain` runs the test's event context once; `waitFor` polls a condition
// while draining it.
template <class Drain, class WaitFor>
void GcAuthLiveTakeDown(Drain&& drain, WaitFor&& waitFor) {
    IGcApiReset();
    GcSrvDisconnectAll();
    waitFor([] { return GcSrvGetLinkCount() == 0; });
    GcConnShutdown();
    drain();
    GcSrvDestroyAll();
    GcConnWaitIdle();
    drain();
    EXPECT_EQ(GcSrvGetLinkCount(), 0u);
    GcSrvShutdown();
    IGcConnReset();
    IGcAuthReset();
    GcConnSetTestHooks(nullptr);
    GcAuthSetTestHooks(nullptr);
}
